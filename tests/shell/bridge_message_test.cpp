#include "shell/bridge_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morva::shell {
namespace {

using Json = nlohmann::json;

TEST(BridgeMessage, ReadsTheCommandAndItsArguments) {
  auto m = read_bridge_message(R"({"cmd":"get_transactions","args":{"limit":5}})");
  EXPECT_EQ(m.cmd, "get_transactions");
  EXPECT_EQ(m.args, Json::parse(R"({"limit":5})"));
  EXPECT_FALSE(m.refusal);

  // Text that names no command reaches the caller check with an empty name.
  for (const char* text : {"", "not json", "[1]", R"({"cmd":5,"args":[]})", R"({"args":{}})"}) {
    auto bad = read_bridge_message(text);
    EXPECT_EQ(bad.cmd, "") << text;
    EXPECT_FALSE(bad.refusal) << text;
  }
}

// A page cannot end the program with a deeply nested call.
TEST(BridgeMessage, RefusesArgumentsNestedTooDeep) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  auto m = read_bridge_message(R"({"cmd":"create_transaction","args":{"input":)" + deep + "}}");
  ASSERT_TRUE(m.refusal);
  EXPECT_EQ(*m.refusal, "JSON nested too deeply: more than 256 levels");
  EXPECT_EQ(m.cmd, "");
}

}  // namespace
}  // namespace morva::shell
