#pragma once
// A plain absolute address ("scheme://host[:port]/path"), enough for the
// compiled-in development address and a window's proxy setting.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morva::config {

struct Url {
  std::string scheme;
  std::string host;
  std::optional<uint16_t> port;
  std::string path;  // keeps its trailing slash; "/" when the address has none

  std::string text() const;
  friend bool operator==(const Url&, const Url&) = default;
};

std::optional<Url> parse_url(std::string_view text);

}  // namespace morva::config
