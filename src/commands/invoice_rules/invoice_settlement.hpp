#pragma once
// Settling an invoice against its credits and keeping its scheduled payment
// in the card's linked account. Neither begins or ends a transaction: each
// statement runs on the caller's connection, inside the caller's unit of work
// when there is one.
#include <string>

#include "db/connection.hpp"

namespace morva::cards {

// Marks a closed (or paid) invoice "paid" when there is nothing to pay or its
// confirmed credits cover the total, reconciling its purchases; takes a paid
// invoice back to "closed" when they fall short. True when it made it paid.
Result<bool> settle_invoice_if_covered(db::Connection& c, const std::string& invoice_id,
                                       const std::string& now);

// Keeps at most one pending expense, tagged with the invoice's payment tag,
// in the card's linked account for what is still owed on the invoice.
Result<void> sync_scheduled_invoice_payment(db::Connection& c, const std::string& invoice_id);

}  // namespace morva::cards
