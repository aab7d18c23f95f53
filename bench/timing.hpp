#pragma once
// Small timing helpers shared by the benchmarks: wall time in milliseconds
// and min / median / p90 over a set of runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace morva::bench {

class Stopwatch {
 public:
  Stopwatch() : t0_(std::chrono::steady_clock::now()) {}
  double ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point t0_;
};

struct Stats {
  double min = 0, median = 0, p90 = 0;
  size_t runs = 0;
};

inline Stats stats_of(std::vector<double> ms) {
  Stats s;
  s.runs = ms.size();
  if (ms.empty()) return s;
  std::sort(ms.begin(), ms.end());
  s.min = ms.front();
  s.median = ms[ms.size() / 2];
  s.p90 = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
  return s;
}

// One aligned line: label, figures, and the target beside them.
inline void print_stats(const std::string& label, const Stats& s, const std::string& target) {
  std::printf("  %-46s min %9.2f  median %9.2f  p90 %9.2f ms  (%zu runs)%s%s\n", label.c_str(),
              s.min, s.median, s.p90, s.runs, target.empty() ? "" : "  target ", target.c_str());
  std::fflush(stdout);
}

}  // namespace morva::bench
