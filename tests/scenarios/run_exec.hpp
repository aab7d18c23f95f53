#pragma once
// Runs morva-exec once on a data folder with a fixed clock: the whole input
// at once, every answer line parsed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace morva::testing {

// A fresh data folder under the system's temporary folder, named from `prefix`;
// empty when it cannot be made.
inline std::filesystem::path scenario_dir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

struct ExecRun {
  int status = -1;
  std::vector<nlohmann::json> lines;
  std::vector<std::string> raw;  // the answer lines as written, member order kept
};

inline ExecRun run_exec(const std::filesystem::path& dir, const std::string& now,
                        const std::string& input) {
  auto in_path = dir / "input.jsonl";
  std::ofstream(in_path) << input;
  std::string cmd = std::string("'") + MORVA_EXEC + "' --data-dir '" + dir.string() + "' --now " +
                    now + " < '" + in_path.string() + "'";
  ExecRun run;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  run.status = pclose(p);
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    run.raw.push_back(out.substr(pos, end - pos));
    run.lines.push_back(nlohmann::json::parse(run.raw.back()));
    pos = end + 1;
  }
  return run;
}

}  // namespace morva::testing
