// morva-assets: turns a built interface folder into a C++ source file holding
// every file brotli-compressed, a slot table for constant-time lookup and the
// SHA-256 hash of the page's main script.
//
//   morva-assets INPUT_DIR OUTPUT.cpp FUNCTION_NAME
//
// The output is rewritten only when its text changes, so an unchanged
// interface costs no recompilation.
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shell/asset_table.hpp"

namespace fs = std::filesystem;

namespace {

// Changes whenever the generated text's layout does.
constexpr const char* kFormat = "morva-assets 1";

std::string fingerprint(const std::string& text) {
  gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.c_str(), text.size());
  std::string out = hex;
  g_free(hex);
  return out;
}

struct File {
  std::string key;
  std::string raw;
  std::string packed;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string compress(const std::string& raw) {
  size_t out_size = BrotliEncoderMaxCompressedSize(raw.size());
  if (out_size == 0) out_size = raw.size() + 1024;
  std::string out(out_size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             raw.size(), reinterpret_cast<const uint8_t*>(raw.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(out_size);
  return out;
}

// "'sha256-<base64 digest>'", the form a script-src list takes.
std::string script_hash(const std::string& bytes) {
  GChecksum* c = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(c, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(c, digest, &len);
  g_checksum_free(c);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return out;
}

// The page's main script: the module script it loads, else its first script
// with a source.
std::string main_script_key(const std::string& html) {
  static const std::regex tag(R"(<script\b[^>]*>)", std::regex::icase);
  static const std::regex src(R"re(\bsrc\s*=\s*["']([^"']+)["'])re", std::regex::icase);
  static const std::regex module(R"re(\btype\s*=\s*["']module["'])re", std::regex::icase);
  std::string first;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator();
       ++it) {
    std::string t = it->str();
    std::smatch m;
    if (!std::regex_search(t, m, src)) continue;
    std::string key = m[1].str();
    if (key.starts_with("./")) key.erase(0, 1);
    if (!key.starts_with("/")) key = "/" + key;
    if (std::regex_search(t, module)) return key;
    if (first.empty()) first = key;
  }
  return first;
}

void emit_bytes(std::ostream& out, const std::string& bytes) {
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    out << "0x" << hex[b >> 4] << hex[b & 15] << ',';
    if (i % 24 == 23) out << '\n';
  }
}

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: morva-assets INPUT_DIR OUTPUT.cpp FUNCTION_NAME\n");
    return 2;
  }
  const fs::path input = argv[1];
  const fs::path output = argv[2];
  const std::string function = argv[3];
  try {
    if (!fs::is_directory(input)) throw std::runtime_error("not a folder: " + input.string());
    std::vector<File> files;
    for (const auto& e : fs::recursive_directory_iterator(input)) {
      if (!e.is_regular_file()) continue;
      std::string rel = fs::relative(e.path(), input).generic_string();
      files.push_back({"/" + rel, read_all(e.path()), {}});
    }
    std::sort(files.begin(), files.end(),
              [](const File& a, const File& b) { return a.key < b.key; });

    // Compressing at the highest quality takes seconds: skip it when no file
    // changed since the output was written.
    std::string listing = std::string(kFormat) + "\n" + function + "\n";
    for (const auto& f : files) {
      auto mtime = fs::last_write_time(input / f.key.substr(1)).time_since_epoch().count();
      listing += f.key + " " + std::to_string(f.raw.size()) + " " + std::to_string(mtime) + "\n";
    }
    const std::string stamp = "// fingerprint " + fingerprint(listing) + "\n";
    if (fs::exists(output)) {
      std::ifstream in(output);
      std::string first;
      std::getline(in, first);
      if (first + "\n" == stamp) return 0;
    }
    for (auto& f : files) f.packed = compress(f.raw);

    auto index = std::find_if(files.begin(), files.end(),
                              [](const File& f) { return f.key == "/index.html"; });
    if (index == files.end()) throw std::runtime_error("the folder has no index.html");
    const std::string script = main_script_key(index->raw);
    auto script_file =
        std::find_if(files.begin(), files.end(), [&](const File& f) { return f.key == script; });
    if (script.empty() || script_file == files.end())
      throw std::runtime_error("index.html loads no script of the folder");
    const std::string hash = script_hash(script_file->raw);

    size_t slot_count = 1;
    while (slot_count < files.size() * 2) slot_count <<= 1;
    std::vector<int32_t> slots(slot_count, -1);
    for (size_t i = 0; i < files.size(); ++i) {
      size_t s = morva::shell::asset_key_hash(files[i].key) & (slot_count - 1);
      while (slots[s] >= 0) s = (s + 1) & (slot_count - 1);
      slots[s] = static_cast<int32_t>(i);
    }

    std::ostringstream out;
    out << stamp << "// Generated by morva-assets from the interface folder; do not edit.\n"
        << "#include \"shell/asset_table.hpp\"\n\nnamespace morva::shell {\nnamespace {\n\n";
    for (size_t i = 0; i < files.size(); ++i) {
      out << "// " << files[i].key << ": " << files[i].raw.size() << " bytes\n"
          << "const unsigned char kData" << i << "[] = {\n";
      emit_bytes(out, files[i].packed);
      out << "};\n";
    }
    out << "\nconst AssetEntry kEntries[] = {\n";
    for (size_t i = 0; i < files.size(); ++i)
      out << "    {\"" << escape(files[i].key) << "\", kData" << i << ", sizeof kData" << i
          << "},\n";
    out << "};\n\nconst int32_t kSlots[] = {";
    for (size_t i = 0; i < slots.size(); ++i) out << (i ? ", " : "") << slots[i];
    out << "};\n\n}  // namespace\n\nconst AssetBundle& " << function << "() {\n"
        << "  static const AssetBundle bundle{kEntries, kSlots, {\"" << hash << "\"}, {}};\n"
        << "  return bundle;\n}\n\n}  // namespace morva::shell\n";

    const std::string text = out.str();
    if (!fs::exists(output) || read_all(output) != text) {
      fs::create_directories(output.parent_path());
      std::ofstream o(output, std::ios::binary);
      o << text;
      if (!o) throw std::runtime_error("cannot write " + output.string());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morva-assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
