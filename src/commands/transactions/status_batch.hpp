#pragma once
// Setting one status on a list of bank rows, with what confirming (or taking
// back) an invoice or loan installment payment settles.
#include <cstdint>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace morva::transactions {

inline constexpr const char* kInvalidStatus = "Status inválido";

// The number of rows the status updates matched (an id given twice counts
// twice). One unit of work, side effects and balance recomputation included.
Result<int64_t> update_transactions_status_batch(std::vector<std::string> ids, std::string status);

}  // namespace morva::transactions
