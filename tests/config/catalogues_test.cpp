/*
 * Checks the permission catalogues, which give each service key its allow and deny entries and,
 * for all but "oauth", a default group that names members. The tests fix the counts, tie every
 * identifier to the command it allows or denies with the exceptions spelled out, and then look at
 * order and at the command keys made from catalogue names. All of them read one map that is built
 * on first use and not changed afterwards. Two orders matter: entries are sorted by identifier,
 * while group members keep the order in which they were listed.
 */
#include <gtest/gtest.h>

#include "config/permissions.hpp"

namespace morva::config {
namespace {

// The static is built by the first call and lives until the program ends, so references taken from
// it stay valid throughout a test.
const CatalogueMap& catalogues() {
  static const CatalogueMap map = build_catalogues();
  return map;
}

// The catalogue must exist and have a default group, so "oauth" cannot be passed here.
std::vector<std::string> members(std::string_view key) {
  return catalogues().at(std::string(key)).default_group->members;
}

// The commands a catalogue's default group allows, in stored order.
std::vector<std::string> default_commands(std::string_view key) {
  // Members are looked up among the entries of the same catalogue. That rules out "core", whose
  // members name the default groups of other catalogues and which has no entries of its own.
  const PermissionCatalogue& c = catalogues().at(std::string(key));
  std::vector<std::string> out;
  for (const auto& m : c.default_group->members)
    for (const auto& cmd : c.entries.at(m).commands_allowed) out.push_back(cmd);
  return out;
}

TEST(Catalogues, KeysCountsAndGroups) {
  struct Row {
    const char* key;
    size_t entries;
    int group;  // -1: no default group
  };
  // Rows must stand in the map's key order, because the loop pairs them with catalogues by
  // position and not by name. Opener's count is odd because allow-default-urls has no deny
  // counterpart.
  const Row rows[] = {{"core", 0, 9},           {"core:app", 30, 8},   {"core:event", 8, 4},
                      {"core:image", 10, 5},    {"core:menu", 44, 22}, {"core:path", 16, 8},
                      {"core:resources", 2, 1}, {"core:tray", 24, 12}, {"core:webview", 36, 4},
                      {"core:window", 156, 28}, {"dialog", 10, 3},     {"notification", 32, 16},
                      {"oauth", 4, -1},         {"opener", 7, 3},      {"shell", 10, 1}};
  // Has to stop the test on a mismatch: with more catalogues than rows, rows[i++] would read past
  // the array.
  ASSERT_EQ(catalogues().size(), std::size(rows));
  size_t i = 0, total = 0;
  for (const auto& [key, c] : catalogues()) {
    const Row& row = rows[i++];
    EXPECT_EQ(key, row.key);
    EXPECT_EQ(c.entries.size(), row.entries) << key;
    total += c.entries.size();
    if (row.group < 0) {
      EXPECT_FALSE(c.default_group) << key;
    } else {
      // An assertion and not an expectation, since the lines after it read through default_group.
      ASSERT_TRUE(c.default_group) << key;
      EXPECT_EQ(c.default_group->identifier, "default");
      EXPECT_EQ(c.default_group->description, "");
      EXPECT_EQ(c.default_group->members.size(), size_t(row.group)) << key;
    }
    EXPECT_TRUE(c.named_groups.empty()) << key;
    EXPECT_FALSE(c.scope_schema) << key;
  }
  EXPECT_EQ(total, 389u);
}

// The "core" catalogue only bundles others: its members are full "catalogue:default" names and not
// entry identifiers.
TEST(Catalogues, CoreGroupNamesTheNineBuiltInDefaults) {
  EXPECT_EQ(members("core"),
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_TRUE(catalogues().at("core").entries.empty());
}

// The rule is that an entry holds exactly one command and its identifier is "allow-" or "deny-"
// plus that command's name. The exceptions are opener's scope entry and the dialog's ask and
// confirm.
TEST(Catalogues, EveryEntryFollowsTheNamingRuleSaveTheExceptions) {
  for (const auto& [key, c] : catalogues()) {
    for (const auto& [id, e] : c.entries) {
      EXPECT_EQ(e.identifier, id);
      EXPECT_FALSE(e.description || e.platforms || e.version) << key << " " << id;
      // This entry has a scope and no command, so the checks below cannot hold for it; it has a
      // test of its own.
      if (key == "opener" && id == "allow-default-urls") continue;
      EXPECT_FALSE(e.scope.allow || e.scope.deny) << key << " " << id;
      // With exactly one command across both lists, index 0 is valid in whichever list is not
      // empty.
      ASSERT_EQ(e.commands_allowed.size() + e.commands_denied.size(), 1u) << key << " " << id;
      bool allow = !e.commands_allowed.empty();
      const std::string& cmd = allow ? e.commands_allowed[0] : e.commands_denied[0];
      // Ask and confirm both stand for the command "message", so their identifiers cannot be
      // derived from the command name.
      bool dialog_box = key == "dialog" && (id.ends_with("-ask") || id.ends_with("-confirm"));
      if (dialog_box) {
        EXPECT_EQ(cmd, "message");
        // Keeps the part after the first dash and rebuilds the prefix from the list that holds the
        // command. For "deny-confirm" the dash is at 4, the rest is "confirm", and the identifier
        // matches only if the command is in the denied list.
        EXPECT_EQ(id, (allow ? "allow-" : "deny-") + id.substr(id.find('-') + 1));
      } else {
        EXPECT_EQ(id, allow ? allow_identifier(cmd) : deny_identifier(cmd)) << key;
      }
    }
    // Default groups list allow entries of their own catalogue only.
    if (key != "core" && c.default_group)
      for (const auto& m : c.default_group->members) {
        ASSERT_TRUE(c.entries.contains(m)) << key << " " << m;
        EXPECT_TRUE(m.starts_with("allow-")) << m;
      }
  }
  // Underscores in the command become dashes in the identifier; a name without any, such as
  // "version", only gains the prefix.
  EXPECT_EQ(allow_identifier("supports_multiple_windows"), "allow-supports-multiple-windows");
  EXPECT_EQ(allow_identifier("version"), "allow-version");
  EXPECT_EQ(deny_identifier("fetch_data_store_identifiers"), "deny-fetch-data-store-identifiers");
}

// Entries are ordered by plain string comparison, and "allow-" sorts before "deny-" because 'a'
// comes before 'd'.
TEST(Catalogues, MapOrderPutsAllowBeforeDeny) {
  struct Ends {
    const char* key;
    const char* first;
    const char* last;
  };
  for (const Ends& e : {Ends{"core:menu", "allow-append", "deny-text"},
                        Ends{"core:path", "allow-basename", "deny-resolve-directory"},
                        Ends{"core:tray", "allow-get-by-id", "deny-set-visible"},
                        Ends{"core:webview", "allow-clear-all-browsing-data", "deny-webview-size"},
                        Ends{"core:window", "allow-activity-name", "deny-unminimize"}}) {
    const auto& entries = catalogues().at(e.key).entries;
    EXPECT_EQ(entries.begin()->first, e.first);
    EXPECT_EQ(entries.rbegin()->first, e.last);
    // Stays set after the first deny entry, so any allow entry that comes later in the walk fails.
    bool seen_deny = false;
    for (const auto& [id, entry] : entries) {
      if (id.starts_with("deny-")) seen_deny = true;
      EXPECT_FALSE(seen_deny && id.starts_with("allow-")) << id;
    }
  }
  // The dash sorts before letters, so "allow-set-max-size" precedes "allow-set-maximizable": they
  // first differ at '-' against 'i'. In the second pair the shorter identifier is a prefix of the
  // longer one and therefore comes first.
  const auto& window = catalogues().at("core:window").entries;
  EXPECT_LT(std::distance(window.begin(), window.find("allow-set-max-size")),
            std::distance(window.begin(), window.find("allow-set-maximizable")));
  EXPECT_LT(std::distance(window.begin(), window.find("allow-set-size")),
            std::distance(window.begin(), window.find("allow-set-size-constraints")));
}

// Group order is not sorted: core:app lists "version" before "name". A comparison with sorted
// names would fail.
TEST(Catalogues, DefaultGroupsInStoredOrder) {
  EXPECT_EQ(default_commands("core:app"),
            (std::vector<std::string>{"version", "name", "framework_version", "identifier",
                                      "bundle_type", "register_listener", "remove_listener",
                                      "supports_multiple_windows"}));
  EXPECT_EQ(default_commands("core:image"),
            (std::vector<std::string>{"new", "from_bytes", "from_path", "rgba", "size"}));
  EXPECT_EQ(default_commands("core:webview"),
            (std::vector<std::string>{"get_all_webviews", "webview_position", "webview_size",
                                      "internal_toggle_devtools"}));
  auto window = default_commands("core:window");
  ASSERT_EQ(window.size(), 28u);
  EXPECT_EQ(window.front(), "get_all_windows");
  EXPECT_EQ(window.back(), "internal_toggle_maximize");
  auto menu = default_commands("core:menu");
  EXPECT_EQ((std::vector<std::string>(menu.begin(), menu.begin() + 3)),
            (std::vector<std::string>{"new", "append", "prepend"}));
  EXPECT_EQ((std::vector<std::string>(menu.end() - 3, menu.end())),
            (std::vector<std::string>{"is_checked", "set_checked", "set_icon"}));
  EXPECT_EQ(members("notification").front(), "allow-is-permission-granted");
  EXPECT_EQ(members("notification").back(), "allow-permission-state");
  EXPECT_EQ(members("dialog"),
            (std::vector<std::string>{"allow-message", "allow-save", "allow-open"}));
  EXPECT_EQ(members("shell"), (std::vector<std::string>{"allow-open"}));
  EXPECT_EQ(members("core:resources"), (std::vector<std::string>{"allow-close"}));
}

// The entry only contributes address patterns; the open_url command comes from its fellow member
// allow-open-url.
TEST(Catalogues, OpenerDefaultUrlsCarriesTheScopeAndNoCommand) {
  const auto& opener = catalogues().at("opener");
  EXPECT_EQ(members("opener"),
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir",
                                      "allow-default-urls"}));
  const PermissionEntry& urls = opener.entries.at("allow-default-urls");
  EXPECT_TRUE(urls.commands_allowed.empty());
  EXPECT_TRUE(urls.commands_denied.empty());
  EXPECT_FALSE(urls.scope.deny);
  ASSERT_TRUE(urls.scope.allow);
  // JSON arrays compare in order, so this fixes the sequence of the patterns as well as their
  // text.
  EXPECT_EQ(nlohmann::json(*urls.scope.allow),
            nlohmann::json::parse(
                R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
  EXPECT_FALSE(opener.entries.contains("deny-default-urls"));
}

// An identifier means something only together with its catalogue: both entries allow "close" and
// look alike, but they lead to different command keys.
TEST(Catalogues, SameIdentifierInTwoCataloguesNamesTwoEntries) {
  const auto& resources = catalogues().at("core:resources").entries.at("allow-close");
  const auto& window = catalogues().at("core:window").entries.at("allow-close");
  EXPECT_EQ(resources.commands_allowed, window.commands_allowed);
  EXPECT_NE(command_key("core:resources", "close"), command_key("core:window", "close"));
  // The "core:" part is dropped from the key, so "core:app" becomes "plugin:app|", while "opener"
  // has nothing to drop.
  EXPECT_EQ(command_key("core:app", "framework_version"), "plugin:app|framework_version");
  EXPECT_EQ(command_key("opener", "open_url"), "plugin:opener|open_url");
  EXPECT_EQ(catalogues().at("core:menu").entries.at("allow-remove").commands_allowed,
            (std::vector<std::string>{"remove"}));
  EXPECT_EQ(catalogues().at("core:menu").entries.at("deny-new").commands_denied,
            (std::vector<std::string>{"new"}));
  EXPECT_TRUE(catalogues().at("core:menu").entries.at("deny-new").commands_allowed.empty());
}

}  // namespace
}  // namespace morva::config
