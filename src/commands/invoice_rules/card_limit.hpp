#pragma once
// How much of a card's limit its invoices hold. Every reader that shows a
// card's limit use calls this, so the card view, its side panel and the
// all-cards totals always agree.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"

namespace morva::cards {

// Each invoice not yet paid holds its rows in use (all but a pending single
// purchase dated after today: it does not count until its day comes or it
// is reconciled) less what has been paid on it (kInvoicePaidSql), never
// below 0. Split around one invoice month: that month's invoice, the
// installments in later invoices (an invoice's hold is taken by its
// installments first), and everything else (earlier invoices still unpaid,
// and the rest of the later ones).
struct LimitUse {
  int64_t month = 0;
  int64_t later_installments = 0;
  int64_t others = 0;
  int64_t total = 0;  // the three together: the card's used limit
};

// Over the card `card_id`, or over every card when it is empty; `today` is
// the local day ("%Y-%m-%d"). A sum that would overflow is an error.
Result<LimitUse> limit_use(db::Connection& c, const std::optional<std::string>& card_id,
                           const std::string& month, const std::string& today);

}  // namespace morva::cards
