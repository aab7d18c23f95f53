// create_transaction, update_transaction and delete_transaction.
#include "commands/categories/categories.hpp"
#include "commands/transactions/commands.hpp"
#include "commands/transactions/ledger.hpp"
#include "commands/transactions/queries.hpp"
#include "commands/transactions/rules.hpp"
#include "support/clock.hpp"
#include "support/money.hpp"

namespace morva::transactions {
namespace {

// The three rewrites share ?1 to ?8: ?1 is the row's own account, ?6 the account on the other side
// and ?8 the row's id. None of them sets notes or created_at, so an edited row keeps both.
constexpr std::string_view kRewriteSending =
    "UPDATE transactions SET account_id = ?1, category = ?2, type = 'transfer', amount_cents = ?3, "
    "date = ?4, description = ?5, transfer_destination_account_id = ?6, transfer_link_id = ?7, "
    "transfer_role = 'out', status = ?9 WHERE id = ?8";
// The role is fixed to 'in', so the caller must bind the accounts swapped: the receiving account
// as ?1 and the sending one as ?6.
constexpr std::string_view kRewriteReceiving =
    "UPDATE transactions SET account_id = ?1, category = ?2, type = 'transfer', amount_cents = ?3, "
    "date = ?4, description = ?5, transfer_destination_account_id = ?6, transfer_link_id = ?7, "
    "transfer_role = 'in', status = ?9 WHERE id = ?8";
// Here ?9 is the role and the status moves to ?10, so an argument list written for the two
// statements above does not fit this one.
constexpr std::string_view kRewritePartner =
    "UPDATE transactions SET account_id = ?1, category = ?2, type = 'transfer', amount_cents = ?3, "
    "date = ?4, description = ?5, transfer_destination_account_id = ?6, transfer_link_id = ?7, "
    "transfer_role = ?9, status = ?10 WHERE id = ?8";
constexpr std::string_view kInsertPartner =
    "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, date, "
    "notes, created_at, transfer_destination_account_id, transfer_link_id, transfer_role, status) "
    "VALUES (?1,?2,'transfer',?3,?4,?5,?6,NULL,?7,?8,?9,?10,?11)";

// The row as it was before the edit. It is needed to find the partner once the new accounts have
// replaced the old ones.
struct StoredRow {
  std::string account_id;
  std::optional<std::string> destination;
  std::optional<std::string> link;
  std::optional<std::string> role;
};

}  // namespace

// Writes either one ordinary row or both legs of a transfer. The returned value is assembled from
// the input rather than read back, so the fields set here must match what the INSERTs bind.
Result<Transaction> create_transaction(db::Connection& c, CreateTransactionInput in) {
  MORVA_CHECK(check_entry_date(in.date));
  auto scope = MORVA_TRY(LedgerScope::begin(c));
  const std::string created_at = clock::now_rfc3339();
  const std::string id = new_uuid_string();
  // The sign lives in the type and role, not in the amount: recompute_account_balances counts a
  // stored 1250 as -1250 for an expense and +1250 for income.
  const int64_t amount = MORVA_TRY(money::checked_abs_cents(in.amount_cents));
  const bool pair = is_transfer_to_other_account(in.transaction_type, in.account_id,
                                                 in.transfer_destination_account_id);

  Transaction out;
  out.id = id;
  out.account_id = in.account_id;
  out.transaction_type = pair ? "transfer" : in.transaction_type;
  out.amount_cents = amount;
  out.description = in.description;
  out.category = in.category;
  out.date = in.date;
  out.notes = in.notes;
  out.created_at = created_at;
  out.status = in.status;
  out.display_order_key = format_display_order_key(in.date, created_at, id);

  if (!pair) {
    int64_t delta = 0;
    // A future date leaves delta at 0, so the account update then changes only updated_at. The
    // balance recomputation applies the same cut with its date <= today condition.
    if (is_on_or_before_today(in.date))
      delta = MORVA_TRY(signed_amount_for_type(in.transaction_type, amount));
    // The balance adjustment and the row stand or fall together.
    auto unit = MORVA_TRY(db::Transaction::begin(c));
    MORVA_CHECK(c.execute(
        "UPDATE accounts SET balance_cents = balance_cents + ?1, updated_at = ?2 WHERE id = ?3",
        delta, created_at, in.account_id));
    MORVA_CHECK(c.execute(
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
        "date, notes, created_at, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
        id, in.account_id, in.transaction_type, amount, in.description, in.category, in.date,
        in.notes, created_at, in.status));
    MORVA_CHECK(unit.commit());
  } else {
    // The dereference relies on pair being true only when a destination is present.
    const std::string& destination = *in.transfer_destination_account_id;
    MORVA_CHECK(check_transfer_destination(c, destination));
    // Both legs carry this link. Later edits find the partner by it, and a delete removes the pair
    // through it.
    const std::string link = new_uuid_string();
    auto unit = MORVA_TRY(db::Transaction::begin(c));
    MORVA_CHECK(c.execute(
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
        "date, notes, created_at, status, transfer_destination_account_id, transfer_link_id, "
        "transfer_role) VALUES (?1,?2,'transfer',?3,?4,?5,?6,?7,?8,?9,?10,?11,'out')",
        id, in.account_id, amount, in.description, in.category, in.date, in.notes, created_at,
        in.status, destination, link));
    // An empty id counts as no candidate, so a new receiving row is inserted instead.
    if (in.reconcile_transaction_id && !in.reconcile_transaction_id->empty()) {
      // Adopts an existing row as the receiving leg, keeping its id and created_at. ?1 and ?2 are
      // both written and matched, so only a row already on the destination account with the same
      // amount qualifies: a 5000 transfer never takes over a 4999 row. COALESCE keeps the row's
      // own notes when the input has none.
      auto adopted = MORVA_TRY(c.execute(
          "UPDATE transactions SET account_id = ?1, type = 'transfer', amount_cents = ?2, "
          "description = ?3, category = ?4, date = ?5, notes = COALESCE(?6, notes), status = ?7, "
          "transfer_destination_account_id = ?8, transfer_link_id = ?9, transfer_role = 'in' "
          "WHERE id = ?10 AND account_id = ?1 AND amount_cents = ?2 AND (transfer_link_id IS "
          "NULL OR transfer_link_id = '')",
          destination, amount, in.description, in.category, in.date, in.notes, in.status,
          in.account_id, link, *in.reconcile_transaction_id));
      // Returning here skips the commit, so the sending row inserted above is not committed
      // without its partner.
      if (adopted == 0) return fail("Transacao candidata nao encontrada ou ja vinculada");
    } else {
      MORVA_CHECK(c.execute(
          "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
          "date, notes, created_at, status, transfer_destination_account_id, transfer_link_id, "
          "transfer_role) VALUES (?1,?2,'transfer',?3,?4,?5,?6,?7,?8,?9,?10,?11,'in')",
          receiving_id(link), destination, amount, in.description, in.category, in.date, in.notes,
          created_at, in.status, in.account_id, link));
    }
    MORVA_CHECK(unit.commit());
    out.transfer_destination_account_id = destination;
    out.transfer_link_id = link;
    // The caller gets the sending leg only, whichever way the receiving one came about.
    out.transfer_role = "out";
  }
  MORVA_CHECK(scope.settle());
  return out;
}

// The input describes a transfer from the sender's side even when the edited row is the receiving
// leg. The stored row decides which leg is rewritten; the partner is then updated or created to
// match.
Result<bool> update_transaction(db::Connection& c, UpdateTransactionInput in) {
  MORVA_CHECK(check_entry_date(in.date));
  auto scope = MORVA_TRY(LedgerScope::begin(c));
  // This input is in reais, unlike the cents create_transaction takes: 12.50 becomes 1250.
  const int64_t amount = MORVA_TRY(money::reais_to_cents(in.amount));
  const std::string category = in.category_id.value_or(categories::kBankFallbackId);
  const std::string now = clock::now_rfc3339();
  const bool pair =
      is_transfer_to_other_account(in.type, in.account_id, in.transfer_destination_account_id);
  if (pair) MORVA_CHECK(check_transfer_destination(c, *in.transfer_destination_account_id));

  auto unit = MORVA_TRY(db::Transaction::begin(c));
  // Read before any write, because the updates below overwrite the link, role and accounts that
  // identify the old partner.
  const auto stored = MORVA_TRY(c.query_one(
      "SELECT account_id, transfer_destination_account_id, transfer_link_id, transfer_role "
      "FROM transactions WHERE id = ?1",
      [](const db::Row& r) {
        return StoredRow{r.text(0), r.opt_text(1), r.opt_text(2), r.opt_text(3)};
      },
      in.id));
  const bool was_receiving = stored.role && *stored.role == "in";
  const bool stored_has_destination = stored.destination && !stored.destination->empty();
  // Puts both kinds of leg into one direction. A sending row on A pointing at B and a receiving
  // row on B pointing at A both give old_sending A and old_receiving B. Without a stored
  // destination, old_receiving is empty and the unlinked search is skipped.
  const std::string old_sending =
      was_receiving && stored_has_destination ? *stored.destination : stored.account_id;
  const std::string old_receiving =
      was_receiving && stored_has_destination ? stored.account_id : stored.destination.value_or("");

  int64_t rewritten = 0;
  if (!pair) {
    // The entry stops being a pair, so the other leg goes first; the UPDATE below then clears the
    // link and role on the row that stays.
    if (has_link(stored.link))
      MORVA_CHECK(c.execute("DELETE FROM transactions WHERE transfer_link_id = ?1 AND id <> ?2",
                            *stored.link, in.id));
    rewritten = MORVA_TRY(c.execute(
        "UPDATE transactions SET account_id = ?1, category = ?2, type = ?3, amount_cents = ?4, "
        "date = ?5, description = ?6, transfer_destination_account_id = ?7, "
        "transfer_link_id = NULL, transfer_role = NULL, status = ?9 WHERE id = ?8",
        in.account_id, category, in.type, amount, in.date, in.description,
        in.transfer_destination_account_id, in.id, in.status));
  } else {
    const std::string& destination = *in.transfer_destination_account_id;
    // An existing link is reused because the partner search goes by it; a fresh one matches no
    // partner, which leads to the unlinked search.
    const std::string link = has_link(stored.link) ? *stored.link : new_uuid_string();
    if (!was_receiving)
      rewritten = MORVA_TRY(c.execute(kRewriteSending, in.account_id, category, amount, in.date,
                                      in.description, destination, link, in.id, in.status));
    // The partner: by link (a receiving row first), else the unlinked mirror
    // of the stored row. Only "no row" means there is none.
    auto partner = MORVA_TRY(c.query_opt(
        "SELECT id FROM transactions WHERE transfer_link_id = ?1 AND id <> ?2 ORDER BY CASE "
        "WHEN transfer_role = 'in' THEN 0 ELSE 1 END, created_at ASC LIMIT 1",
        [](const db::Row& r) { return r.text(0); }, link, in.id));
    // Searches with the accounts from before the edit, since the partner has not been moved yet.
    // For a stored sending row from A to B, it takes the oldest unlinked transfer on B that points
    // at A, even if the edit now sends to C.
    if (!partner && !old_receiving.empty())
      partner = MORVA_TRY(c.query_opt(
          "SELECT id FROM transactions WHERE id <> ?1 AND account_id = ?2 AND "
          "transfer_destination_account_id = ?3 AND type = 'transfer' AND (transfer_link_id IS "
          "NULL OR transfer_link_id = '') ORDER BY created_at ASC LIMIT 1",
          [](const db::Row& r) { return r.text(0); }, in.id, old_receiving, old_sending));
    // The accounts are swapped for a receiving row: with input account A and destination B, it is
    // stored on B pointing at A.
    if (was_receiving)
      rewritten = MORVA_TRY(c.execute(kRewriteReceiving, destination, category, amount, in.date,
                                      in.description, in.account_id, link, in.id, in.status));
    // The partner holds the other side of what the edited row became.
    const std::string& partner_account = was_receiving ? in.account_id : destination;
    const std::string& partner_destination = was_receiving ? destination : in.account_id;
    const char* partner_role = was_receiving ? "out" : "in";
    if (partner) {
      MORVA_CHECK(c.execute(kRewritePartner, partner_account, category, amount, in.date,
                            in.description, partner_destination, link, *partner,
                            std::string(partner_role), in.status));
    } else {
      // A receiving row that already holds "{link}__in" gets a sending partner
      // with an id of its own rather than a uniqueness failure.
      std::string partner_id = receiving_id(link);
      if (partner_id == in.id) partner_id = new_uuid_string();
      // The new partner is created with the time of this edit and without notes, whatever the
      // edited row holds.
      MORVA_CHECK(c.execute(kInsertPartner, partner_id, partner_account, amount, in.description,
                            category, in.date, now, partner_destination, link,
                            std::string(partner_role), in.status));
    }
  }
  MORVA_CHECK(unit.commit());
  MORVA_CHECK(scope.settle());
  // Reports on the edited row alone; changes to the partner do not count.
  return rewritten > 0;
}

// Removes both legs when the row is linked, otherwise just the row with this id.
Result<void> delete_transaction(db::Connection& c, std::string id) {
  auto scope = MORVA_TRY(LedgerScope::begin(c));
  // A failed link read is an error: deleting one leg on a guess would break the pair.
  const auto link = MORVA_TRY(find_transfer_link(c, id));
  auto unit = MORVA_TRY(db::Transaction::begin(c));
  if (link)
    MORVA_CHECK(c.execute("DELETE FROM transactions WHERE transfer_link_id = ?1", *link));
  else
    MORVA_CHECK(c.execute("DELETE FROM transactions WHERE id = ?1", id));
  // The commit comes before settle, as in the other two commands.
  MORVA_CHECK(unit.commit());
  return scope.settle();
}

}  // namespace morva::transactions
