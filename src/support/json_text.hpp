#pragma once
// How the argument and settings readers word a JSON value they refuse:
// "invalid type: string \"x\", expected f64". Both readers use these texts,
// so one input is described the same way wherever it is refused.
#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>

namespace morva::json_text {

// A string quoted and escaped the way the error texts show it.
std::string quoted(std::string_view s);

// A finite double in shortest round-trip digits, as both the error texts and
// the replies print it: "1250.0", "0.001", "1e16", "1.5e-7".
std::string float_text(double v);

// {found} of the error texts: how the offending JSON value is described.
template <class J>
std::string describe_found(const J& v) {
  using T = typename J::value_t;
  switch (v.type()) {
    case T::null:
      return "null";
    case T::boolean:
      return std::string("boolean `") + (v.template get<bool>() ? "true" : "false") + "`";
    case T::number_integer:
      return "integer `" + std::to_string(v.template get<int64_t>()) + "`";
    case T::number_unsigned:
      return "integer `" + std::to_string(v.template get<uint64_t>()) + "`";
    case T::number_float:
      return "floating point `" + float_text(v.template get<double>()) + "`";
    case T::string:
      return "string " + json_text::quoted(v.template get_ref<const std::string&>());
    case T::array:
      return "sequence";
    case T::object:
      return "map";
    default:
      return "unit value";
  }
}

template <class J>
std::string invalid_type(const J& v, std::string_view expected) {
  return "invalid type: " + describe_found(v) + ", expected " + std::string(expected);
}
template <class J>
std::string invalid_value(const J& v, std::string_view expected) {
  return "invalid value: " + describe_found(v) + ", expected " + std::string(expected);
}

// What a reader expected, for the value kinds both readers take.
inline constexpr std::string_view kExpectBoolean = "a boolean";
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectFloat = "f64";
inline constexpr std::string_view kExpectSequence = "a sequence";

inline std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}
inline std::string invalid_length(size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

// The name an integer type goes by in the error texts.
template <class I>
constexpr std::string_view integer_name() {
  static_assert(std::is_integral_v<I> && !std::is_same_v<I, bool>);
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

// A JSON integer that fits I; a fraction, an exponent or any other kind is
// the wrong type, an integer outside I's range the wrong value.
template <class I, class J>
std::expected<I, std::string> read_integer(const J& v) {
  constexpr std::string_view name = integer_name<I>();
  if (v.is_number_unsigned()) {
    const auto u = v.template get<uint64_t>();
    if (u > uint64_t(std::numeric_limits<I>::max())) return std::unexpected(invalid_value(v, name));
    return I(u);
  }
  if (v.is_number_integer()) {
    const auto n = v.template get<int64_t>();
    if (n < int64_t(std::numeric_limits<I>::min()) ||
        (n >= 0 && uint64_t(n) > uint64_t(std::numeric_limits<I>::max())))
      return std::unexpected(invalid_value(v, name));
    return I(n);
  }
  return std::unexpected(invalid_type(v, name));
}

}  // namespace morva::json_text
