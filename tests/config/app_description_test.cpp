/*
 * Checks the fixed facts the program is built from: identity, build and packaging settings, the
 * package version and its parser, and the built-in window icon. The pieces are tested through
 * their own functions first, then through build_app_config, which gathers them and the permission
 * tables into one value. Expected values are literal, so a deliberate change of a setting has to
 * be repeated here.
 */
#include <gtest/gtest.h>

#include "config/app_config.hpp"

namespace morva::config {
namespace {

TEST(AppDescription, IdentityBuildAndPackaging) {
  AppDescription d = app_description();
  EXPECT_EQ(d.product_name, "Morva");
  EXPECT_EQ(d.version, "1.0.0");
  EXPECT_EQ(d.identifier, "com.quendalsoft.morva");
  EXPECT_EQ(d.build.dev_url.text(), "http://localhost:1420/");
  EXPECT_EQ(d.build.dev_url.port, 1420);
  EXPECT_EQ(d.build.frontend_dist, "../dist");
  EXPECT_EQ(d.packaging.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                         "icons/128x128@2x.png", "icons/icon.icns",
                                                         "icons/icon.ico"}));
  EXPECT_FALSE(d.app.csp);
  EXPECT_FALSE(d.app.dev_csp);
  EXPECT_TRUE(d.service_settings.empty());
  ASSERT_EQ(d.app.windows.size(), 1u);
  EXPECT_EQ(d.app.windows[0], main_window());
}

TEST(AppDescription, PackageVersionIsParsedWithoutExtraParts) {
  PackageIdentity p = package_identity();
  EXPECT_EQ(p.name, "Morva");
  EXPECT_EQ(p.version, (SemanticVersion{1, 0, 0, "", ""}));
  EXPECT_EQ(p.authors, "you");
  EXPECT_EQ(p.description.size(), 11u);
  EXPECT_EQ(p.package_name.size(), 9u);
}

TEST(AppDescription, SemanticVersionParser) {
  EXPECT_EQ(parse_semantic_version("2.10.3-beta.1+build.7"),
            (SemanticVersion{2, 10, 3, "beta.1", "build.7"}));
  // The cases cover a missing or extra number, a leading zero, an empty number, letters, and
  // nothing after "-" or "+".
  for (const char* bad : {"1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1..0", "a.b.c", "1.0.0+"})
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}

TEST(AppDescription, DefaultWindowIcon) {
  IconView icon = default_window_icon();
  // 16 x 16 pixels of four bytes each make 1024; the index arithmetic below relies on this size.
  ASSERT_EQ(icon.rgba.size(), 1024u);
  EXPECT_EQ(icon.width, 16);
  EXPECT_EQ(icon.height, 16);
  // Pixels are stored row by row and alpha is the fourth byte: (8, 8) reads index (8 * 16 + 8) * 4
  // + 3 = 547.
  auto alpha = [&](int x, int y) { return icon.rgba[size_t((y * 16 + x) * 4 + 3)]; };
  for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) EXPECT_EQ(alpha(x, y), 0);
  EXPECT_EQ(alpha(8, 8), 255);
  // Refers to the constant bytes; no copy per call.
  EXPECT_EQ(default_window_icon().rgba.data(), icon.rgba.data());
}

TEST(AppDescription, BuildAppConfigHoldsEveryPiece) {
  AppConfig c = build_app_config();
  EXPECT_EQ(c.description.identifier, "com.quendalsoft.morva");
  EXPECT_EQ(c.package.version.major, 1u);
  EXPECT_EQ(c.default_window_icon.rgba.size(), 1024u);
  EXPECT_EQ(c.authority.catalogues.size(), 15u);
  EXPECT_EQ(c.authority.grants.allowed.size(), permission_authority().grants.allowed.size());
}

}  // namespace
}  // namespace morva::config
