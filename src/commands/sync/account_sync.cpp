/*
 * Writes account documents from the cloud copy into the accounts table, inserting a new id and
 * overwriting a stored one. Both entry points check the money fields, fill in defaults through
 * account_values, then open a ledger scope and an immediate transaction. Inside it the row is
 * written first, and settle_written_account then replaces the uploaded balance if the account has
 * transactions here. The form that carries a card also writes that card before the commit, so
 * account, balance and card land together or not at all.
 */
#include "commands/sync/account_sync.hpp"

#include "commands/sync/card_sync.hpp"
#include "commands/sync/sync_rules.hpp"
#include "commands/transactions/ledger.hpp"

namespace morva::sync {
namespace {

// The types the accounts table allows; anything else is a checking account.
std::string account_type(const std::string& type) {
  return one_of(type,
                {"cash", "credit", "savings", "digital", "checking", "investment", "credit_card"},
                "checking");
}

// The twelve column values of either document, defaults applied.
struct AccountValues {
  std::string type;
  int64_t balance_cents;
  std::string color;
  std::optional<std::string> icon;
  int is_active;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> bank_slug;
  std::optional<std::string> balance_reference_date;
};

// Takes the shared base struct, so both documents get the same defaults: a missing balance becomes
// 0, a missing active flag counts as active, and a blank icon, bank slug or reference date is
// stored as null.
AccountValues account_values(const SyncedAccountFields& in) {
  AccountValues v;
  v.type = account_type(in.type);
  v.balance_cents = in.balance_cents.value_or(0);
  v.color = trimmed_or(in.color, "#a3e635");
  v.icon = trim_to_option(in.icon);
  v.is_active = in.is_active.value_or(true) ? 1 : 0;
  v.created_at = trimmed_or_now(in.created_at);
  v.updated_at = trimmed_or_now(in.updated_at);
  v.bank_slug = trim_to_option(in.bank_slug);
  v.balance_reference_date = trim_to_option(in.balance_reference_date);
  return v;
}

// The balance a document carries is the sending device's figure at the
// moment of its upload; once the account has rows here, its balance is
// theirs, recomputed in the same unit of work.
Result<void> settle_written_account(db::Connection& c, transactions::LedgerScope& scope,
                                    const std::string& id) {
  // A failed look-up is an error, not "no transactions": the balance just
  // written would otherwise stand unchecked.
  const bool has_rows = MORVA_TRY(c.query_one(
      "SELECT EXISTS(SELECT 1 FROM transactions WHERE account_id = ?1 LIMIT 1)",
      [](const db::Row& r) { return r.boolean(0); }, id));
  // With no rows there is nothing to recompute from, so the uploaded balance stands.
  if (!has_rows) return {};
  // The account is marked in the scope before the recompute, which takes no account id of its own.
  MORVA_CHECK(scope.touch_account(id));
  return scope.recompute();
}

}  // namespace

// The update list leaves out created_at, so a stored account keeps its first creation time. An
// absent counts_as_patrimony is written as 0 over a stored value too, unlike the parent link,
// which survives a blank.
Result<void> upsert_account(db::Connection& c, UpsertAccountPayload p) {
  MORVA_CHECK(check_money_bound({p.balance_cents, p.balance_reference_cents}));
  const AccountValues v = account_values(p);
  auto scope = MORVA_TRY(transactions::LedgerScope::begin(c));
  auto unit = MORVA_TRY(db::Transaction::begin_immediate(c));
  // A blank parent keeps the stored one.
  MORVA_CHECK(c.execute(
      R"(INSERT INTO accounts (id, name, type, balance_cents, color, icon, is_active, created_at,
           updated_at, bank_slug, balance_reference_cents, balance_reference_date,
           parent_account_id, counts_as_patrimony)
         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)
         ON CONFLICT(id) DO UPDATE SET name = excluded.name, type = excluded.type,
           balance_cents = excluded.balance_cents, color = excluded.color, icon = excluded.icon,
           is_active = excluded.is_active, updated_at = excluded.updated_at,
           bank_slug = excluded.bank_slug,
           balance_reference_cents = excluded.balance_reference_cents,
           balance_reference_date = excluded.balance_reference_date,
           counts_as_patrimony = excluded.counts_as_patrimony,
           parent_account_id = COALESCE(excluded.parent_account_id, parent_account_id))",
      p.id, p.name, v.type, v.balance_cents, v.color, v.icon, v.is_active, v.created_at,
      v.updated_at, v.bank_slug, p.balance_reference_cents, v.balance_reference_date,
      trim_to_option(p.parent_account_id), p.counts_as_patrimony.value_or(0)));
  MORVA_CHECK(settle_written_account(c, scope, p.id));
  return unit.commit();
}

// The statement names neither parent_account_id nor counts_as_patrimony, so an account already
// stored keeps both across this write.
Result<void> apply_synced_account(db::Connection& c, SyncedAccountInput in) {
  MORVA_CHECK(
      check_money_bound({in.balance_cents, in.balance_reference_cents, in.credit_limit_cents}));
  const AccountValues v = account_values(in);
  // A card that fails takes the account (and the recomputed balances) back.
  auto scope = MORVA_TRY(transactions::LedgerScope::begin(c));
  auto unit = MORVA_TRY(db::Transaction::begin_immediate(c));
  MORVA_CHECK(c.execute(
      R"(INSERT INTO accounts (id, name, type, balance_cents, color, icon, is_active, created_at,
           updated_at, bank_slug, balance_reference_cents, balance_reference_date)
         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)
         ON CONFLICT(id) DO UPDATE SET name = excluded.name, type = excluded.type,
           balance_cents = excluded.balance_cents, color = excluded.color, icon = excluded.icon,
           is_active = excluded.is_active, updated_at = excluded.updated_at,
           bank_slug = excluded.bank_slug,
           balance_reference_cents = excluded.balance_reference_cents,
           balance_reference_date = excluded.balance_reference_date)",
      in.id, in.name, v.type, v.balance_cents, v.color, v.icon, v.is_active, v.created_at,
      v.updated_at, v.bank_slug, in.balance_reference_cents, v.balance_reference_date));

  MORVA_CHECK(settle_written_account(c, scope, in.id));

  auto card_id = trim_to_option(in.card_id);
  // Tests the type after defaults, not the raw one. An account of type "credit", or one with a
  // blank card id, writes no card, and a card stored earlier is left as it is.
  if (v.type == "credit_card" && card_id) {
    SyncedCardInput card;
    card.id = std::move(*card_id);
    card.name = in.name;
    card.last_four = in.card_last_four;
    card.brand = in.card_brand;
    // Passed on as sent; the card write falls back to the same default colour as the account.
    card.color = in.color;
    card.credit_limit_cents = in.credit_limit_cents;
    card.closing_day = in.closing_day;
    card.due_day = in.due_day;
    card.created_at = in.created_at;
    card.linked_account_id = in.linked_account_id;
    card.bank_slug = in.bank_slug;
    // credit_account_id stays unset, and the card's update then keeps the stored link.
    card.credit_card_account_id = in.id;
    // Runs in the transaction opened above, which is why apply_synced_card, with a transaction of
    // its own, is not called here.
    MORVA_CHECK(upsert_synced_card(c, card));
  }
  return unit.commit();
}

}  // namespace morva::sync
