// The dashboard and the statement driven through the real morva-exec binary:
// --now decides what "today" is for the views.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/database_startup.hpp"
#include "db/connection.hpp"
#include "run_exec.hpp"

namespace {

using Json = nlohmann::json;

// The answer lines of one morva-exec run that must exit cleanly.
std::vector<Json> exec_lines(const std::filesystem::path& dir, const std::string& now,
                             const std::string& input) {
  auto run = morva::testing::run_exec(dir, now, input);
  EXPECT_EQ(run.status, 0);
  return std::move(run.lines);
}

TEST(ReportsScenario, TodayComesFromTheRunnersClock) {
  const std::filesystem::path dir = morva::testing::scenario_dir("morva-rep-scn");
  ASSERT_FALSE(dir.empty());
  {
    morva::db::set_data_dir(dir);
    ASSERT_TRUE(morva::app::prepare_startup_database());
    auto c = morva::db::open_connection();
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->batch(R"(
INSERT INTO accounts (id, name, type, balance_cents, created_at, updated_at)
  VALUES ('acc', 'Conta', 'checking', 10000, '2025-01-01T00:00:00+00:00', '2025-01-01T00:00:00+00:00');
INSERT INTO transactions (id, account_id, type, amount_cents, description, category, date,
                          created_at, status)
  VALUES ('r1', 'acc', 'income', 10000, 'Entrada', 'cat-other', '2025-03-10',
          '2025-01-01T00:00:00+00:00', 'confirmed'),
         ('r2', 'acc', 'expense', 2500, 'Saida', 'cat-food', '2025-03-11',
          '2025-01-01T00:00:00+00:00', 'pending');
)"));
    morva::db::set_data_dir({});
  }
  const std::string input = R"({"cmd":"get_cash_flow","args":{"days":1}}
{"cmd":"get_transactions_filtered","args":{"period":"day","page":1,"pageSize":10}}
{"cmd":"get_transactions_filtered","args":{"period":"day","page":1,"pageSize":100001}}
)";

  // 12:00 in São Paulo on the 10th.
  auto first = exec_lines(dir, "2025-03-10T15:00:00Z", input);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0],
            Json::parse(
                R"({"ok":[{"date":"2025-03-10","income":100.0,"expense":0.0,"balance":100.0}]})"));
  EXPECT_EQ(first[1]["ok"]["items"][0]["id"], "r1");
  EXPECT_EQ(first[1]["ok"]["opening_balance"], 0.0);
  EXPECT_EQ(first[1]["ok"]["items"][0]["running_balance"], 100.0);
  EXPECT_EQ(first[2], Json({{"error", "Tamanho de página deve estar entre 1 e 100000"}}));

  // 01:00 UTC on the 12th is still the 11th locally. The pending r2 counts
  // in no cash flow and no opening balance, but moves its page.
  auto second = exec_lines(dir, "2025-03-12T01:00:00Z", input);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0], Json({{"ok", Json::array()}}));
  EXPECT_EQ(second[1]["ok"]["items"][0]["id"], "r2");
  EXPECT_EQ(second[1]["ok"]["opening_balance"], 100.0);
  EXPECT_EQ(second[1]["ok"]["items"][0]["running_balance"], 75.0);

  std::filesystem::remove_all(dir);
}

}  // namespace
