#pragma once
// The link between a loan installment and the bank transaction that pays it:
// a pending expense in the loan's account, tagged in its notes with the
// installment id, that confirms into the payment.
#include <string>
#include <string_view>

#include "db/connection.hpp"

namespace morva::loans {

inline constexpr std::string_view kInstallmentTag = "LOAN_INSTALLMENT_PAYMENT:";
inline std::string installment_tag(std::string_view installment_id) {
  return std::string(kInstallmentTag) + std::string(installment_id);
}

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

// Marks the installment a confirmed transaction pays as paid and refreshes
// its loan's status. A transaction that is not an installment's payment, or
// whose installment is gone, settles nothing. Works on the caller's connection.
Result<void> settle_installment_from_transaction(db::Connection& c,
                                                 const std::string& transaction_id);

// The undo of a settlement, for a payment set back to pending: the installment
// is owed again and its loan active. An unknown installment changes nothing.
// Works on the caller's connection.
Result<void> return_installment_to_pending(db::Connection& c, const std::string& installment_id);

// Confirms the installment's expense and settles it, balances recomputed, in
// one unit of work.
Result<void> pay_loan_installment(db::Connection& c, std::string installment_id);
// Removes the loan, its installments and their unconfirmed expenses in one
// unit of work; confirmed payments stay in their account.
Result<void> delete_loan(db::Connection& c, std::string loan_id);

}  // namespace morva::loans
