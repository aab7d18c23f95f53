// The command runner as a process: JSON lines in, one JSON line out each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// One running morva-exec with pipes on its three standard streams.
class Runner {
 public:
  explicit Runner(const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env = {}) {
    signal(SIGPIPE, SIG_IGN);  // a runner that exited early must not take the test down
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    std::vector<std::string> argv_s = {MORVA_EXEC};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      bool replaced = false;
      for (const auto& x : extra_env)
        replaced |= entry.substr(0, entry.find('=')) == x.substr(0, x.find('='));
      if (!replaced) env_s.push_back(entry);
    }
    env_s.insert(env_s.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, MORVA_EXEC, &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~Runner() {
    close_input();
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  void write_line(const std::string& line) {
    std::string s = line + "\n";
    ASSERT_EQ(::write(in_, s.data(), s.size()), ssize_t(s.size()));
  }
  void close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  // The next line of standard output; nullopt on end of output or after 10 s.
  std::optional<std::string> read_line() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      auto nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buf_.append(chunk, size_t(n));
    }
  }

  // Closes the input, gathers the rest of both streams and the exit status.
  int finish(std::string* rest_out = nullptr, std::string* err_text = nullptr) {
    close_input();
    std::string out = buf_, err;
    buf_.clear();
    drain(out_, out);
    drain(err_, err);
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    if (rest_out) *rest_out = out;
    if (err_text) *err_text = err;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  static void drain(int fd, std::string& into) {
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) into.append(chunk, size_t(n));
  }
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  bool reaped_ = false;
  std::string buf_;
};

class MorvaExec : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/morva-exec-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// An answer line: a JSON object with exactly one member, "ok" or "error".
Json answer(const std::optional<std::string>& line) {
  EXPECT_TRUE(line.has_value());
  if (!line) return Json();
  Json j = Json::parse(*line, nullptr, false);
  EXPECT_TRUE(j.is_object() && j.size() == 1 && (j.contains("ok") || j.contains("error"))) << *line;
  return j;
}

}  // namespace

TEST_F(MorvaExec, AnswersEachLineBeforeReadingTheNext) {
  Runner r({"--data-dir", dir_.string()});
  // Each answer is read before the next line is written: an unflushed answer would stall here.
  r.write_line(R"({"cmd":"get_nothing_such","args":{}})");
  EXPECT_EQ(answer(r.read_line()),
            Json::parse(R"({"error":"Command get_nothing_such not found"})"));
  r.write_line("this is not json");
  Json bad = answer(r.read_line());
  ASSERT_TRUE(bad.contains("error"));
  EXPECT_TRUE(bad["error"].is_string());
  // It keeps going after a malformed line; blank and comment lines get no answer.
  r.write_line("");
  r.write_line("   ");
  r.write_line("# a comment");
  r.write_line(R"(  {"cmd":"Other_Name"}  )");
  EXPECT_EQ(answer(r.read_line()), Json::parse(R"({"error":"Command Other_Name not found"})"));
  std::string rest, err;
  EXPECT_EQ(r.finish(&rest, &err), 0) << err;
  EXPECT_EQ(rest, "");
  EXPECT_TRUE(fs::exists(dir_ / "morva" / "morva.db"));
}

TEST_F(MorvaExec, OneAnswerPerCommandLine) {
  Runner r({"--data-dir", dir_.string(), "--now", "2026-12-17T12:00:00Z"});
  const std::vector<std::string> lines = {
      "",
      "# seed",
      R"({"cmd":"a"})",
      "[1,2]",
      R"({"cmd":5})",
      R"({"args":{}})",
      R"({"cmd":"b","args":null})",
      "{\"cmd\":\"c\"}\r",
      "{truncated",
      R"({"cmd":" a "})",
  };
  for (const auto& l : lines) r.write_line(l);
  std::string out, err;
  EXPECT_EQ(r.finish(&out, &err), 0) << err;
  std::vector<Json> answers;
  size_t start = 0;
  for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
    answers.push_back(answer(out.substr(start, nl - start)));
  EXPECT_EQ(start, out.size()) << "unterminated last line";
  ASSERT_EQ(answers.size(), 8u) << out;
  EXPECT_EQ(answers[0]["error"], "Command a not found");
  for (int i : {1, 2, 3, 6}) EXPECT_TRUE(answers[i]["error"].is_string()) << i;
  EXPECT_EQ(answers[4]["error"], "Command b not found");
  EXPECT_EQ(answers[5]["error"], "Command c not found");
  EXPECT_EQ(answers[7]["error"], "Command  a  not found");
}

// Nesting is bounded before parsing: a line nested far too deep answers an
// error instead of overflowing the stack, and the runner goes on.
TEST_F(MorvaExec, RefusesInputNestedTooDeep) {
  auto nested = [](size_t levels, const std::string& open, const std::string& close) {
    std::string s;
    for (size_t i = 0; i < levels; ++i) s += open;
    for (size_t i = 0; i < levels; ++i) s += close;
    return s;
  };
  const std::string too_deep = "JSON nested too deeply: more than 256 levels";
  Runner r({"--data-dir", dir_.string(), "--now", "2026-12-17T12:00:00Z"});
  const std::string count = R"({"cmd":"get_transactions_count","args":{"x":)";
  struct Case {
    std::string line;
    Json expected;
  };
  const Case cases[] = {
      {count + nested(100'000, "[", "]") + "}}", Json{{"error", too_deep}}},
      {count + nested(100'000, R"({"a":)", "}") + "}}", Json{{"error", too_deep}}},
      // Unclosed: refused on depth before the syntax is looked at.
      {count + nested(100'000, "[", ""), Json{{"error", too_deep}}},
      // The limit itself: the line, its args and 254 levels inside.
      {count + nested(254, "[", "]") + "}}", Json{{"ok", 0}}},
      {count + nested(255, "[", "]") + "}}", Json{{"error", too_deep}}},
      // Brackets inside strings are text, not nesting.
      {count + "\"" + nested(1000, "[", "") + "\\\"{\"}}", Json{{"ok", 0}}},
  };
  for (const Case& c : cases) {
    r.write_line(c.line);
    EXPECT_EQ(answer(r.read_line()), c.expected) << c.line.substr(0, 80);
    r.write_line(R"({"cmd":"get_transactions_count"})");
    EXPECT_EQ(answer(r.read_line()), Json::parse(R"({"ok":0})"));
  }
  std::string rest, err;
  EXPECT_EQ(r.finish(&rest, &err), 0) << err;
  EXPECT_EQ(rest, "");
}

TEST_F(MorvaExec, DefaultDataFolderFollowsXdg) {
  Runner r({}, {"XDG_DATA_HOME=" + (dir_ / "xdg").string()});
  EXPECT_EQ(r.finish(), 0);
  EXPECT_TRUE(fs::exists(dir_ / "xdg" / "morva" / "morva.db"));
}

TEST_F(MorvaExec, CannotOpenTheDatabaseExits101) {
  std::ofstream(dir_ / "morva") << "a file where the folder should be";
  Runner r({"--data-dir", dir_.string()});
  std::string out, err;
  EXPECT_EQ(r.finish(&out, &err), 101);
  EXPECT_EQ(out, "");
  const std::string want = "Falha ao abrir banco: unable to open database file: " +
                           (dir_ / "morva" / "morva.db").string();
  EXPECT_EQ(err.substr(0, want.size()), want) << err;
}

TEST_F(MorvaExec, NotADatabaseFailsAtInitialisation) {
  fs::create_directories(dir_ / "morva");
  std::ofstream(dir_ / "morva" / "morva.db") << std::string(4096, 'x');
  Runner r({"--data-dir", dir_.string()});
  std::string out, err;
  EXPECT_EQ(r.finish(&out, &err), 101);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(err.starts_with("Falha ao inicializar banco: file is not a database")) << err;
}

TEST_F(MorvaExec, ClockAndOptions) {
  {
    Runner r({"--now", "2026-12-17T12:00:00.250-03:00", "--data-dir", dir_.string()});
    r.write_line(R"({"cmd":"x"})");
    EXPECT_TRUE(r.read_line().has_value());
    EXPECT_EQ(r.finish(), 0);
  }
  // The start-up steps already ran on that clock: the seeded preferences row carries its UTC time.
  sqlite3* db = nullptr;
  ASSERT_EQ(
      sqlite3_open_v2((dir_ / "morva" / "morva.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
      SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT updated_at FROM notification_preferences WHERE id = 1",
                               -1, &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // The clock runs on with real time from the given instant: a start-up slowed by a busy
  // machine may land a second or two later, never before it nor on another day.
  const std::string seeded = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  EXPECT_GE(seeded, "2026-12-17 15:00:00");
  EXPECT_LE(seeded, "2026-12-17 15:00:09");
  sqlite3_finalize(st);
  sqlite3_close(db);

  {
    Runner r({"--data-dir", dir_.string(), "--now", "17/12/2026"});
    std::string err;
    EXPECT_NE(r.finish(nullptr, &err), 0);
    EXPECT_NE(err, "");
  }
  {
    Runner r({"--bogus"});
    EXPECT_NE(r.finish(), 0);
  }
}
