/*
 * Moves a loan installment between paid and pending and keeps its loan's status in step. Settling
 * starts from a transaction, takes the installment id out of its notes, and derives the loan
 * status afterwards; the way back starts from the installment id itself. Neither path opens a
 * transaction, so their updates are atomic only inside one the caller holds.
 */
#include "commands/transactions/installment_link.hpp"

#include <optional>

#include "support/clock.hpp"

namespace morva::transactions {
namespace {

// None when the installment is gone; a failed read is an error.
Result<std::optional<std::string>> loan_of_installment(db::Connection& c,
                                                       const std::string& installment_id) {
  return c.query_opt(
      "SELECT loan_id FROM loan_installments WHERE id = ?1",
      [](const db::Row& r) { return r.text(0); }, installment_id);
}

// Active while any installment is owed, else paid.
Result<void> refresh_loan_status(db::Connection& c, const std::string& loan_id) {
  // Must run after the installment's own update, because EXISTS reads the stored statuses: with
  // two of three paid the loan stays active.
  MORVA_CHECK(
      c.execute("UPDATE loans SET status = CASE WHEN EXISTS (SELECT 1 FROM loan_installments WHERE "
                "loan_id = ?1 AND status <> 'paid') THEN 'active' ELSE 'paid' END, updated_at = ?2 "
                "WHERE id = ?1",
                loan_id, clock::now_rfc3339()));
  return {};
}

}  // namespace

Result<void> settle_installment_from_transaction(db::Connection& c,
                                                 const std::string& transaction_id) {
  auto tx = MORVA_TRY(c.query_opt(
      "SELECT IFNULL(notes, ''), date FROM transactions WHERE id = ?1",
      [](const db::Row& r) {
        return std::pair{r.text(0), r.text(1)};
      },
      transaction_id));
  // Everything after the tag is the id, so "LOAN_INSTALLMENT_PAYMENT:42" gives "42".
  if (!tx || !tx->first.starts_with(kInstallmentTag)) return {};
  const std::string installment_id = tx->first.substr(kInstallmentTag.size());
  auto loan_id = MORVA_TRY(loan_of_installment(c, installment_id));
  if (!loan_id) return {};
  MORVA_CHECK(
      c.execute("UPDATE loan_installments SET status = 'paid', paid_at = ?1, transaction_id = ?2 "
                "WHERE id = ?3",
                tx->second, transaction_id, installment_id));
  return refresh_loan_status(c, *loan_id);
}

Result<void> return_installment_to_pending(db::Connection& c, const std::string& installment_id) {
  auto loan_id = MORVA_TRY(loan_of_installment(c, installment_id));
  if (!loan_id) return {};
  MORVA_CHECK(
      c.execute("UPDATE loan_installments SET status = 'pending', paid_at = NULL WHERE id = ?1",
                installment_id));
  // No check of the other installments is needed, as this one is now owed.
  MORVA_CHECK(c.execute("UPDATE loans SET status = 'active', updated_at = ?1 WHERE id = ?2",
                        clock::now_rfc3339(), *loan_id));
  return {};
}

}  // namespace morva::transactions
