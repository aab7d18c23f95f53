#include "commands/oauth/loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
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

// Writes all of `data`; interrupted writes are retried. MSG_NOSIGNAL: a peer
// that has gone must not end the process with SIGPIPE.
Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) return fail("failed to write whole buffer");
    data.remove_prefix(size_t(n));
  }
  return {};
}

Result<void> write_http_response(int fd, std::string_view body, std::string_view content_type) {
  std::string response = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(content_type) +
                         "\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n\r\n" + std::string(body);
  return write_all(fd, response);
}

// The request target of the first line of one read of at most 8192 bytes.
std::optional<std::string> read_request_path(int fd) {
  char buf[8192];
  ssize_t n;
  do n = ::recv(fd, buf, sizeof buf, 0);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;  // failed, timed out or shut down
  std::string text = text::utf8_lossy(std::string_view(buf, size_t(n)));
  std::string_view line = text;
  if (auto lf = line.find('\n'); lf != std::string_view::npos) {
    line = line.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  auto pieces = text::split_whitespace(line);
  if (pieces.size() < 2) return std::nullopt;
  return std::string(pieces[1]);
}

struct Listener {
  RedirectSink deliver;
  std::string page;
  Socket socket;
  uint16_t port = 0;
};

void run_oauth_loopback_server(Listener l) {
  constexpr std::string_view kText = "text/plain; charset=utf-8";
  for (;;) {
    int fd = ::accept4(l.socket.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Dropped; a short pause keeps a lasting failure (no descriptors left)
      // from spinning.
      if (errno != EINTR && errno != ECONNABORTED)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    Socket conn(fd);
    timeval limit{};
    limit.tv_sec = kRequestReadLimit.count();
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    auto path = read_request_path(fd);
    if (!path) continue;
    if (*path == "/exit") {
      (void)write_http_response(fd, "OAuth cancelado.", kText);
      return;
    }
    if (*path == "/" || path->starts_with("/?")) {
      (void)write_http_response(fd, l.page, "text/html; charset=utf-8");
      if (path->find("code=") != std::string::npos || path->find("error=") != std::string::npos) {
        try {
          if (l.deliver) l.deliver("http://localhost:" + std::to_string(l.port) + *path);
        } catch (...) {
          // An emission failure is dropped: the listener still stops.
        }
        return;
      }
      continue;
    }
    (void)write_http_response(fd, "", kText);
  }
}

}  // namespace

Result<uint16_t> start_google_oauth_server(RedirectSink deliver, std::string response_html,
                                           const std::vector<uint16_t>& ports) {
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

  try {
    std::thread(run_oauth_loopback_server,
                Listener{std::move(deliver), std::move(response_html), std::move(listening), port})
        .detach();
  } catch (const std::system_error& e) {
    // The thread's copy of the listener, socket included, is gone already.
    return fail(std::string("could not start the sign-in listener: ") + e.what());
  }
  return port;
}

Result<void> cancel_google_oauth_server(uint16_t port) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd() < 0) return fail(os_error_text(errno));
  sockaddr_in addr = loopback(port);
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
    return fail(os_error_text(errno));
  return write_all(s.fd(), "GET /exit HTTP/1.1\r\nHost: localhost\r\n\r\n");
}

}  // namespace morva::oauth
