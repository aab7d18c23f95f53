/*
 * Moves a loan installment between paid and pending and keeps its loan's status in step. Settling
 * goes from the transaction's notes to the installment id and on to the loan; the way back starts
 * at the installment id. Both look the loan up before they write, so an id without a row ends the
 * call unchanged. Each makes two updates, which form one unit only inside a transaction the caller
 * has opened.
 */
#include "commands/transactions/loan_installment_bridge.hpp"

#include "support/clock.hpp"

namespace morva::transactions::loan_bridge {

Result<void> settle_installment_from_transaction(db::Connection& c,
                                                 const std::string& transaction_id) {
  struct Tx {
    std::string notes;
    std::string date;
  };
  auto tx = MORVA_TRY(c.query_opt(
      "SELECT COALESCE(notes, ''), date FROM transactions WHERE id = ?1",
      [](const db::Row& r) {
        return Tx{r.text(0), r.text(1)};
      },
      transaction_id));
  // The tag must open the notes, and all the text after it is the id:
  // "LOAN_INSTALLMENT_PAYMENT:abc" gives "abc".
  if (!tx || !tx->notes.starts_with(kInstallmentTag)) return {};
  const std::string installment_id = tx->notes.substr(kInstallmentTag.size());
  auto loan_id = MORVA_TRY(c.query_opt(
      "SELECT loan_id FROM loan_installments WHERE id = ?1",
      [](const db::Row& r) { return r.text(0); }, installment_id));
  if (!loan_id) return {};
  MORVA_TRY(
      c.execute("UPDATE loan_installments SET status = 'paid', paid_at = ?2, transaction_id = ?3 "
                "WHERE id = ?1",
                installment_id, tx->date, transaction_id));
  // Runs second so that EXISTS sees the row just paid; with one of three still pending the loan
  // stays active.
  MORVA_TRY(c.execute(R"(UPDATE loans
      SET status = CASE WHEN EXISTS (SELECT 1 FROM loan_installments
                                      WHERE loan_id = ?1 AND status <> 'paid')
                        THEN 'active' ELSE 'paid' END,
          updated_at = ?2
      WHERE id = ?1)",
                      *loan_id, clock::now_rfc3339()));
  return {};
}

Result<void> return_installment_to_pending(db::Connection& c, const std::string& installment_id) {
  auto loan_id = MORVA_TRY(c.query_opt(
      "SELECT loan_id FROM loan_installments WHERE id = ?1",
      [](const db::Row& r) { return r.text(0); }, installment_id));
  if (!loan_id) return {};
  MORVA_TRY(
      c.execute("UPDATE loan_installments SET status = 'pending', paid_at = NULL WHERE id = ?1",
                installment_id));
  // One owed installment is enough for an active loan, so the others are not read.
  MORVA_TRY(c.execute("UPDATE loans SET status = 'active', updated_at = ?2 WHERE id = ?1", *loan_id,
                      clock::now_rfc3339()));
  return {};
}

}  // namespace morva::transactions::loan_bridge
