#include "commands/reports/account_timeline.hpp"

#include <string_view>

#include "commands/dashboard/flow_sql.hpp"
#include "support/clock.hpp"
#include "support/money.hpp"

namespace morva::reports {
namespace {

constexpr std::string_view kAccountsSql = R"sql(
SELECT id, name, type, balance_cents, bank_slug, parent_account_id,
       COALESCE(account_subtype, CASE WHEN type = 'savings' THEN 'savings' ELSE 'checking' END),
       COALESCE(counts_as_patrimony, 0)
  FROM accounts
 WHERE is_active = 1 AND type != 'credit_card'
 ORDER BY parent_account_id IS NULL DESC, parent_account_id ASC, id ASC)sql";

// ?1 is the UTC date of the clock: the window opens on the first day of the
// month five months back. Accounts first, so each account's rows of the
// window are read from the period index alone.
constexpr std::string_view kMonthsSql = R"sql(
SELECT t.account_id, strftime('%Y-%m', t.date) AS month,
       )sql" MORVA_SQL_INCOME_AND_OUTFLOW_SUMS R"sql(
  FROM accounts a CROSS JOIN transactions t ON t.account_id = a.id
 WHERE t.date >= date(?1, 'start of month', '-5 months')
 GROUP BY t.account_id, month
 ORDER BY t.account_id, month ASC)sql";

TimelineAccountRow map_timeline_account_row(const db::Row& r) {
  return TimelineAccountRow{
      .id = r.text(0),
      .name = r.text(1),
      .account_type = r.text(2),
      .balance_cents = r.i64(3),
      .bank_slug = r.opt_text(4),
      .parent_account_id = r.opt_text(5),
      .account_subtype = r.text(6),
      .counts_as_patrimony = r.i64(7) == 1,
  };
}

}  // namespace

std::vector<AccountTimeline> build_account_timeline(
    std::vector<TimelineAccountRow> accounts,
    std::map<std::string, std::vector<MonthlyFlow>> months) {
  std::vector<AccountTimeline> out;
  out.reserve(accounts.size());
  for (auto& a : accounts) {
    std::vector<MonthlyFlow> monthly;
    if (auto it = months.find(a.id); it != months.end()) monthly = std::move(it->second);
    out.push_back(AccountTimeline{
        .id = std::move(a.id),
        .name = std::move(a.name),
        .account_type = std::move(a.account_type),
        .bank_slug = std::move(a.bank_slug),
        .balance = money::cents_to_reais(a.balance_cents),
        .parent_account_id = std::move(a.parent_account_id),
        .account_subtype = std::move(a.account_subtype),
        .counts_as_patrimony = a.counts_as_patrimony,
        .currency = "BRL",
        .monthly = std::move(monthly),
    });
  }
  return out;
}

Result<std::vector<AccountTimeline>> get_accounts_with_timeline(db::Connection& c) {
  auto accounts = MORVA_TRY(c.query_all(kAccountsSql, map_timeline_account_row));

  std::map<std::string, std::vector<MonthlyFlow>> months;
  MORVA_CHECK(c.for_each(
      kMonthsSql,
      [&](const db::Row& r) {
        // A date the date functions cannot read has no month; one such row
        // must not hide every account's timeline, so its group is left out.
        if (r.is_null(1)) return;
        auto account_id = r.text(0);
        months[account_id].push_back(MonthlyFlow{.month = r.text(1),
                                                 .income = money::cents_to_reais(r.i64(2)),
                                                 .expense = money::cents_to_reais(r.i64(3))});
      },
      clock::today_utc()));

  return build_account_timeline(std::move(accounts), std::move(months));
}

}  // namespace morva::reports
