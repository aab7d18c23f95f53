/*
 * Checks how JSON objects become WindowSettings values and which texts come back when they cannot.
 * Most tests pass a literal through read_text, which parses it into an ordered object and hands it
 * to read_window_settings; the result holds either the settings or an error text. A
 * default-constructed WindowSettings is the reference for absent keys, and main_window is compared
 * with it as well. The accepted spellings are checked from two sides: their number and behaviour
 * through window_settings_keys, and their order through the unknown-field message.
 */
#include "config/window_settings.hpp"

#include <gtest/gtest.h>

namespace morva::config {
namespace {

using OJson = nlohmann::ordered_json;

// OJson::parse throws on malformed text, so the literals must be valid JSON; a failed Result then
// comes from the reader. The ordered type keeps keys as written, which the cases about the first
// failing key rely on.
Result<WindowSettings> read_text(const char* text) {
  return read_window_settings(OJson::parse(text));
}

TEST(WindowSettings, MainWindowDiffersFromDefaultsInSixFields) {
  WindowSettings m = main_window();
  EXPECT_EQ(m.label, "main");
  EXPECT_EQ(m.url, "index.html");
  EXPECT_EQ(m.title, "Morva");
  EXPECT_EQ(m.width, 1280);
  EXPECT_EQ(m.height, 800);
  EXPECT_EQ(m.min_width, 720);
  EXPECT_EQ(m.min_height, 520);
  EXPECT_FALSE(m.decorations);

  // Undoes the six differences, leaving label and url alone because they already equal the
  // defaults. Comparing the whole object then catches a further changed field that the single
  // checks above would miss.
  WindowSettings d = m;
  d.title = std::string(kDefaultWindowTitle);
  d.width = 800;
  d.height = 600;
  d.min_width.reset();
  d.min_height.reset();
  d.decorations = true;
  EXPECT_EQ(d, WindowSettings{});
}

TEST(WindowSettings, EmptyObjectGivesTheDefaults) {
  auto r = read_text("{}");
  ASSERT_TRUE(r) << r.error().text;
  const WindowSettings& w = *r;
  EXPECT_EQ(w, WindowSettings{});
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, kDefaultWindowTitle);
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  // Tests presence, not value: an optional holding 0 would still count as set and fail here.
  EXPECT_FALSE(w.min_width || w.min_height || w.max_width || w.max_height);
  EXPECT_TRUE(w.decorations && w.create && w.drag_drop_enabled && w.resizable && w.focus &&
              w.visible && w.shadow && w.allow_link_preview && w.general_autofill_enabled);
  EXPECT_FALSE(w.center || w.fullscreen || w.transparent || w.maximized || w.always_on_top ||
               w.incognito);
  EXPECT_EQ(w.scroll_bar_style, ScrollBarStyle::Default);
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::Visible);
}

// Mixes dashed, camelCase and snake_case keys in one object, with whole and fractional numbers
// side by side, so the nested readers are exercised together.
TEST(WindowSettings, SignInWindowRequest) {
  auto r = read_text(R"({"label":"google-oauth","url":"https://accounts.example.com/o/auth?x=1",
    "title":"Entrar","width":500,"height":650.5,"center":true,"min-width":400,"always-on-top":true,
    "disable_input_accessory_view":true,"preventOverflow":{"width":10,"height":20},
    "backgroundColor":"#1a2b3c","theme":"dark","trafficLightPosition":{"x":1,"y":2.5},
    "dataStoreIdentifier":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255],"proxyUrl":"http://127.0.0.1:8080",
    "windowEffects":{"effects":["blur"],"radius":4,"color":[1,2,3]},"x":null})");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->label, "google-oauth");
  EXPECT_EQ(r->url, "https://accounts.example.com/o/auth?x=1");
  EXPECT_EQ(r->height, 650.5);
  EXPECT_TRUE(r->center);
  EXPECT_EQ(r->min_width, 400);
  EXPECT_TRUE(r->always_on_top);
  EXPECT_TRUE(r->disable_input_accessory_view);
  EXPECT_EQ(r->prevent_overflow, PreventOverflow(OverflowMargin{10, 20}));
  // Six hex digits carry no alpha, so the reader fills in 0xff. The three-element color inside the
  // window effects gets its 255 the same way.
  EXPECT_EQ(r->background_color, (Color{0x1a, 0x2b, 0x3c, 0xff}));
  EXPECT_EQ(r->theme, Theme::Dark);
  EXPECT_EQ(r->traffic_light_position, (Position{1, 2.5}));
  EXPECT_EQ((*r->data_store_identifier)[15], 255);
  EXPECT_EQ(r->proxy_url, "http://127.0.0.1:8080");
  // The second member stays nullopt because the object gives just effects, radius and color.
  EXPECT_EQ(r->window_effects, (WindowEffects{{"blur"}, std::nullopt, 4.0, Color{1, 2, 3, 255}}));
  // An explicit null leaves this optional field unset, whereas null for the plain boolean
  // `decorations` is an error in the cases below.
  EXPECT_FALSE(r->x);
}

// Expected tail of the unknown-field message, so order, backticks and separators all count.
// Spellings of one field stand together, dashed first. The compiler joins the pieces, so each one
// but the last must end in its own comma and space. A new key means changing this text and the
// count of 97 below.
constexpr const char* kAllKeys =
    "`label`, `create`, `url`, `user-agent`, `userAgent`, `drag-drop-enabled`, `dragDropEnabled`, "
    "`center`, "
    "`x`, `y`, `width`, `height`, `min-width`, `minWidth`, `min-height`, `minHeight`, `max-width`, "
    "`maxWidth`, `max-height`, `maxHeight`, `prevent-overflow`, `preventOverflow`, `resizable`, "
    "`maximizable`, `minimizable`, `closable`, `title`, `fullscreen`, `focus`, `focusable`, "
    "`transparent`, "
    "`maximized`, `visible`, `decorations`, `always-on-bottom`, `alwaysOnBottom`, `always-on-top`, "
    "`alwaysOnTop`, `visible-on-all-workspaces`, `visibleOnAllWorkspaces`, `content-protected`, "
    "`contentProtected`, `skip-taskbar`, `skipTaskbar`, `windowClassname`, `theme`, "
    "`title-bar-style`, "
    "`titleBarStyle`, `traffic-light-position`, `trafficLightPosition`, `hidden-title`, "
    "`hiddenTitle`, "
    "`accept-first-mouse`, `acceptFirstMouse`, `tabbing-identifier`, `tabbingIdentifier`, "
    "`additional-browser-args`, `additionalBrowserArgs`, `shadow`, `window-effects`, "
    "`windowEffects`, "
    "`incognito`, `parent`, `proxy-url`, `proxyUrl`, `zoom-hotkeys-enabled`, `zoomHotkeysEnabled`, "
    "`browser-extensions-enabled`, `browserExtensionsEnabled`, `use-https-scheme`, "
    "`useHttpsScheme`, "
    "`devtools`, `background-color`, `backgroundColor`, `background-throttling`, "
    "`backgroundThrottling`, "
    "`javascript-disabled`, `javascriptDisabled`, `allow-link-preview`, `allowLinkPreview`, "
    "`disable-input-accessory-view`, `disableInputAccessoryView`, `disable_input_accessory_view`, "
    "`data-directory`, `dataDirectory`, `data-store-identifier`, `dataStoreIdentifier`, "
    "`scroll-bar-style`, "
    "`scrollBarStyle`, `activity-name`, `activityName`, `created-by-activity-name`, "
    "`createdByActivityName`, "
    "`requested-by-scene-identifier`, `requestedBySceneIdentifier`, `general-autofill-enabled`, "
    "`generalAutofillEnabled`";

TEST(WindowSettings, AcceptedKeysAreTheNinetySeven) {
  // Counts spellings, not fields: `min-width` and `minWidth` are two of the 97.
  EXPECT_EQ(window_settings_keys().size(), 97u);
}

TEST(WindowSettings, ReaderErrors) {
  struct Case {
    const char* object;
    std::string error;
  };
  const std::string unknown = ", expected " + std::string(kAllKeys);
  // Two spellings of one field count as a duplicate, and the message names the camelCase form
  // whichever came first. Matching is case-sensitive, and `window-classname` is unknown because
  // that field has one spelling.
  const Case cases[] = {
      {R"({"colour":"red"})", "unknown field `colour`" + unknown},
      {R"({"window-classname":"x"})", "unknown field `window-classname`" + unknown},
      {R"({"MinWidth":1})", "unknown field `MinWidth`" + unknown},
      {R"({"":1})", "unknown field ``" + unknown},
      {R"({"minWidth":1,"min-width":2})", "duplicate field `minWidth`"},
      {R"({"min-width":1,"minWidth":2})", "duplicate field `minWidth`"},
      {R"({"disable_input_accessory_view":true,"disableInputAccessoryView":false})",
       "duplicate field `disableInputAccessoryView`"},
      // The first failing key in the object's order wins.
      {R"({"title":"a","nope":1,"width":"x"})", "unknown field `nope`" + unknown},
      {R"({"width":"x","nope":1})", "invalid type: string \"x\", expected f64"},
      {R"({"width":"800"})", "invalid type: string \"800\", expected f64"},
      {R"({"decorations":null})", "invalid type: null, expected a boolean"},
      {R"({"title":5})", "invalid type: integer `5`, expected a string"},
      {R"({"theme":"Dark"})", "unknown variant `Dark`, expected one of `light`, `dark`"},
      {R"({"preventOverflow":{"width":1}})", "missing field `height`"},
      {R"({"preventOverflow":{"width":1,"height":3000000000}})",
       "invalid value: integer `3000000000`, expected i32"},
      {R"({"backgroundColor":[1,2,300]})", "invalid value: integer `300`, expected u8"},
      {R"({"proxyUrl":"not a url"})", "invalid value: string \"not a url\", expected a URL"},
      // Values are described as the command arguments describe them.
      {R"({"title":2.0})", "invalid type: floating point `2.0`, expected a string"},
      {R"({"title":1e16})", "invalid type: floating point `1e16`, expected a string"},
      {R"({"width":"a\nb\u0001"})", "invalid type: string \"a\\nb\\u{1}\", expected f64"},
      {R"({"backgroundColor":[1,2,-1]})", "invalid value: integer `-1`, expected u8"},
      {R"({"backgroundColor":[1,2,3.0]})", "invalid type: floating point `3.0`, expected u8"},
  };
  for (const Case& c : cases) {
    auto r = read_text(c.object);
    ASSERT_FALSE(r) << c.object;
    EXPECT_EQ(r.error().text, c.error) << c.object;
  }
  // An empty array is not taken for an empty object; the top-level value is checked before any
  // key.
  auto r = read_window_settings(OJson::array());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "invalid type: sequence, expected struct WindowSettings");
}

TEST(WindowSettings, EveryAcceptedSpellingReachesItsField) {
  // A value no field takes: each spelling must reach its field's reader and
  // fail there exactly as its camelCase twin does.
  const OJson bad = OJson::array({OJson::array()});
  for (std::string_view key : window_settings_keys()) {
    // Keys without a separator are already in the form the others are compared with.
    if (key.find('-') == std::string_view::npos && key.find('_') == std::string_view::npos)
      continue;
    // Drops each separator and upper-cases the next letter: `min-width` becomes `minWidth`.
    std::string camel;
    bool up = false;
    for (char ch : key) {
      if (ch == '-' || ch == '_') {
        up = true;
      } else {
        // The cast matters where char is signed, since std::toupper is undefined for negative
        // values other than EOF.
        camel += up ? char(std::toupper(static_cast<unsigned char>(ch))) : ch;
        up = false;
      }
    }
    // A string paired with a value inside the braces makes nlohmann build a one-key object rather
    // than an array.
    auto by_key = read_window_settings(OJson{{std::string(key), bad}});
    auto by_camel = read_window_settings(OJson{{camel, bad}});
    ASSERT_FALSE(by_key) << key;
    ASSERT_FALSE(by_camel) << camel;
    EXPECT_FALSE(by_key.error().text.starts_with("unknown field"))
        << key << ": " << by_key.error().text;
    EXPECT_EQ(by_key.error().text, by_camel.error().text) << key;
  }
}

TEST(WindowSettings, PlainJsonObjectsAreReadToo) {
  // Plain nlohmann::json sorts its keys, so with several bad keys the sorted order would decide
  // which error is reported.
  auto r = read_window_settings(nlohmann::json{{"label", "x"}, {"decorations", false}});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->label, "x");
  EXPECT_FALSE(r->decorations);
}

}  // namespace
}  // namespace morva::config
