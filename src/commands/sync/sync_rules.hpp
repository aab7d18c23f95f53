#pragma once
// What every sync command shares: optional texts normalised before use, the
// clock's defaults, and the guard that keeps a synced amount from breaking a
// later balance or invoice total.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.hpp"

namespace morva::sync {

// Unicode White_Space trimmed from both ends; nothing left means absent.
std::optional<std::string> trim_to_option(const std::optional<std::string>& value);
// The trimmed text, or `fallback` when blank.
std::string trimmed_or(const std::optional<std::string>& value, std::string_view fallback);
// The trimmed text, or the current UTC moment (RFC 3339) when blank.
std::string trimmed_or_now(const std::optional<std::string>& value);
// A record's calendar date: absent (missing or null) gives the current UTC
// date; a given one is trimmed and must then be a real "YYYY-MM-DD" day, an
// empty one included, or the record is refused ("Data inválida").
Result<std::string> synced_date(const std::optional<std::string>& value);
// `value` when it is exactly one of `allowed`, else `fallback`.
std::string one_of(const std::optional<std::string>& value,
                   std::initializer_list<std::string_view> allowed, std::string_view fallback);

// Refuses a money value whose magnitude is above the money bound, with its
// text; absent values pass.
Result<void> check_money_bound(std::initializer_list<std::optional<int64_t>> values);

// Refuses (with the money bound's text) when the magnitudes of the rows an
// account holds, or a card invoice holds, could overflow a sum: any order of
// confirming or dating them then recomputes without overflow, so start-up and
// the readers keep working. Empty ids are skipped.
Result<void> check_account_amounts(db::Connection& c,
                                   std::initializer_list<std::optional<std::string>> accounts);
Result<void> check_invoice_amounts(db::Connection& c,
                                   std::initializer_list<std::optional<std::string>> invoices);

}  // namespace morva::sync
