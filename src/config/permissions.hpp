#pragma once
// The permission catalogues of the shell's services: for each command one
// permission that allows it and one that denies it, plus a default group.
// They describe what can be granted; the call check reads the grant table.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morva::config {

struct ScopeSet {
  std::optional<std::vector<nlohmann::json>> allow;
  std::optional<std::vector<nlohmann::json>> deny;
  friend bool operator==(const ScopeSet&, const ScopeSet&) = default;
};

struct PermissionEntry {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  ScopeSet scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<uint64_t> version;
  friend bool operator==(const PermissionEntry&, const PermissionEntry&) = default;
};

struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // stored order
  friend bool operator==(const PermissionGroup&, const PermissionGroup&) = default;
};

struct PermissionCatalogue {
  std::optional<PermissionGroup> default_group;
  std::optional<nlohmann::json> scope_schema;
  std::map<std::string, PermissionEntry> entries;
  std::map<std::string, PermissionGroup> named_groups;
};

// Service key ("core", "core:window", "dialog", ...) to catalogue.
using CatalogueMap = std::map<std::string, PermissionCatalogue>;

// "set_min_size" -> "allow-set-min-size" / "deny-set-min-size".
std::string allow_identifier(std::string_view command);
std::string deny_identifier(std::string_view command);

// "core:window" -> "window"; the added services' keys stay as they are.
std::string_view service_name(std::string_view service_key);

// "plugin:window|close".
std::string command_key(std::string_view service_key, std::string_view command);

CatalogueMap build_catalogues();

}  // namespace morva::config
