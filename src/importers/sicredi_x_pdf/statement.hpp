#pragma once
// The checking-account PDF statement of the "Sicredi X" layout: recognised by
// its marker texts, read from the document's text line by line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/codec.hpp"
#include "importers/sicredi_x_pdf/line_parser.hpp"
#include "support/error.hpp"

namespace morva::importers::sicredi {

struct StatementMetadata {
  std::string bank = "Sicredi";
  std::string source = "Sicredi X";
  std::string document_type = "checking_account_statement";
  std::string layout_version = "1.0.0";
  std::optional<std::string> emitted_at;
  std::optional<std::string> period_start;
  std::optional<std::string> period_end;
  std::optional<int64_t> period_days;
};
MORVA_RECORD(StatementMetadata, "StatementMetadata", MORVA_F(bank), MORVA_F(source),
             MORVA_F(document_type), MORVA_F(layout_version), MORVA_F(emitted_at),
             MORVA_F(period_start), MORVA_F(period_end), MORVA_F(period_days))

struct StatementAccountHolder {
  std::string name;
  std::string document_type = "CPF";
  std::string document_number;
};
MORVA_RECORD(StatementAccountHolder, "StatementAccountHolder", MORVA_F(name),
             MORVA_F(document_type), MORVA_F(document_number))

struct StatementAccount {
  std::string cooperative;
  std::string account_number;
};
MORVA_RECORD(StatementAccount, "StatementAccount", MORVA_F(cooperative), MORVA_F(account_number))

struct StatementBalances {
  std::optional<double> account_balance;
  std::optional<double> blocked_balance;
  std::optional<double> pending_balance;
  std::optional<double> judicial_block;
  std::optional<double> previous_balance;
};
MORVA_RECORD(StatementBalances, "StatementBalances", MORVA_F(account_balance),
             MORVA_F(blocked_balance), MORVA_F(pending_balance), MORVA_F(judicial_block),
             MORVA_F(previous_balance))

struct DailyBalance {
  std::string date;
  double balance = 0;
};
MORVA_RECORD(DailyBalance, "DailyBalance", MORVA_F(date), MORVA_F(balance))

struct SicrediStatement {
  StatementMetadata metadata;
  std::optional<StatementAccountHolder> account_holder;
  std::optional<StatementAccount> account;
  StatementBalances balances;
  std::vector<StatementTransaction> transactions;
  std::vector<StatementTransaction> future_transactions;
  std::vector<DailyBalance> daily_balances;
};
MORVA_RECORD(SicrediStatement, "SicrediStatement", MORVA_F(metadata), MORVA_F(account_holder),
             MORVA_F(account), MORVA_F(balances), MORVA_F(transactions),
             MORVA_F(future_transactions), MORVA_F(daily_balances))

// The first amount printed after `label` ("<label> R$ 1.234,56").
std::optional<double> find_labeled_amount(std::string_view text, std::string_view label);
Result<SicrediStatement> parse_sicredi_statement_text(std::string_view text);
Result<SicrediStatement> read_sicredi_pdf_statement(const std::string& path);

// The document's text through poppler: each printed line on a line of its
// own, pages in order.
Result<std::string> extract_pdf_text(const std::string& path);

}  // namespace morva::importers::sicredi
