// morva-exec: drives the real backend without a window. Each input line is a
// JSON object {"cmd": NAME, "args": {...}}; each answer is one line,
// {"ok": RESULT} or {"error": TEXT}, flushed before the next line is read.
#include <cstdio>
#include <cstring>
#include <future>
#include <iostream>
#include <string>

#include "app/database_startup.hpp"
#include "commands/register.hpp"
#include "db/connection.hpp"
#include "dispatch/dispatcher.hpp"
#include "support/clock.hpp"
#include "support/json_input.hpp"

using namespace morva;

namespace {

void usage() {
  std::fprintf(stderr, "usage: morva-exec [--data-dir DIR] [--now RFC3339]\n");
}

// One line per command, written in pieces: a whole-list answer is never
// copied into a second string.
void write_answer(std::ostream& out, const dispatch::Reply& r) {
  if (r.ok) {
    out << "{\"ok\":";
    dispatch::write_reply_text(out, r);
    out << "}";
  } else
    out << "{\"error\":" << dispatch::dump_json(dispatch::OutJson(r.body)) << "}";
  out << '\n' << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--data-dir" && i + 1 < argc) {
      db::set_data_dir(argv[++i]);
    } else if (a == "--now" && i + 1 < argc) {
      auto t = clock::parse_rfc3339(argv[++i]);
      if (!t) {
        std::fprintf(stderr, "morva-exec: invalid --now value\n");
        return 2;
      }
      clock::set_start(*t);
    } else {
      usage();
      return 2;
    }
  }

  auto conn = app::prepare_startup_database();
  if (!conn) {
    std::fprintf(stderr, "%s\n", conn.error().text.c_str());
    return 101;
  }
  AppState state;
  state.connection = std::move(*conn);
  dispatch::CommandContext ctx;
  ctx.state = &state;
  // Answers go out in pieces: a whole-list answer waits in a temporary file
  // instead of memory.
  ctx.spill_long_answers = true;
  ctx.emit = [](const std::string& event, const dispatch::OutJson& payload) {
    // Events have no page here; they go to standard error for inspection.
    std::fprintf(stderr, "event %s %s\n", event.c_str(), dispatch::dump_json(payload).c_str());
  };
  ctx.emit_to = [](const std::string& window, const std::string& event,
                   const dispatch::OutJson& payload) {
    std::fprintf(stderr, "event %s %s %s\n", window.c_str(), event.c_str(),
                 dispatch::dump_json(payload).c_str());
  };
  const auto& table = commands::command_table();

  std::string line;
  while (std::getline(std::cin, line)) {
    std::string_view v = line;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\r'))
      v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
      v.remove_suffix(1);
    if (v.empty() || v.front() == '#') continue;

    dispatch::Reply reply;
    auto parsed = json_input::parse(v);
    dispatch::Json in = parsed ? std::move(*parsed) : dispatch::Json();
    if (!parsed && parsed.error() == json_input::Refusal::TooDeep) {
      reply = {false, json_input::kTooDeep};
    } else if (!in.is_object()) {
      reply = {false, "invalid JSON line: expected {\"cmd\": NAME, \"args\": {...}}"};
    } else if (!in.contains("cmd") || !in["cmd"].is_string()) {
      reply = {false, "missing \"cmd\" text"};
    } else {
      std::string name = in["cmd"].get<std::string>();
      dispatch::Payload payload;
      if (in.contains("args")) payload.json = std::move(in["args"]);
      std::promise<dispatch::Reply> done;
      auto fut = done.get_future();
      bool handled =
          dispatch::dispatch_command(table, name, std::move(payload), ctx,
                                     [&done](dispatch::Reply r) { done.set_value(std::move(r)); });
      reply = handled ? fut.get() : dispatch::Reply{false, dispatch::not_found_text(name)};
    }
    write_answer(std::cout, reply);
  }
  dispatch::wait_async_idle();
  return 0;
}
