// Accounts and the local wipe driven through the real morva-exec binary,
// across start-ups on the same data folder.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run_exec.hpp"

namespace {

using Json = nlohmann::json;
using morva::testing::run_exec;

// One integer read straight from the database file, as another tool would.
int64_t read_count(const std::filesystem::path& dir, const std::string& sql) {
  sqlite3* db = nullptr;
  int64_t out = -1;
  if (sqlite3_open((dir / "morva" / "morva.db").c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

Json by_name(const Json& list, const std::string& name) {
  for (const auto& a : list)
    if (a["name"] == name) return a;
  return nullptr;
}

TEST(AccountsScenario, AccountsAcrossStartUpsAndTheLocalWipe) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "morva-acc-scn-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  std::filesystem::path dir = tmpl;

  auto first = run_exec(dir, "2026-03-05T12:00:00Z", R"(# an opening balance and a card account
{"cmd":"create_account","args":{"input":{"name":"Conta Corrente","type":"checking","balance_cents":15050,"color":"#22c55e","bank_slug":"nubank"}}}
{"cmd":"create_account","args":{"input":{"name":"Cartao","type":"credit_card","balance_cents":1000,"color":"#000000"}}}
{"cmd":"create_account","args":{"input":{"name":"X","type":"poupanca","balance_cents":0,"color":"#000000"}}}
{"cmd":"get_accounts"}
)");
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(first.lines.size(), 4u);
  const std::string checking = first.lines[0]["ok"]["id"];
  EXPECT_EQ(first.lines[0]["ok"]["balance"], 150.5);
  EXPECT_EQ(first.lines[1]["ok"]["balance_cents"], 1000);
  EXPECT_TRUE(first.lines[2]["error"].get<std::string>().starts_with("CHECK constraint failed: "));
  ASSERT_EQ(first.lines[3]["ok"].size(), 2u);
  EXPECT_EQ(by_name(first.lines[3]["ok"], "Cartao")["balance_cents"], 0);
  EXPECT_EQ(read_count(dir,
                       "SELECT COUNT(*) FROM transactions WHERE description = 'Saldo anterior' "
                       "AND type = 'income' AND amount_cents = 15050 AND date = '2026-03-05'"),
            1);

  // After a restart (which recomputes every balance) the opening balance is there.
  auto second =
      run_exec(dir, "2026-03-06T12:00:00Z",
               R"({"cmd":"get_accounts"}
{"cmd":"create_sub_account","args":{"parentId":")" +
                   checking +
                   R"(","name":"Cotas","accountSubtype":"quota","initialBalance":25.5}}
{"cmd":"create_sub_account","args":{"parentId":")" +
                   checking +
                   R"(","name":"X","accountSubtype":"checking","initialBalance":0}}
{"cmd":"create_sub_account","args":{"parentId":"nope","name":"X","accountSubtype":"savings","initialBalance":0}}
{"cmd":"update_account","args":{"input":{"id":")" +
                   checking +
                   R"(","name":"Conta","color":"#000","account_subtype":"Quota"}}}
{"cmd":"update_account","args":{"input":{"id":"nope","name":"Conta","color":"#000"}}}
{"cmd":"update_account_balance_reference","args":{"input":{"id":"nope","balance_reference_cents":1,"balance_reference_date":"2026-01-01"}}}
{"cmd":"update_account_balance_reference","args":{"input":{"id":")" +
                   checking +
                   R"(","balance_reference_cents":-500,"balance_reference_date":"2026-01-01"}}}
)");
  ASSERT_EQ(second.status, 0);
  ASSERT_EQ(second.lines.size(), 8u);
  EXPECT_EQ(by_name(second.lines[0]["ok"], "Conta Corrente")["balance_cents"], 15050);
  const Json& quota = second.lines[1]["ok"];
  const std::string sub = quota["id"];
  EXPECT_EQ(quota["type"], "investment");
  EXPECT_EQ(quota["counts_as_patrimony"], true);
  EXPECT_EQ(quota["balance_cents"], 2550);
  EXPECT_EQ(second.lines[2], Json({{"error", "Tipo de subconta invalido"}}));
  EXPECT_EQ(second.lines[3], Json({{"error", "Conta pai nao encontrada"}}));
  EXPECT_EQ(second.lines[4], Json({{"error", "Subtipo de conta invalido"}}));
  EXPECT_EQ(second.lines[5], Json({{"error", "Query returned no rows"}}));
  EXPECT_EQ(second.lines[6], Json({{"error", "Query returned no rows"}}));
  EXPECT_EQ(second.lines[7]["ok"]["balance_reference_cents"], -500);
  EXPECT_EQ(second.lines[7]["ok"]["balance_cents"], 15050);

  auto third = run_exec(dir, "2026-03-07T12:00:00Z",
                        R"({"cmd":"create_sub_account","args":{"parentId":")" + sub +
                            R"(","name":"X","accountSubtype":"savings","initialBalance":0}}
{"cmd":"get_accounts"}
{"cmd":"delete_account","args":{"id":")" +
                            checking + R"("}}
{"cmd":"get_accounts"}
{"cmd":"delete_local_account_data"}
{"cmd":"get_accounts"}
)");
  ASSERT_EQ(third.status, 0);
  ASSERT_EQ(third.lines.size(), 6u);
  EXPECT_EQ(third.lines[0], Json({{"error", "Subcontas de subcontas nao sao permitidas"}}));
  const Json& list = third.lines[1]["ok"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2]["id"], sub) << "sub-accounts come after every top-level account";
  EXPECT_EQ(by_name(list, "Conta Corrente")["balance_cents"], 15050);
  EXPECT_EQ(by_name(list, "Cotas")["balance_cents"], 2550);
  EXPECT_EQ(third.lines[2], Json({{"ok", nullptr}}));
  ASSERT_EQ(third.lines[3]["ok"].size(), 1u);
  EXPECT_EQ(third.lines[3]["ok"][0]["name"], "Cartao");
  EXPECT_EQ(third.lines[4], Json({{"ok", nullptr}}));
  EXPECT_EQ(third.lines[5], Json({{"ok", Json::array()}}));
  for (const char* table : {"accounts", "transactions", "categories", "cards", "usuario"})
    EXPECT_EQ(read_count(dir, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  EXPECT_EQ(read_count(dir, "SELECT COUNT(*) FROM notification_preferences"), 1);

  // The next start-up brings the seeded categories back.
  auto fourth = run_exec(dir, "2026-03-08T12:00:00Z", "{\"cmd\":\"get_accounts\"}\n");
  ASSERT_EQ(fourth.status, 0);
  ASSERT_EQ(fourth.lines.size(), 1u);
  EXPECT_EQ(fourth.lines[0], Json({{"ok", Json::array()}}));
  EXPECT_EQ(read_count(dir,
                       "SELECT COUNT(*) FROM categories WHERE id IN "
                       "('cat-other', 'card-other', 'loan-payment')"),
            3);

  std::filesystem::remove_all(dir);
}

}  // namespace
