#include "config/access.hpp"

namespace morva::config {

// Provisional: the full grant table replaces this.
bool is_local_page(std::string_view page_url) {
  return page_url.substr(0, kAppOrigin.size()) == kAppOrigin &&
         (page_url.size() == kAppOrigin.size() || page_url[kAppOrigin.size()] == '/');
}

Result<void> authorize_plugin_call(std::string_view window_label, std::string_view page_url,
                                   std::string_view command) {
  if ((window_label == kMainWindow || window_label == kOAuthWindow) && is_local_page(page_url)) return {};
  return fail("Command " + std::string(command) + " not allowed by ACL");
}

Result<void> authorize_program_command(std::string_view window_label, std::string_view page_url,
                                       std::string_view command) {
  if (window_label == kMainWindow && is_local_page(page_url)) return {};
  return fail("Command " + std::string(command) + " not allowed by ACL");
}

bool opener_url_allowed(std::string_view url) {
  for (std::string_view p : {"https://", "http://", "mailto:", "tel:"})
    if (url.substr(0, p.size()) == p) return true;
  return false;
}

}  // namespace morva::config
