/*
 * Seeds one bank account and one card, then lets a test insert rows under them and read back the
 * category or parent stored for a given id. Inserts go straight to the tables, so a test can lay
 * down rows without going through a command. The bank and purchase inserts name 'acc' and 'card'
 * literally, so they depend on SetUp having created both.
 */
#pragma once
// The dispatcher fixture plus bank rows and card purchases laid down with
// plain SQL, each with the category (id or name) and status a test needs.
#include <optional>
#include <string>

#include "card_command_fixture.hpp"

namespace morva::testing {

class CategoryBudgetTest : public CardCommandTest {
 protected:
  // The base set-up comes first because the account and card are added on top of what it prepares.
  void SetUp() override {
    CardCommandTest::SetUp();
    add_account("acc", "Banco");
    add_card("card", "Cartao", 25, 5);
  }

  // A bank row; without a status the column default applies.
  void bank(const std::string& id, const std::string& category, int64_t amount,
            const std::string& date, std::optional<std::string> status = "confirmed",
            const std::string& type = "expense") {
    // Two statements are needed because binding NULL to status would store NULL; SQL applies a
    // column default only when the column is left out.
    auto r = status ? conn.execute(
                          "INSERT INTO transactions (id, account_id, type, amount_cents, "
                          "description, category, date, created_at, status) VALUES (?1, 'acc', "
                          "?2, ?3, 'Linha', ?4, ?5, '2025-01-01T00:00:00+00:00', ?6)",
                          id, type, amount, category, date, *status)
                    : conn.execute(
                          "INSERT INTO transactions (id, account_id, type, amount_cents, "
                          "description, category, date, created_at) VALUES (?1, 'acc', ?2, ?3, "
                          "'Linha', ?4, ?5, '2025-01-01T00:00:00+00:00')",
                          id, type, amount, category, date);
    // A failed ASSERT leaves only this helper; the calling test runs on unless it checks
    // HasFatalFailure().
    ASSERT_TRUE(r) << r.error().text;
  }

  // Defaults to pending, unlike bank(), which defaults to confirmed.
  void purchase_row(const std::string& id, const std::string& category, int64_t amount,
                    const std::string& date, const std::string& status = "pending") {
    auto r = conn.execute(
        "INSERT INTO card_transactions (id, card_id, description, category, amount_cents, date, "
        "status, created_at) VALUES (?1, 'card', 'Compra', ?2, ?3, ?4, ?5, "
        "'2025-01-01T00:00:00+00:00')",
        id, category, amount, date, status);
    ASSERT_TRUE(r) << r.error().text;
  }

  void category_row(const std::string& id, const std::string& name, const std::string& product,
                    std::optional<std::string> parent = std::nullopt) {
    auto r = conn.execute(
        "INSERT INTO categories (id, name, color, icon, type, product, parent_id) "
        "VALUES (?1, ?2, '#111111', 'circle', 'expense', ?3, ?4)",
        id, name, product, parent);
    ASSERT_TRUE(r) << r.error().text;
  }

  // The id is pasted into the SQL text, so it must not contain a single quote.
  std::string category_of_bank(const std::string& id) {
    return text("SELECT category FROM transactions WHERE id = '" + id + "'");
  }
  std::string category_of_purchase(const std::string& id) {
    return text("SELECT category FROM card_transactions WHERE id = '" + id + "'");
  }
  std::string parent_of(const std::string& id) {
    return text("SELECT parent_id FROM categories WHERE id = '" + id + "'");
  }
};

}  // namespace morva::testing
