#pragma once
// The embedded interface: every file of the built interface folder, brotli
// compressed into constant data by the build, looked up by its path key
// ("/index.html") and decompressed on request. No GTK here, so the lookup
// rules are testable on their own.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morva::shell {

struct AssetEntry {
  std::string_view key;  // "/assets/index.js": relative path, forward slashes, leading "/"
  const unsigned char* data;
  size_t size;  // compressed size
};

// The slot table's hash: FNV-1a over the key, started from a fixed seed. The
// build step and the lookup share it.
inline constexpr uint64_t kAssetHashSeed = 0xcbf29ce484222325ull ^ 0x4d6f727661ull;
constexpr uint64_t asset_key_hash(std::string_view key) {
  uint64_t h = kAssetHashSeed;
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

struct AssetBundle {
  std::span<const AssetEntry> assets;
  // Power-of-two sized, linear probing; each slot holds an index into
  // `assets` or -1 for an empty slot.
  std::span<const int32_t> slots;
  // One entry: "'sha256-<base64>'" of the main interface script.
  std::vector<std::string> global_script_hashes;
  // Per page: empty, the page carries no inline script.
  std::map<std::string, std::vector<std::string>> page_script_hashes;

  // Exact key, byte for byte; nullptr when absent.
  const AssetEntry* find(std::string_view key) const;
};

// The whole brotli stream of an entry, or nothing when it does not decode.
std::optional<std::string> decompress_asset(const AssetEntry& entry);

// Content type chosen from the key's extension.
std::string_view mime_type_for(std::string_view key);

struct ServedAsset {
  std::string key;  // the entry actually served
  std::string bytes;
  std::string_view mime;
};

// Serves a request path of the interface's own origin: drop one trailing "/",
// percent-decode, "" is index.html; then the key itself, key + ".html",
// key + "/index.html" and finally "/index.html". An entry that does not
// decompress counts as missing. Nothing when even "/index.html" is missing.
std::optional<ServedAsset> serve_asset(const AssetBundle& bundle, std::string_view request_path);

// The Content-Security-Policy header sent with every asset: own origin only
// for scripts (plus the script hash), styles and frames; images, fetches and
// sockets may also reach https (profile photos, the cloud copy).
std::string content_security_policy(const AssetBundle& bundle);

// The bundle the build made from the interface folder.
const AssetBundle& embedded_asset_bundle();

}  // namespace morva::shell
