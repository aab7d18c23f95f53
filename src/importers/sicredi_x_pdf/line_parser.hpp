#pragma once
// One entry of the checking-account PDF statement, from the text the line
// pass gathered, and the text helpers the statement reader shares.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/codec.hpp"
#include "support/error.hpp"

namespace morva::importers::sicredi {

struct StatementTransaction {
  std::string date;
  std::string description;
  double amount = 0;
  std::string type;
  std::optional<std::string> method;
  std::optional<std::string> category_hint;
  std::optional<std::string> operation;
  std::optional<std::string> counterparty_document;
  std::optional<std::string> counterparty_name;
  std::string raw_amount;
  std::string raw_description;
  std::string fitid;
};
MORVA_RECORD(StatementTransaction, "StatementTransaction", MORVA_F(date), MORVA_F(description),
             MORVA_F(amount), MORVA_F(type), MORVA_F(method), MORVA_F(category_hint),
             MORVA_F(operation), MORVA_F(counterparty_document), MORVA_F(counterparty_name),
             MORVA_F(raw_amount), MORVA_F(raw_description), MORVA_F(fitid))

std::string strip_accents(std::string_view text);
std::string collapse_whitespace(std::string_view text);
// "%d/%m/%Y" to "%Y-%m-%d" when it is a real calendar day.
std::optional<std::string> convert_br_date(std::string_view text);
// "1.234,56" (digits, thousands points, comma, two digits) times `sign`.
std::optional<double> parse_br_amount(std::string_view text, int sign);
// "sicredi-x-pdf:" and the SipHash-1-3 of date, |cents| and description.
std::string entry_fitid(std::string_view date, double amount, std::string_view description);

// Appends at most one entry, to `future` when `future_section`, else to `posted`.
Result<void> parse_sicredi_transaction_line(std::string_view entry, bool future_section,
                                            std::vector<StatementTransaction>& posted,
                                            std::vector<StatementTransaction>& future);

}  // namespace morva::importers::sicredi
