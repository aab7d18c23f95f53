#pragma once
// Who the application is, where its interface comes from, how it is packaged
// and which windows it opens: compiled-in constants, never read from disk.
#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/url.hpp"
#include "config/window_settings.hpp"

namespace morva::config {

inline constexpr std::string_view kProductName = "Morva";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kIdentifier = "com.quendalsoft.morva";

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre_release;  // empty: none
  std::string build;        // empty: none

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct BuildSettings {
  Url dev_url;
  std::string frontend_dist;
};

struct PackagingSettings {
  std::vector<std::string> icons;
};

struct ApplicationSettings {
  std::vector<WindowSettings> windows;
  std::optional<std::string> csp;      // none: no content-security policy from here
  std::optional<std::string> dev_csp;  // none either while developing
};

struct AppDescription {
  std::string product_name;
  std::string version;
  std::string identifier;
  BuildSettings build;
  PackagingSettings packaging;
  ApplicationSettings app;
  std::map<std::string, nlohmann::json>
      service_settings;  // empty: every service keeps its defaults
};

struct PackageIdentity {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// 16 x 16 pixels, RGBA row by row from the top.
inline constexpr int kIconSize = 16;
struct IconView {
  std::span<const uint8_t> rgba;
  int width = kIconSize;
  int height = kIconSize;
};

AppDescription app_description();
PackageIdentity package_identity();
IconView default_window_icon();

}  // namespace morva::config
