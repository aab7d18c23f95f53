#pragma once
// Cards and card invoices from the cloud copy.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::sync {

struct SyncedCardInput {
  std::string id;
  std::string name;
  std::optional<std::string> last_four;
  std::optional<std::string> brand;
  std::optional<std::string> color;
  std::optional<int64_t> credit_limit_cents;
  std::optional<int32_t> closing_day;
  std::optional<int32_t> due_day;
  std::optional<std::string> created_at;
  std::optional<std::string> linked_account_id;
  std::optional<std::string> bank_slug;
  std::optional<std::string> credit_account_id;
  std::optional<std::string> credit_card_account_id;
};
MORVA_RECORD(SyncedCardInput, "SyncedCardInput", MORVA_F(id), MORVA_F(name), MORVA_F(last_four),
             MORVA_F(brand), MORVA_F(color), MORVA_F(credit_limit_cents), MORVA_F(closing_day),
             MORVA_F(due_day), MORVA_F(created_at), MORVA_F(linked_account_id), MORVA_F(bank_slug),
             MORVA_F(credit_account_id), MORVA_F(credit_card_account_id))

struct SyncedCardInvoiceInput {
  std::string id;
  std::string card_id;
  std::string reference_month;
  std::optional<std::string> status;
  std::optional<int64_t> total_cents;
  std::optional<std::string> due_date;
  std::optional<std::string> closed_at;
  std::optional<std::string> paid_at;
  std::optional<std::string> created_at;
};
MORVA_RECORD(SyncedCardInvoiceInput, "SyncedCardInvoiceInput", MORVA_F(id), MORVA_F(card_id),
             MORVA_F(reference_month), MORVA_F(status), MORVA_F(total_cents), MORVA_F(due_date),
             MORVA_F(closed_at), MORVA_F(paid_at), MORVA_F(created_at))

// The sync layer's due date of an invoice month: the card rules' date, with a
// negative year written in four characters, sign included ("-005").
std::string invoice_due_date(std::string_view reference_month, uint32_t due_day);

// Stores the card, then re-dates its unpaid invoices from its due day. Runs
// inside the caller's unit of work.
Result<void> upsert_synced_card(db::Connection& c, const SyncedCardInput& in);

Result<void> apply_synced_card(db::Connection& c, SyncedCardInput input);
Result<void> apply_synced_card_invoice(db::Connection& c, SyncedCardInvoiceInput input);

}  // namespace morva::sync
