#pragma once
// A page's call as the bridge receives it: the text of {"cmd": NAME, "args": ...}.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/json_input.hpp"

namespace morva::shell {

struct BridgeMessage {
  std::string cmd;  // empty when the text names no command
  nlohmann::json args = nlohmann::json::object();
  std::optional<std::string> refusal;  // the answer when the text is refused outright
};

inline BridgeMessage read_bridge_message(std::string_view text) {
  BridgeMessage m;
  auto msg = json_input::parse(text);
  if (!msg) {
    if (msg.error() == json_input::Refusal::TooDeep) m.refusal = json_input::kTooDeep;
    return m;
  }
  if (!msg->is_object()) return m;
  if (auto it = msg->find("cmd"); it != msg->end() && it->is_string())
    m.cmd = it->get<std::string>();
  // Moved, not copied: the arguments may be large.
  if (auto it = msg->find("args"); it != msg->end()) m.args = std::move(*it);
  return m;
}

}  // namespace morva::shell
