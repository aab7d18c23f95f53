#pragma once
// A loan installment's payment in the bank ledger: an expense whose notes are
// the installment tag. Confirming that row pays the installment, and taking
// it back makes the installment owed again; the loans feature writes the row
// and the transaction commands move its status, so the rule lives here, below
// both. The other note tags: docs/ledger.md.
#include <string>
#include <string_view>

#include "db/connection.hpp"

namespace morva::transactions {

inline constexpr std::string_view kInstallmentTag = "LOAN_INSTALLMENT_PAYMENT:";
inline std::string installment_tag(std::string_view installment_id) {
  return std::string(kInstallmentTag) + std::string(installment_id);
}

// Marks the installment a confirmed transaction pays as paid and refreshes
// its loan's status. A transaction that is not an installment's payment, or
// whose installment is gone, settles nothing. Works on the caller's connection.
Result<void> settle_installment_from_transaction(db::Connection& c,
                                                 const std::string& transaction_id);

// The undo of a settlement, for a payment set back to pending: the installment
// is owed again and its loan active. An unknown installment changes nothing.
// Works on the caller's connection.
Result<void> return_installment_to_pending(db::Connection& c, const std::string& installment_id);

}  // namespace morva::transactions
