#pragma once
// What a value looks like to the interface, read off the same codecs and
// field tables the dispatcher decodes and encodes with. The command table
// keeps one shape per argument and result; tools/morva-contract writes them
// out as the interface's typed command map.
//
// A shape is JSON: "string", "boolean", "number", "integer", "any", "null",
// {"optional": S}, {"list": S} or {"record": NAME}. Each record named is
// described once in the book: its fields in declaration order, each with its
// shape and whether the reader fills it in when absent.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "dispatch/codec.hpp"

namespace morva::dispatch {

struct ShapeBook {
  OutJson records = OutJson::object();
  // Which C++ type took each record name: two types of one name (from two
  // namespaces) would read as one record, so the second is listed here.
  std::map<std::string, std::string> owners;
  std::vector<std::string> clashes;
};
using ShapeFn = OutJson (*)(ShapeBook&);

template <class T>
struct Shape;

template <>
struct Shape<std::string> {
  static OutJson of(ShapeBook&) { return "string"; }
};
template <>
struct Shape<bool> {
  static OutJson of(ShapeBook&) { return "boolean"; }
};
template <>
struct Shape<double> {
  static OutJson of(ShapeBook&) { return "number"; }
};
template <>
struct Shape<int64_t> {
  static OutJson of(ShapeBook&) { return "integer"; }
};
template <>
struct Shape<int32_t> : Shape<int64_t> {};
template <>
struct Shape<uint16_t> : Shape<int64_t> {};
template <>
struct Shape<Json> {
  static OutJson of(ShapeBook&) { return "any"; }
};
template <>
struct Shape<void> {
  static OutJson of(ShapeBook&) { return "null"; }
};
template <class T>
struct Shape<std::optional<T>> {
  static OutJson of(ShapeBook& b) { return OutJson{{"optional", Shape<T>::of(b)}}; }
};
template <class T>
struct Shape<std::vector<T>> {
  static OutJson of(ShapeBook& b) { return OutJson{{"list", Shape<T>::of(b)}}; }
};

template <RecordType T>
struct Shape<T> {
  static OutJson of(ShapeBook& b) {
    const std::string name(record_type_name(static_cast<const T*>(nullptr)));
    const auto [owner, fresh] = b.owners.emplace(name, typeid(T).name());
    if (owner->second != typeid(T).name()) b.clashes.push_back(name);
    if (fresh) {
      b.records[name] = nullptr;  // a record that holds itself stops here
      OutJson fields = OutJson::array();
      std::apply(
          [&](const auto&... f) {
            (fields.push_back(OutJson{
                 {"name", f.name},
                 {"shape",
                  Shape<std::remove_cvref_t<decltype(std::declval<T&>().*(f.member))>>::of(b)},
                 {"default", f.make_default != nullptr}}),
             ...);
          },
          record_fields(static_cast<const T*>(nullptr)));
      b.records[name] = std::move(fields);
    }
    return OutJson{{"record", name}};
  }
};

template <class T>
OutJson shape_of(ShapeBook& b) {
  return Shape<T>::of(b);
}

}  // namespace morva::dispatch
