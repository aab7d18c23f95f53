// The sign-in redirect listener through the real dispatcher and real sockets
// on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "commands/loopback_http.hpp"
#include "commands/oauth/loopback_listener.hpp"
#include "commands/register.hpp"

namespace morva::testing {
namespace {

using dispatch::Json;
using namespace std::chrono_literals;

const std::string kPage = "<!doctype html><title>Login concluido - Morva</title><p>Olá, até já</p>";

// Every answer forbids caching: the redirect's address carries the code.
std::string reply(const std::string& type, const std::string& body,
                  const std::string& status = "200 OK") {
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}
const std::string kPageReply = reply("text/html; charset=utf-8", kPage);
const std::string kEmptyReply = reply("text/plain; charset=utf-8", "");
const std::string kRefusedRedirect =
    reply("text/plain; charset=utf-8", "Pedido de login recusado.", "400 Bad Request");
const std::string kRefusedExit =
    reply("text/plain; charset=utf-8", "Pedido recusado.", "400 Bad Request");

class OAuthListener : public ::testing::Test {
 protected:
  dispatch::CommandContext ctx;
  std::shared_ptr<EventRecorder> events = EventRecorder::attach(ctx);

  dispatch::Reply call(const std::string& name, Json args) {
    dispatch::Reply out{false, "no answer"};
    EXPECT_TRUE(dispatch::dispatch_command(commands::command_table(), name,
                                           dispatch::Payload{std::move(args)}, ctx,
                                           [&](dispatch::Reply r) { out = std::move(r); }));
    return out;
  }
  dispatch::Reply start(Json ports, Json state = nullptr) {
    Json args = {{"responseHtml", kPage}, {"ports", ports}};
    if (!state.is_null()) args["expectedState"] = state;
    return call("start_google_oauth_server", args);
  }
  uint16_t started(Json ports, Json state = nullptr) {
    auto r = start(ports, state);
    EXPECT_TRUE(r.ok) << r.body;
    return r.ok ? Json::parse(r.body).get<uint16_t>() : 0;
  }
  // Starts on `before` followed by a port that was free a moment ago. Another
  // process may take that port before the listener binds it, so such a start
  // is tried again on a new free port.
  std::pair<uint16_t, dispatch::Reply> start_on_free_port(Json before = Json::array()) {
    for (int attempt = 1;; ++attempt) {
      const uint16_t port = free_port();
      Json ports = before;
      ports.push_back(port);
      auto r = start(ports);
      if (r.ok || attempt == 5 || r.body != "Address already in use (os error 98)")
        return {port, r};
    }
  }
  // A waiting listener still answers.
  bool waiting(uint16_t port) { return get(port, "/favicon.ico") == kEmptyReply; }
  std::string address(uint16_t port, const std::string& path) {
    return Json("http://localhost:" + std::to_string(port) + path).dump();
  }
};

TEST_F(OAuthListener, FreePortIsUsedAndAnswersOnLoopback) {
  const auto [port, r0] = start_on_free_port();
  ASSERT_TRUE(r0.ok) << r0.body;
  EXPECT_EQ(Json::parse(r0.body).get<uint16_t>(), port);
  EXPECT_EQ(get(port, "/favicon.ico"), kEmptyReply);
  EXPECT_TRUE(waiting(port));
  auto r = call("cancel_google_oauth_server", {{"port", port}});
  EXPECT_TRUE(r.ok && r.body == "null") << r.body;
  EXPECT_TRUE(stops_listening(port));
  EXPECT_TRUE(events->events().empty());
}

TEST_F(OAuthListener, TakenPortFailsAndTheNextListedPortWins) {
  HeldPort taken;
  auto r = start({taken.port});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "Address already in use (os error 98)");

  const auto [free, next] = start_on_free_port({taken.port});
  ASSERT_TRUE(next.ok) << next.body;
  EXPECT_EQ(Json::parse(next.body).get<uint16_t>(), free);
  EXPECT_TRUE(call("cancel_google_oauth_server", {{"port", free}}).ok);

  // While a listener runs, a second start on its port fails at bind.
  const uint16_t port = started({0});
  EXPECT_FALSE(start({port}).ok);
  EXPECT_TRUE(call("cancel_google_oauth_server", {{"port", port}}).ok);
}

TEST_F(OAuthListener, EmptyListAndBadPortsAreRefused) {
  auto r = start(Json::array());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "could not resolve to any addresses");
  r = start({70000});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body.starts_with("invalid args `ports` for command `start_google_oauth_server`"))
      << r.body;
}

TEST_F(OAuthListener, CodeRedirectOnAChosenPortAnswersThePageEmitsToMainAndStops) {
  const uint16_t port = started({0});
  ASSERT_NE(port, 0);
  // As a browser does, the client leaves the closing to the listener.
  const int browser = connect_to(port);
  const std::string request = "GET /?state=s&code=c HTTP/1.1\r\nHost: localhost\r\n\r\n";
  (void)::send(browser, request.data(), request.size(), MSG_NOSIGNAL);
  EXPECT_EQ(read_to_end(browser), kPageReply);
  ::close(browser);
  auto seen = events->wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].window, "main");
  EXPECT_EQ(seen[0].event, "morva://google-oauth");
  EXPECT_EQ(seen[0].payload, address(port, "/?state=s&code=c"));
  EXPECT_TRUE(stops_listening(port));

  // The port is free again at once for the next attempt, though the last
  // connection lingers in TIME_WAIT.
  EXPECT_EQ(started({port}), port);
  EXPECT_TRUE(call("cancel_google_oauth_server", {{"port", port}}).ok);
}

TEST_F(OAuthListener, EachPathAnswersAndStopsOrKeepsWaitingAsItShould) {
  struct Case {
    std::string method, path, reply;
    bool event, stops;
  };
  const Case cases[] = {
      {"GET", "/?error=access_denied", kPageReply, true, true},
      {"GET", "/?xcode=1", kPageReply, true, true},
      {"GET", "/?foo=1", kPageReply, false, false},
      {"GET", "/", kPageReply, false, false},
      {"GET", "/favicon.ico", kEmptyReply, false, false},
      // Only the program ends its own sign-in, never a request from outside.
      {"GET", "/exit", kRefusedExit, false, false},
      {"DELETE", "/exit", kRefusedExit, false, false},
      {"GET", "/exit/", kEmptyReply, false, false},
      {"GET", "/exit?x", kEmptyReply, false, false},
      {"GET", "/x?code=1", kEmptyReply, false, false},
  };
  size_t expected_events = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    const uint16_t port = started({0});
    EXPECT_EQ(get(port, c.path, c.method), c.reply);
    if (c.event) {
      auto seen = events->wait_for(++expected_events);
      ASSERT_EQ(seen.size(), expected_events);
      EXPECT_EQ(seen.back().payload, address(port, c.path));
    }
    if (c.stops) {
      EXPECT_TRUE(stops_listening(port));
    } else {
      EXPECT_TRUE(waiting(port));
      EXPECT_TRUE(call("cancel_google_oauth_server", {{"port", port}}).ok);
    }
  }
  EXPECT_EQ(events->events().size(), expected_events);
}

TEST_F(OAuthListener, RequestsWithoutAPathAreClosedWithoutAReply) {
  const uint16_t port = started({0});
  EXPECT_EQ(exchange_raw(port, ""), "");                        // connects and closes at once
  EXPECT_EQ(exchange_raw(port, "GET\r\n\r\n"), "");             // a single word
  EXPECT_EQ(exchange_raw(port, "\r\nGET / HTTP/1.1\r\n"), "");  // empty first line
  EXPECT_TRUE(waiting(port));
  EXPECT_TRUE(call("cancel_google_oauth_server", {{"port", port}}).ok);
  EXPECT_TRUE(events->events().empty());
}

TEST_F(OAuthListener, InvalidUtf8InTheTargetReachesTheEventAsReplacementMarks) {
  const uint16_t port = started({0});
  EXPECT_EQ(exchange_raw(port, "GET /?code=a\xFF\xE2\x82-b HTTP/1.1\r\n\r\n"), kPageReply);
  auto seen = events->wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].payload, address(port, "/?code=a\xEF\xBF\xBD\xEF\xBF\xBD-b"));
}

TEST_F(OAuthListener, IdleConnectionsAndAForeignRedirectCannotHoldOrEndTheAttempt) {
  const uint16_t port = started({0}, "st-8Kq_z");
  // More idle clients than the listener serves at once.
  std::vector<int> idle;
  for (size_t i = 0; i < oauth::kMaxConnections + 44; ++i) {
    idle.push_back(connect_to(port));
    ASSERT_GE(idle.back(), 0);
  }
  std::this_thread::sleep_for(100ms);  // all of them accepted and silent

  // Another process's redirect, with another state or none: refused, and
  // the attempt goes on.
  for (const char* path : {"/?state=other&code=stolen", "/?code=stolen", "/?error=access_denied",
                           "/?state=st-8Kq_zx&code=c", "/?state=st%2D8Kq_&code=c"})
    EXPECT_EQ(get(port, path), kRefusedRedirect) << path;
  EXPECT_TRUE(waiting(port));
  EXPECT_TRUE(events->events().empty());

  // The browser's redirect still comes through at once (the state's escapes
  // decoded), with its answer kept out of every cache.
  const auto begin = std::chrono::steady_clock::now();
  auto answer = get(port, "/?state=st%2D8Kq%5Fz&code=4%2F0Ab");
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
  EXPECT_EQ(answer, kPageReply);
  auto seen = events->wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].payload, address(port, "/?state=st%2D8Kq%5Fz&code=4%2F0Ab"));
  EXPECT_TRUE(stops_listening(port));
  // The silent ones were closed without a reply.
  EXPECT_EQ(read_to_end(idle[0]), "");
  for (int fd : idle) ::close(fd);
}

TEST_F(OAuthListener, ASilentClientIsClosedAfterItsReadLimitWithoutAReply) {
  const uint16_t port = started({0});
  const int silent = connect_to(port);
  ASSERT_GE(silent, 0);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(read_to_end(silent), "");
  const auto held = std::chrono::steady_clock::now() - begin;
  EXPECT_GT(held, oauth::kRequestReadLimit - 1s);
  EXPECT_LT(held, oauth::kRequestReadLimit + 2s);
  ::close(silent);
  EXPECT_TRUE(waiting(port));
  EXPECT_TRUE(call("cancel_google_oauth_server", {{"port", port}}).ok);
  EXPECT_TRUE(stops_listening(port));
}

TEST_F(OAuthListener, CancelOnAPortWhereNothingListensFails) {
  const uint16_t port = free_port();
  auto r = call("cancel_google_oauth_server", {{"port", port}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "Connection refused (os error 111)");
}

TEST_F(OAuthListener, WithoutAWindowTheRedirectStillStopsTheListener) {
  ctx.emit_to = nullptr;  // the runner's tests and tools may have none
  const uint16_t port = started({0});
  EXPECT_EQ(get(port, "/?code=c"), kPageReply);
  EXPECT_TRUE(stops_listening(port));
}

}  // namespace
}  // namespace morva::testing
