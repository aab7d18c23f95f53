/*
 * Maps a request path to the bytes, content type and key of an embedded file. serve_asset
 * normalises the path and tries candidate keys in order; each goes through try_key, which probes
 * the bundle's slot table, decompresses the entry and picks a type. An absent entry and a broken
 * one both come back as nothing, so the search moves on to the next candidate. No result is kept,
 * so a repeated request decompresses again.
 */
#include "shell/asset_table.hpp"

#include <brotli/decode.h>

#include <array>

namespace morva::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%xx" becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the two digits; the loop's own increment passes the percent sign. Output is not
        // scanned again, so "%2541" gives "%41", not "A".
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

std::optional<ServedAsset> try_key(const AssetBundle& bundle, const std::string& key) {
  const AssetEntry* e = bundle.find(key);
  if (!e) return std::nullopt;
  auto bytes = decompress_asset(*e);
  if (!bytes) return std::nullopt;
  return ServedAsset{key, std::move(*bytes), mime_type_for(key)};
}

}  // namespace

const AssetEntry* AssetBundle::find(std::string_view key) const {
  if (slots.empty()) return nullptr;
  // Masking works as a modulo only because the slot count is a power of two: with 8 slots the mask
  // is 7, and the probe after slot 7 is slot 0. The counter n ends the search when no slot is
  // empty.
  const size_t mask = slots.size() - 1;
  for (size_t i = asset_key_hash(key) & mask, n = 0; n < slots.size(); i = (i + 1) & mask, ++n) {
    int32_t idx = slots[i];
    if (idx < 0) return nullptr;
    if (static_cast<size_t>(idx) < assets.size() && assets[idx].key == key) return &assets[idx];
  }
  return nullptr;
}

std::optional<std::string> decompress_asset(const AssetEntry& entry) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::string out;
  size_t avail_in = entry.size;
  const uint8_t* next_in = entry.data;
  std::array<uint8_t, 65536> buf;
  BrotliDecoderResult r;
  // The decoder advances the input itself, while the output buffer is reset each round: 150000
  // bytes leave as 65536, 65536 and 18928. A truncated entry ends the loop by asking for more
  // input.
  do {
    size_t avail_out = buf.size();
    uint8_t* next_out = buf.data();
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buf.data()), buf.size() - avail_out);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(st);
  // Anything but a complete stream with no trailing bytes is a broken entry.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

std::string_view mime_type_for(std::string_view key) {
  auto slash = key.rfind('/');
  auto dot = key.rfind('.');
  // A dot before the last slash belongs to a folder: "/v1.2/readme" has its dot at 3 and slash at
  // 5, so no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext;
  for (char c : key.substr(dot + 1))
    ext.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},        {"htm", "text/html"},        {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},         {"svg", "image/svg+xml"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},         {"webp", "image/webp"},      {"ico", "image/x-icon"},
      {"json", "application/json"}, {"md", "text/markdown"},     {"txt", "text/plain"},
      {"woff", "font/woff"},        {"woff2", "font/woff2"},     {"ttf", "font/ttf"},
      {"wasm", "application/wasm"}, {"map", "application/json"},
  };
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetBundle& bundle, std::string_view request_path) {
  std::string_view p = request_path;
  // Runs before decoding, so an encoded trailing slash is kept.
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::string path = percent_decode(p);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  const std::string key = "/" + path;
  // The last candidate means a missing "/x.js" is answered with the main page as text/html, not as
  // a script.
  for (const std::string& candidate :
       {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (auto hit = try_key(bundle, candidate)) return hit;
  }
  return std::nullopt;
}

std::string content_security_policy(const AssetBundle& bundle) {
  std::string script = "script-src 'self'";
  // Hashes are inserted as they stand, so each must already carry its single quotes.
  for (const auto& h : bundle.global_script_hashes) script += " " + h;
  return "default-src 'self'; " + script +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https:; "
         "font-src 'self' data:; connect-src 'self' https: wss:; media-src 'self' data: blob:; "
         "object-src 'none'; frame-src 'self'; base-uri 'self'; form-action 'self'";
}

}  // namespace morva::shell
