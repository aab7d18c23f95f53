// Two morva-exec processes writing one data folder at once, while a third
// connection now and then holds the write lock for a moment: every write
// waits its turn instead of answering "database is locked", and each answered
// write is stored exactly once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "db_file.hpp"
#include "run_exec.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace morva::testing {
namespace {

// Shared by all the runs. It is noon in the time zone set by the test, so the local and the UTC
// date agree.
constexpr const char* kNow = "2026-03-10T15:00:00Z";

// Runs morva-exec on `dir` with `input` (a file of its own); the answer lines.
std::vector<Json> run_lines(const fs::path& dir, const std::string& name,
                            const std::string& input) {
  // popen gives a pipe in one direction only, so the input goes through a file. Runs that overlap
  // in one folder need different names, or they would overwrite each other's input. The unnamed
  // ofstream is closed at the end of its statement, before the command starts.
  auto in_path = dir / (name + ".jsonl");
  std::ofstream(in_path) << input;
  std::string cmd = std::string("'") + MORVA_EXEC + "' --data-dir '" + dir.string() + "' --now " +
                    kNow + " < '" + in_path.string() + "'";
  std::vector<Json> lines;
  FILE* p = popen(cmd.c_str(), "r");
  // The empty result then fails the caller's check on the number of answers.
  if (!p) return lines;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The output is read to its end first, so the process cannot block on a full pipe. pclose gives
  // 0 only for a normal exit with status 0. It has to be an EXPECT, as ASSERT does not compile in
  // a function that returns a value.
  EXPECT_EQ(pclose(p), 0) << name;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    // A last line without a newline is still taken. With "{}\n{}\n" the ends are 2 and 5, pos
    // becomes 6, the size, and the loop stops without an empty line, which Json::parse would
    // reject.
    if (end == std::string::npos) end = out.size();
    lines.push_back(Json::parse(out.substr(pos, end - pos)));
    pos = end + 1;
  }
  return lines;
}

std::string line(const std::string& cmd, Json args) {
  // dump() without an indent escapes newlines inside strings, so a command always fills exactly
  // one line.
  return Json{{"cmd", cmd}, {"args", std::move(args)}}.dump() + "\n";
}

// A few hundred mixed writes of one writer; every description carries `tag`.
std::string writes(const std::string& tag, const std::string& card, const std::string& own_row) {
  std::string in;
  // Five commands a round give 300 answers. The transfer and the two-installment plan store two
  // rows each, so a half-stored write would show in the counts. The edit hits the same row each
  // round, and the last one, i = 59, must win.
  for (int i = 0; i < 60; ++i) {
    const std::string n = tag + "-" + std::to_string(i);
    // Days run from 01 to 28: i = 8 gives "09", i = 9 gives "10" and i = 28 starts again at "01".
    // They fall on both sides of the card's closing day, 25.
    const std::string day =
        "2026-03-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1);
    in += line("create_transaction", {{"input",
                                       {{"account_id", "acc-a"},
                                        {"transaction_type", i % 3 ? "expense" : "income"},
                                        {"amount_cents", 100 + i},
                                        {"description", "bank " + n},
                                        {"category", "cat-food"},
                                        {"date", day}}}});
    in += line("create_transaction", {{"input",
                                       {{"account_id", "acc-a"},
                                        {"transaction_type", "transfer"},
                                        {"amount_cents", 50},
                                        {"description", "pair " + n},
                                        {"category", "cat-other"},
                                        {"transfer_destination_account_id", "acc-b"},
                                        {"date", day}}}});
    in += line("update_transaction", {{"input",
                                       {{"id", own_row},
                                        {"account_id", "acc-a"},
                                        {"category_id", "cat-food"},
                                        {"type", "expense"},
                                        {"amount", 1.0 + i},
                                        {"date", day},
                                        {"description", "edit " + n}}}});
    in += line("create_card_transaction", {{"input",
                                            {{"card_id", card},
                                             {"description", "plan " + n},
                                             {"category", "Compras"},
                                             {"amount_cents", 1000},
                                             {"date", day},
                                             {"installment_total", 2}}}});
    in += line("create_card_transactions_batch",
               {{"inputs", Json::array({{{"card_id", card},
                                         {"description", "batch " + n},
                                         {"category", "Compras"},
                                         {"amount_cents", 700},
                                         {"date", day},
                                         {"target_invoice_month", "2026-04"}}})}});
  }
  return in;
}

TEST(ConcurrentWriters, TwoRunnersOnOneFolderWaitForTheLockAndStoreEachWriteOnce) {
  // mkdtemp writes the final name into this array, so it must be writable and not a pointer to a
  // literal.
  char tmpl[] = "/tmp/morva-writers-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  // The child processes inherit this. It is set before the threads start, as setenv is not safe
  // beside other threads using the environment.
  setenv("TZ", "America/Sao_Paulo", 1);

  // The accounts and the card are written straight; each writer gets a row
  // of its own to edit.
  auto setup = run_lines(dir, "setup", "{\"cmd\":\"get_accounts\"}\n");
  ASSERT_EQ(setup.size(), 1u);
  file_sql(dir,
           "INSERT INTO accounts (id, name, type, balance_cents, is_active, created_at, "
           "updated_at) VALUES ('acc-a','Conta A','checking',0,1,'2026-01-01T00:00:00+00:00',"
           "'2026-01-01T00:00:00+00:00'),('acc-b','Conta B','checking',0,1,"
           "'2026-01-01T00:00:00+00:00','2026-01-01T00:00:00+00:00');"
           "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
           "date, created_at, status) VALUES "
           "('row-1','acc-a','expense',1,'x','cat-food','2026-03-01','2026-03-01T00:00:00Z',"
           "'confirmed'),('row-2','acc-a','expense',1,'y','cat-food','2026-03-01',"
           "'2026-03-01T00:00:00Z','confirmed');");
  // The card is made by morva-exec itself, and its answer supplies the id that both writers use.
  auto card_line = run_lines(dir, "card",
                             line("create_card", {{"input",
                                                   {{"name", "Cartao"},
                                                    {"brand", "visa"},
                                                    {"color", "#123456"},
                                                    {"credit_limit_cents", 100000},
                                                    {"closing_day", 25},
                                                    {"due_day", 5}}}}));
  ASSERT_EQ(card_line.size(), 1u);
  ASSERT_TRUE(card_line[0].contains("ok")) << card_line[0].dump();
  const std::string card = card_line[0]["ok"]["id"];

  const auto started = std::chrono::steady_clock::now();
  // launch::async gives each runner its own thread at once; the default policy could put off the
  // work until get(). If an ASSERT below returns early, the destructors of these futures still
  // wait for the runners to finish.
  auto one = std::async(std::launch::async, run_lines, dir, "one", writes("one", card, "row-1"));
  auto two = std::async(std::launch::async, run_lines, dir, "two", writes("two", card, "row-2"));

  // A third writer holds the lock for a moment, well inside the busy timeout,
  // while the two runners work.
  for (int k = 0; k < 6; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "morva" / "morva.db").c_str(), &db), SQLITE_OK);
    // The runners may hold the lock at this point, so this connection has to wait its turn too.
    sqlite3_busy_timeout(db, 5000);
    // IMMEDIATE takes the write lock at once, where a plain BEGIN would take none before its first
    // write. Nothing is written: the lock is held for 400 ms and released by the COMMIT.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  // get() waits for the runner and rethrows an exception from its thread, such as a parse error.
  const auto answers_one = one.get();
  const auto answers_two = two.get();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_LT(took, std::chrono::seconds(120));

  for (const auto* answers : {&answers_one, &answers_two}) {
    // 60 rounds of five commands. A write that gave up on the lock would still be answered, but
    // with "error" instead of "ok".
    ASSERT_EQ(answers->size(), 300u);
    for (const auto& a : *answers) EXPECT_TRUE(a.contains("ok")) << a.dump();
  }

  // Each answered write once: 60 of each kind per writer.
  for (const std::string tag : {"one", "two"}) {
    for (int i = 0; i < 60; ++i) {
      const std::string n = tag + "-" + std::to_string(i);
      EXPECT_EQ(
          file_sql(dir, "SELECT COUNT(*) FROM transactions WHERE description = 'bank " + n + "'"),
          std::vector<std::string>{"1"});
      // A transfer is stored as two rows with the same description; 1 would mean half a transfer
      // and 4 a repeated one.
      EXPECT_EQ(
          file_sql(dir, "SELECT COUNT(*) FROM transactions WHERE description = 'pair " + n + "'"),
          std::vector<std::string>{"2"});
      // Each installment has its number added to the description, so both parts are looked for by
      // their full names.
      EXPECT_EQ(file_sql(dir,
                         "SELECT COUNT(*) FROM card_transactions WHERE description IN "
                         "('plan " +
                             n + " 1/2', 'plan " + n + " 2/2')"),
                std::vector<std::string>{"2"});
      EXPECT_EQ(file_sql(dir, "SELECT COUNT(*) FROM card_transactions WHERE description = 'batch " +
                                  n + "'"),
                std::vector<std::string>{"1"});
    }
  }
  // Each writer edits only its own row, so the final text does not depend on how the two
  // interleave. The extra parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ(file_sql(dir,
                     "SELECT description FROM transactions WHERE id IN ('row-1','row-2') "
                     "ORDER BY id"),
            (std::vector<std::string>{"edit one-59", "edit two-59"}));
  // One invoice per card and month, whoever made it first.
  EXPECT_EQ(file_sql(dir,
                     "SELECT COUNT(*) FROM (SELECT 1 FROM card_invoices GROUP BY card_id, "
                     "reference_month HAVING COUNT(*) > 1)"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(file_sql(dir, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace morva::testing
