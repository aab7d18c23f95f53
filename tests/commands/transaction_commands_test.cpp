// Entering, editing, deleting and listing transactions through the real
// dispatcher, JSON in and out, on a database made by start-up.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"
#include "commands/transactions/ledger.hpp"
#include "ledger_fixture.hpp"

namespace morva::testing {
namespace {

// Drives the transaction commands by name with JSON arguments, then checks both the reply and what
// was left in the database. The fixture adds four accounts to the database its base class
// prepares. Static builders make the inputs, while create and create_error send new entries. The
// two balances and a text dump of the table show the effect, so a test can tell a wrong reply from
// a wrong write. Rows that the commands would not produce themselves are put in directly with SQL
// or put_row.
class TransactionCommandTest : public CardCommandTest {
 protected:
  void SetUp() override {
    CardCommandTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the accounts would be added to a half-built fixture.
    if (HasFatalFailure()) return;
    add_account("A", "Conta A");
    add_account("B", "Conta B");
    // K and R exist to be refused as transfer destinations, one for each credit type. The balance
    // checks look at A and B.
    add_account("K", "Cartao", "credit_card");
    add_account("R", "Credito", "credit");
  }

  std::string balances() {
    return std::to_string(balance("A")) + " " + std::to_string(balance("B"));
  }

  // The default date is the tests' current day, so a confirmed entry moves the balance at once.
  // Amounts here are whole cents.
  static Json entry(const std::string& type, int64_t amount, const std::string& date = "2025-03-10",
                    const std::string& account = "A") {
    return {{"account_id", account},    {"transaction_type", type}, {"amount_cents", amount},
            {"description", "Mercado"}, {"category", "cat-food"},   {"date", date}};
  }
  static Json transfer(int64_t amount, const std::string& to = "B",
                       const std::string& date = "2025-03-10") {
    // Starts from a plain entry so that a transfer differs from it by type and destination alone.
    // The sending account stays A.
    auto j = entry("transfer", amount, date);
    j["transfer_destination_account_id"] = to;
    return j;
  }
  Json create(Json input) { return ok("create_transaction", {{"input", std::move(input)}}); }
  std::string create_error(Json input) {
    return error("create_transaction", {{"input", std::move(input)}});
  }
  // An edit takes other keys than an entry: type for transaction_type, category_id for category,
  // and amount as a decimal in currency units, so 12.5 stands for 1250 cents.
  static Json edit(const std::string& id, const std::string& account, const std::string& type,
                   double amount, Json destination = nullptr,
                   const std::string& date = "2025-03-10") {
    return {{"id", id},
            {"account_id", account},
            {"category_id", "cat-food"},
            {"type", type},
            {"amount", amount},
            {"date", date},
            {"description", "Editada"},
            {"transfer_destination_account_id", destination}};
  }
  // "id-or-L account type amount dest link role" per row, by account then role.
  std::vector<std::string> rows(const std::string& link = "") {
    std::vector<std::string> out;
    // Link ids are generated at run time, so the query replaces the given link with L, and the id
    // made of that link plus __in with L__in. Expected rows can then be written as fixed text.
    // Null columns print as a dash, and the status and date close each line.
    auto r = conn.for_each(
        "SELECT CASE WHEN id = ?1 || '__in' THEN 'L__in' ELSE id END, account_id, type, "
        "amount_cents, ifnull(transfer_destination_account_id, '-'), "
        "CASE WHEN transfer_link_id = ?1 THEN 'L' ELSE ifnull(transfer_link_id, '-') END, "
        "ifnull(transfer_role, '-'), status, date FROM transactions ORDER BY account_id, "
        "transfer_role, id",
        [&](const db::Row& row) {
          out.push_back(row.text(0) + " " + row.text(1) + " " + row.text(2) + " " +
                        std::to_string(row.i64(3)) + " " + row.text(4) + " " + row.text(5) + " " +
                        row.text(6) + " " + row.text(7) + " " + row.text(8));
        },
        link);
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }
};

TEST_F(TransactionCommandTest, IncomeAndExpenseEntry) {
  // The amount goes in negative and comes back as 1000: the type decides the direction, and the
  // balance falls by 1000 rather than rising.
  auto rec = create(entry("expense", -1000));
  ASSERT_TRUE(rec.is_object());
  // Pins the number of fields in the reply, so adding or dropping one has to be reflected here.
  EXPECT_EQ(rec.size(), 21u);
  EXPECT_EQ(rec["transaction_type"], "expense");
  EXPECT_EQ(rec["amount_cents"], 1000);
  EXPECT_EQ(rec["status"], "confirmed");
  // The reply to a create leaves these fields null, although reading the same row back below gives
  // a recurrence type and an account name.
  EXPECT_TRUE(rec["recurrence_type"].is_null());
  EXPECT_TRUE(rec["account_name"].is_null());
  EXPECT_TRUE(rec["transfer_link_id"].is_null());
  const std::string id = rec["id"];
  // Date, creation time and id are joined in that order, so comparing keys as text sorts by date
  // first and uses the other two to break ties.
  EXPECT_EQ(rec["display_order_key"],
            "2025-03-10|" + rec["created_at"].get<std::string>() + "|" + id);
  EXPECT_EQ(balance("A"), -1000);

  create(entry("income", 300, "2025-03-11"));  // tomorrow: no effect yet
  // This one is dated today, so its pending status alone keeps it out of the balance.
  auto pending = entry("income", 50);
  pending["status"] = "pending";
  create(pending);
  EXPECT_EQ(balance("A"), -1000);

  auto stored = ok("get_transactions_by_ids", {{"ids", {id}}});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["recurrence_type"], "single");
  EXPECT_EQ(stored[0]["account_name"], "Conta A");
  EXPECT_EQ(stored[0]["category"], "cat-food");
}

TEST_F(TransactionCommandTest, EntryRefusals) {
  // The trigger makes the insert itself fail for one description, which shows what remains when an
  // entry breaks off in the middle of its writes.
  exec(
      "CREATE TRIGGER refuse_falha BEFORE INSERT ON transactions WHEN NEW.description = 'falha' "
      "BEGIN SELECT RAISE(ABORT, 'gravacao recusada'); END");
  // The same bad type is refused in two places. Dated today it is stopped with the command's own
  // message, while dated tomorrow, when no balance is due, it gets as far as the table's CHECK
  // constraint.
  auto bad_today = entry("gift", 100);
  auto bad_tomorrow = entry("gift", 100, "2025-03-11");
  // One cent above the limit; the last lines of the test enter the limit itself.
  auto too_big = entry("income", 1'000'000'000'001);
  auto failing = entry("expense", 700);
  failing["description"] = "falha";
  auto card = transfer(100, "K");
  auto credit = transfer(100, "R");
  // Uses the key that an edit expects, which an entry must reject as a missing field rather than
  // accept under another name.
  auto wrong_key = entry("income", 1);
  wrong_key.erase("transaction_type");
  wrong_key["type"] = "income";
  const std::pair<Json, std::string> cases[] = {
      {bad_today, "Tipo inválido"},
      {bad_tomorrow, "CHECK constraint failed: type IN ('income','expense','transfer')"},
      {too_big, "Valor acima do limite permitido"},
      {failing, "gravacao recusada"},  // the balance adjustment goes with the row
      {card, "Conta Cartao so pode receber transferencia pelo fluxo de Pagamento de Fatura."},
      {credit, "Conta Cartao so pode receber transferencia pelo fluxo de Pagamento de Fatura."},
      {entry("income", 1, "2025-03-10", "nobody"), "FOREIGN KEY constraint failed"},
  };
  for (const auto& [input, text] : cases) EXPECT_EQ(create_error(input), text) << input.dump();
  EXPECT_EQ(error("create_transaction", {{"input", wrong_key}}),
            "invalid args `input` for command `create_transaction`: missing field "
            "`transaction_type`");
  // Checked after the whole run of refusals, so a row or balance change left behind by any one of
  // them would show up here.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(balance("A"), 0);
  create(entry("income", 1'000'000'000'000));  // the bound itself is accepted
  EXPECT_EQ(balance("A"), 1'000'000'000'000);
}

TEST_F(TransactionCommandTest, TransferEntryWritesALinkedPair) {
  auto rec = create(transfer(500));
  EXPECT_EQ(rec["transaction_type"], "transfer");
  EXPECT_EQ(rec["transfer_role"], "out");
  EXPECT_EQ(rec["transfer_destination_account_id"], "B");
  const std::string link = rec["transfer_link_id"];
  ASSERT_EQ(link.size(), 36u);
  EXPECT_NE(link, rec["id"].get<std::string>());
  // Both rows hold the positive amount 500; the role says which side pays. Each row names the
  // other's account as its destination, and the receiving row's id is the link plus __in.
  EXPECT_EQ(rows(link),
            (std::vector<std::string>{
                rec["id"].get<std::string>() + " A transfer 500 B L out confirmed 2025-03-10",
                "L__in B transfer 500 A L in confirmed 2025-03-10"}));
  EXPECT_EQ(balances(), "-500 500");

  // To its own account: one row, no destination, only A moves.
  // Rows removed behind the commands' back: settle them as start-up would,
  // since a write recomputes only the accounts it touches.
  exec("DELETE FROM transactions");
  ASSERT_TRUE(transactions::recompute_account_balances(conn));
  auto self = create(transfer(200, "A"));
  EXPECT_TRUE(self["transfer_link_id"].is_null());
  EXPECT_EQ(rows(), (std::vector<std::string>{self["id"].get<std::string>() +
                                              " A transfer 200 - - - confirmed 2025-03-10"}));
  EXPECT_EQ(balances(), "-200 0");
}

TEST_F(TransactionCommandTest, TransferAdoptsAReconcileCandidate) {
  // Entered two days before the transfer, so that adopting it has to change its date as well as
  // its link.
  auto income = create(entry("income", 500, "2025-03-08", "B"));
  const std::string income_id = income["id"];
  auto other = create(entry("income", 499, "2025-03-08", "B"));

  // The candidate is one cent off the transfer's 500, which is enough to refuse it. The count of 2
  // then shows that no sending row was left behind.
  auto wrong = transfer(500);
  wrong["reconcile_transaction_id"] = other["id"];
  EXPECT_EQ(create_error(wrong), "Transacao candidata nao encontrada ou ja vinculada");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);

  auto adopt = transfer(500);
  adopt["reconcile_transaction_id"] = income_id;
  auto rec = create(adopt);
  const std::string link = rec["transfer_link_id"];
  // Two incomes plus the new sending row: the adopted income serves as the receiving side, so no
  // __in row is added.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 3);
  // The adopted row keeps its own id, so a receiving row can't always be found by the __in suffix.
  // It takes the transfer's link and its date.
  EXPECT_EQ(text("SELECT transfer_role || ' ' || transfer_link_id || ' ' || date FROM "
                 "transactions WHERE id = '" +
                 income_id + "'"),
            "in " + link + " 2025-03-10");
  // B holds 500 + 499 = 999. The adopted income was already counted there, so the transfer takes
  // 500 from A without adding to B again.
  EXPECT_EQ(balances(), "-500 999");
  // Already linked now.
  EXPECT_EQ(create_error(adopt), "Transacao candidata nao encontrada ou ja vinculada");
}

TEST_F(TransactionCommandTest, EditingATransferIntoAnExpenseAndBack) {
  auto rec = create(transfer(500));
  const std::string id = rec["id"];
  const std::string link = rec["transfer_link_id"];

  EXPECT_EQ(
      ok("update_transaction", {{"input", edit(id, "A", "transfer", 12.5, "B", "2025-03-09")}}),
      true);
  // The edit reaches both rows: 12.5 becomes 1250 cents on each side, the date moves on both, and
  // the link stays the same.
  EXPECT_EQ(rows(link),
            (std::vector<std::string>{id + " A transfer 1250 B L out confirmed 2025-03-09",
                                      "L__in B transfer 1250 A L in confirmed 2025-03-09"}));
  EXPECT_EQ(balances(), "-1250 1250");

  ok("update_transaction", {{"input", edit(id, "A", "expense", 3)}});
  // Turning the transfer into an expense removes the receiving row and clears the destination,
  // link and role of the one that stays, which keeps its id.
  EXPECT_EQ(rows(), (std::vector<std::string>{id + " A expense 300 - - - confirmed 2025-03-10"}));
  EXPECT_EQ(balances(), "-300 0");

  // Set before the edit so that the creation time of the row it adds is known: 13:00 at -03:00 is
  // stored as 16:00 UTC.
  clock::set_start(*clock::parse_rfc3339("2025-03-10T13:00:00-03:00"));
  ok("update_transaction", {{"input", edit(id, "A", "transfer", 4, "B")}});
  const std::string link2 =
      text("SELECT transfer_link_id FROM transactions WHERE id = '" + id + "'");
  // Going back to a transfer makes a new link instead of reviving the first one, and a new
  // receiving row is named after it.
  EXPECT_NE(link2, link);
  EXPECT_EQ(rows(link2),
            (std::vector<std::string>{id + " A transfer 400 B L out confirmed 2025-03-10",
                                      "L__in B transfer 400 A L in confirmed 2025-03-10"}));
  EXPECT_EQ(
      text("SELECT substr(created_at, 1, 16) FROM transactions WHERE id = '" + link2 + "__in'"),
      "2025-03-10T16:00");
  EXPECT_EQ(balances(), "-400 400");
}

TEST_F(TransactionCommandTest, EditingTheReceivingRowKeepsItReceiving) {
  auto rec = create(transfer(500));
  const std::string id = rec["id"];
  const std::string link = rec["transfer_link_id"];
  // The input is addressed to the receiving row but gives the accounts from the sender's side, A
  // to B. The row must still stay on B in its receiving role.
  auto input = edit(link + "__in", "A", "transfer", 7, "B");
  input["status"] = "pending";
  EXPECT_EQ(ok("update_transaction", {{"input", input}}), true);
  EXPECT_EQ(rows(link),
            (std::vector<std::string>{id + " A transfer 700 B L out pending 2025-03-10",
                                      "L__in B transfer 700 A L in pending 2025-03-10"}));
  // Pending reaches both rows, so the 500 counted earlier is withdrawn from both accounts.
  EXPECT_EQ(balances(), "0 0");
}

TEST_F(TransactionCommandTest, ReceivingRowWithoutItsSenderGetsOneOnEdit) {
  // A receiving row left alone (its sender removed elsewhere) holds the
  // link's own id; the edit gives it a sending partner instead of failing.
  put_row(conn, {.id = "L9__in",
                 .account = "B",
                 .type = "transfer",
                 .amount = 100,
                 .destination = "A",
                 .link = "L9",
                 .role = "in"});
  EXPECT_EQ(ok("update_transaction", {{"input", edit("L9__in", "A", "transfer", 2, "B")}}), true);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE transfer_link_id = 'L9'"), 2);
  // The added partner sits on the sending account under the existing link L9 and has the edited
  // amount, 2 units as 200 cents.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE transfer_link_id = 'L9' AND "
                  "transfer_role = 'out' AND account_id = 'A' AND amount_cents = 200"),
            1);
  EXPECT_EQ(balances(), "-200 200");
}

TEST_F(TransactionCommandTest, UpdateAmountsCategoryAndFailures) {
  auto id = create(entry("income", 100))["id"].get<std::string>();
  // 0.015 units are 1.5 cents, which are stored as 2. With category_id left out, the row moves
  // from cat-food to cat-other.
  auto input = edit(id, "A", "income", 0.015);
  input.erase("category_id");
  ok("update_transaction", {{"input", input}});
  EXPECT_EQ(text("SELECT amount_cents || ' ' || category FROM transactions"), "2 cat-other");
  // The sign is dropped on edits too: an income of -12.5 raises the balance to 1250.
  input["amount"] = -12.5;
  ok("update_transaction", {{"input", input}});
  EXPECT_EQ(balance("A"), 1250);
  // In cents this is 1'000'000'000'001, one above the same limit that entries have.
  input["amount"] = 10000000000.01;
  EXPECT_EQ(error("update_transaction", {{"input", input}}), "Valor acima do limite permitido");
  input["amount"] = 1;
  input["id"] = "nope";
  EXPECT_EQ(error("update_transaction", {{"input", input}}), "Query returned no rows");
  input["id"] = id;
  input["type"] = "transfer";
  input["transfer_destination_account_id"] = "K";
  EXPECT_EQ(error("update_transaction", {{"input", input}}),
            "Conta Cartao so pode receber transferencia pelo fluxo de Pagamento de Fatura.");
  input["type"] = "gift";
  // Clears the card destination so that the unknown type is the one thing left to refuse.
  input["transfer_destination_account_id"] = nullptr;
  EXPECT_EQ(error("update_transaction", {{"input", input}}),
            "CHECK constraint failed: type IN ('income','expense','transfer')");
  // After four refused edits the row still has the values of the last accepted one.
  EXPECT_EQ(text("SELECT amount_cents || ' ' || type FROM transactions"), "1250 income");
  // A rewrite with the stored values still counts the row it matched.
  input = edit(id, "A", "income", 12.5);
  // This first edit still changes the category back to cat-food; the second one writes identical
  // values and must report true all the same.
  ok("update_transaction", {{"input", input}});
  EXPECT_EQ(ok("update_transaction", {{"input", input}}), true);
}

TEST_F(TransactionCommandTest, DeleteRemovesThePairOrTheRow) {
  auto pair = create(transfer(500));
  auto plain = create(entry("expense", 100));
  // Deleting an unknown id succeeds with a null reply and leaves the table as it was, unlike an
  // edit, which reports an error.
  EXPECT_TRUE(ok("delete_transaction", {{"id", "nope"}}).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 3);
  // Naming the receiving row removes its sender as well, and both balances drop the transfer,
  // leaving the expense of 100.
  ok("delete_transaction", {{"id", pair["transfer_link_id"].get<std::string>() + "__in"}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
  EXPECT_EQ(balances(), "-100 0");
  ok("delete_transaction", {{"id", plain["id"]}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(balances(), "0 0");
}

TEST_F(TransactionCommandTest, UnreadableLinkIsReportedNotGuessed) {
  auto pair = create(transfer(500));
  const std::string id = pair["id"];
  // A blob stays a blob in a text column, so reading the link as text fails. Were it taken for no
  // link, the delete would remove one row and strand its partner.
  exec("UPDATE transactions SET transfer_link_id = x'41' WHERE id = '" + id + "'");
  EXPECT_EQ(error("delete_transaction", {{"id", id}}),
            "Invalid column type Blob at index: 0, name: transfer_link_id");
  EXPECT_EQ(error("get_linked_transactions", {{"id", id}}),
            "Invalid column type Blob at index: 0, name: transfer_link_id");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
}

TEST_F(TransactionCommandTest, ListsAndLookups) {
  EXPECT_EQ(ok("get_transactions_count"), 0);
  // 105 rows overrun the default page of 100 by five. The remainders by 2 and 3 mix dates and
  // creation times, and many rows share both, so the id has to settle their order.
  for (int i = 0; i < 105; ++i)
    put_row(conn,
            {.id = "r" + std::to_string(1000 + i),
             .date = i % 2 ? "2025-03-02" : "2025-03-01",
             .created_at = i % 3 ? "2025-03-01T10:00:00+00:00" : "2025-03-01T11:00:00+00:00"});
  EXPECT_EQ(ok("get_transactions_count"), 105);
  auto page = ok("get_transactions");
  ASSERT_EQ(page.size(), 100u);
  std::vector<std::string> keys;
  for (const auto& r : page) keys.push_back(r["display_order_key"]);
  // Walking the page backwards must give ascending keys, so the list itself runs from the newest
  // to the oldest.
  EXPECT_TRUE(std::is_sorted(keys.rbegin(), keys.rend()));
  EXPECT_EQ(ok("get_transactions", {{"limit", 10}, {"offset", 100}}).size(), 5u);
  // An explicit null works like a missing argument and gives the default page of 100.
  EXPECT_EQ(ok("get_transactions", {{"limit", nullptr}, {"offset", nullptr}}).size(), 100u);
  // A negative LIMIT means no limit in SQLite, so the whole table comes back.
  EXPECT_EQ(ok("get_transactions", {{"limit", -1}}).size(), 105u);
  EXPECT_EQ(error("get_transactions", {{"limit", 1.5}}),
            "invalid args `limit` for command `get_transactions`: invalid type: floating point "
            "`1.5`, expected i64");

  auto pair = create(transfer(500));
  const std::string out = pair["id"];
  const std::string in = pair["transfer_link_id"].get<std::string>() + "__in";
  // Either id of the pair finds both rows, with the sending one first whichever was asked for.
  for (const auto& id : {out, in}) {
    auto linked = ok("get_linked_transactions", {{"id", id}});
    ASSERT_EQ(linked.size(), 2u);
    EXPECT_EQ(linked[0]["id"], out);
    EXPECT_EQ(linked[1]["id"], in);
  }
  // A row without a link comes back alone rather than as an error.
  EXPECT_EQ(ok("get_linked_transactions", {{"id", "r1000"}}).size(), 1u);
  EXPECT_EQ(error("get_linked_transactions", {{"id", "nope"}}), "Query returned no rows");
  EXPECT_EQ(ok("get_transactions_by_ids", {{"ids", Json::array()}}), Json::array());
  // The reply follows the order of the request and repeats duplicates, so three ids give three
  // records with r1001 in the middle.
  auto two = ok("get_transactions_by_ids", {{"ids", {in, "r1001", in}}});
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[1]["id"], "r1001");
  // One unknown id fails the whole request; the row that does exist isn't returned on its own.
  EXPECT_EQ(error("get_transactions_by_ids", {{"ids", {"r1000", "nope"}}}),
            "Query returned no rows");
}

TEST_F(TransactionCommandTest, TransferCandidatesOrderAndLimit) {
  const char* dates[] = {"2024-05-20", "2024-05-09", "2024-05-11", "2024-05-10"};
  int n = 0;
  for (auto d : dates)
    put_row(conn, {.id = "c" + std::to_string(n++),
                   .account = "B",
                   .type = "income",
                   .amount = 2500,
                   .date = d});
  // This row and the next two each miss one condition: it already has a link, the second is on
  // another account, and the third is one cent off.
  put_row(conn,
          {.id = "linked", .account = "B", .amount = 2500, .date = "2024-05-10", .link = "LX"});
  put_row(conn, {.id = "other", .account = "A", .amount = 2500, .date = "2024-05-10"});
  put_row(conn, {.id = "amount", .account = "B", .amount = 2501, .date = "2024-05-10"});
  auto ids = [&](Json args) {
    std::vector<std::string> out;
    for (const auto& c : ok("list_transfer_candidates", std::move(args))) out.push_back(c["id"]);
    return out;
  };
  // With a date given, the nearest comes first: c3 is 0 days away, c2 and c1 are both 1, and c0 is
  // 10. The later date wins the tie. The negative amount matches rows that store 2500.
  EXPECT_EQ(ids({{"accountId", "B"}, {"amountCents", -2500}, {"date", "2024-05-10"}}),
            (std::vector<std::string>{"c3", "c2", "c1", "c0"}));
  // Without a date the order is simply newest first: the 20th, 11th, 10th and 9th.
  EXPECT_EQ(ids({{"accountId", "B"}, {"amountCents", 2500}}),
            (std::vector<std::string>{"c0", "c2", "c3", "c1"}));
  EXPECT_EQ(
      ids({{"accountId", "B"}, {"amountCents", 2500}, {"date", "2024-05-10"}, {"excludeId", "c3"}}),
      (std::vector<std::string>{"c2", "c1", "c0"}));
  auto first = ok("list_transfer_candidates", {{"accountId", "B"}, {"amountCents", 2500}})[0];
  EXPECT_EQ(first, Json::parse(R"({"id":"c0","account_id":"B","account_name":"Conta B",
      "type":"income","amount_cents":2500,"date":"2024-05-20","description":"Linha",
      "status":"confirmed","transfer_role":null})"));
  // Thirty rows match, and the reply stops at 25.
  for (int i = 0; i < 30; ++i)
    put_row(conn, {.id = "m" + std::to_string(i), .account = "A", .amount = 77});
  EXPECT_EQ(ok("list_transfer_candidates", {{"accountId", "A"}, {"amountCents", 77}}).size(), 25u);
}

}  // namespace
}  // namespace morva::testing
