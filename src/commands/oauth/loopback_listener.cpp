#include "commands/oauth/loopback_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "support/text.hpp"

namespace morva::oauth {
namespace {

// A socket descriptor, closed when its owner goes.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Socket& operator=(Socket&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Socket() { reset(); }
  int fd() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The system's words for an error number, as the interface shows them.
std::string os_error_text(int err) {
  return std::system_category().message(err) + " (os error " + std::to_string(err) + ")";
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Every answer is final and private: the redirect's address holds the
// authorization code, so no cache may keep it.
std::string http_response(std::string_view status, std::string_view body,
                          std::string_view content_type) {
  return "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: " + std::string(content_type) +
         "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + std::string(body);
}

// The request target of the first line of a request's first read (at most
// 8192 bytes); nothing when that line holds no target.
std::optional<std::string> request_path(std::string_view bytes) {
  std::string text = text::utf8_lossy(bytes);
  std::string_view line = text;
  if (auto lf = line.find('\n'); lf != std::string_view::npos) {
    line = line.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  auto pieces = text::split_whitespace(line);
  if (pieces.size() < 2) return std::nullopt;
  return std::string(pieces[1]);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The `state` of the query of `path`, its escapes decoded; nothing when the
// query has none.
std::optional<std::string> query_state(std::string_view path) {
  auto q = path.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = path.substr(q + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    std::string_view pair = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    if (!pair.starts_with("state=")) continue;
    std::string_view raw = pair.substr(6);
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '+') {
        value += ' ';
      } else if (raw[i] == '%' && i + 2 < raw.size() && hex_digit(raw[i + 1]) >= 0 &&
                 hex_digit(raw[i + 2]) >= 0) {
        value += char(hex_digit(raw[i + 1]) * 16 + hex_digit(raw[i + 2]));
        i += 2;
      } else {
        value += raw[i];
      }
    }
    return value;
  }
  return std::nullopt;
}

// What the program keeps of each listener it runs: the way its own cancel
// reaches it (an eventfd the listener polls), by port.
struct Control {
  int wake = -1;
  ~Control() {
    if (wake >= 0) ::close(wake);
  }
};
// Never destroyed: a listener thread may still leave the registry while the
// process exits, after function-local statics would have been torn down.
std::mutex& registry_mutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<uint16_t, std::shared_ptr<Control>>& registry() {
  static auto* r = new std::map<uint16_t, std::shared_ptr<Control>>;
  return *r;
}

// A listener's entry in the registry, left when the listener ends.
class Registration {
 public:
  Registration(uint16_t port, std::shared_ptr<Control> control)
      : port_(port), control_(std::move(control)) {}
  Registration(Registration&&) noexcept = default;
  Registration& operator=(Registration&&) = delete;
  ~Registration() {
    if (!control_) return;
    std::lock_guard lock(registry_mutex());
    auto it = registry().find(port_);
    if (it != registry().end() && it->second == control_) registry().erase(it);
  }
  int wake_fd() const { return control_->wake; }

 private:
  uint16_t port_;
  std::shared_ptr<Control> control_;
};

struct Listener {
  RedirectSink deliver;
  std::string page;
  std::optional<std::string> expected_state;
  Socket socket;
  uint16_t port = 0;
  // Declared last, so it goes first: once the port refuses connections, no
  // cancel finds this listener any more.
  Registration registration;
};

using SteadyClock = std::chrono::steady_clock;

struct Connection {
  Socket socket;
  SteadyClock::time_point deadline;
  bool replying = false;
  std::string out;  // the reply, once the request has been read
  size_t sent = 0;
  std::optional<std::string> redirect;  // the address to hand over once answered
};

enum class Step { open, closed, stop };

void emit(const Listener& l, const std::string& address) {
  try {
    if (l.deliver) l.deliver(address);
  } catch (...) {
    // An emission failure is dropped: the listener still stops.
  }
}

// Writes what the socket takes now; the rest waits for the next round.
Step send_more(const Listener& l, Connection& c) {
  while (c.sent < c.out.size()) {
    ssize_t n = ::send(c.socket.fd(), c.out.data() + c.sent, c.out.size() - c.sent,
                       MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::open;
    if (n <= 0) break;  // a failed write is dropped, as a finished one
    c.sent += size_t(n);
  }
  if (!c.redirect) return Step::closed;
  emit(l, *c.redirect);
  return Step::stop;
}

// The one read of a request, and the answer it gets.
Step serve_request(const Listener& l, Connection& c) {
  constexpr std::string_view kText = "text/plain; charset=utf-8";
  char buf[8192];
  ssize_t n;
  do n = ::recv(c.socket.fd(), buf, sizeof buf, MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::open;
  if (n <= 0) return Step::closed;  // failed, or shut down before sending
  auto path = request_path(std::string_view(buf, size_t(n)));
  if (!path) return Step::closed;

  if (*path == "/" || path->starts_with("/?")) {
    const bool result =
        path->find("code=") != std::string::npos || path->find("error=") != std::string::npos;
    if (result && l.expected_state && query_state(*path) != l.expected_state) {
      // Not this attempt's redirect: the real one may still come.
      c.out = http_response("400 Bad Request", "Pedido de login recusado.", kText);
    } else {
      c.out = http_response("200 OK", l.page, "text/html; charset=utf-8");
      if (result) c.redirect = "http://localhost:" + std::to_string(l.port) + *path;
    }
  } else if (*path == "/exit") {
    // Only the program ends its own sign-in, and not over the socket.
    c.out = http_response("400 Bad Request", "Pedido recusado.", kText);
  } else {
    c.out = http_response("200 OK", "", kText);
  }
  c.replying = true;
  c.deadline = SteadyClock::now() + kRequestReadLimit;
  return send_more(l, c);
}

void run_oauth_loopback_server(Listener l) {
  const auto stop_at = SteadyClock::now() + kListenerLifetime;
  std::list<Connection> conns;
  bool stopping = false;  // the redirect is being answered: nothing new is taken
  std::vector<pollfd> fds;
  for (;;) {
    auto now = SteadyClock::now();
    if (now >= stop_at) return;
    // Whoever has not finished by its deadline is closed without more ado;
    // the redirect's own answer ends the attempt all the same.
    for (auto it = conns.begin(); it != conns.end();) {
      if (it->deadline > now) {
        ++it;
        continue;
      }
      if (it->redirect) {
        emit(l, *it->redirect);
        return;
      }
      it = conns.erase(it);
    }
    auto wake_at = stop_at;
    for (const auto& c : conns) wake_at = std::min(wake_at, c.deadline);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake_at - now).count();

    fds.clear();
    fds.push_back({l.registration.wake_fd(), POLLIN, 0});
    fds.push_back({stopping ? -1 : l.socket.fd(), POLLIN, 0});
    for (const auto& c : conns)
      fds.push_back({c.socket.fd(), short(c.replying ? POLLOUT : POLLIN), 0});
    int ready = ::poll(fds.data(), fds.size(), int(std::min<int64_t>(wait, 60'000)));
    if (ready < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (fds[0].revents) return;  // the program's own cancel

    size_t i = 2;
    for (auto it = conns.begin(); it != conns.end(); ++i) {
      if (!fds[i].revents) {
        ++it;
        continue;
      }
      Step step = it->replying ? send_more(l, *it) : serve_request(l, *it);
      if (step == Step::stop) return;
      if (step == Step::closed) {
        it = conns.erase(it);
        continue;
      }
      if (it->redirect) stopping = true;
      ++it;
    }

    if (!stopping && fds[1].revents) {
      for (;;) {
        int fd = ::accept4(l.socket.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          // Out of descriptors: the oldest silent client makes room; with
          // none to drop, a short pause keeps the failure from spinning.
          if ((errno == EMFILE || errno == ENFILE) && !conns.empty()) {
            conns.pop_front();
            continue;
          }
          if (errno != EAGAIN && errno != EWOULDBLOCK)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          break;
        }
        if (conns.size() >= kMaxConnections) {
          auto oldest = std::find_if(conns.begin(), conns.end(),
                                     [](const Connection& c) { return !c.replying; });
          conns.erase(oldest == conns.end() ? conns.begin() : oldest);
        }
        conns.push_back(Connection{Socket(fd), SteadyClock::now() + kRequestReadLimit});
      }
    }
  }
}

}  // namespace

Result<uint16_t> start_google_oauth_server(RedirectSink deliver, std::string response_html,
                                           const std::vector<uint16_t>& ports,
                                           std::optional<std::string> expected_state) {
  if (ports.empty()) return fail("could not resolve to any addresses");
  Socket listening;
  std::string last_failure;
  for (uint16_t port : ports) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.fd() < 0) {
      last_failure = os_error_text(errno);
      continue;
    }
    // On Linux this never lets a port that another socket listens on be
    // taken; it lets a new sign-in bind the port again while the last
    // one's connections linger in TIME_WAIT.
    int one = 1;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr = loopback(port);
    if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        ::listen(s.fd(), 128) < 0) {
      last_failure = os_error_text(errno);
      continue;
    }
    listening = std::move(s);
    break;
  }
  if (listening.fd() < 0) return fail(last_failure);

  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (::getsockname(listening.fd(), reinterpret_cast<sockaddr*>(&local), &len) < 0)
    return fail(os_error_text(errno));
  const uint16_t port = ntohs(local.sin_port);
  // Accepting never waits: every connection is served from one poll.
  if (::fcntl(listening.fd(), F_SETFL, ::fcntl(listening.fd(), F_GETFL) | O_NONBLOCK) < 0)
    return fail(os_error_text(errno));

  auto control = std::make_shared<Control>();
  control->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (control->wake < 0) return fail(os_error_text(errno));
  {
    std::lock_guard lock(registry_mutex());
    registry()[port] = control;
  }
  try {
    std::thread(run_oauth_loopback_server,
                Listener{std::move(deliver), std::move(response_html), std::move(expected_state),
                         std::move(listening), port, Registration(port, control)})
        .detach();
  } catch (const std::system_error& e) {
    // The thread's copy of the listener, socket and registration included,
    // is gone already.
    return fail(std::string("could not start the sign-in listener: ") + e.what());
  }
  return port;
}

Result<void> cancel_google_oauth_server(uint16_t port) {
  {
    std::lock_guard lock(registry_mutex());
    auto it = registry().find(port);
    if (it != registry().end()) {
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(it->second->wake, &one, sizeof one);
      return {};
    }
  }
  // No listener of this program there: the system says why nothing waits.
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd() < 0) return fail(os_error_text(errno));
  sockaddr_in addr = loopback(port);
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
    return fail(os_error_text(errno));
  return {};
}

}  // namespace morva::oauth
