#pragma once
// Reading a request's JSON text. Nesting is bounded before the text is
// parsed: copying, comparing and writing JSON values recurse on their depth,
// so a value nested a hundred thousand levels would overflow the stack.
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string_view>

namespace morva::json_input {

// Far beyond any request the interface sends (records nest a few levels).
inline constexpr size_t kMaxDepth = 256;
inline constexpr const char* kTooDeep = "JSON nested too deeply: more than 256 levels";

// Whether arrays and objects nest deeper than max_depth. Brackets inside
// strings do not count; the text need not be valid JSON.
bool nests_deeper_than(std::string_view text, size_t max_depth);

enum class Refusal { NotJson, TooDeep };

// The parsed value, or why the text was refused.
std::expected<nlohmann::json, Refusal> parse(std::string_view text);

}  // namespace morva::json_input
