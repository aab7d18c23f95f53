#pragma once
// A card statement brought into one card: recorded lines are confirmed or
// skipped, new lines become pending purchases in their month's invoice, later
// installments of a plan are created once, and invoice payments or advances
// write the paying account's expense. Its note tag: docs/ledger.md.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/imports/duplicates.hpp"
#include "commands/invoice_rules/invoice_rules.hpp"
#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::imports {

struct CardImportRow {
  std::string description;
  std::string category;
  int64_t amount_cents = 0;  // negative for a credit (payment, advance, refund)
  std::string date;
  std::optional<std::string> fitid;
  int32_t installment_current = 1;
  int32_t installment_total = 1;
  std::string target_invoice_month;
  std::optional<std::string> account_id;
};
MORVA_RECORD(CardImportRow, "ImportRow", MORVA_F(description), MORVA_F(category),
             MORVA_F(amount_cents), MORVA_F(date), MORVA_F(fitid), MORVA_F(installment_current),
             MORVA_F(installment_total), MORVA_F(target_invoice_month), MORVA_F(account_id))

struct CardImportResult {
  int64_t inserted = 0;
  int64_t skipped = 0;
  int64_t reconciled = 0;
  int64_t future_installments_created = 0;
};
MORVA_RECORD(CardImportResult, "CardImportResult", MORVA_F(inserted), MORVA_F(skipped),
             MORVA_F(reconciled), MORVA_F(future_installments_created))

inline constexpr const char* kPaymentNeedsAccount =
    "Pagamento/adiantamento de fatura precisa de uma conta de origem";
inline constexpr const char* kInstallmentAboveTotal = "Parcela atual maior que o total de parcelas";
inline constexpr std::string_view kAccountCreditTag = cards::kCardCreditDebitTag;
inline constexpr const char* kAdvancePaymentDescription = "Pagamento antecipado de fatura";

// "LOJA X 03/10" -> "LOJA X": trailing digits and "/" go, then trailing blanks.
std::string plan_base_description(std::string_view description);

// Which lines of a card statement the card already holds, by the same test
// the import makes (its bank id in the line's month, else the same purchase
// and amount there; each recorded row answers for one line). Writes nothing.
// One flag per line, in order, carrying the line's bank id ("" for none).
Result<std::vector<DuplicateFlag>> conciliate_card_transactions(db::Connection& c,
                                                                std::string card_id,
                                                                std::vector<CardImportRow> rows);

// One unit of work up to the card housekeeping, which runs after it.
// `reference_month` is taken and not used: each row names its own invoice month.
Result<CardImportResult> import_card_transactions(db::Connection& c, std::string card_id,
                                                  std::string reference_month,
                                                  std::vector<CardImportRow> rows);

}  // namespace morva::imports
