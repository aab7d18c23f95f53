// The build step that packs the interface folder: what it refuses, and that
// an unchanged folder leaves the generated source alone.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// What one run of the tool left: its exit status, or -1 when it did not exit normally, and its
// output.
struct Outcome {
  int status = -1;
  std::string err;
};

// Runs the tool through the shell and waits for it. The single quotes let paths contain spaces,
// but a path must not contain a single quote itself. packed_bundle becomes the name of the
// generated function, and 2>&1 puts standard output and standard error together in err.
Outcome pack(const fs::path& folder, const fs::path& out) {
  const std::string cmd = std::string("'") + MORVA_ASSETS_TOOL + "' '" + folder.string() + "' '" +
                          out.string() + "' packed_bundle 2>&1";
  Outcome o;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 1024> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) o.err.append(buf.data(), n);
  // pclose gives a wait status, not an exit code, so it has to be unpacked before a test can
  // compare it with 0 or 1.
  int st = pclose(p);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

// Creates missing parent folders and replaces an existing file. The temporary stream closes at the
// end of the statement, so a pack() right after it reads the full text.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Gives each test its own folder, named after process and test so that parallel runs do not meet.
// The input goes in ui, and the output beside it, where it cannot be packed as input.
class AssetPack : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("morva-pack-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ui");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(AssetPack, RefusesFoldersWithoutAPageAndItsScript) {
  struct Case {
    const char* page;  // nullptr: no index.html
    const char* message;
  };
  for (const Case& c : std::initializer_list<Case>{
           {nullptr, "the folder has no index.html"},
           {"<html><body>no script</body></html>", "index.html loads no script of the folder"},
           {"<script type=\"module\" src=\"/assets/missing.js\"></script>",
            "index.html loads no script of the folder"},
       }) {
    // Clears the page of the previous case. The logo then keeps the folder from being empty, so
    // the refusal is about the page and not about a lack of files.
    fs::remove_all(dir_ / "ui");
    write(dir_ / "ui" / "logo.svg", "<svg/>");
    if (c.page) write(dir_ / "ui" / "index.html", c.page);
    Outcome o = pack(dir_ / "ui", dir_ / "out.cpp");
    EXPECT_EQ(o.status, 1) << c.message;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    // A refusal must not leave a source behind that a build could go on to compile.
    EXPECT_FALSE(fs::exists(dir_ / "out.cpp"));
  }
  Outcome o = pack(dir_ / "absent", dir_ / "out.cpp");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("not a folder"), std::string::npos) << o.err;
}

// The page loads a classic script before the module script, so a tool that simply took the first
// script as the main one would be caught by the hash check.
TEST_F(AssetPack, UnchangedFolderKeepsTheGeneratedSource) {
  write(dir_ / "ui" / "index.html",
        "<script src=\"/legacy.js\"></script><script type=\"module\" crossorigin "
        "src=\"/assets/main.js\"></script>");
  write(dir_ / "ui" / "assets" / "main.js", "console.log('main')");
  write(dir_ / "ui" / "legacy.js", "1");
  const fs::path out = dir_ / "out.cpp";
  ASSERT_EQ(pack(dir_ / "ui", out).status, 0);
  std::ostringstream text;
  text << std::ifstream(out).rdbuf();
  // Keys are paths with a leading slash; the module script is the main one.
  EXPECT_NE(text.str().find("{\"/assets/main.js\", kData"), std::string::npos);
  EXPECT_NE(text.str().find("{\"/legacy.js\", kData"), std::string::npos);
  EXPECT_NE(text.str().find("const AssetBundle& packed_bundle()"), std::string::npos);
  // The hash is the module script's, not the first script's.
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, "console.log('main')", -1);
  guchar raw[32];
  // The policy form of the hash is base64 over the 32 raw bytes, while GLib returns 64 hex digits.
  // Each pair is turned into one byte, so "1f" becomes 31.
  for (int i = 0; i < 32; ++i)
    raw[i] = static_cast<guchar>(std::stoi(std::string(digest + 2 * i, 2), nullptr, 16));
  g_free(digest);
  gchar* b64 = g_base64_encode(raw, sizeof raw);
  EXPECT_NE(text.str().find(std::string("'sha256-") + b64 + "'"), std::string::npos);
  g_free(b64);

  // The same write time means the file was not written again, even with identical text, so a build
  // that goes by time stamps has nothing to recompile.
  const auto written = fs::last_write_time(out);
  ASSERT_EQ(pack(dir_ / "ui", out).status, 0);
  EXPECT_EQ(fs::last_write_time(out), written);

  // The counterpart: a changed script must reach the output, or a tool that never rewrote an
  // existing file would pass the check above.
  write(dir_ / "ui" / "assets" / "main.js", "console.log('changed main')");
  ASSERT_EQ(pack(dir_ / "ui", out).status, 0);
  std::ostringstream again;
  again << std::ifstream(out).rdbuf();
  EXPECT_NE(again.str(), text.str());
}

}  // namespace
