#pragma once
// What every benchmark program sets up the same way: stopping on a failed
// step, the run count argument, a scratch folder holding one reference set,
// and commands called by name through the real dispatcher and timed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dataset.hpp"
#include "dispatch/app_state.hpp"
#include "dispatch/dispatcher.hpp"
#include "support/error.hpp"

namespace morva::bench {

// A benchmark has no way on after a failed step: print it and stop.
template <class T>
T check(Result<T> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", what, r.error().text.c_str());
    std::exit(1);
  }
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}

// The first argument as the number of runs (at least one), else `fallback`.
int runs_argument(int argc, char** argv, int fallback);

// A fresh folder /tmp/morva-bench-<tag>-XXXXXX with a reference set written
// into it (the data directory now points there).
struct ScratchSet {
  std::filesystem::path dir;
  DatasetCounts counts;
  // Removes the folder, or with `keep` prints where the file stays for a look.
  void finish(bool keep = false) const;
};
ScratchSet create_scratch_set(const std::string& tag, const DatasetSize& size);
// The set the second argument names ("heavy" when absent), on the reference
// clock, in a scratch folder; prints the set's name and what it holds.
ScratchSet create_named_set(const std::string& tag, int argc, char** argv);
// The sets the second argument names: "heavy", "stress" or "both" (`fallback`
// when absent), heavy first.
std::vector<std::string> set_names(int argc, char** argv, const std::string& fallback);
// The named set on the reference clock in a scratch folder, announced as above.
ScratchSet create_set(const std::string& tag, const std::string& name);

// Medians by label and set, printed at the end as one table: heavy, stress,
// the stress/heavy ratio, and each figure beside its reference (the raw
// queries of a read) when it has one.
class FigureTable {
 public:
  void add(const std::string& set, const std::string& label, double median_ms,
           double reference_ms = 0);
  // `ratio_target` is printed in the header (the stress/heavy bound).
  void print(const std::string& title, const std::string& ratio_target) const;

 private:
  struct Figure {
    std::string label;
    double heavy = -1, stress = -1, heavy_ref = 0, stress_ref = 0;
  };
  std::vector<Figure> rows_;
};

// One call as morva-exec and the shell make it; waits for an asynchronous
// answer. A name not in the table answers the dispatcher's not-found error.
dispatch::Reply call_command(dispatch::CommandContext& ctx, const std::string& name,
                             const dispatch::Json& args);

// The program's state after the real start-up on the current set, and a
// command context on it whose events go nowhere.
struct CommandSession {
  AppState state;
  dispatch::CommandContext ctx;
  CommandSession();
  CommandSession(const CommandSession&) = delete;
  CommandSession& operator=(const CommandSession&) = delete;
  db::Connection& connection() { return state.connection; }
  // Waits for the asynchronous commands and lets the file go.
  void close();
};

// The set's first `n` active checking accounts, oldest first.
std::vector<std::string> checking_accounts(db::Connection& c, int n);

struct CommandCase {
  std::string label;
  std::string command;
  dispatch::Json args;
  std::string target;
};

// Times `runs` calls after `warmups` untimed ones and prints the figures and
// the answer's size; a command not in the table prints "not available", one
// answering an error prints the error instead of figures.
void time_command(dispatch::CommandContext& ctx, const CommandCase& c, int runs, int warmups = 0);

}  // namespace morva::bench
