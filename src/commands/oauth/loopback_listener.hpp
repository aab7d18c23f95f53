#pragma once
// The short-lived HTTP listener on 127.0.0.1 that catches Google's sign-in
// redirect. It serves one connection at a time on a thread of its own and
// hands the full redirect address to `deliver` from that thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace morva::oauth {

// Receives "http://localhost:{port}{path}"; called at most once per listener.
using RedirectSink = std::function<void(const std::string& address)>;

// How long a connection may take to send its request before it is closed
// without a reply: a silent client must not hold the listener.
inline constexpr std::chrono::seconds kRequestReadLimit{5};

// Binds the first listed port that is free (0 lets the system choose) and
// starts the listener; returns the port it holds.
Result<uint16_t> start_google_oauth_server(RedirectSink deliver, std::string response_html,
                                           const std::vector<uint16_t>& ports);

// Asks the listener on `port` to stop (a request for "/exit").
Result<void> cancel_google_oauth_server(uint16_t port);

}  // namespace morva::oauth
