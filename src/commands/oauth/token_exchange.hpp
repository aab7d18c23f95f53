#pragma once
// The authorization-code exchange at Google's OAuth 2.0 token endpoint: the
// form POST over HTTPS and the reading of its token reply.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/codec.hpp"
#include "support/error.hpp"

namespace morva::oauth {

// The command's input. `code_verifier` (PKCE) is read by name only: the
// array form keeps the four values.
struct GoogleTokenRequest {
  std::string code;
  std::string client_id;
  std::string client_secret;
  std::string redirect_uri;
  std::optional<std::string> code_verifier;
};
MORVA_RECORD(GoogleTokenRequest, "GoogleTokenRequest", MORVA_F(code), MORVA_F(client_id),
             MORVA_F(client_secret), MORVA_F(redirect_uri), MORVA_F(code_verifier))

struct GoogleTokenResponse {
  std::optional<std::string> access_token;
  std::optional<std::string> id_token;
  std::optional<std::string> error;
  std::optional<std::string> error_description;
};
MORVA_RECORD(GoogleTokenResponse, "GoogleTokenResponse", MORVA_F(access_token), MORVA_F(id_token),
             MORVA_F(error), MORVA_F(error_description))

struct TokenEndpoint {
  std::string url;
  bool allow_plain_http = false;
  std::chrono::milliseconds connect_limit{10'000};
  std::chrono::milliseconds total_limit{30'000};
};

// Google's endpoint. Test builds only: MORVA_GOOGLE_TOKEN_URL, when set,
// points the exchange at a local stand-in (plain HTTP allowed).
TokenEndpoint token_endpoint();

// The application/x-www-form-urlencoded form of one text.
std::string form_urlencode(std::string_view text);
// The form body of the exchange, pairs in their fixed order.
std::string token_form(const GoogleTokenRequest& request);
// Reads a token reply: one JSON object (or an array of the four values),
// recognised keys once each, text or null.
std::expected<GoogleTokenResponse, std::string> read_token_response(std::string_view body);
// "400 Bad Request"; "<unknown status code>" for a number with no phrase.
std::string status_text(long status);

Result<GoogleTokenResponse> exchange_code(const GoogleTokenRequest& request,
                                          const TokenEndpoint& endpoint);
Result<GoogleTokenResponse> exchange_google_oauth_code(GoogleTokenRequest input);

}  // namespace morva::oauth

namespace morva::dispatch {

template <>
struct Codec<oauth::GoogleTokenRequest> {
  static std::string expected() { return "struct GoogleTokenRequest"; }
  static Decoded<oauth::GoogleTokenRequest> decode(const Json& v);
};

}  // namespace morva::dispatch
