/*
 * Splits an absolute address into scheme, host, optional port and path, and joins the parts back;
 * text that fails a check yields no value rather than a partial result.
 */
#include "config/url.hpp"

#include <cctype>
#include <charconv>

namespace morva::config {

std::string Url::text() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out + path;
}

std::optional<Url> parse_url(std::string_view text) {
  size_t sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Url u;
  u.scheme = std::string(text.substr(0, sep));
  if (!std::isalpha(static_cast<unsigned char>(u.scheme[0]))) return std::nullopt;
  for (char c : u.scheme)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
      return std::nullopt;
  std::string_view rest = text.substr(sep + 3);
  for (char c : rest)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  // An address that ends after the host or port gets / as its path, so text() returns it one
  // character longer.
  u.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos) {
    std::string_view digits = authority.substr(colon + 1);
    unsigned port = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars stops at the first non-digit, so the end pointer is compared too, which refuses
    // 80x. The range is tested before the cast, where 65536 would wrap to 0.
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || port > 65535)
      return std::nullopt;
    u.port = static_cast<uint16_t>(port);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::nullopt;
  u.host = std::string(authority);
  return u;
}

}  // namespace morva::config
