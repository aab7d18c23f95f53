// morva-contract: writes the interface's typed command map
// (ui/src/services/contract.ts) from the backend's command table and record
// field tables, or checks that the file in the tree still matches them.
//   morva-contract            the TypeScript text, to standard output
//   morva-contract --json     the table's description, as JSON
//   morva-contract --write F  (re)writes F
//   morva-contract --check F  exits 1, naming what differs, when F is stale
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/register.hpp"
#include "dispatch/contract.hpp"

using namespace morva;
using dispatch::OutJson;

namespace {

constexpr const char* kHeader =
    "// The commands the backend serves: what each takes and what it answers,\n"
    "// and the records they carry. Written by morva-contract from the\n"
    "// backend's command table and record field tables; do not edit. After\n"
    "// adding or changing a command or a record, run\n"
    "//   cmake --build build --target contract\n"
    "// Integers and decimals are both `number`; a record's key marked `?` may be\n"
    "// left out when sending it.\n";

// The records a shape names, and those their fields name, into `out`.
void collect(const OutJson& shape, const OutJson& records, std::set<std::string>& out) {
  if (!shape.is_object()) return;
  if (shape.contains("record")) {
    const std::string name = shape["record"];
    if (!out.insert(name).second) return;
    for (const auto& f : records[name]) collect(f["shape"], records, out);
  } else {
    for (const auto& [_, inner] : shape.items()) collect(inner, records, out);
  }
}

std::string ts_type(const OutJson& shape) {
  if (shape.is_string()) {
    const std::string s = shape;
    if (s == "integer" || s == "number") return "number";
    if (s == "any") return "unknown";
    return s;  // string, boolean, null
  }
  if (shape.contains("optional")) return ts_type(shape["optional"]) + " | null";
  if (shape.contains("list")) {
    std::string inner = ts_type(shape["list"]);
    if (inner.find(' ') != std::string::npos) inner = "(" + inner + ")";
    return inner + "[]";
  }
  return shape["record"];
}

bool is_optional(const OutJson& shape) {
  return shape.is_object() && shape.contains("optional");
}

std::string render(const OutJson& d) {
  const OutJson& records = d["records"];
  // Records the interface sends may leave out what the reader fills in; the
  // ones it only receives always carry every key.
  std::set<std::string> sent;
  for (const auto& [_, c] : d["commands"].items())
    for (const auto& a : c["args"]) collect(a["shape"], records, sent);

  std::ostringstream out;
  out << kHeader << "\n// A command that takes no arguments.\n"
      << "export type NoArgs = Record<string, never>;\n";
  for (const auto& [name, fields] : records.items()) {
    out << "\nexport interface " << name << " {\n";
    for (const auto& f : fields) {
      const bool may_omit =
          sent.count(name) && (f["default"].get<bool>() || is_optional(f["shape"]));
      out << "  " << f["name"].get<std::string>() << (may_omit ? "?: " : ": ")
          << ts_type(f["shape"]) << ";\n";
    }
    out << "}\n";
  }
  out << "\nexport interface Commands {\n";
  for (const auto& [name, c] : d["commands"].items()) {
    std::string args;
    for (const auto& a : c["args"]) {
      args += args.empty() ? "{ " : "; ";
      args += a["key"].get<std::string>() + (is_optional(a["shape"]) ? "?: " : ": ") +
              ts_type(a["shape"]);
    }
    args = args.empty() ? "NoArgs" : args + " }";
    out << "  " << name << ": { args: " << args << "; result: " << ts_type(c["result"]) << " };\n";
  }
  out << "}\n";
  return out.str();
}

// Each line with the block it sits in, so a difference names its record or command.
std::multiset<std::string> placed_lines(const std::string& text) {
  std::multiset<std::string> out;
  std::istringstream in(text);
  std::string line, block;
  while (std::getline(in, line)) {
    if (line.starts_with("export interface ")) block = line.substr(17, line.find(' ', 17) - 17);
    if (line.starts_with("  ")) {
      out.insert(block + ":" + line.substr(1));
    } else if (!line.empty() && !line.starts_with("}")) {
      out.insert(line);
    }
  }
  return out;
}

int check(const std::string& path, const std::string& fresh) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "morva-contract: cannot read %s\n", path.c_str());
    return 1;
  }
  std::stringstream have;
  have << in.rdbuf();
  if (have.str() == fresh) return 0;
  const auto want = placed_lines(fresh), got = placed_lines(have.str());
  std::fprintf(stderr,
               "%s does not match the backend's commands and records.\n"
               "Run `cmake --build build --target contract` and commit the result.\n",
               path.c_str());
  for (const auto& l : want)
    if (!got.count(l)) std::fprintf(stderr, "  backend only:   %s\n", l.c_str());
  for (const auto& l : got)
    if (!want.count(l)) std::fprintf(stderr, "  interface only: %s\n", l.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const OutJson d = dispatch::describe_commands(commands::command_table());
  if (!d["clashes"].empty()) {
    std::fprintf(stderr, "morva-contract: two record types share a name: %s\n",
                 d["clashes"].dump().c_str());
    return 1;
  }
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--json" && argc == 2) {
    std::cout << d.dump(2) << '\n';
    return 0;
  }
  const std::string text = render(d);
  if (mode.empty()) {
    std::cout << text;
    return 0;
  }
  if (mode == "--write" && argc == 3) {
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    return out.good() ? 0 : 1;
  }
  if (mode == "--check" && argc == 3) return check(argv[2], text);
  std::fprintf(stderr, "usage: morva-contract [--json | --write FILE | --check FILE]\n");
  return 2;
}
