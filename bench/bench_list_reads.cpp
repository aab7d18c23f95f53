// Reads beside the raw SQLite queries of the same rows: each command through
// the real dispatcher (answer text built, as the bridge gets it; then with
// long answers set aside in a temporary file, as morva-exec writes them), and
// its queries alone, stepped to the end with every column read as SQLite
// holds it and nothing built. Targets: the interface's whole-list reads
// within 2x their query; the cards' metrics, the all-time filtered statement
// (its count is its largest query) and `get_budgets` with the set's 600
// budgets in one month within 3x theirs.
//
// usage: bench_list_reads [runs [heavy|stress]]   (default 20 runs, heavy)
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dataset.hpp"
#include "dispatch/dispatcher.hpp"
#include "harness.hpp"
#include "support/clock.hpp"
#include "timing.hpp"

using namespace morva;
using bench::check;
using Json = dispatch::Json;

namespace {

// Sets the time of a command against the time SQLite alone needs for the same rows. Each case
// names a command, its arguments and the SQL to compare it with. In main, time_case runs the
// command through command_ms, then steps the SQL through raw_query_ms, and prints the ratio of the
// two medians beside the target. The whole lists run twice, with long answers built whole and then
// set aside. The summaries follow, and the budgets case comes last because it first moves every
// budget of the set into the current month.
struct ListCase {
  std::string label;
  std::string command;
  Json args;
  // These run one after another and their times are added, so the ratio is against the sum. Any
  // parameter in them receives the current month.
  std::vector<std::string> raw_sql;  // the command's own queries of the same rows
  // Largest accepted command median divided by raw median. It is only printed beside the measured
  // ratio; exceeding it does not stop the run.
  double ratio_target;
};

// Steps `sql` to its end reading every column the way its type asks; every
// parameter is `param`.
double raw_query_ms(db::Connection& c, const std::string& sql, const std::string& param,
                    size_t& rows) {
  sqlite3_stmt* st = nullptr;
  // Preparing and binding happen before the stopwatch starts, so the raw figure covers stepping
  // and reading columns but not compiling the SQL.
  if (sqlite3_prepare_v2(c.handle(), sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "raw query: %s\n", sqlite3_errmsg(c.handle()));
    std::exit(1);
  }
  // SQLite numbers parameters from 1 and counts a repeated ?1 once, so a query without parameters
  // skips this loop. SQLITE_STATIC makes SQLite keep the pointer without copying the text, so
  // `param` must stay alive and unchanged until the statement is finalized.
  for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i)
    sqlite3_bind_text(st, i, param.data(), int(param.size()), SQLITE_STATIC);
  bench::Stopwatch sw;
  size_t bytes = 0;
  const int n = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    // Adds to the caller's count instead of setting it, so a case with several queries reports
    // their rows together.
    ++rows;
    // The type is asked again for every value because SQLite attaches types to values, not to
    // columns: one column can hold an integer in one row and NULL in the next.
    for (int i = 0; i < n; ++i) switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER:
          bytes += size_t(sqlite3_column_int64(st, i)) & 1;
          break;
        case SQLITE_FLOAT:
          bytes += sqlite3_column_double(st, i) > 0;
          break;
        case SQLITE_NULL:
          break;
        default:
          // Text is fetched before its length because sqlite3_column_bytes then reports the size
          // of the UTF-8 form just produced. Blobs also take this branch.
          sqlite3_column_text(st, i);
          bytes += size_t(sqlite3_column_bytes(st, i));
      }
  }
  const double ms = sw.ms();
  sqlite3_finalize(st);
  if (bytes == size_t(-1)) std::puts("");  // keeps the reads
  return ms;
}

// Returns `runs` timings and leaves the size of the last answer in `bytes`. An error answer ends
// the whole program, since a ratio built on a failed command would mean nothing.
std::vector<double> command_ms(dispatch::CommandContext& ctx, const ListCase& c, int runs,
                               size_t& bytes) {
  std::vector<double> ms;
  // One call more than asked: with 20 runs, k goes from 0 to 20 and the call at k = 0 is a warm-up
  // whose time is dropped.
  for (int k = 0; k < runs + 1; ++k) {
    bench::Stopwatch sw;
    auto r = bench::call_command(ctx, c.command, c.args);
    const double t = sw.ms();
    if (!r.ok) {
      std::printf("  %-46s error: %s\n", c.label.c_str(), r.body.c_str());
      std::exit(1);
    }
    bytes = r.body.size();
    // A long answer that was set aside has part of its text in this file and the rest in the body,
    // so its size is the sum of both. The measuring comes after the time was taken and costs the
    // command nothing.
    if (r.head) {
      std::fseek(r.head.get(), 0, SEEK_END);
      bytes += size_t(std::ftell(r.head.get()));
    }
    if (k > 0) ms.push_back(t);
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = bench::runs_argument(argc, argv, 20);
  auto scratch = bench::create_named_set("lists", argc, argv);
  bench::CommandSession session;
  auto& ctx = session.ctx;

  // Ends in an open LIMIT so that each case appends its own page size, 100000 or 50. In SQLite,
  // CROSS JOIN fixes the loop order, here transactions outside and accounts inside.
  const std::string statement_page =
      "SELECT t.id, t.account_id, a.name, a.bank_slug, t.category, COALESCE(c.name, t.category), "
      "COALESCE(c.color, '#64748b'), t.type, t.amount_cents, t.date, t.description, t.notes, "
      "t.transfer_destination_account_id, t.transfer_link_id, t.transfer_role, t.transfer_kind, "
      "t.recurrence_group_id, t.recurrence_type, COALESCE(t.status, 'confirmed'), t.created_at, "
      "t.rowid FROM transactions t CROSS JOIN accounts a ON a.id = t.account_id "
      "LEFT JOIN categories c ON c.id = t.category WHERE a.type NOT IN ('credit_card', 'credit') "
      "ORDER BY t.date DESC, t.created_at DESC, t.rowid DESC LIMIT ";
  // The limit or page size in the arguments equals the LIMIT of the SQL where there is one, so
  // both sides stop at the same row count. Change them together.
  const std::vector<ListCase> whole_lists = {
      {"get_transactions (limit 100000)",
       "get_transactions",
       Json{{"limit", 100000}},
       {"SELECT t.id, t.account_id, t.type, t.amount_cents, t.description, t.category, t.date, "
        "t.notes, t.created_at, a.name, a.color, t.recurrence_type, t.recurrence_interval, "
        "t.recurrence_count, t.recurrence_current, t.recurrence_group_id, t.status, "
        "t.transfer_destination_account_id, t.transfer_link_id, t.transfer_role "
        "FROM transactions t LEFT JOIN accounts a ON a.id = t.account_id "
        "ORDER BY t.date DESC, t.created_at DESC, t.id DESC LIMIT 100000"},
       2.0},
      {"get_all_card_transactions",
       "get_all_card_transactions",
       Json::object(),
       {"SELECT id, card_id, invoice_id, description, category, amount_cents, date, "
        "installment_current, installment_total, fitid, notes, status, created_at, "
        "installment_group_id FROM card_transactions ORDER BY date ASC, created_at ASC"},
       2.0},
      {"get_transactions_filtered (all, page 100000)",
       "get_transactions_filtered",
       Json{{"period", "all"}, {"page", 1}, {"pageSize", 100000}},
       {statement_page + "100000"},
       2.0},
  };
  // The paged statement is charged for its count as well as its page of 50, because the command
  // must also know the total. Of the five metrics queries only the second and third use ?1; the
  // others bind nothing.
  const std::vector<ListCase> summaries = {
      {"get_transactions_filtered (all, page 50)",
       "get_transactions_filtered",
       Json{{"period", "all"}, {"page", 1}, {"pageSize", 50}},
       {"SELECT COUNT(*) FROM accounts a CROSS JOIN transactions t ON t.account_id = a.id "
        "WHERE a.type NOT IN ('credit_card', 'credit')",
        statement_page + "50"},
       3.0},
      {"get_all_cards_metrics",
       "get_all_cards_metrics",
       Json::object(),
       {"SELECT COALESCE(SUM(credit_limit_cents), 0), COUNT(*) FROM cards",
        "SELECT COALESCE(SUM(total_cents), 0) FROM card_invoices WHERE reference_month = ?1",
        "SELECT ct.status, ci.reference_month = ?1, ci.status, ct.installment_total > 1, "
        "SUM(ct.amount_cents) FROM card_invoices ci CROSS JOIN card_transactions ct "
        "ON ct.invoice_id = ci.id WHERE ci.reference_month >= ?1 GROUP BY 1, 2, 3, 4",
        // The used limit: every unpaid invoice's rows and what has been paid on it.
        "SELECT ci.id, ci.reference_month, ct.amount_cents, ct.status, ct.date, "
        "ct.installment_total FROM card_invoices ci CROSS JOIN card_transactions ct "
        "ON ct.invoice_id = ci.id WHERE ci.status <> 'paid'",
        "SELECT ci.id, t.amount_cents, t.status FROM card_invoices ci CROSS JOIN transactions t "
        "ON t.notes = 'CARD_INVOICE_CREDIT:' || ci.id WHERE ci.status <> 'paid'"},
       3.0},
  };
  // Bound to ?1 in every raw query. The budget queries append '-01' to it, so it must be a year
  // and month such as 2026-12, which gives the range from 2026-12-01 up to but excluding
  // 2027-01-01.
  const std::string month = clock::current_month();

  auto time_case = [&](const ListCase& c) {
    size_t bytes = 0, rows = 0;
    auto cmd = bench::stats_of(command_ms(ctx, c, runs, bytes));
    std::vector<double> raw;
    for (int k = 0; k < runs + 1; ++k) {
      double t = 0;
      // Reset on every pass, so the printed count is that of one pass over the queries and not of
      // all passes.
      rows = 0;
      for (const auto& sql : c.raw_sql) t += raw_query_ms(session.connection(), sql, month, rows);
      // The first raw pass is dropped like the command's first call, so that both medians come
      // from a warm cache.
      if (k > 0) raw.push_back(t);
    }
    auto rs = bench::stats_of(raw);
    char target[64];
    // With medians of 6 ms for the command and 4 ms for the queries and a target of 2, this gives
    // "<= 2x raw: 1.50x".
    std::snprintf(target, sizeof target, "<= %.0fx raw: %.2fx", c.ratio_target,
                  cmd.median / rs.median);
    bench::print_stats(c.label, cmd, target);
    bench::print_stats("  raw queries", rs, "");
    std::printf("  %-46s answer %zu bytes, raw queries %zu rows\n", "", bytes, rows);
  };
  // The flag stays true after the loop, so the summaries and the budgets case below also run with
  // long answers set aside.
  for (bool spill : {false, true}) {
    ctx.spill_long_answers = spill;
    std::printf(spill ? "long answers set aside in a temporary file (as morva-exec):\n"
                      : "answer text built whole (as the bridge):\n");
    for (const auto& c : whole_lists) time_case(c);
  }
  for (const auto& c : summaries) time_case(c);

  // The worst month of budgets: every budget of the set in this one.
  check(session.connection().execute("UPDATE budgets SET month = ?1", month), "move budgets");
  // Account rows match a budget by category id, card rows by category name, hence the extra join
  // in the last query. IS NOT 'cards' also accepts a NULL product, which <> would drop. The plus
  // sign before `type` keeps SQLite from using an index on that column.
  time_case({"get_budgets (every budget in one month)",
             "get_budgets",
             Json{{"month", month}},
             {"SELECT b.id, b.name, b.month, b.amount_cents, b.alert_threshold, b.notes, "
              "b.created_at, b.updated_at, bc.product, bc.category_id, c.name, c.color "
              "FROM budgets b JOIN budget_categories bc ON bc.budget_id = b.id "
              "JOIN categories c ON c.id = bc.category_id WHERE b.month = ?1 "
              "ORDER BY b.name, bc.product, c.name",
              "SELECT category, COALESCE(SUM(amount_cents), 0) FROM transactions "
              "WHERE +type = 'expense' AND COALESCE(status, 'confirmed') = 'confirmed' "
              "AND date >= ?1 || '-01' AND date < date(?1 || '-01', '+1 month') "
              "AND category IN (SELECT bc.category_id FROM budget_categories bc "
              "JOIN budgets b ON b.id = bc.budget_id WHERE b.month = ?1 "
              "AND bc.product IS NOT 'cards') GROUP BY category",
              "SELECT category, COALESCE(SUM(amount_cents), 0) FROM card_transactions "
              "WHERE date >= ?1 || '-01' AND date < date(?1 || '-01', '+1 month') "
              "AND category IN (SELECT c.name FROM budget_categories bc "
              "JOIN budgets b ON b.id = bc.budget_id JOIN categories c ON c.id = bc.category_id "
              "WHERE b.month = ?1 AND bc.product = 'cards') GROUP BY category"},
             3.0});
  // The session holds the set's database open, so it is closed before the scratch set is finished.
  session.close();
  scratch.finish();
  return 0;
}
