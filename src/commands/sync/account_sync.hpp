#pragma once
// Accounts from the cloud copy: the interface's document with the sub-account
// link, and the form that carries a card account's card.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::sync {

// The twelve account fields both documents carry, in this order.
struct SyncedAccountFields {
  std::string id;
  std::string name;
  std::string type;
  std::optional<int64_t> balance_cents;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<bool> is_active;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::optional<std::string> bank_slug;
  std::optional<int64_t> balance_reference_cents;
  std::optional<std::string> balance_reference_date;
};
#define MORVA_SYNCED_ACCOUNT_FIELDS                                                  \
  MORVA_F(id), MORVA_F(name), MORVA_F(type), MORVA_F(balance_cents), MORVA_F(color), \
      MORVA_F(icon), MORVA_F(is_active), MORVA_F(created_at), MORVA_F(updated_at),   \
      MORVA_F(bank_slug), MORVA_F(balance_reference_cents), MORVA_F(balance_reference_date)

struct UpsertAccountPayload : SyncedAccountFields {
  std::optional<std::string> parent_account_id;
  std::optional<int32_t> counts_as_patrimony;
};
MORVA_RECORD(UpsertAccountPayload, "UpsertAccountPayload", MORVA_SYNCED_ACCOUNT_FIELDS,
             MORVA_F(parent_account_id), MORVA_F(counts_as_patrimony))

// A card account's document also describes its card.
struct SyncedAccountInput : SyncedAccountFields {
  std::optional<std::string> card_id;
  std::optional<std::string> card_last_four;
  std::optional<std::string> card_brand;
  std::optional<int64_t> credit_limit_cents;
  std::optional<int32_t> closing_day;
  std::optional<int32_t> due_day;
  std::optional<std::string> linked_account_id;
};
MORVA_RECORD(SyncedAccountInput, "SyncedAccountInput", MORVA_SYNCED_ACCOUNT_FIELDS,
             MORVA_F(card_id), MORVA_F(card_last_four), MORVA_F(card_brand),
             MORVA_F(credit_limit_cents), MORVA_F(closing_day), MORVA_F(due_day),
             MORVA_F(linked_account_id))
#undef MORVA_SYNCED_ACCOUNT_FIELDS

Result<void> upsert_account(db::Connection& c, UpsertAccountPayload payload);
// The account, its recomputed balance and its card, as one unit of work.
Result<void> apply_synced_account(db::Connection& c, SyncedAccountInput input);

}  // namespace morva::sync
