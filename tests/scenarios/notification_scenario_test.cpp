// Reminders through the real morva-exec binary on a moving clock: five days of
// scans, each reminder created once on the day its look-ahead reaches it and
// in the rules' order, repeated scans creating nothing, desktop candidates
// silenced overnight, and a deleted transaction's reminders gone.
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

// Each call starts a new process on the same folder, so state passes from one call to the next
// only through what is stored there. The checks are EXPECTs and don't stop the test: after an
// error answer the lines still come back, and callers that index into "ok" must allow for that.
std::vector<Json> answers(const fs::path& dir, const std::string& now, const std::string& input) {
  auto run = run_exec(dir, now, input);
  EXPECT_EQ(run.status, 0);
  for (const auto& l : run.lines) EXPECT_TRUE(l.contains("ok")) << now << ": " << l.dump();
  return run.lines;
}

// Keeps the order of the answer, so a comparison with a vector also pins the order of the events.
// An event without source_key breaks the precondition of the const lookup.
std::vector<std::string> keys(const Json& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e["source_key"]);
  return out;
}

// The dates are chosen so that one rule after another comes into reach: the invoice is due on the
// 17th, the rent on the 18th and the loan installment on the 19th, while the clock moves from the
// 14th to the 18th.
TEST(NotificationScenario, FiveDaysOfScans) {
  const std::filesystem::path dir = morva::testing::scenario_dir("morva-notify-scn");
  // Stops on an empty path, because the data folder and the final remove_all both depend on it.
  ASSERT_FALSE(dir.empty());

  // 12:00 in Sao Paulo on 14 December.
  auto setup = answers(dir, "2026-12-14T15:00:00Z", R"(
{"cmd":"create_account","args":{"input":{"name":"Banco","type":"checking","balance_cents":0,"color":"#000"}}}
{"cmd":"create_card","args":{"input":{"name":"Visa","last_four":"4321","brand":"visa","color":"#123456","credit_limit_cents":500000,"closing_day":10,"due_day":17,"linked_account_id":null}}}
)");
  // The count is fatal because the next lines index into the answers.
  ASSERT_EQ(setup.size(), 2u);
  // The ids are made by the program, so they are read back here and spliced into later commands.
  // An error answer would leave null here, and its conversion to a string throws.
  const std::string bank = setup[0]["ok"]["id"];
  const std::string card = setup[1]["ok"]["id"];
  auto rows = answers(
      dir, "2026-12-14T15:00:00Z",
      R"(
{"cmd":"create_transaction","args":{"input":{"account_id":")" +
          bank +
          R"(","transaction_type":"income","amount_cents":100000,"description":"Salario","category":"cat-salary","date":"2026-12-01"}}}
{"cmd":"create_transaction","args":{"input":{"account_id":")" +
          bank +
          R"(","transaction_type":"expense","amount_cents":150000,"description":"Aluguel","category":"cat-housing","date":"2026-12-18","status":"pending"}}}
{"cmd":"create_transaction","args":{"input":{"account_id":")" +
          bank +
          R"(","transaction_type":"expense","amount_cents":9500,"description":"Feira","category":"cat-food","date":"2026-12-10"}}}
{"cmd":"create_card_transaction","args":{"input":{"card_id":")" +
          card +
          R"(","description":"Mercado","category":"Mercado","amount_cents":30000,"date":"2026-12-05","target_invoice_month":"2026-12"}}}
{"cmd":"create_budget","args":{"input":{"name":"Comida","month":"2026-12","amount_cents":10000,"categories":[{"product":"transactions","category_id":"cat-food"}]}}}
)");
  ASSERT_EQ(rows.size(), 5u);
  // Answers follow the order of the commands: index 1 is the pending rent, index 4 the budget.
  const std::string rent = rows[1]["ok"]["id"];
  const std::string budget = rows[4]["ok"]["id"];
  // No command created an invoice by name; the card purchase aimed at 2026-12 brought it into
  // being. Its due date follows from the card's due_day of 17.
  auto invoice = file_sql(dir, "SELECT id, due_date FROM card_invoices");
  ASSERT_EQ(invoice.size(), 1u);
  // file_sql joins columns with a bar, so the row reads id, bar, date. The last 10 characters are
  // the date, and cutting 11 removes the bar as well and leaves the id.
  ASSERT_EQ(invoice[0].substr(invoice[0].size() - 10), "2026-12-17");
  const std::string inv = invoice[0].substr(0, invoice[0].size() - 11);
  // Loans are laid down as the loan commands write them.
  file_sql(dir,
           "INSERT INTO loans (id, operation_type, creditor, description, linked_account_id, "
           "first_due_date, created_at, updated_at) VALUES ('loan', 'loan', 'Banco', 'Carro', '" +
               bank +
               "', '2026-12-19', 't', 't'); INSERT INTO loan_installments (id, loan_id, "
               "installment_no, due_date, amount_cents, created_at) VALUES ('inst', 'loan', 7, "
               "'2026-12-19', 50000, 't')");

  // Two scans in one process under one fixed clock, so a reminder created by the first must be
  // recognised by the second.
  const std::string twice = R"({"cmd":"run_notification_scan"}
{"cmd":"run_notification_scan"}
)";
  auto day14 = answers(dir, "2026-12-14T15:00:00Z", twice);
  ASSERT_EQ(day14.size(), 2u);
  // The second scan of the minute finds the same events (only their updated_at moves).
  auto ids = [](const Json& events) {
    // Id and body are joined so that a replaced row and a reworded text both show up as a
    // difference.
    std::vector<std::string> out;
    for (const auto& e : events)
      out.push_back(e["id"].get<std::string>() + " " + e["body"].get<std::string>());
    return out;
  };
  EXPECT_EQ(ids(day14[0]["ok"]["events"]), ids(day14[1]["ok"]["events"]));
  // The two are the invoice, three days ahead of its due date, and the budget. The rent on the
  // 18th is still four days away.
  EXPECT_EQ(ids(day14[1]["ok"]["events"]).size(), 2u);
  // The budget alert is due today: the one desktop candidate.
  const auto& candidates = day14[0]["ok"]["native_candidates"];
  // Fatal, because candidates[0] is read next.
  ASSERT_EQ(keys(candidates),
            (std::vector<std::string>{"budget:" + budget + ":2026-12:budget_threshold"}));
  // Only the 9500 spent in cat-food counts against the limit of 10000, giving 95% and 500 left.
  // The card purchase of 30000 has another category and stays out.
  EXPECT_EQ(candidates[0]["body"], "Comida consumiu R$ 95,00 de R$ 100,00 (95%). Restam R$ 5,00.");
  answers(dir, "2026-12-14T15:01:00Z",
          R"({"cmd":"mark_notification_delivered","args":{"id":")" +
              candidates[0]["id"].get<std::string>() + R"("}})");

  // Noon local time on both days, with two scans each; a repeated reminder would show as an extra
  // row in the full list below.
  for (const char* now : {"2026-12-15T15:00:00Z", "2026-12-16T15:00:00Z"}) answers(dir, now, twice);
  // 22:00 on the 16th: quiet hours, nothing new to create.
  auto night = answers(dir, "2026-12-17T01:00:00Z", R"({"cmd":"run_notification_scan"})");
  EXPECT_TRUE(night[0]["ok"]["native_candidates"].empty());
  // These two noons are the due dates of the invoice and the rent. Their due_today keys differ
  // from the earlier look-ahead keys, so a second reminder is created beside the first.
  for (const char* now : {"2026-12-17T15:00:00Z", "2026-12-18T15:00:00Z"}) answers(dir, now, twice);

  // Look-ahead reminders appear three days before the due date: 17 on the 14th, 18 on the 15th, 19
  // on the 16th. The cash flow key carries the day of the scan, so it gives one row a day from the
  // 15th. On the 14th only the invoice of 300,00 falls within three days, which the balance of
  // 905,00 covers.
  EXPECT_EQ(
      file_sql(dir,
               "SELECT substr(created_at, 1, 10) || ' ' || source_key || ' ' || title "
               "FROM notification_events ORDER BY created_at"),
      (std::vector<std::string>{
          "2026-12-14 card_invoice:" + inv +
              ":2026-12-17:card_invoice_due Fatura proxima do vencimento",
          "2026-12-14 budget:" + budget + ":2026-12:budget_threshold Orcamento perto do limite",
          "2026-12-15 transaction:" + rent + ":2026-12-18:upcoming_expense Despesa futura",
          "2026-12-15 smart:cashflow:2026-12-15 Atenção ao fluxo de caixa",
          "2026-12-16 loan_installment:inst:2026-12-19:loan_installment_due Parcela proxima do "
          "vencimento",
          "2026-12-16 smart:cashflow:2026-12-16 Atenção ao fluxo de caixa",
          "2026-12-17 card_invoice:" + inv + ":2026-12-17:due_today Fatura vence hoje",
          "2026-12-17 smart:cashflow:2026-12-17 Atenção ao fluxo de caixa",
          "2026-12-18 transaction:" + rent + ":2026-12-18:due_today Despesa vence hoje",
          "2026-12-18 smart:cashflow:2026-12-18 Atenção ao fluxo de caixa",
      }));
  // The balance is 1000,00 minus 95,00, or 905,00, since the pending rent is not yet taken off.
  // Rent 1500,00 and invoice 300,00 make 1800,00, which is 895,00 too much. The installment on the
  // 19th lies beyond the three days.
  EXPECT_EQ(file_sql(dir,
                     "SELECT body FROM notification_events WHERE source_key = "
                     "'smart:cashflow:2026-12-15'"),
            (std::vector<std::string>{"Proximos vencimentos somam R$ 1800,00 e superam o saldo "
                                      "disponivel em R$ 895,00."}));
  // The row was created on the 16th, yet its text says tomorrow: the scan on the 18th rewrote the
  // body of the existing row, one day before the 19th.
  EXPECT_EQ(file_sql(dir, "SELECT body FROM notification_events WHERE source_id = 'inst'"),
            (std::vector<std::string>{"Carro parcela 7: R$ 500,00 (vence amanha)"}));
  // Earlier days' warnings are swept as the days pass.
  EXPECT_EQ(file_sql(dir,
                     "SELECT COUNT(*) FROM notification_events WHERE source_type = 'smart' "
                     "AND dismissed_at IS NULL"),
            (std::vector<std::string>{"1"}));

  // The rent is deleted: its two reminders leave the list at the next scan.
  auto after = answers(dir, "2026-12-18T16:00:00Z",
                       R"({"cmd":"delete_transaction","args":{"id":")" + rent + R"("}}
{"cmd":"run_notification_scan"}
)");
  // The rent's id is part of its source keys, so searching for it covers both kinds of reminder.
  // Index 1 is the scan; index 0 answers the delete.
  for (const auto& key : keys(after[1]["ok"]["events"]))
    EXPECT_EQ(key.find(rent), std::string::npos) << key;
  // The upcoming_expense and due_today rows stay in the table and are only marked as dismissed.
  EXPECT_EQ(file_sql(dir, "SELECT COUNT(*) FROM notification_events WHERE source_id = '" + rent +
                              "' AND dismissed_at IS NOT NULL"),
            (std::vector<std::string>{"2"}));
  // Reached only when no ASSERT ended the test earlier; after a fatal failure the folder stays on
  // disk.
  fs::remove_all(dir);
}

}  // namespace
