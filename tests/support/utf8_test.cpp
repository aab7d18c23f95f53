// The one UTF-8 table behind the stored-text reader and the reply writer.
#include "support/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morva::testing {
namespace {

using utf8::Sequence;

// Length counts the bytes that fit before the sequence breaks, and is at least 1: E2 82 followed
// by A gives 2, but E0 80 gives 1 because 80 may not follow E0. Incomplete is for text that ends
// inside a sequence more bytes could still finish.
TEST(Utf8, FirstProblemFindsTheIllFormedSequence) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    // The defaults let valid cases stop after the flag; these fields are compared only when a
    // problem is expected.
    size_t index = 0;
    Sequence::Kind kind = Sequence::Valid;
    size_t length = 0;
  };
  const std::string ascii9 = "abcdefghi";  // past the eight-byte fast path
  // Literals are split before "A" because A is a hex digit and would otherwise extend the \x
  // escape.
  const Case cases[] = {
      {"empty", "", true},
      {"ascii", ascii9 + ascii9, true},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x92\xB0", true},
      {"largest code point", "\xF4\x8F\xBF\xBF", true},
      {"continuation byte alone", ascii9 + "\x80", false, 9, Sequence::Invalid, 1},
      {"overlong two-byte lead", "\xC0\xAF", false, 0, Sequence::Invalid, 1},
      {"overlong three-byte form", "a\xE0\x80\xAF", false, 1, Sequence::Invalid, 1},
      {"surrogate", "\xED\xA0\x80", false, 0, Sequence::Invalid, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, 0, Sequence::Invalid, 1},
      {"lead byte past F4", "\xF5\x80\x80\x80", false, 0, Sequence::Invalid, 1},
      {"broken third byte",
       "\xE2\x82"
       "A",
       false, 0, Sequence::Invalid, 2},
      {"broken fourth byte",
       "\xF0\x9F\x92"
       "A",
       false, 0, Sequence::Invalid, 3},
      {"cut short at the end", ascii9 + "\xE2\x82", false, 9, Sequence::Incomplete, 2},
  };
  for (const Case& c : cases) {
    const auto bad = utf8::first_problem(c.text);
    EXPECT_EQ(utf8::is_valid(c.text), c.valid) << c.name;
    // Stops the test on a mismatch, so bad is not dereferenced while empty.
    ASSERT_EQ(bad.has_value(), !c.valid) << c.name;
    if (!bad) continue;
    EXPECT_EQ(bad->index, c.index) << c.name;
    EXPECT_EQ(bad->sequence.kind, c.kind) << c.name;
    EXPECT_EQ(bad->sequence.length, c.length) << c.name;
  }
}

}  // namespace
}  // namespace morva::testing
