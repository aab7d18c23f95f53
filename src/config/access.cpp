#include "config/access.hpp"

#include "config/grants.hpp"

namespace morva::config {
namespace {

CallOrigin origin_of(std::string_view page_url) {
  if (is_local_page(page_url)) return CallOrigin{true, ""};
  return CallOrigin{false, std::string(page_url)};
}

struct UrlRule {
  std::string pattern;
  std::optional<std::string> app;
};

void collect(const std::optional<std::vector<nlohmann::json>>& values, std::vector<UrlRule>& out) {
  if (!values) return;
  for (const auto& v : *values) {
    if (!v.is_object() || !v.contains("url") || !v["url"].is_string()) continue;
    UrlRule r{v["url"].get<std::string>(), std::nullopt};
    if (v.contains("app") && v["app"].is_string()) r.app = v["app"].get<std::string>();
    out.push_back(std::move(r));
  }
}

bool rule_matches(const UrlRule& r, std::string_view url,
                  std::optional<std::string_view> with_app) {
  if (!wildcard_match(r.pattern, url)) return false;
  if (!r.app) return !with_app;
  return with_app && *with_app == *r.app;
}

}  // namespace

// Scheme and host compared exactly; after the host only the end of the
// address, a path, a query or a fragment may follow (no port, no user part,
// no longer host name).
bool is_local_page(std::string_view page_url) {
  if (!page_url.starts_with(kAppOrigin)) return false;
  if (page_url.size() == kAppOrigin.size()) return true;
  char next = page_url[kAppOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

Result<void> authorize_plugin_call(std::string_view window_label, std::string_view page_url,
                                   std::string_view command) {
  // Only shell-service keys are in the table; anything else finds no grant.
  if (permission_authority().find_command_grants(command, window_label, window_label,
                                                 origin_of(page_url)))
    return {};
  return fail(acl_refusal(command));
}

Result<void> authorize_program_command(std::string_view window_label, std::string_view page_url,
                                       std::string_view command) {
  if (program_command_allowed(window_label, origin_of(page_url))) return {};
  return fail(acl_refusal(command));
}

Result<void> authorize_call(std::string_view window_label, std::string_view page_url,
                            std::string_view command) {
  if (command.starts_with("plugin:")) return authorize_plugin_call(window_label, page_url, command);
  return authorize_program_command(window_label, page_url, command);
}

bool opener_url_allowed(std::string_view url) {
  return opener_url_allowed(url, std::nullopt);
}

bool opener_url_allowed(std::string_view url, std::optional<std::string_view> with_app) {
  // No grant carries a per-command scope, so the service-wide one is all there is.
  const auto& scopes = permission_authority().service_scopes;
  auto it = scopes.find("opener");
  if (it == scopes.end()) return false;
  std::vector<UrlRule> allow, deny;
  collect(it->second.allow, allow);
  collect(it->second.deny, deny);
  for (const auto& r : deny)
    if (rule_matches(r, url, with_app)) return false;
  for (const auto& r : allow)
    if (rule_matches(r, url, with_app)) return true;
  return false;
}

}  // namespace morva::config
