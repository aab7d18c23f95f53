// Categories and budgets driven through the real morva-exec binary: the
// --now clock stamps the budget, and a deleted seeded category is back at the
// next start while the rows moved off it stay on the fallback.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_exec.hpp"

namespace {

using Json = nlohmann::json;

std::vector<Json> answers(const std::filesystem::path& dir, const std::string& now,
                          const std::string& input) {
  auto run = morva::testing::run_exec(dir, now, input);
  EXPECT_EQ(run.status, 0);
  return run.lines;
}

TEST(BudgetScenario, BudgetAndCategoryAcrossTwoStarts) {
  const std::filesystem::path dir = morva::testing::scenario_dir("morva-budget-scn");
  ASSERT_FALSE(dir.empty());

  auto first = answers(dir, "2026-03-05T12:00:00Z", R"(
{"cmd":"create_category","args":{"input":{"name":" Padaria ","color":"#aa0000","type":"expense","product":"transactions","parent_id":"cat-food"}}}
{"cmd":"create_budget","args":{"input":{"name":"Mercado","month":"2026-03","amount_cents":20000,"categories":[{"product":"transactions","category_id":"cat-housing"},{"product":"cards","category_id":"card-market"}]}}}
{"cmd":"delete_category","args":{"id":"cat-food"}}
{"cmd":"delete_category","args":{"id":"card-market"}}
{"cmd":"get_budgets","args":{"month":"2026-03"}}
)");
  ASSERT_EQ(first.size(), 5u);
  ASSERT_TRUE(first[0].contains("ok")) << first[0].dump();
  const std::string child = first[0]["ok"]["id"];
  EXPECT_EQ(first[0]["ok"]["name"], "Padaria");
  // The clock starts at --now and runs on: the minute is enough.
  const std::string created = first[1]["ok"]["created_at"];
  EXPECT_EQ(created.substr(0, 16), "2026-03-05T12:00");
  EXPECT_TRUE(first[2]["ok"].is_null());
  EXPECT_EQ(first[3], Json({{"error", "FOREIGN KEY constraint failed"}}));
  EXPECT_EQ(first[4]["ok"]["summary"]["healthy_count"], 1);

  auto second = answers(dir, "2026-03-06T12:00:00Z", R"(
{"cmd":"get_categories_list","args":{"product":"transactions"}}
{"cmd":"get_budgets","args":{"month":"2026-03"}}
)");
  ASSERT_EQ(second.size(), 2u);
  bool food_back = false, child_is_root = false;
  for (const auto& c : second[0]["ok"]) {
    if (c["id"] == "cat-food") food_back = c["name"] == "Alimentacao";
    if (c["id"] == child) child_is_root = c["parent_id"].is_null();
  }
  EXPECT_TRUE(food_back);
  EXPECT_TRUE(child_is_root);
  const auto& budget = second[1]["ok"]["budgets"][0];
  EXPECT_EQ(budget["created_at"], created);
  EXPECT_EQ(budget["categories"][0]["category_name"], "Mercado");

  std::filesystem::remove_all(dir);
}

}  // namespace
