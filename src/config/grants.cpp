/*
 * Turns the compiled-in permission names into per-command grants and answers, for a given call,
 * whether one applies. build_permission_authority loads the catalogues, resolve_grants runs the
 * names through a Resolver, and the resulting allowed commands, denied commands and service scopes
 * are kept in the authority. find_command_grants then looks a command up there, denials before
 * grants, by page origin and window label. permission_authority shares one instance, while program
 * commands skip these tables and go through program_command_allowed.
 */
#include "config/grants.hpp"

#include <cstdio>
#include <cstdlib>

namespace morva::config {
namespace {

// Every window of the interface holds this one list.
constexpr std::string_view kGrantedPermissions[] = {
    "core:default",
    "core:window:allow-center",
    "core:window:allow-close",
    "core:window:allow-create",
    "core:window:allow-destroy",
    "core:window:allow-minimize",
    "core:window:allow-set-min-size",
    "core:window:allow-set-size",
    "core:window:allow-toggle-maximize",
    "core:window:allow-unmaximize",
    "core:window:allow-is-maximized",
    "core:webview:allow-create-webview-window",
    "dialog:allow-open",
    "notification:default",
    "oauth:allow-start",
    "oauth:allow-cancel",
    "opener:default",
    "shell:allow-open",
    // The frameless main window moves when its title bar is dragged.
    "core:window:allow-start-dragging",
};

constexpr std::string_view kGrantedWindows[] = {"google-oauth", "main"};

struct Resolver {
  const CatalogueMap& catalogues;
  std::vector<LabelPattern> windows;
  ResolvedGrants out;

  // Copies the window list as it stands and sets the origin to local, so pages from elsewhere
  // match none of these grants, even inside a listed window.
  CommandGrant grant() const {
    return CommandGrant{GrantOrigin{true, ""}, windows, {}, std::nullopt};
  }

  Result<void> entry(std::string_view service_key, const PermissionEntry& e) {
    bool has_scope = e.scope.allow || e.scope.deny;
    // A scope is filed under the whole service, not on a grant, so an entry that also allows
    // commands is refused.
    if (has_scope && !e.commands_allowed.empty())
      return fail("permissão com comandos e escopo não é suportada: " + e.identifier);
    for (const auto& c : e.commands_allowed)
      out.grants.allowed[command_key(service_key, c)].push_back(grant());
    for (const auto& c : e.commands_denied)
      out.grants.denied[command_key(service_key, c)].push_back(grant());
    if (has_scope) {
      auto [it, fresh] = out.service_scopes.try_emplace(std::string(service_name(service_key)));
      ScopeSet& set = it->second;
      // Both lists start present but empty, so the inserts below can dereference either one; later
      // entries of the same service append to them.
      if (fresh) set = ScopeSet{std::vector<nlohmann::json>{}, std::vector<nlohmann::json>{}};
      if (e.scope.allow)
        set.allow->insert(set.allow->end(), e.scope.allow->begin(), e.scope.allow->end());
      if (e.scope.deny)
        set.deny->insert(set.deny->end(), e.scope.deny->begin(), e.scope.deny->end());
    }
    return {};
  }

  // "key:id": the catalogue's default group, or one of its entries.
  Result<void> identifier(std::string_view full) {
    // Splits at the last colon because keys can contain one: "core:window:allow-center" gives key
    // "core:window" and id "allow-center".
    size_t colon = full.rfind(':');
    if (colon == std::string_view::npos)
      return fail("permissão desconhecida: " + std::string(full));
    std::string_view key = full.substr(0, colon), id = full.substr(colon + 1);
    auto cat = catalogues.find(std::string(key));
    if (cat == catalogues.end()) return fail("permissão desconhecida: " + std::string(full));
    const PermissionCatalogue& c = cat->second;
    if (id == "default") {
      if (!c.default_group) return fail("permissão desconhecida: " + std::string(full));
      for (const std::string& member : c.default_group->members) {
        // A prefixed member names another catalogue's group.
        if (member.find(':') != std::string::npos) {
          // Recurses, so default groups must not refer back to each other in a cycle.
          MORVA_CHECK(identifier(member));
          continue;
        }
        auto e = c.entries.find(member);
        if (e == c.entries.end())
          return fail("permissão desconhecida: " + std::string(key) + ":" + member);
        MORVA_CHECK(entry(key, e->second));
      }
      return {};
    }
    auto e = c.entries.find(std::string(id));
    if (e == c.entries.end()) return fail("permissão desconhecida: " + std::string(full));
    return entry(key, e->second);
  }
};

}  // namespace

// Only "*" is special and stands for any run of characters, even an empty one; the pattern has to
// cover the whole text.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  // Greedy match with backtracking to the last "*".
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last "*" take one more character and retries: "a*c" on "abcc" first pairs c with
      // the third character, then backs up and ends on the fourth.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool LabelPattern::matches(std::string_view label) const {
  return wildcard_match(text_, label);
}

// Local grants and URL grants never cross: the pattern is tested only for calls that aren't local.
bool GrantOrigin::matches(const CallOrigin& call) const {
  if (local) return call.local;
  return !call.local && wildcard_match(url_pattern, call.url);
}

std::span<const std::string_view> granted_permissions() {
  return kGrantedPermissions;
}
std::span<const std::string_view> granted_window_labels() {
  return kGrantedWindows;
}

Result<ResolvedGrants> resolve_grants(const CatalogueMap& catalogues,
                                      std::span<const std::string_view> identifiers,
                                      std::span<const std::string_view> window_labels) {
  Resolver r{catalogues, {}, {}};
  // Filled before any identifier is resolved, since each grant takes its own copy of this list.
  for (std::string_view label : window_labels) r.windows.emplace_back(std::string(label));
  for (std::string_view id : identifiers) MORVA_CHECK(r.identifier(id));
  return std::move(r.out);
}

// Returns nullopt rather than an empty list when nothing applies. An allowed grant needs its
// origin plus one label pattern, webview or window, to match.
std::optional<std::vector<CommandGrant>> PermissionAuthority::find_command_grants(
    std::string_view command, std::string_view window_label, std::string_view webview_label,
    const CallOrigin& origin) const {
  auto matches = [&](const CommandGrant& g) {
    if (!g.origin.matches(origin)) return false;
    for (const auto& p : g.webview_patterns)
      if (p.matches(webview_label)) return true;
    for (const auto& p : g.window_patterns)
      if (p.matches(window_label)) return true;
    return false;
  };
  // Denials are checked first and by origin alone, so one blocks the command whatever the window
  // label.
  if (auto d = grants.denied.find(command); d != grants.denied.end())
    for (const auto& g : d->second)
      if (g.origin.matches(origin)) return std::nullopt;
  auto a = grants.allowed.find(command);
  if (a == grants.allowed.end()) return std::nullopt;
  std::vector<CommandGrant> found;
  for (const auto& g : a->second)
    if (matches(g)) found.push_back(g);
  if (found.empty()) return std::nullopt;
  return found;
}

PermissionAuthority build_permission_authority() {
  PermissionAuthority a;
  a.catalogues = build_catalogues();
  auto resolved = resolve_grants(a.catalogues, granted_permissions(), granted_window_labels());
  if (!resolved) {
    // Compiled-in data that does not resolve is a broken build.
    std::fprintf(stderr, "configuração interna inválida: %s\n", resolved.error().text.c_str());
    std::abort();
  }
  a.grants = std::move(resolved->grants);
  a.command_scopes = std::move(resolved->command_scopes);
  a.service_scopes = std::move(resolved->service_scopes);
  a.program_commands_restricted = false;
  return a;
}

const PermissionAuthority& permission_authority() {
  // Built on the first call, once even when threads race, so later calls pay only for the lookup.
  static const PermissionAuthority authority = build_permission_authority();
  return authority;
}

// Compares the label exactly, without wildcards.
bool program_command_allowed(std::string_view window_label, const CallOrigin& origin) {
  return origin.local && window_label == kProgramCommandWindow;
}

std::string acl_refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace morva::config
