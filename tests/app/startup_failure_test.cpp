// The real program on broken data folders: each database step's failure ends
// start-up with its report line on standard error and status 101, before any
// window (so no display is needed).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup.hpp"
#include "db/connection.hpp"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs morva with XDG_DATA_HOME set to `data` and no display; `err` holds
// what it wrote to standard error (or, with `to_out`, to standard output).
Outcome run_morva(const fs::path& data, const std::string& args = "", bool to_out = false) {
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + data.string() +
                          "' HOME='" + data.string() + "' '" + MORVA_BIN + "' " + args +
                          (to_out ? " 2>/dev/null" : " 2>&1 >/dev/null");
  Outcome out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.err.append(buf.data(), n);
  int st = pclose(p);
  out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

class StartupFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("morva-startup-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(StartupFailure, AFileWhereTheDataFolderShouldBeFailsTheOpen) {
  std::ofstream(dir_ / "morva") << "not a folder";
  Outcome o = run_morva(dir_);
  EXPECT_EQ(o.status, 101);
  EXPECT_TRUE(o.err.starts_with("Falha ao abrir banco: ")) << o.err;
  EXPECT_NE(o.err.find("code 14"), std::string::npos) << o.err;  // SQLITE_CANTOPEN
}

TEST_F(StartupFailure, AnUncreatableDataFolderFailsTheOpen) {
  // The data folder's parent is a file: neither the folder nor morva.db can exist.
  std::ofstream(dir_ / "blocked") << "x";
  Outcome o = run_morva(dir_ / "blocked" / "share");
  EXPECT_EQ(o.status, 101);
  EXPECT_TRUE(o.err.starts_with("Falha ao abrir banco: ")) << o.err;
}

TEST_F(StartupFailure, AFileThatIsNotADatabaseFailsTheSchemaStep) {
  fs::create_directories(dir_ / "morva");
  std::ofstream(dir_ / "morva" / "morva.db") << std::string(4096, 'x');
  Outcome o = run_morva(dir_);
  EXPECT_EQ(o.status, 101);
  EXPECT_TRUE(o.err.starts_with("Falha ao inicializar banco: ")) << o.err;
  EXPECT_NE(o.err.find("file is not a database"), std::string::npos) << o.err;
}

// With a good database and no display the database steps succeed and the
// shell is what fails: its own line, still 101, and the database exists.
TEST_F(StartupFailure, NoDisplayFailsTheShellAfterTheDatabaseSteps) {
  Outcome o = run_morva(dir_);
  EXPECT_EQ(o.status, 101);
  EXPECT_NE(o.err.find("Erro ao executar WebKitGTK: "), std::string::npos) << o.err;
  EXPECT_TRUE(fs::exists(dir_ / "morva" / "morva.db"));
}

// The command line: the help is printed before anything is opened, and a
// mistyped option is refused the same way; neither creates the data folder.
TEST_F(StartupFailure, HelpAndUnknownOptionsTouchNoData) {
  Outcome help = run_morva(dir_, "--help", true);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.err.starts_with("Uso: morva [opções]")) << help.err;
  EXPECT_NE(help.err.find("-h, --help"), std::string::npos) << help.err;
  EXPECT_NE(help.err.find("morva/morva.db"), std::string::npos) << help.err;
  EXPECT_EQ(run_morva(dir_, "-h", true).err, help.err);

  Outcome wrong = run_morva(dir_, "--ajuda");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_TRUE(wrong.err.starts_with("morva: opção desconhecida: --ajuda\n")) << wrong.err;
  EXPECT_NE(wrong.err.find("Uso: morva [opções]"), std::string::npos) << wrong.err;

  EXPECT_TRUE(fs::is_empty(dir_)) << "the data folder was touched";
}

// The repair and the recomputation hand back their error texts, which the
// report quotes; the repair runs first.
TEST_F(StartupFailure, RepairAndRecomputationFailuresQuoteTheirTexts) {
  struct Case {
    const char* what;
    const char* sql;
    const char* report;
  };
  const std::string block_balances =
      "CREATE TRIGGER block_balances BEFORE UPDATE ON accounts "
      "BEGIN SELECT RAISE(ABORT, 'saldos bloqueados'); END;";
  const std::string half_pair =
      "INSERT INTO transactions (id, account_id, type, amount_cents, description, date, "
      "created_at, transfer_destination_account_id, transfer_link_id, transfer_role) VALUES "
      "('L1', 'a1', 'transfer', 500, 'Envio', '2024-01-10', 'c', 'a2', 'L1', 'out');"
      "CREATE TRIGGER block_pairs BEFORE INSERT ON transactions "
      "BEGIN SELECT RAISE(ABORT, 'pares bloqueados'); END;";
  const Case cases[] = {
      {"recomputation", "", "Falha ao recalcular saldos: \"saldos bloqueados\"\n"},
      {"repair before recomputation", half_pair.c_str(),
       "Falha ao reconciliar transferencias: \"pares bloqueados\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "morva");
    ASSERT_EQ(run_morva(dir_).status, 101);  // no display: the database steps ran
    {
      auto conn = morva::db::Connection::open_path((dir_ / "morva" / "morva.db").string());
      ASSERT_TRUE(conn.has_value());
      ASSERT_TRUE(conn->batch("INSERT INTO accounts (id, name, type, created_at, updated_at) "
                              "VALUES ('a1', 'Conta', 'checking', 'c', 'u'), "
                              "('a2', 'Outra', 'checking', 'c', 'u');" +
                              block_balances + c.sql)
                      .has_value());
    }
    Outcome o = run_morva(dir_);
    EXPECT_EQ(o.status, 101);
    EXPECT_EQ(o.err, "[migration I] OK: all cards have credit_card_account_id set\n" +
                         std::string(c.report));
  }
}

TEST(StartupThread, ConfigurationIsBuiltOnItsOwnThread) {
  auto config = morva::app::build_config_on_startup_thread();
  ASSERT_EQ(config.description.app.windows.size(), 1u);
  EXPECT_EQ(config.description.app.windows[0].label, "main");
}

}  // namespace
