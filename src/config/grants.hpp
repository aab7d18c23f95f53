#pragma once
// Which commands of the shell's services the interface's windows may call:
// the grant list, its resolution into the command table, and the lookup the
// call check runs.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/permissions.hpp"
#include "support/error.hpp"

namespace morva::config {

// A window or web-view label pattern: "*" stands for any run of characters;
// everything else matches itself, case-sensitively, over the whole label.
class LabelPattern {
 public:
  explicit LabelPattern(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  bool matches(std::string_view label) const;
  friend bool operator==(const LabelPattern&, const LabelPattern&) = default;

 private:
  std::string text_;
};

// Whole-text wildcard match: "*" is any run of characters ("/" included).
bool wildcard_match(std::string_view pattern, std::string_view text);

// Where the calling page comes from: the interface's own pages, or a remote address.
struct CallOrigin {
  bool local = true;
  std::string url;  // the page's address when remote
};

struct GrantOrigin {
  bool local = true;
  std::string url_pattern;  // for a remote grant
  bool matches(const CallOrigin& call) const;
  friend bool operator==(const GrantOrigin&, const GrantOrigin&) = default;
};

struct CommandGrant {
  GrantOrigin origin;
  std::vector<LabelPattern> window_patterns;
  std::vector<LabelPattern> webview_patterns;
  std::optional<int64_t> scope_key;
  friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

// Command key ("plugin:window|close") to its grants, keys in byte order.
using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct CommandGrantTable {
  GrantMap allowed;
  GrantMap denied;
};

struct ResolvedGrants {
  CommandGrantTable grants;
  std::map<int64_t, ScopeSet> command_scopes;
  std::map<std::string, ScopeSet, std::less<>> service_scopes;  // by service name ("opener")
};

// The permissions both windows of the interface hold, by name across catalogues.
std::span<const std::string_view> granted_permissions();
// The window labels every grant names.
std::span<const std::string_view> granted_window_labels();

// Resolves permission identifiers ("core:default", "dialog:allow-open") into
// command grants for the given windows, calls from local pages only. Fails on
// an identifier that names nothing.
Result<ResolvedGrants> resolve_grants(const CatalogueMap& catalogues,
                                      std::span<const std::string_view> identifiers,
                                      std::span<const std::string_view> window_labels);

struct PermissionAuthority {
  CatalogueMap catalogues;
  CommandGrantTable grants;
  std::map<int64_t, ScopeSet> command_scopes;
  std::map<std::string, ScopeSet, std::less<>> service_scopes;
  // Program commands stay outside the grant table; their own rule is below.
  bool program_commands_restricted = false;

  // The grants of `command` (looked up verbatim) that match the caller; none
  // when a denial matches or nothing is granted.
  std::optional<std::vector<CommandGrant>> find_command_grants(std::string_view command,
                                                               std::string_view window_label,
                                                               std::string_view webview_label,
                                                               const CallOrigin& origin) const;
};

// Built once from the compiled-in data; read-only afterwards, so concurrent
// checks need no lock.
const PermissionAuthority& permission_authority();
PermissionAuthority build_permission_authority();

// Program commands (no "plugin:" prefix) are accepted only from the
// interface's own pages in this window; the sign-in window gets no bridge.
inline constexpr std::string_view kProgramCommandWindow = "main";
bool program_command_allowed(std::string_view window_label, const CallOrigin& origin);

// "Command {command} not allowed by ACL".
std::string acl_refusal(std::string_view command);

}  // namespace morva::config
