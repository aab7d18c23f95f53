// The authorization-code exchange against a plain HTTP server on 127.0.0.1
// standing in for Google's token endpoint (test builds point the command at
// it), through the real dispatcher.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "commands/loopback_http.hpp"
#include "commands/oauth/token_exchange.hpp"
#include "commands/register.hpp"

namespace morva::testing {
namespace {

using dispatch::Json;
using namespace std::chrono_literals;

// The slash and plus signs change under form encoding (to %2F and %2B), so raw and encoded forms
// of this value differ, while the "s3cr3t" part reads the same in both.
const std::string kSecret = "GOCSPX-s3cr3t/K3y+with_odd-chars";

// Answers every request with one canned reply and keeps what it was sent.
class TokenStandIn {
 public:
  // Reply sends the canned answer and closes. Silent reads the request and sends nothing.
  // StallBody sends a head and the start of a body, then nothing more.
  enum class Mode { Reply, Silent, StallBody };
  TokenStandIn() {
    thread_ = std::thread([this] { serve(); });
  }
  ~TokenStandIn() {
    // The flag must be set before the shutdown: the shutdown makes the blocked accept() fail, and
    // the loop then reads the flag and ends. With the order swapped, the thread could go back into
    // accept() first. The join comes before any member the thread uses is destroyed.
    stop_ = true;
    ::shutdown(held_.fd, SHUT_RDWR);
    thread_.join();
  }
  uint16_t port() const { return held_.port; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port()) + "/token"; }
  // Also puts the mode back to Reply, so a test can call it after set_mode(). The reason phrase
  // sent is a bare "X", so a "Bad Request" in an expected text can't have come from the wire.
  void answer(int status, std::string body, std::string type = "application/json") {
    std::lock_guard l(mu_);
    mode_ = Mode::Reply;
    response_ = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
                "\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
  }
  void set_mode(Mode m) {
    std::lock_guard l(mu_);
    mode_ = m;
  }
  // Returns a copy taken under the lock, so a caller's list doesn't grow with later requests and
  // has to be fetched again.
  std::vector<std::string> requests() {
    std::lock_guard l(mu_);
    return requests_;
  }
  static std::string body_of(const std::string& request) {
    auto at = request.find("\r\n\r\n");
    // The 4 skips the blank line's "\r\n\r\n" itself. A request without one gives an empty string.
    return at == std::string::npos ? "" : request.substr(at + 4);
  }

 private:
  // Connections are served one at a time on this thread. In the two holding modes the next client
  // is accepted only after the current one has closed its end, and the destructor's join waits for
  // that too.
  void serve() {
    while (!stop_) {
      int fd = ::accept(held_.fd, nullptr, nullptr);
      // A failed accept goes back to the loop condition, which is how the destructor's shutdown
      // ends the thread.
      if (fd < 0) continue;
      std::string request = read_request(fd);
      Mode mode;
      std::string response;
      {
        std::lock_guard l(mu_);
        // The request is recorded before a reply goes out, so a client that has its answer will
        // find its request in requests(). Mode and response are copied under the same lock, which
        // leaves the sending and holding below free of it.
        requests_.push_back(request);
        mode = mode_;
        response = response_;
      }
      if (mode == Mode::Reply) {
        (void)::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
      } else if (mode == Mode::StallBody) {
        // Promises 100 bytes but delivers only the 8 of {"access, so the client has a valid status
        // and head and keeps waiting for the rest.
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"access";
        (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      }
      if (mode != Mode::Reply) {
        // Holds the connection until the client gives up.
        char c;
        while (::recv(fd, &c, 1, 0) > 0) {
        }
      }
      ::close(fd);
    }
  }
  // Head and a Content-Length body.
  static std::string read_request(int fd) {
    std::string in;
    char buf[4096];
    for (;;) {
      auto end = in.find("\r\n\r\n");
      if (end != std::string::npos) {
        auto cl = in.find("Content-Length: ");
        size_t want = cl == std::string::npos ? 0 : std::stoul(in.substr(cl + 16));
        // Complete once the head, its 4-byte blank line and the declared body are in. With the
        // blank line at offset 120 and a length of 30, that takes 154 bytes. Without a
        // Content-Length, the head alone is enough.
        if (in.size() >= end + 4 + want) return in;
      }
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      // If the client closes early or the read fails, whatever arrived so far is returned and
      // recorded.
      if (n <= 0) return in;
      in.append(buf, size_t(n));
    }
  }
  HeldPort held_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  Mode mode_ = Mode::Reply;
  std::string response_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

class OAuthExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("MORVA_GOOGLE_TOKEN_URL", server.url().c_str(), 1);
    if (oauth::token_endpoint().url != server.url())
      GTEST_SKIP() << "the token endpoint can be moved in test builds only";
  }
  void TearDown() override { unsetenv("MORVA_GOOGLE_TOKEN_URL"); }

  Json input(Json extra = Json::object()) {
    Json in = {{"code", "4/0Ab c&d"},
               {"client_id", "123-abc.apps.googleusercontent.com"},
               {"client_secret", kSecret},
               {"redirect_uri", "http://localhost:1421/"}};
    // Keys in `extra` replace the defaults or add to them: {"code", 5} swaps the code for a
    // number, while {"code_verifier", "v"} adds a fifth field.
    in.update(extra);
    return in;
  }
  // The asynchronous command, awaited.
  dispatch::Reply exchange(Json in) {
    // The callback refers to this local promise, so the function has to stay until the reply is
    // in.
    std::promise<dispatch::Reply> done;
    auto answer = done.get_future();
    EXPECT_TRUE(
        dispatch::dispatch_command(commands::command_table(), "exchange_google_oauth_code",
                                   dispatch::Payload{Json{{"input", std::move(in)}}}, ctx,
                                   [&done](dispatch::Reply r) { done.set_value(std::move(r)); }));
    EXPECT_EQ(answer.wait_for(60s), std::future_status::ready);
    auto r = answer.get();
    // Checked for every reply, successes and refusals alike. The fragment has no characters that
    // encoding alters, so a form-encoded leak is caught as well.
    EXPECT_EQ(r.body.find("s3cr3t"), std::string::npos) << r.body;
    return r;
  }

  // Each test gets a new fixture and with it a new server, so the request list starts out empty.
  TokenStandIn server;
  dispatch::CommandContext ctx;
};

TEST_F(OAuthExchange, PostsEveryFieldFormEncodedWithTheVerifierLast) {
  server.answer(200, R"({"access_token":"at","id_token":"it"})");
  // The verifier mixes characters that stay as they are (_ - .) with ones that change: the tilde
  // becomes %7E and the space a plus sign.
  auto r = exchange(input({{"code_verifier", "v_-.~x y"}}));
  ASSERT_TRUE(r.ok) << r.body;
  auto sent = server.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].starts_with("POST /token HTTP/1.1\r\n")) << sent[0];
  EXPECT_NE(sent[0].find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
            std::string::npos);
  EXPECT_EQ(TokenStandIn::body_of(sent[0]),
            "code=4%2F0Ab+c%26d&client_id=123-abc.apps.googleusercontent.com"
            "&client_secret=GOCSPX-s3cr3t%2FK3y%2Bwith_odd-chars"
            "&redirect_uri=http%3A%2F%2Flocalhost%3A1421%2F&grant_type=authorization_code"
            "&code_verifier=v_-.%7Ex+y");

  // Without a verifier (by name or in the four-value array) there are five pairs.
  exchange(input());
  // An array is read by position: code, client_id, client_secret, redirect_uri.
  exchange(Json::array({"c", "id", kSecret, "http://localhost:1421/"}));
  sent = server.requests();
  ASSERT_EQ(sent.size(), 3u);
  // Ending on the grant type shows that a missing verifier leaves out its whole pair and doesn't
  // send an empty one.
  EXPECT_TRUE(TokenStandIn::body_of(sent[1]).ends_with("&grant_type=authorization_code"));
  EXPECT_EQ(TokenStandIn::body_of(sent[2]),
            "code=c&client_id=id&client_secret=GOCSPX-s3cr3t%2FK3y%2Bwith_odd-chars"
            "&redirect_uri=http%3A%2F%2Flocalhost%3A1421%2F&grant_type=authorization_code");
}

TEST_F(OAuthExchange, BadInputIsRefusedBeforeAnyRequest) {
  // The array form takes exactly four values, so a verifier can only be given by name; as a fifth
  // element it is refused.
  const std::pair<Json, std::string> cases[] = {
      {Json{{"code", "c"}, {"client_id", "i"}, {"client_secret", kSecret}},
       "missing field `redirect_uri`"},
      {input({{"code", 5}}), "invalid type: integer `5`, expected a string"},
      {input({{"code_verifier", 5}}), "invalid type: integer `5`, expected a string"},
      {Json::array({"c", "i", kSecret}),
       "invalid length 3, expected struct GoogleTokenRequest with 4 elements"},
      {Json::array({"c", "i", kSecret, "r", "verifier"}),
       "invalid length 5, expected fewer elements in array"},
  };
  for (const auto& [in, reason] : cases) {
    auto r = exchange(in);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "invalid args `input` for command `exchange_google_oauth_code`: " + reason);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(OAuthExchange, RepliesMapToTheResultOrTheErrorText) {
  struct Case {
    int status;
    // `want` is the complete reply body, or just the `unreadable` prefix where the detail after it
    // isn't pinned down.
    std::string body, want;
    bool ok;
  };
  const std::string unreadable = "Falha ao ler resposta do Google OAuth: ";
  // The status decides success: a 200 carrying an "error" field is still ok. Results hold the same
  // four fields in fixed order, with null for absent ones and unknown ones dropped. Failures read
  // "error: description"; a missing error becomes token_exchange_failed and a missing description
  // the HTTP status, so 400 with {} uses both. A body that can't be parsed gives the `unreadable`
  // text whatever the status.
  const Case cases[] = {
      {200,
       R"({"access_token":"at","expires_in":3599,"scope":"openid email","token_type":"Bearer","id_token":"it","refresh_token":{"x":[1]}})",
       R"({"access_token":"at","id_token":"it","error":null,"error_description":null})", true},
      {200, R"( {"error":"weird"} )",
       R"({"access_token":null,"id_token":null,"error":"weird","error_description":null})", true},
      {200, R"({"id_token":null,"access_token":"at"})",
       R"({"access_token":"at","id_token":null,"error":null,"error_description":null})", true},
      {200, R"(["a",null,null,null])",
       R"({"access_token":"a","id_token":null,"error":null,"error_description":null})", true},
      {400, R"({"error":"invalid_grant","error_description":"Bad Request"})",
       "invalid_grant: Bad Request", false},
      {400, "{}", "token_exchange_failed: Google OAuth retornou HTTP 400 Bad Request", false},
      {401, R"({"error":"invalid_client"})",
       "invalid_client: Google OAuth retornou HTTP 401 Unauthorized", false},
      {599, "{}", "token_exchange_failed: Google OAuth retornou HTTP 599 <unknown status code>",
       false},
      {500, "<html>oops</html>", unreadable, false},
      {200, "", unreadable, false},
      {200, R"({"id_token":5})", unreadable, false},
      {200, R"({"access_token":"a","access_token":"b"})", unreadable, false},
      {200, R"({"access_token":"a"} x)", unreadable, false},
      {200, R"(["a",null,null])", unreadable, false},
      // A server that echoes the secret back never gets it into the text.
      {400, R"({"error":"invalid_client","error_description":"bad secret )" + kSecret + "\"}",
       "invalid_client: bad secret ***", false},
      {500, "client_secret=GOCSPX-s3cr3t%2FK3y%2Bwith_odd-chars", unreadable, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    server.answer(c.status, c.body);
    auto r = exchange(input());
    EXPECT_EQ(r.ok, c.ok) << r.body;
    // For these cases some detail must follow the prefix, hence the size check.
    if (c.want == unreadable)
      EXPECT_TRUE(r.body.starts_with(unreadable) && r.body.size() > unreadable.size()) << r.body;
    else
      EXPECT_EQ(r.body, c.want);
  }
}

TEST_F(OAuthExchange, NoReplyGivesTheConnectionText) {
  const std::string no_reply = "Falha ao conectar ao Google OAuth: ";
  // Nothing listens.
  setenv("MORVA_GOOGLE_TOKEN_URL",
         ("http://127.0.0.1:" + std::to_string(free_port()) + "/token").c_str(), 1);
  auto r = exchange(input());
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body.starts_with(no_reply)) << r.body;

  // An endpoint that accepts and never answers: the time limit ends the wait.
  server.set_mode(TokenStandIn::Mode::Silent);
  // Calling exchange_code() directly lets the test pass one-second limits in place of those from
  // token_endpoint(). The 10s bound below leaves room for a slow machine.
  oauth::TokenEndpoint endpoint{server.url(), true, 1s, 1s};
  auto request = dispatch::from_json<oauth::GoogleTokenRequest>(input());
  ASSERT_TRUE(request);
  const auto begin = std::chrono::steady_clock::now();
  auto out = oauth::exchange_code(*request, endpoint);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().text.starts_with(no_reply)) << out.error().text;

  // The head came but the body stalls: that is a failed read.
  server.set_mode(TokenStandIn::Mode::StallBody);
  out = oauth::exchange_code(*request, endpoint);
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().text.starts_with("Falha ao ler resposta do Google OAuth: "))
      << out.error().text;
}

TEST_F(OAuthExchange, ReleaseSettingsUseGooglesEndpointOverHttpsOnlyWithTimeLimits) {
  unsetenv("MORVA_GOOGLE_TOKEN_URL");
  auto e = oauth::token_endpoint();
  EXPECT_EQ(e.url, "https://oauth2.googleapis.com/token");
  EXPECT_FALSE(e.allow_plain_http);
  EXPECT_GT(e.connect_limit.count(), 0);
  EXPECT_GT(e.total_limit.count(), 0);
  // No longer than the 60s for which exchange() waits on a reply.
  EXPECT_LE(e.total_limit, std::chrono::milliseconds(60s));

  // Plain HTTP is refused before anything is sent.
  server.answer(200, "{}");
  auto request = dispatch::from_json<oauth::GoogleTokenRequest>(input());
  // The server is up and would answer 200, so only the false flag for plain HTTP can make this
  // fail; the empty request list confirms nothing was sent.
  auto out = oauth::exchange_code(*request, {server.url(), false, 1s, 1s});
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().text.starts_with("Falha ao conectar ao Google OAuth: "));
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace morva::testing
