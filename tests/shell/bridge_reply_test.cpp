#include "shell/bridge_reply.hpp"

#include <gtest/gtest.h>

namespace morva::shell {
namespace {

using Json = nlohmann::json;

// The open-file dialog hands back file names as the file system holds them,
// which need not be UTF-8 (an old Latin-1 name); the page still gets an
// answer instead of the program ending.
TEST(BridgeReply, TextsThatAreNotUtf8StillGiveAReply) {
  const std::string latin1 = "/home/ana/extrato-mar\xe7o.ofx";
  std::string text;
  ASSERT_NO_THROW(text = reply_text(true, json_text(Json::array({latin1, "/tmp/a.ofx"}))));
  Json reply = Json::parse(text);
  EXPECT_EQ(reply["ok"][0], "/home/ana/extrato-mar\xef\xbf\xbdo.ofx");
  EXPECT_EQ(reply["ok"][1], "/tmp/a.ofx");

  ASSERT_NO_THROW(text = reply_text(false, "Falha ao abrir " + latin1));
  EXPECT_EQ(Json::parse(text)["error"], "Falha ao abrir /home/ana/extrato-mar\xef\xbf\xbdo.ofx");
}

TEST(BridgeReply, OkCarriesTheResultAndErrorsTheirText) {
  EXPECT_EQ(reply_text(true, json_text(Json(nullptr))), R"({"ok":null})");
  EXPECT_EQ(reply_text(true, json_text(Json{{"width", 900}})), R"({"ok":{"width":900}})");
  EXPECT_EQ(reply_text(false, "Command plugin:window|maximize not allowed by ACL"),
            R"({"error":"Command plugin:window|maximize not allowed by ACL"})");
}

}  // namespace
}  // namespace morva::shell
