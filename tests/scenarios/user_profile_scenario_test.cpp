// The user profile driven through the real morva-exec binary: JSON lines in,
// one JSON line out each, across several runs on the same data folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run_exec.hpp"

namespace {

using Json = nlohmann::json;

using morva::testing::run_exec;

// Four runs on one folder take the profile through creation, update, wipe and a second creation.
// Each run gets a later now, so a creation stamp shows which run made the profile.
TEST(UserProfileScenario, ProfileLifecycleAcrossRuns) {
  const std::filesystem::path dir = morva::testing::scenario_dir("morva-user-scn");
  ASSERT_FALSE(dir.empty());

  auto first = run_exec(dir, "2026-03-05T12:00:00Z", R"(# a fresh database has no profile
{"cmd":"get_usuario"}
{"cmd":"update_usuario","args":{"input":{"nome":"Ana","nascimento":"1990-04-12","celular":"","email":"a@b.c"}}}
{"cmd":"marcar_email_enviado"}
{"cmd":"create_usuario","args":{"input":["Ana","1990-04-12","(51) 9","a@b.c"]}}
{"cmd":"create_usuario","args":{"input":{"nome":"Ana","nascimento":"1990-04-12","celular":"(51) 9","email":"a@b.c","foto":""}}}
{"cmd":"create_usuario","args":{"input":{"nome":"Bia","nascimento":"","celular":"","email":""}}}
{"cmd":"marcar_email_enviado"}
)");
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(first.lines.size(), 7u);
  EXPECT_EQ(first.lines[0], Json({{"ok", nullptr}}));
  // An update needs an existing profile and fails without one, whereas marking the e-mail as sent
  // on an empty table, checked next, succeeds and changes nothing.
  EXPECT_EQ(first.lines[1], Json({{"error", "Query returned no rows"}}));
  EXPECT_EQ(first.lines[2], Json({{"ok", nullptr}}));
  // The array form must have a place for each of the five fields, even the optional foto. The
  // object form may leave foto out: the command for Bia below does so and gets as far as the
  // database.
  EXPECT_EQ(
      first.lines[3],
      Json({{"error",
             "invalid args `input` for command `create_usuario`: invalid length 4, expected struct "
             "CreateUsuarioInput with 5 elements"}}));
  const Json& created = first.lines[4]["ok"];
  // An empty foto is stored as given and not turned into null. The second run sets a real null, so
  // the two stay distinct.
  EXPECT_EQ(created["foto"], "");
  EXPECT_EQ(created["email_enviado"], false);
  // Only the minute is compared, because the seconds are not fixed by this test. The offset is
  // written as +00:00, not as Z.
  std::string stamp = created["data_cadastro"];
  EXPECT_TRUE(stamp.starts_with("2026-03-05T12:00:")) << stamp;
  EXPECT_TRUE(stamp.ends_with("+00:00")) << stamp;
  // The table has room for one profile, so a second creation runs into the unique id and leaves
  // the first untouched.
  EXPECT_EQ(first.lines[5], Json({{"error", "UNIQUE constraint failed: usuario.id"}}));
  EXPECT_EQ(first.lines[6], Json({{"ok", nullptr}}));

  // A later start-up on the same folder finds the same profile, flag set.
  auto second = run_exec(dir, "2026-03-06T09:00:00Z", R"({"cmd":"get_usuario"}
{"cmd":"update_usuario","args":{"input":["Ana Lima","1990-04-12","(51) 9","a@b.c",null]}}
)");
  ASSERT_EQ(second.status, 0);
  ASSERT_EQ(second.lines.size(), 2u);
  // A copy is edited step by step, so the comparisons cover the whole object. An update that also
  // reset the sent flag or the creation stamp would fail here.
  Json expected = created;
  expected["email_enviado"] = true;
  EXPECT_EQ(second.lines[0], Json({{"ok", expected}}));
  expected["nome"] = "Ana Lima";
  expected["foto"] = nullptr;
  EXPECT_EQ(second.lines[1], Json({{"ok", expected}}));

  // The local wipe takes the profile with it; a new one can be made and
  // survives the next start-up.
  auto third = run_exec(dir, "2026-03-07T09:00:00Z", R"({"cmd":"delete_local_account_data"}
{"cmd":"get_usuario"}
{"cmd":"create_usuario","args":{"input":{"nome":"Bia","nascimento":"2000-01-01","celular":"","email":"bia@b.c"}}}
)");
  ASSERT_EQ(third.status, 0);
  ASSERT_EQ(third.lines.size(), 3u);
  EXPECT_EQ(third.lines[0], Json({{"ok", nullptr}}));
  EXPECT_EQ(third.lines[1], Json({{"ok", nullptr}}));
  const Json& fresh = third.lines[2]["ok"];
  EXPECT_EQ(fresh["nome"], "Bia");
  // The new profile must not inherit the sent flag that was true on the wiped one.
  EXPECT_EQ(fresh["email_enviado"], false);
  EXPECT_TRUE(fresh["data_cadastro"].get<std::string>().starts_with("2026-03-07T09:00:"));
  auto fourth = run_exec(dir, "2026-03-08T09:00:00Z", "{\"cmd\":\"get_usuario\"}\n");
  ASSERT_EQ(fourth.status, 0);
  ASSERT_EQ(fourth.lines.size(), 1u);
  EXPECT_EQ(fourth.lines[0], Json({{"ok", fresh}}));

  std::filesystem::remove_all(dir);
}

}  // namespace
