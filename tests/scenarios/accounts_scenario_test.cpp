// Accounts and the local wipe driven through the real morva-exec binary,
// across start-ups on the same data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/account_fields.hpp"
#include "db_file.hpp"
#include "run_exec.hpp"

namespace {

using Json = nlohmann::json;
using morva::testing::file_sql;
using morva::testing::run_exec;

// One integer read straight from the database file, -1 when there is none.
int64_t read_count(const std::filesystem::path& dir, const std::string& sql) {
  // Only the first row counts, and its text must start with a number, or std::stoll throws and the
  // test fails. A COUNT(*) query gives a row even for an empty table, so 0 means no matches, while
  // -1 means that the query gave no row.
  auto rows = file_sql(dir, sql);
  return rows.empty() ? -1 : std::stoll(rows[0]);
}

// Gives back a copy of the first match, or a JSON null. Indexing that null by a key yields another
// null instead of throwing, so by_name(...)["balance_cents"] on a missing account fails its EXPECT
// and the test goes on.
Json by_name(const Json& list, const std::string& name) {
  for (const auto& a : list)
    if (a["name"] == name) return a;
  return nullptr;
}

// The member names of the first object of a JSON array answer, in the order written.
std::vector<std::string> first_member_names(const std::string& raw) {
  std::vector<std::string> out;
  // The plain json type sorts member names, so the raw line is parsed again as ordered_json, which
  // keeps them as written. If the "ok" array is empty, [0] adds a null element, the loop has
  // nothing to visit and the result is empty.
  auto answer = nlohmann::ordered_json::parse(raw);
  for (auto it = answer["ok"][0].begin(); it != answer["ok"][0].end(); ++it)
    out.push_back(it.key());
  return out;
}

// Four runs share one folder, and each builds on the rows the run before it left. The ids of the
// checking account and its sub-account come from the answers and are pasted into later input, so
// the runs cannot be reordered. Noon UTC keeps the calendar date the same in time zones from
// UTC-12 to UTC+11.
TEST(AccountsScenario, AccountsAcrossStartUpsAndTheLocalWipe) {
  const std::filesystem::path dir = morva::testing::scenario_dir("morva-acc-scn");
  ASSERT_FALSE(dir.empty());

  auto first = run_exec(dir, "2026-03-05T12:00:00Z", R"(# an opening balance and a card account
{"cmd":"create_account","args":{"input":{"name":"Conta Corrente","type":"checking","balance_cents":15050,"color":"#22c55e","bank_slug":"nubank"}}}
{"cmd":"create_account","args":{"input":{"name":"Cartao","type":"credit_card","balance_cents":1000,"color":"#000000"}}}
{"cmd":"create_account","args":{"input":{"name":"X","type":"poupanca","balance_cents":0,"color":"#000000"}}}
{"cmd":"get_accounts"}
)");
  ASSERT_EQ(first.status, 0);
  // The input has five lines, but the one starting with # gets no answer, so lines[0] belongs to
  // the first create_account. The size is asserted because the indexes below depend on it.
  ASSERT_EQ(first.lines.size(), 4u);
  const std::string checking = first.lines[0]["ok"]["id"];
  EXPECT_EQ(first.lines[0]["ok"]["balance"], 150.5);
  // The answer to the creation repeats the 1000 cents sent, yet get_accounts further down reports
  // 0 for the same account: a credit card account with no card purchases owes nothing.
  EXPECT_EQ(first.lines[1]["ok"]["balance_cents"], 1000);
  // Only the start of the message is compared, as the rest is SQLite's own description of the
  // constraint. The refused account leaves no row, hence the two accounts in the list below.
  EXPECT_TRUE(first.lines[2]["error"].get<std::string>().starts_with("CHECK constraint failed: "));
  ASSERT_EQ(first.lines[3]["ok"].size(), 2u);
  EXPECT_EQ(by_name(first.lines[3]["ok"], "Cartao")["balance_cents"], 0);
  // The opening balance is kept as an income transaction dated by the --now clock, not just as a
  // number on the account. That is why it can survive the recomputation at the next start.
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
  // Eight commands, eight answers: a refused command takes its place in the output and neither
  // stops the run nor changes its exit status.
  ASSERT_EQ(second.lines.size(), 8u);
  EXPECT_EQ(by_name(second.lines[0]["ok"], "Conta Corrente")["balance_cents"], 15050);
  // This refers into second.lines, so it is valid only as long as second is.
  const Json& quota = second.lines[1]["ok"];
  const std::string sub = quota["id"];
  EXPECT_EQ(quota["type"], "investment");
  EXPECT_EQ(quota["counts_as_patrimony"], true);
  // initialBalance is in whole currency units, unlike the balance_cents of create_account: 25.5
  // becomes 2550 cents.
  EXPECT_EQ(quota["balance_cents"], 2550);
  // Comparing the whole object also fails on an extra member beside "error". Here "checking" is a
  // valid account type but not a valid subtype for a sub-account.
  EXPECT_EQ(second.lines[2], Json({{"error", "Tipo de subconta invalido"}}));
  EXPECT_EQ(second.lines[3], Json({{"error", "Conta pai nao encontrada"}}));
  // The subtype check is case-sensitive: "Quota" is refused here, while "quota" was accepted when
  // the sub-account was created.
  EXPECT_EQ(second.lines[4], Json({{"error", "Subtipo de conta invalido"}}));
  EXPECT_EQ(second.lines[5], Json({{"error", "Query returned no rows"}}));
  EXPECT_EQ(second.lines[6], Json({{"error", "Query returned no rows"}}));
  EXPECT_EQ(second.lines[7]["ok"]["balance_reference_cents"], -500);
  // A reference balance, even a negative one, is stored beside the real balance and does not alter
  // it. The 2550 cents of the sub-account are not added to the parent either.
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
  // The checking account, the card account and the sub-account; the refused creations of all three
  // runs left nothing behind.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2]["id"], sub) << "sub-accounts come after every top-level account";
  EXPECT_EQ(by_name(list, "Conta Corrente")["balance_cents"], 15050);
  EXPECT_EQ(by_name(list, "Cotas")["balance_cents"], 2550);
  EXPECT_EQ(third.lines[2], Json({{"ok", nullptr}}));
  // Deleting the checking account took its sub-account "Cotas" with it, so only the card account
  // remains.
  ASSERT_EQ(third.lines[3]["ok"].size(), 1u);
  EXPECT_EQ(third.lines[3]["ok"][0]["name"], "Cartao");
  EXPECT_EQ(third.lines[4], Json({{"ok", nullptr}}));
  EXPECT_EQ(third.lines[5], Json({{"ok", Json::array()}}));
  for (const char* table : {"accounts", "transactions", "cards", "usuario"})
    EXPECT_EQ(read_count(dir, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  // The wipe leaves one row of preferences in place; the next test checks that its content is kept
  // too.
  EXPECT_EQ(read_count(dir, "SELECT COUNT(*) FROM notification_preferences"), 1);

  // The seeded categories are there at once, and after the next start-up.
  auto fourth = run_exec(dir, "2026-03-08T12:00:00Z", "{\"cmd\":\"get_accounts\"}\n");
  ASSERT_EQ(fourth.status, 0);
  ASSERT_EQ(fourth.lines.size(), 1u);
  EXPECT_EQ(fourth.lines[0], Json({{"ok", Json::array()}}));
  EXPECT_EQ(read_count(dir,
                       "SELECT COUNT(*) FROM categories WHERE id IN "
                       "('cat-other', 'card-other', 'loan-payment')"),
            3);

  // A failed ASSERT returns before this line, so the folder then stays on disk for inspection.
  std::filesystem::remove_all(dir);
}

// The card account's record as morva-exec writes it, its balance against
// credits beyond the invoice, and a wipe that empties every finance table.
TEST(AccountsScenario, CardAccountRecordAndTheWipeOfEveryFinanceTable) {
  const std::filesystem::path dir = morva::testing::scenario_dir("morva-acc-scn2");
  ASSERT_FALSE(dir.empty());

  auto first = run_exec(
      dir, "2026-03-05T12:00:00Z",
      R"({"cmd":"create_account","args":{"input":{"name":"Banco","type":"checking","balance_cents":50000,"color":"#000"}}}
{"cmd":"create_card","args":{"input":{"name":"Visa","last_four":"4321","brand":"visa","color":"#123456","credit_limit_cents":500000,"closing_day":25,"due_day":5,"linked_account_id":null}}}
)");
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(first.lines.size(), 2u);
  const std::string bank = first.lines[0]["ok"]["id"];
  const std::string card = first.lines[1]["ok"]["id"];
  // Creating a card also creates an account for it, with an id different from the card's own; the
  // SQL below needs the account id, the notification the card id.
  const std::string card_account = first.lines[1]["ok"]["credit_card_account_id"];

  auto second = run_exec(
      dir, "2026-03-06T12:00:00Z",
      R"({"cmd":"create_card_transaction","args":{"input":{"card_id":")" + card +
          R"(","description":"Mercado","category":"Mercado","amount_cents":12000,"date":"2026-03-02"}}}
{"cmd":"create_budget","args":{"input":{"name":"Casa","month":"2026-03","amount_cents":30000,"categories":[{"product":"cards","category_id":"card-market"}]}}}
{"cmd":"create_usuario","args":{"input":{"nome":"Ana","nascimento":"1990-04-12","celular":"","email":"a@b.c"}}}
{"cmd":"get_accounts"}
)");
  ASSERT_EQ(second.status, 0);
  ASSERT_EQ(second.lines.size(), 4u);
  // raw[3] is the unparsed text of the same answer as lines[3], needed because the parsed form has
  // lost the member order.
  EXPECT_EQ(first_member_names(second.raw[3]), morva::testing::kAccountFields);
  Json visa = by_name(second.lines[3]["ok"], "Visa");
  EXPECT_EQ(visa["id"], card_account);
  // For a card account the balance is the amount owed, as a positive number: one purchase of 12000
  // and no credit yet.
  EXPECT_EQ(visa["balance_cents"], 12000);
  EXPECT_EQ(visa["card_id"], card);
  EXPECT_EQ(visa["card_last_four"], "4321");
  EXPECT_EQ(visa["current_invoice_total_cents"], 12000);
  const std::string invoice = visa["current_invoice_id"];

  // Confirmed credits beyond the invoice: nothing owed, never below zero. A
  // payment row, its invoice payment and a notification join the finance rows.
  const std::string t = "'2026-03-06T12:00:00+00:00'";
  // The rows go straight into the file between two runs, parents before children, as SQLite
  // requires when foreign keys are enforced. The credit is tied to its invoice by the id in its
  // notes. notify_loans is set to 0 as a mark to look for after the wipe.
  file_sql(dir,
           "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
           "date, notes, created_at, status) VALUES ('credit', '" +
               card_account + "', 'income', 15000, 'Pagamento', 'cat-other', '2026-03-06', " +
               "'CARD_INVOICE_CREDIT:" + invoice + "', " + t + ", 'confirmed');" +
               "INSERT INTO invoice_payments (id, invoice_id, account_id, amount_cents, "
               "payment_date, transaction_id, updated_at, created_at) VALUES ('ip', '" +
               invoice + "', '" + bank + "', 15000, '2026-03-06', 'credit', " + t + ", " + t +
               ");" +
               "INSERT INTO loans (id, operation_type, creditor, description, "
               "linked_account_id, first_due_date, created_at, updated_at) VALUES ('loan', "
               "'loan', 'Banco', 'Carro', '" +
               bank + "', '2026-04-01', " + t + ", " + t + ");" +
               "INSERT INTO loan_installments (id, loan_id, installment_no, due_date, "
               "amount_cents, created_at) VALUES ('inst', 'loan', 1, '2026-04-01', 5000, " +
               t + ");" +
               "INSERT INTO investments (id, investment_type, institution, name, "
               "linked_account_id, start_date, created_at, updated_at) VALUES ('inv', 'fund', "
               "'Banco', 'Fundo', '" +
               bank + "', '2026-01-01', " + t + ", " + t + ");" +
               "INSERT INTO notification_events (id, source_key, source_type, source_id, kind, "
               "title, body, due_date, created_at, updated_at) VALUES ('ev', 'card:1', 'card', "
               "'" +
               card + "', 'due', 'Fatura', 'Vence hoje', '2026-03-06', " + t + ", " + t + ");" +
               "UPDATE notification_preferences SET notify_loans = 0;");
  // Categories: the user's own go, the built-in ones stay (below).
  const std::vector<std::string> finance = {"accounts",
                                            "transactions",
                                            "cards",
                                            "card_invoices",
                                            "card_transactions",
                                            "loans",
                                            "loan_installments",
                                            "investments",
                                            "usuario",
                                            "budgets",
                                            "budget_categories",
                                            "invoice_payments",
                                            "notification_events"};
  // Each table must hold a row before the wipe, or finding it empty afterwards would prove
  // nothing.
  for (const auto& table : finance)
    ASSERT_GT(read_count(dir, "SELECT COUNT(*) FROM " + table), 0) << table;

  auto third = run_exec(dir, "2026-03-07T12:00:00Z", R"({"cmd":"get_accounts"}
{"cmd":"delete_local_account_data"}
{"cmd":"get_categories_list","args":{}}
)");
  ASSERT_EQ(third.status, 0);
  ASSERT_EQ(third.lines.size(), 3u);
  visa = by_name(third.lines[0]["ok"], "Visa");
  // 12000 owed less 15000 credited would be -3000; the balance stops at 0.
  EXPECT_EQ(visa["balance_cents"], 0);
  EXPECT_EQ(visa["balance"], 0.0);
  EXPECT_EQ(visa["current_invoice_id"], invoice);
  EXPECT_EQ(third.lines[1], Json({{"ok", nullptr}}));
  // Only the built-in categories are left.
  ASSERT_EQ(third.lines[2]["ok"].size(), 8u);
  // rfind with position 0 tests for a prefix. Asked without a product, the list holds only "cat-"
  // ids, although the table also has built-in ones such as card-other.
  for (const auto& c : third.lines[2]["ok"])
    EXPECT_EQ(c["id"].get<std::string>().rfind("cat-", 0), 0u) << c.dump();
  for (const auto& table : finance)
    EXPECT_EQ(read_count(dir, "SELECT COUNT(*) FROM " + table), 0) << table;
  // This reads the setting itself, not a count: 0 is the value set before the wipe, and -1 would
  // mean that the row is gone.
  EXPECT_EQ(read_count(dir, "SELECT notify_loans FROM notification_preferences"), 0);

  std::filesystem::remove_all(dir);
}

}  // namespace
