/*
 * Trades a sign-in code for tokens by one blocking form POST through libcurl. The request is
 * decoded from a JSON object or array, turned into a form body and sent to the endpoint; while
 * curl runs, its callbacks gather the body and the progress of the headers in a Transfer on the
 * caller's stack. The body is then decoded as JSON, and only after that does the HTTP status
 * decide between returning the reply and building an error. Error texts of the transfer, the
 * decoding and the HTTP status pass through one filter that masks the client secret.
 */
#include "commands/oauth/token_exchange.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

namespace morva::oauth {
namespace {

constexpr const char* kGoogleTokenUrl = "https://oauth2.googleapis.com/token";

// The array form of the input record: the four values, in order.
struct TokenRequestInOrder {
  std::string code;
  std::string client_id;
  std::string client_secret;
  std::string redirect_uri;
};
MORVA_RECORD(TokenRequestInOrder, "GoogleTokenRequest", MORVA_F(code), MORVA_F(client_id),
             MORVA_F(client_secret), MORVA_F(redirect_uri))

constexpr std::string_view kResponseKeys[] = {"access_token", "id_token", "error",
                                              "error_description"};

// No error text may carry the client secret, raw or form-encoded (a server
// may echo the request back).
std::string without_secret(std::string text, const std::string& secret) {
  // An empty needle would match at every position, so there is nothing to mask and the loop must
  // not run.
  if (secret.empty()) return text;
  for (const std::string& s : {secret, form_urlencode(secret)}) {
    // The search resumes 3 characters on, just past the "***" it wrote, so a secret that itself
    // contains asterisks cannot match its own mask forever. For the secret "a/b" the second pass
    // looks for "a%2Fb".
    for (size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + 3))
      text.replace(at, s.size(), "***");
  }
  return text;
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// What the transfer has seen so far.
struct Transfer {
  std::string body;
  // Stays 0 until a status line is seen, and each new status line overwrites it, so an interim 103
  // gives way to the 200 that follows.
  long head_status = 0;
  bool head_done = false;  // the final status line and headers have arrived
};

// May run several times for one reply, each with the next piece, which is not null-terminated.
// Returning any other count than the one received makes curl abort the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

// Curl passes one complete header line for each call. In "HTTP/1.1 200 OK" the first space is at
// index 8, so the three characters from index 9 give 200; the blank line that ends the head then
// marks it as done.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    auto sp = line.find(' ');
    t->head_status =
        sp == std::string_view::npos ? 0 : std::atol(std::string(line.substr(sp + 1, 3)).c_str());
  } else if ((line == "\r\n" || line == "\n") && t->head_status >= 200) {
    t->head_done = true;  // a 1xx interim head is not the reply's head
  }
  return size * count;
}

}  // namespace

TokenEndpoint token_endpoint() {
  TokenEndpoint e{kGoogleTokenUrl};
#ifdef MORVA_AUTOMATION
  // Only builds with MORVA_AUTOMATION read this variable, and an empty value counts as unset. The
  // override also permits plain http and makes the exchange bypass any proxy.
  if (const char* url = std::getenv("MORVA_GOOGLE_TOKEN_URL"); url && *url) {
    e.url = url;
    e.allow_plain_http = true;
  }
#endif
  return e;
}

std::string form_urlencode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The bytes must be unsigned: a negative char from UTF-8 text would index outside kHex. "a/b é"
  // becomes "a%2Fb+%C3%A9", one escape for each byte.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out.push_back(char(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string token_form(const GoogleTokenRequest& r) {
  std::string form =
      "code=" + form_urlencode(r.code) + "&client_id=" + form_urlencode(r.client_id) +
      "&client_secret=" + form_urlencode(r.client_secret) +
      "&redirect_uri=" + form_urlencode(r.redirect_uri) + "&grant_type=authorization_code";
  // Left out entirely when absent, rather than sent as an empty value; a request decoded from an
  // array has none.
  if (r.code_verifier) form += "&code_verifier=" + form_urlencode(*r.code_verifier);
  return form;
}

std::expected<GoogleTokenResponse, std::string> read_token_response(std::string_view body) {
  using dispatch::Json;
  // The callback records repeated keys during parsing because the finished object holds each key
  // once. Only the first repeat of a known key is kept; unknown keys and nested ones may repeat
  // freely.
  std::set<std::string> seen;
  std::optional<std::string> repeated;
  Json value;
  try {
    // Keys of the top-level object sit at depth 1.
    value = Json::parse(body, [&](int depth, Json::parse_event_t event, Json& parsed) {
      if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
        const auto& key = parsed.get_ref<const std::string&>();
        for (auto k : kResponseKeys)
          if (key == k && !seen.insert(key).second && !repeated) repeated = key;
      }
      return true;
    });
  } catch (const Json::exception& e) {
    std::string what = e.what();
    // Drops the library's tag: "[json.exception.parse_error.101] parse error..." is reported from
    // "parse error" on.
    if (what.starts_with("[json.exception.")) what.erase(0, what.find("] ") + 2);
    return std::unexpected(what);
  }
  if (value.is_object() && repeated) return std::unexpected("duplicate field `" + *repeated + "`");
  auto r = dispatch::Codec<GoogleTokenResponse>::decode(value);
  if (!r) return std::unexpected(r.error());
  return *r;
}

std::string status_text(long status) {
  static const std::pair<long, const char*> kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, phrase] : kPhrases)
    if (code == status) return std::to_string(status) + " " + phrase;
  return std::to_string(status) + " <unknown status code>";
}

Result<GoogleTokenResponse> exchange_code(const GoogleTokenRequest& request,
                                          const TokenEndpoint& endpoint) {
  static std::once_flag curl_ready;
  // Global setup must finish before any handle is used; call_once makes concurrent first exchanges
  // wait for it.
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const std::string connect_failed = "Falha ao conectar ao Google OAuth: ";
  const std::string read_failed = "Falha ao ler resposta do Google OAuth: ";

  std::unique_ptr<CURL, CurlDeleter> h(curl_easy_init());
  if (!h) return fail(connect_failed + "could not create the HTTP client");
  // Curl keeps only a pointer to these bytes, so the string must stay alive and unchanged until
  // the transfer ends. The same holds for the header list.
  const std::string form = token_form(request);
  std::unique_ptr<curl_slist, SlistDeleter> headers(
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
  // No "Expect: 100-continue" round trip.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));
  Transfer t;
  char detail[CURL_ERROR_SIZE] = {};
  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_URL, endpoint.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, endpoint.allow_plain_http ? "http,https" : "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // A redirect is not followed, so the code and the secret are not posted again to another
  // address.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(endpoint.connect_limit.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(endpoint.total_limit.count()));
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(form.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  if (endpoint.allow_plain_http) curl_easy_setopt(c, CURLOPT_PROXY, "");  // the stand-in is local

  const CURLcode rc = curl_easy_perform(c);
  // Only transport failures end here; an HTTP 400 or 500 still counts as a completed transfer. A
  // connection lost after the final headers is reported as a read failure, an earlier one as a
  // connection failure.
  if (rc != CURLE_OK) {
    std::string why = detail[0] ? detail : curl_easy_strerror(rc);
    return fail(
        without_secret((t.head_done ? read_failed : connect_failed) + why, request.client_secret));
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // The body is read before the status is looked at.
  auto reply = read_token_response(t.body);
  // A body that cannot be decoded wins over the status: a 502 with an HTML page yields the read
  // failure, without its HTTP code.
  if (!reply) return fail(without_secret(read_failed + reply.error(), request.client_secret));
  if (status >= 200 && status <= 299) return *reply;
  // A 400 whose body has only the error "invalid_grant" gives "invalid_grant: Google OAuth
  // retornou HTTP 400 Bad Request".
  std::string text =
      reply->error.value_or("token_exchange_failed") + ": " +
      reply->error_description.value_or("Google OAuth retornou HTTP " + status_text(status));
  return fail(without_secret(std::move(text), request.client_secret));
}

Result<GoogleTokenResponse> exchange_google_oauth_code(GoogleTokenRequest input) {
  return exchange_code(input, token_endpoint());
}

}  // namespace morva::oauth

namespace morva::dispatch {

Decoded<oauth::GoogleTokenRequest> Codec<oauth::GoogleTokenRequest>::decode(const Json& v) {
  if (v.is_object()) return RecordCodec<oauth::GoogleTokenRequest>::decode(v);
  if (v.is_array()) {
    auto r = Codec<oauth::TokenRequestInOrder>::decode(v);
    if (!r) return std::unexpected(r.error());
    // Filled by position, so this order must follow the field order of GoogleTokenRequest; two
    // swapped strings would still compile.
    return oauth::GoogleTokenRequest{std::move(r->code), std::move(r->client_id),
                                     std::move(r->client_secret), std::move(r->redirect_uri),
                                     std::nullopt};
  }
  return std::unexpected(invalid_type(v, expected()));
}

}  // namespace morva::dispatch
