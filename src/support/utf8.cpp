/*
 * Checks text for well-formed UTF-8 by a forward scan that classifies the sequence starting at an
 * index, steps over it when it is valid and stops at the first one that is bad or cut short.
 */
#include "support/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace morva::utf8 {

Sequence sequence_at(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const size_t len = b < 0x80                   ? 1
                     : (b >= 0xC2 && b <= 0xDF) ? 2
                     : (b >= 0xE0 && b <= 0xEF) ? 3
                     : (b >= 0xF0 && b <= 0xF4) ? 4
                                                : 0;
  if (len == 0) return {Sequence::Invalid, 1};
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return {Sequence::Incomplete, k};
    const auto c = static_cast<unsigned char>(s[i + k]);
    bool ok = (c & 0xC0) == 0x80;
    // The second byte rules out overlong forms, surrogates and values past U+10FFFF.
    if (k == 1) {
      if (b == 0xE0 && c < 0xA0) ok = false;
      if (b == 0xED && c > 0x9F) ok = false;
      if (b == 0xF0 && c < 0x90) ok = false;
      if (b == 0xF4 && c > 0x8F) ok = false;
    }
    // k is the count of bytes that still fitted: E2 82 41 gives length 2, so a caller that skips
    // that many bytes resumes at 41.
    if (!ok) return {Sequence::Invalid, k};
  }
  return {Sequence::Valid, len};
}

std::optional<Problem> first_problem(std::string_view s) {
  size_t i = 0;
  // Plain ASCII, the usual case, is skipped eight bytes at a time.
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // A set high bit marks a non-ASCII byte somewhere in this block; i still points at its start,
    // so the loop below rereads these eight one by one.
    if (w & 0x8080808080808080ULL) break;
  }
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Sequence seq = sequence_at(s, i);
    if (seq.kind != Sequence::Valid) return Problem{i, seq};
    i += seq.length;
  }
  return std::nullopt;
}

bool is_valid(std::string_view s) {
  return !first_problem(s);
}

}  // namespace morva::utf8
