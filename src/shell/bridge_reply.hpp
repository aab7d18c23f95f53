#pragma once
// What a page's call resolves to: {"ok": RESULT} or {"error": TEXT}.
#include <nlohmann/json.hpp>
#include <string>

namespace morva::shell {

// JSON text of a shell service's result. File names from the open-file
// dialog are bytes, not always UTF-8: a bad byte becomes U+FFFD rather than
// an exception thrown out of a GTK callback, which would end the program.
inline std::string json_text(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// `body_or_json` is JSON text when ok, else the error text. A whole-list
// answer is large, so it is wrapped where it stands, never copied.
inline std::string reply_text(bool ok, std::string body_or_json) {
  if (ok) {
    body_or_json.insert(0, "{\"ok\":", 6);
    body_or_json.push_back('}');
    return body_or_json;
  }
  return json_text(nlohmann::json{{"error", body_or_json}});
}

}  // namespace morva::shell
