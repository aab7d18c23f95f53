#include "config/app_description.hpp"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace morva::config {
namespace {

constexpr std::string_view kDevUrl = "http://localhost:1420/";
constexpr std::string_view kFrontendDist = "../dist";

// The product's small icon: a dark navy rounded square with a green rising
// curve. Drawn once at compile time so the bytes are constant data.
constexpr std::array<uint8_t, kIconSize * kIconSize * 4> draw_icon() {
  std::array<uint8_t, kIconSize * kIconSize * 4> px{};
  constexpr uint8_t navy[4] = {0x12, 0x1d, 0x3b, 0xff};
  constexpr uint8_t green[4] = {0x2e, 0xcc, 0x71, 0xff};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      uint8_t* p = &px[size_t((y * kIconSize + x) * 4)];
      int dx = x < 8 ? x : 15 - x;
      int dy = y < 8 ? y : 15 - y;
      bool corner = dx == 0 && dy == 0;
      bool soft = (dx == 0 && dy == 1) || (dx == 1 && dy == 0);
      if (corner) continue;  // fully transparent
      // Curve: the lower-right quarter of a circle centred at (3, 3) in
      // doubled coordinates, radius 9, about one and a half pixels thick.
      int cx = 2 * x + 1 - 6, cy = 2 * y + 1 - 6;
      int d2 = cx * cx + cy * cy;
      bool mark = x >= 3 && y >= 3 && x <= 12 && y <= 12 && d2 >= 15 * 15 && d2 <= 19 * 19;
      const uint8_t* c = mark ? green : navy;
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = soft ? 0x80 : 0xff;
    }
  }
  return px;
}

constexpr auto kIconPixels = draw_icon();
static_assert(kIconPixels.size() == 1024);

bool parse_u64(std::string_view s, uint64_t& out) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// Dot-separated identifiers of letters, digits and hyphens, none empty.
bool valid_identifiers(std::string_view s) {
  if (s.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    std::string_view part =
        s.substr(start, dot == std::string_view::npos ? s.size() - start : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// The compiled-in texts always parse; a failure here is a broken build, which
// ends start-up the way a failed configuration thread does.
[[noreturn]] void broken_constant(const char* what) {
  std::fprintf(stderr, "configuração interna inválida: %s\n", what);
  std::abort();
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(v.build)) return std::nullopt;
    text = text.substr(0, plus);
  }
  size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    v.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(v.pre_release)) return std::nullopt;
    text = text.substr(0, dash);
  }
  size_t d1 = text.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  size_t d2 = text.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  if (!parse_u64(text.substr(0, d1), v.major) ||
      !parse_u64(text.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_u64(text.substr(d2 + 1), v.patch))
    return std::nullopt;
  return v;
}

AppDescription app_description() {
  AppDescription d;
  d.product_name = std::string(kProductName);
  d.version = std::string(kVersion);
  d.identifier = std::string(kIdentifier);
  d.app.windows.push_back(main_window());
  auto dev = parse_url(kDevUrl);
  if (!dev) broken_constant("endereço de desenvolvimento");
  d.build.dev_url = std::move(*dev);
  d.build.frontend_dist = std::string(kFrontendDist);
  d.packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.icns", "icons/icon.ico"};
  return d;
}

PackageIdentity package_identity() {
  auto version = parse_semantic_version(kVersion);
  if (!version) broken_constant("versão");
  return PackageIdentity{std::string(kProductName), std::move(*version), "you", "Desktop app",
                         "morva-app"};
}

IconView default_window_icon() {
  return IconView{std::span<const uint8_t>(kIconPixels)};
}

}  // namespace morva::config
