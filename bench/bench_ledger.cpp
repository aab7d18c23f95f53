// The transfer-pair repair when it has work to do, and transfer entry end to
// end, on the shared reference sets (start-up, the repair and recomputation
// with nothing to do, expense entry and the transaction page are timed by
// bench_startup and bench_commands).
//
// Before each timed repair, one receiving row in ten is deleted and one
// sending row in twenty loses its link, in an untimed step.
//
// usage: bench_ledger [runs [heavy|stress]]   (default 10 runs, heavy)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/database_startup.hpp"
#include "commands/register.hpp"
#include "commands/transactions/ledger.hpp"
#include "dataset.hpp"
#include "dispatch/dispatcher.hpp"
#include "harness.hpp"
#include "support/clock.hpp"
#include "timing.hpp"

using namespace morva;

using bench::check;

int main(int argc, char** argv) {
  int runs = bench::runs_argument(argc, argv, 10);
  auto scratch = bench::create_named_set("ledger", argc, argv);

  // The app keeps its start-up connection open, so a command's connection
  // never is the last to close.
  AppState state;
  state.connection = check(app::prepare_startup_database(), "start-up");
  auto& c = state.connection;

  std::vector<double> ms;
  int64_t broken = 0;
  for (int i = 0; i < runs; ++i) {
    check(c.batch("BEGIN"), "begin");
    broken = check(c.execute("DELETE FROM transactions WHERE rowid IN (SELECT rowid FROM "
                             "transactions WHERE type = 'transfer' AND transfer_role = 'in' "
                             "AND transfer_kind IS NULL AND abs(random()) % 10 = 0)"),
                   "break receiving rows");
    broken += check(c.execute("UPDATE transactions SET transfer_link_id = NULL WHERE rowid IN "
                              "(SELECT rowid FROM transactions WHERE type = 'transfer' AND "
                              "transfer_role = 'out' AND transfer_kind IS NULL AND "
                              "abs(random()) % 20 = 0)"),
                    "unlink sending rows");
    check(c.batch("COMMIT"), "commit");
    bench::Stopwatch sw;
    check(transactions::repair_transfer_pairs(c), "repair");
    ms.push_back(sw.ms());
  }
  bench::print_stats("repair_transfer_pairs (~" + std::to_string(broken) + " rows broken)",
                     bench::stats_of(ms), "");

  auto accounts = check(c.query_all("SELECT id FROM accounts WHERE type = 'checking' AND "
                                    "is_active = 1 ORDER BY created_at, id LIMIT 2",
                                    [](const db::Row& r) { return r.text(0); }),
                        "accounts");
  if (accounts.size() < 2) return 1;
  dispatch::CommandContext ctx;
  ctx.state = &state;
  using Json = dispatch::Json;
  Json args = {{"input",
                {{"account_id", accounts[0]},
                 {"transaction_type", "transfer"},
                 {"amount_cents", 50000},
                 {"description", "Reserva"},
                 {"category", "cat-other"},
                 {"date", clock::today()},
                 {"transfer_destination_account_id", accounts[1]}}}};
  ms.clear();
  for (int i = 0; i < runs + 2; ++i) {
    bench::Stopwatch sw;
    dispatch::Reply reply;
    dispatch::dispatch_command(commands::command_table(), "create_transaction",
                               dispatch::Payload{args}, ctx,
                               [&](dispatch::Reply r) { reply = std::move(r); });
    double t = sw.ms();
    if (!reply.ok) {
      std::printf("create_transaction: %s\n", reply.body.c_str());
      return 1;
    }
    if (i >= 2) ms.push_back(t);  // two warm-up calls
  }
  bench::print_stats("create_transaction (transfer pair)", bench::stats_of(ms), "<= 15 ms");

  state.connection = db::Connection();
  scratch.finish();
  return 0;
}
