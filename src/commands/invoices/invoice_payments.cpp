/*
 * Records a direct payment on a card invoice and lists the payments an invoice has had. One
 * payment becomes a bank expense, an income in the card's account and a payment record linking the
 * two, all written in one transaction with the invoice's paid amount. The settlement rule then
 * runs on those writes, and the ledger scope recomputes before the commit. The account checks
 * treat a failed look-up like a missing account.
 */
#include "commands/invoices/invoice_payments.hpp"

#include <algorithm>
#include <limits>

#include "commands/cards/card_account.hpp"
#include "commands/invoice_rules/invoice_rules.hpp"
#include "commands/invoice_rules/invoice_settlement.hpp"
#include "commands/invoices/invoice_lifecycle.hpp"
#include "commands/transactions/ledger.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"

namespace morva::invoices {
namespace {

constexpr const char* kDirectPaymentCategory = "Cartão de Crédito";

// Empty for a missing account, an inactive one and a failed query alike; callers cannot tell them
// apart.
std::optional<std::string> active_account_type(db::Connection& c, const std::string& id) {
  auto type = c.query_opt(
      "SELECT type FROM accounts WHERE id = ?1 AND is_active = 1",
      [](const db::Row& r) { return r.text(0); }, id);
  if (!type) return std::nullopt;
  return *type;
}

bool is_credit_type(const std::string& type) {
  return type == "credit" || type == "credit_card";
}

}  // namespace

bool is_active_bank_account(db::Connection& c, const std::string& account_id) {
  auto type = active_account_type(c, account_id);
  return type && !is_credit_type(*type);
}

// Not the opposite of the bank check: a missing or inactive account fails both.
bool is_active_credit_account(db::Connection& c, const std::string& account_id) {
  auto type = active_account_type(c, account_id);
  return type && is_credit_type(*type);
}

Result<CardInvoice> pay_invoice(db::Connection& c, PayInvoiceInput in) {
  const std::string now = clock::now_rfc3339();
  // The local day, as the balances count it: an evening payment is today's.
  const std::string date = clock::today();
  {
    // The debt is read inside the unit that pays it: a payment made meanwhile
    // through another connection cannot be paid over.
    auto scope = MORVA_TRY(transactions::LedgerScope::begin(c));
    // Immediate mode takes the write lock here, not at the first write. Declared after the scope,
    // the unit is also destroyed before it.
    auto unit = MORVA_TRY(db::Transaction::begin_immediate(c));
    struct Invoice {
      std::string status;
      std::string card_id;
      std::string card_name;
      int64_t amount_paid;
    };
    auto inv = c.query_one(
        R"(SELECT ci.status, c.id, c.name, COALESCE(ci.amount_paid_cents, 0)
             FROM card_invoices ci JOIN cards c ON c.id = ci.card_id WHERE ci.id = ?1)",
        [](const db::Row& r) {
          return Invoice{r.text(0), r.text(1), r.text(2), r.i64(3)};
        },
        in.invoice_id);
    if (!inv) return fail(kInvoiceNotFound);
    // Checked against "paid" even when the amount covers only part of the debt.
    MORVA_CHECK(cards::validate_invoice_transition(inv->status, "paid"));
    if (in.amount_cents <= 0) return fail(kPaymentNotPositive);
    if (in.amount_cents > money::kMaxCents) return fail(money::kTooLarge);
    auto debt = MORVA_TRY(cards::invoice_debt(c, in.invoice_id));
    if (debt.owed <= 0) return fail(kInvoiceFullyPaid);

    // Anything above the debt is dropped: with 10000 total and 4000 paid, a payment of 8000
    // applies 6000.
    const int64_t applied = std::min(in.amount_cents, debt.owed);
    int64_t new_amount_paid = 0;
    // Adds to the stored column, not to debt.paid, which may come from credits. With 0 stored and
    // 4000 in credits on a 10000 total, 6000 is stored; the new income row lifts the credits to
    // 10000, which covers the invoice.
    if (__builtin_add_overflow(inv->amount_paid, applied, &new_amount_paid))
      return fail(money::kTooLarge);

    const std::string card_account =
        MORVA_TRY(cards::ensure_card_account(c, inv->card_id, inv->card_name));
    if (!is_active_bank_account(c, in.account_id)) return fail(kSourceNotBankAccount);

    const std::string description = "Pagamento fatura " + inv->card_name;
    const std::string expense_id = ids::uuid_v4();
    const std::string income_id = ids::uuid_v4();
    // A scheduled payment goes too; after a partial payment, the settlement call below schedules
    // what is still owed.
    MORVA_CHECK(cards::delete_unconfirmed_payment_rows_and_partners(c, in.invoice_id));
    constexpr std::string_view kInsertRow = R"(INSERT INTO transactions
        (id, account_id, type, amount_cents, description, category, date, notes, created_at,
         status)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'confirmed'))";
    MORVA_TRY(c.execute(kInsertRow, expense_id, in.account_id, "expense", applied, description,
                        kDirectPaymentCategory, date, cards::invoice_payment_tag(in.invoice_id),
                        now));
    MORVA_TRY(c.execute(kInsertRow, income_id, card_account, "income", applied, description,
                        kDirectPaymentCategory, date, cards::invoice_credit_tag(in.invoice_id),
                        now));
    // `now` fills all four time columns, while the two ledger rows carry only the local day.
    MORVA_TRY(c.execute(R"(INSERT INTO invoice_payments
        (id, invoice_id, account_id, amount_cents, payment_date, is_paid, transaction_id,
         updated_at, created_at, card_account_tx_id, notes, paid_at)
        VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?5, ?5, ?7, ?8, ?5))",
                        ids::uuid_v4(), in.invoice_id, in.account_id, applied, now, expense_id,
                        income_id, in.notes));
    // Must precede the settlement, which reads this column to work out the debt.
    MORVA_TRY(c.execute(
        "UPDATE card_invoices SET amount_paid_cents = ?2, payment_account_id = ?3 WHERE id = ?1",
        in.invoice_id, new_amount_paid, in.account_id));
    // Paid in full or not, the shared rule decides the invoice's status.
    MORVA_TRY(cards::settle_invoice_if_covered(c, in.invoice_id, now));
    MORVA_CHECK(scope.recompute());
    MORVA_CHECK(unit.commit());
  }
  // Read after the commit, so an error here does not undo the payment.
  return load_invoice(c, in.invoice_id);
}

// Oldest first. A payment whose account row no longer exists is left out by the join.
Result<std::vector<InvoicePaymentEntry>> get_invoice_payments(db::Connection& c,
                                                              std::string invoice_id) {
  return c.query_all(
      R"(SELECT p.id, p.invoice_id, p.account_id, a.name, p.amount_cents,
                COALESCE(p.paid_at, p.payment_date, p.created_at) AS at, p.notes
           FROM invoice_payments p JOIN accounts a ON a.id = p.account_id
          WHERE p.invoice_id = ?1
          ORDER BY at ASC)",
      [](const db::Row& r) {
        return InvoicePaymentEntry{r.text(0), r.text(1), r.text(2),    r.text(3),
                                   r.i64(4),  r.text(5), r.opt_text(6)};
      },
      invoice_id);
}

}  // namespace morva::invoices
