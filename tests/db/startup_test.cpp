// The schema through the real start-up path: in process and through morva-exec.
#include "app/database_startup.hpp"

#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "schema_fixture.hpp"

namespace morva::testing_db {
namespace {

// Runs the start-up database path in two ways: by calling prepare_startup_database in this
// process, and by launching the MORVA_EXEC binary through the shell. Both ways must end in the
// same golden schema and write the same line, kOkLine, to stderr. The temporary folder dir_ serves
// as the data folder, with the database expected at morva/morva.db below it. The last case plants
// a file of plain text there and expects status 101.
class StartupTest : public SchemaTest {
 protected:
  void TearDown() override {
    // The data folder is process-wide, so without this reset a later test would still point at
    // this test's folder.
    db::set_data_dir("");
    SchemaTest::TearDown();
  }
  std::filesystem::path db_file() const { return dir_ / "morva" / "morva.db"; }

  struct Run {
    int status;
    std::string out;
    std::string err;
  };
  Run run_exec(const std::string& input) {
    auto in = dir_ / "in.txt", out = dir_ / "out.txt", err = dir_ / "err.txt";
    std::ofstream(in) << input;
    std::string cmd = std::string("'") + MORVA_EXEC + "' --data-dir '" + dir_.string() +
                      "' --now " + kFixedNow + " < '" + in.string() + "' > '" + out.string() +
                      "' 2> '" + err.string() + "'";
    int rc = std::system(cmd.c_str());
    auto slurp = [](const std::filesystem::path& p) {
      std::stringstream s;
      s << std::ifstream(p).rdbuf();
      return s.str();
    };
    // Without a normal exit there is no exit code to read; -1 then matches neither 0 nor 101.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(out), slurp(err)};
  }
};

TEST_F(StartupTest, FreshDataFolderGetsTheSchema) {
  db::set_data_dir(dir_);
  ::testing::internal::CaptureStderr();
  auto c = app::prepare_startup_database();
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(c.has_value()) << c.error().text;
  EXPECT_EQ(err, kOkLine);
  expect_golden_schema(*c);
  EXPECT_EQ(int_at(*c, "SELECT COUNT(*) FROM categories"), 18);
  EXPECT_TRUE(std::filesystem::exists(db_file()));
}

TEST_F(StartupTest, MorvaExecCreatesTheSchemaInAFreshFolder) {
  auto r = run_exec("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kOkLine);
  path_ = db_file().string();
  auto c = open();
  expect_golden_schema(c);
  EXPECT_EQ(text_at(c, "SELECT updated_at FROM notification_preferences"), "2026-03-15 12:00:00");
}

TEST_F(StartupTest, MorvaExecRefusesAFileThatIsNotADatabase) {
  std::filesystem::create_directories(db_file().parent_path());
  {
    // The inner block closes the stream, which flushes the text to disk before the child process
    // opens the file.
    std::ofstream f(db_file(), std::ios::binary);
    for (int i = 0; i < 200; ++i) f << "isto nao e um banco de dados ";
  }
  auto r = run_exec("{\"cmd\":\"get_accounts\"}\n");
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("Falha ao inicializar banco: file is not a database")) << r.err;
}

}  // namespace
}  // namespace morva::testing_db
