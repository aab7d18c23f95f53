#pragma once
// Argument decoding and result encoding. One codec per value kind; records
// declare their fields once (MORVA_RECORD) and that table drives both ways.
//
// Decoding follows the command convention: an object record is read key by key
// in ascending byte order (nlohmann::json keeps object keys sorted), the first
// value of a wrong kind ends the reading, then the first missing required field
// in declaration order is reported; an array record is read in declaration
// order and only trailing fields with a default may be left off.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "support/json_text.hpp"

namespace morva::dispatch {

using Json = nlohmann::json;             // parsed input: object keys sorted
using OutJson = nlohmann::ordered_json;  // results: fields in declared order

// A decoding failure's reason, as the argument error text embeds it.
using Reason = std::string;
template <class T>
using Decoded = std::expected<T, Reason>;

// Compact JSON text of a reply: fields in their order, doubles through
// float_text, non-finite numbers as null.
std::string dump_json(const OutJson& j);
OutJson to_out_json(const Json& v);
using json_text::float_text;
// The same text appended to `out`, written straight from the values (each
// codec's write), with no tree in between.
void append_json(std::string& out, const OutJson& j);
void append_json_string(std::string& out, std::string_view s);
inline void append_json_number(std::string& out, double d) {
  out += std::isfinite(d) ? float_text(d) : "null";
}
Reason invalid_type(const Json& v, std::string_view expected);

// --- field descriptors ---------------------------------------------------------
template <class C, class M>
struct Field {
  std::string_view name;
  M C::*member;
  M (*make_default)() = nullptr;  // a field the reader fills in when absent
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view name, M C::*member) {
  return {name, member, nullptr};
}
template <class C, class M>
constexpr Field<C, M> field_default(std::string_view name, M C::*member, M (*make)()) {
  return {name, member, make};
}

template <class T>
concept RecordType = requires(const T* p) {
  { record_name(p) } -> std::convertible_to<std::string_view>;
  record_fields(p);
};

template <class T>
struct Codec;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// --- scalar codecs ----------------------------------------------------------------
template <>
struct Codec<std::string> {
  static std::string expected() { return std::string(json_text::kExpectString); }
  static Decoded<std::string> decode(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    return std::unexpected(invalid_type(v, expected()));
  }
  static OutJson encode(const std::string& s) { return s; }
  static void write(std::string& out, const std::string& s) { append_json_string(out, s); }
};

template <>
struct Codec<bool> {
  static std::string expected() { return std::string(json_text::kExpectBoolean); }
  static Decoded<bool> decode(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return std::unexpected(invalid_type(v, expected()));
  }
  static OutJson encode(bool b) { return b; }
  static void write(std::string& out, bool b) { out += b ? "true" : "false"; }
};

template <>
struct Codec<double> {
  static std::string expected() { return std::string(json_text::kExpectFloat); }
  static Decoded<double> decode(const Json& v) {
    if (v.is_number_float()) return v.get<double>();
    if (v.is_number_unsigned()) return double(v.get<uint64_t>());
    if (v.is_number_integer()) return double(v.get<int64_t>());
    return std::unexpected(invalid_type(v, expected()));
  }
  static OutJson encode(double d) { return d; }
  static void write(std::string& out, double d) { append_json_number(out, d); }
};

// Integers of a bounded range: JSON integers only, no fraction or exponent.
template <class I>
struct IntegerCodec {
  static std::string expected() { return std::string(json_text::integer_name<I>()); }
  static Decoded<I> decode(const Json& v) { return json_text::read_integer<I>(v); }
  static OutJson encode(I i) { return i; }
  static void write(std::string& out, I i) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, i).ptr);
  }
};
template <>
struct Codec<int64_t> : IntegerCodec<int64_t> {};
template <>
struct Codec<int32_t> : IntegerCodec<int32_t> {};
template <>
struct Codec<uint16_t> : IntegerCodec<uint16_t> {};

// Any JSON value, passed through (results built by hand, opaque payloads).
template <>
struct Codec<Json> {
  static std::string expected() { return "any valid JSON value"; }
  static Decoded<Json> decode(const Json& v) { return v; }
  static OutJson encode(const Json& v) { return to_out_json(v); }
  static void write(std::string& out, const Json& v) { append_json(out, to_out_json(v)); }
};
template <>
struct Codec<OutJson> {
  static OutJson encode(const OutJson& v) { return v; }
  static void write(std::string& out, const OutJson& v) { append_json(out, v); }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::string expected() { return Codec<T>::expected(); }
  static Decoded<std::optional<T>> decode(const Json& v) {
    if (v.is_null()) return std::optional<T>();
    auto r = Codec<T>::decode(v);
    if (!r) return std::unexpected(r.error());
    return std::optional<T>(std::move(*r));
  }
  static OutJson encode(const std::optional<T>& o) {
    return o ? Codec<T>::encode(*o) : OutJson(nullptr);
  }
  static void write(std::string& out, const std::optional<T>& o) {
    if (o)
      Codec<T>::write(out, *o);
    else
      out += "null";
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string expected() { return std::string(json_text::kExpectSequence); }
  static Decoded<std::vector<T>> decode(const Json& v) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, expected()));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& e : v) {
      auto r = Codec<T>::decode(e);
      if (!r) return std::unexpected(r.error());
      out.push_back(std::move(*r));
    }
    return out;
  }
  static OutJson encode(const std::vector<T>& xs) {
    OutJson a = OutJson::array();
    for (const auto& x : xs) a.push_back(Codec<T>::encode(x));
    return a;
  }
  static void write(std::string& out, const std::vector<T>& xs) {
    out += '[';
    for (size_t k = 0; k < xs.size(); ++k) {
      if (k) out += ',';
      Codec<T>::write(out, xs[k]);
    }
    out += ']';
  }
};

// --- records -------------------------------------------------------------------------
// The field table's reading and writing; a record's codec unless it has one
// of its own, which may still read the object form through this one.
template <RecordType T>
struct RecordCodec {
  static std::string_view name() { return record_name(static_cast<const T*>(nullptr)); }
  static auto fields() { return record_fields(static_cast<const T*>(nullptr)); }
  static constexpr size_t count() {
    return std::tuple_size_v<decltype(record_fields(static_cast<const T*>(nullptr)))>;
  }
  static std::string expected() { return "struct " + std::string(name()); }
  static std::string expected_with_count() {
    return expected() +
           (count() == 1 ? " with 1 element" : " with " + std::to_string(count()) + " elements");
  }

  static Decoded<T> decode(const Json& v) {
    if (v.is_object()) return decode_object(v);
    if (v.is_array()) return decode_array(v);
    return std::unexpected(invalid_type(v, expected()));
  }

  static OutJson encode(const T& rec) {
    OutJson o = OutJson::object();
    std::apply(
        [&](const auto&... f) {
          ((o[std::string(f.name)] =
                Codec<std::remove_cvref_t<decltype(rec.*(f.member))>>::encode(rec.*(f.member))),
           ...);
        },
        fields());
    return o;
  }
  static void write(std::string& out, const T& rec) {
    out += '{';
    bool first = true;
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                if (!first) out += ',';
                first = false;
                append_json_string(out, f.name);
                out += ':';
                Codec<std::remove_cvref_t<decltype(rec.*(f.member))>>::write(out, rec.*(f.member));
              }(),
              ...);
        },
        fields());
    out += '}';
  }

 private:
  static Decoded<T> decode_object(const Json& v) {
    T rec{};
    constexpr size_t n = count();
    bool seen[n > 0 ? n : 1] = {};
    auto fs = fields();
    std::optional<Reason> err;
    for (auto it = v.begin(); it != v.end() && !err; ++it) {
      size_t idx = 0;
      std::apply(
          [&](const auto&... f) {
            (
                [&] {
                  size_t my = idx++;
                  if (err || f.name != it.key()) return;
                  using M = std::remove_cvref_t<decltype(rec.*(f.member))>;
                  auto r = Codec<M>::decode(it.value());
                  if (!r) {
                    err = r.error();
                    return;
                  }
                  rec.*(f.member) = std::move(*r);
                  seen[my] = true;
                }(),
                ...);
          },
          fs);
    }
    if (err) return std::unexpected(*err);
    size_t idx = 0;
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                size_t my = idx++;
                if (err || seen[my]) return;
                using M = std::remove_cvref_t<decltype(rec.*(f.member))>;
                if (f.make_default) {
                  rec.*(f.member) = f.make_default();
                } else if constexpr (is_optional<M>::value) {
                  rec.*(f.member) = std::nullopt;
                } else {
                  err = json_text::missing_field(f.name);
                }
              }(),
              ...);
        },
        fs);
    if (err) return std::unexpected(*err);
    return rec;
  }

  static Decoded<T> decode_array(const Json& v) {
    T rec{};
    constexpr size_t n = count();
    std::optional<Reason> err;
    size_t idx = 0;
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                size_t my = idx++;
                if (err) return;
                using M = std::remove_cvref_t<decltype(rec.*(f.member))>;
                if (my >= v.size()) {
                  if (f.make_default) {
                    rec.*(f.member) = f.make_default();
                  } else {
                    err = json_text::invalid_length(v.size(), expected_with_count());
                  }
                  return;
                }
                auto r = Codec<M>::decode(v[my]);
                if (!r) {
                  err = r.error();
                  return;
                }
                rec.*(f.member) = std::move(*r);
              }(),
              ...);
        },
        fields());
    if (err) return std::unexpected(*err);
    if (v.size() > n)
      return std::unexpected(json_text::invalid_length(v.size(), "fewer elements in array"));
    return rec;
  }
};

template <RecordType T>
struct Codec<T> : RecordCodec<T> {};

template <class T>
OutJson to_json(const T& v) {
  return Codec<T>::encode(v);
}
template <class T>
Decoded<T> from_json(const Json& v) {
  return Codec<T>::decode(v);
}

}  // namespace morva::dispatch

// Declares a record's display name (the one error texts use) and its fields in
// declaration order. Use in the record's own namespace, right after the
// struct; the interface knows the record by its type's name.
//   MORVA_RECORD(CreateCardInput, "CreateCardInput", MORVA_F(name), MORVA_FD(brand, "visa"))
#define MORVA_RECORD(Type, Name, ...)                                                \
  [[maybe_unused]] inline constexpr std::string_view record_name(const Type*) {      \
    return Name;                                                                     \
  }                                                                                  \
  [[maybe_unused]] inline constexpr std::string_view record_type_name(const Type*) { \
    return #Type;                                                                    \
  }                                                                                  \
  [[maybe_unused]] inline auto record_fields(const Type*) {                          \
    using R [[maybe_unused]] = Type;                                                 \
    return std::make_tuple(__VA_ARGS__);                                             \
  }
#define MORVA_F(f) ::morva::dispatch::field(#f, &R::f)
// A field under another JSON name than its member (e.g. a C++ keyword).
#define MORVA_FN(member, json_name) ::morva::dispatch::field(json_name, &R::member)
#define MORVA_FD(f, dflt)           \
  ::morva::dispatch::field_default( \
      #f, &R::f, +[]() -> decltype(R::f) { return decltype(R::f)(dflt); })
