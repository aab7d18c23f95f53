// The user profile through the real dispatcher, on a database made by the
// real start-up in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/database_startup.hpp"
#include "command_calls.hpp"
#include "db/connection.hpp"
#include "dispatch/dispatcher.hpp"
#include "support/clock.hpp"

using namespace morva;
using dispatch::Json;

namespace {

// Fixture that gives each test a fresh database in its own temporary folder. SetUp points the data
// directory there, sets the clock and runs the start-up; the tests then go through ok, error and
// call, and through sql when a row needs a state the commands do not write.
class UserProfile : public ::testing::Test, protected morva::testing::CommandCalls {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "morva-user-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and
    // tmpl holds the real folder name only after this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // The data directory and the clock must both be set before the start-up below, which opens the
    // database and may stamp what it writes.
    db::set_data_dir(dir_);
    clock::set_start(*clock::parse_rfc3339("2026-03-05T12:00:00Z"));
    auto c = app::prepare_startup_database();
    ASSERT_TRUE(c) << c.error().text;
    startup_ = std::move(*c);
  }
  void TearDown() override {
    // The start-up connection is replaced by an empty one before the folder goes, so that no open
    // handle is left on a deleted file. The clock and the data directory are process-wide, hence
    // the resets for later tests.
    startup_ = db::Connection();
    clock::reset();
    db::set_data_dir({});
    std::filesystem::remove_all(dir_);
  }

  // Writes straight to the table, as another tool might.
  void sql(const std::string& text) {
    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // runs on.
    auto c = db::open_connection();
    ASSERT_TRUE(c) << c.error().text;
    auto r = c->batch(text);
    ASSERT_TRUE(r) << r.error().text;
  }

  // Wraps the fields as the command's single argument, {"input": fields}. Arrays, strings and null
  // pass through too, which the refusal test relies on.
  static Json input(Json fields) { return Json{{"input", std::move(fields)}}; }
  // A complete, valid profile, built anew on each call so that a test can change or erase members
  // without touching another's copy.
  static Json ana() {
    return {{"nome", "Ana Souza"},
            {"nascimento", "1990-04-12"},
            {"celular", "(51) 99999-0000"},
            {"email", "ana@example.com"},
            {"foto", "data:image/png;base64,AAAA"}};
  }

  std::filesystem::path dir_;
  db::Connection startup_;
};

TEST_F(UserProfile, CreateReadAndRefuseASecondProfile) {
  EXPECT_TRUE(ok("get_usuario").is_null());

  auto created = ok("create_usuario", input(ana()));
  // Fields in the record's order, flags false, stamped by the clock in UTC.
  auto body = call("get_usuario").body;
  // Member order shows only in the raw body, since lookups by key say nothing about it. Position 0
  // means the reply opens with id and nome.
  EXPECT_EQ(body.find("{\"id\":1,\"nome\":"), 0u) << body;
  EXPECT_LT(body.find("\"data_cadastro\""), body.find("\"primeiro_acesso\""));
  EXPECT_LT(body.find("\"primeiro_acesso\""), body.find("\"email_enviado\""));
  EXPECT_EQ(created["id"], 1);
  EXPECT_EQ(created["nome"], "Ana Souza");
  EXPECT_EQ(created["nascimento"], "1990-04-12");
  EXPECT_EQ(created["celular"], "(51) 99999-0000");
  EXPECT_EQ(created["email"], "ana@example.com");
  EXPECT_EQ(created["foto"], "data:image/png;base64,AAAA");
  EXPECT_EQ(created["primeiro_acesso"], false);
  EXPECT_EQ(created["email_enviado"], false);
  std::string stamp = created["data_cadastro"];
  auto t = clock::parse_rfc3339(stamp);
  ASSERT_TRUE(t) << stamp;
  auto start = *clock::parse_rfc3339("2026-03-05T12:00:00Z");
  EXPECT_GE(*t, start);
  // The stamp is held to a one-minute window rather than one instant, leaving room for a clock
  // that runs on from its start.
  EXPECT_LT(*t, start + std::chrono::minutes(1));
  EXPECT_TRUE(stamp.ends_with("+00:00")) << stamp;

  EXPECT_EQ(ok("get_usuario"), created);

  // No create-or-replace: SQLite's own text, and the first profile stays.
  auto other = ana();
  other["nome"] = "Outra Pessoa";
  // A profile has id 1, so a second insert collides on the key. The changed name would reveal an
  // overwrite in the read that follows.
  EXPECT_EQ(error("create_usuario", input(other)), "UNIQUE constraint failed: usuario.id");
  EXPECT_EQ(ok("get_usuario"), created);
}

TEST_F(UserProfile, PhotoAndEmptyTextsAreStoredAsSent) {
  struct Case {
    const char* what;
    Json fields;
    Json foto;  // expected
  };
  Json no_foto = ana();
  no_foto.erase("foto");
  Json null_foto = ana();
  null_foto["foto"] = nullptr;
  Json empty_foto = ana();
  empty_foto["foto"] = "";
  Json empty_texts = {
      {"nome", ""}, {"nascimento", ""}, {"celular", ""}, {"email", ""}, {"foto", " x "}};
  Json extra = ana();
  // Members the caller may not choose: the reply must still have id 1 and primeiro_acesso false,
  // not 7 and true.
  extra["id"] = 7;
  extra["primeiro_acesso"] = true;
  Case cases[] = {
      {"foto missing", no_foto, nullptr},
      {"foto null", null_foto, nullptr},
      {"foto empty", empty_foto, ""},
      {"empty texts, untrimmed foto", empty_texts, " x "},
      {"unknown members ignored", extra, ana()["foto"]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // There is room for one profile, so the previous case's row has to go before the next create.
    sql("DELETE FROM usuario");
    auto created = ok("create_usuario", input(c.fields));
    // Missing and null both come back as null, while an empty string stays an empty string and " x
    // " keeps its blanks.
    EXPECT_EQ(created["foto"], c.foto);
    EXPECT_EQ(created["nome"], c.fields["nome"]);
    EXPECT_EQ(created["id"], 1);
    EXPECT_EQ(created["primeiro_acesso"], false);
    EXPECT_EQ(ok("get_usuario"), created);
  }
}

TEST_F(UserProfile, UpdateReplacesPersonalFieldsOnly) {
  auto created = ok("create_usuario", input(ana()));
  // Sets the flag to true first; otherwise the later check could not tell an update that keeps it
  // from one that resets it.
  ASSERT_TRUE(ok("marcar_email_enviado").is_null());

  Json changed = {{"nome", "Ana S. Lima"},
                  {"nascimento", "12/04/1990"},
                  {"celular", ""},
                  {"email", "ana@lima.dev"}};
  auto updated = ok("update_usuario", input(changed));
  EXPECT_EQ(updated["nome"], "Ana S. Lima");
  // The birth date is kept as free text: a day-first form is accepted and not rewritten.
  EXPECT_EQ(updated["nascimento"], "12/04/1990");
  EXPECT_EQ(updated["celular"], "");
  EXPECT_EQ(updated["email"], "ana@lima.dev");
  EXPECT_TRUE(updated["foto"].is_null()) << "a missing foto removes the stored photo";
  EXPECT_EQ(updated["data_cadastro"], created["data_cadastro"]);
  EXPECT_EQ(updated["primeiro_acesso"], false);
  EXPECT_EQ(updated["email_enviado"], true);
  EXPECT_EQ(ok("get_usuario"), updated);

  // The array form, photo back.
  auto again =
      ok("update_usuario", input(Json::array({"Ana", "1990-04-12", "1", "a@b.c", "foto"})));
  // The array form is read by position: nome, nascimento, celular, email, foto.
  EXPECT_EQ(again["foto"], "foto");
  EXPECT_EQ(again["nome"], "Ana");
}

TEST_F(UserProfile, WithoutAProfileUpdateFailsAndNothingIsCreated) {
  EXPECT_EQ(error("update_usuario", input(ana())), "Query returned no rows");
  EXPECT_TRUE(ok("get_usuario").is_null());
  // Unlike the update, marking succeeds with null when there is no row to mark, and it must not
  // create one.
  EXPECT_TRUE(ok("marcar_email_enviado").is_null());
  EXPECT_TRUE(ok("get_usuario").is_null());

  // The profile created afterwards starts with the e-mail not sent.
  EXPECT_EQ(ok("create_usuario", input(ana()))["email_enviado"], false);
  EXPECT_EQ(ok("get_usuario")["email_enviado"], false);
}

TEST_F(UserProfile, TheLocalWipeRemovesTheProfileAndANewOneCanBeMade) {
  ok("create_usuario", input(ana()));
  ok("marcar_email_enviado");
  EXPECT_TRUE(ok("delete_local_account_data").is_null());
  EXPECT_TRUE(ok("get_usuario").is_null());
  EXPECT_EQ(error("update_usuario", input(ana())), "Query returned no rows");

  // A new profile starts over: nothing of the old one is left behind.
  auto other = ana();
  // The new profile differs where leftovers would show: the old one had another name, a photo and
  // the e-mail flag set.
  other["nome"] = "Bia Lima";
  other.erase("foto");
  auto created = ok("create_usuario", input(other));
  EXPECT_EQ(created["nome"], "Bia Lima");
  EXPECT_TRUE(created["foto"].is_null());
  EXPECT_EQ(created["email_enviado"], false);
  EXPECT_EQ(ok("get_usuario"), created);
}

TEST_F(UserProfile, MarkingTheWelcomeEmailIsIdempotent) {
  ok("create_usuario", input(ana()));
  EXPECT_TRUE(ok("marcar_email_enviado").is_null());
  // The second call finds the flag already set and must give the same null reply, leaving
  // primeiro_acesso alone.
  EXPECT_TRUE(ok("marcar_email_enviado").is_null());
  auto u = ok("get_usuario");
  EXPECT_EQ(u["email_enviado"], true);
  EXPECT_EQ(u["primeiro_acesso"], false);
}

TEST_F(UserProfile, StoredFlagsAreTrueOnlyForExactlyOne) {
  ok("create_usuario", input(ana()));
  struct Case {
    const char* stored;
    bool expected;
  };
  // 4294967297 is 1 in its low 32 bits: it must still read false.
  Case cases[] = {{"1", true}, {"0", false}, {"2", false}, {"-1", false}, {"4294967297", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The value goes in as a bare SQL number, into both flags at once. Each case overwrites the
    // last on the same row, so no new profile is needed.
    sql(std::string("UPDATE usuario SET email_enviado = ") + c.stored +
        ", primeiro_acesso = " + c.stored);
    auto u = ok("get_usuario");
    EXPECT_EQ(u["email_enviado"], c.expected);
    EXPECT_EQ(u["primeiro_acesso"], c.expected);
  }
}

TEST_F(UserProfile, UnreadableColumnIsAnErrorAndTheUpdateStays) {
  ok("create_usuario", input(ana()));
  sql("UPDATE usuario SET data_cadastro = X'00'");
  // Columns count from 0 in the record's order: id is 0, nome 1, foto 5, data_cadastro 6. A blob
  // there cannot be read as text.
  EXPECT_EQ(error("get_usuario"), "Invalid column type Blob at index: 6, name: data_cadastro");

  auto changed = ana();
  changed["nome"] = "Nome Novo";
  // The update does not send data_cadastro, so this error comes from reading the row back after
  // the write. An error reply therefore does not mean that nothing changed.
  EXPECT_EQ(error("update_usuario", input(changed)),
            "Invalid column type Blob at index: 6, name: data_cadastro");
  auto c = db::open_connection();
  ASSERT_TRUE(c);
  // Selects nome alone, because get_usuario would fail on the blob again and hide whether the new
  // name was stored.
  auto nome = c->query_one("SELECT nome FROM usuario WHERE id = 1",
                           [](const db::Row& r) { return r.text(0); });
  ASSERT_TRUE(nome) << nome.error().text;
  EXPECT_EQ(*nome, "Nome Novo");
}

TEST_F(UserProfile, RefusedInputsNameTheArgumentAndChangeNothing) {
  struct Case {
    Json args;
    // The text after the common prefix, with {cmd} and {rec} standing for the command and its
    // input record, so one list serves both commands.
    std::string reason;
  };
  Json no_nome = ana();
  no_nome.erase("nome");
  Json no_email = ana();
  no_email.erase("email");
  Json foto_number = ana();
  foto_number["foto"] = 5;
  Json celular_null = ana();
  celular_null["celular"] = nullptr;
  std::vector<Case> cases = {
      {Json::object(), "command {cmd} missing required key input"},
      {input(nullptr), "invalid type: null, expected struct {rec}"},
      {input("Ana"), "invalid type: string \"Ana\", expected struct {rec}"},
      {input(no_nome), "missing field `nome`"},
      {input(no_email), "missing field `email`"},
      {input(foto_number), "invalid type: integer `5`, expected a string"},
      {input(celular_null), "invalid type: null, expected a string"},
      {input(Json::array({"Ana", "1990-04-12", "", ""})),
       "invalid length 4, expected struct {rec} with 5 elements"},
      {input(Json::array({"Ana", "1990-04-12", "", "", nullptr, "x"})),
       "invalid length 6, expected fewer elements in array"},
      {input(Json::array({"Ana", 1990, "", "", nullptr})),
       "invalid type: integer `1990`, expected a string"},
  };
  auto fill = [](std::string s, const std::string& cmd, const std::string& rec) {
    // For create_usuario, "expected struct {rec}" becomes "expected struct CreateUsuarioInput". A
    // reason without a placeholder is left as it is, and one occurrence of each is replaced.
    for (auto [from, to] : {std::pair<std::string, std::string>{"{cmd}", cmd}, {"{rec}", rec}})
      if (auto p = s.find(from); p != std::string::npos) s.replace(p, from.size(), to);
    return s;
  };
  for (auto [cmd, rec] : {std::pair{"create_usuario", "CreateUsuarioInput"},
                          {"update_usuario", "UpdateUsuarioInput"}}) {
    // No profile exists here, yet update_usuario must report the bad argument and not "Query
    // returned no rows": arguments are checked before the row is looked for.
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(cmd) + " " + c.args.dump());
      EXPECT_EQ(error(cmd, c.args), "invalid args `input` for command `" + std::string(cmd) +
                                        "`: " + fill(c.reason, cmd, rec));
    }
  }
  EXPECT_TRUE(ok("get_usuario").is_null());

  // Five elements with a null photo is the array form's profile without a photo.
  auto created = ok("create_usuario", input(Json::array({"Ana", "1990-04-12", "", "", nullptr})));
  EXPECT_TRUE(created["foto"].is_null());
  EXPECT_EQ(ok("get_usuario"), created);
}

}  // namespace
