#pragma once
// Plain sockets on 127.0.0.1 for the sign-in tests: a raw client, a port
// nobody holds, and an event recorder that outlives the listener threads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/dispatcher.hpp"

namespace morva::testing {

inline sockaddr_in loopback_addr(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A connected client socket, or -1.
inline int connect_to(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback_addr(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
    ::close(fd);
    return -1;
  }
  timeval limit{15, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

inline std::string read_to_end(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, size_t(n));
  return out;
}

// Sends `request` as is and reads the reply until the server closes;
// nullopt when nothing listens.
inline std::optional<std::string> exchange_raw(uint16_t port, const std::string& request) {
  int fd = connect_to(port);
  if (fd < 0) return std::nullopt;
  if (!request.empty()) (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);  // all sent: an empty request is a connection that just closes
  std::string reply = read_to_end(fd);
  ::close(fd);
  return reply;
}

inline std::optional<std::string> get(uint16_t port, const std::string& path,
                                      const std::string& method = "GET") {
  return exchange_raw(port, method + " " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
}

// A listening socket on a port the system chose; closed by its owner.
struct HeldPort {
  int fd = -1;
  uint16_t port = 0;
  HeldPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback_addr(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~HeldPort() { release(); }
  void release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

inline uint16_t free_port() {
  HeldPort p;
  return p.port;
}

// Waits until nothing accepts on `port` any more.
inline bool stops_listening(uint16_t port) {
  for (int i = 0; i < 200; ++i) {
    int fd = connect_to(port);
    if (fd < 0) return true;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct RecordedEvent {
  std::string window, event;
  std::string payload;  // compact JSON
};

// Records what the listener threads emit; shared with them so it may
// outlive a test.
class EventRecorder {
 public:
  static std::shared_ptr<EventRecorder> attach(dispatch::CommandContext& ctx) {
    auto r = std::make_shared<EventRecorder>();
    ctx.emit_to = [r](const std::string& window, const std::string& event,
                      const dispatch::OutJson& payload) {
      std::lock_guard l(r->mu_);
      r->events_.push_back({window, event, dispatch::dump_json(payload)});
      r->cv_.notify_all();
    };
    return r;
  }
  std::vector<RecordedEvent> wait_for(size_t n,
                                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock l(mu_);
    cv_.wait_for(l, limit, [&] { return events_.size() >= n; });
    return events_;
  }
  std::vector<RecordedEvent> events() {
    std::lock_guard l(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
};

}  // namespace morva::testing
