// Editing and deleting card purchases by scope, through the real dispatcher:
// exact rows and invoice totals after each change, and recurring series that
// stay ended once their latest occurrences are deleted.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"

using namespace morva;
using Json = dispatch::Json;

namespace {

// Adds helpers that enter purchases through the commands and read the rows and invoice totals back
// as plain text lines. Whole lists can then be compared at once, so an extra, missing or changed
// row fails the test.
class PurchaseEdit : public morva::testing::CardCommandTest {
 protected:
  // A plan of `n` installments entered through the command; its group id.
  std::string plan(const std::string& card, const std::string& description, int64_t amount, int n,
                   const std::string& date, const std::string& month) {
    // The amount is that of the whole purchase and the command splits it: 30000 with n = 3 gives
    // rows of 10000. The month is the invoice of installment 1, and the others follow one month
    // apart. The note "nota" makes it visible when an edit clears the notes.
    auto in = purchase(card, description, amount, date);
    in["installment_total"] = n;
    in["target_invoice_month"] = month;
    in["notes"] = "nota";
    ok("create_card_transaction", {{"input", in}});
    // The group is found through the " 1/n" suffix the command adds to the description. The query
    // does not look at the card, so no other plan with the same description and n may be in the
    // table.
    return text("SELECT installment_group_id FROM card_transactions WHERE description = '" +
                description + " 1/" + std::to_string(n) + "'");
  }
  // k counts from 1. This does not work for a recurring series, whose rows all carry installment
  // number 1; RecurringDelete looks those up by date.
  std::string installment(const std::string& group, int k) {
    return text("SELECT id FROM card_transactions WHERE installment_group_id = '" + group +
                "' AND installment_current = " + std::to_string(k));
  }
  // "description|amount|date|month|status|notes" by installment, then date.
  std::vector<std::string> rows_of(const std::string& card) {
    std::vector<std::string> out;
    // The LEFT JOIN keeps purchases that belong to no invoice and shows their month as "-". A row
    // edited alone keeps its installment number and so its place in the list, even when its date
    // moves past the others.
    auto r = conn.for_each(
        R"(SELECT ct.description, ct.amount_cents, ct.date, COALESCE(ci.reference_month, '-'),
                  ct.status, COALESCE(ct.notes, '-')
             FROM card_transactions ct LEFT JOIN card_invoices ci ON ci.id = ct.invoice_id
            WHERE ct.card_id = ?1 ORDER BY ct.installment_current, ct.date)",
        [&](const db::Row& row) {
          out.push_back(row.text(0) + "|" + std::to_string(row.i64(1)) + "|" + row.text(2) + "|" +
                        row.text(3) + "|" + row.text(4) + "|" + row.text(5));
        },
        card);
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }
  // "month total" of the card's invoices.
  std::vector<std::string> totals(const std::string& card) {
    std::vector<std::string> out;
    // The month takes 7 characters and a space follows at index 7, so searching from 8 finds the
    // space after the total. The line is cut there: a line starting "2025-04 10000 " gives
    // "2025-04 10000".
    for (const auto& line : invoices(card)) out.push_back(line.substr(0, line.find(' ', 8)));
    return out;
  }
  // Builds an edit without notes, status or target month unless extra supplies them, and extra can
  // also replace a default. The date 2025-09-09 matches no installment of the plans here, so a
  // row's date tells whether the input date was written.
  static Json edit(const std::string& id, const std::string& scope, Json extra = Json::object()) {
    Json in = {{"id", id},
               {"description", "Feira"},
               {"category", "Casa"},
               {"amount_cents", 12000},
               {"date", "2025-09-09"},
               {"scope", scope}};
    for (const auto& [k, v] : extra.items()) in[k] = v;
    return in;
  }
};

// Installment k goes to the target month plus k - 3, as number 3 is the one edited: number 1 lands
// in 2025-03 and number 10 in 2025-12. The dates of the rows stay as they were, and the input date
// is not used. Invoices that lose their purchases remain, with a total of 0.
TEST_F(PurchaseEdit, GroupScopesMoveInstallmentsFromTheTargetMonth) {
  // Ten installments of 10000 from 2025-04-15 in the invoices 2025-04 to
  // 2026-01; installment 3 (invoice 2025-06) is edited with target 2025-05.
  struct Case {
    const char* name;
    const char* scope;
    // When set, the installments are not spread from the target month on but all put into it:
    // 2025-05 then holds 10000 from installment 2 plus 8 x 12000, which makes 106000.
    bool anticipate;
    std::vector<std::string> rows;
    std::vector<std::string> totals;
  } cases[] = {
      {"all: every installment one month before its old invoice",
       "all",
       false,
       {"Feira 1/10|12000|2025-04-15|2025-03|pending|-",
        "Feira 2/10|12000|2025-05-15|2025-04|pending|-",
        "Feira 3/10|12000|2025-06-15|2025-05|pending|-",
        "Feira 4/10|12000|2025-07-15|2025-06|pending|-",
        "Feira 5/10|12000|2025-08-15|2025-07|pending|-",
        "Feira 6/10|12000|2025-09-15|2025-08|pending|-",
        "Feira 7/10|12000|2025-10-15|2025-09|pending|-",
        "Feira 8/10|12000|2025-11-15|2025-10|pending|-",
        "Feira 9/10|12000|2025-12-15|2025-11|pending|-",
        "Feira 10/10|12000|2026-01-15|2025-12|pending|-"},
       {"2025-03 12000", "2025-04 12000", "2025-05 12000", "2025-06 12000", "2025-07 12000",
        "2025-08 12000", "2025-09 12000", "2025-10 12000", "2025-11 12000", "2025-12 12000",
        "2026-01 0"}},
      {"future: installments 1 and 2 untouched",
       "future",
       false,
       {"Mercado 1/10|10000|2025-04-15|2025-04|pending|nota",
        "Mercado 2/10|10000|2025-05-15|2025-05|pending|nota",
        "Feira 3/10|12000|2025-06-15|2025-05|pending|-",
        "Feira 4/10|12000|2025-07-15|2025-06|pending|-",
        "Feira 5/10|12000|2025-08-15|2025-07|pending|-",
        "Feira 6/10|12000|2025-09-15|2025-08|pending|-",
        "Feira 7/10|12000|2025-10-15|2025-09|pending|-",
        "Feira 8/10|12000|2025-11-15|2025-10|pending|-",
        "Feira 9/10|12000|2025-12-15|2025-11|pending|-",
        "Feira 10/10|12000|2026-01-15|2025-12|pending|-"},
       {"2025-04 10000", "2025-05 22000", "2025-06 12000", "2025-07 12000", "2025-08 12000",
        "2025-09 12000", "2025-10 12000", "2025-11 12000", "2025-12 12000", "2026-01 0"}},
      {"future anticipated: all of them in the target invoice",
       "future",
       true,
       {"Mercado 1/10|10000|2025-04-15|2025-04|pending|nota",
        "Mercado 2/10|10000|2025-05-15|2025-05|pending|nota",
        "Feira 3/10|12000|2025-06-15|2025-05|pending|-",
        "Feira 4/10|12000|2025-07-15|2025-05|pending|-",
        "Feira 5/10|12000|2025-08-15|2025-05|pending|-",
        "Feira 6/10|12000|2025-09-15|2025-05|pending|-",
        "Feira 7/10|12000|2025-10-15|2025-05|pending|-",
        "Feira 8/10|12000|2025-11-15|2025-05|pending|-",
        "Feira 9/10|12000|2025-12-15|2025-05|pending|-",
        "Feira 10/10|12000|2026-01-15|2025-05|pending|-"},
       {"2025-04 10000", "2025-05 106000", "2025-06 0", "2025-07 0", "2025-08 0", "2025-09 0",
        "2025-10 0", "2025-11 0", "2025-12 0", "2026-01 0"}},
  };
  auto card = create_card("Black", 25, 5);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case needs empty tables: plan() finds its group by description, and totals() also lists
    // invoices left at 0 by the case before.
    exec("DELETE FROM card_transactions; DELETE FROM card_invoices;");
    auto group = plan(card, "Mercado", 100000, 10, "2025-04-15", "2025-04");
    Json extra = {{"target_invoice_month", "2025-05"}};
    if (k.anticipate) extra["anticipate_installments"] = true;
    // The command returns null on success, so the effect has to be read from the tables.
    EXPECT_TRUE(
        ok("update_card_transaction", {{"input", edit(installment(group, 3), k.scope, extra)}})
            .is_null());
    EXPECT_EQ(rows_of(card), k.rows);
    EXPECT_EQ(totals(card), k.totals);
    // An edit from installment 3 on must not split the plan into two groups.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT installment_group_id) FROM card_transactions"), 1);
  }
}

TEST_F(PurchaseEdit, GroupScopeWithoutTargetKeepsInvoicesAndWritesTheStatus) {
  // With this date installments 1 and 2 are already past and number 3, on 2025-06-15, is still to
  // come. The second half of the test depends on that difference.
  set_today("2025-05-20");
  auto card = create_card("Black", 25, 5);
  auto group = plan(card, "Curso", 3000, 3, "2025-04-15", "2025-04");
  // A target of the wrong length is no target; "reconciled" is written as asked.
  ok("update_card_transaction",
     {{"input",
       edit(installment(group, 2), "all",
            {{"target_invoice_month", "2025-5"}, {"status", "reconciled"}, {"notes", "novo"}})}});
  // The group scope writes each row's own "k/n" suffix after the new description and leaves the
  // dates alone. June's row is reconciled although its date is ahead, because the status was asked
  // for.
  EXPECT_EQ(rows_of(card), (std::vector<std::string>{
                               "Feira 1/3|12000|2025-04-15|2025-04|reconciled|novo",
                               "Feira 2/3|12000|2025-05-15|2025-05|reconciled|novo",
                               "Feira 3/3|12000|2025-06-15|2025-06|reconciled|novo",
                           }));
  EXPECT_EQ(totals(card),
            (std::vector<std::string>{"2025-04 12000", "2025-05 12000", "2025-06 12000"}));
  // Without a status every row is written "pending"; the closing housekeeping
  // reconciles again the rows dated up to today.
  ok("update_card_transaction", {{"input", edit(installment(group, 1), "future")}});
  // June's row falls back from reconciled to pending, being dated after 2025-05-20. The notes are
  // cleared because this edit gives none.
  EXPECT_EQ(rows_of(card), (std::vector<std::string>{
                               "Feira 1/3|12000|2025-04-15|2025-04|reconciled|-",
                               "Feira 2/3|12000|2025-05-15|2025-05|reconciled|-",
                               "Feira 3/3|12000|2025-06-15|2025-06|pending|-",
                           }));
}

TEST_F(PurchaseEdit, SingleScopeEditsTheRowAloneAndMovesIt) {
  add_account("bank", "Banco");
  // The card is linked to the bank account so that its invoices get scheduled payments, which the
  // end of this part checks. Due day 5 gives those payments their dates.
  auto card = create_card("Black", 25, 5, "bank");
  auto group = plan(card, "Mercado", 30000, 3, "2025-04-15", "2025-04");
  // No suffix in the single scope; the input date is written; the row moves
  // to the target month and both invoices are re-totalled.
  ok("update_card_transaction",
     {{"input", edit(installment(group, 2), "single", {{"target_invoice_month", "2025-08"}})}});
  // The target month decides the invoice, not the new date: the row is dated September and sits in
  // 2025-08.
  EXPECT_EQ(rows_of(card), (std::vector<std::string>{
                               "Mercado 1/3|10000|2025-04-15|2025-04|pending|nota",
                               "Feira|12000|2025-09-09|2025-08|pending|-",
                               "Mercado 3/3|10000|2025-06-15|2025-06|pending|nota",
                           }));
  EXPECT_EQ(totals(card), (std::vector<std::string>{"2025-04 10000", "2025-05 0", "2025-06 10000",
                                                    "2025-08 12000"}));
  // The scheduled payments follow: none for the emptied invoice.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE date = '2025-05-05'"), 0);
  EXPECT_EQ(count("SELECT amount_cents FROM transactions WHERE date = '2025-08-05'"), 12000);

  // A scope that is not exactly "all" or "future" is the row alone.
  ok("update_card_transaction", {{"input", edit(installment(group, 1), "All")}});
  // With no target month the row stays in its 2025-04 invoice, although its date is now in
  // September.
  EXPECT_EQ(rows_of(card)[0], "Feira|12000|2025-09-09|2025-04|pending|-");
  EXPECT_EQ(rows_of(card)[2], "Mercado 3/3|10000|2025-06-15|2025-06|pending|nota");

  // A loose row (no group) is edited alone whatever the scope.
  add_purchase("loose", card, std::nullopt, 500, "2025-04-01");
  ok("update_card_transaction", {{"input", edit("loose", "future")}});
  // The columns are joined without separators: "Feira", 12000, 2025-09-09, and "-" for the missing
  // invoice.
  EXPECT_EQ(text("SELECT description || amount_cents || date || COALESCE(invoice_id, '-') FROM "
                 "card_transactions WHERE id = 'loose'"),
            "Feira120002025-09-09-");
  // The two installments edited alone and the loose row. A fourth would mean that "future" had
  // reached beyond the row it was given.
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions WHERE description = 'Feira'"), 3);
}

TEST_F(PurchaseEdit, RefusedEditsChangeNothing) {
  auto card = create_card("Black", 25, 5);
  auto group = plan(card, "Mercado", 30000, 3, "2025-04-15", "2025-04");
  auto id = installment(group, 2);
  // Both tables are dumped once, before the loop. The refused cases run one after another on the
  // same plan, so each must leave the tables just as the first one found them.
  auto rows = dump("card_transactions");
  auto invs = dump("card_invoices");
  // The error is compared as exact text, so a change of wording in the commands has to be made
  // here as well. The last two cases fail while the arguments are being read: one object lacks
  // category, and one array has 7 of the 10 elements.
  struct Case {
    const char* name;
    Json input;
    std::string error;
  } cases[] = {
      {"month 13", edit(id, "all", {{"target_invoice_month", "2025-13"}}), "input is out of range"},
      {"not a month", edit(id, "single", {{"target_invoice_month", "05/2025"}}),
       "input contains invalid characters"},
      {"no such row", edit("nope", "all"), "Query returned no rows"},
      {"amount above the bound", edit(id, "all", {{"amount_cents", 1000000000001}}),
       "Valor acima do limite permitido"},
      {"missing field", Json{{"id", id}, {"description", "x"}},
       "invalid args `input` for command `update_card_transaction`: missing field `category`"},
      {"short array", Json::array({id, "x", "y", 1, "2025-01-01", nullptr, "all"}),
       "invalid args `input` for command `update_card_transaction`: invalid length 7, expected "
       "struct UpdateCardTransactionInput with 10 elements"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(error("update_card_transaction", {{"input", k.input}}), k.error);
    EXPECT_EQ(dump("card_transactions"), rows);
    EXPECT_EQ(dump("card_invoices"), invs);
  }
  // The array form in field order works.
  ok("update_card_transaction",
     {{"input", Json::array({id, "Z", "Casa", 7, "2025-01-02", nullptr, "single", "reconciled",
                             nullptr, nullptr})}});
  // The null notes clear "nota", and the null target keeps the row in 2025-05 despite its January
  // date. Scope "single" writes the description without a suffix.
  EXPECT_EQ(rows_of(card)[1], "Z|7|2025-01-02|2025-05|reconciled|-");
}

// Installment 4 of 6 is the one named in each case. The rows that stay keep their numbers, so
// after a single delete the plan reads 3/6, 5/6 with a gap. The emptied invoices are kept at 0.
TEST_F(PurchaseEdit, DeleteByScope) {
  struct Case {
    const char* scope;
    std::vector<std::string> rows;
    std::vector<std::string> totals;
  } cases[] = {
      {"single",
       {"Sofa 1/6|10000|2025-04-15|2025-04|pending|nota",
        "Sofa 2/6|10000|2025-05-15|2025-05|pending|nota",
        "Sofa 3/6|10000|2025-06-15|2025-06|pending|nota",
        "Sofa 5/6|10000|2025-08-15|2025-08|pending|nota",
        "Sofa 6/6|10000|2025-09-15|2025-09|pending|nota"},
       {"2025-04 10500", "2025-05 10000", "2025-06 10000", "2025-07 0", "2025-08 10000",
        "2025-09 10000"}},
      {"future",
       {"Sofa 1/6|10000|2025-04-15|2025-04|pending|nota",
        "Sofa 2/6|10000|2025-05-15|2025-05|pending|nota",
        "Sofa 3/6|10000|2025-06-15|2025-06|pending|nota"},
       {"2025-04 10500", "2025-05 10000", "2025-06 10000", "2025-07 0", "2025-08 0", "2025-09 0"}},
      {"all", {}, {"2025-04 500", "2025-05 0", "2025-06 0", "2025-07 0", "2025-08 0", "2025-09 0"}},
  };
  auto card = create_card("Black", 25, 5);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.scope);
    exec("DELETE FROM card_transactions; DELETE FROM card_invoices;");
    // Six installments of 10000. The first invoice also gets the 500 purchase below, which is why
    // 2025-04 shows 10500, or 500 once the whole plan is gone.
    auto group = plan(card, "Sofa", 60000, 6, "2025-04-15", "2025-04");
    // Another purchase in the first invoice stays whatever the scope.
    auto other = purchase(card, "Padaria", 500, "2025-04-20");
    ok("create_card_transaction", {{"input", other}});
    EXPECT_TRUE(
        ok("delete_card_transaction_scope", {{"id", installment(group, 4)}, {"scope", k.scope}})
            .is_null());
    auto rows = rows_of(card);
    // The purchase is removed from the list by its full text, so the expected rows need not say
    // where it sorts. Had the delete altered it, the text would not match and the comparison below
    // would fail.
    std::erase(rows, "Padaria|500|2025-04-20|2025-04|pending|-");
    EXPECT_EQ(rows, k.rows);
    EXPECT_EQ(totals(card), k.totals);
  }
  // An unknown id is an error, not a delete that removes nothing.
  EXPECT_EQ(error("delete_card_transaction_scope", {{"id", "nope"}, {"scope", "all"}}),
            "Query returned no rows");
}

// The plan's summary counts and sums the installments it has now: 10x
// R$ 120,00, from the 2nd on R$ 130,00 ("esta e as próximas"), the 8th on
// deleted the same way, leaves seven installments worth R$ 900,00.
TEST_F(PurchaseEdit, APlanEditedAndCutShowsTheInstallmentsLeft) {
  auto card = create_card("Black", 25, 5);
  auto group = plan(card, "TV", 120000, 10, "2025-04-15", "2025-04");
  // The description is given without a suffix, and no target month is sent, so the installments
  // stay in their invoices. Installment 1 keeps its 12000.
  ok("update_card_transaction", {{"input",
                                  {{"id", installment(group, 2)},
                                   {"description", "TV"},
                                   {"category", "Casa"},
                                   {"amount_cents", 13000},
                                   {"date", "2025-05-15"},
                                   {"scope", "future"}}}});
  ok("delete_card_transaction_scope", {{"id", installment(group, 8)}, {"scope", "future"}});
  // Puts the figures of the card's one plan into a single text: installments left and in total,
  // amount per installment, whole amount, balance left, amount paid and last date.
  auto summary = [&] {
    auto plans = ok("get_installment_purchases", {{"cardId", card}});
    EXPECT_EQ(plans.size(), 1u);
    auto& p = plans[0];
    return std::to_string(p["installments_remaining"].get<int>()) + "/" +
           std::to_string(p["installment_total"].get<int>()) + " " +
           std::to_string(p["amount_per_installment_cents"].get<int64_t>()) + " total " +
           std::to_string(p["total_purchase_cents"].get<int64_t>()) + " left " +
           std::to_string(p["remaining_balance_cents"].get<int64_t>()) + " paid " +
           std::to_string(p["total_paid_cents"].get<int64_t>()) + " " +
           p["last_date"].get<std::string>();
  };
  // 12000 + 6 x 13000 = 90000. Seven installments from 2025-04-15 end on 2025-10-15, so the
  // deleted ones no longer count towards the last date either.
  EXPECT_EQ(summary(), "7/7 12000 total 90000 left 90000 paid 0 2025-10-15");
  // The first installment's invoice paid: six left, each of R$ 130,00.
  exec(
      "UPDATE card_invoices SET status = 'paid', amount_paid_cents = total_cents "
      "WHERE reference_month = '2025-04'");
  // The amount per installment has moved from 12000 to 13000, that of the installments still owed.
  // 6 x 13000 = 78000 is left, and left and paid still add up to 90000.
  EXPECT_EQ(summary(), "6/7 13000 total 90000 left 78000 paid 12000 2025-10-15");
}

// A monthly series of three occurrences from January; on 2025-03-10 they are
// all reconciled and the housekeeping has added April's (pending).
class RecurringDelete : public PurchaseEdit {
 protected:
  // Enters the occurrences in one batch, each with its own month as target and a recurrence of 1,
  // meaning monthly. They carry the same description with no suffix and share a group, so any one
  // row gives the group id. A second series in the same test needs another description.
  std::string series(const std::string& card, const std::string& description) {
    Json inputs = Json::array();
    for (const char* m : {"01", "02", "03"}) {
      auto in = purchase(card, description, 2990, std::string("2025-") + m + "-05");
      in["target_invoice_month"] = std::string("2025-") + m;
      in["recurrence_months"] = 1;
      inputs.push_back(in);
    }
    ok("create_card_transactions_batch", {{"inputs", inputs}});
    return text("SELECT installment_group_id FROM card_transactions WHERE description = '" +
                description + "' LIMIT 1");
  }
  // The date identifies an occurrence, since the installment number is the same for the whole
  // series.
  std::string occurrence(const std::string& group, const std::string& date) {
    return text("SELECT id FROM card_transactions WHERE installment_group_id = '" + group +
                "' AND date = '" + date + "'");
  }
  // The last figure on each line is recurrence_months: 1 while the series goes on, 0 on the rows
  // left once it has ended.
  std::vector<std::string> dates_of(const std::string& group) {
    std::vector<std::string> out;
    auto r = conn.for_each(
        "SELECT date, status, recurrence_months FROM card_transactions "
        "WHERE installment_group_id = ?1 ORDER BY date",
        [&](const db::Row& row) {
          out.push_back(row.text(0) + " " + row.text(1) + " " + std::to_string(row.i64(2)));
        },
        group);
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }
  // The housekeeping as any card command runs it, some months later.
  void list_later(const std::string& card, const std::string& today) {
    // The date is set first because the housekeeping works from it. The second identical call runs
    // it again, so an occurrence added only on a later pass would show up too.
    set_today(today);
    ok("get_card_transactions", {{"cardId", card}});
    ok("get_card_transactions", {{"cardId", card}});
  }
};

TEST_F(RecurringDelete, DeletingTheLatestOccurrenceEndsTheSeries) {
  auto card = create_card("Streaming", 25, 5);
  auto group = series(card, "Filmes");
  // Three occurrences were entered and four are expected; April's was added by the housekeeping.
  ASSERT_EQ(dates_of(group),
            (std::vector<std::string>{"2025-01-05 reconciled 1", "2025-02-05 reconciled 1",
                                      "2025-03-05 reconciled 1", "2025-04-05 pending 1"}));
  // April's row is the latest of the series. Without the recurrence being ended on the earlier
  // rows, the housekeeping would be free to add it again.
  ok("delete_card_transaction_scope",
     {{"id", occurrence(group, "2025-04-05")}, {"scope", "single"}});
  // The zero has to be on all the rows that stay, not just on the new latest one.
  const std::vector<std::string> ended{"2025-01-05 reconciled 0", "2025-02-05 reconciled 0",
                                       "2025-03-05 reconciled 0"};
  EXPECT_EQ(dates_of(group), ended);
  EXPECT_EQ(totals(card), (std::vector<std::string>{"2025-01 2990", "2025-02 2990", "2025-03 2990",
                                                    "2025-04 0"}));
  // By June, April, May and June would have come due in a series still running, so an unchanged
  // list shows that it has stopped.
  list_later(card, "2025-06-10");
  EXPECT_EQ(dates_of(group), ended);
}

TEST_F(RecurringDelete, DeletingFromOneOccurrenceOnKeepsTheEarlierOnes) {
  auto card = create_card("Streaming", 25, 5);
  auto group = series(card, "Musica");
  // Takes out February, March and the April row that the housekeeping added, which leaves January
  // alone.
  ok("delete_card_transaction_scope",
     {{"id", occurrence(group, "2025-02-05")}, {"scope", "future"}});
  const std::vector<std::string> ended{"2025-01-05 reconciled 0"};
  EXPECT_EQ(dates_of(group), ended);
  // The deleted months keep their invoices, now at 0, the one for the added April occurrence
  // included.
  EXPECT_EQ(totals(card),
            (std::vector<std::string>{"2025-01 2990", "2025-02 0", "2025-03 0", "2025-04 0"}));
  list_later(card, "2025-06-10");
  EXPECT_EQ(dates_of(group), ended);

  // Deleting the whole series leaves nothing to continue either.
  auto other = series(card, "Jornal");
  // No row is left to carry a recurrence, so two months later there must be nothing for the
  // housekeeping to extend.
  ok("delete_card_transaction_scope", {{"id", occurrence(other, "2025-02-05")}, {"scope", "all"}});
  list_later(card, "2025-08-10");
  EXPECT_TRUE(dates_of(other).empty());
}

TEST_F(RecurringDelete, DeletingAnEarlierOccurrenceKeepsTheSeriesGoing) {
  auto card = create_card("Streaming", 25, 5);
  auto group = series(card, "Academia");
  ok("delete_card_transaction_scope",
     {{"id", occurrence(group, "2025-02-05")}, {"scope", "single"}});
  // The recurrence stays at 1 because later occurrences remain, unlike when the latest one is
  // deleted.
  EXPECT_EQ(dates_of(group),
            (std::vector<std::string>{"2025-01-05 reconciled 1", "2025-03-05 reconciled 1",
                                      "2025-04-05 pending 1"}));
  // Five days after April's occurrence: it becomes reconciled and May's is added as pending. The
  // gap in February must not be filled again.
  list_later(card, "2025-04-10");
  EXPECT_EQ(dates_of(group),
            (std::vector<std::string>{"2025-01-05 reconciled 1", "2025-03-05 reconciled 1",
                                      "2025-04-05 reconciled 1", "2025-05-05 pending 1"}));
}

TEST_F(RecurringDelete, EditingASeriesFromOneOnTakesEveryOccurrence) {
  // Every occurrence is installment 1 of 1, so an edit from one on reaches
  // them all, and a target month gathers them there.
  auto card = create_card("Streaming", 25, 5);
  auto group = series(card, "Filmes");
  // The edit names March, yet January and February are changed too.
  ok("update_card_transaction", {{"input", edit(occurrence(group, "2025-03-05"), "future",
                                                {{"target_invoice_month", "2025-06"}})}});
  // Four occurrences of 12000 make 48000 in June. There is no line for 2025-05, since no purchase
  // was ever placed there.
  EXPECT_EQ(totals(card), (std::vector<std::string>{"2025-01 0", "2025-02 0", "2025-03 0",
                                                    "2025-04 0", "2025-06 48000"}));
  // Moving the purchases to another invoice changes neither their dates nor their recurrence, so
  // the series has not ended.
  EXPECT_EQ(dates_of(group),
            (std::vector<std::string>{"2025-01-05 reconciled 1", "2025-02-05 reconciled 1",
                                      "2025-03-05 reconciled 1", "2025-04-05 pending 1"}));
}

}  // namespace
