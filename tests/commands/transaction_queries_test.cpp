// Row readers and shared lookups of the transaction table.
#include <gtest/gtest.h>

#include "commands/transactions/queries.hpp"
#include "ledger_fixture.hpp"

namespace morva::testing {
namespace {

using namespace transactions;

// Checks three lookups on a fixture database: whole records by id, the transfer link of a row, and
// whether an account may receive a transfer. Rows go in through put, add_account and raw SQL. Both
// tests later overwrite a text column with a blob, so a read that worked before must come back as
// an error and not as an empty value.
class TransactionQueriesTest : public LedgerDbTest {};

TEST_F(TransactionQueriesTest, FetchByIdReadsRecordsInOrderOrFailsWhole) {
  put({.id = "t1", .date = "2024-03-05", .created_at = "2024-03-05T10:00:00+00:00"});
  put({.id = "t2", .account = "B"});
  // Foreign keys are off for this one insert because no account 'gone' exists; t3 then reads with
  // an empty account name and colour.
  exec(
      "PRAGMA foreign_keys=OFF; INSERT INTO transactions (id, account_id, type, amount_cents, "
      "description, category, date, created_at) VALUES ('t3', 'gone', 'income', 1, 'x', 'c', "
      "'2025-01-01', 'c'); PRAGMA foreign_keys=ON;");
  exec("UPDATE accounts SET is_active = 0 WHERE id = 'B'");
  // t1 is asked for twice and comes back twice: four ids, four records, in the order asked.
  auto r = fetch_transaction_by_id(conn, {"t2", "t1", "t3", "t1"});
  ASSERT_TRUE(r) << r.error().text;
  ASSERT_EQ(r->size(), 4u);
  EXPECT_EQ((*r)[0].account_name, "Conta B");  // inactive accounts still show
  EXPECT_EQ((*r)[1].display_order_key, "2024-03-05|2024-03-05T10:00:00+00:00|t1");
  EXPECT_EQ((*r)[1].recurrence_type, "single");
  EXPECT_FALSE((*r)[1].recurrence_count);
  EXPECT_FALSE((*r)[2].account_name);
  EXPECT_FALSE((*r)[2].account_color);
  EXPECT_TRUE(fetch_transaction_by_id(conn, {})->empty());
  auto missing = fetch_transaction_by_id(conn, {"t1", "nope", "t2"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "Query returned no rows");
  // A bad value in a required column fails the read with the column named.
  exec("UPDATE transactions SET description = x'41' WHERE id = 't2'");
  auto bad = fetch_transaction_by_id(conn, {"t2"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "Invalid column type Blob at index: 4, name: description");
}

TEST_F(TransactionQueriesTest, LinkLookupAndDestinationCheck) {
  put({.id = "t1", .link = "L1"});
  put({.id = "t2", .link = ""});
  // An empty stored link and an unknown id both read as no link.
  EXPECT_EQ(*find_transfer_link(conn, "t1"), "L1");
  EXPECT_FALSE(*find_transfer_link(conn, "t2"));
  EXPECT_FALSE(*find_transfer_link(conn, "nope"));
  exec("UPDATE transactions SET transfer_link_id = x'41' WHERE id = 't1'");
  EXPECT_FALSE(find_transfer_link(conn, "t1"));  // a failed read is not "no link"

  add_account("K", "Cartao", "credit_card");
  add_account("R", "Credito", "credit");
  add_account("S", "Dinheiro", "cash");
  EXPECT_TRUE(check_transfer_destination(conn, "S"));
  // An unknown account passes here; only the two card types below are refused.
  EXPECT_TRUE(check_transfer_destination(conn, "nobody"));
  for (auto id : {"K", "R"}) {
    auto r = check_transfer_destination(conn, id);
    ASSERT_FALSE(r);
    // The text is fixed: R is named Credito, yet the message still says Cartao.
    EXPECT_EQ(r.error().text,
              "Conta Cartao so pode receber transferencia pelo fluxo de Pagamento de Fatura.");
  }
}

}  // namespace
}  // namespace morva::testing
