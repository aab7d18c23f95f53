/*
 * Checks how the list of granted identifiers becomes the table that answers command calls.
 * Resolving takes the catalogues, the identifiers and the window labels, expands default groups,
 * and records a separate grant each time a command key is reached. The shared authority is
 * compared with a list of keys written by hand, and altered identifier lists are then resolved to
 * see what changes. Lookups with wrong labels, origins and spellings follow, and the wildcard
 * matcher is tested by itself. The shared authority is only read; the test that adds a denial does
 * so on a copy.
 */
#include "config/grants.hpp"

#include <gtest/gtest.h>

#include <array>

namespace morva::config {
namespace {

// The command keys both windows are granted, written out by hand.
const std::vector<std::string> kGrantedKeys = {
    "plugin:app|bundle_type",
    "plugin:app|framework_version",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:dialog|open",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:notification|batch",
    "plugin:notification|cancel",
    "plugin:notification|check_permissions",
    "plugin:notification|create_channel",
    "plugin:notification|delete_channel",
    "plugin:notification|get_active",
    "plugin:notification|get_pending",
    "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels",
    "plugin:notification|notify",
    "plugin:notification|permission_state",
    "plugin:notification|register_action_types",
    "plugin:notification|register_listener",
    "plugin:notification|remove_active",
    "plugin:notification|request_permission",
    "plugin:notification|show",
    "plugin:oauth|cancel",
    "plugin:oauth|start",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:shell|open",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|create_webview_window",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|center",
    "plugin:window|close",
    "plugin:window|create",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|destroy",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|minimize",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|set_min_size",
    "plugin:window|set_size",
    // The frameless title bar's drag region.
    "plugin:window|start_dragging",
    "plugin:window|theme",
    "plugin:window|title",
    "plugin:window|toggle_maximize",
    "plugin:window|unmaximize",
};

// Returns the keys in map order, which is sorted. The hand-written list is compared with this
// directly, so a new key must be inserted there at its sorted place.
std::vector<std::string> keys_of(const GrantMap& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

// Counts grants and not keys: a key reached through two identifiers counts twice.
size_t grant_count(const GrantMap& m) {
  size_t n = 0;
  for (const auto& [k, v] : m) n += v.size();
  return n;
}

// If `drop` is not in the list, the result is the full list, so a misspelt identifier shows up
// only in the counts the caller checks.
std::vector<std::string_view> list_without(std::string_view drop) {
  std::vector<std::string_view> out;
  for (auto id : granted_permissions())
    if (id != drop) out.push_back(id);
  return out;
}

// Keeps the length and the position of the replaced identifier. `to` is stored as a view, so its
// text must outlive the returned list; the callers pass literals.
std::vector<std::string_view> list_replacing(std::string_view from, std::string_view to) {
  std::vector<std::string_view> out;
  for (auto id : granted_permissions()) out.push_back(id == from ? to : id);
  return out;
}

// For lists that are expected to resolve. A failure is recorded with its error text, and an empty
// table is returned so that the caller never dereferences an error result. The text is streamed
// only when the expectation fails, so r.error() is not read on success.
ResolvedGrants resolve(std::span<const std::string_view> ids) {
  auto r = resolve_grants(build_catalogues(), ids, granted_window_labels());
  EXPECT_TRUE(r) << r.error().text;
  return r ? std::move(*r) : ResolvedGrants{};
}

TEST(Grants, ResolvedTableEqualsTheGrantedKeys) {
  const PermissionAuthority& a = permission_authority();
  EXPECT_EQ(granted_permissions().size(), 19u);
  // Guards the hand-written list itself, so that a key lost from it is noticed apart from the
  // comparison below.
  EXPECT_EQ(kGrantedKeys.size(), 125u);
  EXPECT_EQ(keys_of(a.grants.allowed), kGrantedKeys);
  // One more than the number of keys: 124 keys have one grant each and plugin:window|is_maximized
  // has two, which makes 126.
  EXPECT_EQ(grant_count(a.grants.allowed), 126u);
  EXPECT_TRUE(a.grants.denied.empty());
  EXPECT_TRUE(a.command_scopes.empty());
  EXPECT_FALSE(a.program_commands_restricted);

  // One value serves for every key, because the whole list is resolved for the same two windows
  // and for local pages. The google-oauth pattern stands before main, and the comparison depends
  // on that order.
  const CommandGrant expected{GrantOrigin{true, ""},
                              {LabelPattern("google-oauth"), LabelPattern("main")},
                              {},
                              std::nullopt};
  for (const auto& [key, grants] : a.grants.allowed) {
    ASSERT_EQ(grants.size(), key == "plugin:window|is_maximized" ? 2u : 1u) << key;
    for (const auto& g : grants) EXPECT_EQ(g, expected) << key;
  }
}

// No default group in the list supplies start_dragging, so leaving out its own identifier removes
// the key: 125 keys become 124 and 126 grants become 125.
TEST(Grants, WithoutTheTitleBarDragTheListGivesTheBaseTable) {
  auto r = resolve(list_without("core:window:allow-start-dragging"));
  EXPECT_EQ(r.grants.allowed.size(), 124u);
  EXPECT_EQ(grant_count(r.grants.allowed), 125u);
  auto keys = kGrantedKeys;
  // std::erase keeps the remaining keys in their order, so the list is still sorted for the
  // comparison.
  std::erase(keys, "plugin:window|start_dragging");
  EXPECT_EQ(keys_of(r.grants.allowed), keys);
}

// Opener's allow-default-urls is the only catalogue entry with a scope, so no other service
// appears in this map.
TEST(Grants, ServiceScopesHoldTheOpenerUrlsOnly) {
  const auto& scopes = permission_authority().service_scopes;
  ASSERT_EQ(scopes.size(), 1u);
  const ScopeSet& opener = scopes.at("opener");
  // Both lists are present after resolving, although the catalogue entry sets only the allow side;
  // the deny list is empty and not absent.
  ASSERT_TRUE(opener.allow && opener.deny);
  EXPECT_TRUE(opener.deny->empty());
  EXPECT_EQ(nlohmann::json(*opener.allow),
            nlohmann::json::parse(
                R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
}

// Each variation starts from the real list and is compared with `base`, the keys of the unchanged
// one.
TEST(Grants, VariationsOfTheList) {
  const auto base = keys_of(permission_authority().grants.allowed);

  // is_maximized also comes through the window default group.
  auto once = resolve(list_without("core:window:allow-is-maximized"));
  // The keys alone would not show the difference: the set stays the same, and only the grants for
  // this key drop from two to one.
  EXPECT_EQ(keys_of(once.grants.allowed), base);
  EXPECT_EQ(once.grants.allowed.at("plugin:window|is_maximized").size(), 1u);

  // The shell's default group is its `allow-open` alone.
  auto shell = resolve(list_replacing("shell:allow-open", "shell:default"));
  EXPECT_EQ(keys_of(shell.grants.allowed), base);
  // An equal count shows that the group reaches plugin:shell|open exactly once, just as the single
  // identifier did.
  EXPECT_EQ(grant_count(shell.grants.allowed), 126u);

  // The dialog's default group would add `message` and `save`.
  auto dialog = resolve(list_replacing("dialog:allow-open", "dialog:default"));
  // 125 + 2 = 127: the group also contains `open`, which the replaced identifier had already
  // supplied, so it adds no key.
  EXPECT_EQ(dialog.grants.allowed.size(), base.size() + 2);
  EXPECT_TRUE(dialog.grants.allowed.contains("plugin:dialog|message"));
  EXPECT_TRUE(dialog.grants.allowed.contains("plugin:dialog|save"));

  // Order of the identifiers changes nothing.
  std::vector<std::string_view> reversed(granted_permissions().rbegin(),
                                         granted_permissions().rend());
  auto rev = resolve(reversed);
  // Whole tables are compared here, grants included. The two grants of is_maximized are equal in
  // value, so exchanging them makes no difference.
  EXPECT_EQ(rev.grants.allowed, permission_authority().grants.allowed);
}

TEST(Grants, UnknownIdentifiersAreReported) {
  // Four ways to be unknown: oauth has no default group, core:window has no such entry, no
  // catalogue is called "nothing", and a bare "default" names no catalogue.
  for (std::string_view id :
       {"oauth:default", "core:window:allow-fly", "nothing:default", "default"}) {
    // With a list of one, the error can only come from this identifier.
    std::array<std::string_view, 1> one{id};
    auto r = resolve_grants(build_catalogues(), one, granted_window_labels());
    ASSERT_FALSE(r) << id;
    EXPECT_TRUE(r.error().text.starts_with("permissão desconhecida")) << r.error().text;
  }
}

TEST(Grants, FindCommandGrantsMatchesWholeLabelsAndOrigin) {
  const PermissionAuthority& a = permission_authority();
  const CallOrigin local{true, ""};
  // A lookup returns all the matching grants of a key and not just the first, hence two here.
  auto both = a.find_command_grants("plugin:window|is_maximized", "main", "main", local);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->size(), 2u);
  // The pattern has to cover the whole label, so "main" does not match "main2".
  EXPECT_FALSE(a.find_command_grants("plugin:window|is_maximized", "main2", "main2", local));
  // Label and key are right, but the grants are made for local pages, so a remote origin finds
  // nothing.
  EXPECT_FALSE(a.find_command_grants("plugin:window|close", "main", "main",
                                     CallOrigin{false, "https://x.test/"}));
  EXPECT_FALSE(a.find_command_grants("plugin:window|close ", "main", "main", local));

  // A denial wins over a grant for the same origin.
  PermissionAuthority copy = a;
  // The denial repeats the existing grant, so it covers the same windows and origin. The allowed
  // entry stays in place, which leaves the denial as the only possible reason for the empty
  // lookup.
  copy.grants.denied["plugin:window|close"].push_back(
      a.grants.allowed.at("plugin:window|close")[0]);
  EXPECT_FALSE(copy.find_command_grants("plugin:window|close", "main", "main", local));
}

TEST(Grants, WildcardMatching) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // A pattern without "*" must equal the text, including case. A star takes any run of characters,
  // "/" included, or none at all. In "a*b*c" against "aXbYbc" the first star can take "X" and the
  // second "Yb". "a*b" fails on "a/x/bc" because the final "c" is left over: the match must reach
  // the end of the text.
  for (const Case& c :
       {Case{"main", "main", true}, Case{"main", "Main", false}, Case{"main", "main2", false},
        Case{"main", "mai", false}, Case{"*", "", true}, Case{"win-*", "win-1", true},
        Case{"a*b*c", "aXbYbc", true}, Case{"a*b", "a/x/b", true}, Case{"a*b", "a/x/bc", false},
        Case{"https://*", "https://", true}, Case{"https://*", "xhttps://a", false}})
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

}  // namespace
}  // namespace morva::config
