#include "commands/invoices/invoice_lifecycle.hpp"

#include <optional>
#include <vector>

#include "commands/invoice_rules/invoice_rules.hpp"
#include "commands/invoice_rules/invoice_settlement.hpp"
#include "commands/transactions/rules.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"

namespace morva::invoices {
namespace {

// The status move a user asks for, checked by the shared transition rule.
// Any failure to read the current status is "not found".
Result<void> check_transition(db::Connection& c, const std::string& invoice_id,
                              std::string_view requested) {
  auto status = c.query_one(
      "SELECT status FROM card_invoices WHERE id = ?1", [](const db::Row& r) { return r.text(0); },
      invoice_id);
  if (!status) return fail(kInvoiceNotFound);
  MORVA_CHECK(cards::validate_invoice_transition(*status, requested));
  return {};
}

}  // namespace

Result<CardInvoice> close_invoice(db::Connection& c, std::string invoice_id) {
  std::string now = clock::now_rfc3339();
  MORVA_CHECK(check_transition(c, invoice_id, "closed"));
  MORVA_TRY(c.execute("UPDATE card_invoices SET status = 'closed', closed_at = ?2 WHERE id = ?1",
                      invoice_id, now));
  // Closed with nothing left to pay, it is paid.
  MORVA_TRY(cards::settle_invoice_if_covered(c, invoice_id, now));
  return load_invoice(c, invoice_id);
}

Result<CardInvoice> reopen_invoice(db::Connection& c, std::string invoice_id) {
  std::string now = clock::now_rfc3339();
  MORVA_CHECK(check_transition(c, invoice_id, "open"));
  MORVA_TRY(c.execute(R"(UPDATE card_invoices
      SET status = 'open', closed_at = NULL, paid_at = NULL, reopened_at = ?2
      WHERE id = ?1)",
                      invoice_id, now));
  MORVA_TRY(cards::settle_invoice_if_covered(c, invoice_id, now));
  return load_invoice(c, invoice_id);
}

Result<void> dismiss_invoice(db::Connection& c, std::string invoice_id) {
  auto inv = MORVA_TRY(cards::read_invoice_total_status(c, invoice_id));
  if (inv.status == "paid") return fail(kInvoiceAlreadyPaid);
  if (inv.total > 0) return fail(kUsePaymentFlow);
  std::string now = clock::now_rfc3339();
  MORVA_TRY(c.execute(
      "UPDATE card_invoices SET status = 'paid', closed_at = ?2, paid_at = ?2 WHERE id = ?1",
      invoice_id, now));
  // Paid now, so its scheduled payment goes; the invoice stays paid even if
  // that fails.
  return cards::sync_scheduled_invoice_payment(c, invoice_id);
}

Result<void> close_and_schedule_invoice(db::Connection& c, std::string invoice_id,
                                        std::string payment_date) {
  payment_date = MORVA_TRY(transactions::checked_written_date(payment_date));
  std::string now = clock::now_rfc3339();
  struct State {
    std::string status;
    int64_t total;
    std::string card_name;
    std::optional<std::string> linked_account_id;
  };
  auto inv = MORVA_TRY(c.query_one(
      R"(SELECT ci.status, ci.total_cents, c.name, c.linked_account_id
           FROM card_invoices ci JOIN cards c ON c.id = ci.card_id
          WHERE ci.id = ?1)",
      [](const db::Row& r) {
        return State{r.text(0), r.i64(1), r.text(2), r.opt_text(3)};
      },
      invoice_id));
  if (inv.status == "paid") return fail(kInvoiceAlreadyPaid);

  MORVA_TRY(
      c.execute("UPDATE card_invoices SET status = 'closed', closed_at = COALESCE(closed_at, ?2) "
                "WHERE id = ?1",
                invoice_id, now));
  // Closed with its payments covering it, it is paid and nothing is scheduled.
  if (MORVA_TRY(cards::settle_invoice_status(c, invoice_id, now))) return {};
  if (inv.total <= 0) return {};
  if (!inv.linked_account_id || inv.linked_account_id->empty()) return fail(kNoLinkedAccount);

  // The whole total on the user's date: credits already made are not taken
  // off here (the next scheduled-payment sync does that, on the due date).
  const std::string tag = cards::invoice_payment_tag(invoice_id);
  const std::string description = "Fatura em aberto " + inv.card_name;
  // Only a missing row means "not scheduled yet": a failed look-up must not
  // add a second payment row.
  auto existing = MORVA_TRY(c.query_opt(
      "SELECT id FROM transactions WHERE notes = ?1 "
      "ORDER BY COALESCE(status, 'confirmed') = 'confirmed' LIMIT 1",
      [](const db::Row& r) { return r.text(0); }, tag));
  if (existing) {
    // A payment already confirmed is history and stays as it is.
    MORVA_TRY(c.execute(R"(UPDATE transactions
        SET account_id = ?2, amount_cents = ?3, description = ?4, category = ?5, date = ?6,
            status = 'pending'
        WHERE id = ?1 AND status != 'confirmed')",
                        *existing, *inv.linked_account_id, inv.total, description,
                        cards::kInvoicePaymentCategory, payment_date));
    return {};
  }
  MORVA_TRY(c.execute(R"(INSERT INTO transactions
      (id, account_id, type, amount_cents, description, category, date, notes, created_at, status)
      VALUES (?1, ?2, 'expense', ?3, ?4, ?5, ?6, ?7, ?8, 'pending'))",
                      ids::uuid_v4(), *inv.linked_account_id, inv.total, description,
                      cards::kInvoicePaymentCategory, payment_date, tag, now));
  return {};
}

Result<int64_t> fix_invoice_due_dates(db::Connection& c) {
  struct Row {
    std::string id;
    std::string reference_month;
    int32_t due_day;
    std::optional<std::string> due_date;
  };
  // All rows are read before any is written. A row that cannot be read (a
  // due day beyond 32 bits, say) is skipped, not counted.
  std::vector<Row> rows;
  MORVA_CHECK(c.for_each(
      R"(SELECT ci.id, ci.reference_month, c.due_day, ci.due_date
           FROM card_invoices ci JOIN cards c ON c.id = ci.card_id)",
      [&](const db::Row& r) {
        try {
          rows.push_back(Row{r.text(0), r.text(1), r.i32(2), r.opt_text(3)});
        } catch (const db::ColumnError&) {
        }
      }));
  // Only a date that changes is written: the main view sends this at every
  // start, and a rewrite of every invoice would leave each one marked for
  // the card housekeeping. The answer still counts every invoice set to its
  // date, as when each was written.
  int64_t written = 0;
  for (const auto& row : rows) {
    std::string due =
        cards::build_invoice_date(row.reference_month, static_cast<uint32_t>(row.due_day));
    if (row.due_date == due) {
      ++written;
      continue;
    }
    written +=
        MORVA_TRY(c.execute("UPDATE card_invoices SET due_date = ?2 WHERE id = ?1", row.id, due));
  }
  return written;
}

}  // namespace morva::invoices
