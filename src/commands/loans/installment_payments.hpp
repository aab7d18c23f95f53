#pragma once
// The link between a loan installment and the bank transaction that pays it:
// a pending expense in the loan's account, tagged in its notes with the
// installment id, that confirms into the payment. The tag, and what the row's
// status does to the installment, live with the transactions
// (transactions/installment_link.hpp); on-disk rules: docs/ledger.md.
#include <string>

#include "db/connection.hpp"

namespace morva::loans {

// What the linked expense of an installment carries.
struct InstallmentExpense {
  std::string installment_id;
  std::string account_id;
  int64_t amount_cents = 0;
  std::string due_date;
  std::string loan_description;
};
// Inserts a new pending linked expense and points the installment at it.
Result<void> insert_installment_expense(db::Connection& c, const InstallmentExpense& e,
                                        const std::string& now);

// Gives an unpaid installment with a positive amount its pending expense, or
// brings the one it has back to the loan's terms (a confirmed one is left as
// it is); for any other installment removes its unconfirmed expenses. Works
// on the caller's connection and unit of work; a failed read is an error.
Result<void> sync_installment_transaction(db::Connection& c, const std::string& installment_id);

// Confirms the installment's expense and settles it, balances recomputed, in
// one unit of work.
Result<void> pay_loan_installment(db::Connection& c, std::string installment_id);
// Removes the loan, its installments and their unconfirmed expenses in one
// unit of work; confirmed payments stay in their account.
Result<void> delete_loan(db::Connection& c, std::string loan_id);

}  // namespace morva::loans
