// Statement import through the real morva-exec binary: duplicate flags, an
// account statement imported twice with a transfer in it, a card statement
// with an installment and a payment; everything checked again after a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "db_file.hpp"
#include "run_exec.hpp"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

using morva::testing::file_sql;
using morva::testing::run_exec;

// The same rows are sent more than once on purpose: what counts is how each importer tells a new
// row from one it already has, and that the balances show each movement once.
TEST(StatementImportScenario, ConciliateImportTwiceAndRestart) {
  const std::filesystem::path dir = morva::testing::scenario_dir("morva-import-scn");
  ASSERT_FALSE(dir.empty());
  const std::string now = "2025-03-10T15:00:00Z";  // 12:00 in Sao Paulo

  // A run without commands still performs the start-up steps, which create the tables the direct
  // SQL below needs.
  ASSERT_EQ(run_exec(dir, now, "").status, 0);
  // The manual row has the amount and date of statement line S2 but no fitid, so only its contents
  // can reveal it as a duplicate. K is the card's own account, which makes it a forbidden target
  // for the transfer S4.
  file_sql(dir, R"(
INSERT INTO accounts (id, name, type, created_at, updated_at) VALUES
  ('A', 'Corrente', 'checking', 't', 't'), ('B', 'Poupanca', 'savings', 't', 't'),
  ('K', 'Visa', 'credit_card', 't', 't');
INSERT INTO cards (id, name, color, credit_limit_cents, closing_day, due_day, created_at,
                   credit_card_account_id) VALUES
  ('visa', 'Visa', '#fff', 500000, 25, 5, 't', 'K');
INSERT INTO transactions (id, account_id, type, amount_cents, description, category, date,
                          created_at, status) VALUES
  ('manual', 'A', 'expense', 8990, 'Conta de luz', 'cat-housing', '2025-03-03', 't', 'confirmed');
)");

  const std::string statement =
      R"([{"account_id":"A","type":"income","amount":3500.0,"date":"2025-03-05","description":"SALARIO EMPRESA","fitid":"S1"},)"
      R"({"account_id":"A","type":"expense","amount":89.9,"date":"2025-03-03","description":"CONTA DE LUZ","fitid":"S2"},)"
      R"({"account_id":"A","type":"transfer","amount":500,"date":"2025-03-06","description":"TED POUPANCA","fitid":"S3","transfer_destination_account_id":"B"},)"
      R"({"account_id":"A","type":"transfer","amount":10,"date":"2025-03-06","description":"TED","fitid":"S4","transfer_destination_account_id":"K"}])";
  // Cuts at the last comma and brace, which drops S4, and closes the array again. S1 to S3 remain.
  const std::string good_part = statement.substr(0, statement.rfind(",{")) + "]";
  // The purchase is installment 2 of 3, so one later installment is still to come. The payment is
  // negative and names account A, from which the money is taken.
  const std::string card_lines =
      R"([{"description":"LOJA Y 02/03","category":"Casa","amount_cents":12000,"date":"2025-01-15","fitid":"c1","installment_current":2,"installment_total":3,"target_invoice_month":"2025-03","account_id":null},)"
      R"({"description":"PAGAMENTO RECEBIDO","category":"Pagamento","amount_cents":-20000,"date":"2025-03-04","fitid":"c2","installment_current":1,"installment_total":1,"target_invoice_month":"2025-03","account_id":"A"}])";

  // Six commands in one process: the duplicate check, the batch with the bad transfer, the good
  // batch twice and the card batch twice. The order matters, as each expected count builds on the
  // commands before it.
  auto run = run_exec(
      dir, now,
      R"({"cmd":"conciliate_ofx_transactions","args":{"accountId":"A","transactions":[["S2","2025-03-03",-89.9,"CONTA DE LUZ"],["","2025-03-05",3500,"SALARIO"]]}})"
      "\n"
      R"({"cmd":"import_ofx_transactions","args":{"transactions":)" +
          statement + "}}\n" + R"({"cmd":"import_ofx_transactions","args":{"transactions":)" +
          good_part + "}}\n" + R"({"cmd":"import_ofx_transactions","args":{"transactions":)" +
          good_part + "}}\n" +
          R"({"cmd":"import_card_transactions","args":{"cardId":"visa","referenceMonth":"2025-03","transactions":)" +
          card_lines + "}}\n" +
          R"({"cmd":"import_card_transactions","args":{"cardId":"visa","referenceMonth":"2025-03","transactions":)" +
          card_lines + "}}\n");
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 6u);
  // The raw line is compared, so member order counts too. S2 matches the manual row, -89.9 against
  // an expense of 8990 cents, despite the different letter case. The salary has no counterpart
  // yet.
  EXPECT_EQ(run.raw[0],
            R"({"ok":[{"fitid":"S2","is_duplicate":true},{"fitid":"","is_duplicate":false}]})");
  // One bad row refuses the whole batch. The next answer confirms it: S1 and S3 still count as new
  // there.
  EXPECT_EQ(run.lines[1]["error"],
            "Conta Cartao so pode receber transferencia pelo fluxo de Pagamento de Fatura.");
  EXPECT_EQ(run.lines[2]["ok"]["inserted"], 2);  // the light bill was entered by hand
  EXPECT_EQ(run.lines[2]["ok"]["skipped"], 1);
  // The second pass skips S1 and S3 as well as the light bill, and no id is reported.
  EXPECT_EQ(run.raw[3], R"({"ok":{"inserted":0,"skipped":3,"inserted_ids":[]}})");
  // Installment 3 of 3 is created ahead and counted apart from the two inserted lines; installment
  // 1 is not made up afterwards.
  EXPECT_EQ(run.raw[4],
            R"({"ok":{"inserted":2,"skipped":0,"reconciled":0,"future_installments_created":1}})");
  // Unlike the account import, known card lines count as reconciled, not skipped, and the future
  // installment is not created again.
  EXPECT_EQ(run.raw[5],
            R"({"ok":{"inserted":0,"skipped":0,"reconciled":2,"future_installments_created":0}})");

  // A restart runs the ledger's start-up steps: nothing to change, same answers.
  auto again = run_exec(dir, now, R"({"cmd":"get_accounts"}
{"cmd":"get_card_transactions","args":{"cardId":"visa"}}
)");
  ASSERT_EQ(again.status, 0);
  ASSERT_EQ(again.lines.size(), 2u);
  std::map<std::string, double> balances;
  for (const auto& a : again.lines[0]["ok"]) balances[a["id"]] = a["balance"].get<double>();
  // Salary, light bill, transfer to B and the card payment of 20000 cents give 2710.10. A doubled
  // import would change this sum.
  EXPECT_DOUBLE_EQ(balances["A"], 3500 - 89.90 - 500 - 200);
  EXPECT_DOUBLE_EQ(balances["B"], 500);
  // The purchase, its future installment and the payment.
  EXPECT_EQ(again.lines[1]["ok"].size(), 3u);
  fs::remove_all(dir);
}

}  // namespace
