#pragma once
// The card housekeeping run that most card and invoice commands start with,
// and the two invoice helpers it shares with the payment code. None of them
// begins or ends a transaction: each statement runs on the caller's
// connection, inside the caller's unit of work when there is one.
#include <string>

#include "db/connection.hpp"

namespace morva::cards {

// Brings every card up to date with the clock: reconciles due purchases,
// adds the next occurrence of recurring purchases (one per group per run),
// reopens paid invoices whose credits fall short, and closes, settles and
// schedules the payment of open invoices whose closing date has come.
// Callers run it outside any transaction; a failure leaves earlier writes.
Result<void> refresh_card_state(db::Connection& c);

// Marks a closed (or paid) invoice "paid" when there is nothing to pay or its
// confirmed credits cover the total, reconciling its purchases; takes a paid
// invoice back to "closed" when they fall short. True when it made it paid.
Result<bool> settle_invoice_if_covered(db::Connection& c, const std::string& invoice_id,
                                       const std::string& now);

// Keeps at most one pending expense, tagged with the invoice's payment tag,
// in the card's linked account for what is still owed on the invoice.
Result<void> sync_scheduled_invoice_payment(db::Connection& c, const std::string& invoice_id);

}  // namespace morva::cards
