#include "commands/invoices/invoice_metrics.hpp"

#include <optional>
#include <utility>

#include "commands/cards/card_refresh.hpp"
#include "commands/invoice_rules/card_limit.hpp"
#include "support/clock.hpp"

namespace morva::invoices {
namespace {

constexpr const char* kOverflow = "Valor acima do limite permitido";

// The invoice's rows split every way the panel shows them, in one pass.
struct InvoiceSums {
  int64_t reconciled = 0;
  int64_t pending = 0;
  int64_t installments = 0;
  int64_t gross = 0;
  int64_t credits = 0;  // the negative rows, as a magnitude
};

Result<InvoiceSums> invoice_sums(db::Connection& c, const std::string& invoice_id) {
  return c.query_one(
      R"(SELECT COALESCE(SUM(CASE WHEN status = 'reconciled' THEN amount_cents END), 0),
                COALESCE(SUM(CASE WHEN status = 'pending' THEN amount_cents END), 0),
                COALESCE(SUM(CASE WHEN installment_total > 1 THEN amount_cents END), 0),
                COALESCE(SUM(CASE WHEN amount_cents > 0 THEN amount_cents END), 0),
                COALESCE(SUM(CASE WHEN amount_cents < 0 THEN amount_cents END), 0)
           FROM card_transactions WHERE invoice_id = ?1)",
      [](const db::Row& r) {
        return InvoiceSums{r.i64(0), r.i64(1), r.i64(2), r.i64(3), r.i64(4)};
      },
      invoice_id);
}

}  // namespace

Result<CardInvoiceMetrics> get_card_invoice_metrics(db::Connection& c, std::string card_id,
                                                    std::string reference_month) {
  MORVA_CHECK(cards::refresh_card_state(c));

  CardInvoiceMetrics m;
  m.reference_month = reference_month;
  struct Card {
    int64_t limit;
    int32_t closing_day;
    int32_t due_day;
  };
  auto card = MORVA_TRY(c.query_one(
      "SELECT credit_limit_cents, closing_day, due_day FROM cards WHERE id = ?1",
      [](const db::Row& r) {
        return Card{r.i64(0), r.i32(1), r.i32(2)};
      },
      card_id));
  m.credit_limit_cents = card.limit;
  m.closing_day = card.closing_day;
  m.due_day = card.due_day;

  // A month without invoice is reported as an empty open one. Only a missing
  // row means that: any other failed read is the answer, never a zero figure.
  struct Invoice {
    std::string id;
    int64_t total;
    std::string due_date;
    std::string status;
  };
  auto invoice = MORVA_TRY(c.query_opt(
      "SELECT id, total_cents, due_date, status FROM card_invoices "
      "WHERE card_id = ?1 AND reference_month = ?2 LIMIT 1",
      [](const db::Row& r) {
        return Invoice{r.text(0), r.i64(1), r.text(2), r.text(3)};
      },
      card_id, reference_month));
  m.status = "open";
  InvoiceSums sums;
  if (invoice) {
    m.invoice_total_cents = invoice->total;
    m.due_date = invoice->due_date;
    m.status = invoice->status;
    sums = MORVA_TRY(invoice_sums(c, invoice->id));
    if (sums.credits == INT64_MIN) return fail(kOverflow);
  }
  m.reconciled_cents = sums.reconciled;
  m.pending_cents = sums.pending;
  m.fixed_expenses_cents = sums.installments;
  m.gross_expenses_cents = sums.gross;
  m.credits_cents = -sums.credits;

  // Installments already placed in the card's later invoices: all of them,
  // and those of invoices not yet paid (still holding the limit).
  auto future = MORVA_TRY(c.query_one(
      R"(SELECT COALESCE(SUM(ct.amount_cents), 0),
                COALESCE(SUM(CASE WHEN ci.status != 'paid' THEN ct.amount_cents END), 0)
           FROM card_invoices ci
           JOIN card_transactions ct ON ct.invoice_id = ci.id
          WHERE ci.card_id = ?1 AND ci.reference_month > ?2 AND ct.installment_total > 1)",
      [](const db::Row& r) {
        return std::pair{r.i64(0), r.i64(1)};
      },
      card_id, reference_month));
  m.future_installments_cents = future.first;
  m.committed_future_cents = future.second;

  struct Previous {
    int64_t total;
    std::string status;
  };
  auto previous = MORVA_TRY(c.query_opt(
      "SELECT total_cents, status FROM card_invoices "
      "WHERE card_id = ?1 AND reference_month < ?2 ORDER BY reference_month DESC LIMIT 1",
      [](const db::Row& r) {
        return Previous{r.i64(0), r.text(1)};
      },
      card_id, reference_month));
  m.previous_invoice_total_cents = previous ? previous->total : 0;
  m.previous_invoice_status = previous ? previous->status : "none";

  // The limit is the card's, whatever month is looked at; the panel splits
  // it around this month.
  auto use = MORVA_TRY(cards::limit_use(c, card_id, reference_month, clock::today()));
  m.used_cents = use.total;
  m.invoice_used_cents = use.month;
  m.installments_used_cents = use.later_installments;
  m.other_invoices_used_cents = use.others;
  if (__builtin_sub_overflow(m.credit_limit_cents, m.used_cents, &m.available_cents))
    return fail(kOverflow);
  return m;
}

}  // namespace morva::invoices
