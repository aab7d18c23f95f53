#pragma once
// The card housekeeping run that most card and invoice commands start with.
// It begins or ends no transaction: each statement runs on the caller's
// connection, inside the caller's unit of work when there is one.
// Its refresh marks and their triggers: docs/ledger.md.
#include <string>

#include "db/connection.hpp"

namespace morva::cards {

// Brings every card up to date with the clock: reconciles due purchases,
// adds the next occurrence of recurring purchases (one per group per run),
// settles invoices whose payments no longer match their status (paid ones
// owing again, others now paid off), and closes, settles and
// schedules the payment of open invoices whose closing date has come.
// Callers run it outside any transaction; a failure leaves earlier writes.
Result<void> refresh_card_state(db::Connection& c);

}  // namespace morva::cards
