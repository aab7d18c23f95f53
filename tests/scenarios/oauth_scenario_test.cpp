// Google sign-in through morva-exec, one line at a time: the listener it
// starts answers a real redirect on 127.0.0.1 and reports the event (to the
// main window) on standard error; the exchange runs as an awaited
// asynchronous command.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "commands/loopback_http.hpp"
#include "commands/oauth/token_exchange.hpp"

namespace morva::testing {
namespace {

// morva-exec with a pipe to its standard input and one from its output.
class LiveExec {
 public:
  LiveExec(const std::filesystem::path& dir, const std::filesystem::path& errors) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      FILE* err = std::fopen(errors.c_str(), "w");
      ::dup2(fileno(err), 2);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(MORVA_EXEC, MORVA_EXEC, "--data-dir", dir.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  ~LiveExec() { finish(); }
  nlohmann::json send(const std::string& line) {
    std::fputs((line + "\n").c_str(), to_);
    std::fflush(to_);
    char buf[65536];
    if (!std::fgets(buf, sizeof buf, from_)) return nullptr;
    return nlohmann::json::parse(buf);
  }
  int finish() {
    if (pid_ <= 0) return status_;
    std::fclose(to_);
    std::fclose(from_);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

TEST(OAuthScenario, RedirectEventAndExchangeThroughTheRunner) {
  auto dir = std::filesystem::temp_directory_path() / ("morva-oauth-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto errors = dir / "stderr.txt";
  // Nothing listens on the token endpoint (test builds only may move it).
  const uint16_t closed = free_port();
  setenv("MORVA_GOOGLE_TOKEN_URL",
         ("http://127.0.0.1:" + std::to_string(closed) + "/token").c_str(), 1);
  {
    LiveExec exec(dir, errors);
    auto started = exec.send(
        R"({"cmd":"start_google_oauth_server","args":{"responseHtml":"<p>ok</p>","ports":[0]}})");
    ASSERT_TRUE(started.contains("ok")) << started.dump();
    const uint16_t port = started["ok"].get<uint16_t>();
    EXPECT_EQ(get(port, "/?state=s&code=abc"),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
              "9\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n<p>ok</p>");
    EXPECT_TRUE(stops_listening(port));
    auto cancelled = exec.send(R"({"cmd":"cancel_google_oauth_server","args":{"port":)" +
                               std::to_string(port) + "}}");
    EXPECT_EQ(cancelled, nlohmann::json({{"error", "Connection refused (os error 111)"}}));

    // Only where the endpoint can be moved: no test ever reaches out to Google.
    if (oauth::token_endpoint().url.find("127.0.0.1") != std::string::npos) {
      auto exchanged = exec.send(
          R"({"cmd":"exchange_google_oauth_code","args":{"input":{"code":"abc","client_id":"id",)"
          R"("client_secret":"GOCSPX-secret","redirect_uri":"http://localhost:1421/"}}})");
      ASSERT_TRUE(exchanged.contains("error")) << exchanged.dump();
      const auto text = exchanged["error"].get<std::string>();
      EXPECT_TRUE(text.starts_with("Falha ao conectar ao Google OAuth: ")) << text;
      EXPECT_EQ(text.find("GOCSPX-secret"), std::string::npos);
    }
    EXPECT_EQ(exec.finish(), 0);

    std::stringstream err;
    err << std::ifstream(errors).rdbuf();
    EXPECT_NE(err.str().find("event main morva://google-oauth \"http://localhost:" +
                             std::to_string(port) + "/?state=s&code=abc\"\n"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("GOCSPX-secret"), std::string::npos);
  }
  unsetenv("MORVA_GOOGLE_TOKEN_URL");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace morva::testing
