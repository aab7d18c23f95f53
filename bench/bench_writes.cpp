// Transaction writes end to end through the real dispatcher on a reference
// set: create, update and delete of a single row and of a transfer pair, each
// settling what it touched, then the same with the full pass forced (the
// date mark cleared, untimed, before each call) for an A/B in one run.
//
// usage: bench_writes [runs [heavy|stress [touched]]]   (default 30 runs, heavy;
//        "touched" leaves out the full-pass half)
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

// Prints the reply of a failed command and ends the process with status 1, so a failed write can't
// slip into the figures. Parsing the reply happens before the caller reads its stopwatch, so it
// counts as part of the measured time.
Json call_ok(dispatch::CommandContext& ctx, const std::string& name, const Json& args) {
  auto r = bench::call_command(ctx, name, args);
  if (!r.ok) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), r.body.c_str());
    std::exit(1);
  }
  return Json::parse(r.body);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = bench::runs_argument(argc, argv, 30);
  auto scratch = bench::create_named_set("writes", argc, argv);
  bench::CommandSession session;
  auto& ctx = session.ctx;

  // Two accounts are needed because a transfer pair takes accounts[1] as its destination; single
  // rows use only accounts[0].
  const auto accounts = bench::checking_accounts(session.connection(), 2);
  const std::string today = clock::today();
  auto create_args = [&](bool pair) {
    Json in = {{"account_id", accounts[0]}, {"transaction_type", pair ? "transfer" : "expense"},
               {"amount_cents", 1234},      {"description", "Padaria"},
               {"category", "cat-food"},    {"date", today},
               {"status", "confirmed"}};
    if (pair) in["transfer_destination_account_id"] = accounts[1];
    return Json{{"input", in}};
  };
  // The update input is shaped differently from the create input: the kind goes under "type"
  // rather than "transaction_type", and the amount is a decimal 45.67 under "amount" rather than
  // whole cents. The values also differ from the created row, so the update has something to
  // change.
  auto update_args = [&](const std::string& id, bool pair) {
    Json in = {{"id", id},
               {"account_id", accounts[0]},
               {"type", pair ? "transfer" : "expense"},
               {"amount", 45.67},
               {"date", today},
               {"description", "Mercado"},
               {"status", "confirmed"}};
    if (pair) in["transfer_destination_account_id"] = accounts[1];
    return Json{{"input", in}};
  };

  // What every command pays before its own work: a new connection and its pragmas.
  {
    std::vector<double> open_ms;
    for (int k = 0; k < runs + 2; ++k) {
      bench::Stopwatch sw;
      auto c = check(db::open_connection(), "open");
      // The time is read while c is still open, so closing the connection is not measured. The
      // first two rounds only warm up.
      if (k >= 2) open_ms.push_back(sw.ms());
    }
    bench::print_stats("open_connection (with the pragma batch)", bench::stats_of(open_ms), "");
  }
  // user_version is stored in the database file itself, so a reset made on the session's
  // connection also reaches connections opened by the commands.
  auto force_full = [&](bool full) {
    if (full) check(session.connection().batch("PRAGMA user_version = 0"), "date mark");
  };
  // "touched" is read only as the third argument, so the run count and the set name have to be
  // given before it.
  const bool touched_only = argc > 3 && std::string(argv[3]) == "touched";
  for (bool full : {false, true})
    for (bool pair : {false, true}) {
      if (full && touched_only) continue;
      const std::string kind =
          std::string(pair ? "transfer pair" : "single") + (full ? ", full pass" : "");
      std::vector<double> create_ms, update_ms, delete_ms;
      for (int k = 0; k < runs + 2; ++k) {
        force_full(full);
        bench::Stopwatch sw;
        auto rec = call_ok(ctx, "create_transaction", create_args(pair));
        double t_create = sw.ms();
        // The new id feeds the update and the delete of the same round, so each round removes the
        // row it created and later rounds don't work on a growing set.
        const std::string id = rec["id"];
        // The mark is cleared again before each command, since the command just run may have set
        // it. It happens before the stopwatch starts, which keeps it out of the time.
        force_full(full);
        bench::Stopwatch su;
        call_ok(ctx, "update_transaction", update_args(id, pair));
        double t_update = su.ms();
        force_full(full);
        bench::Stopwatch sd;
        call_ok(ctx, "delete_transaction", Json{{"id", id}});
        double t_delete = sd.ms();
        if (k < 2) continue;  // warm-up
        create_ms.push_back(t_create);
        update_ms.push_back(t_update);
        delete_ms.push_back(t_delete);
      }
      bench::print_stats("create_transaction (" + kind + ")", bench::stats_of(create_ms),
                         "<= 5 ms");
      bench::print_stats("update_transaction (" + kind + ")", bench::stats_of(update_ms),
                         "<= 5 ms");
      bench::print_stats("delete_transaction (" + kind + ")", bench::stats_of(delete_ms),
                         "<= 5 ms");
    }
  // A pulled record applied as the sync engine applies it: new, then
  // rewritten, then removed.
  {
    std::vector<double> put_ms, rewrite_ms, remove_ms;
    for (int k = 0; k < runs + 2; ++k) {
      // The round number makes the id new each time, so the first upsert inserts and the second,
      // with the same id, rewrites.
      const std::string id = "bench-sync-" + std::to_string(k);
      Json payload = {{"id", id},          {"account_id", accounts[0]}, {"type", "expense"},
                      {"amount_cents", 990}, {"description", "Sincronizada"}, {"date", today},
                      {"status", "confirmed"}};
      bench::Stopwatch sp;
      call_ok(ctx, "upsert_transaction", Json{{"payload", payload}});
      double t_put = sp.ms();
      // 990 becomes 1990, so the second upsert carries a real change rather than an identical
      // record.
      payload["amount_cents"] = 1990;
      bench::Stopwatch sr;
      call_ok(ctx, "upsert_transaction", Json{{"payload", payload}});
      double t_rewrite = sr.ms();
      bench::Stopwatch sd;
      call_ok(ctx, "apply_synced_delete", Json{{"collection", "transactions"}, {"id", id}});
      double t_remove = sd.ms();
      if (k < 2) continue;
      put_ms.push_back(t_put);
      rewrite_ms.push_back(t_rewrite);
      remove_ms.push_back(t_remove);
    }
    bench::print_stats("upsert_transaction (new)", bench::stats_of(put_ms), "<= 5 ms");
    bench::print_stats("upsert_transaction (rewritten)", bench::stats_of(rewrite_ms), "<= 5 ms");
    bench::print_stats("apply_synced_delete (transaction)", bench::stats_of(remove_ms), "<= 5 ms");
  }
  // The session is closed before the scratch set is finished, so its connection is no longer in
  // use by then.
  session.close();
  scratch.finish();
  return 0;
}
