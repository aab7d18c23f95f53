/*
 * Reads a window's settings from a JSON object, strictly: an unknown key, a repeated field or a
 * value of the wrong shape ends the read with an error. read_window_settings looks each key up in
 * one field table, whose rows pair the accepted spellings with a function that fills one member of
 * WindowSettings. That function picks a read overload by the member's type, and the overloads call
 * one another for optionals, lists and nested records. Members whose key is absent keep their
 * defaults, and main_window fills the same struct directly in code.
 */
#include "config/window_settings.hpp"

#include <bitset>
#include <functional>

#include "config/url.hpp"
#include "support/json_text.hpp"

namespace morva::config {
namespace {

using Json = nlohmann::ordered_json;

// Returned as std::unexpected, so the same helper serves functions with different Result types. It
// is for the wrong JSON kind, such as a number where text belongs; invalid_value is for the right
// kind with unusable content.
std::unexpected<Error> invalid_type(const Json& v, std::string_view expected) {
  return fail(json_text::invalid_type(v, expected));
}

std::unexpected<Error> invalid_value(const Json& v, std::string_view expected) {
  return fail(json_text::invalid_value(v, expected));
}

std::string backquoted_list(const std::vector<std::string_view>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "`" + std::string(names[i]) + "`";
  }
  return out;
}

std::unexpected<Error> unknown_field(std::string_view key,
                                     const std::vector<std::string_view>& expected) {
  return fail("unknown field `" + std::string(key) + "`, expected " + backquoted_list(expected));
}

// ---- values --------------------------------------------------------------

// Declared up front so the generic readers find the record readers below.
Result<void> read(const Json& v, Position& out);
Result<void> read(const Json& v, PreventOverflow& out);
Result<void> read(const Json& v, Color& out);
Result<void> read(const Json& v, WindowEffects& out);
// The associated namespace of a std::array is std, so argument-dependent lookup would not find the
// reader defined below; the optional template needs this declaration ahead of it.
Result<void> read(const Json& v, std::array<uint8_t, 16>& out);

Result<void> read(const Json& v, bool& out) {
  if (!v.is_boolean()) return invalid_type(v, json_text::kExpectBoolean);
  out = v.get<bool>();
  return {};
}

Result<void> read(const Json& v, double& out) {
  if (!v.is_number()) return invalid_type(v, json_text::kExpectFloat);
  out = v.get<double>();
  return {};
}

Result<void> read(const Json& v, std::string& out) {
  if (!v.is_string()) return invalid_type(v, json_text::kExpectString);
  out = v.get<std::string>();
  return {};
}

template <class T>
Result<void> read_integer(const Json& v, T& out) {
  auto n = json_text::read_integer<T>(v);
  if (!n) return fail(std::move(n).error());
  out = *n;
  return {};
}

// A non-const reference binds only to its exact type, so a member of another integer type does not
// compile until it gets an overload like these two.
Result<void> read(const Json& v, int32_t& out) {
  return read_integer(v, out);
}
Result<void> read(const Json& v, uint8_t& out) {
  return read_integer(v, out);
}

// The general template has no definition, so reading an enum without a specialisation fails to
// compile. Each list gives the accepted spellings, and its order is the order shown in error
// messages.
template <class E>
struct Variants;
template <>
struct Variants<Theme> {
  static constexpr std::pair<std::string_view, Theme> list[] = {{"light", Theme::Light},
                                                                {"dark", Theme::Dark}};
};
template <>
struct Variants<TitleBarStyle> {
  static constexpr std::pair<std::string_view, TitleBarStyle> list[] = {
      {"visible", TitleBarStyle::Visible},
      {"transparent", TitleBarStyle::Transparent},
      {"overlay", TitleBarStyle::Overlay}};
};
template <>
struct Variants<ScrollBarStyle> {
  static constexpr std::pair<std::string_view, ScrollBarStyle> list[] = {
      {"default", ScrollBarStyle::Default}, {"fluentOverlay", ScrollBarStyle::FluentOverlay}};
};
template <>
struct Variants<BackgroundThrottling> {
  static constexpr std::pair<std::string_view, BackgroundThrottling> list[] = {
      {"disabled", BackgroundThrottling::Disabled},
      {"suspend", BackgroundThrottling::Suspend},
      {"throttle", BackgroundThrottling::Throttle}};
};

template <class E>
requires std::is_enum_v<E> Result<void> read(const Json& v, E& out) {
  // Collected before the type test because both error messages list the names. Matching is exact:
  // Dark is refused for a theme, with light and dark named as the choices.
  std::vector<std::string_view> names;
  for (auto& [name, value] : Variants<E>::list) names.push_back(name);
  if (!v.is_string()) return invalid_type(v, "one of " + backquoted_list(names));
  const auto& s = v.get_ref<const std::string&>();
  for (auto& [name, value] : Variants<E>::list)
    if (s == name) {
      out = value;
      return {};
    }
  return fail("unknown variant `" + s + "`, expected one of " + backquoted_list(names));
}

// Null clears an optional member, while the plain boolean, number and string readers refuse it.
// The value is read into a temporary first, so out keeps its old content when the inner read
// fails.
template <class T>
Result<void> read(const Json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  MORVA_CHECK(read(v, value));
  out = std::move(value);
  return {};
}

Result<void> read(const Json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return invalid_type(v, json_text::kExpectSequence);
  out.clear();
  for (const auto& item : v) {
    std::string s;
    MORVA_CHECK(read(item, s));
    out.push_back(std::move(s));
  }
  return {};
}

// A small nested record: each key once, every required one present.
struct Member {
  std::string_view key;
  bool required;
  std::function<Result<void>(const Json&)> read;
};

// Keys may come in any order; seen runs parallel to members and records which ones turned up. The
// text in what is used just for a value that is not an object.
Result<void> read_record(const Json& v, std::string_view what, const std::vector<Member>& members) {
  if (!v.is_object()) return invalid_type(v, what);
  std::vector<bool> seen(members.size(), false);
  for (const auto& [key, value] : v.items()) {
    size_t i = 0;
    while (i < members.size() && members[i].key != key) ++i;
    if (i == members.size()) {
      std::vector<std::string_view> keys;
      for (const auto& m : members) keys.push_back(m.key);
      return unknown_field(key, keys);
    }
    if (seen[i]) return fail("duplicate field `" + std::string(key) + "`");
    seen[i] = true;
    MORVA_CHECK(members[i].read(value));
  }
  // A missing key can be known only after the walk, so a bad or unknown key is reported first. For
  // a position, {"x": 5} reads x and then fails on y.
  for (size_t i = 0; i < members.size(); ++i)
    if (members[i].required && !seen[i]) return fail(json_text::missing_field(members[i].key));
  return {};
}

// The lambda holds a reference to target, so a Member must not outlive the record being filled.
// The callers keep to this by building the list within the read_record call itself.
template <class T>
Member member(std::string_view key, bool required, T& target) {
  return Member{key, required, [&target](const Json& v) { return read(v, target); }};
}

Result<void> read(const Json& v, Position& out) {
  return read_record(v, "a position", {member("x", true, out.x), member("y", true, out.y)});
}

Result<void> read(const Json& v, PreventOverflow& out) {
  if (v.is_boolean()) {
    out = v.get<bool>();
    return {};
  }
  // Tested here, though read_record tests it too, so that the message names both accepted forms
  // and not just a margin.
  if (!v.is_object()) return invalid_type(v, "a boolean or a margin");
  OverflowMargin m;
  MORVA_CHECK(read_record(v, "a margin",
                          {member("width", true, m.width), member("height", true, m.height)}));
  out = m;
  return {};
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", or [r, g, b] / [r, g, b, a].
Result<void> read(const Json& v, Color& out) {
  constexpr std::string_view expected = "a colour: \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]";
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    // Counts the digits after the #; without the test for empty text, 0 - 1 would wrap round in
    // size_t.
    size_t n = s.empty() ? 0 : s.size() - 1;
    if (s.empty() || s[0] != '#' || (n != 3 && n != 4 && n != 6 && n != 8))
      return invalid_value(v, expected);
    std::array<uint8_t, 4> c = {0, 0, 0, 255};
    size_t width = n <= 4 ? 1 : 2;
    // In the short forms one digit serves as both halves: #f80 gives 15*16+15 = 255, 8*16+8 = 136
    // and 0, with alpha left at 255. In the long forms each pair is one byte, so #ff800080 gives
    // 255, 128, 0, 128.
    for (size_t i = 0; i < n / width; ++i) {
      int hi = hex_digit(s[1 + i * width]);
      int lo = width == 2 ? hex_digit(s[2 + i * width]) : hi;
      if (hi < 0 || lo < 0) return invalid_value(v, expected);
      c[i] = uint8_t(hi * 16 + lo);
    }
    out = Color{c[0], c[1], c[2], c[3]};
    return {};
  }
  if (v.is_array()) {
    // The length is checked before the loop because c has room for four; with three items the
    // preset alpha of 255 stays, which means opaque.
    if (v.size() != 3 && v.size() != 4) return fail(json_text::invalid_length(v.size(), expected));
    std::array<uint8_t, 4> c = {0, 0, 0, 255};
    for (size_t i = 0; i < v.size(); ++i) MORVA_CHECK(read(v[i], c[i]));
    out = Color{c[0], c[1], c[2], c[3]};
    return {};
  }
  return invalid_type(v, expected);
}

Result<void> read(const Json& v, WindowEffects& out) {
  return read_record(v, "window effects",
                     {member("effects", true, out.effects), member("state", false, out.state),
                      member("radius", false, out.radius), member("color", false, out.color)});
}

Result<void> read(const Json& v, std::array<uint8_t, 16>& out) {
  if (!v.is_array()) return invalid_type(v, "an array of length 16");
  if (v.size() != 16) return fail(json_text::invalid_length(v.size(), "an array of length 16"));
  for (size_t i = 0; i < 16; ++i) MORVA_CHECK(read(v[i], out[i]));
  return {};
}

// The proxy address: held as text once it parses as an absolute address.
Result<void> read_proxy(const Json& v, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_string()) return invalid_type(v, "a URL");
  if (!parse_url(v.get_ref<const std::string&>())) return invalid_value(v, "a URL");
  // The text is kept as written; Url::text() would add a slash to an address without a path. The
  // plain string reader does not serve this field because it would accept any text.
  out = v.get<std::string>();
  return {};
}

// ---- the field table ----------------------------------------------------

struct Field {
  std::string_view camel;
  std::string_view hyphen;  // empty: camelCase only
  std::string_view extra;   // one more accepted spelling, listed after both
  Result<void> (*read)(WindowSettings&, const Json&);
};

// The member pointer is a template argument, so each field gets its own function with the plain
// signature that Field stores, and the member's type selects the read overload.
template <auto M>
Result<void> read_member(WindowSettings& s, const Json& v) {
  return read(v, s.*M);
}

#define FIELD(camel, hyphen, member)                         \
  Field {                                                    \
    camel, hyphen, "", &read_member<&WindowSettings::member> \
  }

// A row's position is its index in the set of fields already read, and the row order is the order
// of keys in the unknown-field message. No spelling may occur in two rows, since the search stops
// at the first match.
const Field kFields[] = {
    FIELD("label", "", label),
    FIELD("create", "", create),
    FIELD("url", "", url),
    FIELD("userAgent", "user-agent", user_agent),
    FIELD("dragDropEnabled", "drag-drop-enabled", drag_drop_enabled),
    FIELD("center", "", center),
    FIELD("x", "", x),
    FIELD("y", "", y),
    FIELD("width", "", width),
    FIELD("height", "", height),
    FIELD("minWidth", "min-width", min_width),
    FIELD("minHeight", "min-height", min_height),
    FIELD("maxWidth", "max-width", max_width),
    FIELD("maxHeight", "max-height", max_height),
    FIELD("preventOverflow", "prevent-overflow", prevent_overflow),
    FIELD("resizable", "", resizable),
    FIELD("maximizable", "", maximizable),
    FIELD("minimizable", "", minimizable),
    FIELD("closable", "", closable),
    FIELD("title", "", title),
    FIELD("fullscreen", "", fullscreen),
    FIELD("focus", "", focus),
    FIELD("focusable", "", focusable),
    FIELD("transparent", "", transparent),
    FIELD("maximized", "", maximized),
    FIELD("visible", "", visible),
    FIELD("decorations", "", decorations),
    FIELD("alwaysOnBottom", "always-on-bottom", always_on_bottom),
    FIELD("alwaysOnTop", "always-on-top", always_on_top),
    FIELD("visibleOnAllWorkspaces", "visible-on-all-workspaces", visible_on_all_workspaces),
    FIELD("contentProtected", "content-protected", content_protected),
    FIELD("skipTaskbar", "skip-taskbar", skip_taskbar),
    FIELD("windowClassname", "", window_classname),
    FIELD("theme", "", theme),
    FIELD("titleBarStyle", "title-bar-style", title_bar_style),
    FIELD("trafficLightPosition", "traffic-light-position", traffic_light_position),
    FIELD("hiddenTitle", "hidden-title", hidden_title),
    FIELD("acceptFirstMouse", "accept-first-mouse", accept_first_mouse),
    FIELD("tabbingIdentifier", "tabbing-identifier", tabbing_identifier),
    FIELD("additionalBrowserArgs", "additional-browser-args", additional_browser_args),
    FIELD("shadow", "", shadow),
    FIELD("windowEffects", "window-effects", window_effects),
    FIELD("incognito", "", incognito),
    FIELD("parent", "", parent),
    Field{"proxyUrl", "proxy-url", "",
          [](WindowSettings& s, const Json& v) { return read_proxy(v, s.proxy_url); }},
    FIELD("zoomHotkeysEnabled", "zoom-hotkeys-enabled", zoom_hotkeys_enabled),
    FIELD("browserExtensionsEnabled", "browser-extensions-enabled", browser_extensions_enabled),
    FIELD("useHttpsScheme", "use-https-scheme", use_https_scheme),
    FIELD("devtools", "", devtools),
    FIELD("backgroundColor", "background-color", background_color),
    FIELD("backgroundThrottling", "background-throttling", background_throttling),
    FIELD("javascriptDisabled", "javascript-disabled", javascript_disabled),
    FIELD("allowLinkPreview", "allow-link-preview", allow_link_preview),
    Field{"disableInputAccessoryView", "disable-input-accessory-view",
          "disable_input_accessory_view",
          &read_member<&WindowSettings::disable_input_accessory_view>},
    FIELD("dataDirectory", "data-directory", data_directory),
    FIELD("dataStoreIdentifier", "data-store-identifier", data_store_identifier),
    FIELD("scrollBarStyle", "scroll-bar-style", scroll_bar_style),
    FIELD("activityName", "activity-name", activity_name),
    FIELD("createdByActivityName", "created-by-activity-name", created_by_activity_name),
    FIELD("requestedBySceneIdentifier", "requested-by-scene-identifier",
          requested_by_scene_identifier),
    FIELD("generalAutofillEnabled", "general-autofill-enabled", general_autofill_enabled),
};
#undef FIELD

constexpr size_t kFieldCount = std::size(kFields);
// The table and this number have to change together, or the build stops.
static_assert(kFieldCount == 61);

}  // namespace

// Per row the hyphenated spelling comes first, then camelCase, then the extra one: userAgent gives
// user-agent and userAgent, while label gives just label.
std::vector<std::string_view> window_settings_keys() {
  std::vector<std::string_view> keys;
  for (const Field& f : kFields) {
    if (!f.hyphen.empty()) keys.push_back(f.hyphen);
    keys.push_back(f.camel);
    if (!f.extra.empty()) keys.push_back(f.extra);
  }
  return keys;
}

WindowSettings main_window() {
  WindowSettings w;
  // The same label as kProgramCommandWindow in config/grants.hpp; with another one, this window
  // would no longer be the one that program commands are accepted from.
  w.label = "main";
  w.url = "index.html";
  w.title = "Morva";
  w.width = 1280;
  w.height = 800;
  w.min_width = 720;
  w.min_height = 520;
  w.decorations = false;  // the interface draws its own title bar
  return w;
}

Result<WindowSettings> read_window_settings(const nlohmann::ordered_json& object) {
  if (!object.is_object()) return invalid_type(object, "struct WindowSettings");
  WindowSettings settings;  // every field at its default until its key is read
  std::bitset<kFieldCount> set;
  for (const auto& [key, value] : object.items()) {
    size_t i = 0;
    while (i < kFieldCount && key != kFields[i].camel && key != kFields[i].hyphen &&
           key != kFields[i].extra)
      ++i;
    // An empty key would match a field without a second spelling.
    if (i == kFieldCount || key.empty()) return unknown_field(key, window_settings_keys());
    // All spellings of a field share one index, so minWidth together with min-width is refused,
    // and the message gives the camelCase name.
    if (set[i]) return fail("duplicate field `" + std::string(kFields[i].camel) + "`");
    set[i] = true;
    MORVA_CHECK(kFields[i].read(settings, value));
  }
  return settings;
}

// Plain nlohmann::json keeps its keys sorted, so with several errors the one reported is the first
// in key order, not in the order written. The converted argument selects the overload above, so
// this does not call itself.
Result<WindowSettings> read_window_settings(const nlohmann::json& object) {
  return read_window_settings(nlohmann::ordered_json(object));
}

}  // namespace morva::config
