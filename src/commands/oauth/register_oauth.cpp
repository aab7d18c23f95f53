#include "commands/oauth/register_oauth.hpp"

#include "commands/oauth/loopback_listener.hpp"
#include "commands/oauth/token_exchange.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::oauth {
namespace {

// The redirect carries the authorization code: it goes to the window that
// runs the sign-in, the main one, and to no other.
constexpr const char* kRedirectOwner = "main";
constexpr const char* kRedirectEvent = "morva://google-oauth";

}  // namespace

void register_oauth_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  table.add_ctx(
      "start_google_oauth_server",
      [](dispatch::CommandContext& ctx, std::string response_html, std::vector<uint16_t> ports,
         std::optional<std::string> expected_state) {
        // The listener outlives this call: it keeps its own copy of the emitter.
        RedirectSink deliver = [emit = ctx.emit_to](const std::string& address) {
          if (emit) emit(kRedirectOwner, kRedirectEvent, dispatch::OutJson(address));
        };
        return start_google_oauth_server(std::move(deliver), std::move(response_html), ports,
                                         std::move(expected_state));
      },
      arg<std::string>("responseHtml"), arg<std::vector<uint16_t>>("ports"),
      arg<std::optional<std::string>>("expectedState"));
  table.add("cancel_google_oauth_server", cancel_google_oauth_server, arg<uint16_t>("port"));
  table.add_async(
      "exchange_google_oauth_code",
      [](dispatch::CommandContext&, GoogleTokenRequest input) {
        return exchange_google_oauth_code(std::move(input));
      },
      arg<GoogleTokenRequest>("input"));
}

}  // namespace morva::oauth
