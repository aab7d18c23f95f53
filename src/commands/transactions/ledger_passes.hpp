#pragma once
// What the full passes and the scoped settling share inside the ledger.
#include <functional>
#include <string>

#include "db/connection.hpp"

namespace morva::transactions::ledger {

// Filled by the scope's triggers: (account_id, link, row) of every row a
// write touched, before and after the change.
inline constexpr const char* kTouched = "temp.morva_ledger_touched";

enum class Reach { everything, touched };

// The repair inside an open unit. Over the touched links it answers false,
// having written nothing, where only the full pass can end as a row-by-row
// pass would (a takeover from another link).
Result<bool> repair_pass(db::Connection& c, const std::function<std::string()>& new_id,
                         Reach reach);
// The recomputation inside an open unit; the full one also records today as
// the date of the last full recomputation.
Result<void> recompute_pass(db::Connection& c, Reach reach);
// Whether the last full recomputation was on another local date, or is unknown.
bool full_pass_due(db::Connection& c);

}  // namespace morva::transactions::ledger
