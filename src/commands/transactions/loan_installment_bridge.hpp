#pragma once
// Stand-in for the loans feature's installment settlement, which the status
// batch needs before that feature lands: same names and meaning as the loans
// module's, so the batch can switch to it and this file can go.
#include <string>
#include <string_view>

#include "db/connection.hpp"

namespace morva::transactions::loan_bridge {

inline constexpr std::string_view kInstallmentTag = "LOAN_INSTALLMENT_PAYMENT:";

// Marks the installment a confirmed transaction pays as paid (paid on the
// transaction's date) and refreshes its loan's status. A transaction that is
// not an installment's payment, or whose installment is gone, settles
// nothing. A failed read is an error, never "nothing left to pay".
Result<void> settle_installment_from_transaction(db::Connection& c,
                                                 const std::string& transaction_id);

// The undo of a settlement, for a payment set back to pending or scheduled:
// the installment is owed again and its loan active. An unknown installment
// changes nothing.
Result<void> return_installment_to_pending(db::Connection& c, const std::string& installment_id);

}  // namespace morva::transactions::loan_bridge
