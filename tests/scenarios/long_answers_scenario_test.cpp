// Whole-list answers of several megabytes through morva-exec, which writes
// them out in pieces: the line is the same list the small pages give, and a
// list that fails part-way still answers its error, never a partial list.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "db_file.hpp"
#include "run_exec.hpp"

namespace morva::testing {
namespace {

constexpr const char* kNow = "2026-06-15T12:00:00-03:00";

class LongAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/morva-long-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The first run makes the file; the rows then go in as another tool would.
    ASSERT_EQ(run_exec(dir_, kNow, "").status, 0);
    file_sql(dir_, R"sql(
      INSERT INTO accounts (id, name, type, created_at, updated_at)
        VALUES ('A', 'Conta Corrente', 'checking', 't', 't');
      INSERT INTO cards (id, name, closing_day, due_day, created_at)
        VALUES ('K', 'Cartão Azul', 25, 5, 't');
      INSERT INTO card_invoices (id, card_id, reference_month, due_date, created_at)
        VALUES ('I', 'K', '2026-06', '2026-07-05', 't');
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)
      INSERT INTO transactions (id, account_id, type, amount_cents, description, category, date,
                                notes, created_at, status)
        SELECT printf('t%05d', i), 'A', CASE WHEN i % 3 = 0 THEN 'income' ELSE 'expense' END,
               100 + i, 'Padaria São João número ' || i, 'cat-food',
               date('2026-06-15', '-' || (i % 700) || ' days'), 'nota ' || i,
               printf('2026-01-01T00:00:%02d.%03dZ', i % 60, i % 1000), 'confirmed'
          FROM n;
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000)
      INSERT INTO card_transactions (id, card_id, invoice_id, description, category, amount_cents,
                                     date, installment_current, installment_total, status,
                                     created_at)
        SELECT printf('c%05d', i), 'K', 'I', 'Mercado Ação ' || i, 'card-market', 500 + i,
               date('2026-06-10', '-' || (i % 20) || ' days'), 1, 1, 'reconciled', 't'
          FROM n;
    )sql");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// The list in pages of 500, each far below the size that is written aside.
nlohmann::json paged(const std::filesystem::path& dir) {
  std::string input;
  for (int offset = 0; offset < 6000; offset += 500)
    input += R"({"cmd":"get_transactions","args":{"limit":500,"offset":)" + std::to_string(offset) +
             "}}\n";
  auto run = run_exec(dir, kNow, input);
  nlohmann::json all = nlohmann::json::array();
  for (const auto& line : run.lines)
    for (const auto& row : line.at("ok")) all.push_back(row);
  return all;
}

// The next command after a long answer is answered as usual.
bool has_account_a(const nlohmann::json& line) {
  for (const auto& account : line.at("ok"))
    if (account.at("id") == "A") return true;
  return false;
}

TEST_F(LongAnswers, AWholeListIsTheSameListThePagesGive) {
  auto run = run_exec(dir_, kNow,
                      "{\"cmd\":\"get_transactions\",\"args\":{\"limit\":100000}}\n"
                      "{\"cmd\":\"get_all_card_transactions\"}\n"
                      "{\"cmd\":\"get_accounts\"}\n");
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 3u);
  // Large enough to be written aside in several pieces.
  EXPECT_GT(run.raw[0].size(), size_t(3) << 20);
  EXPECT_GT(run.raw[1].size(), size_t(1) << 20);
  EXPECT_EQ(run.lines[0].at("ok"), paged(dir_));
  const auto& cards = run.lines[1].at("ok");
  ASSERT_EQ(cards.size(), 4000u);
  std::set<std::string> ids;
  for (const auto& row : cards) ids.insert(row.at("id").get<std::string>());
  EXPECT_EQ(ids.size(), 4000u);
  EXPECT_TRUE(has_account_a(run.lines[2]));
}

TEST_F(LongAnswers, AListThatFailsLateAnswersItsErrorAlone) {
  // The oldest row comes last and cannot be read as a whole number.
  file_sql(dir_,
           "UPDATE transactions SET amount_cents = 'muito', date = '2000-01-01' "
           "WHERE id = 't00007'");
  auto run = run_exec(dir_, kNow,
                      "{\"cmd\":\"get_transactions\",\"args\":{\"limit\":100000}}\n"
                      "{\"cmd\":\"get_accounts\"}\n");
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 2u);
  ASSERT_TRUE(run.lines[0].contains("error")) << run.raw[0].substr(0, 200);
  EXPECT_FALSE(run.lines[0].contains("ok"));
  EXPECT_LT(run.raw[0].size(), 1000u);
  EXPECT_TRUE(has_account_a(run.lines[1]));
}

}  // namespace
}  // namespace morva::testing
