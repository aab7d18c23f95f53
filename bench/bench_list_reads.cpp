// The interface's whole-list reads beside the raw SQLite query of the same
// rows: each command through the real dispatcher (answer text built, as the
// bridge gets it; then with long answers set aside in a temporary file, as
// morva-exec writes them), and its query alone, stepped to the end with every
// column read as SQLite holds it and nothing built. The target is the
// command within 2x the raw query (3x for the all-time page of 50 of the
// filtered statement, whose raw figure is its count, the largest query).
//
// usage: bench_list_reads [runs [heavy|stress]]   (default 20 runs, heavy)
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/database_startup.hpp"
#include "dataset.hpp"
#include "dispatch/dispatcher.hpp"
#include "harness.hpp"
#include "timing.hpp"

using namespace morva;
using bench::check;
using Json = dispatch::Json;

namespace {

struct ListCase {
  std::string label;
  std::string command;
  Json args;
  std::string raw_sql;  // the command's own query of the same rows
  double ratio_target;
};

// Steps `sql` to its end reading every column the way its type asks.
double raw_query_ms(db::Connection& c, const std::string& sql, size_t& rows) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(c.handle(), sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "raw query: %s\n", sqlite3_errmsg(c.handle()));
    std::exit(1);
  }
  bench::Stopwatch sw;
  rows = 0;
  size_t bytes = 0;
  const int n = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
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
          sqlite3_column_text(st, i);
          bytes += size_t(sqlite3_column_bytes(st, i));
      }
  }
  const double ms = sw.ms();
  sqlite3_finalize(st);
  if (bytes == size_t(-1)) std::puts("");  // keeps the reads
  return ms;
}

std::vector<double> command_ms(dispatch::CommandContext& ctx, const ListCase& c, int runs,
                               size_t& bytes) {
  std::vector<double> ms;
  for (int k = 0; k < runs + 1; ++k) {
    bench::Stopwatch sw;
    auto r = bench::call_command(ctx, c.command, c.args);
    const double t = sw.ms();
    if (!r.ok) {
      std::printf("  %-46s error: %s\n", c.label.c_str(), r.body.c_str());
      std::exit(1);
    }
    bytes = r.body.size();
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
  AppState state;
  state.connection = check(app::prepare_startup_database(), "start-up");
  dispatch::CommandContext ctx;
  ctx.state = &state;
  ctx.emit = [](const std::string&, const dispatch::OutJson&) {};

  const std::string statement_page =
      "SELECT t.id, t.account_id, a.name, a.bank_slug, t.category, COALESCE(c.name, t.category), "
      "COALESCE(c.color, '#64748b'), t.type, t.amount_cents, t.date, t.description, t.notes, "
      "t.transfer_destination_account_id, t.transfer_link_id, t.transfer_role, t.transfer_kind, "
      "t.recurrence_group_id, t.recurrence_type, COALESCE(t.status, 'confirmed'), t.created_at, "
      "t.rowid FROM transactions t CROSS JOIN accounts a ON a.id = t.account_id "
      "LEFT JOIN categories c ON c.id = t.category WHERE a.type NOT IN ('credit_card', 'credit') "
      "ORDER BY t.date DESC, t.created_at DESC, t.rowid DESC LIMIT ";
  const std::vector<ListCase> cases = {
      {"get_transactions (limit 100000)", "get_transactions", Json{{"limit", 100000}},
       "SELECT t.id, t.account_id, t.type, t.amount_cents, t.description, t.category, t.date, "
       "t.notes, t.created_at, a.name, a.color, t.recurrence_type, t.recurrence_interval, "
       "t.recurrence_count, t.recurrence_current, t.recurrence_group_id, t.status, "
       "t.transfer_destination_account_id, t.transfer_link_id, t.transfer_role "
       "FROM transactions t LEFT JOIN accounts a ON a.id = t.account_id "
       "ORDER BY t.date DESC, t.created_at DESC, t.id DESC LIMIT 100000",
       2.0},
      {"get_all_card_transactions", "get_all_card_transactions", Json::object(),
       "SELECT id, card_id, invoice_id, description, category, amount_cents, date, "
       "installment_current, installment_total, fitid, notes, status, created_at, "
       "installment_group_id FROM card_transactions ORDER BY date ASC, created_at ASC",
       2.0},
      {"get_transactions_filtered (all, page 100000)", "get_transactions_filtered",
       Json{{"period", "all"}, {"page", 1}, {"pageSize", 100000}}, statement_page + "100000", 2.0},
      {"get_transactions_filtered (all, page 50)", "get_transactions_filtered",
       Json{{"period", "all"}, {"page", 1}, {"pageSize", 50}},
       "SELECT COUNT(*) FROM accounts a CROSS JOIN transactions t ON t.account_id = a.id "
       "WHERE a.type NOT IN ('credit_card', 'credit')",
       3.0},
  };

  for (bool spill : {false, true}) {
    ctx.spill_long_answers = spill;
    std::printf(spill ? "long answers set aside in a temporary file (as morva-exec):\n"
                      : "answer text built whole (as the bridge):\n");
    for (const auto& c : cases) {
      size_t bytes = 0, rows = 0;
      auto cmd = bench::stats_of(command_ms(ctx, c, runs, bytes));
      std::vector<double> raw;
      for (int k = 0; k < runs + 1; ++k) {
        double t = raw_query_ms(state.connection, c.raw_sql, rows);
        if (k > 0) raw.push_back(t);
      }
      auto rs = bench::stats_of(raw);
      char target[64];
      std::snprintf(target, sizeof target, "<= %.0fx raw: %.2fx", c.ratio_target,
                    cmd.median / rs.median);
      bench::print_stats(c.label, cmd, target);
      bench::print_stats("  raw query", rs, "");
      std::printf("  %-46s answer %zu bytes, raw query %zu rows\n", "", bytes, rows);
    }
  }
  dispatch::wait_async_idle();
  state.connection = db::Connection();
  scratch.finish();
  return 0;
}
