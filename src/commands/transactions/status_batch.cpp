/*
 * Sets one status on a list of bank rows, then carries the change over to the card invoices and
 * loan installments those rows pay. A first loop writes the statuses, moves the other leg of each
 * transfer pair and remembers which ids were confirmed before. A second loop rereads the rows and
 * uses the tag at the start of their notes to find the invoice or installment to settle or take
 * back. Both loops share one connection and one transaction, and balances are recomputed just
 * before the commit.
 */
#include "commands/transactions/status_batch.hpp"

#include <optional>
#include <set>

#include "commands/invoice_rules/invoice_rules.hpp"
#include "commands/invoice_rules/invoice_settlement.hpp"
#include "commands/transactions/installment_link.hpp"
#include "commands/transactions/ledger.hpp"
#include "commands/transactions/rules.hpp"
#include "db/connection.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"

namespace morva::transactions {
namespace {

// Used when an existing credit row is rewritten. The INSERT in confirm_invoice_credit spells the
// same text inside its SQL, so the two must change together.
constexpr const char* kCreditCategory = "Cartao de Credito";

// A row as reread after the status loop. Null notes arrive as an empty string, while a null link
// stays empty in the optional; the amount is in cents.
struct BatchRow {
  std::string id;
  std::string notes;
  std::string date;
  int64_t amount;
  std::optional<std::string> link;
};

// False means either that no payment points at the row or that the query failed. Callers start
// failed with a value and must check it after a false answer, otherwise a database error would
// pass for "no direct payment".
bool has_direct_payment(db::Connection& c, const std::string& row_id, Result<bool>& failed) {
  auto found = c.query_opt(
      "SELECT 1 FROM invoice_payments WHERE transaction_id = ?1 LIMIT 1",
      [](const db::Row&) { return true; }, row_id);
  if (!found) {
    failed = std::unexpected(found.error());
    return false;
  }
  return found->has_value();
}

// A direct payment's credit rows and paid amount follow its bank row.
Result<void> follow_direct_payment(db::Connection& c, const std::string& row_id,
                                   const std::string& invoice_id, bool confirmed) {
  // The is_paid value a payment must still have to be counted, which is the opposite of the one
  // being set.
  const int from = confirmed ? 0 : 1;
  // Must run before is_paid is changed below, because the sum takes only payments not yet moved.
  // Confirming an unpaid payment of 5000 adds 5000; confirming it again finds no row with is_paid
  // 0 and adds 0. The inner COALESCE turns the sum of no rows into 0, so the paid amount does not
  // become NULL.
  MORVA_TRY(c.execute(R"(UPDATE card_invoices
      SET amount_paid_cents = COALESCE(amount_paid_cents, 0) + ?3 *
          (SELECT COALESCE(SUM(amount_cents), 0) FROM invoice_payments
            WHERE transaction_id = ?2 AND invoice_id = ?1 AND is_paid = ?4)
      WHERE id = ?1)",
                      invoice_id, row_id, confirmed ? 1 : -1, from));
  MORVA_TRY(c.execute("UPDATE invoice_payments SET is_paid = ?2 WHERE transaction_id = ?1", row_id,
                      confirmed ? 1 : 0));
  // The credit rows know just two states here: a bank row set to "scheduled" leaves them
  // "pending".
  MORVA_TRY(c.execute(R"(UPDATE transactions SET status = ?2
      WHERE id IN (SELECT card_account_tx_id FROM invoice_payments
                    WHERE transaction_id = ?1 AND card_account_tx_id IS NOT NULL))",
                      row_id, confirmed ? std::string("confirmed") : std::string("pending")));
  return {};
}

// The card's own account: the one recorded on the card, else the first
// "credit_card" account named like it.
Result<std::optional<std::string>> card_account_of(db::Connection& c, const std::string& card_id,
                                                   const std::string& card_name) {
  // The recorded account counts only while its type is still 'credit_card'; otherwise the lookup
  // falls through to the name.
  auto recorded = MORVA_TRY(c.query_opt(
      R"(SELECT a.id FROM cards k JOIN accounts a ON a.id = k.credit_card_account_id
          WHERE k.id = ?1 AND a.type = 'credit_card')",
      [](const db::Row& r) { return r.text(0); }, card_id));
  if (recorded) return recorded;
  return c.query_opt(
      "SELECT id FROM accounts WHERE type = 'credit_card' AND name = ?1 LIMIT 1",
      [](const db::Row& r) { return r.text(0); }, card_name);
}

// The credit a confirmed paying row stands for on the card side.
Result<void> confirm_invoice_credit(db::Connection& c, const BatchRow& row,
                                    const std::string& invoice_id, const std::string& card_id,
                                    const std::string& card_name, const std::string& now) {
  // The other leg of a pair already took the status.
  if (has_link(row.link)) return {};
  Result<bool> failed = true;
  if (has_direct_payment(c, row.id, failed))
    return follow_direct_payment(c, row.id, invoice_id, true);
  if (!failed) return std::unexpected(failed.error());

  auto account = MORVA_TRY(card_account_of(c, card_id, card_name));
  // Without a card account no credit row is written, yet this is not an error: the caller still
  // goes on to settle the invoice.
  if (!account) return {};
  const std::string credit_tag = cards::invoice_credit_tag(invoice_id);
  const std::string description = "Credito pagamento fatura " + card_name;
  // An existing credit row is reused, so confirming again rewrites it instead of inserting a
  // second credit.
  auto existing = MORVA_TRY(cards::unclaimed_credit_row(c, invoice_id));
  if (!existing) {
    MORVA_TRY(c.execute(R"(INSERT INTO transactions
        (id, account_id, type, amount_cents, description, category, date, notes, created_at,
         status)
        VALUES (?1, ?2, 'income', ?3, ?4, 'Cartao de Credito', ?5, ?6, ?7, 'confirmed'))",
                        ids::uuid_v4(), *account, row.amount, description, row.date, credit_tag,
                        now));
    return {};
  }
  // The id, notes and creation time stay as they were, and a row of type 'transfer' keeps that
  // type; any other type becomes 'income'.
  MORVA_TRY(c.execute(R"(UPDATE transactions
      SET account_id = ?2, type = CASE WHEN type = 'transfer' THEN type ELSE 'income' END,
          amount_cents = ?3, description = ?4, category = ?5, date = ?6, status = 'confirmed'
      WHERE id = ?1)",
                      *existing, *account, row.amount, description, kCreditCategory, row.date));
  return {};
}

// A paying row confirmed: its credit counts, and the invoice is paid when
// what has been paid covers it.
Result<void> confirm_invoice_payment(db::Connection& c, const BatchRow& row,
                                     const std::string& invoice_id, const std::string& now) {
  struct Card {
    std::string id;
    std::string name;
  };
  auto card = MORVA_TRY(c.query_opt(
      "SELECT k.id, k.name FROM card_invoices ci JOIN cards k ON k.id = ci.card_id WHERE ci.id = "
      "?1",
      [](const db::Row& r) {
        return Card{r.text(0), r.text(1)};
      },
      invoice_id));
  // An invoice that is missing, or whose card is, ends the work here without an error, and the row
  // keeps its new status.
  if (!card) return {};
  MORVA_CHECK(confirm_invoice_credit(c, row, invoice_id, card->id, card->name, now));
  MORVA_TRY(cards::settle_invoice_if_covered(c, invoice_id, now));
  return {};
}

// A paying row set back: its credit stops counting and the invoice is paid
// only while what is left still covers it.
Result<void> set_back_invoice_payment(db::Connection& c, const BatchRow& row,
                                      const std::string& invoice_id, const std::string& now) {
  // A linked row needs no credit work, since the status loop has already moved its other leg.
  // Otherwise a direct payment is reversed in place, and a credit row standing on its own is
  // deleted.
  if (!has_link(row.link)) {
    Result<bool> failed = true;
    if (has_direct_payment(c, row.id, failed)) {
      MORVA_CHECK(follow_direct_payment(c, row.id, invoice_id, false));
    } else {
      if (!failed) return std::unexpected(failed.error());
      auto own = MORVA_TRY(cards::unclaimed_credit_row(c, invoice_id));
      if (own) MORVA_TRY(c.execute("DELETE FROM transactions WHERE id = ?1", *own));
    }
  }
  // The credit has been undone by now even if the invoice no longer exists; only the settlement
  // depends on it.
  auto exists = MORVA_TRY(c.query_opt(
      "SELECT 1 FROM card_invoices WHERE id = ?1", [](const db::Row&) { return true; },
      invoice_id));
  if (!exists) return {};
  // The row set back stays as the user left it, the invoice's scheduled
  // payment: only the status follows.
  MORVA_TRY(cards::settle_invoice_status(c, invoice_id, now));
  return {};
}

}  // namespace

Result<int64_t> update_transactions_status_batch(std::vector<std::string> ids, std::string status) {
  // Tested before the status, so an empty list answers 0 even with an invalid status.
  if (ids.empty()) return 0;
  if (status != "pending" && status != "confirmed" && status != "scheduled")
    return fail(kInvalidStatus);
  auto c = MORVA_TRY(db::open_connection());
  auto scope = MORVA_TRY(LedgerScope::begin(c));
  auto unit = MORVA_TRY(db::Transaction::begin_immediate(c));
  // What each row was before this call: only a payment that was confirmed
  // has something to take back.
  std::set<std::string> was_confirmed;
  int64_t count = 0;
  for (const auto& id : ids) {
    // A null status reads as confirmed, so such a row can be taken back too. An unknown id gives
    // no row and adds nothing to the count.
    auto before = MORVA_TRY(c.query_opt(
        "SELECT COALESCE(status, 'confirmed') FROM transactions WHERE id = ?1",
        [](const db::Row& r) { return r.text(0); }, id));
    if (before && *before == "confirmed") was_confirmed.insert(id);
    // Only this update is counted; the other leg moved by the next one is not.
    count += MORVA_TRY(c.execute("UPDATE transactions SET status = ?1 WHERE id = ?2", status, id));
    // The other leg of a pair moves with it.
    MORVA_TRY(c.execute(R"(UPDATE transactions SET status = ?1
        WHERE id <> ?2 AND transfer_link_id IN
              (SELECT transfer_link_id FROM transactions
                WHERE id = ?2 AND transfer_link_id IS NOT NULL AND transfer_link_id <> ''))",
                        status, id));
  }

  const bool confirmed = status == "confirmed";
  const std::string now = clock::now_rfc3339();
  // A separate loop, so that settling starts once every listed row and its other leg have the new
  // status.
  for (const auto& id : ids) {
    auto row = MORVA_TRY(c.query_opt(
        "SELECT id, COALESCE(notes, ''), date, amount_cents, transfer_link_id FROM transactions "
        "WHERE id = ?1",
        [](const db::Row& r) {
          return BatchRow{r.text(0), r.text(1), r.text(2), r.i64(3), r.opt_text(4)};
        },
        id));
    if (!row) continue;
    // Erasing the id makes a repeated one count once: for a confirmed id given twice, the first
    // erase returns 1 and the second 0, so the payment is not taken back twice. Going from
    // "pending" to "scheduled" takes nothing back.
    const bool taken_back = !confirmed && was_confirmed.erase(id) > 0;
    if (row->notes.starts_with(kInvoicePaymentTag)) {
      // Everything after the tag is taken as the invoice id, so the notes must hold nothing else.
      const std::string invoice_id = row->notes.substr(kInvoicePaymentTag.size());
      if (confirmed)
        MORVA_CHECK(confirm_invoice_payment(c, *row, invoice_id, now));
      else if (taken_back)
        MORVA_CHECK(set_back_invoice_payment(c, *row, invoice_id, now));
    }
    if (confirmed) {
      MORVA_CHECK(settle_installment_from_transaction(c, id));
    } else if (taken_back && row->notes.starts_with(kInstallmentTag)) {
      // Only the installment this row paid.
      const std::string installment_id = row->notes.substr(kInstallmentTag.size());
      // An installment with no recorded transaction is accepted as paid by this row; one paid by
      // another transaction stays paid.
      auto paid_by = MORVA_TRY(c.query_opt(
          "SELECT 1 FROM loan_installments WHERE id = ?1 AND status = 'paid' AND "
          "(transaction_id IS NULL OR transaction_id = ?2)",
          [](const db::Row&) { return true; }, installment_id, id));
      if (paid_by) MORVA_CHECK(return_installment_to_pending(c, installment_id));
    }
  }
  // Comes after both loops, since they can insert, delete and change the status of rows, and
  // before the commit, so a failure here returns without committing.
  MORVA_CHECK(scope.recompute());
  MORVA_CHECK(unit.commit());
  return count;
}

}  // namespace morva::transactions
