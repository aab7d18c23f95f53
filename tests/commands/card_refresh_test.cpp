/*
 * Fills a database row by row, runs the card housekeeping or one of its invoice helpers directly,
 * and reads the tables back with SQL. Rows go in without the commands, so a test that needs an
 * invoice total to match its purchases calls recompute_invoice_totals before running. The day
 * comes from set_today, and a run's stamps show 15h UTC of that day. The first fixture runs whole
 * refreshes; the second builds on it with one closed invoice and calls the payment sync alone, so
 * hand-set states reach it unchanged.
 */
#include "commands/cards/card_refresh.hpp"

#include <gtest/gtest.h>

#include "commands/card_fixture.hpp"
#include "commands/invoice_rules/invoice_rules.hpp"
#include "commands/invoice_rules/invoice_settlement.hpp"
#include "db/schema.hpp"
#include "support/dates.hpp"

namespace morva::cards {
namespace {

using morva::testing::CardDbTest;

// Helpers shared by both fixtures: they run the housekeeping on the fixture's connection and turn
// rows into short strings, so that one comparison covers several columns.
class CardRefreshTest : public CardDbTest {
 protected:
  // A failed ASSERT leaves this helper but not the test that called it, so the checks after a
  // failed run are still carried out.
  void refresh() {
    auto r = refresh_card_state(conn);
    ASSERT_TRUE(r) << r.error().text;
  }
  // Table and id are joined into the SQL text, so they have to be plain names without quotes.
  std::string status_of(const std::string& table, const std::string& id) {
    return text("SELECT status FROM " + table + " WHERE id = '" + id + "'");
  }
  // Gives status, closed_at and paid_at in one string, as in "open - -". The COALESCE calls are
  // needed because joining a NULL in SQL makes the whole result NULL.
  std::string invoice_state(const std::string& id) {
    return text(
        "SELECT status || ' ' || COALESCE(closed_at, '-') || ' ' || "
        "COALESCE(paid_at, '-') FROM card_invoices WHERE id = '" +
        id + "'");
  }
  // Pending rows noted with the invoice's payment tag, as "account amount date".
  std::vector<std::string> scheduled(const std::string& invoice_id) {
    // The tag is bound as a parameter. Confirmed rows with the same tag are left out, so an empty
    // result does not mean that the invoice has no payment row.
    auto r = conn.query_all(
        "SELECT account_id || ' ' || amount_cents || ' ' || date FROM transactions "
        "WHERE notes = ?1 AND status = 'pending' ORDER BY id",
        [](const db::Row& row) { return row.text(0); }, invoice_payment_tag(invoice_id));
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; a
    // failed query is reported and gives an empty list.
    EXPECT_TRUE(r) << r.error().text;
    return r ? *r : std::vector<std::string>{};
  }
};

// The day is 2025-03-10. A purchase dated that day or before becomes reconciled, on whichever
// card, and with or without an invoice; one dated 2025-03-11 waits.
TEST_F(CardRefreshTest, ReconcilesPurchasesWhoseDateHasCome) {
  add_card("card-1", "Nubank", 25, 5);
  add_card("card-2", "Inter", 25, 5);
  add_invoice("inv-1", "card-1", "2025-03", "open", 0, "2025-03-05");
  add_invoice("inv-2", "card-2", "2025-03", "open", 0, "2025-03-05");
  add_purchase("today", "card-1", "inv-1", 1000, "2025-03-10");
  add_purchase("earlier", "card-2", "inv-2", 1000, "2025-02-01");
  add_purchase("tomorrow", "card-1", "inv-1", 1000, "2025-03-11");
  add_purchase("no-invoice", "card-1", std::nullopt, 1000, "2025-03-01");

  refresh();
  EXPECT_EQ(status_of("card_transactions", "today"), "reconciled");
  EXPECT_EQ(status_of("card_transactions", "earlier"), "reconciled");
  EXPECT_EQ(status_of("card_transactions", "no-invoice"), "reconciled");
  EXPECT_EQ(status_of("card_transactions", "tomorrow"), "pending");

  // Nothing is written between the two runs. The date alone brings the remaining purchase due, so
  // a run on a new day cannot rely on the marks of writes.
  set_today("2025-03-11");
  refresh();
  EXPECT_EQ(status_of("card_transactions", "tomorrow"), "reconciled");
}

// On a day already gone over, a run visits what writes marked, not every
// card; a mark an earlier build left without saying what it touched, like a
// file without marks, sends it over everything.
TEST_F(CardRefreshTest, LaterRunsOfADayVisitWhatWritesMarked) {
  // With closing day 25, the February invoice closed on 2025-02-25 and the March one stays open
  // until 2025-03-25. The first run therefore changes inv-2 alone and records the day as gone
  // over.
  add_card("card-1", "Nubank", 25, 5);
  add_invoice("inv-1", "card-1", "2025-03", "open", 0, "2025-03-05");
  add_invoice("inv-2", "card-1", "2025-02", "open", 0, "2025-02-05");
  refresh();
  EXPECT_EQ(status_of("card_invoices", "inv-2"), "paid");  // closed, nothing owed

  // Writes the marks never saw (their marks taken away): not visited.
  add_purchase("unseen", "card-1", "inv-1", 1000, "2025-03-01");
  // Puts inv-2 back to a state that a full pass would correct, which makes it the sign of whether
  // such a pass took place.
  exec("UPDATE card_invoices SET status = 'open', closed_at = NULL WHERE id = 'inv-2'");
  // The day mark has to stay: it is what tells the next run that 2025-03-10 has already been gone
  // over. The marks left by the two writes above are what goes.
  exec("DELETE FROM card_refresh_marks WHERE kind <> 'day'");
  // Written after the marks were cleared, so this purchase leaves a mark of its own, and that mark
  // leads the run to inv-1.
  add_purchase("seen", "card-1", "inv-1", 1000, "2025-03-02");
  refresh();
  EXPECT_EQ(status_of("card_transactions", "seen"), "reconciled");
  EXPECT_EQ(status_of("card_transactions", "unseen"), "reconciled");  // same invoice
  // Still open although its closing date is past: the run did not come by here.
  EXPECT_EQ(status_of("card_invoices", "inv-2"), "open");

  exec("INSERT INTO card_refresh_marks (kind, key) VALUES ('touch', '')");
  refresh();
  EXPECT_EQ(status_of("card_invoices", "inv-2"), "paid");

  // A file from that build: its triggers go at start-up, the new ones come.
  exec(
      "CREATE TRIGGER card_refresh_mark_touch_invoice_update AFTER UPDATE ON card_invoices "
      "BEGIN INSERT INTO card_refresh_marks (kind, key) VALUES ('touch', ''); END");
  // Start-up on an existing file has to replace the triggers, not just add to them, or old ones
  // would go on writing marks that name no row.
  ASSERT_TRUE(db::initialize_database(conn));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'card_refresh_mark_touch%'"),
            0);
  // This number changes with the set of triggers; adding or removing one in the schema means
  // changing it here.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'card_refresh_mark_visit%'"),
            9);
}

// A recurring purchase is continued from the latest row of its group. From 2025-01-31 with a step
// of one month the next date would be 31 February, so it is cut to 2025-02-28. The invoice for
// 2025-02 does not exist yet and is created by the run, with its due date from the card's due day
// 10.
TEST_F(CardRefreshTest, RecurringPurchaseGetsOneOccurrencePerRun) {
  set_today("2025-02-10");
  add_card("card-1", "Nubank", 25, 10);
  add_invoice("inv-jan", "card-1", "2025-01", "closed", 4990, "2025-01-10",
              "2025-01-25T03:00:00+00:00");
  add_purchase("r1", "card-1", "inv-jan", 4990, "2025-01-31", "reconciled", "g1", 1);

  refresh();
  // Joins the new row's columns into one string, so a column that is copied wrongly shows up at
  // once. The time is cut to the hour, as "2025-02-10T15".
  const std::string new_row =
      "SELECT invoice_id || '|' || description || '|' || category || '|' || amount_cents || '|' "
      "|| date || '|' || installment_current || '/' || installment_total || '|' || "
      "installment_group_id || '|' || status || '|' || recurrence_months || '|' || "
      "COALESCE(fitid, '-') || '|' || COALESCE(notes, '-') || '|' || substr(created_at, 1, 13) "
      "FROM card_transactions WHERE id != 'r1'";
  // The run made this invoice and its id, so it can only be found by its month.
  std::string feb = text("SELECT id FROM card_invoices WHERE reference_month = '2025-02'");
  EXPECT_EQ(text(new_row), feb +
                               "|Compra r1|Mercado|4990|2025-02-28|1/1|g1|pending|1|-|-|"
                               "2025-02-10T15");
  EXPECT_EQ(text("SELECT status || ' ' || total_cents || ' ' || due_date FROM card_invoices "
                 "WHERE id = '" +
                 feb + "'"),
            "open 4990 2025-02-10");

  // The pending occurrence blocks its group until its date comes.
  refresh();
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions WHERE installment_group_id = 'g1'"), 2);

  // One run does both steps here: it first reconciles the occurrence of 28 February, which frees
  // the group, and then adds the next one. In the other order the March row would appear one run
  // later.
  set_today("2025-02-28");
  refresh();
  // The third date is the 28th and not the 31st: the step starts from the latest row, so a day
  // once cut short stays that way.
  EXPECT_EQ(text("SELECT group_concat(date || ' ' || status, ', ') FROM "
                 "(SELECT * FROM card_transactions ORDER BY date)"),
            "2025-01-31 reconciled, 2025-02-28 reconciled, 2025-03-28 pending");
  // The occurrence of 28 March is in the 2025-03 invoice although the card closes on day 25; being
  // dated after the closing day does not move it to April.
  EXPECT_EQ(text("SELECT ci.reference_month FROM card_transactions ct JOIN card_invoices ci "
                 "ON ci.id = ct.invoice_id WHERE ct.date = '2025-03-28'"),
            "2025-03");
}

// A series five months behind is not filled in one go. Run 1 adds 2024-11-05, which is already
// due, so run 2 can go on from it, until run 6 adds 2025-04-05. That date is in the future, so the
// row stays pending and blocks the group.
TEST_F(CardRefreshTest, RecurringSeriesBehindCatchesUpOneOccurrencePerRun) {
  add_card("card-1", "Nubank", 28, 10);
  add_invoice("inv-oct", "card-1", "2024-10", "paid", 0, "2024-10-10");
  add_purchase("r1", "card-1", "inv-oct", 3000, "2024-10-05", "reconciled", "g1", 1);

  std::vector<int64_t> rows;
  // Six runs are needed to catch up; the last two show that the series then stops growing.
  for (int run = 0; run < 8; ++run) {
    refresh();
    rows.push_back(count("SELECT COUNT(*) FROM card_transactions"));
  }
  // 2024-11 .. 2025-03 are due by 2025-03-10; 2025-04-05 then waits.
  EXPECT_EQ(rows, (std::vector<int64_t>{2, 3, 4, 5, 6, 7, 7, 7}));
  EXPECT_EQ(text("SELECT group_concat(ci.reference_month || ':' || ct.date, ' ') FROM "
                 "(SELECT * FROM card_transactions ORDER BY date) ct "
                 "JOIN card_invoices ci ON ci.id = ct.invoice_id"),
            "2024-10:2024-10-05 2024-11:2024-11-05 2024-12:2024-12-05 2025-01:2025-01-05 "
            "2025-02:2025-02-05 2025-03:2025-03-05 2025-04:2025-04-05");
  // The October invoice and six made by the runs, one for each new month, with no duplicates.
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_invoices"), 7);
}

// Three months on from 2025-11 is 2026-02, so the year has to carry over. The day is cut from 30
// to 28, and the due date is built for the new month, even though it falls before the purchase.
TEST_F(CardRefreshTest, RecurrenceOfSeveralMonthsCrossesTheYear) {
  set_today("2025-12-01");
  add_card("card-1", "Nubank", 28, 10);
  add_invoice("inv-nov", "card-1", "2025-11", "closed", 9000, "2025-11-10",
              "2025-11-28T03:00:00+00:00");
  add_purchase("r1", "card-1", "inv-nov", 9000, "2025-11-30", "reconciled", "g1", 3);
  refresh();
  EXPECT_EQ(text("SELECT ci.reference_month || ' ' || ct.date || ' ' || ci.due_date FROM "
                 "card_transactions ct JOIN card_invoices ci ON ci.id = ct.invoice_id "
                 "WHERE ct.id != 'r1'"),
            "2026-02 2026-02-28 2026-02-10");
}

// Each group here fails one condition for being continued. One row count covers them all, so a
// group that wrongly goes on shows as a larger count.
TEST_F(CardRefreshTest, GroupsThatDoNotContinue) {
  add_card("card-1", "Nubank", 28, 10);
  add_invoice("inv-feb", "card-1", "2025-02", "paid", 0, "2025-02-10");
  add_invoice("inv-mar", "card-1", "2025-03", "open", 0, "2025-03-10");
  // A pending row anywhere in the group blocks it, even below a latest row
  // that was reconciled by hand.
  add_purchase("a1", "card-1", "inv-mar", 100, "2025-03-20", "pending", "ga", 1);
  // This row is the latest and is reconciled, so a check of the latest row alone would let the
  // group continue; the pending row of 20 March still holds it back.
  add_purchase("a2", "card-1", "inv-mar", 100, "2025-03-25", "reconciled", "ga", 1);
  // The latest row of the group no longer recurs.
  add_purchase("b1", "card-1", "inv-feb", 100, "2025-02-01", "reconciled", "gb", 1);
  // Recurrence 0 on the latest row ends the series, although the older row still says 1.
  add_purchase("b2", "card-1", "inv-mar", 100, "2025-03-01", "reconciled", "gb", 0);
  // No group id, a date that does not parse, a row without invoice.
  add_purchase("c1", "card-1", "inv-feb", 100, "2025-02-01", "reconciled", std::nullopt, 1);
  // 30 February has the form of a date but is not one, so there is no day to step from; the row is
  // passed over without failing the run.
  add_purchase("d1", "card-1", "inv-feb", 100, "2025-02-30", "reconciled", "gd", 1);
  add_purchase("e1", "card-1", std::nullopt, 100, "2025-02-01", "reconciled", "ge", 1);
  auto before = count("SELECT COUNT(*) FROM card_transactions");
  refresh();
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions"), before);
}

// A paid invoice stays paid while its confirmed credits reach the total. With 9000 of 10000 it
// goes back to closed if it has a closed_at, and otherwise to open, since its closing day in May
// is still to come.
TEST_F(CardRefreshTest, PaidInvoicesWhoseCreditsFallShortAreReopened) {
  add_account("cc", "Nubank", "credit_card");
  add_card("card-1", "Nubank", 28, 10);
  const char* closed_at = "2025-02-28T03:00:00+00:00";
  const char* paid_at = "2025-03-01T10:00:00+00:00";
  add_invoice("short-closed", "card-1", "2025-02", "paid", 10000, "2025-02-10", closed_at, paid_at);
  add_invoice("short-open", "card-1", "2025-05", "paid", 10000, "2025-05-10", std::nullopt,
              paid_at);
  add_invoice("exact", "card-1", "2025-01", "paid", 10000, "2025-01-10", closed_at, paid_at);
  add_invoice("over", "card-1", "2024-12", "paid", 10000, "2024-12-10", closed_at, paid_at);
  // Has no credits at all, but with a total of 0 nothing is missing, so it has to stay paid.
  add_invoice("zero", "card-1", "2024-11", "paid", 0, "2024-11-10", closed_at, paid_at);
  int n = 0;
  for (auto [inv, credit] :
       {std::pair{"short-closed", 9000}, {"short-open", 9000}, {"exact", 10000}, {"over", 12000}}) {
    add_bank_row("cr" + std::to_string(++n), "cc", "income", credit, "2025-03-01",
                 std::string("CARD_INVOICE_CREDIT:") + inv);
  }
  // A pending credit does not count.
  add_bank_row("cr-pending", "cc", "income", 5000, "2025-03-01", "CARD_INVOICE_CREDIT:short-closed",
               "pending");

  refresh();
  // Reopening clears paid_at but keeps closed_at, as the invoice did close on that day.
  EXPECT_EQ(invoice_state("short-closed"), std::string("closed ") + closed_at + " -");
  EXPECT_EQ(invoice_state("short-open"), "open - -");
  EXPECT_EQ(invoice_state("exact"), std::string("paid ") + closed_at + " " + paid_at);
  EXPECT_EQ(invoice_state("over"), std::string("paid ") + closed_at + " " + paid_at);
  EXPECT_EQ(invoice_state("zero"), std::string("paid ") + closed_at + " " + paid_at);
}

// One closing rule example: the closing day as stored on the card, which may lie outside the
// month, then the invoice month, the last day it is still open and the date it closes.
struct ClosingCase {
  int closing_day;
  const char* month;
  const char* day_before;
  const char* closing_date;
};

TEST_F(CardRefreshTest, InvoicesCloseOnTheirClosingDate) {
  // Days past the end of the month are cut to its last day: 31 gives 2025-04-30, and 30 gives
  // 2024-02-29 in a leap year. Stored values below 1 have a result too: 0 closes on the 1st, while
  // -5 acts like a day past the end and gives 2026-06-30.
  const ClosingCase cases[] = {
      {10, "2025-03", "2025-03-09", "2025-03-10"}, {1, "2025-04", "2025-03-31", "2025-04-01"},
      {31, "2025-04", "2025-04-29", "2025-04-30"}, {31, "2025-02", "2025-02-27", "2025-02-28"},
      {30, "2024-02", "2024-02-28", "2024-02-29"}, {31, "2025-12", "2025-12-30", "2025-12-31"},
      {0, "2026-01", "2025-12-31", "2026-01-01"},  {-5, "2026-06", "2026-06-29", "2026-06-30"},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string card = "card-" + std::to_string(++n);
    std::string inv = "inv-" + std::to_string(n);
    // Purchases go before invoices and invoices before cards, so no row is left pointing at a
    // deleted one. The query at the end of the loop has no WHERE and needs exactly one invoice in
    // the table.
    exec("DELETE FROM card_transactions; DELETE FROM card_invoices; DELETE FROM cards;");
    add_card(card, "Cartao", c.closing_day, 10);
    add_invoice(inv, card, c.month, "open", 0, build_invoice_date(c.month, 10));
    // An amount is needed for the state to be "closed": with a total of 0 the invoice would go
    // straight to paid on its closing date.
    add_purchase("p" + std::to_string(n), card, inv, 500, c.closing_date);
    ASSERT_TRUE(recompute_invoice_totals(conn, inv));

    set_today(c.day_before);
    refresh();
    EXPECT_EQ(invoice_state(inv), "open - -") << c.month << " closing day " << c.closing_day;

    set_today(c.closing_date);
    refresh();
    // closed_at holds the moment of the run, 15h UTC, and not the start of the closing date.
    EXPECT_EQ(text("SELECT status || ' ' || substr(closed_at, 1, 13) FROM card_invoices"),
              std::string("closed ") + c.closing_date + "T15")
        << c.month << " closing day " << c.closing_day;
  }
}

// Both invoices reach closing day 10 on the test's day. One owes 7000 - 2000 = 5000 and gets a
// payment row; the other's purchases cancel out, so it is settled without one.
TEST_F(CardRefreshTest, ClosingKeepsEarlierClosedAtAndSettlesEmptyInvoices) {
  add_account("acc", "Conta");
  add_card("card-1", "Nubank", 10, 20, "acc");
  const char* earlier = "2025-02-01T12:00:00+00:00";
  // Open but with a closed_at from an earlier closing. Closing it again must not replace that
  // stamp.
  add_invoice("owed", "card-1", "2025-03", "open", 0, "2025-03-20", earlier);
  add_purchase("p1", "card-1", "owed", 7000, "2025-03-05");
  add_purchase("p2", "card-1", "owed", -2000, "2025-03-06");
  ASSERT_TRUE(recompute_invoice_totals(conn, "owed"));

  add_card("card-2", "Inter", 10, 20, "acc");
  add_invoice("empty", "card-2", "2025-03", "open", 0, "2025-03-20");
  // Both dates are after the run's day, so these rows can become reconciled through the settling
  // of the invoice but not through their own date.
  add_purchase("q1", "card-2", "empty", 3000, "2025-03-25");
  add_purchase("q2", "card-2", "empty", -3000, "2025-03-26");
  ASSERT_TRUE(recompute_invoice_totals(conn, "empty"));

  refresh();
  EXPECT_EQ(invoice_state("owed"), std::string("closed ") + earlier + " -");
  EXPECT_EQ(scheduled("owed"), (std::vector<std::string>{"acc 5000 2025-03-20"}));

  // Nothing to pay: paid at once, with closed_at and paid_at both the run's now,
  // and every row of the invoice reconciled, future ones too.
  EXPECT_EQ(text("SELECT status || ' ' || (closed_at = paid_at) || ' ' || substr(paid_at, 1, 13) "
                 "FROM card_invoices WHERE id = 'empty'"),
            "paid 1 2025-03-10T15");
  EXPECT_EQ(text("SELECT group_concat(status) FROM card_transactions WHERE invoice_id = 'empty'"),
            "reconciled,reconciled");
  // The card has a linked account, so it is the zero total, not a missing account, that keeps a
  // payment row from being made.
  EXPECT_TRUE(scheduled("empty").empty());
}

// What has been paid (the larger of direct payments and confirmed credits)
// against the total decides the status, both ways, whatever the status was.
TEST_F(CardRefreshTest, SettlementFollowsWhatHasBeenPaid) {
  add_account("cc", "Nubank", "credit_card");
  add_card("card-1", "Nubank", 10, 20);
  // The caller passes this time in, so stamps written by the settling can be compared in full
  // instead of by their first characters.
  const std::string now = "2025-03-10T15:00:00+00:00";
  const char* closed_at = "2025-03-01T03:00:00+00:00";
  const char* paid_at = "2025-02-01T00:00:00+00:00";
  add_invoice("open-covered", "card-1", "2025-04", "open", 5000, "2025-04-20");
  add_invoice("open-short", "card-1", "2025-05", "open", 5000, "2025-05-20");
  add_invoice("open-empty", "card-1", "2025-06", "open", 0, "2025-06-20");
  add_invoice("closed-covered", "card-1", "2025-03", "closed", 5000, "2025-03-20", closed_at);
  add_invoice("closed-short", "card-1", "2025-02", "closed", 5000, "2025-02-20", closed_at);
  add_invoice("closed-paid-direct", "card-1", "2025-01", "closed", 5000, "2025-01-20", closed_at);
  // Direct payments are kept on the invoice itself. With 5000 here and a credit of 1000, the
  // larger figure is 5000, which covers the total.
  exec("UPDATE card_invoices SET amount_paid_cents = 5000 WHERE id = 'closed-paid-direct'");
  add_invoice("paid-short", "card-1", "2024-12", "paid", 5000, "2024-12-20", closed_at, paid_at);
  // Paid while open: short again before its closing day it reopens, after
  // that day it is closed.
  add_invoice("paid-short-early", "card-1", "2025-07", "paid", 5000, "2025-07-20", std::nullopt,
              paid_at);
  // Closing day 10 of 2024-11 is long past and there is no closed_at, so this one becomes closed
  // and gets the passed time as its closing stamp.
  add_invoice("paid-short-late", "card-1", "2024-11", "paid", 5000, "2024-11-20", std::nullopt,
              paid_at);
  add_invoice("paid-covered", "card-1", "2024-10", "paid", 5000, "2024-10-20", std::nullopt,
              paid_at);
  // A negative total is covered by nothing paid, as 0 is not less than -100. It has no closed_at,
  // so settling has to fill in both stamps.
  add_invoice("closed-negative", "card-1", "2024-09", "closed", -100, "2024-09-20");
  for (auto [inv, credit] : {std::pair{"open-covered", 5000},
                             {"open-short", 4999},
                             {"closed-covered", 6000},
                             {"closed-short", 4999},
                             {"closed-paid-direct", 1000},
                             {"paid-short", 1000},
                             {"paid-short-early", 1000},
                             {"paid-short-late", 1000},
                             {"paid-covered", 5000}}) {
    add_bank_row(std::string("cr-") + inv, "cc", "income", credit, "2025-03-01",
                 std::string("CARD_INVOICE_CREDIT:") + inv);
  }
  // These two are dated after the test's day and have not been reconciled; they show that making
  // an invoice paid also reconciles its purchases.
  add_purchase("p1", "card-1", "closed-covered", 5000, "2025-03-25");
  add_purchase("p2", "card-1", "open-covered", 5000, "2025-03-25");

  // made_paid is the expected return value: true when the call itself turned the invoice to paid.
  // An invoice that was already paid and stays so gives false.
  struct Case {
    const char* id;
    bool made_paid;
    std::string state;
  };
  // An open invoice with total 0 stays open, since it may still get purchases, whereas a closed
  // one with nothing owed is paid. Paying an open invoice in full leaves closed_at empty, and a
  // later call keeps the first paid_at. One cent short, as with 4999 of 5000, changes nothing.
  for (const auto& [id, made_paid, state] : std::vector<Case>{
           {"open-covered", true, "paid - " + now},
           {"open-short", false, "open - -"},
           {"open-empty", false, "open - -"},
           {"closed-covered", true, std::string("paid ") + closed_at + " " + now},
           {"closed-short", false, std::string("closed ") + closed_at + " -"},
           {"closed-paid-direct", true, std::string("paid ") + closed_at + " " + now},
           {"paid-short", false, std::string("closed ") + closed_at + " -"},
           {"paid-short-early", false, "open - -"},
           {"paid-short-late", false, "closed " + now + " -"},
           {"paid-covered", false, std::string("paid - ") + paid_at},
           {"closed-negative", true, "paid " + now + " " + now},
       }) {
    auto r = settle_invoice_status(conn, id, now);
    ASSERT_TRUE(r) << id << ": " << r.error().text;
    EXPECT_EQ(*r, made_paid) << id;
    EXPECT_EQ(invoice_state(id), state) << id;
  }
  EXPECT_EQ(status_of("card_transactions", "p1"), "reconciled");
  EXPECT_EQ(status_of("card_transactions", "p2"), "reconciled");

  // An unknown id is an error and not a plain false, so callers can tell it from an invoice that
  // did not become paid.
  auto missing = settle_invoice_status(conn, "ghost", now);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "Query returned no rows");
}

// Starts each test with one closed invoice of 50000, due on 2025-03-15 and paid from account acc.
// Tests change credits, bank rows or states, then check which rows carry the invoice's payment
// tag.
class ScheduledPaymentTest : public CardRefreshTest {
 protected:
  // The base setup comes first because the add helpers use what it prepares. The account has to
  // exist before the card that links to it, and the card before its invoice.
  void SetUp() override {
    CardRefreshTest::SetUp();
    add_account("acc", "Conta");
    add_account("cc", "Nubank", "credit_card");
    add_card("card-1", "Nubank", 5, 15, "acc");
    add_invoice("inv", "card-1", "2025-03", "closed", 50000, "2025-03-15",
                "2025-03-05T03:00:00+00:00");
  }
  // Calls the payment step alone. A full refresh would first set the status from what has been
  // paid, and so undo states such as paid without credits that tests write by hand.
  void sync() {
    auto r = sync_scheduled_invoice_payment(conn, "inv");
    ASSERT_TRUE(r) << r.error().text;
  }
  // The static counter runs on through all tests of the process, so ids never repeat, but a test
  // cannot count on a certain number.
  void credit(int64_t amount, const std::string& status = "confirmed") {
    static int n = 0;
    add_bank_row("credit-" + std::to_string(++n), "cc", "income", amount, "2025-03-01",
                 "CARD_INVOICE_CREDIT:inv", status);
  }
  // Counts rows in any status, unlike scheduled, so it also sees confirmed payments.
  int64_t tagged() {
    return count(
        "SELECT COUNT(*) FROM transactions WHERE notes = "
        "'CARD_INVOICE_PAYMENT:inv'");
  }
};

// What is owed is the total less confirmed credits: 50000 - 20000 = 30000. The pending 5000 takes
// nothing off.
TEST_F(ScheduledPaymentTest, KeepsOnePendingRowForWhatIsOwed) {
  credit(20000);
  credit(5000, "pending");
  sync();
  EXPECT_EQ(text("SELECT account_id || '|' || type || '|' || amount_cents || '|' || description "
                 "|| '|' || category || '|' || date || '|' || status || '|' || "
                 "substr(created_at, 1, 13) FROM transactions WHERE notes = "
                 "'CARD_INVOICE_PAYMENT:inv'"),
            "acc|expense|30000|Fatura em aberto Nubank|Cartao de Credito|2025-03-15|pending|"
            "2025-03-10T15");
  std::string first_id = text(
      "SELECT id FROM transactions WHERE notes = "
      "'CARD_INVOICE_PAYMENT:inv'");
  sync();
  EXPECT_EQ(tagged(), 1);
  // A repeated sync deletes the pending row and writes a new one, so the id of a scheduled payment
  // must not be kept for later use.
  EXPECT_NE(text("SELECT id FROM transactions WHERE notes = 'CARD_INVOICE_PAYMENT:inv'"), first_id);
  EXPECT_EQ(scheduled("inv"), (std::vector<std::string>{"acc 30000 2025-03-15"}));
}

TEST_F(ScheduledPaymentTest, NothingScheduledOnceCovered) {
  sync();
  ASSERT_EQ(tagged(), 1);
  credit(50000);
  sync();
  EXPECT_EQ(tagged(), 0);
  // Now 50001 is credited against 50000. The amount owed is -1, and no row may come from a
  // negative amount.
  credit(1);
  sync();
  EXPECT_EQ(tagged(), 0);
}

TEST_F(ScheduledPaymentTest, ConfirmedPaymentIsKeptAndStopsScheduling) {
  sync();
  // Stands for a payment that has really left the account. The next sync drops the pending row
  // beside it, as the confirmed one takes its place.
  add_bank_row("paid", "acc", "expense", 50000, "2025-03-14", "CARD_INVOICE_PAYMENT:inv");
  credit(10000);  // short of the total, still nothing new is scheduled
  sync();
  EXPECT_TRUE(scheduled("inv").empty());
  EXPECT_EQ(status_of("transactions", "paid"), "confirmed");

  // Covered, paid or without a linked account: the confirmed row stays.
  credit(40000);
  sync();
  // Each state from here on would remove a pending row; a confirmed row is a record of money moved
  // and has to survive them all.
  exec("UPDATE card_invoices SET status = 'paid'");
  sync();
  exec("UPDATE cards SET linked_account_id = NULL");
  sync();
  EXPECT_EQ(tagged(), 1);
  EXPECT_EQ(status_of("transactions", "paid"), "confirmed");
}

// Among blank-noted expenses with the right account, amount and date, the one created last is
// taken and tagged. The older match is left as it was, since one invoice needs one payment.
TEST_F(ScheduledPaymentTest, AdoptsTheNewestMatchingManualExpense) {
  add_bank_row("m-old", "acc", "expense", 50000, "2025-03-15", std::nullopt, "pending",
               "2025-03-01T10:00:00+00:00");
  // Empty notes count as blank, just like NULL in the row before.
  add_bank_row("m-new", "acc", "expense", 50000, "2025-03-15", "", "pending",
               "2025-03-02T10:00:00+00:00");
  // Not matching: other account, amount, date, type, or notes already set.
  add_bank_row("x1", "cc", "expense", 50000, "2025-03-15", std::nullopt, "pending");
  add_bank_row("x2", "acc", "expense", 49999, "2025-03-15", std::nullopt, "pending");
  add_bank_row("x3", "acc", "expense", 50000, "2025-03-16", std::nullopt, "pending");
  add_bank_row("x4", "acc", "income", 50000, "2025-03-15", std::nullopt, "pending");
  // Created after m-new, so it would win on age; its notes are all that rules it out.
  add_bank_row("x5", "acc", "expense", 50000, "2025-03-15", "aluguel", "pending",
               "2025-03-03T10:00:00+00:00");
  // Gives all the rows a text that reads as a payment, so the other columns alone decide the
  // choice.
  exec("UPDATE transactions SET description = 'Pagamento fatura'");
  sync();
  EXPECT_EQ(text("SELECT group_concat(id) FROM transactions WHERE notes = "
                 "'CARD_INVOICE_PAYMENT:inv'"),
            "m-new");
  // Taking a row over changes its notes and category but leaves the user's description and status
  // alone.
  EXPECT_EQ(text("SELECT category || '|' || description || '|' || status FROM transactions "
                 "WHERE id = 'm-new'"),
            "Cartao de Credito|Pagamento fatura|pending");
  // The seven rows put in above and no more: the pending expense taken over is itself the
  // scheduled payment.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 7);
}

// An expense of the owed amount on the due date is the invoice's payment
// only when it reads as one; a meal that costs the same stays a meal.
TEST_F(ScheduledPaymentTest, AdoptsAManualExpenseOnlyWhenItReadsAsThePayment) {
  // A category made by the user has an id that says nothing, so it must be recognised by its name,
  // with accents ignored.
  exec(
      "INSERT INTO categories (id, name, color, icon, type) VALUES "
      "('cat-mine', 'Cartão de crédito', '#000000', 'card', 'expense')");
  struct Case {
    const char* description;
    const char* category;
    bool adopted;
  };
  // Words are compared whole, without regard to case or accents: "FATURA" and "fátura" match, but
  // "Faturamento" does not, nor does "nubanking" for the card Nubank. A fitting category is enough
  // even when the description is neutral.
  for (const auto& [description, category, adopted] : std::vector<Case>{
           {"Restaurante Fogo de Chão", "cat-food", false},
           {"Jantar", "cat-other", false},
           {"Menu nubanking", "cat-food", false},
           {"Faturamento loja", "cat-other", false},
           {"Pagamento FATURA", "cat-other", true},
           {"Pgto. fátura março", "cat-other", true},
           {"Boleto NUBANK", "cat-other", true},
           {"Transferência", "Cartao de Credito", true},
           {"Transferência", "Pagamento de Fatura", true},
           {"Transferência", "cat-mine", true},
       }) {
    // Clears the tag and any scheduled row of the last case, so each case starts with the same
    // unpaid invoice.
    exec("DELETE FROM transactions");
    add_bank_row("manual", "acc", "expense", 50000, "2025-03-15", std::nullopt, "confirmed");
    auto r = conn.execute("UPDATE transactions SET description = ?1, category = ?2", description,
                          category);
    ASSERT_TRUE(r) << r.error().text;
    sync();
    EXPECT_EQ(text("SELECT COALESCE(notes, '') || '|' || category FROM transactions "
                   "WHERE id = 'manual'"),
              adopted ? std::string("CARD_INVOICE_PAYMENT:inv|Cartao de Credito")
                      : std::string("|") + category)
        << description;
    // Left alone, the payment still owed is scheduled beside it.
    EXPECT_EQ(scheduled("inv").size(), adopted ? 0u : 1u) << description;
  }
}

// The manual expense turns up when a payment is already scheduled. Removing the pending row and
// taking over the expense in one sync keeps the invoice from having two payments.
TEST_F(ScheduledPaymentTest, AdoptedConfirmedExpenseCountsAsThePayment) {
  sync();
  add_bank_row("manual", "acc", "expense", 50000, "2025-03-15", std::nullopt, "confirmed",
               "2025-03-09T10:00:00+00:00");
  exec("UPDATE transactions SET description = 'Pagamento cartão Nubank' WHERE id = 'manual'");
  sync();  // the pending row goes, the confirmed manual one is adopted
  EXPECT_EQ(text("SELECT group_concat(id) FROM transactions WHERE notes = "
                 "'CARD_INVOICE_PAYMENT:inv'"),
            "manual");
  // Once tagged, the row no longer has blank notes; this run has to know it as the confirmed
  // payment instead of looking for another match.
  sync();
  EXPECT_EQ(tagged(), 1);
  EXPECT_TRUE(scheduled("inv").empty());
}

TEST_F(ScheduledPaymentTest, RemovedWhenNothingIsOwedOrNoAccountPays) {
  sync();
  exec("UPDATE card_invoices SET total_cents = 0");
  sync();
  EXPECT_EQ(tagged(), 0);

  exec("UPDATE card_invoices SET total_cents = 50000, status = 'paid'");
  sync();
  sync();
  EXPECT_EQ(tagged(), 0);

  // Brings the row back, so that the next removal has something to remove.
  exec("UPDATE card_invoices SET status = 'closed'");
  sync();
  ASSERT_EQ(tagged(), 1);
  // Rows in status "scheduled" are dropped along with pending ones when no account is left to pay
  // from.
  add_bank_row("sched", "acc", "expense", 50000, "2025-03-15", "CARD_INVOICE_PAYMENT:inv",
               "scheduled");
  exec("UPDATE cards SET linked_account_id = NULL");
  sync();
  EXPECT_EQ(tagged(), 0);

  // An empty linked account id counts as none.
  exec(
      "PRAGMA foreign_keys = OFF; UPDATE cards SET linked_account_id = '';"
      "PRAGMA foreign_keys = ON;");
  // The sync before left no tagged row, so one is added by hand; without it the count of 0 would
  // prove nothing.
  add_bank_row("again", "acc", "expense", 50000, "2025-03-15", "CARD_INVOICE_PAYMENT:inv",
               "pending");
  sync();
  EXPECT_EQ(tagged(), 0);
}

// With the invoice gone there is nothing the tag can refer to, so even a confirmed row is deleted.
// This is the exception to confirmed payments being kept.
TEST_F(ScheduledPaymentTest, MissingInvoiceOrCardTakesEveryTaggedRow) {
  sync();
  add_bank_row("paid", "acc", "expense", 1000, "2025-03-14", "CARD_INVOICE_PAYMENT:inv");
  exec("DELETE FROM card_invoices");
  sync();
  EXPECT_EQ(tagged(), 0);
}

// A realistic set of cards walked day by day: each day's second run changes
// nothing, open invoices close on their closing day, and every unpaid
// invoice with something owed has exactly one pending payment row in the
// card's linked account.
TEST_F(CardRefreshTest, DailyRunsAreStableAndScheduleEachUnpaidInvoice) {
  set_today("2025-02-20");
  add_account("acc-a", "Conta A");
  add_account("acc-b", "Conta B");
  add_account("cc-a", "Visa", "credit_card");
  add_card("card-a", "Visa", 5, 12, "acc-a");
  add_card("card-b", "Master", 28, 5, "acc-b");
  add_card("card-c", "Elo", 31, 10);  // no linked account
  const std::string created = "2025-02-20T15:00:00+00:00";
  int n = 0;
  // Adds a purchase to the invoice of its month, creating that invoice when needed. Dates in
  // year-month-day form sort as text, so a plain string comparison decides whether the row starts
  // as reconciled.
  auto purchase = [&](const std::string& card, const std::string& month, int64_t amount,
                      const std::string& date, std::optional<std::string> group = std::nullopt,
                      int recurrence = 0) {
    auto inv = find_or_create_invoice(conn, card, month, created);
    ASSERT_TRUE(inv) << inv.error().text;
    add_purchase("p" + std::to_string(++n), card, *inv, amount, date,
                 date <= std::string("2025-02-20") ? "reconciled" : "pending", group, recurrence);
    // Has to follow each insert, as the payment amounts checked later are worked out from the
    // stored total.
    ASSERT_TRUE(recompute_invoice_totals(conn, *inv));
  };
  purchase("card-a", "2025-02", 12000, "2025-02-01");
  purchase("card-a", "2025-03", 8000, "2025-02-25");
  purchase("card-a", "2025-03", -1000, "2025-02-26");
  // Gives one purchase of 2500 in each invoice from 2025-03 to 2025-06, all in group inst-1. They
  // do not recur, so the group must not grow.
  for (int i = 0; i < 4; ++i)  // an installment purchase in four invoices
    purchase("card-a", "2025-0" + std::to_string(3 + i), 2500,
             "2025-0" + std::to_string(3 + i) + "-03", "inst-1");
  purchase("card-b", "2025-02", 4000, "2025-02-10");
  purchase("card-b", "2025-02", 1990, "2025-02-15", "netflix", 1);
  purchase("card-b", "2025-03", 700, "2025-03-30");
  purchase("card-c", "2025-02", 3000, "2025-02-11");
  purchase("card-c", "2025-03", 3000, "2025-03-11", "gym", 1);
  // Part of card-a's February invoice is already paid.
  auto feb_a = *find_or_create_invoice(conn, "card-a", "2025-02", created);
  // Leaves 12000 - 5000 = 7000 owed for February, so the scheduled amount has to differ from the
  // total from the first day on.
  add_bank_row("credit-1", "cc-a", "income", 5000, "2025-02-20", "CARD_INVOICE_CREDIT:" + feb_a);

  // Works out the expected state from the day and the stored rows alone, without using the result
  // of an earlier day.
  auto invariant = [&](const std::string& today) {
    struct Inv {
      std::string id, card, month, status;
      int64_t total;
      std::string due;
      std::optional<std::string> linked;
      int32_t closing_day;
    };
    auto invoices = conn.query_all(
        "SELECT ci.id, ci.card_id, ci.reference_month, ci.status, ci.total_cents, ci.due_date, "
        "c.linked_account_id, c.closing_day FROM card_invoices ci JOIN cards c ON c.id = "
        "ci.card_id",
        [](const db::Row& r) {
          return Inv{r.text(0), r.text(1), r.text(2),     r.text(3),
                     r.i64(4),  r.text(5), r.opt_text(6), r.i32(7)};
        });
    ASSERT_TRUE(invoices);
    for (const auto& inv : *invoices) {
      std::string closing = build_invoice_date(inv.month, uint32_t(inv.closing_day));
      // Holds in both directions: an invoice is open before its closing date and not open from
      // that date on, whether it is then closed or paid.
      EXPECT_EQ(inv.status == "open", closing > today)
          << today << " " << inv.card << " " << inv.month << " " << inv.status;
      int64_t credits = *sum_invoice_credits(conn, inv.id);
      // The list has one entry or none. Comparing it whole catches a missing row, a second row,
      // and a wrong account, amount or date.
      std::vector<std::string> expected;
      if (inv.status != "paid" && inv.linked && inv.total - credits > 0)
        expected.push_back(*inv.linked + " " + std::to_string(inv.total - credits) + " " + inv.due);
      EXPECT_EQ(scheduled(inv.id), expected) << today << " " << inv.card << " " << inv.month;
    }
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM card_transactions WHERE status = 'pending' AND date <= '" +
              today + "'"),
        0);
  };

  auto day = *dates::parse("2025-02-20");
  // Covers 2025-02-20 to 2025-05-05, which takes in closing days 5, 28 and 31 and months of 28, 30
  // and 31 days.
  for (int i = 0; i < 75; ++i, day = dates::add_days(day, 1)) {
    std::string today = dates::format(day);
    set_today(today);
    refresh();
    // Taken after the day's first run. Comparing whole tables also catches changes in columns that
    // the invariant does not read.
    auto invoices = dump("card_invoices");
    auto purchases = dump("card_transactions");
    auto bank = dump("transactions");
    refresh();
    EXPECT_EQ(dump("card_invoices"), invoices) << today;
    EXPECT_EQ(dump("card_transactions"), purchases) << today;
    EXPECT_EQ(dump("transactions"), bank) << today;
    invariant(today);
    if (today == "2025-03-20") {  // card-a's March invoice paid in full by then
      auto mar_a = *find_or_create_invoice(conn, "card-a", "2025-03", created);
      // The March total is 8000 - 1000 + 2500 = 9500, so this credit covers it exactly.
      add_bank_row("credit-2", "cc-a", "income", 9500, today, "CARD_INVOICE_CREDIT:" + mar_a);
      // Settling goes before the sync, so that the sync already finds the invoice paid. The runs
      // of the following days must then leave it paid.
      ASSERT_TRUE(settle_invoice_if_covered(conn, mar_a, clock::now_rfc3339()));
      ASSERT_TRUE(sync_scheduled_invoice_payment(conn, mar_a));
      EXPECT_EQ(status_of("card_invoices", mar_a), "paid");
    }
  }
  // The recurring series went on month by month.
  EXPECT_EQ(text("SELECT group_concat(date, ' ') FROM (SELECT date FROM card_transactions "
                 "WHERE installment_group_id = 'netflix' ORDER BY date)"),
            "2025-02-15 2025-03-15 2025-04-15 2025-05-15");
  // The walk ends on 5 May, so the last occurrence is the one added when 11 April came due; it is
  // still pending and no further one follows.
  EXPECT_EQ(text("SELECT group_concat(date, ' ') FROM (SELECT date FROM card_transactions "
                 "WHERE installment_group_id = 'gym' ORDER BY date)"),
            "2025-03-11 2025-04-11 2025-05-11");
}

}  // namespace
}  // namespace morva::cards
