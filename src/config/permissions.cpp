/*
 * Turns a compiled-in table of services and their commands into permission catalogues, held in a
 * map by service key. Each command yields one entry that allows it and one that denies it, and the
 * names in a service's default group go through the same identifier rule, so group members and
 * entries meet by text alone. A few entries that break the rule are added by hand after the
 * regular ones. The helpers for identifiers and command keys are pure string functions, and
 * build_catalogues makes a fresh map on each call from the static tables.
 */
#include "config/permissions.hpp"

namespace morva::config {
namespace {

// One service: its commands (each gives an allow and a deny entry) and its
// default group, as the names after "allow-" in stored order.
struct ServiceTable {
  std::string_view key;
  std::vector<std::string_view> commands;
  // No value means the service has no default group at all, as with oauth, and its catalogue then
  // offers single permissions only. A name here need not be a command: opener lists default_urls,
  // which is matched by a hand-made entry.
  std::optional<std::vector<std::string_view>> default_group;
};

// The local static is filled on the first call, which C++ makes thread-safe, and shared from then
// on. Keys must be unique, because build_catalogues emplaces each catalogue and would drop a
// second one under the same key.
const std::vector<ServiceTable>& service_tables() {
  static const std::vector<ServiceTable> tables = {
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon",
        "fetch_data_store_identifiers", "framework_version", "identifier", "name",
        "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
        "set_dock_visibility", "supports_multiple_windows", "version"},
       {{"version", "name", "framework_version", "identifier", "bundle_type", "register_listener",
         "remove_listener", "supports_multiple_windows"}}},
      {"core:event",
       {"emit", "emit_to", "listen", "unlisten"},
       {{"listen", "unlisten", "emit", "emit_to"}}},
      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {{"new", "from_bytes", "from_path", "rgba", "size"}}},
      {"core:menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {{"new",
         "append",
         "prepend",
         "insert",
         "remove",
         "remove_at",
         "items",
         "get",
         "popup",
         "create_default",
         "set_as_app_menu",
         "set_as_window_menu",
         "text",
         "set_text",
         "is_enabled",
         "set_enabled",
         "set_accelerator",
         "set_as_windows_menu_for_nsapp",
         "set_as_help_menu_for_nsapp",
         "is_checked",
         "set_checked",
         "set_icon"}}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       {{"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
         "is_absolute"}}},
      {"core:resources", {"close"}, {{"close"}}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"},
       {{"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
         "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
         "set_show_menu_on_left_click"}}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"},
       {{"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}}},
      {"core:window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "scene_identifier",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {{"get_all_windows",    "scale_factor",
         "inner_position",     "outer_position",
         "inner_size",         "outer_size",
         "is_fullscreen",      "is_minimized",
         "is_maximized",       "is_focused",
         "is_decorated",       "is_resizable",
         "is_maximizable",     "is_minimizable",
         "is_closable",        "is_visible",
         "is_enabled",         "title",
         "current_monitor",    "primary_monitor",
         "monitor_from_point", "available_monitors",
         "cursor_position",    "theme",
         "is_always_on_top",   "activity_name",
         "scene_identifier",   "internal_toggle_maximize"}}},
      {"dialog", {"message", "open", "save"}, {{"message", "save", "open"}}},
      {"notification",
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
        "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
        "register_action_types", "register_listener", "remove_active", "request_permission",
        "show"},
       {{"is_permission_granted", "request_permission", "notify", "register_action_types",
         "register_listener", "cancel", "get_pending", "remove_active", "get_active",
         "check_permissions", "show", "batch", "list_channels", "delete_channel", "create_channel",
         "permission_state"}}},
      {"oauth", {"cancel", "start"}, std::nullopt},
      {"opener",
       {"open_path", "open_url", "reveal_item_in_dir"},
       {{"open_url", "reveal_item_in_dir", "default_urls"}}},
      {"shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {{"open"}}},
  };
  return tables;
}

// The built-in services as a whole: the default groups of the nine, in this
// stored order.
const std::vector<std::string_view> kCoreGroup = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default"};

// The identifier and the command are passed separately because they can differ: allow-ask allows
// message. Scope, platforms and version stay unset.
PermissionEntry allowing(std::string identifier, std::string_view command) {
  PermissionEntry e;
  e.identifier = std::move(identifier);
  e.commands_allowed = {std::string(command)};
  return e;
}

PermissionEntry denying(std::string identifier, std::string_view command) {
  PermissionEntry e;
  e.identifier = std::move(identifier);
  e.commands_denied = {std::string(command)};
  return e;
}

// An identifier already present is replaced, so an exception added after the regular entries would
// win over one of the same name. The key is copied first, since the entry that holds it is moved
// into the map.
void add(PermissionCatalogue& c, PermissionEntry e) {
  std::string id = e.identifier;
  c.entries.insert_or_assign(std::move(id), std::move(e));
}

// The entries that do not follow the naming rule.
void add_exceptions(std::string_view key, PermissionCatalogue& c) {
  if (key == "dialog") {
    // Named after kinds of message box; all govern the one command `message`.
    for (std::string_view kind : {"ask", "confirm"}) {
      // For ask this gives allow-ask with message in commands_allowed, next to the regular
      // allow-message for the same command.
      add(c, allowing(allow_identifier(kind), "message"));
      add(c, denying(deny_identifier(kind), "message"));
    }
  } else if (key == "opener") {
    // No command: it carries the URL scope that the opener's default group brings.
    PermissionEntry e;
    // Must equal what allow_identifier makes of default_urls, because opener's default group
    // reaches this entry by that text; a change on one side alone leaves the group naming nothing.
    e.identifier = "allow-default-urls";
    // The optional list has to exist before the loop can push through it.
    e.scope.allow = std::vector<nlohmann::json>{};
    for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
      e.scope.allow->push_back(nlohmann::json{{"url", pattern}});
    add(c, std::move(e));
  }
}

// Only underscores change, so set_min_size becomes set-min-size and close comes back as it was.
// Two commands that differed just in underscore against hyphen would collapse into one identifier.
std::string hyphenated(std::string_view command) {
  std::string out(command);
  for (char& ch : out)
    if (ch == '_') ch = '-';
  return out;
}

}  // namespace

std::string allow_identifier(std::string_view command) {
  return "allow-" + hyphenated(command);
}
std::string deny_identifier(std::string_view command) {
  return "deny-" + hyphenated(command);
}

// The result is a view into the argument, so the caller's text has to outlive it. For core:window
// five characters are cut; the bare key core lacks the colon and comes back whole.
std::string_view service_name(std::string_view service_key) {
  constexpr std::string_view core = "core:";
  return service_key.starts_with(core) ? service_key.substr(core.size()) : service_key;
}

// The command goes in verbatim, underscores kept: core:window with set_min_size gives
// plugin:window|set_min_size, not the hyphenated form used in identifiers.
std::string command_key(std::string_view service_key, std::string_view command) {
  return "plugin:" + std::string(service_name(service_key)) + "|" + std::string(command);
}

CatalogueMap build_catalogues() {
  CatalogueMap map;

  // This catalogue has a group but no entries. Its members are full names that point to the other
  // catalogues' default groups, unlike the bare allow- names inside a service's own group.
  PermissionCatalogue core;
  core.default_group = PermissionGroup{"default", "", {kCoreGroup.begin(), kCoreGroup.end()}};
  map.emplace("core", std::move(core));

  for (const ServiceTable& t : service_tables()) {
    PermissionCatalogue c;
    // Two entries per command: core:event has four commands and so gets eight entries. With
    // add_exceptions, dialog ends with ten, six regular and four extra, and opener with seven.
    for (std::string_view command : t.commands) {
      add(c, allowing(allow_identifier(command), command));
      add(c, denying(deny_identifier(command), command));
    }
    add_exceptions(t.key, c);
    if (t.default_group) {
      PermissionGroup g{"default", "", {}};
      // The stored order is kept and no name is checked against the entries here, so each one has
      // to match a command of the table or a hand-made entry.
      for (std::string_view name : *t.default_group) g.members.push_back(allow_identifier(name));
      c.default_group = std::move(g);
    }
    // emplace keeps a catalogue that is already there, which relies on the table having no repeats
    // and no key core. The fourteen tables and the group-only core make fifteen catalogues.
    map.emplace(std::string(t.key), std::move(c));
  }
  return map;
}

}  // namespace morva::config
