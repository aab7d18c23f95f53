/*
 * Lets card tests act through commands and check the outcome in the database. Arguments are built
 * as JSON and sent with `ok`, and the reply supplies the card id that later calls and queries
 * need. Stored invoices are read with SQL over the inherited connection, so they are checked apart
 * from what a command reports.
 */
#pragma once
// The card database fixture plus calls through the real dispatcher, JSON in
// and out.
#include <string>

#include "card_fixture.hpp"
#include "command_calls.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::testing {

class CardCommandTest : public CardDbTest, protected CommandCalls {
 protected:
  static Json card_input(const std::string& name, int closing_day = 25, int due_day = 5,
                         Json linked = nullptr) {
    return {{"name", name},       {"last_four", "1234"},          {"brand", "visa"},
            {"color", "#123456"}, {"credit_limit_cents", 500000}, {"closing_day", closing_day},
            {"due_day", due_day}, {"linked_account_id", linked}};
  }
  // Creates a card through the command; its id.
  std::string create_card(const std::string& name, int closing_day = 25, int due_day = 5,
                          Json linked = nullptr) {
    auto card = ok("create_card", {{"input", card_input(name, closing_day, due_day, linked)}});
    // A reply that is not an object gives an empty id, so no field is looked up in it.
    return card.is_object() ? card["id"].get<std::string>() : std::string();
  }

  static Json purchase(const std::string& card, const std::string& description, int64_t amount,
                       const std::string& date) {
    return {{"card_id", card},
            {"description", description},
            {"category", "Compras"},
            {"amount_cents", amount},
            {"date", date}};
  }

  // The card's invoices as "month total status due_date", by month.
  std::vector<std::string> invoices(const std::string& card) {
    std::vector<std::string> out;
    auto r = conn.for_each(
        "SELECT reference_month, total_cents, status, due_date FROM card_invoices "
        "WHERE card_id = ?1 ORDER BY reference_month",
        [&](const db::Row& row) {
          // An invoice of 10000 cents reads as "2025-03 10000 paid 2025-03-05".
          out.push_back(row.text(0) + " " + std::to_string(row.i64(1)) + " " + row.text(2) + " " +
                        row.text(3));
        },
        card);
    // ASSERT would not compile here, as it returns without a value.
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }
};

}  // namespace morva::testing
