#pragma once
#include <string>

#include "db/connection.hpp"

namespace morva::cards {

// The id of the card's own "credit_card" account: the first active one named
// like the card, else a new one; recorded in the card's
// `credit_card_account_id`. Opens no transaction of its own.
Result<std::string> ensure_card_account(db::Connection& c, const std::string& card_id,
                                        const std::string& card_name);

}  // namespace morva::cards
