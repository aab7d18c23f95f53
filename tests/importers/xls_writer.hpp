#pragma once
// A minimal XLS writer for the tests: one BIFF8 workbook stream (globals with
// a shared-string table and a date style, then one worksheet per sheet) in an
// OLE2 compound file of 512-byte sectors (or 4096-byte ones, on request).
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "statement_files.hpp"

namespace morva::testing {

namespace xls_detail {

inline void u8(std::string& b, uint8_t v) {
  b += char(v);
}
inline void u16(std::string& b, uint16_t v) {
  b += char(v & 0xFF);
  b += char(v >> 8);
}
inline void u32(std::string& b, uint32_t v) {
  u16(b, uint16_t(v & 0xFFFF));
  u16(b, uint16_t(v >> 16));
}
inline void record(std::string& s, uint16_t type, const std::string& body) {
  u16(s, type);
  u16(s, uint16_t(body.size()));
  s += body;
}
// UTF-8 to UTF-16LE code units (the Basic Multilingual Plane is enough here).
inline std::u16string utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    char32_t c;
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : 3;
    c = n == 1 ? b : n == 2 ? (b & 0x1F) : (b & 0x0F);
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += char16_t(c);
    i += n;
  }
  return out;
}
inline std::string bof(uint16_t kind) {
  std::string b;
  u16(b, 0x0600);
  u16(b, kind);
  u16(b, 0x0DBB);
  u16(b, 0x07CC);
  u32(b, 0);
  u32(b, 6);
  return b;
}

}  // namespace xls_detail

// How the workbook is laid out: the shared strings cut into CONTINUE records
// of at most `sst_record` bytes (0: one record), and a workbook under 4096
// bytes kept in the mini stream instead of padded past it.
struct XlsLayout {
  size_t sst_record = 0;
  bool mini_stream = false;
  bool big_sectors = false;  // version 4: 4096-byte sectors
  // What other generators write and FreeXL refuses: empty texts kept as
  // cells (an empty shared string, or an empty LABEL), and a DIMENSION that
  // declares fewer rows than the sheet holds.
  bool empty_texts = false;
  bool label_records = false;  // texts in LABEL records instead of shared strings
  uint32_t declared_rows = 0;  // 0: the rows written
  bool rk_numbers = false;     // whole numbers as RK records
};

inline std::string make_xls(const std::vector<std::pair<std::string, std::vector<XRow>>>& sheets,
                            XlsLayout layout = {}) {
  using namespace xls_detail;
  // Shared strings.
  std::vector<std::string> strings;
  std::map<std::string, uint32_t> index;
  for (const auto& [name, rows] : sheets)
    for (const auto& row : rows)
      for (const auto& cell : row)
        if (auto s = std::get_if<std::string>(&cell);
            s && (layout.empty_texts || !s->empty()) && !index.count(*s)) {
          index[*s] = uint32_t(strings.size());
          strings.push_back(*s);
        }

  std::string globals;
  record(globals, 0x0809, bof(0x0005));
  {
    std::string b;
    u16(b, 0x04B0);
    record(globals, 0x0042, b);  // CODEPAGE: UTF-16
    b.clear();
    u16(b, 0);
    record(globals, 0x0022, b);  // DATEMODE: 1900
  }
  for (int i = 0; i < 2; ++i) {  // XF 0 general, XF 1 the built-in date format 14
    std::string b;
    u16(b, 0);
    u16(b, i == 0 ? 0 : 14);
    u16(b, 0x0001);
    b.append(14, '\0');
    record(globals, 0x00E0, b);
  }
  {
    // SST, then CONTINUE records where the next piece does not fit: a string
    // header is never cut; characters are, the rest after a new flags byte.
    const size_t limit = layout.sst_record ? layout.sst_record : 8224;
    std::vector<std::string> pieces(1);
    u32(pieces[0], uint32_t(strings.size()));
    u32(pieces[0], uint32_t(strings.size()));
    for (const auto& s : strings) {
      auto w = utf16(s);
      if (pieces.back().size() + 3 + 2 > limit) pieces.emplace_back();
      u16(pieces.back(), uint16_t(w.size()));
      u8(pieces.back(), 1);
      for (size_t i = 0; i < w.size(); ++i) {
        if (pieces.back().size() + 2 > limit) {
          pieces.emplace_back();
          u8(pieces.back(), 1);
        }
        u16(pieces.back(), uint16_t(w[i]));
      }
    }
    for (size_t i = 0; i < pieces.size(); ++i)
      record(globals, i == 0 ? 0x00FC : 0x003C, pieces[i]);  // SST, CONTINUE
  }
  // Sheet records come after the BOUNDSHEETs, whose offsets point at them.
  std::vector<size_t> bound_at;
  for (const auto& [name, rows] : sheets) {
    bound_at.push_back(globals.size() + 4);
    std::string b;
    u32(b, 0);
    u8(b, 0);
    u8(b, 0);
    u8(b, uint8_t(name.size()));
    u8(b, 0);
    b += name;
    record(globals, 0x0085, b);
  }
  record(globals, 0x000A, "");

  std::string stream = globals;
  for (size_t si = 0; si < sheets.size(); ++si) {
    uint32_t at = uint32_t(stream.size());
    std::memcpy(&stream[bound_at[si]], &at, 4);  // little-endian host
    const auto& rows = sheets[si].second;
    record(stream, 0x0809, bof(0x0010));
    size_t cols = 0;
    for (const auto& r : rows) cols = std::max(cols, r.size());
    std::string d;
    u32(d, 0);
    u32(d, layout.declared_rows ? layout.declared_rows : uint32_t(rows.size()));
    u16(d, 0);
    u16(d, uint16_t(cols));
    u16(d, 0);
    record(stream, 0x0200, d);  // DIMENSIONS
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) {
        const XCell& cell = rows[r][c];
        std::string b;
        u16(b, uint16_t(r));
        u16(b, uint16_t(c));
        if (auto s = std::get_if<std::string>(&cell)) {
          // An empty cell is not stored unless asked (FreeXL refuses empty texts).
          if (s->empty() && !layout.empty_texts) continue;
          u16(b, 0);
          if (layout.label_records) {
            auto w = utf16(*s);
            u16(b, uint16_t(w.size()));
            u8(b, 1);
            for (char16_t c : w) u16(b, uint16_t(c));
            record(stream, 0x0204, b);  // LABEL
          } else {
            u32(b, index[*s]);
            record(stream, 0x00FD, b);  // LABELSST
          }
        } else if (auto n = std::get_if<Num>(&cell)) {
          u16(b, 0);
          const double whole = double(int32_t(n->v));
          if (layout.rk_numbers && whole == n->v && n->v > -(1 << 29) && n->v < (1 << 29)) {
            u32(b, uint32_t(int32_t(n->v)) << 2 | 0x02);
            record(stream, 0x027E, b);  // RK
          } else {
            b.append(reinterpret_cast<const char*>(&n->v), 8);
            record(stream, 0x0203, b);  // NUMBER
          }
        } else if (auto bo = std::get_if<Bool>(&cell)) {
          u16(b, 0);
          u8(b, bo->v ? 1 : 0);
          u8(b, 0);
          record(stream, 0x0205, b);  // BOOLERR
        } else if (auto dc = std::get_if<DateCell>(&cell)) {
          u16(b, 1);
          b.append(reinterpret_cast<const char*>(&dc->serial), 8);
          record(stream, 0x0203, b);
        }
      }
    record(stream, 0x000A, "");
  }
  // Streams under 4096 bytes live in the mini stream; unless asked, pad past it.
  const bool mini = layout.mini_stream && stream.size() < 4096;
  if (stream.size() < 4096 && !mini) stream.append(4096 - stream.size(), '\0');
  const uint32_t stream_size = uint32_t(stream.size());
  // In the mini stream the workbook takes 64-byte mini sectors from the start;
  // the mini stream itself is the root entry's stream.
  const uint32_t mini_sectors = mini ? (stream_size + 63) / 64 : 0;
  if (mini) stream.resize(size_t(mini_sectors) * 64, '\0');
  const uint32_t container_size = uint32_t(stream.size());
  const uint32_t ss = layout.big_sectors ? 4096 : 512;
  const uint32_t stream_sectors = (container_size + ss - 1) / ss;
  stream.resize(size_t(stream_sectors) * ss, '\0');

  const uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFat = 0xFFFFFFFD;
  const uint32_t dir_sector = 1 + stream_sectors;
  std::string header;
  header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header.append(16, '\0');
  u16(header, 0x003E);
  u16(header, layout.big_sectors ? 0x0004 : 0x0003);
  u16(header, 0xFFFE);
  u16(header, layout.big_sectors ? 12 : 9);
  u16(header, 6);
  header.append(6, '\0');
  u32(header, layout.big_sectors ? 1 : 0);  // directory sectors (v3: 0)
  u32(header, 1);                           // FAT sectors
  u32(header, dir_sector);                  // first directory sector
  u32(header, 0);
  u32(header, 4096);
  u32(header, mini ? dir_sector + 1 : kEnd);  // the mini FAT after the directory
  u32(header, mini ? 1 : 0);
  u32(header, kEnd);  // no DIFAT sectors
  u32(header, 0);
  u32(header, 0);  // DIFAT[0]: the FAT is sector 0
  for (int i = 1; i < 109; ++i) u32(header, kFree);
  header.resize(ss, '\0');  // version 4: the header takes a whole sector

  std::string fat;
  u32(fat, kFat);
  for (uint32_t s = 1; s <= stream_sectors; ++s) u32(fat, s == stream_sectors ? kEnd : s + 1);
  u32(fat, kEnd);            // directory
  if (mini) u32(fat, kEnd);  // mini FAT
  while (fat.size() < ss) u32(fat, kFree);
  std::string mini_fat;
  for (uint32_t m = 0; m < mini_sectors; ++m) u32(mini_fat, m + 1 == mini_sectors ? kEnd : m + 1);
  if (mini)
    while (mini_fat.size() < ss) u32(mini_fat, kFree);

  auto entry = [&](const std::string& name, uint8_t type, uint32_t child, uint32_t start,
                   uint32_t size) {
    std::string e;
    auto w = utf16(name);
    for (char16_t c : w) u16(e, uint16_t(c));
    e.resize(64, '\0');
    u16(e, name.empty() ? 0 : uint16_t((w.size() + 1) * 2));
    u8(e, type);
    u8(e, 1);
    u32(e, kFree);
    u32(e, kFree);
    u32(e, child);
    e.append(16 + 4 + 16, '\0');
    u32(e, start);
    u32(e, size);
    u32(e, 0);
    return e;
  };
  std::string dir =
      (mini ? entry("Root Entry", 5, 1, 1, container_size) +
                  entry("Workbook", 2, kFree, 0, stream_size)
            : entry("Root Entry", 5, 1, kEnd, 0) + entry("Workbook", 2, kFree, 1, stream_size)) +
      entry("", 0, kFree, 0, 0) + entry("", 0, kFree, 0, 0);
  dir.resize(ss, '\0');
  return header + fat + stream + dir + mini_fat;
}

}  // namespace morva::testing
