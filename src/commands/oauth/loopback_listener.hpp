#pragma once
// The short-lived HTTP listener on 127.0.0.1 that catches Google's sign-in
// redirect. It serves every connection at once on a thread of its own (a
// silent or slow client holds back no other) and hands the full redirect
// address to `deliver` from that thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace morva::oauth {

// Receives "http://localhost:{port}{path}"; called at most once per listener.
using RedirectSink = std::function<void(const std::string& address)>;

// How long a connection may take from its arrival to send its request, and
// then to take its reply, before it is closed: nothing it sends extends it.
inline constexpr std::chrono::seconds kRequestReadLimit{5};
// A listener nobody cancels (the page that started it went away) stops by
// itself after this; the interface gives up on a sign-in well before.
inline constexpr std::chrono::minutes kListenerLifetime{10};
// Connections served at once; past this the oldest one still silent goes.
inline constexpr size_t kMaxConnections = 256;

// Binds the first listed port that is free (0 lets the system choose) and
// starts the listener; returns the port it holds. With `expected_state`, only
// a redirect whose query carries that `state` ends the attempt: any other
// gets a 400 and the listener goes on waiting.
Result<uint16_t> start_google_oauth_server(RedirectSink deliver, std::string response_html,
                                           const std::vector<uint16_t>& ports,
                                           std::optional<std::string> expected_state = {});

// Stops the listener this program runs on `port`. A request for "/exit" from
// anyone else is refused: only the program may end its own sign-in.
Result<void> cancel_google_oauth_server(uint16_t port);

}  // namespace morva::oauth
