/*
 * Scans transactions, card invoices, loan installments, budgets and account balances for things
 * worth a reminder and returns them as candidates. The dated scans share one path: a query limits
 * rows to a window starting today, days_to_raise decides whether a row counts, and dated_reminder
 * builds its key and text. The budget and cash-flow scans build their records from totals instead.
 * A failed query, an unreadable date or an overflowing sum ends the scan it occurs in with an
 * error, and its candidates so far are dropped.
 */
#include "commands/notifications/reminders.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "commands/budgets/budget_progress.hpp"
#include "support/money.hpp"

namespace morva::notifications {
namespace {

// Another tool may have stored a look-ahead that the preference command would
// have clamped; the windows never reach past what that command allows.
int64_t clamped(int64_t days) {
  // A stored 40 counts as 14 and a stored -1 as 0.
  return std::clamp<int64_t>(days, 0, kMaxAdvanceDays);
}

// Gives the end of a scan window as text. The queries compare it with stored dates as strings, so
// it has to be in the format the rows use.
std::string day_text(const dates::Date& today, int64_t days) {
  return dates::format(dates::add_days(today, days));
}

// Signed overflow is undefined in C++, so the builtin detects it and the sum fails with kTooLarge
// instead of yielding a wrong amount.
Result<int64_t> checked_add(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return fail(money::kTooLarge);
  return out;
}
Result<int64_t> checked_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return fail(money::kTooLarge);
  return out;
}

// Reads the one-column sums below; their COALESCE turns a sum over no rows into 0, so no NULL
// arrives here.
int64_t scalar(const db::Row& r) {
  return r.i64(0);
}

// In the queries below a unary "+" on transactions.type keeps SQLite off the
// type index, which would walk every expense ever made, and on the date
// index, which reads only the few days the rule looks at.

// Days from today to a row's stored due date; none when the row is due today
// and due-day reminders are off. A date that does not read ends the rule.
Result<std::optional<long long>> days_to_raise(const std::string& due, const dates::Date& today,
                                               bool notify_due_day) {
  auto date = MORVA_TRY(dates::parse(due));
  const long long days = dates::days_between(today, date);
  // Only day zero depends on the switch; a row due tomorrow passes with it off.
  if (days == 0 && !notify_due_day) return std::nullopt;
  return days;
}

// A reminder about one dated row, "{head}: {money} ({due phrase})". The key
// holds the stored due date and the kind, so a moved date, or the due day
// itself, makes a new event.
NewNotification dated_reminder(const std::string& type, const std::string& id,
                               const std::string& due, const std::string& kind, std::string title,
                               const std::string& head, int64_t amount, long long days,
                               std::string severity) {
  // Installment 7 due today gets the key loan_installment:7: followed by its stored date and
  // :due_today. The day before, the same key ended in :loan_installment_due, so one row can yield
  // an early event and one on the day.
  return NewNotification{
      .source_key = type + ":" + id + ":" + due + ":" + kind,
      .source_type = type,
      .source_id = id,
      .kind = kind,
      .title = std::move(title),
      .body = head + ": " + format_money_text(amount) + " (" + due_phrase(days) + ")",
      .amount_cents = amount,
      .due_date = due,
      .severity = std::move(severity),
  };
}

}  // namespace

std::string format_money_text(int64_t cents) {
  // Magnitude as unsigned, so the smallest int64 has one too. Reminder texts
  // write plain reais digits: no thousands point, no sign.
  const uint64_t mag = cents < 0 ? uint64_t(0) - uint64_t(cents) : uint64_t(cents);
  // Four bytes are used: the comma, two digits and the terminator. 123456 cents gives "R$
  // 1234,56", and both 5 and -5 give "R$ 0,05".
  char tail[8];
  std::snprintf(tail, sizeof tail, ",%02u", unsigned(mag % 100));
  return "R$ " + std::to_string(mag / 100) + tail;
}

// From two days ahead the phrase no longer tells how far off the date is.
std::string due_phrase(long long days_until) {
  if (days_until < 0) return "venceu";
  if (days_until == 0) return "vence hoje";
  if (days_until == 1) return "vence amanha";
  return "vence em breve";
}

// Returns an SQL fragment for a query that aliases transactions as t. The argument is pasted in as
// text, so it must be a placeholder such as ?1, not a value. A NULL status counts as confirmed.
// Pending and scheduled rows pass whatever their date, confirmed ones only when dated after today.
std::string upcoming_row_condition(std::string_view today_param) {
  const std::string today(today_param);
  // A note made of a marker and an id ties a transaction to an invoice or installment, which has a
  // scan of its own; the transaction is skipped while that record exists, so the debt is not
  // announced twice. The markers are 21 and 25 characters long, hence the ids start at 22 and 26.
  return R"((COALESCE(t.status, 'confirmed') IN ('pending', 'scheduled')
            OR (COALESCE(t.status, 'confirmed') = 'confirmed' AND t.date > )" +
         today + R"())
       AND NOT (substr(COALESCE(t.notes, ''), 1, 21) = 'CARD_INVOICE_PAYMENT:' AND EXISTS (
             SELECT 1 FROM card_invoices ci WHERE ci.id = substr(t.notes, 22)))
       AND NOT (substr(COALESCE(t.notes, ''), 1, 25) = 'LOAN_INSTALLMENT_PAYMENT:' AND EXISTS (
             SELECT 1 FROM loan_installments li WHERE li.id = substr(t.notes, 26))))";
}

// Never below 3 days, even when the setting is 0: a setting of 7 gives 7, and 20 gives 14.
int64_t expense_side_window(const NotificationPreferences& p) {
  return std::max<int64_t>(clamped(p.advance_days_expense), 3);
}

// One query reads the wider of the two look-aheads, then the loop holds expenses and income each
// to their own switch and limit.
Result<Candidates> scan_upcoming_transactions(db::Connection& c, const NotificationPreferences& p,
                                              const dates::Date& today) {
  const int64_t expense_days = clamped(p.advance_days_expense);
  const int64_t income_days = clamped(p.advance_days_income);
  // With 3 days for expenses and 1 for income the query reads 3 days, and income due in 2 is
  // dropped in the loop. The floor of 1 only widens the query; with both settings at 0, tomorrow's
  // rows are still dropped there.
  const int64_t window = std::max<int64_t>({expense_days, income_days, 1});
  struct Row {
    std::string id, type;
    int64_t amount;
    std::string description, date, account;
  };
  // The left join keeps transactions without a matching account, whose name then reads as empty.
  auto rows = MORVA_TRY(c.query_all(
      R"(SELECT t.id, t.type, t.amount_cents, t.description, t.date, COALESCE(a.name, '')
           FROM transactions t LEFT JOIN accounts a ON a.id = t.account_id
          WHERE t.date BETWEEN ?1 AND ?2
            AND +t.type IN ('income', 'expense')
            AND )" +
          upcoming_row_condition("?1") +
          R"(
          ORDER BY t.date ASC)",
      [](const db::Row& r) {
        return Row{r.text(0), r.text(1), r.i64(2), r.text(3), r.text(4), r.text(5)};
      },
      dates::format(today), day_text(today, window)));

  Candidates out;
  for (const auto& row : rows) {
    auto raised = MORVA_TRY(days_to_raise(row.date, today, p.notify_due_day));
    if (!raised) continue;
    const long long days = *raised;
    const bool expense = row.type == "expense";
    // A row due today has days equal to 0, so it passes even with a look-ahead of 0, provided its
    // switch is on.
    if (expense && !(p.notify_upcoming_expenses && days <= expense_days)) continue;
    if (!expense && !(p.notify_upcoming_income && days <= income_days)) continue;
    const bool due_today = days == 0;
    // Both types share due_today, so on the day itself the title is what tells an expense from
    // income.
    const std::string kind = due_today ? "due_today"
                             : expense ? "upcoming_expense"
                                       : "upcoming_income";
    const char* title = expense ? (due_today ? "Despesa vence hoje" : "Despesa futura")
                                : (due_today ? "Receita prevista para hoje" : "Receita futura");
    // Without an account name the description stands alone, with no dangling separator.
    const std::string name =
        row.account.empty() ? row.description : row.description + " - " + row.account;
    out.push_back(dated_reminder("transaction", row.id, row.date, kind, title, name, row.amount,
                                 days, expense && due_today ? "warning" : "info"));
  }
  return out;
}

Result<Candidates> scan_card_invoices(db::Connection& c, const NotificationPreferences& p,
                                      const dates::Date& today) {
  struct Row {
    std::string id, card;
    int64_t total;
    std::string due_date;
  };
  // The total is summed from the invoice's card transactions, not taken from its stored total; an
  // invoice without any gets 0. A NULL status counts as open.
  auto rows = MORVA_TRY(c.query_all(
      R"(SELECT ci.id, c.name,
                (SELECT COALESCE(SUM(ct.amount_cents), 0) FROM card_transactions ct
                  WHERE ct.invoice_id = ci.id) AS computed_total,
                ci.due_date
           FROM card_invoices ci JOIN cards c ON c.id = ci.card_id
          WHERE ci.due_date BETWEEN ?1 AND ?2
            AND COALESCE(ci.status, 'open') NOT IN ('paid', 'dismissed')
          ORDER BY ci.due_date ASC)",
      [](const db::Row& r) {
        return Row{r.text(0), r.text(1), r.i64(2), r.text(3)};
      },
      dates::format(today), day_text(today, expense_side_window(p))));

  Candidates out;
  for (const auto& row : rows) {
    // Nothing is owed when the invoice is empty or its credits cancel the purchases.
    if (row.total <= 0) continue;
    auto raised = MORVA_TRY(days_to_raise(row.due_date, today, p.notify_due_day));
    if (!raised) continue;
    const bool due_today = *raised == 0;
    out.push_back(dated_reminder("card_invoice", row.id, row.due_date,
                                 due_today ? "due_today" : "card_invoice_due",
                                 due_today ? "Fatura vence hoje" : "Fatura proxima do vencimento",
                                 row.card, row.total, *raised, due_today ? "warning" : "info"));
  }
  return out;
}

Result<Candidates> scan_loan_installments(db::Connection& c, const NotificationPreferences& p,
                                          const dates::Date& today) {
  // A switched-off rule is an empty result, not an error, and costs no query.
  if (!p.notify_loans) return Candidates{};
  struct Row {
    std::string id, loan;
    int64_t number, amount;
    std::string due_date;
  };
  // A NULL status counts as pending, and any status but 'paid' keeps the installment in the scan.
  auto rows = MORVA_TRY(c.query_all(
      R"(SELECT li.id, l.description, li.installment_no, li.amount_cents, li.due_date
           FROM loan_installments li JOIN loans l ON l.id = li.loan_id
          WHERE li.due_date BETWEEN ?1 AND ?2
            AND COALESCE(li.status, 'pending') != 'paid'
          ORDER BY li.due_date ASC)",
      [](const db::Row& r) {
        return Row{r.text(0), r.text(1), r.i64(2), r.i64(3), r.text(4)};
      },
      dates::format(today), day_text(today, expense_side_window(p))));

  Candidates out;
  for (const auto& row : rows) {
    auto raised = MORVA_TRY(days_to_raise(row.due_date, today, p.notify_due_day));
    if (!raised) continue;
    const bool due_today = *raised == 0;
    // A loan described as Carro with installment 3 of 45000 cents due tomorrow reads "Carro
    // parcela 3: R$ 450,00 (vence amanha)".
    out.push_back(dated_reminder("loan_installment", row.id, row.due_date,
                                 due_today ? "due_today" : "loan_installment_due",
                                 due_today ? "Parcela vence hoje" : "Parcela proxima do vencimento",
                                 row.loan + " parcela " + std::to_string(row.number), row.amount,
                                 *raised, due_today ? "warning" : "info"));
  }
  return out;
}

// The query gives one row per budget and category; the first loop folds them into one total per
// budget, and the second compares each total with its limit.
Result<Candidates> scan_budgets(db::Connection& c, bool notify_budgets, const dates::Date& today) {
  if (!notify_budgets) return Candidates{};
  struct Row {
    std::string id, name, month;
    int64_t amount, threshold;
    std::string product, category_id, category_name;
  };
  // The inner joins leave out a budget that has no categories, so it is not checked at all.
  auto rows = MORVA_TRY(c.query_all(
      R"(SELECT b.id, b.name, b.month, b.amount_cents, b.alert_threshold,
                bc.product, bc.category_id, c.name
           FROM budgets b
           JOIN budget_categories bc ON bc.budget_id = b.id
           JOIN categories c ON c.id = bc.category_id
          WHERE b.month = ?1
          ORDER BY b.name ASC)",
      [](const db::Row& r) {
        return Row{r.text(0), r.text(1), r.text(2), r.i64(3),
                   r.i64(4),  r.text(5), r.text(6), r.text(7)};
      },
      dates::format_month(today)));

  struct Budget {
    std::string id, name, month;
    int64_t amount, threshold, spent = 0;
  };
  std::vector<Budget> budgets;  // in the query's order
  // Maps a budget id to its place in the vector. The query sorts by name only, so rows of two
  // budgets with the same name may interleave, and comparing with the previous row would not be
  // enough.
  std::map<std::string, size_t> index;
  // Every budget row is of this month: its categories' spending is read in
  // one pass per product, the budgets screen's own sums.
  std::optional<budgets::MonthSpending> spending;
  for (const auto& row : rows) {
    // The following month serves only as a range check: if it is not a valid date, the scan fails
    // before any spending is read.
    auto start = MORVA_TRY(dates::parse(row.month + "-01"));
    auto next = dates::add_months(start, 1);
    if (!next.ok() || !dates::valid_range(next))
      return fail("Nao foi possivel calcular o proximo mes.");
    // Read on the first row and reused for the rest; without budgets this month it is not read at
    // all.
    if (!spending) spending = MORVA_TRY(budgets::month_spending(c, row.month));
    // Card sums are keyed by category name and bank sums by category id, so the map and the key
    // must be chosen by the same test.
    const auto& sums = row.product == "cards" ? spending->cards_by_name : spending->bank_by_id;
    const auto found = sums.find(row.product == "cards" ? row.category_name : row.category_id);
    const int64_t spent = found == sums.end() ? 0 : found->second;
    // The size before the push is the index the new record will get; a known id keeps its old
    // index and leaves fresh false.
    auto [it, fresh] = index.try_emplace(row.id, budgets.size());
    if (fresh) budgets.push_back(Budget{row.id, row.name, row.month, row.amount, row.threshold});
    // Taken after the push_back, which may reallocate the vector and would leave an earlier
    // reference dangling.
    auto& b = budgets[it->second];
    b.spent = MORVA_TRY(checked_add(b.spent, spent));
  }

  Candidates out;
  const std::string today_text = dates::format(today);
  for (const auto& b : budgets) {
    // Also keeps the division below away from zero.
    if (b.amount < 1) continue;
    const double percent = double(b.spent) / double(b.amount) * 100.0;
    // Compared in whole cents, so floating-point rounding cannot decide it. With a limit of 10000,
    // spending exactly 10000 is 100 percent but not exceeded; 10001 is.
    const bool exceeded = b.spent > b.amount;
    // Exceeding the limit alerts even when the threshold is set above 100; otherwise reaching the
    // threshold exactly is enough.
    if (!exceeded && !(percent >= double(b.threshold))) continue;
    // The distance to the limit in either direction: 12500 spent of 10000 gives 2500 over, and
    // 8000 spent gives 2000 remaining.
    int64_t left = 0;
    if (exceeded ? __builtin_sub_overflow(b.spent, b.amount, &left)
                 : __builtin_sub_overflow(b.amount, b.spent, &left))
      return fail(money::kTooLarge);
    // Whole percent, an exact half to the even neighbour.
    char pct[64];
    // Under the default rounding mode 82.5 prints as 82 and 83.5 as 84. Even the largest int64
    // spent against a limit of 1 has 21 digits, which fits the buffer.
    std::snprintf(pct, sizeof pct, "%.0f", std::nearbyint(percent));
    const std::string kind = exceeded ? "budget_exceeded" : "budget_threshold";
    // The key holds the month but not the day, so a later scan in the same month yields the same
    // key, while crossing from threshold to exceeded yields a new one. The due date is simply the
    // day of the scan.
    out.push_back(NewNotification{
        .source_key = "budget:" + b.id + ":" + b.month + ":" + kind,
        .source_type = "budget",
        .source_id = b.id,
        .kind = kind,
        .title = exceeded ? "Orcamento estourado" : "Orcamento perto do limite",
        .body = b.name + " consumiu " + format_money_text(b.spent) + " de " +
                format_money_text(b.amount) + " (" + pct + "%). " +
                (exceeded ? "Excedeu em " : "Restam ") + format_money_text(left) + ".",
        .amount_cents = left,
        .due_date = today_text,
        .severity = exceeded ? "danger" : "warning",
    });
  }
  return out;
}

// Compares what falls due in the window with the money at hand and returns at most one candidate.
Result<Candidates> scan_cashflow_warning(db::Connection& c, int64_t advance_days_expense,
                                         bool smart_notifications, const dates::Date& today) {
  if (!smart_notifications) return Candidates{};
  const std::string from = dates::format(today);
  // Applies the same 3-day floor as expense_side_window.
  const std::string to = day_text(today, std::max<int64_t>(clamped(advance_days_expense), 3));

  const int64_t available = MORVA_TRY(c.query_one(
      R"(SELECT COALESCE(SUM(balance_cents), 0) FROM accounts
          WHERE is_active = 1 AND type IN ('checking', 'savings', 'digital', 'cash'))",
      scalar));
  // A scheduled invoice payment and a pending installment expense are the
  // same money as the invoice or installment they pay: when that one is
  // counted below, the expense is not counted again.
  const int64_t expenses = MORVA_TRY(c.query_one(
      R"(SELECT COALESCE(SUM(t.amount_cents), 0) FROM transactions t
          WHERE +t.type = 'expense' AND t.date BETWEEN ?1 AND ?2
            AND COALESCE(t.status, 'confirmed') != 'reconciled'
            AND NOT (COALESCE(t.status, 'confirmed') != 'confirmed' AND (
                  (substr(t.notes, 1, 21) = 'CARD_INVOICE_PAYMENT:' AND EXISTS (
                     SELECT 1 FROM card_invoices ci
                      WHERE ci.id = substr(t.notes, 22) AND ci.due_date BETWEEN ?1 AND ?2
                        AND COALESCE(ci.status, 'open') != 'paid'))
               OR (substr(t.notes, 1, 25) = 'LOAN_INSTALLMENT_PAYMENT:' AND EXISTS (
                     SELECT 1 FROM loan_installments li
                      WHERE li.id = substr(t.notes, 26) AND li.due_date BETWEEN ?1 AND ?2
                        AND COALESCE(li.status, 'pending') != 'paid')))))",
      scalar, from, to));
  // Uses the stored invoice total here, not the sum of its card transactions.
  const int64_t invoices = MORVA_TRY(c.query_one(
      R"(SELECT COALESCE(SUM(total_cents), 0) FROM card_invoices
          WHERE due_date BETWEEN ?1 AND ?2 AND COALESCE(status, 'open') != 'paid')",
      scalar, from, to));
  const int64_t installments = MORVA_TRY(c.query_one(
      R"(SELECT COALESCE(SUM(amount_cents), 0) FROM loan_installments
          WHERE due_date BETWEEN ?1 AND ?2 AND COALESCE(status, 'pending') != 'paid')",
      scalar, from, to));

  const int64_t dated = MORVA_TRY(checked_add(expenses, invoices));
  const int64_t dues = MORVA_TRY(checked_add(dated, installments));
  // Dues equal to the balance raise nothing. The first test matters when the balance is negative:
  // with nothing due, 0 would otherwise exceed it.
  if (dues <= 0 || dues <= available) return Candidates{};
  // A negative balance adds to the gap: 1000 due against -500 gives a shortfall of 1500.
  const int64_t shortfall = MORVA_TRY(checked_sub(dues, available));
  // The key depends on today's date alone, so repeated scans on one day yield the same key even if
  // the amounts have changed.
  return Candidates{NewNotification{
      .source_key = "smart:cashflow:" + from,
      .source_type = "smart",
      .source_id = from,
      .kind = "cashflow_warning",
      .title = "Atenção ao fluxo de caixa",
      .body = "Proximos vencimentos somam " + format_money_text(dues) +
              " e superam o saldo disponivel em " + format_money_text(shortfall) + ".",
      .amount_cents = shortfall,
      .due_date = from,
      .severity = "warning",
  }};
}

}  // namespace morva::notifications
