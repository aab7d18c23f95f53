// Card rows, categories, invoice payments and remote removals through the
// real dispatcher: invoice totals kept right as rows arrive, move and go,
// what each removal takes with it or refuses, and the payment list.
#include <gtest/gtest.h>

#include "sync_fixture.hpp"

namespace morva::testing {
namespace {

using Json = dispatch::Json;

// Adds one credit card with a March and an April invoice to the bank accounts of SyncTest. The
// tests lean on one rule: at the start each invoice's stored total equals the sum of its rows,
// 12000 for i3 and 0 for i4. A test that inserts rows through the helpers instead of a command
// must keep that rule itself wherever it goes on to check a total.
class SyncCardRowsTest : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    // A fatal assertion in the base set-up leaves only that function, so the failure has to be
    // asked for here; going on would insert rows into a database that may not exist.
    if (HasFatalFailure()) return;
    add_account("K", "Visa", "credit_card");
    add_card("c", "Visa", 5, 15, "A");
    // No WHERE is needed while c is the only card in the database.
    exec("UPDATE cards SET credit_card_account_id = 'K'");
    add_invoice("i3", "c", "2025-03", "open", 0, "2025-03-15");
    add_invoice("i4", "c", "2025-04", "open", 0, "2025-04-15");
    add_purchase("p0", "c", "i3", 12000, "2025-02-20");
    // The invoice went in with a total of 0, so p0's 12000 is written by hand. Without it the
    // first expected totals below would not follow from a consistent start.
    exec("UPDATE card_invoices SET total_cents = 12000 WHERE id = 'i3'");
  }
  // Reads the stored total and not a sum over the rows, so a command that fails to re-total an
  // invoice shows up here as a stale number.
  int64_t total(const std::string& invoice) {
    return count("SELECT total_cents FROM card_invoices WHERE id = '" + invoice + "'");
  }
  // Builds the complete arguments of apply_synced_card_transaction, input key included. Every
  // field but the id, invoice and amount is fixed, so sending the same id again with another
  // invoice is purely a move.
  static Json row(const std::string& id, Json invoice, int64_t amount) {
    return {{"input",
             {{"id", id},
              {"card_id", "c"},
              {"invoice_id", std::move(invoice)},
              {"amount_cents", amount},
              {"date", "2025-03-01"},
              {"created_at", "2025-03-01T00:00:00Z"}}}};
  }
};

TEST_F(SyncCardRowsTest, CardRowDefaultsAndInstallmentNumbers) {
  // Only the two ids are sent, so each column read back below is a default: no invoice, an empty
  // description, category Outros, amount 0, today's date and installment 1 of 1.
  ok("apply_synced_card_transaction", {{"input", {{"id", "n"}, {"card_id", "c"}}}});
  EXPECT_EQ(cell("card_transactions", "n",
                 "ifnull(invoice_id, '-') || '|' || description || '|' || category || '|' || "
                 "amount_cents || '|' || date || '|' || installment_current || '/' || "
                 "installment_total || '|' || ifnull(installment_group_id, '-') || '|' || "
                 "ifnull(fitid, '-') || '|' || ifnull(notes, '-') || '|' || status || '|' || "
                 "recurrence_months || '|' || substr(created_at, 1, 13)"),
            "-||Outros|0|2025-03-10|1/1|-|-|-|pending|0|2025-03-10T15");
  // Each part is raised to at least 1 on its own: 0 and -2 become 1, and a null current with a
  // total of 0 gives 1/1. The two are not checked against each other, so 5 of 2 is stored as sent.
  // The fields are Json so that null can be a case.
  const struct {
    Json current, total;
    std::string stored;
  } cases[] = {
      {0, 1, "1/1"}, {-2, 12, "1/12"}, {3, 12, "3/12"}, {5, 2, "5/2"}, {nullptr, 0, "1/1"}};
  // All cases reuse row n, so from the first one on it is the update path that is tested, not the
  // insert.
  for (const auto& c : cases) {
    ok("apply_synced_card_transaction", {{"input",
                                          {{"id", "n"},
                                           {"card_id", "c"},
                                           {"installment_current", c.current},
                                           {"installment_total", c.total}}}});
    EXPECT_EQ(cell("card_transactions", "n", "installment_current || '/' || installment_total"),
              c.stored);
  }
  // A later document without status or category resets both; creation stays.
  exec(
      "UPDATE card_transactions SET status = 'reconciled', category = 'Mercado', "
      "recurrence_months = 2, created_at = 'old' WHERE id = 'n'");
  // The blank description is stored as empty text, and the sent created_at "new" loses to the
  // stored "old". recurrence_months stays at 2 because the document does not set that column.
  ok("apply_synced_card_transaction",
     {{"input", {{"id", "n"}, {"card_id", "c"}, {"description", "   "}, {"created_at", "new"}}}});
  EXPECT_EQ(cell("card_transactions", "n",
                 "status || '|' || category || '|' || description || '|' || created_at || '|' "
                 "|| recurrence_months"),
            "pending|Outros||old|2");
  // 2147483648 is one more than the largest 32-bit signed integer, so the arguments are refused
  // while being read, before any row is touched.
  EXPECT_EQ(error("apply_synced_card_transaction",
                  {{"input", {{"id", "n"}, {"card_id", "c"}, {"installment_total", 2147483648}}}}),
            "invalid args `input` for command `apply_synced_card_transaction`: invalid value: "
            "integer `2147483648`, expected i32");
}

TEST_F(SyncCardRowsTest, InvoiceTotalsFollowRowsInAndOut) {
  // A negative amount is a credit and lowers the total: 12000 - 5000 = 7000. It must not be booked
  // as an advance payment as well, which is why that column is checked to stay 0.
  ok("apply_synced_card_transaction", row("cr", "i3", -5000));
  EXPECT_EQ(total("i3"), 7000);
  EXPECT_EQ(count("SELECT advance_payment_cents FROM card_invoices WHERE id = 'i3'"), 0);

  // Moved to another invoice: both totals are right.
  ok("apply_synced_card_transaction", row("cr", " i4 ", -5000));
  // i3 is back to p0 alone, and i4 goes negative, as totals are not held at zero. The command has
  // to re-total the invoice the row was in before the write as well as the one it is in now; the
  // padded id also shows that invoice ids are trimmed.
  EXPECT_EQ(total("i3"), 12000);
  EXPECT_EQ(total("i4"), -5000);
  // Unfiled: the invoice it left is re-totalled too.
  ok("apply_synced_card_transaction", row("cr", "  ", -5000));
  EXPECT_EQ(total("i4"), 0);
  // A blank invoice id is stored as NULL, not as an empty string, which would name no invoice.
  EXPECT_EQ(cell("card_transactions", "cr", "invoice_id"), "NULL");

  // An installment purchase: one row per month's invoice.
  for (int k = 1; k <= 2; ++k) {
    Json doc = row("inst" + std::to_string(k), k == 1 ? "i3" : "i4", 3000);
    // update merges these keys into the input object that row built, so the ids, amount and dates
    // stay as they were.
    doc["input"].update(
        {{"installment_current", k}, {"installment_total", 2}, {"installment_group_id", "g"}});
    ok("apply_synced_card_transaction", doc);
  }
  // p0's 12000 plus the first installment's 3000; i4 holds just the second one, since the unfiled
  // credit no longer counts anywhere.
  EXPECT_EQ(total("i3"), 15000);
  EXPECT_EQ(total("i4"), 3000);

  const auto before = snapshot();
  // One document names an invoice that does not exist and the other a card that does not exist;
  // each reference is enough to refuse the row.
  for (const Json& args : {row("x", "ghost", 1), Json{{"input", {{"id", "x"}, {"card_id", "no"}}}}})
    EXPECT_EQ(error("apply_synced_card_transaction", args), "FOREIGN KEY constraint failed");
  // A total that would overflow is refused before anything is written.
  EXPECT_EQ(error("apply_synced_card_transaction", row("x", "i3", INT64_MAX)),
            "Valor acima do limite permitido");
  // One comparison covers all three refusals: neither a row x nor a changed total may be left
  // behind by any of them.
  EXPECT_EQ(snapshot(), before);
}

// Type and product are compared exactly, without trimming, and anything else falls back to expense
// and transactions; color and parent are trimmed and fall back when blank. Bank transactions
// differ here, as their type is trimmed first.
TEST_F(SyncCardRowsTest, CategoryDefaultsAndExactWhitelists) {
  ok("apply_synced_category", {{"input", {{"id", "k"}, {"name", "Casa"}}}});
  EXPECT_EQ(cell("categories", "k",
                 "name || '|' || type || '|' || color || '|' || icon || '|' || product || '|' || "
                 "ifnull(parent_id, '-')"),
            "Casa|expense|#94a3b8|circle|transactions|-");
  // The cases run in order on the same row k, so each must also undo the one before: the last
  // finds color #fff and parent p stored and has to bring back the default color and a NULL
  // parent. The parent is not looked up: k may name itself, and p is accepted though no such
  // category is added.
  const struct {
    Json fields;
    std::string stored;  // type product color parent
  } cases[] = {
      {{{"type", "Income"}, {"product", "Cards"}}, "expense transactions #94a3b8 -"},
      {{{"type", " both"}, {"product", "cards "}}, "expense transactions #94a3b8 -"},
      {{{"type", "both"}, {"product", "loans"}, {"parent_id", "k"}}, "both loans #94a3b8 k"},
      {{{"type", "income"}, {"product", "cards"}, {"color", " #fff "}, {"parent_id", " p "}},
       "income cards #fff p"},
      {{{"color", "   "}, {"parent_id", "   "}}, "expense transactions #94a3b8 -"},
  };
  for (const auto& c : cases) {
    // An empty name is accepted too; the refusals in this test come from the shape of the document
    // and not from its values.
    Json doc = {{"id", "k"}, {"name", ""}};
    doc.update(c.fields);
    ok("apply_synced_category", {{"input", doc}});
    EXPECT_EQ(cell("categories", "k",
                   "type || ' ' || product || ' ' || color || ' ' || ifnull(parent_id, '-')"),
              c.stored)
        << c.fields;
  }
  // A document may also come as an array of its fields in order, but then all 7 must be present; 3
  // are refused even though the rest could have taken defaults.
  EXPECT_EQ(error("apply_synced_category", {{"input", Json::array({"k", "K", nullptr})}}),
            "invalid args `input` for command `apply_synced_category`: invalid length 3, "
            "expected struct SyncedCategoryInput with 7 elements");
}

// The smallest payment document the command takes, without the payload key around it, so that
// callers can merge more fields in before wrapping it.
Json payment(const std::string& id) {
  return {{"id", id}, {"invoice_id", "i3"}, {"account_id", "A"}};
}

TEST_F(SyncCardRowsTest, InvoicePaymentsAreWrittenListedAndRemoved) {
  EXPECT_EQ(ok("get_all_invoice_payments"), Json::array());
  // With only its ids sent, the payment gets amount 0, today's date, unpaid, no linked transaction
  // and the current time, as read back below.
  ok("upsert_invoice_payment", {{"payload", payment("ip1")}});
  auto listed = ok("get_all_invoice_payments");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["amount_cents"], 0);
  EXPECT_EQ(listed[0]["payment_date"], "2025-03-10");
  EXPECT_EQ(listed[0]["is_paid"], false);
  EXPECT_TRUE(listed[0]["transaction_id"].is_null());
  EXPECT_EQ(std::string(listed[0]["created_at"]).substr(0, 13), "2025-03-10T15");

  // The bank row must exist before ip1 names it, as transaction_id is a foreign key.
  add_bank_row("bill", "A", "expense", 12000, "2025-03-05", std::nullopt);
  const struct {
    const char* id;
    Json fields;
  } docs[] = {
      {"ip1",
       {{"amount_cents", 12000},
        {"payment_date", "2025-03-05"},
        {"is_paid", 7},
        {"transaction_id", " bill "},
        {"updated_at", "u1"},
        {"created_at", "c1"}}},
      {"ip2", {{"payment_date", "2025-03-15"}, {"is_paid", 1}, {"created_at", "c2"}}},
      {"ip3", {{"payment_date", "2025-02-28"}, {"amount_cents", 5}, {"created_at", "c3"}}},
  };
  // ip1 is already stored and is rewritten by its document, while ip2 and ip3 are new. The padded
  // " bill " is trimmed before it is looked up, and an is_paid of 7 is listed as true.
  for (const auto& d : docs) {
    Json doc = payment(d.id);
    doc.update(d.fields);
    ok("upsert_invoice_payment", {{"payload", doc}});
  }
  // Neither column is among the document's fields, so they are filled directly to show further
  // down that a later upsert leaves them alone.
  exec("UPDATE invoice_payments SET notes = 'n', paid_at = 'p' WHERE id = 'ip1'");
  listed = ok("get_all_invoice_payments");
  ASSERT_EQ(listed.size(), 3u);
  // The newest payment date comes first: 2025-03-15, 2025-03-05, 2025-02-28. The order in which
  // the rows were written, ip1 first, plays no part.
  EXPECT_EQ(listed[0]["id"], "ip2");
  EXPECT_EQ(listed[1]["id"], "ip1");
  EXPECT_EQ(listed[2]["id"], "ip3");
  // Fields in the record's order.
  const std::string head =
      R"([{"id":"ip2","invoice_id":"i3","account_id":"A","amount_cents":0,)"
      R"("payment_date":"2025-03-15","is_paid":true,"transaction_id":null,"updated_at":")";
  // Key order is checked on the raw response text. The prefix stops where the value of updated_at
  // begins, because ip2 sent none and its time comes from the clock.
  EXPECT_EQ(call("get_all_invoice_payments").body.substr(0, head.size()), head);
  EXPECT_EQ(listed[1]["amount_cents"], 12000);
  EXPECT_EQ(listed[1]["updated_at"], "u1");
  EXPECT_EQ(listed[1]["is_paid"], true);
  EXPECT_EQ(listed[1]["transaction_id"], "bill");
  EXPECT_EQ(listed[2]["is_paid"], false);

  // A later document without a link clears it; creation, notes and paid_at stay.
  Json later = payment("ip1");
  // A null date counts as missing and becomes today. The amount and the paid flag are left out as
  // well, so they go back to 0 rather than keeping 12000 and paid.
  later.update({{"payment_date", nullptr}, {"created_at", "c9"}});
  ok("upsert_invoice_payment", {{"payload", later}});
  EXPECT_EQ(cell("invoice_payments", "ip1",
                 "ifnull(transaction_id, '-') || '|' || payment_date || '|' || is_paid || '|' || "
                 "amount_cents || '|' || notes || '|' || paid_at || '|' || "
                 "(created_at <> 'c9')"),
            "-|2025-03-10|0|0|n|p|1");

  // What the list gives is not what the upsert takes: the flag is a boolean there.
  const auto before = snapshot();
  EXPECT_EQ(error("upsert_invoice_payment", {{"payload", listed[0]}}),
            "invalid args `payload` for command `upsert_invoice_payment`: invalid type: boolean "
            "`true`, expected i32");
  // One document for each foreign key: the invoice, the account and the linked transaction.
  for (const Json& doc :
       {Json{{"id", "x"}, {"invoice_id", "ghost"}, {"account_id", "A"}},
        Json{{"id", "x"}, {"invoice_id", "i3"}, {"account_id", "ghost"}},
        Json{{"id", "x"}, {"invoice_id", "i3"}, {"account_id", "A"}, {"transaction_id", "no"}}})
    EXPECT_EQ(error("upsert_invoice_payment", {{"payload", doc}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(error("upsert_invoice_payment", {{"payload", Json::array({"x", "i3", "A"})}}),
            "invalid args `payload` for command `upsert_invoice_payment`: invalid length 3, "
            "expected struct UpsertInvoicePaymentPayload with 9 elements");
  EXPECT_EQ(snapshot(), before);

  // Removing an id that is not there succeeds and returns null, so a removal can be repeated.
  EXPECT_EQ(ok("delete_invoice_payment", {{"id", "nothing"}}), nullptr);
  ok("delete_invoice_payment", {{"id", "ip3"}});
  EXPECT_EQ(ok("get_all_invoice_payments").size(), 2u);
  // The invoice's removal takes its payments (its rows go first).
  exec("DELETE FROM card_transactions");
  ok("apply_synced_delete", {{"collection", "card_invoices"}, {"id", "i3"}});
  EXPECT_EQ(ok("get_all_invoice_payments"), Json::array());
}

TEST_F(SyncCardRowsTest, RemovalsFollowTheReferencesOfEachCollection) {
  add_purchase("p1", "c", "i4", 3000, "2025-03-20");
  // Brings i4's stored total in line with p1, which was inserted by the helper and not by a
  // command.
  exec("UPDATE card_invoices SET total_cents = 3000 WHERE id = 'i4'");
  // A card row goes and its invoice is re-totalled; an unknown id is no error.
  ok("apply_synced_delete", {{"collection", "card_transactions"}, {"id", "p0"}});
  EXPECT_EQ(total("i3"), 0);
  EXPECT_EQ(ok("apply_synced_delete", {{"collection", "card_transactions"}, {"id", "zz"}}),
            nullptr);

  // An invoice still holding rows is refused; then it goes.
  EXPECT_EQ(error("apply_synced_delete", {{"collection", "card_invoices"}, {"id", "i4"}}),
            "FOREIGN KEY constraint failed");
  // Once p1 is gone nothing refers to i4, so the removal refused a moment ago goes through.
  ok("apply_synced_delete", {{"collection", "card_transactions"}, {"id", "p1"}});
  ok("apply_synced_delete", {{"collection", "card_invoices"}, {"id", "i4"}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_invoices WHERE id = 'i4'"), 0);

  // An account is only made inactive, its balance as it was.
  add_bank_row("r", "A", "income", 800, "2025-03-01", std::nullopt);
  // A write on A settles A's balance.
  ok("upsert_transaction", {{"payload", {{"id", "t"}, {"account_id", "A"}}}});
  ok("apply_synced_delete", {{"collection", "accounts"}, {"id", "A"}});
  // Repeating the removal of an account that is already inactive is no error and changes neither
  // the flag nor the balance.
  ok("apply_synced_delete", {{"collection", "accounts"}, {"id", "A"}});
  EXPECT_EQ(cell("accounts", "A", "is_active || ' ' || balance_cents"), "0 800");

  // A card takes its invoices, rows and payments; its account and bank rows stay.
  add_purchase("p2", "c", "i3", 100, "2025-03-02");
  ok("upsert_invoice_payment", {{"payload", payment("ip")}});
  // i3 holds both a row and a payment at this point. Removing that invoice by itself would be
  // refused because of the row, whereas removing the card clears everything below it.
  ok("apply_synced_delete", {{"collection", "cards"}, {"id", "c"}});
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM cards) + (SELECT COUNT(*) FROM card_invoices) + "
                  "(SELECT COUNT(*) FROM card_transactions) + (SELECT COUNT(*) FROM "
                  "invoice_payments)"),
            0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE id = 'K'"), 1);
  // r and t, the two rows on account A, which the card's removal must not reach.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);

  // Categories: a seeded one goes; one a budget lists is refused.
  ok("apply_synced_delete", {{"collection", "categories"}, {"id", "cat-other"}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE id = 'cat-other'"), 0);
  exec(
      "INSERT INTO budgets (id, name, month, amount_cents, created_at, updated_at) "
      "VALUES ('b', 'B', '2025-03', 100, 't', 't');"
      "INSERT INTO categories (id, name, type) VALUES ('kept', 'Kept', 'expense');"
      "INSERT INTO budget_categories (budget_id, product, category_id) "
      "VALUES ('b', 'transactions', 'kept')");
  EXPECT_EQ(error("apply_synced_delete", {{"collection", "categories"}, {"id", "kept"}}),
            "FOREIGN KEY constraint failed");

  const auto before = snapshot();
  // Collection names are matched exactly, so a capital or a trailing space is enough to be
  // refused. invoice_payments is no valid name here either: payments have their own delete
  // command.
  for (const char* collection : {"invoice_payments", "Cards", "", "cards ", "loans"})
    EXPECT_EQ(error("apply_synced_delete", {{"collection", collection}, {"id", "x"}}),
              "Colecao de sync invalida")
        << collection;
  EXPECT_EQ(error("apply_synced_delete", {{"collection", "cards"}}),
            "invalid args `id` for command `apply_synced_delete`: command apply_synced_delete "
            "missing required key id");
  EXPECT_EQ(snapshot(), before);
}

// The order of the documents matters, as later ones name rows made by earlier ones: S before the
// transfer into it, card m before its invoice m5, and transfer s before the payment linked to it.
TEST_F(SyncCardRowsTest, EveryDocumentAppliedTwiceChangesNothing) {
  const std::pair<const char*, Json> docs[] = {
      {"upsert_account",
       {{"payload",
         {{"id", "S"},
          {"name", "Sub"},
          {"type", "savings"},
          {"parent_account_id", "A"},
          {"created_at", "c"},
          {"updated_at", "u"},
          {"counts_as_patrimony", 1}}}}},
      {"apply_synced_account",
       {{"input",
         {{"id", "K"},
          {"name", "Visa"},
          {"type", "credit_card"},
          {"created_at", "c"},
          {"updated_at", "u"},
          {"card_id", "c"},
          {"due_day", 20},
          {"linked_account_id", "A"}}}}},
      {"apply_synced_card",
       {{"input",
         {{"id", "m"},
          {"name", "Master"},
          {"created_at", "c"},
          {"due_day", 3},
          {"credit_card_account_id", "K"}}}}},
      {"apply_synced_card_invoice",
       {{"input",
         {{"id", "m5"}, {"card_id", "m"}, {"reference_month", "2025-05"}, {"created_at", "c"}}}}},
      {"apply_synced_card_transaction", row("moved", "i4", 700)},
      {"apply_synced_category",
       {{"input", {{"id", "k"}, {"name", "K"}, {"type", "both"}, {"parent_id", "cat-other"}}}}},
      {"upsert_transaction",
       {{"payload",
         {{"id", "s"},
          {"account_id", "A"},
          {"type", "transfer"},
          {"amount_cents", 300},
          {"date", "2025-03-03"},
          {"created_at", "c"},
          {"updated_at", "u"},
          {"transfer_destination_account_id", "S"}}}}},
      {"apply_synced_transaction",
       {{"input",
         {{"id", "t"},
          {"account_id", "B"},
          {"transaction_type", "income"},
          {"amount", 1.5},
          {"date", "2025-03-03"},
          {"created_at", "c"}}}}},
      {"upsert_invoice_payment",
       {{"payload",
         {{"id", "ip"},
          {"invoice_id", "i3"},
          {"account_id", "A"},
          {"amount_cents", 5},
          {"payment_date", "2025-03-04"},
          {"is_paid", 1},
          {"transaction_id", "s"},
          {"updated_at", "u"},
          {"created_at", "c"}}}}},
  };
  for (const auto& [command, args] : docs) ok(command, args);
  const auto once = snapshot();
  // S receives the 300 of transfer s through the row the pair repair makes, and B gets 1.5 reais
  // as 150 cents. The balances are checked before the second round, so the snapshot is known to
  // hold the right values and not merely stable ones.
  EXPECT_EQ(balance("S"), 300);
  EXPECT_EQ(balance("B"), 150);
  // The transfer is sent without a link both times. The second round must reuse the link made in
  // the first, or the receiving row would get another id and the snapshots would differ.
  for (const auto& [command, args] : docs) ok(command, args);
  EXPECT_EQ(snapshot(), once);
  expect_restart_keeps_everything();
}

// The repair names the receiving row after the link, so L gives L__in. Only the sender is sent
// here; B's 900 comes from the row made for it.
TEST_F(SyncCardRowsTest, RemovingATransferLegKeepsThePairWhole) {
  ok("upsert_transaction", {{"payload",
                             {{"id", "s"},
                              {"account_id", "A"},
                              {"type", "transfer"},
                              {"amount_cents", 900},
                              {"date", "2025-03-02"},
                              {"transfer_destination_account_id", "B"},
                              {"transfer_link_id", "L"}}}});
  EXPECT_EQ(balance("B"), 900);
  // The receiving row alone comes back: its sender is still here.
  ok("apply_synced_delete", {{"collection", "transactions"}, {"id", "L__in"}});
  // The count of 2 means the receiving row was made again in the same call, and B keeps its 900.
  // To remove a transfer, the sending row has to be the one removed.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
  EXPECT_EQ(balance("B"), 900);
  // The sending row takes its receiving row with it.
  ok("apply_synced_delete", {{"collection", "transactions"}, {"id", "s"}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(balance("A"), 0);
  EXPECT_EQ(balance("B"), 0);
  EXPECT_EQ(ok("apply_synced_delete", {{"collection", "transactions"}, {"id", "s"}}), nullptr);

  // A row an invoice payment names is refused, its partner with it.
  ok("upsert_transaction", {{"payload",
                             {{"id", "s2"},
                              {"account_id", "A"},
                              {"type", "transfer"},
                              {"amount_cents", 100},
                              {"date", "2025-03-02"},
                              {"transfer_destination_account_id", "B"},
                              {"transfer_link_id", "M"}}}});
  // The payment names M__in, the receiving row, while the removal below asks for s2. The refusal
  // therefore comes from the partner row, and s2 must be kept along with it.
  ok("upsert_invoice_payment",
     {{"payload",
       {{"id", "ip"}, {"invoice_id", "i3"}, {"account_id", "A"}, {"transaction_id", "M__in"}}}});
  const auto before = snapshot();
  EXPECT_EQ(error("apply_synced_delete", {{"collection", "transactions"}, {"id", "s2"}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(snapshot(), before);
  expect_restart_keeps_everything();
}

}  // namespace
}  // namespace morva::testing
