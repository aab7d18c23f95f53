// The reminder scan through the real dispatcher: the transaction and invoice
// rules, the upsert that keeps the user's handling, the sweeps, the desktop
// candidates (quiet hours, allowance) and a failing rule.
#include <algorithm>

#include "commands/notifications/scan.hpp"
#include "notification_fixture.hpp"

namespace morva::testing {
namespace {

// Seeds bank rows, card invoices and loans, scans at a chosen local time and checks the returned
// feed: the listed events, the unread count and the candidates for desktop notices. An event is
// found again by its key, so a later scan refreshes the stored row while its id and its read or
// dismissed state persist. Events whose source is settled, gone or over are dismissed and not
// deleted, which is why several tests read the table beside the feed. Time moves through
// set_local, and the order of scans, edits and clock changes is what each test is about.
class NotificationScanTest : public NotificationTest {
 protected:
  void SetUp() override {
    NotificationTest::SetUp();
    // The cash-flow warning has its own tests; here it would add an event to every list.
    prefs({{"smart_notifications", false}});
  }
  // Keys in list order, events due the same day sorted (their order follows the
  // moment of writing, which the rules do not fix).
  static std::vector<std::string> sorted_keys(const Json& events) {
    auto out = keys(events);
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The default windows show in the result: expenses reach three days ahead, so the 13th is in and
// the 14th out, and income one day, so the 11th is in and the 12th out. Reconciled rows and
// transfers raise nothing.
TEST_F(NotificationScanTest, TransactionRemindersFollowTheLookAhead) {
  add_row("e0", "expense", 9900, "2025-03-10", "Luz");
  add_row("e3", "expense", 150000, "2025-03-13", "Aluguel");
  add_row("e4", "expense", 100, "2025-03-14", "Longe");
  add_row("i1", "income", 500000, "2025-03-11", "Salario", "scheduled");
  add_row("i2", "income", 100, "2025-03-12", "Bonus");
  add_row("i0", "income", 2000, "2025-03-10", "Pix", "scheduled");
  add_row("rec", "expense", 100, "2025-03-11", "Conciliada", "reconciled");
  add_row("tr", "transfer", 100, "2025-03-11", "Transferencia");

  auto feed = scan();
  EXPECT_EQ(
      sorted_keys(feed["events"]),
      (std::vector<std::string>{
          "transaction:e0:2025-03-10:due_today", "transaction:e3:2025-03-13:upcoming_expense",
          "transaction:i0:2025-03-10:due_today", "transaction:i1:2025-03-11:upcoming_income"}));
  // The feed runs by due date, so the rent on the 13th is the last of the four.
  EXPECT_EQ(feed["events"][3]["source_id"], "e3");
  auto rent = listed(feed, "transaction:e3:2025-03-13:upcoming_expense");
  EXPECT_EQ(rent["title"], "Despesa futura");
  EXPECT_EQ(rent["body"], "Aluguel - Conta corrente: R$ 1500,00 (vence em breve)");
  EXPECT_EQ(rent["severity"], "info");
  EXPECT_EQ(rent["amount_cents"], 150000);
  EXPECT_EQ(rent["source_type"], "transaction");
  EXPECT_EQ(rent["status"], "unread");
  auto light = listed(feed, "transaction:e0:2025-03-10:due_today");
  EXPECT_EQ(light["title"], "Despesa vence hoje");
  EXPECT_EQ(light["severity"], "warning");
  EXPECT_EQ(light["body"], "Luz - Conta corrente: R$ 99,00 (vence hoje)");
  // Income due today stays at info, while an expense due today is a warning.
  auto pix = listed(feed, "transaction:i0:2025-03-10:due_today");
  EXPECT_EQ(pix["title"], "Receita prevista para hoje");
  EXPECT_EQ(pix["severity"], "info");
  EXPECT_EQ(listed(feed, "transaction:i1:2025-03-11:upcoming_income")["body"],
            "Salario - Conta corrente: R$ 5000,00 (vence amanha)");
  EXPECT_EQ(feed["unread_count"], 4);
}

// The preferences carry over from case to case, so each change is read on top of those before it
// and the order of the cases matters.
TEST_F(NotificationScanTest, SwitchesAndZeroLookAhead) {
  add_row("today", "expense", 100, "2025-03-10", "Hoje");
  add_row("tomorrow", "expense", 100, "2025-03-11", "Amanha");
  add_row("income", "income", 100, "2025-03-11", "Entrada");
  struct Case {
    Json change;
    std::vector<std::string> keys;
  };
  // Turning off notify_due_day removes today's row but keeps tomorrow's. A look-ahead of 0 leaves
  // just the due-day event. Turning off notify_upcoming_expenses also silences the expense due
  // today, so the third case lists the income alone.
  const std::vector<Case> cases = {
      {{{"notify_due_day", false}},
       {"transaction:income:2025-03-11:upcoming_income",
        "transaction:tomorrow:2025-03-11:upcoming_expense"}},
      {{{"notify_due_day", true}, {"advance_days_expense", 0}, {"advance_days_income", 0}},
       {"transaction:today:2025-03-10:due_today"}},
      {{{"advance_days_expense", 3},
        {"advance_days_income", 1},
        {"notify_upcoming_expenses", false}},
       {"transaction:income:2025-03-11:upcoming_income"}},
      {{{"notify_upcoming_expenses", true}, {"notify_upcoming_income", false}},
       {"transaction:today:2025-03-10:due_today",
        "transaction:tomorrow:2025-03-11:upcoming_expense"}},
  };
  for (const auto& c : cases) {
    // Events already stored would stay listed under the next setting and blur what that setting
    // raises.
    exec("DELETE FROM notification_events");
    prefs(c.change);
    EXPECT_EQ(sorted_keys(scan()["events"]), c.keys) << c.change.dump();
  }
}

// The values are written by SQL, past the preferences command, so the scan itself has to bound
// them. Fourteen days from the 10th is the 24th, which is listed, while the 25th is not.
TEST_F(NotificationScanTest, LookAheadStoredByAnotherToolIsHeldToFourteenDays) {
  add_row("in-14-days", "expense", 100, "2025-03-24", "Limite");
  add_row("in-15-days", "expense", 100, "2025-03-25", "Depois");
  exec(
      "UPDATE notification_preferences SET advance_days_expense = 9223372036854775807, "
      "advance_days_income = -9223372036854775807");
  EXPECT_EQ(keys(scan()["events"]),
            (std::vector<std::string>{"transaction:in-14-days:2025-03-24:upcoming_expense"}));
}

TEST_F(NotificationScanTest, BodyNamesAndAmounts) {
  // An account with an empty name drops the " - account" part of the body instead of leaving a
  // dangling dash.
  add_account("blank", "");
  add_row("a", "expense", 123456, "2025-03-11", "Sem conta", "pending", std::nullopt, "blank");
  add_row("b", "expense", -2550, "2025-03-11", "Estorno");
  auto feed = scan();
  EXPECT_EQ(listed(feed, "transaction:a:2025-03-11:upcoming_expense")["body"],
            "Sem conta: R$ 1234,56 (vence amanha)");
  auto b = listed(feed, "transaction:b:2025-03-11:upcoming_expense");
  EXPECT_EQ(b["body"], "Estorno - Conta corrente: R$ 25,50 (vence amanha)");
  // The sign is dropped in the text alone; the stored amount keeps it.
  EXPECT_EQ(b["amount_cents"], -2550);
}

TEST_F(NotificationScanTest, CardInvoiceReminders) {
  add_card("card", "Nubank", 25, 13);
  add_invoice("soon", "card", "2025-03", "closed", 0, "2025-03-13");
  add_purchase("p1", "card", "soon", 30000, "2025-02-20");
  add_purchase("p2", "card", "soon", -5000, "2025-02-21");
  add_invoice("today", "card", "2025-02", "open", 0, "2025-03-10");
  add_purchase("p3", "card", "today", 700, "2025-02-01");
  // An invoice without purchases sums to 0 and raises nothing, although it is open and due within
  // the window.
  add_invoice("empty", "card", "2025-04", "open", 0, "2025-03-12");
  add_invoice("paid", "card", "2025-05", "paid", 0, "2025-03-11");
  add_purchase("p4", "card", "paid", 700, "2025-02-01");
  add_invoice("set-aside", "card", "2025-06", "dismissed", 0, "2025-03-11");
  add_purchase("p5", "card", "set-aside", 700, "2025-02-01");
  // The invoice due on the 13th must still be listed with this setting at 0: invoices keep a
  // look-ahead of at least three days.
  prefs({{"advance_days_expense", 0}});

  auto feed = scan();
  EXPECT_EQ(keys(feed["events"]),
            (std::vector<std::string>{"card_invoice:today:2025-03-10:due_today",
                                      "card_invoice:soon:2025-03-13:card_invoice_due"}));
  auto soon = listed(feed, "card_invoice:soon:2025-03-13:card_invoice_due");
  // The purchases' sum, not the stored total.
  EXPECT_EQ(soon["amount_cents"], 25000);
  EXPECT_EQ(soon["title"], "Fatura proxima do vencimento");
  EXPECT_EQ(soon["body"], "Nubank: R$ 250,00 (vence em breve)");
  auto today = listed(feed, "card_invoice:today:2025-03-10:due_today");
  EXPECT_EQ(today["title"], "Fatura vence hoje");
  EXPECT_EQ(today["severity"], "warning");

  // The switch is changed before the events are deleted, so the empty list shows that the rule
  // raises nothing new.
  prefs({{"notify_card_invoices", false}});
  exec("DELETE FROM notification_events");
  EXPECT_TRUE(scan()["events"].empty());
}

// Two reminders for the same day are handled differently, one read and one dismissed, and then
// both sources change. The scan must update amount and text on both rows without touching what the
// user did.
TEST_F(NotificationScanTest, RescanRefreshesButKeepsTheUsersHandling) {
  add_row("rent", "expense", 100000, "2025-03-12", "Aluguel");
  add_row("gym", "expense", 9000, "2025-03-12", "Academia");
  auto first = scan();
  ASSERT_EQ(first["events"].size(), 2u);
  const std::string rent = event_id("transaction:rent:2025-03-12:upcoming_expense");
  const std::string gym = event_id("transaction:gym:2025-03-12:upcoming_expense");
  ok("mark_notification_read", {{"id", rent}});
  ok("dismiss_notification", {{"id", gym}});
  // The new amount makes a refresh visible: a row left alone would still say 1000,00 or 90,00.
  exec("UPDATE transactions SET amount_cents = 120000 WHERE id IN ('rent', 'gym')");

  // A second scan the same minute inserts nothing; the dismissed one is refreshed, not revived.
  auto second = scan();
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_events"), 2);
  EXPECT_EQ(keys(second["events"]),
            (std::vector<std::string>{"transaction:rent:2025-03-12:upcoming_expense"}));
  auto r = listed(second, "transaction:rent:2025-03-12:upcoming_expense");
  EXPECT_EQ(r["id"], rent);
  EXPECT_EQ(r["status"], "read");
  EXPECT_EQ(r["amount_cents"], 120000);
  EXPECT_EQ(r["body"], "Aluguel - Conta corrente: R$ 1200,00 (vence em breve)");
  // The feed leaves out dismissed events, so the refreshed text is read from the table.
  EXPECT_EQ(text("SELECT body FROM notification_events WHERE id = '" + gym + "'"),
            "Academia - Conta corrente: R$ 1200,00 (vence em breve)");
  // One event is read and the other dismissed, so nothing counts as unread.
  EXPECT_EQ(second["unread_count"], 0);

  // Due today is a new event beside the upcoming one, for the dismissed one too.
  set_local("2025-03-12T09:00:00");
  auto third = scan();
  // The dismissal belongs to one key: the gym's upcoming event stays hidden while its due_today
  // event, under another key, is listed.
  EXPECT_EQ(sorted_keys(third["events"]),
            (std::vector<std::string>{"transaction:gym:2025-03-12:due_today",
                                      "transaction:rent:2025-03-12:due_today",
                                      "transaction:rent:2025-03-12:upcoming_expense"}));
  // All three share a due date, and the older event, already read, comes after the two just
  // written.
  EXPECT_EQ(third["events"][2]["id"], rent);
}

// Each source ends in a different way: paid, deleted, emptied to zero or reconciled. One row is
// left untouched to show that the sweep is selective.
TEST_F(NotificationScanTest, SweepsDismissSettledPastAndDeletedSources) {
  add_card("card", "Visa", 25, 13);
  add_invoice("inv-paid", "card", "2025-03", "open", 0, "2025-03-12");
  add_purchase("p1", "card", "inv-paid", 1000, "2025-02-20");
  add_invoice("inv-gone", "card", "2025-04", "open", 0, "2025-03-12");
  add_purchase("p2", "card", "inv-gone", 1000, "2025-02-20");
  add_invoice("inv-zero", "card", "2025-05", "open", 0, "2025-03-12");
  add_purchase("p3", "card", "inv-zero", 1000, "2025-02-20");
  add_row("t-rec", "expense", 100, "2025-03-11", "A");
  add_row("t-gone", "expense", 100, "2025-03-11", "B");
  add_loan("loan", "Carro");
  add_installment("i-paid", "loan", 1, 100, "2025-03-11");
  add_installment("i-gone", "loan", 2, 100, "2025-03-11");
  add_row("keep", "expense", 100, "2025-03-11", "Fica");
  // The fixture turns this off; it is needed here for the smart event, which a change of day alone
  // must end.
  prefs({{"smart_notifications", true}});
  scan();
  // Three invoices, three bank rows, two installments and the cash-flow warning make nine. The
  // assertion stops the test if the starting point is wrong, since the later counts depend on it.
  ASSERT_EQ(count("SELECT COUNT(*) FROM notification_events WHERE dismissed_at IS NULL"), 9);

  // The purchases of the deleted invoice go before the invoice itself, so none points at a missing
  // row.
  exec(R"(UPDATE card_invoices SET status = 'paid' WHERE id = 'inv-paid';
          DELETE FROM card_transactions WHERE invoice_id = 'inv-gone';
          DELETE FROM card_invoices WHERE id = 'inv-gone';
          UPDATE card_transactions SET amount_cents = 0 WHERE invoice_id = 'inv-zero';
          UPDATE transactions SET status = 'reconciled' WHERE id = 't-rec';
          DELETE FROM transactions WHERE id = 't-gone';
          UPDATE loan_installments SET status = 'paid' WHERE id = 'i-paid';
          DELETE FROM loan_installments WHERE id = 'i-gone';)");
  // The sweep runs whatever the switches say; the next day also ends yesterday's warning.
  prefs({{"enabled", false}});
  set_local("2025-03-11T10:00:00");
  auto feed = scan();
  // The clock now stands on this row's due day, but with reminders disabled no due_today event is
  // added; the event written the day before simply stays.
  EXPECT_EQ(keys(feed["events"]),
            (std::vector<std::string>{"transaction:keep:2025-03-11:upcoming_expense"}));
  EXPECT_TRUE(feed["native_candidates"].empty());
  // Eight of the nine were swept. A swept event is marked read as well as dismissed, with one
  // timestamp for both the dismissal and the update.
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_events WHERE dismissed_at IS NOT NULL AND "
                  "status = 'read' AND dismissed_at = updated_at"),
            8);
}

// Reminders are for what is still to happen, once: a row that already counts
// in the balance raises none, and the payment row of an invoice or
// installment is reminded of through that invoice or installment only.
TEST_F(NotificationScanTest, OnlyWhatIsStillToHappenRaisesItsOwnReminder) {
  // The invoice and the installment exist before the rows that pay them, because the scan
  // suppresses a payment row when the due named in its notes is there.
  add_card("card", "Visa", 5, 12);
  add_invoice("inv", "card", "2025-03", "closed", 0, "2025-03-12");
  add_purchase("p", "card", "inv", 40000, "2025-02-20");
  add_loan("loan", "Carro");
  add_installment("inst", "loan", 2, 50000, "2025-03-11");
  // The flag says whether the row raises a reminder under its own id, not whether the due appears
  // in the list at all.
  struct Case {
    const char* id;
    const char* type;
    const char* date;
    const char* status;
    const char* notes;
    bool raised;
  };
  // A confirmed row has happened once its date is reached, so "feira" on the 10th is silent and
  // "aluguel" on the 12th is not. The last row names an invoice that does not exist; with no other
  // reminder to speak for it, it raises its own.
  const Case cases[] = {
      {"saldo", "income", "2025-03-10", "confirmed", nullptr, false},  // an opening balance
      {"feira", "expense", "2025-03-10", "confirmed", nullptr, false},
      {"aluguel", "expense", "2025-03-12", "confirmed", nullptr, true},  // dated ahead: not yet
      {"luz", "expense", "2025-03-10", "pending", nullptr, true},
      {"bonus", "income", "2025-03-11", "scheduled", nullptr, true},
      {"fatura", "expense", "2025-03-12", "pending", "CARD_INVOICE_PAYMENT:inv", false},
      {"parcela", "expense", "2025-03-11", "pending", "LOAN_INSTALLMENT_PAYMENT:inst", false},
      {"orfa", "expense", "2025-03-12", "pending", "CARD_INVOICE_PAYMENT:sumiu", true},
  };
  for (const auto& c : cases)
    add_row(c.id, c.type, 1000, c.date, c.id, c.status,
            c.notes ? std::optional<std::string>(c.notes) : std::nullopt);

  auto feed = scan();
  // Source ids are enough here: each row has one date and can raise one kind of event in this
  // scan.
  std::vector<std::string> rows;
  for (const auto& e : feed["events"])
    if (e["source_type"] == "transaction") rows.push_back(e["source_id"]);
  std::sort(rows.begin(), rows.end());
  // The expected list is derived from the flags, so a new case needs no second edit.
  std::vector<std::string> want;
  for (const auto& c : cases)
    if (c.raised) want.push_back(c.id);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(rows, want);
  // The invoice and the installment are each listed once, by their own reminders.
  EXPECT_FALSE(listed(feed, "card_invoice:inv:2025-03-12:card_invoice_due").is_null());
  EXPECT_FALSE(listed(feed, "loan_installment:inst:2025-03-11:loan_installment_due").is_null());
  // The two extra events are the invoice and the installment; an event of another type would break
  // this count.
  EXPECT_EQ(feed["events"].size(), want.size() + 2);
}

// Reminders listed before a row was confirmed, or before the rule knew a
// payment row from the due it pays, leave the list at the next scan.
TEST_F(NotificationScanTest, RemindersOfRowsThatHappenedOrArePaymentsLeaveTheList) {
  // The installment keeps its own reminder throughout, so removing the one for its payment row
  // does not hide the due.
  add_loan("loan", "Carro");
  add_installment("inst", "loan", 1, 50000, "2025-03-11");
  add_row("luz", "expense", 9900, "2025-03-10", "Luz");
  add_row("aluguel", "expense", 150000, "2025-03-12", "Aluguel");
  add_row("parcela", "expense", 50000, "2025-03-11", "Parcela", "pending",
          "LOAN_INSTALLMENT_PAYMENT:inst");
  // Lists the light bill, the rent and the installment. The payment row gets no event here, so its
  // stale one has to be inserted by hand below.
  scan();
  // As an earlier build listed it.
  exec(R"(INSERT INTO notification_events (id, source_key, source_type, source_id, kind, title,
            body, due_date, severity, status, created_at, updated_at)
          VALUES ('old', 'transaction:parcela:2025-03-11:upcoming_expense', 'transaction',
            'parcela', 'upcoming_expense', 'Despesa futura', 'Parcela', '2025-03-11', 'info',
            'unread', '2025-03-09T12:00:00Z', '2025-03-09T12:00:00Z'))");
  // The same status change has two outcomes, decided by the date: the 10th is today, the 12th is
  // still ahead.
  exec("UPDATE transactions SET status = 'confirmed' WHERE id IN ('luz', 'aluguel')");

  auto feed = scan();
  // The light bill is paid today; the rent, confirmed but dated ahead, is still to come.
  EXPECT_EQ(sorted_keys(feed["events"]),
            (std::vector<std::string>{"loan_installment:inst:2025-03-11:loan_installment_due",
                                      "transaction:aluguel:2025-03-12:upcoming_expense"}));
  // Looks past the feed to make sure the rows themselves are dismissed and not merely left out of
  // the list.
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_events WHERE source_id IN ('luz', "
                  "'parcela') AND dismissed_at IS NULL"),
            0);

  // On the rent's day it has happened: its reminder goes too.
  set_local("2025-03-12T09:00:00");
  // A confirmed row dated today already counts in the balance, so the reminder that survived the
  // scan of the 10th ends on the 12th.
  EXPECT_TRUE(listed(scan(), "transaction:aluguel:2025-03-12:upcoming_expense").is_null());
}

// The real commands: a loan's pending installment expenses and an invoice's
// scheduled payment each come with their due; the list shows each due once,
// and what is paid leaves it.
TEST_F(NotificationScanTest, LoanAndInvoiceDuesAreListedOnceAndLeaveWhenPaid) {
  // The commands create the installments, the invoice and the payment rows themselves, so the test
  // depends on how they mark those rows and not on hand-written notes.
  const Json loan = ok("create_loan", {{"input",
                                        {{"operation_type", "loan"},
                                         {"creditor", "Banco"},
                                         {"description", "Carro"},
                                         {"linked_account_id", "acc"},
                                         {"principal_cents", 100000},
                                         {"total_financed_cents", 120000},
                                         {"installment_count", 4},
                                         {"first_due_date", "2025-03-12"}}}});
  // The command makes the installment ids, so the first one is looked up for the expected key and
  // for the payment later.
  const std::string first = text(
      "SELECT id FROM loan_installments WHERE installment_no = 1 AND loan_id = '" +
      loan["id"].get<std::string>() + "'");
  const Json card = ok("create_card", {{"input",
                                        {{"name", "Visa"},
                                         {"brand", "visa"},
                                         {"color", "#123456"},
                                         {"credit_limit_cents", 500000},
                                         {"closing_day", 5},
                                         {"due_day", 13},
                                         {"linked_account_id", "acc"}}}});
  // The target month puts the purchase on the March invoice, the one looked up next.
  ok("create_card_transaction", {{"input",
                                  {{"card_id", card["id"]},
                                   {"description", "Mercado"},
                                   {"category", "Mercado"},
                                   {"amount_cents", 30000},
                                   {"date", "2025-02-20"},
                                   {"target_invoice_month", "2025-03"}}}});
  const std::string inv = text("SELECT id FROM card_invoices WHERE reference_month = '2025-03'");
  // Scheduling creates the pending expense on the 13th, the last day of the default window, so it
  // would be listed if the scan did not recognise it as a payment.
  ok("close_and_schedule_invoice", {{"invoiceId", inv}, {"paymentDate", "2025-03-13"}});
  // The pending expenses that pay them are there, and raise nothing of their own.
  ASSERT_GE(count("SELECT COUNT(*) FROM transactions WHERE status = 'pending' AND date BETWEEN "
                  "'2025-03-10' AND '2025-03-13'"),
            2);

  auto feed = scan();
  EXPECT_EQ(sorted_keys(feed["events"]),
            (std::vector<std::string>{"card_invoice:" + inv + ":2025-03-13:card_invoice_due",
                                      "loan_installment:" + first +
                                          ":2025-03-12:loan_installment_due"}));

  // Both dues are settled through the commands; the next scan has to notice the new state and
  // sweep the two stored events.
  ok("pay_loan_installment", {{"installmentId", first}});
  ok("pay_invoice",
     {{"input", {{"invoice_id", inv}, {"account_id", "acc"}, {"amount_cents", 30000}}}});
  feed = scan();
  EXPECT_TRUE(feed["events"].empty()) << feed["events"].dump(2);
  EXPECT_EQ(feed["unread_count"], 0);
}

// Calls the check directly with a time since midnight, so no clock, database or scan is involved.
TEST_F(NotificationScanTest, QuietHoursWindows) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  struct Case {
    std::string start, end;
    std::chrono::nanoseconds at;
    bool quiet;
  };
  // The start belongs to the window and the end does not: 21:00 is quiet and 08:00 is not. A start
  // later than the end wraps past midnight, and equal ends mean no quiet time. Malformed text does
  // not turn the window off: with "abc" as start 21:30 is quiet, and with "25:99" as end 07:00 is.
  // An end of "8:5" still covers 08:04, as five past eight would.
  const std::vector<Case> cases = {
      {"21:00", "08:00", hours(7) + minutes(59) + seconds(59), true},
      {"21:00", "08:00", hours(8), false},
      {"21:00", "08:00", hours(21), true},
      {"21:00", "08:00", hours(20) + minutes(59) + seconds(59), false},
      {"21:00", "08:00", hours(0), true},
      {"22:00", "22:00", hours(22), false},
      {"08:00", "18:00", hours(8), true},
      {"08:00", "18:00", hours(12), true},
      {"08:00", "18:00", hours(18), false},
      {"08:00", "18:00", hours(7) + minutes(59), false},
      {"abc", "08:00", hours(21) + minutes(30), true},
      {"21:00", "8:5", hours(8) + minutes(4), true},
      {"21:00", "25:99", hours(7), true},
      {"21:00 ", "08:00", hours(20), false},
  };
  for (const auto& c : cases) {
    notifications::NotificationPreferences p;
    p.quiet_hours_start = c.start;
    p.quiet_hours_end = c.end;
    EXPECT_EQ(notifications::is_within_quiet_hours(p, c.at), c.quiet)
        << c.start << "-" << c.end << " at " << c.at.count();
  }
}

// Three events are due today and one tomorrow, against an allowance of two by default. The steps
// build on each other, since each delivery or reading changes what the next scan may offer.
TEST_F(NotificationScanTest, DesktopCandidatesFollowQuietHoursAndAllowance) {
  add_row("a", "expense", 100, "2025-03-10", "A");
  add_row("b", "expense", 100, "2025-03-10", "B");
  add_row("c", "expense", 100, "2025-03-10", "C");
  add_row("later", "expense", 100, "2025-03-11", "Amanha");
  // Quiet overnight across midnight: 23:30 and 07:59 give nothing, 08:00 does.
  set_local("2025-03-10T23:30:00");
  EXPECT_TRUE(scan()["native_candidates"].empty());
  set_local("2025-03-10T07:59:00");
  EXPECT_TRUE(scan()["native_candidates"].empty());
  set_local("2025-03-10T08:00:00");
  auto feed = scan();
  // The allowance cuts three unread events down to two; the assertion also protects the indexing
  // below.
  ASSERT_EQ(feed["native_candidates"].size(), 2u);
  for (const auto& e : feed["native_candidates"]) EXPECT_EQ(e["due_date"], "2025-03-10");

  // Each delivery counts against the UTC day's allowance.
  ok("mark_notification_delivered", {{"id", feed["native_candidates"][0]["id"]}});
  feed = scan();
  ASSERT_EQ(feed["native_candidates"].size(), 1u);
  ok("mark_notification_delivered", {{"id", feed["native_candidates"][0]["id"]}});
  EXPECT_TRUE(scan()["native_candidates"].empty());
  // A read event is never offered; with the allowance raised the last unread one is.
  prefs({{"max_native_per_day", 5}});
  feed = scan();
  ASSERT_EQ(feed["native_candidates"].size(), 1u);
  ok("mark_notification_read", {{"id", feed["native_candidates"][0]["id"]}});
  EXPECT_TRUE(scan()["native_candidates"].empty());
  // The UTC day turns at 21:00 here: the allowance starts afresh, but the quiet hours hold.
  set_local("2025-03-10T21:30:00");
  EXPECT_TRUE(scan()["native_candidates"].empty());
  // Equal start and end switch quiet time off, so from here the allowance and the event state
  // alone decide at 21:30.
  prefs({{"quiet_hours_start", "22:00"}, {"quiet_hours_end", "22:00"}});
  // Undoes the deliveries and the reading, so a candidate missing below is due to the preference
  // being tested.
  exec("UPDATE notification_events SET delivered_at = NULL, status = 'unread'");
  // Zero means no desktop notices at all, not an unlimited number.
  prefs({{"max_native_per_day", 0}});
  EXPECT_TRUE(scan()["native_candidates"].empty());
  prefs({{"max_native_per_day", 8}});
  feed = scan();
  // With room for eight, the three due today are offered and tomorrow's is still held back.
  EXPECT_EQ(feed["native_candidates"].size(), 3u);
  // The main switch also stops events that are already stored and unread from being offered.
  prefs({{"enabled", false}});
  EXPECT_TRUE(scan()["native_candidates"].empty());
}

// The two lists differ on purpose: the feed shows both events, the candidates stop at today's
// date.
TEST_F(NotificationScanTest, CandidatesAreDueUpToToday) {
  // Yesterday's reminder, still unread, is offered; tomorrow's is not.
  add_row("y", "expense", 100, "2025-03-09", "Ontem");
  set_local("2025-03-09T12:00:00");
  // The reminder has to be written on the 9th itself; the later scan finds it stored and, as it is
  // neither settled nor handled, leaves it listed.
  scan();
  set_local("2025-03-10T12:00:00");
  add_row("t", "expense", 100, "2025-03-11", "Amanha");
  auto feed = scan();
  EXPECT_EQ(keys(feed["events"]),
            (std::vector<std::string>{"transaction:y:2025-03-09:due_today",
                                      "transaction:t:2025-03-11:upcoming_expense"}));
  EXPECT_EQ(keys(feed["native_candidates"]),
            (std::vector<std::string>{"transaction:y:2025-03-09:due_today"}));
}

// The scan would make three changes: dismiss the event of the reconciled row, fail on the bad date
// and add an event for the good row. An error must leave none of them behind.
TEST_F(NotificationScanTest, FailingRuleStoresNothingAndUndoesTheSweep) {
  add_row("ok", "expense", 100, "2025-03-11", "Boa");
  scan();
  // Gives the sweep something to dismiss, so an undone sweep can be told from one that had no
  // work.
  exec("UPDATE transactions SET status = 'reconciled' WHERE id = 'ok'");
  // As text this date sorts between the 10th and the 13th, yet it has a time after the day, which
  // the date parser rejects with the error expected below.
  add_row("bad", "expense", 100, "2025-03-11T10:00", "Data com hora");
  add_row("fine", "expense", 100, "2025-03-12", "Outra");
  // The whole table is captured after the edits and before the failing scan, so a change to a
  // timestamp or status would show as well as a new row.
  const auto before = dump("notification_events");
  EXPECT_EQ(error("run_notification_scan"), "trailing input");
  EXPECT_EQ(dump("notification_events"), before);
}

}  // namespace
}  // namespace morva::testing
