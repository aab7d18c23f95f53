#include "commands/sync/transaction_sync.hpp"

#include "commands/sync/sync_rules.hpp"
#include "commands/transactions/ledger.hpp"
#include "commands/transactions/rules.hpp"
#include "support/clock.hpp"
#include "support/money.hpp"

namespace morva::sync {
namespace {

struct StoredLeg {
  std::string account_id;
  std::optional<std::string> destination;
  std::optional<std::string> link;
  std::optional<std::string> role;
  bool transfer = false;

  // A link this row may carry as a sending leg (a receiving row's link is
  // its sender's to keep).
  std::optional<std::string> sending_link() const {
    if (role && *role == "in") return std::nullopt;
    if (!link || link->empty()) return std::nullopt;
    return link;
  }
  // The link of a receiving row.
  std::optional<std::string> receiving_link() const {
    if (!transfer || !role || *role != "in" || !link || link->empty()) return std::nullopt;
    return link;
  }
};

Result<std::optional<StoredLeg>> read_leg(db::Connection& c, const std::string& id) {
  return c.query_opt(
      "SELECT account_id, transfer_destination_account_id, transfer_link_id, transfer_role, "
      "type = 'transfer' FROM transactions WHERE id = ?1",
      [](const db::Row& r) {
        return StoredLeg{r.text(0), r.opt_text(1), r.opt_text(2), r.opt_text(3), r.boolean(4)};
      },
      id);
}

// Receiving rows of `link` go when no sending leg (as the repair tells one)
// carries the link any more: a re-linked or retyped sending row never leaves
// a second receiving row behind.
Result<void> drop_unsent_receiving_rows(db::Connection& c, const std::string& link) {
  MORVA_CHECK(c.execute(
      R"(DELETE FROM transactions
          WHERE transfer_link_id = ?1 AND type = 'transfer' AND transfer_role = 'in'
            AND NOT EXISTS (
              SELECT 1 FROM transactions s
               WHERE s.transfer_link_id = ?1 AND s.type = 'transfer'
                 AND COALESCE(s.transfer_role, 'out') = 'out'
                 AND s.transfer_destination_account_id IS NOT NULL
                 AND s.transfer_destination_account_id <> ''
                 AND s.transfer_destination_account_id <> s.account_id))",
      link));
  return {};
}

// The receiving row of a pair is the one its sending device made. Where this
// device's repair made one meanwhile (the sending leg arrived first), it
// holds the id every device derives from the link, "{link}__in"; that row is
// a stand-in and gives way to a receiving row with an id of its own, in
// whichever order the two arrive, so both devices keep the same id.
Result<void> drop_stand_in_receiving_row(db::Connection& c, const std::string& link) {
  MORVA_CHECK(c.execute(
      R"(DELETE FROM transactions
          WHERE id = ?2 AND transfer_link_id = ?1 AND type = 'transfer' AND transfer_role = 'in'
            AND EXISTS (
              SELECT 1 FROM transactions o
               WHERE o.transfer_link_id = ?1 AND o.type = 'transfer' AND o.transfer_role = 'in'
                 AND o.id <> ?2))",
      link, transactions::receiving_id(link)));
  return {};
}

// How far the settling after a synced write reaches: the links and accounts
// the write touched, or the whole ledger (the older upsert path, which also
// settles rows written around the commands).
enum class Reach { touched, whole_ledger };

// The row written by `write`, the pair repair and the balances, as one unit.
template <class Write>
Result<void> write_and_settle(db::Connection& c, const std::string& id, Reach reach,
                              Write&& write) {
  auto scope = MORVA_TRY(transactions::LedgerScope::begin(c));
  auto unit = MORVA_TRY(db::Transaction::begin_immediate(c));
  const auto before = MORVA_TRY(read_leg(c, id));
  MORVA_CHECK(write());
  const auto after = MORVA_TRY(read_leg(c, id));
  if (before)
    if (auto link = before->sending_link()) MORVA_CHECK(drop_unsent_receiving_rows(c, *link));
  if (after)
    if (auto link = after->sending_link()) MORVA_CHECK(drop_unsent_receiving_rows(c, *link));
  if (after)
    if (auto link = after->receiving_link()) MORVA_CHECK(drop_stand_in_receiving_row(c, *link));
  auto settled = reach == Reach::touched ? scope.settle() : transactions::settle_ledger(c);
  // An amount that would overflow a balance is named as such, not as the
  // recomputation's failure.
  MORVA_CHECK(check_account_amounts(c, {before ? std::optional(before->account_id) : std::nullopt,
                                        before ? before->destination : std::nullopt,
                                        after ? std::optional(after->account_id) : std::nullopt,
                                        after ? after->destination : std::nullopt}));
  MORVA_CHECK(settled);
  return unit.commit();
}

}  // namespace

Result<void> upsert_transaction(db::Connection& c, UpsertTransactionPayload p) {
  const std::string type =
      one_of(trim_to_option(p.type), {"income", "expense", "transfer"}, "expense");
  const std::string description = trimmed_or(p.description, "");
  const std::string category = trimmed_or(p.category, "cat-other");
  const std::string date = MORVA_TRY(synced_date(p.date));
  MORVA_CHECK(check_money_bound({p.amount_cents}));
  const std::string created_at = trimmed_or_now(p.created_at);
  const std::string updated_at = trimmed_or_now(p.updated_at);
  const std::string status = trimmed_or(p.status, "confirmed");
  return write_and_settle(c, p.id, Reach::touched, [&]() -> Result<void> {
    // A blank link keeps the stored one, so a re-applied sending leg finds
    // its receiving row again instead of getting a second one.
    MORVA_CHECK(c.execute(
        R"(INSERT INTO transactions (id, account_id, type, amount_cents, description, category,
             date, notes, created_at, updated_at, fitid, status, recurrence_type,
             recurrence_interval, recurrence_count, recurrence_current, recurrence_group_id,
             transfer_destination_account_id, transfer_link_id, transfer_role, transfer_kind,
             is_invoice_payment, invoice_payment_id)
           VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17,
                   ?18, ?19, ?20, ?21, ?22, ?23)
           ON CONFLICT(id) DO UPDATE SET account_id = excluded.account_id,
             type = excluded.type, amount_cents = excluded.amount_cents,
             description = excluded.description, category = excluded.category,
             date = excluded.date, notes = excluded.notes, updated_at = excluded.updated_at,
             fitid = excluded.fitid, status = excluded.status,
             recurrence_type = excluded.recurrence_type,
             recurrence_interval = excluded.recurrence_interval,
             recurrence_count = excluded.recurrence_count,
             recurrence_current = excluded.recurrence_current,
             recurrence_group_id = excluded.recurrence_group_id,
             transfer_destination_account_id = excluded.transfer_destination_account_id,
             transfer_link_id = COALESCE(excluded.transfer_link_id, transfer_link_id),
             transfer_role = excluded.transfer_role, transfer_kind = excluded.transfer_kind,
             is_invoice_payment = excluded.is_invoice_payment,
             invoice_payment_id = excluded.invoice_payment_id)",
        p.id, p.account_id, type, p.amount_cents.value_or(0), description, category, date,
        trim_to_option(p.notes), created_at, updated_at, trim_to_option(p.fitid), status,
        trim_to_option(p.recurrence_type), p.recurrence_interval, p.recurrence_count,
        p.recurrence_current, trim_to_option(p.recurrence_group_id),
        trim_to_option(p.transfer_destination_account_id), trim_to_option(p.transfer_link_id),
        trim_to_option(p.transfer_role), trim_to_option(p.transfer_kind),
        p.is_invoice_payment.value_or(0), trim_to_option(p.invoice_payment_id)));
    return {};
  });
}

Result<void> apply_synced_transaction(db::Connection& c, SyncedTransactionInput in) {
  auto category = trim_to_option(in.category_id);
  if (!category) category = trim_to_option(in.category);
  auto chosen_type = trim_to_option(in.transaction_type);
  if (!chosen_type) chosen_type = trim_to_option(in.type);
  const std::string type = one_of(chosen_type, {"income", "expense", "transfer"}, "expense");
  // Cents as sent; else reais without their sign (the type gives the direction).
  MORVA_CHECK(check_money_bound({in.amount_cents}));
  const int64_t amount = in.amount_cents ? *in.amount_cents
                         : in.amount     ? MORVA_TRY(money::reais_to_cents(*in.amount))
                                         : 0;
  // The description is used exactly as received.
  const std::string description = in.description.value_or("");
  const std::string date = MORVA_TRY(synced_date(in.date));
  const std::string created_at = trimmed_or_now(in.created_at);
  return write_and_settle(c, in.id, Reach::touched, [&]() -> Result<void> {
    MORVA_CHECK(c.execute(
        R"(INSERT INTO transactions (id, account_id, type, amount_cents, description, category,
             date, notes, created_at, recurrence_type, recurrence_interval, recurrence_count,
             recurrence_current, recurrence_group_id, status, transfer_destination_account_id,
             transfer_link_id, transfer_role)
           VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17,
                   ?18)
           ON CONFLICT(id) DO UPDATE SET account_id = excluded.account_id,
             type = excluded.type, amount_cents = excluded.amount_cents,
             description = excluded.description, category = excluded.category,
             date = excluded.date, notes = excluded.notes,
             recurrence_type = excluded.recurrence_type,
             recurrence_interval = excluded.recurrence_interval,
             recurrence_count = excluded.recurrence_count,
             recurrence_current = excluded.recurrence_current,
             recurrence_group_id = excluded.recurrence_group_id, status = excluded.status,
             transfer_destination_account_id = excluded.transfer_destination_account_id,
             transfer_link_id = COALESCE(excluded.transfer_link_id, transfer_link_id),
             transfer_role = excluded.transfer_role)",
        in.id, in.account_id, type, amount, description, category.value_or("cat-other"), date,
        trim_to_option(in.notes), created_at, trim_to_option(in.recurrence_type),
        in.recurrence_interval, in.recurrence_count, in.recurrence_current,
        trim_to_option(in.recurrence_group_id), trimmed_or(in.status, "confirmed"),
        trim_to_option(in.transfer_destination_account_id), trim_to_option(in.transfer_link_id),
        trim_to_option(in.transfer_role)));
    return {};
  });
}

Result<void> remove_synced_transaction(db::Connection& c, const std::string& id) {
  auto scope = MORVA_TRY(transactions::LedgerScope::begin(c));
  auto unit = MORVA_TRY(db::Transaction::begin_immediate(c));
  // A failed read is an error: removing one leg on a guess would split a pair.
  const auto leg = MORVA_TRY(read_leg(c, id));
  MORVA_CHECK(c.execute("DELETE FROM transactions WHERE id = ?1", id));
  if (leg)
    if (auto link = leg->sending_link()) MORVA_CHECK(drop_unsent_receiving_rows(c, *link));
  MORVA_CHECK(scope.settle());
  return unit.commit();
}

}  // namespace morva::sync
