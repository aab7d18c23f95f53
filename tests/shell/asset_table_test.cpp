/*
 * Compares a bundle compiled into the test with the folder it was packed from, then checks what is
 * built on it: lookup by key, decompression, the answer to a request, content types and the
 * security policy. A request goes through serve_asset, which picks an entry with its fallbacks and
 * returns the decompressed bytes with key and type. Most tests share the read-only fixture bundle;
 * the one for broken entries builds a small table by hand and so depends on the hashing and
 * probing that find uses. The fixture folder must be the one the bundle was packed from, or the
 * byte comparisons fail.
 */
#include "shell/asset_table.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace morva::shell {
// Defined in another source, so name, namespace and return type have to match that definition for
// the test to link.
const AssetBundle& fixture_asset_bundle();
}

namespace {

using namespace morva::shell;
namespace fs = std::filesystem;

const fs::path kFolder = fs::path(MORVA_FIXTURES) / "ui";

// Reads in binary mode so that the comparison is byte for byte. A file that cannot be opened gives
// an empty string.
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AssetTable, EveryFileOfTheFolderIsAnEntryThatDecompressesToItsBytes) {
  const auto& bundle = fixture_asset_bundle();
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(kFolder)) {
    if (!e.is_regular_file()) continue;
    ++files;
    // The key is the path below the folder with a leading slash and forward slashes:
    // ui/assets/fixture.js becomes /assets/fixture.js.
    const std::string key = "/" + fs::relative(e.path(), kFolder).generic_string();
    const AssetEntry* entry = bundle.find(key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(entry->key, key);
    auto bytes = decompress_asset(*entry);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(*bytes, file_bytes(e.path())) << key;
  }
  // The loop shows that no file is missing from the table; equal counts show that the table has
  // nothing beyond the files.
  EXPECT_EQ(bundle.assets.size(), files);
  EXPECT_TRUE(bundle.page_script_hashes.empty());
}

// Lookup itself does no normalizing: a missing slash, other case, a trailing space or a folder
// name finds nothing. Fallbacks belong to serve_asset alone.
TEST(AssetTable, ExactKeysOnly) {
  const auto& bundle = fixture_asset_bundle();
  for (const char* key : {"index.html", "/INDEX.html", "/index.html ", "/assets", "", "/"})
    EXPECT_EQ(bundle.find(key), nullptr) << key;
  // A table without slots has nowhere to start probing, and find must still return null.
  AssetBundle empty;
  EXPECT_EQ(empty.find("/index.html"), nullptr);
}

TEST(AssetTable, ScriptHashIsTheSha256OfTheMainScript) {
  const auto& bundle = fixture_asset_bundle();
  ASSERT_EQ(bundle.global_script_hashes.size(), 1u);
  const std::string& hash = bundle.global_script_hashes[0];
  // Two quotes, the 7 characters of "sha256-" and 44 of base64 for 32 bytes make 53. The quotes
  // are part of the stored value, since the policy takes it over as it is.
  EXPECT_EQ(hash.size(), 53u);
  const std::string script = file_bytes(kFolder / "assets" / "fixture.js");
  GChecksum* c = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(c, reinterpret_cast<const guchar*>(script.data()), script.size());
  guint8 digest[32];
  // Goes in as the size of the buffer and comes back as the length of the digest.
  gsize len = sizeof digest;
  g_checksum_get_digest(c, digest, &len);
  g_checksum_free(c);
  gchar* b64 = g_base64_encode(digest, len);
  EXPECT_EQ(hash, std::string("'sha256-") + b64 + "'");
  g_free(b64);
}

TEST(AssetTable, RequestsFallBackToThePage) {
  const auto& bundle = fixture_asset_bundle();
  const std::string page = file_bytes(kFolder / "index.html");
  struct Case {
    const char* request;
    const char* served;
  };
  // The order tried is the key itself, key + ".html", key + "/index.html" and last /index.html. So
  // /ajuda finds its own page, while /ajuda/x matches none of the first three and gets the main
  // page, as do the client-side routes.
  for (const Case& c : std::initializer_list<Case>{
           {"/", "/index.html"},
           {"", "/index.html"},
           {"/index.html", "/index.html"},
           {"/index", "/index.html"},         // key + ".html"
           {"/ajuda", "/ajuda/index.html"},   // key + "/index.html"
           {"/ajuda/", "/ajuda/index.html"},  // after the trailing slash is dropped
           {"/ajuda/x", "/index.html"},
           {"/dashboard", "/index.html"},
           {"/transactions/123", "/index.html"},
           {"/bank-logos/nubank.svg", "/bank-logos/nubank.svg"},
           {"/bank-logos/nubank.svg/", "/bank-logos/nubank.svg"},   // one trailing slash dropped
           {"/bank-logos/%6Eubank.svg", "/bank-logos/nubank.svg"},  // percent-decoded
           {"/bank-logos/itau.svg", "/index.html"},                 // a missing logo is the page
           {"/privacy-policy.md", "/privacy-policy.md"},
           {"/assets/fixture.js", "/assets/fixture.js"},
       }) {
    auto served = serve_asset(bundle, c.request);
    ASSERT_TRUE(served) << c.request;
    // The key is that of the entry served, not the requested path, which makes the fallback
    // visible.
    EXPECT_EQ(served->key, c.served) << c.request;
    // The conversion to std::string makes this compare text; two const char pointers would be
    // compared by address.
    if (std::string(c.served) == "/index.html") {
      EXPECT_EQ(served->bytes, page) << c.request;
      EXPECT_EQ(served->mime, "text/html") << c.request;
    }
  }
  EXPECT_EQ(serve_asset(bundle, "/bank-logos/nubank.svg")->bytes,
            file_bytes(kFolder / "bank-logos" / "nubank.svg"));
}

// A table whose page is broken, and one without a page: the broken entry
// counts as missing and the fallbacks go on; with no page nothing is served.
TEST(AssetTable, BrokenOrMissingEntries) {
  static const unsigned char kGarbage[] = {0x1b, 0xff, 0x00, 0x12};
  const auto& good = fixture_asset_bundle();
  const AssetEntry* logo = good.find("/bank-logos/nubank.svg");
  ASSERT_NE(logo, nullptr);
  const AssetEntry entries[] = {{"/index.html", kGarbage, sizeof kGarbage}, *logo};
  // The slots hold indexes into entries, with -1 for a free one. The count must be a power of two
  // for & 3 to act as a remainder.
  std::vector<int32_t> slots(4, -1);
  for (int32_t i = 0; i < 2; ++i) {
    // A taken slot moves the entry on to the next, wrapping at the end: if both keys hashed to 3,
    // the second would land in slot 0. Two entries in four slots leave room, so the search ends.
    size_t s = asset_key_hash(entries[i].key) & 3;
    while (slots[s] >= 0) s = (s + 1) & 3;
    slots[s] = i;
  }
  AssetBundle broken{entries, slots, {}, {}};
  EXPECT_FALSE(decompress_asset(entries[0]));
  // The last fallback is the broken page itself, so nothing is left to serve. The intact logo in
  // the same table is still found.
  EXPECT_FALSE(serve_asset(broken, "/"));
  EXPECT_FALSE(serve_asset(broken, "/dashboard"));
  ASSERT_TRUE(serve_asset(broken, "/bank-logos/nubank.svg"));

  // A stream cut short is broken too.
  const AssetEntry cut{"/x", logo->data, logo->size - 3};
  EXPECT_FALSE(decompress_asset(cut));
}

TEST(AssetTable, ContentTypeByExtension) {
  struct Case {
    const char* key;
    const char* type;
  };
  // The extension is matched without regard to case and only in the last part of the path, so the
  // dot in /dir.v2/file does not count. Without an extension the type is the generic binary one.
  for (const Case& c : std::initializer_list<Case>{
           {"/index.html", "text/html"},
           {"/assets/index-DqE7uKaC.js", "text/javascript"},
           {"/assets/index-6vlOV5La.css", "text/css"},
           {"/bank-logos/nubank.svg", "image/svg+xml"},
           {"/LOGO.SVG", "image/svg+xml"},
           {"/privacy-policy.md", "text/markdown"},
           {"/icon.png", "image/png"},
           {"/data.json", "application/json"},
           {"/font.woff2", "font/woff2"},
           {"/no-extension", "application/octet-stream"},
           {"/dir.v2/file", "application/octet-stream"},
       })
    EXPECT_EQ(mime_type_for(c.key), c.type) << c.key;
}

TEST(AssetTable, PolicyKeepsScriptsToTheOwnOriginAndTheHash) {
  const auto& bundle = fixture_asset_bundle();
  const std::string csp = content_security_policy(bundle);
  EXPECT_NE(csp.find("default-src 'self'"), std::string::npos);
  // The closing semicolon is part of the match: it proves that nothing follows the hash in this
  // directive.
  EXPECT_NE(csp.find("script-src 'self' " + bundle.global_script_hashes[0] + ";"),
            std::string::npos);
  EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
  EXPECT_NE(csp.find("frame-src 'self'"), std::string::npos);
  // No inline or evaluated script is ever allowed.
  auto script = csp.substr(csp.find("script-src"));
  // Cut at the first semicolon, so that the search below judges the script directive alone and not
  // what other directives permit. The one word covers both 'unsafe-inline' and 'unsafe-eval'.
  script = script.substr(0, script.find(';'));
  EXPECT_EQ(script.find("unsafe"), std::string::npos);
}

}  // namespace
