// Paying card invoices through the real morva-exec binary: the direct
// payment, the transfer pair and the linked expense (on the worker threads),
// candidates and reconciliation, and the status batch; balances checked
// again after a restart.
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

// One data folder goes through three runs of the binary: an empty one that prepares the database,
// one with eleven commands, and a restart. Each command works on what the earlier ones left, so
// the order of the input lines matters. The answers are checked by position first, then the rows
// in the file.
TEST(InvoicePaymentsScenario, EveryWayToPayAndTheStatusBatch) {
  const std::filesystem::path dir = morva::testing::scenario_dir("morva-pay-scn");
  ASSERT_FALSE(dir.empty());
  // This day falls after the February due dates and before the March ones, and every run starts
  // from it.
  const std::string now = "2025-03-10T15:00:00Z";  // 12:00 in Sao Paulo

  // An empty input still creates the database and its tables, which the inserts below need.
  ASSERT_EQ(run_exec(dir, now, "").status, 0);
  // No balance is inserted. rent, far and bill are confirmed expenses, while sched is pending and
  // its notes tie it to v2, so it can pay that invoice once confirmed.
  file_sql(dir, R"(
INSERT INTO accounts (id, name, type, created_at, updated_at) VALUES
  ('A', 'Corrente', 'checking', 't', 't'), ('B', 'Poupanca', 'savings', 't', 't'),
  ('K', 'Visa', 'credit_card', 't', 't'), ('M', 'Master', 'credit_card', 't', 't');
INSERT INTO cards (id, name, color, credit_limit_cents, closing_day, due_day, created_at,
                   linked_account_id, credit_card_account_id) VALUES
  ('visa', 'Visa', '#fff', 500000, 5, 15, 't', 'A', 'K'),
  ('master', 'Master', '#fff', 500000, 5, 15, 't', 'A', 'M');
INSERT INTO card_invoices (id, card_id, reference_month, status, total_cents, due_date,
                           closed_at, created_at) VALUES
  ('v3', 'visa', '2025-03', 'closed', 100000, '2025-03-15', 't', 't'),
  ('m3', 'master', '2025-03', 'closed', 30000, '2025-03-15', 't', 't'),
  ('m2', 'master', '2025-02', 'closed', 20000, '2025-02-15', 't', 't'),
  ('v2', 'visa', '2025-02', 'closed', 5000, '2025-02-15', 't', 't');
INSERT INTO card_transactions (id, card_id, invoice_id, description, amount_cents, date,
                               status, created_at) VALUES
  ('p1', 'visa', 'v3', 'Compra', 100000, '2025-03-12', 'pending', 't');
INSERT INTO transactions (id, account_id, type, amount_cents, description, category, date,
                          notes, created_at, status) VALUES
  ('rent', 'A', 'expense', 20000, 'Boleto', 'cat-other', '2025-02-14', NULL, 't', 'confirmed'),
  ('far', 'B', 'expense', 20000, 'Outro', 'cat-other', '2025-01-02', NULL, 't', 'confirmed'),
  ('bill', 'A', 'expense', 30000, 'Fatura', 'cat-other', '2025-03-09', NULL, 't', 'confirmed'),
  ('sched', 'A', 'expense', 5000, 'Fatura em aberto Visa', 'Cartao de Credito', '2025-03-09',
   'CARD_INVOICE_PAYMENT:v2', 't', 'pending');
)");

  // Comment lines get no answer, so answer 0 belongs to the first pay_invoice and answer 10 to
  // get_card_invoices. The second payment passes its input as an array: invoice, account, amount,
  // notes.
  auto run = run_exec(dir, now, R"(# a partial direct payment, then one above what is owed
{"cmd":"pay_invoice","args":{"input":{"invoice_id":"v3","account_id":"A","amount_cents":40000}}}
{"cmd":"pay_invoice","args":{"input":["v3","B",999999,"resto"]}}
{"cmd":"pay_invoice","args":{"input":{"invoice_id":"v3","account_id":"A","amount_cents":1}}}
{"cmd":"get_invoice_payments","args":{"invoiceId":"v3"}}
# candidates, then reconciliation
{"cmd":"list_invoice_payment_candidates","args":{"invoiceId":"m2"}}
{"cmd":"reconcile_invoice_payment_transaction","args":{"invoiceId":"m2","transactionId":"rent"}}
# a linked expense and a transfer pair, on the worker threads
{"cmd":"link_invoice_payment","args":{"transactionId":"bill","invoiceId":"m3","creditAccountId":"M"}}
{"cmd":"create_invoice_payment","args":{"invoiceId":"v2","accountId":"B","amountCents":0,"date":"2025-03-10"}}
# the status batch
{"cmd":"update_transactions_status_batch","args":{"ids":["sched"],"status":"feito"}}
{"cmd":"update_transactions_status_batch","args":{"ids":["sched"],"status":"confirmed"}}
{"cmd":"get_card_invoices","args":{"cardId":"master"}}
)");
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 11u);
  EXPECT_EQ(run.lines[0]["ok"]["amount_paid_cents"], 40000);
  EXPECT_EQ(run.lines[0]["ok"]["status"], "closed");
  // The 999999 asked for is cut to what is still owed, 100000 - 40000 = 60000, which settles v3.
  EXPECT_EQ(run.lines[1]["ok"]["amount_paid_cents"], 100000);
  EXPECT_EQ(run.lines[1]["ok"]["status"], "paid");
  EXPECT_EQ(run.lines[2]["error"], "Esta fatura já está completamente paga");
  ASSERT_EQ(run.lines[3]["ok"].size(), 2u);
  EXPECT_EQ(run.lines[3]["ok"][1]["notes"], "resto");
  EXPECT_EQ(run.lines[3]["ok"][1]["amount_cents"], 60000);
  // Only rent and far match the 20000 of m2; bill is 30000 and sched 5000. rent lies one day
  // before the due date 2025-02-15, far 44 days.
  ASSERT_EQ(run.lines[4]["ok"].size(), 2u);
  EXPECT_EQ(run.lines[4]["ok"][0]["id"], "rent");  // closest to the due date
  EXPECT_EQ(run.lines[5]["ok"], nullptr);
  EXPECT_EQ(run.lines[6]["ok"]["success"], true);
  // The raw text is searched because the parsed Json sorts its keys and would hide the order
  // written; position 0 means the line starts with this member.
  EXPECT_EQ(run.raw[6].find("{\"ok\":{\"paired_tx_id\""), 0u);
  // The refused zero leaves v2 unpaid, so it is sched that settles it later.
  EXPECT_EQ(run.lines[7]["error"], "Valor do pagamento deve ser maior que zero");
  EXPECT_EQ(run.lines[8]["error"], "Status inválido");
  EXPECT_EQ(run.lines[9]["ok"], 1);
  std::vector<std::string> master;
  for (const auto& inv : run.lines[10]["ok"])
    master.push_back(std::string(inv["id"]) + " " + std::string(inv["status"]) + " " +
                     std::to_string(int64_t(inv["paid_cents"])));
  EXPECT_EQ(master, (std::vector<std::string>{"m3 paid 30000", "m2 paid 20000"}));

  // A: -40000 paid to v3, -20000 rent, -30000 bill, -5000 sched. B: -60000 for the rest of v3,
  // -20000 far. K: 40000 + 60000 + 5000. M: 30000 + 20000. The purchase p1 does not lower K.
  const std::vector<std::string> balances = {"A|-95000", "B|-80000", "K|105000", "M|50000"};
  EXPECT_EQ(file_sql(dir, "SELECT id, balance_cents FROM accounts ORDER BY id"), balances);
  EXPECT_EQ(file_sql(dir, "SELECT status FROM card_invoices ORDER BY id"),
            (std::vector<std::string>{"paid", "paid", "paid", "paid"}));
  // The linked expense is the sending leg of a pair in the bank account.
  EXPECT_EQ(file_sql(dir,
                     "SELECT type, transfer_role, transfer_destination_account_id "
                     "FROM transactions WHERE id = 'bill'"),
            (std::vector<std::string>{"transfer|out|M"}));

  // A restart repairs and recomputes: nothing moves.
  auto rows = file_sql(dir, "SELECT * FROM transactions ORDER BY id");
  auto restart = run_exec(dir, now, R"({"cmd":"get_transactions_count"})");
  ASSERT_EQ(restart.status, 0);
  // Four seeded rows, two for each of the two direct payments, and one counterpart each for rent,
  // bill and sched: 4 + 4 + 3 = 11.
  EXPECT_EQ(restart.lines[0]["ok"], 11);
  EXPECT_EQ(file_sql(dir, "SELECT * FROM transactions ORDER BY id"), rows);
  EXPECT_EQ(file_sql(dir, "SELECT id, balance_cents FROM accounts ORDER BY id"), balances);

  fs::remove_all(dir);
}

}  // namespace
