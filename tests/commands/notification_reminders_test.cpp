// The loan-installment, budget and cash-flow rules, run by the real scan
// through the dispatcher.
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "commands/notifications/reminders.hpp"
#include "notification_fixture.hpp"
#include "support/dates.hpp"

namespace morva::testing {
namespace {

// Seeds a database with loans, budgets, invoices and bank rows, runs a scan and compares the
// events it lists with exact keys, texts and amounts. A key joins the source type, its id, a day
// or month and the kind, so one source can own several events. NotificationRulesTest starts with
// the cash-flow warning off, and CashFlowTest turns it on and silences the other reminders. Events
// and preferences outlive a scan, so tests that scan more than once clear events or restate
// switches between steps. The clock stands at 2025-03-10 until a test moves it.
TEST(ReminderMoneyText, AbsoluteValueWithoutThousandsPoint) {
  // The last row is the hard one: the magnitude of INT64_MIN is 9223372036854775808, one more than
  // int64_t can hold, so negating the signed value would overflow. The row of 5 pins the zero
  // padding of the cents, and 100000000 the missing thousands point.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "R$ 0,00"},
      {5, "R$ 0,05"},
      {-2550, "R$ 25,50"},
      {99999, "R$ 999,99"},
      {123456, "R$ 1234,56"},
      {100000000, "R$ 1000000,00"},
      {INT64_MIN, "R$ 92233720368547758,08"},
  };
  for (const auto& [cents, text] : cases)
    EXPECT_EQ(notifications::format_money_text(cents), text) << cents;
}

// Its writers insert straight into the tables, so a case can choose ids, thresholds, statuses and
// dates freely. They assert inside void helpers, which ends the helper on failure but not the test
// that called it.
class NotificationRulesTest : public NotificationTest {
 protected:
  void SetUp() override {
    NotificationTest::SetUp();
    // With the warning on, dues above the balance would add a smart event to the lists compared
    // here.
    prefs({{"smart_notifications", false}});
  }
  // Scan events of one source type, by key.
  std::vector<std::string> keys_of(const std::string& type) {
    std::vector<std::string> out;
    // The feed is kept in a local because, before C++23, a range-for over scan()["events"] would
    // loop over part of a temporary already destroyed. Each call also runs a new scan, with its
    // writes.
    const auto feed = scan();
    for (const auto& e : feed["events"])
      if (e["source_type"] == type) out.push_back(e["source_key"]);
    // Sorting lets callers compare against a fixed list whatever order the feed uses for events of
    // the same day.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The month is text such as 2025-03, and the threshold is a percentage of the amount. A row
  // written here sums nothing until budget_category links it to a category.
  void budget(const std::string& id, const std::string& name, const std::string& month,
              int64_t amount, int threshold) {
    auto r = conn.execute(
        "INSERT INTO budgets (id, name, month, amount_cents, alert_threshold, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, '2025-01-01T00:00:00+00:00', "
        "'2025-01-01T00:00:00+00:00')",
        id, name, month, amount, threshold);
    ASSERT_TRUE(r) << r.error().text;
  }
  // The product decides which rows are summed: "transactions" takes bank rows whose category holds
  // the category id, "cards" takes card purchases whose category holds the category name.
  void budget_category(const std::string& budget, const std::string& product,
                       const std::string& category) {
    auto r = conn.execute(
        "INSERT INTO budget_categories (budget_id, product, category_id) VALUES (?1, ?2, ?3)",
        budget, product, category);
    ASSERT_TRUE(r) << r.error().text;
  }
  // The name matters for the cards product, where purchases are matched by it. Colour, icon and
  // type are fixed because no expectation here depends on them.
  void category(const std::string& id, const std::string& name, const std::string& product) {
    auto r = conn.execute(
        "INSERT INTO categories (id, name, color, icon, type, product) "
        "VALUES (?1, ?2, '#111111', 'circle', 'expense', ?3)",
        id, name, product);
    ASSERT_TRUE(r) << r.error().text;
  }
  // The category is the category id. The defaults, a confirmed expense, describe a row that a
  // budget counts; callers override them to show what is left out.
  void spend(const std::string& id, const std::string& category, int64_t amount,
             const std::string& date, const std::string& status = "confirmed",
             const std::string& type = "expense") {
    auto r = conn.execute(
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
        "date, created_at, status) VALUES (?1, 'acc', ?2, ?3, 'Gasto', ?4, ?5, "
        "'2025-01-01T00:00:00+00:00', ?6)",
        id, type, amount, category, date, status);
    ASSERT_TRUE(r) << r.error().text;
  }
};

// --- money in every reminder body ----------------------------------------------------

// One amount at a time in every kind of reminder the scan raises: the amount
// reads as plain reais digits, no thousands point and no sign. Invoices and the
// cash-flow warning raise nothing for totals of 0 or less.
TEST_F(NotificationRulesTest, EveryReminderBodyWritesMoneyWithoutThousandsPoint) {
  // Card, loan and categories are made once: the deletes inside the loop leave their tables alone.
  add_card("card", "Nubank", 25, 12);
  add_loan("loan", "Carro");
  category("c-casa", "Casa", "transactions");
  category("c-lazer", "Lazer", "transactions");
  struct Case {
    int64_t cents;
    std::string text;
    std::string near_budget;  // R$ 10000,00 with 10000,00 less |cents| spent
    std::string over_budget;  // R$ 200,00 with 200,00 more |cents| spent
  };
  // The percentage is rounded to a whole number: 876544 of 1000000 is 87.65 and prints 88, 143456
  // of 20000 is 717.28 and prints 717. So 100% can stand for slightly less than the limit (999995
  // of 1000000) or slightly more (20005 of 20000), and the closing phrase tells the two apart.
  const std::vector<Case> cases = {
      {123456, "R$ 1234,56", "Casa consumiu R$ 8765,44 de R$ 10000,00 (88%). Restam R$ 1234,56.",
       "Lazer consumiu R$ 1434,56 de R$ 200,00 (717%). Excedeu em R$ 1234,56."},
      {5, "R$ 0,05", "Casa consumiu R$ 9999,95 de R$ 10000,00 (100%). Restam R$ 0,05.",
       "Lazer consumiu R$ 200,05 de R$ 200,00 (100%). Excedeu em R$ 0,05."},
      {0, "R$ 0,00", "Casa consumiu R$ 10000,00 de R$ 10000,00 (100%). Restam R$ 0,00.",
       "Lazer consumiu R$ 200,00 de R$ 200,00 (100%). Restam R$ 0,00."},
      {-2550, "R$ 25,50", "Casa consumiu R$ 9974,50 de R$ 10000,00 (100%). Restam R$ 25,50.",
       "Lazer consumiu R$ 225,50 de R$ 200,00 (113%). Excedeu em R$ 25,50."},
  };
  for (const auto& c : cases) {
    // Budget spending is built from the magnitude, so -2550 still gives one budget 25,50 short of
    // its limit and another 25,50 past it.
    const int64_t mag = c.cents < 0 ? -c.cents : c.cents;
    // The ids are used again for every amount, so the previous rows must go first. Purchases are
    // deleted before invoices and budget links before budgets, so no row is left pointing at a
    // missing parent.
    exec(
        "DELETE FROM notification_events; DELETE FROM transactions; DELETE FROM "
        "card_transactions; DELETE FROM card_invoices; DELETE FROM loan_installments; DELETE "
        "FROM budget_categories; DELETE FROM budgets;");
    // The previous round ended with the warning switched on.
    prefs({{"smart_notifications", false}});
    // One row falls due today and the others tomorrow, which covers both the "hoje" and the
    // "amanha" wording in a single scan.
    add_row("luz", "expense", c.cents, "2025-03-10", "Luz");
    add_row("aluguel", "expense", c.cents, "2025-03-11", "Aluguel");
    add_row("salario", "income", c.cents, "2025-03-11", "Salario");
    add_installment("i1", "loan", 1, c.cents, "2025-03-10");
    add_installment("i2", "loan", 2, c.cents, "2025-03-11");
    // The stored total stays 0 and the purchase carries the amount, so the expected text can come
    // only from summing the purchases.
    add_invoice("inv", "card", "2025-02", "closed", 0, "2025-03-12");
    add_purchase("p", "card", "inv", c.cents, "2025-02-20");
    budget("near", "Casa", "2025-03", 1000000, 80);
    budget_category("near", "transactions", "c-casa");
    // For 123456 this spends 876544, about 87.7% and past the threshold of 80. The other amounts
    // land closer still to the limit.
    spend("s-near", "c-casa", 1000000 - mag, "2025-03-01");
    budget("over", "Lazer", "2025-03", 20000, 100);
    budget_category("over", "transactions", "c-lazer");
    // With an amount of 0 the spending equals the limit exactly, which reaches the threshold of
    // 100 without exceeding it. That is why the expected kind below changes when mag is 0.
    spend("s-over", "c-lazer", 20000 + mag, "2025-03-01");

    // Whole maps are compared, so an unexpected extra event fails the test just as a missing one
    // does. Budget keys carry the month where the other keys carry the due day.
    std::map<std::string, std::string> want = {
        {"transaction:luz:2025-03-10:due_today",
         "Luz - Conta corrente: " + c.text + " (vence hoje)"},
        {"transaction:aluguel:2025-03-11:upcoming_expense",
         "Aluguel - Conta corrente: " + c.text + " (vence amanha)"},
        {"transaction:salario:2025-03-11:upcoming_income",
         "Salario - Conta corrente: " + c.text + " (vence amanha)"},
        {"loan_installment:i1:2025-03-10:due_today",
         "Carro parcela 1: " + c.text + " (vence hoje)"},
        {"loan_installment:i2:2025-03-11:loan_installment_due",
         "Carro parcela 2: " + c.text + " (vence amanha)"},
        {"budget:near:2025-03:budget_threshold", c.near_budget},
        {mag == 0 ? "budget:over:2025-03:budget_threshold" : "budget:over:2025-03:budget_exceeded",
         c.over_budget},
    };
    // The entry is added for positive sums alone; for 0 and -2550 the map comparison proves that
    // no invoice event appeared.
    if (c.cents > 0)
      want["card_invoice:inv:2025-03-12:card_invoice_due"] =
          "Nubank: " + c.text + " (vence em breve)";
    std::map<std::string, std::string> got;
    const auto feed = scan();
    for (const auto& e : feed["events"]) got[e["source_key"]] = e["body"];
    EXPECT_EQ(got, want) << c.cents;

    // The cash-flow warning: one expense due tomorrow against an empty balance.
    exec(
        "DELETE FROM notification_events; DELETE FROM transactions; DELETE FROM "
        "card_transactions; DELETE FROM card_invoices; DELETE FROM loan_installments; DELETE "
        "FROM budget_categories; DELETE FROM budgets;");
    prefs({{"smart_notifications", true}});
    add_row("aluguel", "expense", c.cents, "2025-03-11", "Aluguel");
    // The balance is zero, so the dues and the shortfall are the same sum: 123456 must appear as
    // R$ 1234,56 twice in the body.
    const auto warning = listed(scan(), "smart:cashflow:2025-03-10");
    if (c.cents > 0)
      EXPECT_EQ(warning["body"], "Proximos vencimentos somam " + c.text +
                                     " e superam o saldo disponivel em " + c.text + ".");
    else
      EXPECT_TRUE(warning.is_null()) << warning.dump();
  }
}

// --- loan installments -----------------------------------------------------------

TEST_F(NotificationRulesTest, InstallmentsWithinTheExpenseLookAheadOfAtLeastThreeDays) {
  add_loan("loan", "Carro");
  // The id counts days from today and the number counts from one, so i0 is installment 1 due 10
  // March and i11 is installment 12 due 21 March.
  for (int d = 0; d <= 11; ++d)
    add_installment("i" + std::to_string(d), "loan", d + 1, 150000,
                    dates::format(dates::add_days(*dates::parse("2025-03-10"), d)));
  // Due tomorrow, this row lies inside every window tried below; if paid installments were listed,
  // each count would be one too high.
  add_installment("paid", "loan", 20, 100, "2025-03-11", "paid");
  struct Case {
    int advance;
    size_t count;  // installments 0..count-1 days ahead
  };
  // The window is the larger of the setting and three days, with both ends included. A setting of
  // 0 covers 10 to 13 March, four installments; 10 covers 10 to 20 March, eleven, and leaves out
  // i11.
  for (const auto& c : std::vector<Case>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {10, 11}}) {
    // Stored events stay listed on later scans, so each setting has to start from an empty table
    // to be counted by itself.
    exec("DELETE FROM notification_events");
    prefs({{"advance_days_expense", c.advance}});
    EXPECT_EQ(keys_of("loan_installment").size(), c.count) << c.advance;
  }
  auto feed = scan();
  auto tomorrow = listed(feed, "loan_installment:i1:2025-03-11:loan_installment_due");
  EXPECT_EQ(tomorrow["title"], "Parcela proxima do vencimento");
  EXPECT_EQ(tomorrow["body"], "Carro parcela 2: R$ 1500,00 (vence amanha)");
  EXPECT_EQ(tomorrow["severity"], "info");
  EXPECT_EQ(tomorrow["amount_cents"], 150000);
  // On the due day the kind changes to due_today, and the severity rises from info to warning.
  auto today = listed(feed, "loan_installment:i0:2025-03-10:due_today");
  EXPECT_EQ(today["title"], "Parcela vence hoje");
  EXPECT_EQ(today["severity"], "warning");
  EXPECT_EQ(today["body"], "Carro parcela 1: R$ 1500,00 (vence hoje)");

  // Switching a rule off stops new events but does not withdraw stored ones, so they are removed
  // before checking that none comes back.
  exec("DELETE FROM notification_events");
  prefs({{"notify_loans", false}});
  EXPECT_TRUE(keys_of("loan_installment").empty());
}

// The kind is part of the key, so the due-day reminder cannot overwrite the earlier one: both rows
// exist side by side for the same installment and date.
TEST_F(NotificationRulesTest, InstallmentDueTodayIsASecondEvent) {
  add_loan("loan", "Moto");
  add_installment("inst", "loan", 3, 5000, "2025-03-11");
  // This scan on the 10th stores the loan_installment_due event that both later lists still
  // contain.
  scan();
  set_local("2025-03-11T09:00:00");
  // With the due-day switch off, a scan on the day itself adds nothing, and the reminder of the
  // day before stays because the installment is still unpaid.
  prefs({{"notify_due_day", false}});
  EXPECT_EQ(keys_of("loan_installment"),
            (std::vector<std::string>{"loan_installment:inst:2025-03-11:loan_installment_due"}));
  prefs({{"notify_due_day", true}});
  EXPECT_EQ(keys_of("loan_installment"),
            (std::vector<std::string>{"loan_installment:inst:2025-03-11:due_today",
                                      "loan_installment:inst:2025-03-11:loan_installment_due"}));
}

// --- budgets -------------------------------------------------------------------------

TEST_F(NotificationRulesTest, BudgetAlertsAndTheirTexts) {
  category("c-food", "Mercado", "transactions");
  category("c-fun", "Lazer", "transactions");
  category("c-card", "Restaurantes", "cards");
  add_card("card", "Visa", 25, 5);
  // An empty key_kind marks a budget that must raise no event at all.
  struct Case {
    std::string id, name;
    int64_t amount, spent;
    int threshold;
    std::string key_kind, body;
  };
  // Halves go to the even number: 17900 of 20000 is 89.5 and 18100 is 90.5, and both print 90. The
  // decisions use unrounded values: 44900 of 50000 is 89.8, which would round to 90 but stays
  // below a threshold of 90, and 50001 of 50000 prints 100% yet counts as exceeded.
  const std::vector<Case> cases = {
      {"near", "Mercado", 50000, 47500, 90, "budget_threshold",
       "Mercado consumiu R$ 475,00 de R$ 500,00 (95%). Restam R$ 25,00."},
      {"full", "Cheio", 50000, 50000, 100, "budget_threshold",
       "Cheio consumiu R$ 500,00 de R$ 500,00 (100%). Restam R$ 0,00."},
      {"over", "Estourado", 50000, 50001, 100, "budget_exceeded",
       "Estourado consumiu R$ 500,01 de R$ 500,00 (100%). Excedeu em R$ 0,01."},
      {"half-up", "Meio", 20000, 17900, 85, "budget_threshold",
       "Meio consumiu R$ 179,00 de R$ 200,00 (90%). Restam R$ 21,00."},
      {"half-down", "Meio2", 20000, 18100, 85, "budget_threshold",
       "Meio2 consumiu R$ 181,00 de R$ 200,00 (90%). Restam R$ 19,00."},
      {"under", "Abaixo", 50000, 44900, 90, "", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each budget has a category to itself, so no spending leaks into another budget's sum.
    const std::string cat = "cat-" + c.id;
    category(cat, "Cat " + c.id, "transactions");
    budget(c.id, c.name, "2025-03", c.amount, c.threshold);
    budget_category(c.id, "transactions", cat);
    ++n;
    // The remainder keeps the day at one digit, so the text stays a valid date; the six cases fall
    // on 2 to 7 March.
    spend("s" + std::to_string(n), cat, c.spent, "2025-03-0" + std::to_string(1 + n % 9));
  }
  auto feed = scan();
  for (const auto& c : cases) {
    const std::string key = "budget:" + c.id + ":2025-03:" + c.key_kind;
    auto e = listed(feed, key);
    if (c.key_kind.empty()) {
      // Counting by source id in the table catches an event of whatever kind, including one the
      // feed would hide.
      EXPECT_EQ(count("SELECT COUNT(*) FROM notification_events WHERE source_id = '" + c.id + "'"),
                0);
      continue;
    }
    ASSERT_TRUE(e.is_object()) << key;
    EXPECT_EQ(e["body"], c.body);
    // A budget has no due day of its own, so its alert carries the day of the scan.
    EXPECT_EQ(e["due_date"], "2025-03-10");
    const bool over = c.key_kind == "budget_exceeded";
    EXPECT_EQ(e["title"], over ? "Orcamento estourado" : "Orcamento perto do limite");
    EXPECT_EQ(e["severity"], over ? "danger" : "warning");
    // The amount is the distance to the limit and not the sum spent: 2500 left for "near", 1 too
    // much for "over".
    EXPECT_EQ(e["amount_cents"], over ? c.spent - c.amount : c.amount - c.spent);
  }
}

// The counted rows are 50000 from the bank plus 46000 - 2000 from the card, 94000 of 100000.
// Counting one of the other bank rows, 90000 each, would push the budget over its limit and change
// the key.
TEST_F(NotificationRulesTest, BudgetSumsBankAndCardCategoriesOfItsMonth) {
  category("c-bank", "Casa", "transactions");
  category("c-card", "Restaurantes", "cards");
  add_card("card", "Visa", 25, 5);
  budget("mix", "Misto", "2025-03", 100000, 90);
  budget_category("mix", "transactions", "c-bank");
  budget_category("mix", "cards", "c-card");
  // February's spending is far above this limit of 100, so its absence from the list shows that
  // budgets of another month are skipped.
  budget("old", "Antigo", "2025-02", 100, 90);
  budget_category("old", "transactions", "c-bank");
  spend("conf", "c-bank", 50000, "2025-03-02");
  spend("pend", "c-bank", 90000, "2025-03-03", "pending");  // only confirmed rows count
  spend("inc", "c-bank", 90000, "2025-03-03", "confirmed", "income");
  // This row and the next lie on the days just outside March and pin both ends of the month.
  spend("feb", "c-bank", 90000, "2025-02-28");
  spend("apr", "c-bank", 90000, "2025-04-01");
  // Card rows are written without an invoice: the budget picks them by category text and purchase
  // date.
  auto purchase = [&](const std::string& id, const std::string& cat, int64_t amount,
                      const std::string& date) {
    auto r = conn.execute(
        "INSERT INTO card_transactions (id, card_id, description, category, amount_cents, date, "
        "status, created_at) VALUES (?1, 'card', 'Compra', ?2, ?3, ?4, 'reconciled', "
        "'2025-01-01T00:00:00+00:00')",
        id, cat, amount, date);
    ASSERT_TRUE(r) << r.error().text;
  };
  purchase("p1", "Restaurantes", 46000, "2025-03-05");
  purchase("p2", "Restaurantes", -2000, "2025-03-06");  // a credit lowers the sum
  purchase("p3", "c-card", 99999, "2025-03-06");        // card rows match by name
  auto feed = scan();
  EXPECT_EQ(keys(feed["events"]),
            (std::vector<std::string>{"budget:mix:2025-03:budget_threshold"}));
  EXPECT_EQ(feed["events"][0]["body"],
            "Misto consumiu R$ 940,00 de R$ 1000,00 (94%). Restam R$ 60,00.");
  prefs({{"notify_budgets", false}});
  exec("DELETE FROM notification_events");
  EXPECT_TRUE(scan()["events"].empty());
}

// Two budgets share one category and the same 9500 of 10000, so each reaches 95%. The clock then
// moves to the last evening of the month, where local and UTC dates differ.
TEST_F(NotificationRulesTest, BudgetMonthIsTheLocalMonth) {
  category("c", "Casa", "transactions");
  budget("mar", "Marco", "2025-03", 10000, 90);
  budget_category("mar", "transactions", "c");
  budget("gone", "Apagado", "2025-03", 10000, 90);
  budget_category("gone", "transactions", "c");
  spend("s", "c", 9500, "2025-03-20");
  // 21:30 on 31 March here is already April in UTC: March is still this month.
  set_local("2025-03-31T21:30:00");
  auto feed = scan();
  EXPECT_EQ(keys(feed["events"]).size(), 2u);
  EXPECT_EQ(listed(feed, "budget:mar:2025-03:budget_threshold")["due_date"], "2025-03-31");
  // A deleted budget's alert goes at the next scan.
  exec(
      "DELETE FROM budget_categories WHERE budget_id = 'gone'; DELETE FROM budgets WHERE id = "
      "'gone'");
  feed = scan();
  EXPECT_EQ(keys(feed["events"]),
            (std::vector<std::string>{"budget:mar:2025-03:budget_threshold"}));
  // Once the local month turns, March's alerts are swept.
  set_local("2025-04-01T00:30:00");
  EXPECT_TRUE(scan()["events"].empty());
}

// --- cash-flow warning -------------------------------------------------------------------

class CashFlowTest : public NotificationRulesTest {
 protected:
  void SetUp() override {
    NotificationRulesTest::SetUp();
    // These switches silence the reminders but not the sums: expenses, invoices and installments
    // still count as dues in the warning, as the tests below expect.
    prefs({{"smart_notifications", true},
           {"notify_upcoming_expenses", false},
           {"notify_card_invoices", false},
           {"notify_loans", false}});
    // A second active account shows that the available balance is a total over accounts.
    add_account("sav", "Poupanca", "savings");
    add_card("card", "Visa", 25, 11);
  }
  // Writes the balances directly, so a case can place the total exactly on either side of the
  // dues.
  void balances(int64_t checking, int64_t savings) {
    exec("UPDATE accounts SET balance_cents = " + std::to_string(checking) +
         " WHERE id = 'acc'; UPDATE accounts SET balance_cents = " + std::to_string(savings) +
         " WHERE id = 'sav'");
  }
  // Today's warning, or null.
  Json warning() {
    // The key is fixed to 10 March; a test that moves the clock to another day has to look up its
    // own key.
    auto feed = scan();
    return listed(feed, "smart:cashflow:2025-03-10");
  }
};

// The dues are 80000 for rent plus 45000 for the invoice, 125000 against 60000 + 40000 available,
// hence a shortfall of 25000. The invoice has no purchases here, so its share comes from the
// stored total.
TEST_F(CashFlowTest, WarnsWhenDuesPassTheAvailableBalance) {
  balances(60000, 40000);
  add_row("rent", "expense", 80000, "2025-03-12", "Aluguel");
  add_invoice("inv", "card", "2025-02", "closed", 45000, "2025-03-11");
  auto w = warning();
  ASSERT_TRUE(w.is_object());
  EXPECT_EQ(w["title"], "Atenção ao fluxo de caixa");
  EXPECT_EQ(w["body"],
            "Proximos vencimentos somam R$ 1250,00 e superam o saldo disponivel em R$ 250,00.");
  EXPECT_EQ(w["amount_cents"], 25000);
  EXPECT_EQ(w["source_type"], "smart");
  EXPECT_EQ(w["source_id"], "2025-03-10");
  EXPECT_EQ(w["kind"], "cashflow_warning");
  EXPECT_EQ(w["severity"], "warning");

  // Equal is fine; one cent more is a warning of one cent (refreshing the day's event).
  balances(80000, 45000);
  // The id is kept to show later that the changed shortfall updates this same row.
  const std::string id = w["id"];
  auto before = count("SELECT COUNT(*) FROM notification_events");
  EXPECT_EQ(warning()["amount_cents"], 25000);  // the day's event stays as last written
  balances(80000, 44999);
  w = warning();
  EXPECT_EQ(w["id"], id);
  EXPECT_EQ(w["amount_cents"], 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_events"), before);
  // The next day's warning is a new event, and yesterday's is swept.
  set_local("2025-03-11T12:00:00");
  auto feed = scan();
  EXPECT_EQ(keys(feed["events"]), (std::vector<std::string>{"smart:cashflow:2025-03-11"}));
}

TEST_F(CashFlowTest, WhatCountsAsAvailableAndAsDue) {
  // An inactive account and a credit card account get 1000000 each. If either counted as
  // available, none of the shortfalls below, at most 5100, could appear. The balances helper
  // leaves both untouched.
  add_account("off", "Inativa", "checking", false);
  add_account("cc", "Cartao", "credit_card");
  exec("UPDATE accounts SET balance_cents = 1000000 WHERE id IN ('off', 'cc')");
  // The setup is a callable so that it runs after the tables are cleared; an absent shortfall
  // means no warning is expected.
  struct Case {
    std::string what;
    std::function<void()> setup;
    int64_t checking;
    std::optional<int64_t> shortfall;
  };
  // A warning needs at least one due, so a balance of -5000 alone raises none, while an expense of
  // 100 on top gives 100 + 5000 = 5100. The default window runs from 10 to 13 March, both
  // included. Setting an invoice aside as dismissed does not remove its debt.
  const std::vector<Case> cases = {
      {"no dues, negative balance", [] {}, -5000, std::nullopt},
      {"confirmed expense today",
       [&] { add_row("x", "expense", 100, "2025-03-10", "X", "confirmed"); }, -5000, 5100},
      {"reconciled expense", [&] { add_row("x", "expense", 100, "2025-03-10", "X", "reconciled"); },
       0, std::nullopt},
      {"income is not due", [&] { add_row("x", "income", 100, "2025-03-10", "X"); }, 0,
       std::nullopt},
      {"window end included", [&] { add_row("x", "expense", 100, "2025-03-13", "X"); }, 0, 100},
      {"past window end", [&] { add_row("x", "expense", 100, "2025-03-14", "X"); }, 0,
       std::nullopt},
      {"yesterday", [&] { add_row("x", "expense", 100, "2025-03-09", "X"); }, 0, std::nullopt},
      {"paid invoice", [&] { add_invoice("x", "card", "2025-02", "paid", 700, "2025-03-11"); }, 0,
       std::nullopt},
      {"dismissed invoice",
       [&] { add_invoice("x", "card", "2025-02", "dismissed", 700, "2025-03-11"); }, 0, 700},
      {"unpaid installment",
       [&] {
         add_loan("l", "Carro");
         add_installment("x", "l", 1, 300, "2025-03-12");
       },
       0, 300},
      {"paid installment",
       [&] {
         add_loan("l", "Carro");
         add_installment("x", "l", 1, 300, "2025-03-12", "paid");
       },
       0, std::nullopt},
  };
  for (const auto& c : cases) {
    // Loans are cleared as well because two setups insert the same loan id.
    exec(
        "DELETE FROM notification_events; DELETE FROM transactions; DELETE FROM card_invoices; "
        "DELETE FROM loan_installments; DELETE FROM loans;");
    balances(c.checking, 0);
    c.setup();
    auto w = warning();
    if (!c.shortfall) {
      EXPECT_TRUE(w.is_null()) << c.what << ": " << w.dump();
    } else {
      ASSERT_TRUE(w.is_object()) << c.what;
      EXPECT_EQ(w["amount_cents"], *c.shortfall) << c.what;
    }
  }
}

// Seven days from the 10th end on the 17th, so one of the two rows counts; a window one day longer
// would give 200.
TEST_F(CashFlowTest, WindowFollowsTheExpenseLookAhead) {
  add_row("d7", "expense", 100, "2025-03-17", "Semana");
  add_row("d8", "expense", 100, "2025-03-18", "Depois");
  prefs({{"advance_days_expense", 7}});
  EXPECT_EQ(warning()["amount_cents"], 100);
  prefs({{"smart_notifications", false}});
  // The day's warning would otherwise stay listed from the scan before, whatever the switch says.
  exec("DELETE FROM notification_events");
  EXPECT_TRUE(warning().is_null());
}

// The text in the notes ties an expense to the invoice or installment it pays. Without that link
// the sum would be 150000; with it the dues are 45000 + 30000 = 75000.
TEST_F(CashFlowTest, AnInvoiceOrInstallmentAndTheExpenseThatPaysItAreOneDue) {
  add_invoice("inv", "card", "2025-02", "closed", 45000, "2025-03-11");
  add_row("sched", "expense", 45000, "2025-03-11", "Fatura em aberto Visa", "pending",
          "CARD_INVOICE_PAYMENT:inv");
  add_loan("loan", "Carro");
  add_installment("inst", "loan", 1, 30000, "2025-03-12");
  add_row("parcela", "expense", 30000, "2025-03-12", "Parcela Carro 1/10", "pending",
          "LOAN_INSTALLMENT_PAYMENT:inst");
  EXPECT_EQ(warning()["amount_cents"], 75000);

  // The paying expense still counts when what it pays falls outside the window.
  exec(
      "DELETE FROM notification_events; UPDATE card_invoices SET due_date = '2025-03-20'; "
      "UPDATE loan_installments SET due_date = '2025-03-20'");
  // With the dues moved to the 20th, the window holds just the two expenses, which again add up to
  // 75000.
  EXPECT_EQ(warning()["amount_cents"], 75000);
  // A confirmed payment is money already spent: it counts as the other expenses do.
  exec(
      "DELETE FROM notification_events; UPDATE card_invoices SET due_date = '2025-03-11'; "
      "UPDATE loan_installments SET due_date = '2025-03-12'; "
      "UPDATE transactions SET status = 'confirmed' WHERE id = 'sched'");
  // The confirmed expense no longer stands in for the invoice, so both count: 45000 + 45000 +
  // 30000 = 120000.
  EXPECT_EQ(warning()["amount_cents"], 120000);
}

// Two balances at the 64-bit maximum cannot be added in that type. The scan has to report the
// error, since a wrapped total would look like a huge shortfall.
TEST_F(CashFlowTest, AFailedSumFailsTheScanInsteadOfWarning) {
  add_row("x", "expense", 100, "2025-03-11", "X");
  exec("UPDATE accounts SET balance_cents = 9223372036854775807 WHERE id IN ('acc', 'sav')");
  EXPECT_EQ(error("run_notification_scan"), "integer overflow");
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_events"), 0);
}

}  // namespace
}  // namespace morva::testing
