// Transactions driven through the real morva-exec binary, then checked in the
// file and again after a restart (whose start-up repairs and recomputes).
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db_file.hpp"
#include "run_exec.hpp"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

using morva::testing::file_sql;
using morva::testing::run_exec;

// Three runs of the binary share one data folder, with the file read or altered directly in
// between. Ids from the answers of one run are spliced into the commands of the next, so the steps
// depend on their order and an early failure has to stop the test.
TEST(TransactionsScenario, EntryEditDeleteAndRestart) {
  const std::filesystem::path dir = morva::testing::scenario_dir("morva-tx-scn");
  ASSERT_FALSE(dir.empty());
  const std::string now = "2025-03-10T15:00:00Z";  // 12:00 in Sao Paulo

  // A run without commands still goes through start-up, which leaves the tables that the direct
  // insert below needs.
  ASSERT_EQ(run_exec(dir, now, "").status, 0);
  file_sql(dir,
           "INSERT INTO accounts (id, name, type, created_at, updated_at) VALUES "
           "('A', 'Corrente', 'checking', 't', 't'), ('B', 'Poupanca', 'savings', 't', 't'), "
           "('K', 'Cartao', 'credit_card', 't', 't')");

  // The input is accepted as an object with named fields or as an array in field order, where null
  // fills the optional places. The line starting with # gets no answer, so the answers are
  // numbered by command: index 0 is the income, 3 the refused transfer to the credit card account
  // K.
  auto first = run_exec(dir, now, R"(# income, expense, a transfer and a refused one
{"cmd":"create_transaction","args":{"input":{"account_id":"A","transaction_type":"income","amount_cents":100000,"description":"Salario","category":"cat-salary","date":"2025-03-05"}}}
{"cmd":"create_transaction","args":{"input":["A","expense",2550,"Mercado","cat-food","2025-03-09",null,null,null]}}
{"cmd":"create_transaction","args":{"input":{"account_id":"A","transaction_type":"transfer","amount_cents":30000,"description":"Reserva","category":"cat-other","date":"2025-03-10","transfer_destination_account_id":"B"}}}
{"cmd":"create_transaction","args":{"input":{"account_id":"A","transaction_type":"transfer","amount_cents":1,"description":"x","category":"cat-other","date":"2025-03-10","transfer_destination_account_id":"K"}}}
{"cmd":"create_transaction","args":{"input":{"account_id":"A","transaction_type":"expense","amount_cents":999,"description":"Futuro","category":"cat-other","date":"2025-04-01"}}}
{"cmd":"get_transactions_count"}
)");
  // A refused command is reported in its own answer line and does not change the exit status, so 0
  // is expected here despite the refusal.
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(first.lines.size(), 6u);
  const std::string expense = first.lines[1]["ok"]["id"];
  // A transfer answers with the row of the paying account. The receiving row is reached through
  // the shared transfer_link_id.
  const std::string sending = first.lines[2]["ok"]["id"];
  const std::string link = first.lines[2]["ok"]["transfer_link_id"];
  EXPECT_EQ(first.lines[3]["error"],
            "Conta Cartao so pode receber transferencia pelo fluxo de Pagamento de Fatura.");
  // Income, expense, two rows for the one transfer and the future expense make 5. The refused
  // transfer must have left no row behind.
  EXPECT_EQ(first.lines[5]["ok"], 5);
  // A holds 100000 - 2550 - 30000 = 67450 cents and B the 30000 it received. The expense of 999 is
  // dated 2025-04-01, after the given now, so it is stored but not yet in the balance.
  EXPECT_EQ(file_sql(dir, "SELECT id, balance_cents FROM accounts ORDER BY id"),
            (std::vector<std::string>{"A|67450", "B|30000", "K|0"}));

  // The same row goes from transfer to expense and back to transfer. Unlike creation, the update
  // takes its amount in whole currency units: 150 is 15000 cents and 200.25 must become exactly
  // 20025.
  auto second = run_exec(
      dir, now,
      R"({"cmd":"update_transaction","args":{"input":{"id":")" + sending +
          R"(","account_id":"A","category_id":"cat-other","type":"expense","amount":150,"date":"2025-03-10","description":"Reserva"}}}
{"cmd":"get_linked_transactions","args":{"id":")" +
          sending + R"("}}
{"cmd":"update_transaction","args":{"input":{"id":")" +
          sending +
          R"(","account_id":"A","category_id":"cat-other","type":"transfer","amount":200.25,"date":"2025-03-10","description":"Reserva","transfer_destination_account_id":"B"}}}
{"cmd":"delete_transaction","args":{"id":")" +
          expense + R"("}}
)");
  ASSERT_EQ(second.status, 0);
  ASSERT_EQ(second.lines.size(), 4u);
  EXPECT_EQ(second.lines[0]["ok"], true);
  EXPECT_EQ(second.lines[1]["ok"].size(), 1u);  // the receiving row went with the edit
  EXPECT_EQ(second.lines[2]["ok"], true);
  EXPECT_TRUE(second.lines[3]["ok"].is_null());
  // The update answers only true, so the new link has to be read from the file. The row itself
  // keeps its id through both edits.
  const std::string link2 =
      file_sql(dir, "SELECT transfer_link_id FROM transactions WHERE id = '" + sending + "'")[0];
  // Turning the row back into a transfer makes a new pair under a new link and does not revive the
  // old one.
  EXPECT_NE(link2, link);
  // Descending order puts "out" before "in", so the paying side comes first. Both sides carry the
  // same positive amount, and the role alone tells the direction.
  EXPECT_EQ(file_sql(dir,
                     "SELECT account_id, type, amount_cents, transfer_role FROM transactions "
                     "WHERE transfer_link_id = '" +
                         link2 + "' ORDER BY transfer_role DESC"),
            (std::vector<std::string>{"A|transfer|20025|out", "B|transfer|20025|in"}));
  // The id of the receiving row is derived from the link, which is what allows the repair further
  // down to bring it back under the same id.
  EXPECT_EQ(file_sql(dir, "SELECT count(*) FROM transactions WHERE id = '" + link2 + "__in'")[0],
            "1");
  // With the 2550 expense deleted and the transfer now 20025, A is 100000 - 20025 = 79975. The
  // passing state as an expense of 150 must leave no trace in either balance.
  EXPECT_EQ(file_sql(dir, "SELECT id, balance_cents FROM accounts ORDER BY id"),
            (std::vector<std::string>{"A|79975", "B|20025", "K|0"}));

  // Break the file between runs: the receiving row vanishes, a balance drifts.
  file_sql(dir, "DELETE FROM transactions WHERE id = '" + link2 +
                    "__in'; "
                    "UPDATE accounts SET balance_cents = 1 WHERE id = 'B'");
  // A month later the future expense counts too.
  auto restart = run_exec(dir, "2025-04-02T15:00:00Z",
                          R"({"cmd":"get_transactions","args":{"limit":2}}
{"cmd":"get_linked_transactions","args":{"id":")" +
                              sending + R"("}}
)");
  ASSERT_EQ(restart.status, 0);
  ASSERT_EQ(restart.lines.size(), 2u);
  // The listing begins with the latest date, so the expense of 2025-04-01 leads.
  EXPECT_EQ(restart.lines[0]["ok"][0]["description"], "Futuro");
  auto linked = restart.lines[1]["ok"];
  // Two rows again: start-up rebuilt the deleted receiving side from the paying one before the
  // first command was answered.
  ASSERT_EQ(linked.size(), 2u);
  EXPECT_EQ(linked[1]["id"], link2 + "__in");
  EXPECT_EQ(linked[1]["account_name"], "Poupanca");
  // A drops by the expense now due, 79975 - 999 = 78976. B returns from the planted 1 to 20025,
  // which shows that balances are recomputed from the rows and not adjusted from the stored value.
  EXPECT_EQ(file_sql(dir, "SELECT id, balance_cents FROM accounts ORDER BY id"),
            (std::vector<std::string>{"A|78976", "B|20025", "K|0"}));
  fs::remove_all(dir);
}

}  // namespace
