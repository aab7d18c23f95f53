#include "commands/invoice_rules/invoice_settlement.hpp"

#include <optional>
#include <string_view>

#include "commands/invoice_rules/invoice_rules.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"

namespace morva::cards {
namespace {

// The scheduled payment this sync keeps is a plain expense: a leg of a
// paying pair, or the bank row of a direct payment, is never its to remove.
// "+type" leaves the invoice's tag to lead, not every expense of the ledger.
constexpr std::string_view kOwnScheduledRow =
    " AND +type = 'expense' AND (transfer_link_id IS NULL OR transfer_link_id = '')"
    " AND id NOT IN (SELECT transaction_id FROM invoice_payments"
    " WHERE transaction_id IS NOT NULL)";

// Removes the invoice's scheduled (not confirmed) payment rows.
Result<void> delete_unconfirmed_payments(db::Connection& c, const std::string& tag) {
  MORVA_TRY(
      c.execute(std::string("DELETE FROM transactions WHERE notes = ?1 AND status != 'confirmed'") +
                    std::string(kOwnScheduledRow),
                tag));
  return {};
}

}  // namespace

Result<bool> settle_invoice_if_covered(db::Connection& c, const std::string& invoice_id,
                                       const std::string& now) {
  auto inv = MORVA_TRY(read_invoice_total_status(c, invoice_id));
  auto credits = MORVA_TRY(sum_invoice_credits(c, invoice_id));

  if (inv.total > 0 && credits < inv.total) {
    if (inv.status == "paid") {
      MORVA_TRY(c.execute(
          "UPDATE card_invoices SET status = 'closed', paid_at = NULL WHERE id = ?1", invoice_id));
    }
    return false;
  }
  // Covered, or nothing to pay: an open invoice waits for its closing.
  if (inv.status == "open") return false;
  MORVA_TRY(c.execute(R"(UPDATE card_invoices
      SET status = 'paid', paid_at = ?2, closed_at = COALESCE(closed_at, ?2)
      WHERE id = ?1)",
                      invoice_id, now));
  MORVA_TRY(c.execute("UPDATE card_transactions SET status = 'reconciled' WHERE invoice_id = ?1",
                      invoice_id));
  return true;
}

Result<void> sync_scheduled_invoice_payment(db::Connection& c, const std::string& invoice_id) {
  const std::string tag = invoice_payment_tag(invoice_id);
  struct Invoice {
    int64_t total;
    std::string due_date;
    std::string status;
    std::string card_name;
    std::optional<std::string> linked_account_id;
  };
  // A read that fails for another reason than a missing row changes nothing:
  // only a vanished invoice or card takes its confirmed payments with it.
  auto inv = MORVA_TRY(c.query_opt(
      R"(SELECT ci.total_cents, ci.due_date, ci.status, c.name, c.linked_account_id
           FROM card_invoices ci JOIN cards c ON c.id = ci.card_id
          WHERE ci.id = ?1)",
      [](const db::Row& r) {
        return Invoice{r.i64(0), r.text(1), r.text(2), r.text(3), r.opt_text(4)};
      },
      invoice_id));
  if (!inv) {
    MORVA_TRY(c.execute("DELETE FROM transactions WHERE notes = ?1", tag));
    return {};
  }
  if (inv->total <= 0 || inv->status == "paid" || !inv->linked_account_id ||
      inv->linked_account_id->empty())
    return delete_unconfirmed_payments(c, tag);

  std::string description = "Fatura em aberto " + inv->card_name;
  std::string now = clock::now_rfc3339();
  int64_t credits = sum_invoice_credits(c, invoice_id).value_or(0);
  if (credits >= inv->total) return delete_unconfirmed_payments(c, tag);
  int64_t remaining = 0;
  if (__builtin_sub_overflow(inv->total, credits, &remaining))
    return fail("Valor acima do limite permitido");

  MORVA_TRY(
      c.execute(std::string("DELETE FROM transactions WHERE notes = ?1 AND status = 'pending'") +
                    std::string(kOwnScheduledRow),
                tag));

  auto paid = c.query_opt(
      "SELECT 1 FROM transactions WHERE notes = ?1 AND COALESCE(status, 'pending') = 'confirmed' "
      "LIMIT 1",
      [](const db::Row&) { return true; }, tag);
  if (paid && *paid) return {};

  const std::string& account = *inv->linked_account_id;
  // "+type": the account's day leads (a few rows); the type index would walk
  // every expense of the ledger.
  auto adopt = c.query_opt(
      R"(SELECT id FROM transactions
          WHERE account_id = ?1 AND +type = 'expense' AND amount_cents = ?2 AND date = ?3
            AND (notes IS NULL OR notes = '')
          ORDER BY created_at DESC LIMIT 1)",
      [](const db::Row& r) { return r.text(0); }, account, remaining, inv->due_date);
  if (adopt && *adopt) {
    MORVA_TRY(c.execute("UPDATE transactions SET notes = ?1, category = ?2 WHERE id = ?3", tag,
                        kInvoicePaymentCategory, **adopt));
    return {};
  }

  MORVA_TRY(c.execute(R"(INSERT INTO transactions
      (id, account_id, type, amount_cents, description, category, date, notes, created_at, status)
      VALUES (?1, ?2, 'expense', ?3, ?4, ?5, ?6, ?7, ?8, 'pending'))",
                      ids::uuid_v4(), account, remaining, description, kInvoicePaymentCategory,
                      inv->due_date, tag, now));
  return {};
}

}  // namespace morva::cards
