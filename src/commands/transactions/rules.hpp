#pragma once
// Small rules the transaction commands share: the sign of an amount, the
// balance delta of a row, "dated up to today", ids, weekend moves and the
// display order key. Receiving ids and note tags on disk: docs/ledger.md.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "commands/invoice_rules/invoice_rules.hpp"
#include "support/dates.hpp"
#include "support/error.hpp"

namespace morva::transactions {

inline constexpr const char* kDefaultStatus = "confirmed";
// The invoice link tags are the card code's; the ledger only reads them.
using cards::kInvoiceCreditTag;
using cards::kInvoicePaymentTag;
inline constexpr const char* kCardDestinationRefused =
    "Conta Cartao so pode receber transferencia pelo fluxo de Pagamento de Fatura.";

inline constexpr const char* kBadDate = "Data inválida";
// A row whose date is not a real "YYYY-MM-DD" day would count in balances
// yet show in no period: entry and edit commands refuse it up front.
Result<void> check_entry_date(std::string_view date);
// The date every other writer (payments, sync apply) stores: trimmed, then
// held to the same rule, an empty one included.
Result<std::string> checked_written_date(std::string_view date);
// A statement line's date for the imports: trimmed in place, then refused
// unless it is a real day, naming the line (counted from 1) and its text.
Result<void> check_line_date(std::string& date, size_t line, std::string_view description);

// Per-account sums of cents, for commands that adjust stored balances.
using BalanceDeltas = std::map<std::string, int64_t>;

// "income" keeps the amount, "expense" and "transfer" negate it; anything else
// is "Tipo inválido".
Result<int64_t> signed_amount_for_type(std::string_view type, int64_t amount_cents);
// Adds a row's effect (or takes it away with `revert`) when it is dated up to
// today; a transfer also credits a distinct, non-empty receiving account.
// Unknown types give "Tipo invalido" and leave the map alone.
Result<void> add_balance_delta(BalanceDeltas& deltas, const std::string& account_id,
                               std::string_view type, int64_t amount_cents, std::string_view date,
                               const std::optional<std::string>& receiving_account_id, bool revert);
// Byte comparison with the clock's local today; the text is not parsed.
bool is_on_or_before_today(std::string_view date);
std::string new_uuid_string();
// Saturday and Sunday go back to the Friday before when `adjust` is set.
dates::Date adjust_weekend_date(const dates::Date& d, bool adjust);
std::string format_display_order_key(std::string_view date, std::string_view created_at,
                                     std::string_view id);

// Type "transfer" with a non-empty destination other than the row's own account.
bool is_transfer_to_other_account(std::string_view type, std::string_view account_id,
                                  const std::optional<std::string>& destination);
// Notes of a receiving row: an invoice-payment tag becomes the credit tag.
std::optional<std::string> receiving_notes(const std::optional<std::string>& sending_notes);
// Link id of the receiving row that entry and repair create.
inline std::string receiving_id(std::string_view link) {
  return std::string(link) + "__in";
}
// NULL and the empty text both mean "no link".
inline bool has_link(const std::optional<std::string>& link) {
  return link && !link->empty();
}

}  // namespace morva::transactions
