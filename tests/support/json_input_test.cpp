// Request text is refused on its nesting before it is parsed.
#include "support/json_input.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morva::testing {
namespace {

std::string nested(size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST(JsonInput, NestingIsCountedOutsideStringsOnly) {
  struct Case {
    std::string text;
    size_t max_depth;
    bool deeper;
  };
  const Case cases[] = {
      {"", 0, false},
      {"1", 0, false},
      {"[]", 0, true},
      {"[]", 1, false},
      {R"({"a":[{"b":[]}]})", 4, false},
      {R"({"a":[{"b":[]}]})", 3, true},
      {"[][][][]", 1, false},  // siblings do not add up
      {R"(["[[[[", "{{{{"])", 1, false},
      {R"(["\"[[[["])", 1, false},   // an escaped quote does not end the string
      {R"(["\\", [[]]])", 2, true},  // an escaped backslash does
      {"]]]][[", 2, false},          // stray closers never go below zero
      {"[[[", 2, true},              // unclosed still counts
  };
  for (const Case& c : cases)
    EXPECT_EQ(json_input::nests_deeper_than(c.text, c.max_depth), c.deeper) << c.text;
}

TEST(JsonInput, ParseRefusesDeepTextAndReportsBadText) {
  auto at_limit = json_input::parse(nested(json_input::kMaxDepth));
  ASSERT_TRUE(at_limit);
  EXPECT_TRUE(at_limit->is_array());

  for (size_t levels : {json_input::kMaxDepth + 1, size_t(100'000)}) {
    auto r = json_input::parse(nested(levels));
    ASSERT_FALSE(r) << levels;
    EXPECT_EQ(r.error(), json_input::Refusal::TooDeep) << levels;
  }
  auto bad = json_input::parse("{truncated");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), json_input::Refusal::NotJson);
  EXPECT_EQ(*json_input::parse(R"({"cmd":"x","args":{"n":[1,2]}})"),
            nlohmann::json::parse(R"({"cmd":"x","args":{"n":[1,2]}})"));
}

}  // namespace
}  // namespace morva::testing
