#pragma once
// The one place the shell asks whether a page may make a call.
#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace morva::config {

// The interface's own pages are served from this custom scheme:
// "morva://localhost/index.html".
inline constexpr std::string_view kAppScheme = "morva";
inline constexpr std::string_view kAppOrigin = "morva://localhost";
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kOAuthWindow = "google-oauth";

// True when the page at `page_url` belongs to the interface itself (local origin).
bool is_local_page(std::string_view page_url);

// A shell-service call ("plugin:window|minimize"): allowed when a grant matches
// the window label and the page's origin; else "Command {command} not allowed by ACL".
Result<void> authorize_plugin_call(std::string_view window_label, std::string_view page_url,
                                   std::string_view command);

// A program command ("create_account"): only from the interface's own pages in
// the main window; else the same refusal text.
Result<void> authorize_program_command(std::string_view window_label, std::string_view page_url,
                                       std::string_view command);

// Either of the two above, chosen by the "plugin:" prefix.
Result<void> authorize_call(std::string_view window_label, std::string_view page_url,
                            std::string_view command);

// The opener's URL scope: "mailto:", "tel:", "http://", "https://" at the start,
// in lower case, nothing else.
bool opener_url_allowed(std::string_view url);
// The same, for a call that may name the application to open the address
// with: no rule names one, so naming one is refused.
bool opener_url_allowed(std::string_view url, std::optional<std::string_view> with_app);

}  // namespace morva::config
