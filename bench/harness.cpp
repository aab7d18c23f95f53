/*
 * Builds a reference data set in a scratch folder, runs commands on it through the real
 * dispatcher, and prints how long they took. create_set fixes the clock before any row is
 * generated; a CommandSession opened afterwards finds the file through the current data directory,
 * not through an argument. A failed set-up step ends the process, while a command that answers an
 * error ends only its own case.
 */
#include "harness.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <vector>

#include "app/database_startup.hpp"
#include "commands/register.hpp"
#include "db/connection.hpp"
#include "timing.hpp"

namespace morva::bench {

// atoi gives 0 for text that is not a number, so such an argument, like 0 or -3, means one run and
// not the fallback.
int runs_argument(int argc, char** argv, int fallback) {
  int runs = argc > 1 ? std::atoi(argv[1]) : fallback;
  return runs < 1 ? 1 : runs;
}

ScratchSet create_scratch_set(const std::string& tag, const DatasetSize& size) {
  std::string tmpl = "/tmp/morva-bench-" + tag + "-XXXXXX";
  // mkdtemp replaces the X's in place, so from here on `tmpl` holds the real folder name.
  if (!mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "scratch folder: cannot create %s\n", tmpl.c_str());
    std::exit(1);
  }
  ScratchSet set;
  set.dir = tmpl;
  // The reference clock must already be set here; create_set does that, and a direct caller has to
  // do it first.
  set.counts = check(create_dataset_file(set.dir, size), "data set");
  // The set's hundreds of megabytes would otherwise still be on their way to
  // the disk while the first figures are taken, slowing every checkpoint.
  ::sync();
  return set;
}

// The printed path is that of the database in use at the time, not one built from `dir`, so finish
// a kept set before creating the next.
void ScratchSet::finish(bool keep) const {
  if (keep)
    std::printf("kept: %s\n", db::database_path().c_str());
  else
    std::filesystem::remove_all(dir);
}

ScratchSet create_named_set(const std::string& tag, int argc, char** argv) {
  return create_set(tag, argc > 2 ? argv[2] : "heavy");
}

ScratchSet create_set(const std::string& tag, const std::string& name) {
  // Checked first, so an unknown name stops the program before a folder exists.
  auto size = check(size_named(name), "size");
  use_reference_clock();
  auto set = create_scratch_set(tag, size);
  std::printf("%s: %s\n", name.c_str(), describe(set.counts).c_str());
  std::fflush(stdout);
  return set;
}

std::vector<std::string> set_names(int argc, char** argv, const std::string& fallback) {
  const std::string name = argc > 2 ? argv[2] : fallback;
  // Other names pass through unchecked; create_set refuses an unknown one when it is reached.
  if (name == "both") return {"heavy", "stress"};
  return {name};
}

void FigureTable::add(const std::string& set, const std::string& label, double median_ms,
                      double reference_ms) {
  // The label is the key that brings the heavy and stress figures into one row, so both calls must
  // spell it alike. Rows print in the order their labels first appeared.
  auto it =
      std::find_if(rows_.begin(), rows_.end(), [&](const Figure& f) { return f.label == label; });
  if (it == rows_.end()) {
    rows_.push_back({label});
    // push_back may have moved the rows, which leaves the iterator from the search invalid.
    it = rows_.end() - 1;
  }
  // Every set name except "stress" lands in the heavy columns.
  if (set == "stress") {
    it->stress = median_ms;
    it->stress_ref = reference_ms;
  } else {
    it->heavy = median_ms;
    it->heavy_ref = reference_ms;
  }
}

void FigureTable::print(const std::string& title, const std::string& ratio_target) const {
  std::printf("\n%s (medians in ms; stress/heavy target %s)\n", title.c_str(),
              ratio_target.c_str());
  std::printf("  %-52s %9s %9s %8s %9s %9s\n", "", "heavy", "stress", "s/h", "h/raw", "s/raw");
  auto figure = [](double v) {
    char b[32];
    // A negative value is the mark of a set that was not measured.
    if (v < 0)
      std::snprintf(b, sizeof b, "%9s", "-");
    else
      std::snprintf(b, sizeof b, "%9.2f", v);
    return std::string(b);
  };
  auto ratio = [](double a, double b) {
    char r[32];
    // A reference of 0 means there is none, so it prints a dash and is never divided by. With
    // heavy at 2.00 and stress at 9.00 the ratio reads 4.50x.
    if (a < 0 || b <= 0)
      std::snprintf(r, sizeof r, "%9s", "-");
    else
      std::snprintf(r, sizeof r, "%8.2fx", a / b);
    return std::string(r);
  };
  for (const auto& f : rows_)
    std::printf("  %-52s %s %s %s %s %s\n", f.label.c_str(), figure(f.heavy).c_str(),
                figure(f.stress).c_str(), ratio(f.stress, f.heavy).c_str(),
                ratio(f.heavy, f.heavy_ref).c_str(), ratio(f.stress, f.stress_ref).c_str());
  std::fflush(stdout);
}

CommandSession::CommandSession() {
  state.connection = check(app::prepare_startup_database(), "start-up");
  // The context points into this same object, which is why a session cannot be copied.
  ctx.state = &state;
  ctx.emit = [](const std::string&, const dispatch::OutJson&) {};
}

void CommandSession::close() {
  // Asynchronous commands may still be using the connection, so they must end before it is
  // replaced.
  dispatch::wait_async_idle();
  state.connection = db::Connection();
}

std::vector<std::string> checking_accounts(db::Connection& c, int n) {
  auto ids = check(c.query_all(
                       "SELECT id FROM accounts WHERE type = 'checking' AND is_active = 1 "
                       "ORDER BY created_at, id LIMIT ?1",
                       [](const db::Row& r) { return r.text(0); }, int64_t(n)),
                   "checking accounts");
  // Callers may count on getting exactly `n` ids, so a shorter list stops the program.
  if (int(ids.size()) < n) {
    std::fprintf(stderr, "the set has fewer than %d checking accounts\n", n);
    std::exit(1);
  }
  return ids;
}

// The promise lets the reply come from another thread or before dispatch_command returns. The
// callback refers to `done` on this stack frame, and waiting on the future keeps that frame alive
// until the answer is there.
dispatch::Reply call_command(dispatch::CommandContext& ctx, const std::string& name,
                             const dispatch::Json& args) {
  dispatch::Payload payload;
  payload.json = args;
  std::promise<dispatch::Reply> done;
  auto fut = done.get_future();
  bool handled =
      dispatch::dispatch_command(commands::command_table(), name, std::move(payload), ctx,
                                 [&done](dispatch::Reply r) { done.set_value(std::move(r)); });
  // Waiting on the future here could block for good, since an unhandled name brings no reply.
  if (!handled) return {false, dispatch::not_found_text(name)};
  return fut.get();
}

void time_command(dispatch::CommandContext& ctx, const CommandCase& c, int runs, int warmups) {
  if (!commands::command_table().find(c.command)) {
    std::printf("  %-46s not available\n", c.label.c_str());
    return;
  }
  for (int i = 0; i < warmups; ++i) {
    auto r = call_command(ctx, c.command, c.args);
    if (!r.ok) {
      std::printf("  %-46s error: %s\n", c.label.c_str(), r.body.c_str());
      return;
    }
  }
  std::vector<double> ms;
  size_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    Stopwatch sw;
    auto r = call_command(ctx, c.command, c.args);
    // Read before the reply is examined, so the figure covers the dispatch and the wait for the
    // answer but not the checks below.
    ms.push_back(sw.ms());
    bytes = r.body.size();
    if (!r.ok) {
      std::printf("  %-46s error on run %d: %s\n", c.label.c_str(), i + 1, r.body.c_str());
      return;
    }
  }
  print_stats(c.label, stats_of(ms), c.target);
  std::printf("  %-46s answer %zu bytes\n", "", bytes);
}

}  // namespace morva::bench
