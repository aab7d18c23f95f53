#include "commands/loans/installment_payments.hpp"

#include <optional>

#include "commands/transactions/installment_link.hpp"
#include "commands/transactions/ledger.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"

namespace morva::loans {
namespace {

using transactions::installment_tag;
using transactions::kInstallmentTag;

struct LinkedRow {
  std::string id;
  std::string status;
};

}  // namespace

Result<void> insert_installment_expense(db::Connection& c, const InstallmentExpense& e,
                                        const std::string& now) {
  const std::string id = ids::uuid_v4();
  MORVA_CHECK(c.execute(
      "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
      "date, notes, created_at, status) "
      "VALUES (?1, ?2, 'expense', ?3, ?4, 'loan-payment', ?5, ?6, ?7, 'pending')",
      id, e.account_id, e.amount_cents, "Parcela " + e.loan_description, e.due_date,
      installment_tag(e.installment_id), now));
  MORVA_CHECK(c.execute("UPDATE loan_installments SET transaction_id = ?1 WHERE id = ?2", id,
                        e.installment_id));
  return {};
}

Result<void> sync_installment_transaction(db::Connection& c, const std::string& installment_id) {
  const std::string tag = installment_tag(installment_id);
  struct Installment {
    std::string status;
    InstallmentExpense expense;
  };
  // Only "no row" means the installment is gone: deleting its expense on a
  // failed read would be wrong.
  auto inst = MORVA_TRY(c.query_opt(
      "SELECT i.status, i.due_date, i.amount_cents, l.linked_account_id, l.description "
      "FROM loan_installments i JOIN loans l ON l.id = i.loan_id WHERE i.id = ?1",
      [&](const db::Row& r) {
        return Installment{r.text(0), {installment_id, r.text(3), r.i64(2), r.text(1), r.text(4)}};
      },
      installment_id));
  if (!inst || inst->status == "paid" || inst->expense.amount_cents <= 0) {
    MORVA_CHECK(
        c.execute("DELETE FROM transactions WHERE notes = ?1 AND status <> 'confirmed'", tag));
    return {};
  }
  const std::string now = clock::now_rfc3339();
  auto linked = MORVA_TRY(c.query_opt(
      "SELECT id, status FROM transactions WHERE notes = ?1 LIMIT 1",
      [](const db::Row& r) {
        return LinkedRow{r.text(0), r.text(1)};
      },
      tag));
  if (!linked) return insert_installment_expense(c, inst->expense, now);
  if (linked->status != "confirmed") {
    const auto& e = inst->expense;
    MORVA_CHECK(c.execute(
        "UPDATE transactions SET account_id = ?1, type = 'expense', amount_cents = ?2, "
        "description = ?3, category = 'loan-payment', date = ?4, status = 'pending' WHERE id = ?5",
        e.account_id, e.amount_cents, "Parcela " + e.loan_description, e.due_date, linked->id));
  }
  MORVA_CHECK(c.execute("UPDATE loan_installments SET transaction_id = ?1 WHERE id = ?2",
                        linked->id, installment_id));
  return {};
}

Result<void> pay_loan_installment(db::Connection& c, std::string installment_id) {
  auto scope = MORVA_TRY(transactions::LedgerScope::begin(c));
  auto unit = MORVA_TRY(db::Transaction::begin(c));
  MORVA_CHECK(sync_installment_transaction(c, installment_id));
  // An installment paid at creation, or with nothing to pay, has no expense:
  // the read fails on its NULL link.
  const auto transaction_id = MORVA_TRY(c.query_one(
      "SELECT transaction_id FROM loan_installments WHERE id = ?1",
      [](const db::Row& r) { return r.text(0); }, installment_id));
  // A link to a row that is gone confirms nothing: that is no payment.
  const auto confirmed = MORVA_TRY(
      c.execute("UPDATE transactions SET status = 'confirmed' WHERE id = ?1", transaction_id));
  if (confirmed == 0) return fail(db::no_rows_error());
  MORVA_CHECK(transactions::settle_installment_from_transaction(c, transaction_id));
  MORVA_CHECK(scope.recompute());
  return unit.commit();
}

Result<void> delete_loan(db::Connection& c, std::string loan_id) {
  auto unit = MORVA_TRY(db::Transaction::begin(c));
  // Confirmed payments stay in their account with their tag.
  MORVA_CHECK(
      c.execute("DELETE FROM transactions WHERE status <> 'confirmed' AND notes IN "
                "(SELECT ?1 || id FROM loan_installments WHERE loan_id = ?2)",
                std::string(kInstallmentTag), loan_id));
  MORVA_CHECK(c.execute("DELETE FROM loan_installments WHERE loan_id = ?1", loan_id));
  MORVA_CHECK(c.execute("DELETE FROM loans WHERE id = ?1", loan_id));
  return unit.commit();
}

}  // namespace morva::loans
