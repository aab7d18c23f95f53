// Every read the screens send, as they send it, through the real dispatcher
// (each call on its own new connection, as the app makes it), beside the
// SQL that the same call ran, stepped raw on a warm connection (one opened
// as the commands open theirs, kept open across the runs): the read
// statements of one call are caught as they run and replayed, prepared
// beforehand, every column read as SQLite holds it and nothing built. On
// heavy and stress in one run, with the stress/heavy ratio of each figure.
// Targets: each read within 3x its raw queries; stress/heavy within 4.5
// (linear in the data: stress holds four times the rows over the same years).
//
// usage: bench_screen_reads [runs [heavy|stress|both [plans]]]   (default 20 runs, both;
//        "plans" also prints each caught statement with its query plan)
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/register.hpp"
#include "dataset.hpp"
#include "dispatch/dispatcher.hpp"
#include "harness.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"
#include "timing.hpp"

using namespace morva;
using bench::check;
using Json = dispatch::Json;

namespace {

// The read statements of the calls made while `capturing` is set, caught on
// every connection opened meanwhile (each command opens its own).
bool capturing = false;
std::vector<std::string> captured;

int on_statement(unsigned, void*, void* stmt, void* text) {
  // A statement run by a trigger comes as a comment; it is part of its writer.
  const char* sql = static_cast<const char*>(text);
  if (!capturing || (sql[0] == '-' && sql[1] == '-')) return 0;
  auto* st = static_cast<sqlite3_stmt*>(stmt);
  if (!sqlite3_stmt_readonly(st)) return 0;
  char* expanded = sqlite3_expanded_sql(st);
  if (!expanded) return 0;
  std::string s = expanded;
  sqlite3_free(expanded);
  const auto first = s.find_first_not_of(" \t\n");
  if (first == std::string::npos) return 0;
  auto word = s.substr(first, 6);
  for (auto& ch : word) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  if (word.starts_with("SELECT") || word.starts_with("WITH")) captured.push_back(std::move(s));
  return 0;
}

int watch_connection(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, on_statement, nullptr);
  return SQLITE_OK;
}

// The captured statements, prepared once, stepped to their end on each run.
struct RawReplay {
  std::vector<sqlite3_stmt*> statements;
  explicit RawReplay(db::Connection& c, const std::vector<std::string>& sql) {
    for (const auto& s : sql) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(c.handle(), s.c_str(), int(s.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw query: %s\n%s\n", sqlite3_errmsg(c.handle()), s.c_str());
        std::exit(1);
      }
      statements.push_back(st);
    }
  }
  ~RawReplay() {
    for (auto* st : statements) sqlite3_finalize(st);
  }
  double run_ms() {
    size_t sink = 0;
    bench::Stopwatch sw;
    for (auto* st : statements) {
      const int n = sqlite3_column_count(st);
      while (sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < n; ++i) switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
              sink += size_t(sqlite3_column_int64(st, i)) & 1;
              break;
            case SQLITE_FLOAT:
              sink += sqlite3_column_double(st, i) > 0;
              break;
            case SQLITE_NULL:
              break;
            default:
              sqlite3_column_text(st, i);
              sink += size_t(sqlite3_column_bytes(st, i));
          }
      sqlite3_reset(st);
    }
    const double ms = sw.ms();
    if (sink == size_t(-1)) std::puts("");  // keeps the reads
    return ms;
  }
};

struct ReadCase {
  std::string label;
  std::string command;
  Json args;
};

// What the screens read, with the arguments they send, on the set's own rows.
std::vector<ReadCase> screen_reads(db::Connection& c) {
  auto text = [&](const char* sql) {
    return check(c.query_one(sql, [](const db::Row& r) { return r.text(0); }), sql);
  };
  const std::string account = text(
      "SELECT t.account_id FROM transactions t JOIN accounts a ON a.id = t.account_id "
      "WHERE a.type = 'checking' GROUP BY t.account_id ORDER BY COUNT(*) DESC, t.account_id "
      "LIMIT 1");
  const std::string card = text("SELECT id FROM cards ORDER BY created_at, id LIMIT 1");
  const std::string loan = text("SELECT id FROM loans ORDER BY created_at, id LIMIT 1");
  const std::string transfer = text(
      "SELECT id FROM transactions WHERE type = 'transfer' AND transfer_role = 'out' "
      "ORDER BY date DESC, id LIMIT 1");
  const std::string today = clock::today();
  const std::string month = clock::current_month();
  const auto day = check(dates::parse(today), "today");
  const std::string year_ago = dates::format(dates::add_days(day, -364));
  const std::string month_end = dates::format(dates::last_day_of_month(day));
  const std::string year = today.substr(0, 4);
  const Json month_range = {{"dateFrom", month + "-01"}, {"dateTo", today}};
  const Json year_range = {{"dateFrom", year_ago}, {"dateTo", today}};
  auto statement = [&](const std::string& from, const std::string& to, int page_size,
                       const Json& account_id, const Json& search, const std::string& period) {
    return Json{{"accountId", account_id},
                {"categoryId", nullptr},
                {"period", period},
                {"dateFrom", from},
                {"dateTo", to},
                {"search", search},
                {"page", 1},
                {"pageSize", page_size}};
  };
  const Json none = Json::object();
  return {
      // The main view as it opens, and the reminder centre.
      {"get_usuario", "get_usuario", none},
      {"get_transactions_count", "get_transactions_count", none},
      {"get_notification_preferences", "get_notification_preferences", none},
      {"run_notification_scan", "run_notification_scan", none},
      // The dashboard: this month, then 12 months.
      {"get_dashboard_summary (this month)", "get_dashboard_summary", month_range},
      {"get_cash_flow (this month)", "get_cash_flow", month_range},
      {"get_category_expenses (this month)", "get_category_expenses", month_range},
      {"get_cash_flow (180 days)", "get_cash_flow", Json{{"days", 180}}},
      {"get_transactions_filtered (dashboard, this month)", "get_transactions_filtered",
       statement(month + "-01", today, 100000, nullptr, nullptr, "custom")},
      {"get_cards", "get_cards", none},
      {"get_or_create_invoice (this month)", "get_or_create_invoice",
       Json{{"cardId", card}, {"referenceMonth", month}}},
      {"get_dashboard_summary (12 months)", "get_dashboard_summary", year_range},
      {"get_cash_flow (12 months)", "get_cash_flow", year_range},
      {"get_category_expenses (12 months)", "get_category_expenses", year_range},
      {"get_transactions_filtered (dashboard, 12 months)", "get_transactions_filtered",
       statement(year_ago, today, 100000, nullptr, nullptr, "custom")},
      // The transactions screen: its month, one account's month, all time,
      // a search over all time (the whole answer and the first page of 50).
      {"get_accounts_with_timeline", "get_accounts_with_timeline", none},
      {"get_categories_list (transactions)", "get_categories_list",
       Json{{"product", "transactions"}}},
      {"get_transactions_filtered (month)", "get_transactions_filtered",
       statement(month + "-01", month_end, 100000, nullptr, nullptr, "custom")},
      {"get_transactions_filtered (month, one account)", "get_transactions_filtered",
       statement(month + "-01", month_end, 100000, account, nullptr, "custom")},
      {"get_transactions_filtered (year)", "get_transactions_filtered",
       statement(year + "-01-01", year + "-12-31", 100000, nullptr, nullptr, "custom")},
      {"get_transactions_filtered (all time, page of 50)", "get_transactions_filtered",
       statement("", "", 50, nullptr, nullptr, "all")},
      {"get_transactions_filtered (all-time search, 50)", "get_transactions_filtered",
       statement("", "", 50, nullptr, "padaria", "all")},
      {"get_transactions_filtered (all-time search, all)", "get_transactions_filtered",
       statement("", "", 100000, nullptr, "padaria", "all")},
      {"get_linked_transactions", "get_linked_transactions", Json{{"id", transfer}}},
      {"list_transfer_candidates", "list_transfer_candidates",
       Json{{"accountId", account},
            {"amountCents", 12345},
            {"date", today},
            {"excludeId", nullptr}}},
      // The reports screen over a year.
      {"get_transactions_filtered (report, 250)", "get_transactions_filtered",
       statement(year_ago, today, 250, nullptr, nullptr, "custom")},
      // Accounts, cards, budgets, loans, investments.
      {"get_accounts", "get_accounts", none},
      {"get_all_card_invoices", "get_all_card_invoices", none},
      {"get_card_transactions (this month)", "get_card_transactions",
       Json{{"cardId", card}, {"referenceMonth", month}}},
      {"get_card_invoice_metrics", "get_card_invoice_metrics",
       Json{{"cardId", card}, {"referenceMonth", month}}},
      {"get_card_invoices", "get_card_invoices", Json{{"cardId", card}}},
      {"get_installment_purchases", "get_installment_purchases", Json{{"cardId", card}}},
      {"get_all_cards_metrics", "get_all_cards_metrics", none},
      {"get_budgets (this month)", "get_budgets", Json{{"month", month}}},
      {"get_categories_list (cards)", "get_categories_list", Json{{"product", "cards"}}},
      {"get_loans", "get_loans", none},
      {"get_loan_installments", "get_loan_installments", Json{{"loanId", loan}}},
      {"get_investments", "get_investments", none},
      {"get_all_invoice_payments", "get_all_invoice_payments", none},
  };
}

// Each distinct statement once, with SQLite's plan for it.
void print_plans(db::Connection& c, const std::vector<std::string>& sql) {
  std::vector<std::string> seen;
  for (const auto& s : sql) {
    if (std::find(seen.begin(), seen.end(), s) != seen.end()) continue;
    seen.push_back(s);
    if (seen.size() > 8) {
      std::printf("    ... %zu statements in all\n", sql.size());
      return;
    }
    std::printf("    %s\n", s.c_str());
    const std::string explain = "EXPLAIN QUERY PLAN " + s;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c.handle(), explain.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(st) == SQLITE_ROW)
      std::printf("      plan: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::runs_argument(argc, argv, 20);
  const bool plans = argc > 3 && std::string(argv[3]) == "plans";
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(watch_connection));
  bench::FigureTable table;
  for (const auto& name : bench::set_names(argc, argv, "both")) {
    auto scratch = bench::create_set("reads", name);
    bench::CommandSession session;
    auto& ctx = session.ctx;
    // The raw queries' own connection, with the commands' settings, kept open.
    auto warm = check(db::open_connection(), "open");
    for (const auto& c : screen_reads(session.connection())) {
      if (!commands::command_table().find(c.command)) {
        std::printf("  %-52s not available\n", c.label.c_str());
        continue;
      }
      // Two calls first: what a first call writes (a new invoice, the day's
      // reminders) is in place before anything is timed.
      for (int i = 0; i < 2; ++i) {
        auto r = bench::call_command(ctx, c.command, c.args);
        if (!r.ok) {
          std::printf("  %-52s error: %s\n", c.label.c_str(), r.body.c_str());
          goto next;
        }
      }
      {
        captured.clear();
        capturing = true;
        bench::call_command(ctx, c.command, c.args);
        capturing = false;
        std::vector<double> cmd_ms, raw_ms;
        size_t bytes = 0;
        for (int i = 0; i < runs; ++i) {
          bench::Stopwatch sw;
          auto r = bench::call_command(ctx, c.command, c.args);
          cmd_ms.push_back(sw.ms());
          bytes = r.body.size();
        }
        RawReplay raw(warm, captured);
        raw.run_ms();
        for (int i = 0; i < runs; ++i) raw_ms.push_back(raw.run_ms());
        const auto cmd = bench::stats_of(cmd_ms);
        const auto rs = bench::stats_of(raw_ms);
        char target[96];
        std::snprintf(target, sizeof target, "%.2fx its %zu raw queries (%.2f ms)",
                      cmd.median / rs.median, captured.size(), rs.median);
        bench::print_stats(c.label, cmd, target);
        if (bytes > 100000) std::printf("  %-46s answer %zu bytes\n", "", bytes);
        table.add(name, c.label, cmd.median, rs.median);
        if (plans) print_plans(warm, captured);
      }
    next:;
    }
    warm = db::Connection();
    session.close();
    scratch.finish();
  }
  table.print("Screen reads", "<= 4.5; each read <= 3x its raw queries");
  return 0;
}
