// The cloud sync apply commands through the real morva-exec binary: a whole
// device's documents (accounts, a card with its account, invoices, an
// installment purchase, a transfer pair, an invoice payment with its pair),
// applied twice, a refused document, removals, and a restart that shows the
// same balances and totals.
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

// The documents, in the order the interface applies its collections.
const char* kDocuments = R"(# accounts, the card and its invoices
{"cmd":"upsert_account","args":{"payload":{"id":"A","name":"Corrente","type":"checking","created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}}}
{"cmd":"upsert_account","args":{"payload":{"id":"B","name":"Poupanca","type":"savings","is_active":true,"counts_as_patrimony":1,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}}}
{"cmd":"upsert_account","args":{"payload":{"id":"K","name":"Visa","type":"credit_card","created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}}}
{"cmd":"apply_synced_card","args":{"input":{"id":"visa","name":"Visa","brand":"visa","closing_day":5,"due_day":15,"created_at":"2025-01-01T00:00:00Z","linked_account_id":"A","credit_card_account_id":"K"}}}
{"cmd":"apply_synced_card_invoice","args":{"input":{"id":"v3","card_id":"visa","reference_month":"2025-03","status":"closed","created_at":"2025-01-01T00:00:00Z"}}}
{"cmd":"apply_synced_card_invoice","args":{"input":["v4","visa","2025-04",null,null,null,null,null,"2025-01-01T00:00:00Z"]}}
{"cmd":"apply_synced_card_transaction","args":{"input":{"id":"i1","card_id":"visa","invoice_id":"v3","description":"TV","category":"Casa","amount_cents":30000,"date":"2025-02-20","installment_current":1,"installment_total":2,"installment_group_id":"g","created_at":"2025-02-20T00:00:00Z"}}}
{"cmd":"apply_synced_card_transaction","args":{"input":{"id":"i2","card_id":"visa","invoice_id":"v4","description":"TV","category":"Casa","amount_cents":30000,"date":"2025-03-20","installment_current":2,"installment_total":2,"installment_group_id":"g","created_at":"2025-02-20T00:00:00Z"}}}
{"cmd":"apply_synced_category","args":{"input":{"id":"cat-x","name":"Lazer","type":"expense","color":"#123456","icon":"circle","product":"cards"}}}
# bank rows: income, a transfer pair (both legs), an invoice payment pair
{"cmd":"upsert_transaction","args":{"payload":{"id":"sal","account_id":"A","type":"income","amount_cents":100000,"description":"Salario","date":"2025-03-01","created_at":"2025-03-01T00:00:00Z","updated_at":"2025-03-01T00:00:00Z"}}}
{"cmd":"upsert_transaction","args":{"payload":{"id":"L__in","account_id":"B","type":"transfer","amount_cents":20000,"description":"Reserva","date":"2025-03-02","created_at":"2025-03-02T00:00:00Z","updated_at":"2025-03-02T00:00:00Z","transfer_destination_account_id":"A","transfer_link_id":"L","transfer_role":"in"}}}
{"cmd":"upsert_transaction","args":{"payload":{"id":"s1","account_id":"A","type":"transfer","amount_cents":20000,"description":"Reserva","date":"2025-03-02","created_at":"2025-03-02T00:00:00Z","updated_at":"2025-03-02T00:00:00Z","transfer_destination_account_id":"B","transfer_link_id":"L","transfer_role":"out"}}}
{"cmd":"upsert_transaction","args":{"payload":{"id":"pout","account_id":"A","type":"transfer","amount_cents":30000,"description":"Pagamento fatura Visa","category":"Pagamento de Fatura","date":"2025-03-08","notes":"CARD_INVOICE_PAYMENT:v3","created_at":"2025-03-08T00:00:00Z","updated_at":"2025-03-08T00:00:00Z","transfer_destination_account_id":"K","transfer_link_id":"P","transfer_role":"out","transfer_kind":"invoice_payment"}}}
{"cmd":"upsert_transaction","args":{"payload":{"id":"pin","account_id":"K","type":"transfer","amount_cents":30000,"description":"Pagamento fatura Visa","category":"Pagamento de Fatura","date":"2025-03-08","notes":"CARD_INVOICE_CREDIT:v3","created_at":"2025-03-08T00:00:00Z","updated_at":"2025-03-08T00:00:00Z","transfer_destination_account_id":"A","transfer_link_id":"P","transfer_role":"in","transfer_kind":"invoice_payment"}}}
{"cmd":"upsert_invoice_payment","args":{"payload":{"id":"ip","invoice_id":"v3","account_id":"A","amount_cents":30000,"payment_date":"2025-03-08","is_paid":1,"transaction_id":"pout","updated_at":"2025-03-08T00:00:00Z","created_at":"2025-03-08T00:00:00Z"}}}
)";

// Four starts of the program share one folder: first application, repetition, plain restart and
// removals, with a last empty run behind them. Snapshots taken early serve as the expected values
// later, so a change to the documents shifts several checks at once.
TEST(SyncScenario, ADevicesDocumentsLandAndSurviveARestart) {
  const std::filesystem::path dir = morva::testing::scenario_dir("morva-sync-scn");
  ASSERT_FALSE(dir.empty());
  const std::string now = "2025-03-10T15:00:00Z";  // 12:00 in Sao Paulo

  // The two lines starting with a hash get no answer, so 15 commands give 15 lines.
  auto first = run_exec(dir, now, kDocuments);
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(first.lines.size(), 15u);
  // The index is printed on a failure and leads to the document that was refused.
  for (size_t i = 0; i < first.lines.size(); ++i) EXPECT_EQ(first.raw[i], R"({"ok":null})") << i;

  // A receives 100000 and sends 20000 to B and 30000 to the card account, leaving 50000. K holds
  // the 30000 of the payment; the card purchases do not lower it.
  const std::vector<std::string> balances = {"A|50000", "B|20000", "K|30000"};
  // The documents carry neither totals nor due dates. Each total comes from the one installment of
  // 30000 on that invoice, and the date from the reference month and the card's due_day of 15. v4
  // was sent with nulls and ends up open, while v3 keeps its closed status.
  const std::vector<std::string> totals = {"v3|30000|2025-03-15|closed",
                                           "v4|30000|2025-04-15|open"};
  // The expected lists are compared by position, so both queries need a fixed order.
  const char* kBalances = "SELECT id, balance_cents FROM accounts ORDER BY id";
  const char* kTotals = "SELECT id, total_cents, due_date, status FROM card_invoices ORDER BY id";
  EXPECT_EQ(file_sql(dir, kBalances), balances);
  EXPECT_EQ(file_sql(dir, kTotals), totals);
  // Five bank rows were sent and five are stored: the transfer and the payment arrived with both
  // legs, and no further counterpart is created for them.
  EXPECT_EQ(file_sql(dir, "SELECT COUNT(*) FROM transactions"), std::vector<std::string>{"5"});

  // The same documents again change nothing; the sending leg without its
  // link finds its receiving row again.
  auto rows = file_sql(dir, "SELECT * FROM transactions ORDER BY id");
  // To the 15 documents come four more commands: the sending leg without transfer_link_id, a read
  // of the payments, an amount that must be refused and a removal from a collection that is not
  // accepted.
  auto again = run_exec(dir, now, std::string(kDocuments) + R"(
{"cmd":"upsert_transaction","args":{"payload":{"id":"s1","account_id":"A","type":"transfer","amount_cents":20000,"description":"Reserva","date":"2025-03-02","created_at":"2025-03-02T00:00:00Z","updated_at":"2025-03-02T00:00:00Z","transfer_destination_account_id":"B","transfer_role":"out"}}}
{"cmd":"get_all_invoice_payments"}
{"cmd":"upsert_transaction","args":{"payload":{"id":"huge","account_id":"A","amount_cents":-9223372036854775808}}}
{"cmd":"apply_synced_delete","args":{"collection":"loans","id":"x"}}
)");
  ASSERT_EQ(again.status, 0);
  ASSERT_EQ(again.lines.size(), 19u);
  // The first 16 answers are the 15 documents and the sending leg without its link; the last three
  // are checked one by one.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(again.raw[i], R"({"ok":null})") << i;
  // The payment went in with is_paid as 1 and comes back as true. The raw line is kept as a
  // reference for the run after this one.
  EXPECT_EQ(again.raw[16],
            R"({"ok":[{"id":"ip","invoice_id":"v3","account_id":"A","amount_cents":30000,)"
            R"("payment_date":"2025-03-08","is_paid":true,"transaction_id":"pout",)"
            R"("updated_at":"2025-03-08T00:00:00Z","created_at":"2025-03-08T00:00:00Z"}]})");
  // The amount is the smallest 64-bit integer, whose absolute value does not fit in the same type.
  // It must end in an error answer, not in an overflow.
  EXPECT_EQ(again.lines[17]["error"], "Valor acima do limite permitido");
  // The name loans is refused as a collection before the id plays any part.
  EXPECT_EQ(again.lines[18]["error"], "Colecao de sync invalida");
  // Whole rows are compared, so the repeated sending leg must still have its stored link, and the
  // refused document must have left no row behind.
  EXPECT_EQ(file_sql(dir, "SELECT * FROM transactions ORDER BY id"), rows);
  EXPECT_EQ(file_sql(dir, kBalances), balances);
  EXPECT_EQ(file_sql(dir, kTotals), totals);

  // A restart repairs and recomputes: nothing moves.
  auto restart = run_exec(dir, now, R"({"cmd":"get_transactions_count"}
{"cmd":"get_all_invoice_payments"})");
  ASSERT_EQ(restart.status, 0);
  // The count again matches the five bank rows.
  EXPECT_EQ(restart.lines[0]["ok"], 5);
  // Compared as text with the earlier answer, so a change in field order or format would be
  // noticed as well.
  EXPECT_EQ(restart.raw[1], again.raw[16]);
  // The comparison covers all columns, so a start-up repair that rewrote even a timestamp in these
  // rows would fail here.
  EXPECT_EQ(file_sql(dir, "SELECT * FROM transactions ORDER BY id"), rows);
  EXPECT_EQ(file_sql(dir, kBalances), balances);
  EXPECT_EQ(file_sql(dir, kTotals), totals);

  // Removals: the second installment re-totals its invoice, the sending leg
  // takes its receiving row, the payment goes on its own.
  auto removals = run_exec(
      dir, now, R"({"cmd":"apply_synced_delete","args":{"collection":"card_transactions","id":"i2"}}
{"cmd":"apply_synced_delete","args":{"collection":"transactions","id":"s1"}}
{"cmd":"delete_invoice_payment","args":{"id":"ip"}}
{"cmd":"apply_synced_delete","args":{"collection":"transactions","id":"pout"}}
{"cmd":"apply_synced_delete","args":{"collection":"accounts","id":"B"}}
)");
  ASSERT_EQ(removals.status, 0);
  // Deletions answer null like the upserts, so success shows only in the tables checked next.
  for (const auto& line : removals.raw) EXPECT_EQ(line, R"({"ok":null})");
  // Without the transfer and the payment A returns to its income: 50000 + 20000 + 30000 = 100000.
  // B and K fall to 0 because their receiving rows went with the sending ones.
  const std::vector<std::string> after = {"A|100000", "B|0", "K|0"};
  EXPECT_EQ(file_sql(dir, kBalances), after);
  // v4 loses its only purchase and stays as an invoice with total 0. v3 keeps 30000: its
  // installment i1 survives although it shares a group with i2, and removing a payment does not
  // touch the total.
  EXPECT_EQ(file_sql(dir, kTotals),
            (std::vector<std::string>{"v3|30000|2025-03-15|closed", "v4|0|2025-04-15|open"}));
  // Only s1 and pout were deleted by id, yet L__in and pin are gone too, which leaves the salary.
  EXPECT_EQ(file_sql(dir, "SELECT id FROM transactions"), std::vector<std::string>{"sal"});
  // One more start without commands, to see whether the start-up steps bring back a removed leg or
  // an old balance.
  ASSERT_EQ(run_exec(dir, now, "").status, 0);
  EXPECT_EQ(file_sql(dir, kBalances), after);
  // Deleting an account only deactivates it. The row stays, which is why B still appears among the
  // balances above.
  EXPECT_EQ(file_sql(dir, "SELECT is_active FROM accounts WHERE id = 'B'"),
            std::vector<std::string>{"0"});

  fs::remove_all(dir);
}

}  // namespace
