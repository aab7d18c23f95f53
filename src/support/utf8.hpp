#pragma once
// UTF-8 well-formedness (RFC 3629): no overlong forms, no surrogates, nothing
// above U+10FFFF. One table for the reader of stored text and the reply writer.
#include <cstddef>
#include <optional>
#include <string_view>

namespace morva::utf8 {

// What starts at one position of a text.
struct Sequence {
  enum Kind { Valid, Invalid, Incomplete } kind;
  // Valid: the sequence's length. Invalid: how many bytes form a valid
  // prefix of it (1 for a byte that cannot start one).
  size_t length;
};

// The sequence starting at s[i] (i < s.size()).
Sequence sequence_at(std::string_view s, size_t i);

// The first sequence that is not well formed, with its index.
struct Problem {
  size_t index;
  Sequence sequence;
};
std::optional<Problem> first_problem(std::string_view s);

bool is_valid(std::string_view s);

}  // namespace morva::utf8
