/*
 * Checks who may issue a command and which addresses the opener accepts. A URL test separates own
 * pages from remote ones; the authorizers combine it with the window label and the command name,
 * and return either success or a refusal text. Names with the "plugin:" prefix are decided by the
 * granted command keys, other names by window and page, and a combined entry point has to choose
 * between the two routes. The tests are tables of literal cases that share no changing state, so
 * they need no particular order.
 */
#include "config/access.hpp"

#include <gtest/gtest.h>

namespace morva::config {
namespace {

// An address the page check accepts, so in rows that use it only the label or the command can
// cause a refusal.
constexpr const char* kOwnPage = "morva://localhost/index.html";

// Flattens a result into one string, so a single comparison checks both the decision and the exact
// wording of a refusal.
std::string outcome(const Result<void>& r) {
  return r ? "allowed" : r.error().text;
}

TEST(Access, OwnPages) {
  // After the host an accepted address either ends or goes on with "/" or "?"; a query needs no
  // slash before it.
  for (const char* url : {"morva://localhost", "morva://localhost/",
                          "morva://localhost/index.html#/contas", "morva://localhost?x=1"})
    EXPECT_TRUE(is_local_page(url)) << url;
  for (const char* url : {"",
                          "morva://localhost.evil.test/",
                          "morva://localhost:8080/",
                          "morva://localhost@evil/",
                          "MORVA://localhost/",
                          "morva://LOCALHOST/",
                          "http://localhost:1420/",
                          "https://accounts.google.com/",
                          "http://127.0.0.1:53123/callback",
                          "about:blank",
                          "morva://localhost./",
                          "morva://localhost%2eevil.test/",
                          "morva://localhost\\evil/",
                          "morva:localhost/",
                          "morva:///localhost/",
                          " morva://localhost/",
                          "morva://user@localhost/",
                          "morva://localhost:443/",
                          "https://localhost/",
                          "data:text/html,morva://localhost/"})
    EXPECT_FALSE(is_local_page(url)) << url;
}

TEST(Access, ShellServiceCalls) {
  struct Case {
    // Compared whole and with case: "Main" and "main2" are refused where "main" is allowed.
    const char* label;
    const char* page;
    const char* command;
    // The full refusal text and not a flag, so a row also fixes how the command name is repeated
    // in the message.
    const char* outcome;
  };
  // Paired below with a label and a key that are granted, so the page alone is the reason for the
  // refusal.
  const char* remote = "https://accounts.google.com/o/oauth2/auth";
  // Many rows differ from an allowed one in a single input: "main" may call plugin:window|close
  // from an own page, and changing only the label to "settings" turns that into a refusal. Related
  // commands do not imply each other: toggle_maximize and unmaximize are granted, maximize is not.
  // The name is repeated untrimmed, which is why the message for "close " has two spaces before
  // "not".
  const Case cases[] = {
      {"main", kOwnPage, "plugin:window|close", "allowed"},
      {"google-oauth", kOwnPage, "plugin:window|close", "allowed"},
      {"Main", kOwnPage, "plugin:window|close", "Command plugin:window|close not allowed by ACL"},
      {"main2", kOwnPage, "plugin:window|close", "Command plugin:window|close not allowed by ACL"},
      {"settings", kOwnPage, "plugin:window|close",
       "Command plugin:window|close not allowed by ACL"},
      {"main", kOwnPage, "plugin:window|is_maximized", "allowed"},
      {"google-oauth", kOwnPage, "plugin:window|is_maximized", "allowed"},
      {"other", kOwnPage, "plugin:window|is_maximized",
       "Command plugin:window|is_maximized not allowed by ACL"},
      {"main", kOwnPage, "plugin:window|toggle_maximize", "allowed"},
      {"main", kOwnPage, "plugin:window|unmaximize", "allowed"},
      {"main", kOwnPage, "plugin:window|start_dragging", "allowed"},
      {"main", kOwnPage, "plugin:window|internal_toggle_maximize", "allowed"},
      {"main", kOwnPage, "plugin:window|maximize",
       "Command plugin:window|maximize not allowed by ACL"},
      {"main", kOwnPage, "plugin:window|set_title",
       "Command plugin:window|set_title not allowed by ACL"},
      {"main", kOwnPage, "plugin:window|show", "Command plugin:window|show not allowed by ACL"},
      {"main", kOwnPage, "plugin:dialog|save", "Command plugin:dialog|save not allowed by ACL"},
      {"main", kOwnPage, "plugin:dialog|message",
       "Command plugin:dialog|message not allowed by ACL"},
      {"main", kOwnPage, "plugin:dialog|open", "allowed"},
      {"main", kOwnPage, "plugin:opener|open_path",
       "Command plugin:opener|open_path not allowed by ACL"},
      {"main", kOwnPage, "plugin:opener|open_url", "allowed"},
      {"main", kOwnPage, "plugin:shell|open", "allowed"},
      {"main", kOwnPage, "plugin:shell|execute", "Command plugin:shell|execute not allowed by ACL"},
      {"main", kOwnPage, "plugin:app|app_hide", "Command plugin:app|app_hide not allowed by ACL"},
      {"main", kOwnPage, "plugin:app|framework_version", "allowed"},
      {"main", kOwnPage, "plugin:notification|notify", "allowed"},
      {"main", kOwnPage, "plugin:oauth|start", "allowed"},
      {"main", kOwnPage, "plugin:webview|create_webview_window", "allowed"},
      {"main", kOwnPage, "plugin:webview|create_webview",
       "Command plugin:webview|create_webview not allowed by ACL"},
      // A service the table does not name at all.
      {"main", kOwnPage, "plugin:clipboard|read_text",
       "Command plugin:clipboard|read_text not allowed by ACL"},
      // Names must match a key exactly.
      {"main", kOwnPage, "plugin:window|close ", "Command plugin:window|close  not allowed by ACL"},
      {"main", kOwnPage, "plugin:Window|close", "Command plugin:Window|close not allowed by ACL"},
      {"main", kOwnPage, "plugin:core:window|close",
       "Command plugin:core:window|close not allowed by ACL"},
      // Remote pages get nothing, in either window.
      {"google-oauth", remote, "plugin:window|close",
       "Command plugin:window|close not allowed by ACL"},
      {"main", "https://evil.test/", "plugin:window|close",
       "Command plugin:window|close not allowed by ACL"},
      {"google-oauth", "http://127.0.0.1:53123/", "plugin:oauth|cancel",
       "Command plugin:oauth|cancel not allowed by ACL"},
      // Program commands are not keys of the table.
      {"main", kOwnPage, "get_accounts", "Command get_accounts not allowed by ACL"},
  };
  // This asks the plugin route directly, so get_accounts is looked up as a key and refused here,
  // although the main window may call it through the other route.
  for (const Case& c : cases)
    EXPECT_EQ(outcome(authorize_plugin_call(c.label, c.page, c.command)), c.outcome)
        << c.label << " " << c.page << " " << c.command;
}

// Program commands need both an own page and the label "main". The google-oauth window fails even
// on an own page, where it may still use granted plugin commands.
TEST(Access, ProgramCommandsOnlyFromOwnPagesInMain) {
  struct Case {
    const char* label;
    const char* page;
    bool allowed;
  };
  const Case cases[] = {
      {"main", kOwnPage, true},
      {"main", "https://accounts.google.com/", false},
      {"main", "morva://localhost.evil.test/", false},
      {"google-oauth", kOwnPage, false},
      {"google-oauth", "https://accounts.google.com/", false},
      {"settings", kOwnPage, false},
  };
  // Each row runs through both entry points: authorize_program_command directly, and
  // authorize_call, which has to find the same route from a name without the "plugin:" prefix.
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(authorize_program_command(c.label, c.page, "get_accounts")),
              c.allowed ? "allowed" : "Command get_accounts not allowed by ACL")
        << c.label << " " << c.page;
    EXPECT_EQ(outcome(authorize_call(c.label, c.page, "create_account")),
              c.allowed ? "allowed" : "Command create_account not allowed by ACL")
        << c.label << " " << c.page;
  }
  // The same label and page were refused for program commands above; here the prefix sends the
  // call to the key table, where both windows hold this key.
  EXPECT_EQ(outcome(authorize_call("google-oauth", kOwnPage, "plugin:window|close")), "allowed");
  // Being the main window on an own page is not enough on the plugin route: the key itself must be
  // granted.
  EXPECT_EQ(outcome(authorize_call("main", kOwnPage, "plugin:shell|spawn")),
            "Command plugin:shell|spawn not allowed by ACL");
}

TEST(Access, OpenerUrlScope) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/a?b#c", true},
      {"http://example.com", true},
      {"mailto:suporte@example.com", true},
      {"tel:+5511999999999", true},
      {"https://", true},
      {"HTTPS://example.com", false},
      {"Https://example.com", false},
      {"MAILTO:a@b.c", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,x", false},
      {"ftp://example.com", false},
      {"morva://localhost/index.html", false},
      {"https:example.com", false},
      {"", false},
      {" https://example.com", false},
      {"xhttps://example.com", false},
      {"file:///tmp/https://x", false},
      // The allowed prefix must open the address; control characters do not hide another scheme.
      {std::string("\x01https://example.com"), false},
      {std::string("\nmailto:a@b.c"), false},
      {std::string("java\tscript:https://x"), false},
      // After an allowed prefix the pattern's "*" takes any characters.
      {std::string("https://example.com/\x7f\n"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(opener_url_allowed(c.url), c.allowed) << c.url;
  // No rule names an application, so a call that names one is refused.
  EXPECT_TRUE(opener_url_allowed("https://example.com", std::nullopt));
  // The address is the one just accepted, so only the named application can cause this refusal.
  EXPECT_FALSE(opener_url_allowed("https://example.com", "firefox"));
}

}  // namespace
}  // namespace morva::config
