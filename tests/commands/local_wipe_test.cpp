// The local data wipe through the real dispatcher, on a database that holds
// a row in every table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/database_startup.hpp"
#include "card_command_fixture.hpp"

using namespace morva;
using Json = dispatch::Json;

namespace {

// Every table the wipe empties, children before the rows they name.
const std::vector<std::string> kWiped = {
    "invoice_payments",
    "budget_categories",
    "budgets",
    "notification_events",
    "card_transactions",
    "loan_installments",
    "card_invoices",
    "transactions",
    "loans",
    "investments",
    "cards",
    "accounts",
    "categories",
    "usuario",
};

// Checks that the local data wipe deletes all of the user's records, restores the built-in
// categories and leaves the notification preferences alone. The tests seed through fill(), run the
// wipe command, then count rows or compare table dumps taken before and after. Dumps are used
// where rows must survive or come back unchanged, counts where a table must end up empty. Each
// snapshot has to be taken at the right moment: the built-in categories before fill() adds to
// them, the preferences after fill() has changed them.
class LocalWipe : public morva::testing::CardCommandTest {
 protected:
  // One row or more in every table, written through the commands where they exist.
  void fill() {
    // The generated account id is kept because the sub-account, the card and the SQL rows below
    // all refer to it.
    auto bank = ok("create_account", {{"input",
                                       {{"name", "Banco"},
                                        {"type", "checking"},
                                        {"balance_cents", 10000},
                                        {"color", "#000000"}}}})["id"]
                    .get<std::string>();
    ok("create_sub_account", {{"parentId", bank},
                              {"name", "Reserva"},
                              {"accountSubtype", "quota"},
                              {"initialBalance", 12.5}});
    auto card = create_card("Roxinho", 25, 5, bank);
    ok("create_card_transaction", {{"input", purchase(card, "Mercado", 12000, "2025-03-12")}});
    // The purchase above is what creates the invoice, so its id can only be read after that
    // command.
    auto invoice = text("SELECT id FROM card_invoices");
    ok("create_usuario", {{"input",
                           {{"nome", "Ana"},
                            {"nascimento", "1990-04-12"},
                            {"celular", ""},
                            {"email", "ana@example.com"}}}});
    // The single quotes are part of the value, so it can be spliced straight into the SQL text.
    const std::string t = "'2025-03-10T12:00:00+00:00'";
    // Statements run in order, parents first: the loan before its installment, 'cat-mine' and the
    // budget before the row that joins them, transaction 'pay' before the invoice payment that
    // names it. The last statement moves the preferences off their seeded values, so a wipe that
    // reset them would show.
    exec(
        "INSERT INTO loans (id, operation_type, creditor, description, linked_account_id, "
        "first_due_date, created_at, updated_at) VALUES ('loan', 'loan', 'Banco', 'Carro', '" +
        bank + "', '2025-04-01', " + t + ", " + t + ");" +
        "INSERT INTO loan_installments (id, loan_id, installment_no, due_date, amount_cents, "
        "created_at) VALUES ('inst', 'loan', 1, '2025-04-01', 5000, " +
        t + ");" +
        "INSERT INTO investments (id, investment_type, institution, name, linked_account_id, "
        "start_date, created_at, updated_at) VALUES ('inv', 'fund', 'Banco', 'Fundo', '" +
        bank + "', '2025-01-01', " + t + ", " + t + ");" +
        "INSERT INTO categories (id, name, type, product, parent_id) VALUES "
        "('cat-mine', 'Minha', 'expense', 'transactions', 'cat-food');" +
        "INSERT INTO budgets (id, name, month, amount_cents, created_at, updated_at) VALUES "
        "('budget', 'Casa', '2025-03', 50000, " +
        t + ", " + t + ");" +
        "INSERT INTO budget_categories (budget_id, product, category_id) VALUES "
        "('budget', 'transactions', 'cat-mine');" +
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
        "date, notes, created_at, status) VALUES ('pay', '" +
        bank + "', 'expense', 3000, 'Fatura', 'cat-other', '2025-03-05', 'CARD_INVOICE_PAYMENT:" +
        invoice + "', " + t + ", 'confirmed');" +
        "INSERT INTO invoice_payments (id, invoice_id, account_id, amount_cents, payment_date, "
        "transaction_id, updated_at, created_at) VALUES ('ip', '" +
        invoice + "', '" + bank + "', 3000, '2025-03-05', 'pay', " + t + ", " + t + ");" +
        "INSERT INTO notification_events (id, source_key, source_type, source_id, kind, title, "
        "body, due_date, created_at, updated_at) VALUES ('ev', 'card:1', 'card', '" +
        card + "', 'due', 'Fatura', 'Vence hoje', '2025-03-05', " + t + ", " + t + ");" +
        "UPDATE notification_preferences SET quiet_hours_start = '22:30', notify_loans = 0;");
    // Guards the later zero counts: a table that was empty from the start would pass them without
    // the wipe having done anything. A new table in the list needs a row here too.
    for (const auto& table : kWiped) ASSERT_GT(count("SELECT COUNT(*) FROM " + table), 0) << table;
  }

  std::vector<std::vector<std::string>> everything() {
    std::vector<std::vector<std::string>> out;
    // The preferences are not in the wiped list, so they are added separately; a failed wipe must
    // leave them as they were too.
    for (const auto& table : kWiped)
      out.push_back(table == "budget_categories" ? dump_budget_categories() : dump(table));
    out.push_back(dump("notification_preferences"));
    return out;
  }
  // The one table without an id column.
  std::vector<std::string> dump_budget_categories() {
    // Folds the table into one string, 'budget/cat-mine' after fill(). SQLite promises no order
    // for group_concat here, so comparing two results relies on fill() writing a single row.
    return {text("SELECT group_concat(budget_id || '/' || category_id) FROM budget_categories")};
  }
};

TEST_F(LocalWipe, EmptiesEveryRecordAndKeepsThePreferences) {
  // The built-in categories as a fresh file has them, before anything is changed.
  const auto seeded = dump("categories");
  fill();
  // Changes a built-in row as well. Deleting just the user's own categories would leave 'Comida'
  // behind and fail the comparison with the seeded dump.
  exec("UPDATE categories SET name = 'Comida', color = '#000000' WHERE id = 'cat-food'");
  // Taken after fill(), so it holds 22:30 and the loans flag at 0 rather than the seeded 21:00 and
  // 1.
  auto preferences = dump("notification_preferences");

  EXPECT_TRUE(ok("delete_local_account_data").is_null());
  for (const auto& table : kWiped)
    if (table != "categories") EXPECT_EQ(count("SELECT COUNT(*) FROM " + table), 0) << table;
  // The user's own categories are gone; the built-in ones are back at once,
  // as seeded, for whoever signs in next without a restart.
  EXPECT_EQ(dump("categories"), seeded);
  EXPECT_EQ(ok("get_categories_list", {{"product", "cards"}}).size(), 9u);
  EXPECT_EQ(dump("notification_preferences"), preferences);
  EXPECT_EQ(ok("get_accounts"), Json::array());
  EXPECT_TRUE(ok("get_usuario").is_null());

  // Again, on the emptied database.
  EXPECT_TRUE(ok("delete_local_account_data").is_null());
  EXPECT_EQ(dump("categories"), seeded);

  // The next start-up finds nothing to restore; the preferences are kept.
  auto restarted = app::prepare_startup_database();
  // Start-up must succeed on a wiped file before the dumps below mean anything.
  ASSERT_TRUE(restarted) << restarted.error().text;
  EXPECT_EQ(dump("categories"), seeded);
  EXPECT_EQ(dump("notification_preferences"), preferences);
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 0);
}

// Proves that the wipe is all or nothing. RAISE(ABORT) undoes just the statement that hit the
// trigger, so the rows already deleted from the earlier tables return only if the command rolls
// back its whole transaction. The trigger fires per deleted row, which is why the profile written
// by fill() is needed.
TEST_F(LocalWipe, AFailureDeletesNothing) {
  fill();
  // The profile goes last: a refusal there must bring every earlier table back.
  exec(
      "CREATE TRIGGER keep_profile BEFORE DELETE ON usuario "
      "BEGIN SELECT RAISE(ABORT, 'perfil protegido'); END");
  auto before = everything();
  EXPECT_EQ(error("delete_local_account_data"), "perfil protegido");
  EXPECT_EQ(everything(), before);

  // With the trigger gone the same command succeeds on the same data, so the failed run left no
  // open transaction in the way.
  exec("DROP TRIGGER keep_profile");
  EXPECT_TRUE(ok("delete_local_account_data").is_null());
  for (const auto& table : kWiped)
    if (table != "categories") EXPECT_EQ(count("SELECT COUNT(*) FROM " + table), 0) << table;
}

TEST_F(LocalWipe, AFreshDatabaseIsWipedToo) {
  EXPECT_TRUE(ok("delete_local_account_data").is_null());
  // 18 built-in rows, neither doubled nor missing, although there was nothing of the user's to
  // delete.
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories"), 8 + 9 + 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_preferences"), 1);
}

}  // namespace
