#include "importers/xls_check.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morva::importers {
namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;

// The BIFF records FreeXL takes lengths from.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C, kSst = 0x00FC,
                   kBoundSheet = 0x0085, kFormat = 0x041E, kLabel = 0x0204, kDimension = 0x0200;
// The cell records FreeXL stores values from.
constexpr uint16_t kNumber = 0x0203, kRk = 0x027E, kBoolErr = 0x0205, kLabelSst = 0x00FD,
                   kMulRk = 0x00BD;
constexpr uint16_t kLegacyBof2 = 0x0009, kLegacyBof3 = 0x0209, kLegacyBof4 = 0x0409,
                   kLegacySheetsOffset = 0x008E;
// Its record buffer; a longer record ends its reading of the stream.
constexpr size_t kRecordBuffer = 8224;
// In the mini stream it gives up at this size.
constexpr size_t kMiniRecordLimit = 8192;

uint16_t u16(std::string_view b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t u32(std::string_view b, size_t at) {
  return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16;
}

// What the walk found: read on, or FreeXL stops here on its own (its own
// error, or the end of what it reads).
// `own`: FreeXL would go wrong on something a sound file may hold.
enum class Next { go, stop, own };

// A BIFF8 string's flags byte at `at` and the optional run count and
// extension size after it: where the characters start, how wide they are and
// how many bytes of runs and phonetic data follow them (FreeXL's 32-bit sum).
struct StringHead {
  uint64_t chars_at;
  bool wide;
  uint32_t extra;
};

std::optional<StringHead> string_head(std::string_view rec, uint64_t at) {
  if (at + 1 > rec.size()) return std::nullopt;
  const uint8_t flags = uint8_t(rec[at]);
  uint64_t p = at + 1;
  uint32_t runs = 0, ext = 0;
  if (flags & 0x08) {
    if (p + 2 > rec.size()) return std::nullopt;
    runs = u16(rec, p);
    p += 2;
  }
  if (flags & 0x04) {
    if (p + 4 > rec.size()) return std::nullopt;
    ext = u32(rec, p);
    p += 4;
  }
  return StringHead{p, (flags & 0x01) != 0, ext + runs * 4u};
}

// A string whose length sits at `len_at` and whose flags follow it (BIFF8)
// must lie within its record.
Result<Next> check_record_string(std::string_view rec, size_t len_at, const char* what) {
  if (len_at + 2 > rec.size()) return fail(std::string("registro ") + what + " truncado");
  const uint32_t len = u16(rec, len_at);
  auto head = string_head(rec, len_at + 2);
  if (!head) return fail(std::string("registro ") + what + " truncado");
  if (len == 0) return Next::stop;  // FreeXL refuses empty texts itself
  if (head->chars_at + uint64_t(len) * (head->wide ? 2 : 1) > rec.size())
    return fail(std::string("texto do registro ") + what + " maior que o registro");
  return Next::go;
}

// The shared-string table as FreeXL reads it across SST and CONTINUE records,
// offsets and skips kept exactly as it keeps them.
struct SharedStrings {
  bool started = false;
  uint32_t count = 0;
  uint32_t index = 0;
  uint32_t len = 0;        // the string cut at the last record's end, if any
  uint32_t off = 0;        // characters of it already read
  uint32_t skip = 0;       // its runs and phonetic bytes
  uint32_t next_skip = 0;  // bytes of the previous string still to pass over

  Result<Next> read(std::string_view rec) {
    const uint64_t n = rec.size();
    uint64_t p = 0;
    if (!started) {
      if (n < 8) return fail("tabela de textos (SST) truncada");
      count = u32(rec, 4);
      if (count > 1024 * 1024) return Next::stop;
      started = true;
      p = 8;
    } else if (len > 0) {
      // The rest of a cut string, after a new flags byte.
      if (n < 1) return fail("continuacao da tabela de textos (SST) vazia");
      const uint64_t rest = uint64_t(len - off) * ((rec[0] & 0x01) ? 2 : 1);
      // A long text may go on over several CONTINUE records; FreeXL reads
      // its rest from this one alone.
      if (1 + rest > n) return Next::own;
      p = 1 + rest + skip;
      skip = p >= n ? uint32_t(p - n) : 0;
      next_skip = 0;
      len = off = 0;
      ++index;
    }
    for (uint32_t i = index; i < count; ++i) {
      if (p >= n) return Next::go;
      p += next_skip;
      if (p + 2 > n) return fail("texto da tabela de textos (SST) fora do registro");
      const uint32_t chars = u16(rec, p);
      auto head = string_head(rec, p + 2);
      if (!head) return fail("texto da tabela de textos (SST) fora do registro");
      p = head->chars_at;
      skip = head->extra;
      next_skip = 0;
      off = 0;
      len = chars;
      const uint64_t required = uint64_t(chars) * (head->wide ? 2 : 1);
      const uint64_t available = n - p;
      if (required > available) {
        // Cut here: the rest comes in the next CONTINUE.
        off = uint32_t(head->wide ? available / 2 : available);
        return Next::go;
      }
      if (chars == 0) return Next::stop;
      p += required + skip;
      next_skip = p >= n ? uint32_t(p - n) : 0;
      len = off = skip = 0;
      index = i + 1;
    }
    return Next::go;
  }
};

// The workbook stream's records, as FreeXL parses BIFF5 and BIFF8.
Result<XlsRoute> check_records(std::string_view stream, bool mini) {
  int ok_bof = -1;  // -1 before the first BOF, 0 between substreams, 1 inside one
  bool biff8 = false;
  bool dimension = false;
  uint16_t previous = 0;
  SharedStrings sst;
  // The sheets the BOUNDSHEET records declare, by the offset of their BOF;
  // whether each has its dimensions and whether FreeXL has allocated its
  // cells; the sheet being read.
  struct Sheet {
    uint32_t offset;
    bool sized = false;
    bool cells = false;
  };
  std::vector<Sheet> sheets;
  int active = -1;
  // Cells of the current substream, as row << 16 | column.
  std::set<uint32_t> cells;
  const auto cell = [&](uint32_t row, uint32_t col) -> Result<void> {
    // FreeXL overwrites a cell without freeing the text it held.
    if (!cells.insert(row << 16 | (col & 0xFFFF)).second)
      return fail("celula repetida na mesma aba");
    return {};
  };
  // FreeXL reads a cell record's fields without looking at its length: from a
  // short one it would take the previous record's bytes (its cell included).
  const auto cell_record = [&](std::string_view rec, size_t fixed) -> Result<void> {
    if (rec.size() < fixed) return fail("registro de celula truncado");
    return cell(u16(rec, 0), u16(rec, 2));
  };
  for (size_t at = 0; at + 4 <= stream.size();) {
    const uint16_t type = u16(stream, at), size = u16(stream, at + 2);
    if (!mini && type == 0 && size == 0) break;  // FreeXL's end of the stream
    if (size > (mini ? kMiniRecordLimit - 1 : kRecordBuffer)) {
      if (mini) return {};  // FreeXL refuses the file
      break;                // FreeXL's end of the stream
    }
    if (at + 4 + size > stream.size()) return fail("registro BIFF alem do fim do fluxo");
    const std::string_view rec = stream.substr(at + 4, size);
    const size_t record_at = at;
    at += 4 + size;

    Next next = Next::go;
    if (type == kContinue) {
      if (previous == kSst) next = MORVA_TRY(sst.read(rec));
      if (next == Next::stop) return XlsRoute::freexl;
      if (next == Next::own) return XlsRoute::own_reader;
      continue;
    }
    previous = type;
    if (ok_bof != 1) {
      if (type != kBof) return {};  // FreeXL refuses the file
      if (rec.size() < 4) return fail("registro BOF truncado");
      if (ok_bof == -1) {
        const uint16_t version = u16(rec, 0);
        if (version != 0x0500 && version != 0x0600) return {};
        biff8 = version == 0x0600;
      } else {
        active = -1;
        for (size_t i = 0; i < sheets.size() && active < 0; ++i)
          if (sheets[i].offset == record_at) active = int(i);
      }
      ok_bof = 1;
      dimension = false;
      cells.clear();
      continue;
    }
    switch (type) {
      case kEof:
        ok_bof = 0;
        break;
      case kSst:
        next = MORVA_TRY(sst.read(rec));
        break;
      case kDimension:
        // FreeXL allocates the sheet's cells again for each one, keeping none.
        if (dimension) return fail("mais de um registro DIMENSION na mesma aba");
        dimension = true;
        if (rec.size() < (biff8 ? 12u : 8u)) return fail("registro DIMENSION truncado");
        if (active >= 0) {
          const uint32_t rows = biff8 ? u32(rec, 4) : u16(rec, 2);
          const uint32_t cols = biff8 ? u16(rec, 10) : u16(rec, 6);
          // FreeXL's own limit: 256 MiB of 16-byte cells.
          if (16.0 * rows * cols > 256.0 * 1024 * 1024) return {};
          sheets[size_t(active)].sized = true;
          sheets[size_t(active)].cells = uint32_t(rows * cols) != 0;
        }
        break;
      case kBoundSheet: {
        if (rec.size() < 8) return fail("registro BOUNDSHEET truncado");
        const uint64_t len = uint8_t(rec[6]);
        if (len == 0) return {};
        const uint64_t end = biff8 ? 8 + len * (rec[7] == 0 ? 1 : 2) : 7 + len;
        if (end > rec.size()) return fail("nome de aba maior que seu registro");
        sheets.push_back({u32(rec, 0)});
        break;
      }
      case kFormat:
        if (biff8) next = MORVA_TRY(check_record_string(rec, 2, "FORMAT"));
        break;
      case kLabel:
        MORVA_CHECK(cell_record(rec, biff8 ? 9 : 8));
        if (biff8) {
          next = MORVA_TRY(check_record_string(rec, 6, "LABEL"));
        } else {
          if (8 + uint64_t(u16(rec, 6)) > rec.size())
            return fail("texto do registro LABEL maior que o registro");
        }
        break;
      case kNumber:
        MORVA_CHECK(cell_record(rec, 14));
        break;
      case kRk:
      case kLabelSst:
        MORVA_CHECK(cell_record(rec, 10));
        break;
      case kBoolErr:
        MORVA_CHECK(cell_record(rec, 8));
        break;
      case kMulRk:
        if (rec.size() < 4) return fail("registro de celula truncado");
        for (size_t off = 4, col = u16(rec, 2); off + 6 < rec.size(); off += 6, ++col)
          MORVA_CHECK(cell(u16(rec, 0), uint32_t(col)));
        break;
      default:
        break;
    }
    if (next == Next::stop) return XlsRoute::freexl;
    if (next == Next::own) return XlsRoute::own_reader;
  }
  // A sheet left without its DIMENSION gets cells afterwards, but FreeXL gives
  // them to the last sheet read, whatever sheet is missing them: a second
  // time, and the first cells are lost.
  for (auto& sheet : sheets) {
    if (sheet.sized) continue;
    if (active < 0) return {};  // FreeXL refuses the file
    if (sheets[size_t(active)].cells) return fail("aba sem registro DIMENSION");
    sheets[size_t(active)].cells = true;
    sheet.sized = true;
  }
  return {};
}

// A BIFF2..4 file without the compound-file wrapping: one plain record stream.
Result<void> check_legacy(std::string_view file) {
  if (file.size() < 4) return {};
  const uint16_t bof = u16(file, 0);
  if (bof != kLegacyBof2 && bof != kLegacyBof3 && bof != kLegacyBof4) return {};
  for (uint64_t at = 4 + uint64_t(u16(file, 2)); at + 4 <= file.size();) {
    const uint16_t type = u16(file, at), size = u16(file, at + 2);
    if (type == kLegacySheetsOffset || type == kEof) return {};
    if (bof != kLegacyBof2 && type == kLabel) {
      if (size > kRecordBuffer || at + 4 + size > file.size()) return {};
      if (size < 8 || 8 + uint64_t(u16(file, at + 4 + 6)) > size)
        return fail("texto do registro LABEL maior que o registro");
    }
    at += 4 + uint64_t(size);
  }
  return {};
}

}  // namespace

Result<XlsRoute> check_xls_bytes(std::string_view file) {
  static constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (file.size() < 512 || file.substr(0, 8) != std::string_view(kSignature, 8) ||
      (u16(file, 30) != 9 && u16(file, 30) != 12)) {
    MORVA_CHECK(check_legacy(file));
    return XlsRoute::freexl;
  }
  const uint16_t shift = u16(file, 30);
  const uint32_t ss = shift == 9 ? 512 : 4096;
  // FreeXL finds sector s at (s + 1) * sector size, in 32-bit arithmetic: only
  // sectors wholly inside the file are let through.
  const auto in_file = [&](uint32_t s) { return (uint64_t(s) + 2) * ss <= file.size(); };
  const auto sector = [&](uint32_t s) { return file.substr((uint64_t(s) + 1) * ss, ss); };
  const uint64_t sectors = file.size() / ss - 1;

  // The allocation table, from the sectors the header and the DIFAT chain list.
  std::vector<uint32_t> fat;
  std::set<uint32_t> fat_sectors;
  const auto add_fat = [&](uint32_t s) -> Result<void> {
    if (!in_file(s) || !fat_sectors.insert(s).second)
      return fail("tabela de alocacao (FAT) danificada");
    const auto bytes = sector(s);
    for (size_t i = 0; i < ss; i += 4) fat.push_back(u32(bytes, i));
    return {};
  };
  for (size_t i = 0; i < 109; ++i)
    if (const uint32_t s = u32(file, 76 + 4 * i); s != kFreeSector) MORVA_CHECK(add_fat(s));
  if (const uint32_t count = u32(file, 72); count > 0) {
    if (count > sectors) return fail("cadeia DIFAT danificada");
    std::set<uint32_t> seen;
    uint32_t next = u32(file, 68), blocks = 0;
    for (;;) {
      if (!in_file(next) || !seen.insert(next).second) return fail("cadeia DIFAT danificada");
      const auto bytes = sector(next);
      ++blocks;
      bool end = false;
      for (size_t i = 0; i < ss / 4; ++i) {
        const uint32_t v = u32(bytes, 4 * i);
        if (v == kEndOfChain) {
          end = true;
          break;
        }
        if (i == ss / 4 - 1)
          next = v;
        else if (v != kFreeSector)
          MORVA_CHECK(add_fat(v));
      }
      if (blocks == count || end) break;
    }
    if (blocks != count) return {};
  }
  const uint32_t mini_cutoff = u32(file, 64) > 0 ? u32(file, 56) : 0;

  // FreeXL reads one directory sector, up to the workbook's entry.
  const uint32_t dir = u32(file, 48);
  if (!in_file(dir)) return fail("diretorio OLE2 fora do arquivo");
  const auto dir_block = sector(dir);
  uint32_t root_start = 0, root_len = 0, start = 0, size = 0;
  bool found = false;
  for (size_t e = 0; e < ss / 128 && !found; ++e) {
    const auto entry = dir_block.substr(e * 128, 128);
    const uint16_t name_size = u16(entry, 64);
    // The name field holds 64 bytes; FreeXL converts as many as the entry says.
    if (name_size > 64) return fail("nome de entrada do diretorio OLE2 invalido");
    if (name_size % 2) return {};
    std::string name;
    for (size_t i = 0; i < name_size / 2; ++i) {
      const uint16_t c = u16(entry, 2 * i);
      if (c == 0) break;
      name += c < 0x80 ? char(c) : '?';
    }
    if (name == "Root Entry") {
      root_start = u32(entry, 116);
      root_len = u32(entry, 120);
    }
    if (name == "Workbook" || name == "Book") {
      start = u32(entry, 116);
      size = u32(entry, 120);
      found = true;
    }
  }
  if (!found) return {};

  if (size <= mini_cutoff) {
    // A small workbook: FreeXL loads the whole mini stream and reads from its start.
    if (root_len > file.size()) return fail("fluxo reduzido maior que o arquivo");
    if (size > root_len) return fail("pasta de trabalho maior que o fluxo reduzido");
    std::string mini;
    uint32_t s = root_start;
    bool eof = false;
    while (mini.size() < root_len) {
      if (!in_file(s)) return fail("cadeia do fluxo reduzido danificada");
      mini.append(sector(s).substr(0, root_len - mini.size()));
      if (s >= fat.size()) return {};
      if (fat[s] == kEndOfChain) {
        eof = true;
        break;
      }
      s = fat[s];
    }
    if (!eof || mini.size() != root_len) return {};
    return check_records(std::string_view(mini).substr(0, size), true);
  }

  // The stream's own chain, never longer than its size asks for.
  const uint64_t needed = (uint64_t(size) + ss - 1) / ss;
  std::string stream;
  uint32_t s = start;
  for (uint64_t k = 1;; ++k) {
    if (!in_file(s)) return fail("cadeia de setores da pasta de trabalho danificada");
    stream.append(sector(s));
    if (s >= fat.size() || fat[s] == kEndOfChain) break;
    if (k >= needed) return fail("cadeia de setores da pasta de trabalho maior que o fluxo");
    s = fat[s];
  }
  if (stream.size() > size) stream.resize(size);
  return check_records(stream, false);
}

}  // namespace morva::importers
