/*
 * Bounds the nesting of JSON text with a flat scan, then parses it and returns refusals as values.
 */
#include "support/json_input.hpp"

namespace morva::json_input {

bool nests_deeper_than(std::string_view text, size_t max_depth) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Bracket kinds are not matched, and a surplus closer is ignored so the unsigned depth
      // cannot wrap; malformed text is left to the parser.
      --depth;
    }
  }
  return false;
}

std::expected<nlohmann::json, Refusal> parse(std::string_view text) {
  if (nests_deeper_than(text, kMaxDepth)) return std::unexpected(Refusal::TooDeep);
  // With exceptions turned off, a syntax error comes back as a discarded value.
  auto v = nlohmann::json::parse(text, nullptr, false);
  if (v.is_discarded()) return std::unexpected(Refusal::NotJson);
  return v;
}

}  // namespace morva::json_input
