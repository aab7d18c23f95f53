#include "importers/biff_workbook.hpp"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "importers/sheet_builder.hpp"

namespace morva::importers {
namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;

// BIFF8 record types.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kFilePass = 0x002F, kDateMode = 0x0022,
                   kFormat = 0x041E, kXf = 0x00E0, kBoundSheet = 0x0085, kSst = 0x00FC,
                   kContinue = 0x003C, kLabelSst = 0x00FD, kLabel = 0x0204, kRString = 0x00D6,
                   kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kBoolErr = 0x0205,
                   kFormula = 0x0006, kString = 0x0207, kSharedFormula = 0x04BC, kArray = 0x0221,
                   kTable = 0x0236;
constexpr uint16_t kWorksheet = 0x0010;

std::string invalid(std::string_view what) {
  return "Planilha XLS invalida: " + std::string(what);
}
std::string unsupported(std::string_view what) {
  return "Planilha XLS nao suportada: " + std::string(what);
}

uint16_t u16(std::string_view b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t u32(std::string_view b, size_t at) {
  return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16;
}
double f64(std::string_view b, size_t at) {
  uint64_t bits = uint64_t(u32(b, at)) | uint64_t(u32(b, at + 4)) << 32;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// UTF-16 code units (Latin-1 ones for compressed text) to UTF-8; a lone
// surrogate becomes U+FFFD.
std::string utf8_of(const std::u16string& units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// ---- compound file ---------------------------------------------------------------

class CompoundFile {
 public:
  explicit CompoundFile(std::string_view file) : file_(file) {}

  Result<std::string> workbook_stream() {
    static constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (file_.size() < 512 || file_.substr(0, 8) != std::string_view(kSignature, 8))
      return fail(invalid("cabecalho OLE2 invalido"));
    const uint16_t shift = u16(file_, 30);
    if (shift != 9 && shift != 12) return fail(invalid("tamanho de setor invalido"));
    sector_size_ = 1u << shift;
    if (u16(file_, 32) != 6) return fail(invalid("tamanho de setor reduzido invalido"));
    MORVA_CHECK(read_fat());

    const std::string dir = MORVA_TRY(chain_bytes(u32(file_, 48)));
    struct Entry {
      uint32_t start = 0, size = 0;
      bool found = false;
    } root, book;
    for (size_t at = 0; at + 128 <= dir.size(); at += 128) {
      const std::string_view e = std::string_view(dir).substr(at, 128);
      const uint16_t name_bytes = u16(e, 64);
      if (name_bytes > 64) continue;
      std::string name;
      for (size_t i = 0; i + 1 < name_bytes; i += 2) {
        const uint16_t c = u16(e, i);
        if (c == 0) break;
        name += c < 0x80 ? char(c >= 'a' && c <= 'z' ? c - 32 : c) : '?';
      }
      const uint8_t type = uint8_t(e[66]);
      if (type == 5 && !root.found) root = {u32(e, 116), u32(e, 120), true};
      // "Book" is the older versions' name; their first record tells them apart.
      if (type == 2 && (name == "WORKBOOK" || (name == "BOOK" && !book.found)))
        book = {u32(e, 116), u32(e, 120), true};
    }
    if (!book.found) return fail(invalid("pasta de trabalho BIFF nao encontrada"));

    std::string stream;
    if (book.size < u32(file_, 56)) {
      // A small stream lives in the mini stream, the root entry's own stream.
      if (!root.found) return fail(invalid("fluxo reduzido ausente"));
      std::string mini = MORVA_TRY(chain_bytes(root.start));
      if (mini.size() < root.size) return fail(invalid("fluxo reduzido menor que o declarado"));
      mini.resize(root.size);
      const std::string table = MORVA_TRY(chain_bytes(u32(file_, 60)));
      const size_t entries = table.size() / 4;
      uint32_t s = book.start;
      for (size_t steps = 0; stream.size() < book.size; ++steps) {
        if (s == kEndOfChain || s >= entries || steps > entries ||
            uint64_t(s) * 64 + 64 > mini.size())
          return fail(invalid("cadeia do fluxo reduzido danificada"));
        stream.append(mini, size_t(s) * 64, 64);
        s = u32(table, size_t(s) * 4);
      }
    } else {
      stream = MORVA_TRY(chain_bytes(book.start));
      if (stream.size() < book.size)
        return fail(invalid("pasta de trabalho menor que a declarada"));
    }
    stream.resize(book.size);
    return stream;
  }

 private:
  // Sector s starts at (s + 1) * sector size; the file's last one may be cut short.
  std::optional<std::string_view> sector(uint32_t s) const {
    const uint64_t at = (uint64_t(s) + 1) * sector_size_;
    if (at >= file_.size()) return std::nullopt;
    return file_.substr(at, sector_size_);
  }

  Result<void> read_fat() {
    std::vector<uint32_t> fat_sectors;
    for (size_t i = 0; i < 109; ++i)
      if (const uint32_t s = u32(file_, 76 + 4 * i); s != kFreeSector && s != kEndOfChain)
        fat_sectors.push_back(s);
    const uint64_t max_sectors = file_.size() / sector_size_ + 1;
    uint32_t next = u32(file_, 68);
    for (uint32_t n = u32(file_, 72); n > 0 && next != kEndOfChain && next != kFreeSector; --n) {
      if (fat_sectors.size() > max_sectors) return fail(invalid("cadeia DIFAT danificada"));
      auto bytes = sector(next);
      if (!bytes || bytes->size() < sector_size_) return fail(invalid("cadeia DIFAT danificada"));
      for (size_t i = 0; i + 4 < sector_size_; i += 4)
        if (const uint32_t s = u32(*bytes, i); s != kFreeSector && s != kEndOfChain)
          fat_sectors.push_back(s);
      next = u32(*bytes, sector_size_ - 4);
    }
    if (fat_sectors.size() > max_sectors)
      return fail(invalid("tabela de alocacao (FAT) danificada"));
    for (uint32_t s : fat_sectors) {
      auto bytes = sector(s);
      if (!bytes || bytes->size() < sector_size_)
        return fail(invalid("tabela de alocacao (FAT) danificada"));
      for (size_t i = 0; i < sector_size_; i += 4) fat_.push_back(u32(*bytes, i));
    }
    return {};
  }

  // The bytes of a chain of sectors, each sector taken once.
  Result<std::string> chain_bytes(uint32_t start) const {
    std::string out;
    std::vector<bool> seen(fat_.size());
    for (uint32_t s = start; s != kEndOfChain;) {
      if (s >= fat_.size() || seen[s]) return fail(invalid("cadeia de setores danificada"));
      seen[s] = true;
      auto bytes = sector(s);
      if (!bytes) return fail(invalid("setor fora do arquivo"));
      out.append(*bytes);
      s = fat_[s];
    }
    return out;
  }

  std::string_view file_;
  uint32_t sector_size_ = 512;
  std::vector<uint32_t> fat_;
};

// ---- strings ----------------------------------------------------------------------

// The shared-string table across its SST and CONTINUE records: characters cut
// at a record's end go on in the next one after a new flags byte.
class Pieces {
 public:
  explicit Pieces(std::vector<std::string_view> pieces) : pieces_(std::move(pieces)) {}

  std::optional<uint8_t> byte() {
    while (at_piece_ < pieces_.size() && at_ == pieces_[at_piece_].size()) next_piece();
    if (at_piece_ >= pieces_.size()) return std::nullopt;
    return uint8_t(pieces_[at_piece_][at_++]);
  }
  std::optional<uint32_t> number(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      auto b = byte();
      if (!b) return std::nullopt;
      v |= uint32_t(*b) << (8 * i);
    }
    return v;
  }
  bool skip(uint64_t n) {
    while (n > 0) {
      while (at_piece_ < pieces_.size() && at_ == pieces_[at_piece_].size()) next_piece();
      if (at_piece_ >= pieces_.size()) return false;
      const uint64_t k = std::min<uint64_t>(n, pieces_[at_piece_].size() - at_);
      at_ += size_t(k);
      n -= k;
    }
    return true;
  }
  bool chars(uint32_t n, bool wide, std::u16string& out) {
    while (n > 0) {
      if (at_piece_ >= pieces_.size()) return false;
      if (at_ == pieces_[at_piece_].size()) {
        next_piece();
        if (at_piece_ >= pieces_.size() || pieces_[at_piece_].empty()) return false;
        wide = (pieces_[at_piece_][at_++] & 0x01) != 0;
        continue;
      }
      const std::string_view p = pieces_[at_piece_];
      const size_t width = wide ? 2 : 1;
      const uint32_t k = uint32_t(std::min<size_t>(n, (p.size() - at_) / width));
      if (k == 0) return false;  // half a wide character
      for (uint32_t i = 0; i < k; ++i, at_ += width)
        out += wide ? char16_t(u16(p, at_)) : char16_t(uint8_t(p[at_]));
      n -= k;
    }
    return true;
  }
  bool done() {
    while (at_piece_ < pieces_.size() && at_ == pieces_[at_piece_].size()) next_piece();
    return at_piece_ >= pieces_.size();
  }

 private:
  void next_piece() {
    ++at_piece_;
    at_ = 0;
  }
  std::vector<std::string_view> pieces_;
  size_t at_piece_ = 0, at_ = 0;
};

// One string with a 16-bit length (and, in the shared strings, its runs and
// phonetic data, which are passed over).
std::optional<std::string> unicode_string(Pieces& in) {
  auto count = in.number(2);
  auto flags = in.byte();
  if (!count || !flags) return std::nullopt;
  uint32_t runs = 0, extra = 0;
  if (*flags & 0x08) {
    auto r = in.number(2);
    if (!r) return std::nullopt;
    runs = *r;
  }
  if (*flags & 0x04) {
    auto e = in.number(4);
    if (!e) return std::nullopt;
    extra = *e;
  }
  std::u16string units;
  if (!in.chars(*count, *flags & 0x01, units)) return std::nullopt;
  if (!in.skip(uint64_t(runs) * 4 + extra)) return std::nullopt;
  return utf8_of(units);
}

// A string inside one record at `at`.
std::optional<std::string> record_string(std::string_view rec, size_t at) {
  if (at > rec.size()) return std::nullopt;
  Pieces in({rec.substr(at)});
  return unicode_string(in);
}

// ---- workbook ---------------------------------------------------------------------

class BiffWorkbook : public Workbook {
 public:
  const std::vector<std::string>& sheet_names() const override { return names_; }
  Result<Sheet> read_sheet(size_t index) override {
    if (index >= sheets_.size()) return fail(invalid("aba inexistente"));
    return sheets_[index];
  }

  Result<void> read(std::string_view stream) {
    size_t at = 0;
    auto next_record = [&](uint16_t& type, std::string_view& data) -> Result<bool> {
      if (at + 4 > stream.size()) return false;
      type = u16(stream, at);
      const uint16_t size = u16(stream, at + 2);
      if (at + 4 + size > stream.size()) return fail(invalid("registro BIFF alem do fim do fluxo"));
      data = stream.substr(at + 4, size);
      at += 4 + size;
      return true;
    };

    uint16_t type = 0;
    std::string_view rec;
    if (!MORVA_TRY(next_record(type, rec)) || type != kBof || rec.size() < 4)
      return fail(invalid("registro BOF ausente"));
    if (u16(rec, 0) == 0x0500) return fail(unsupported("formato do Excel 5.0/95"));
    if (u16(rec, 0) != 0x0600) return fail(unsupported("versao BIFF desconhecida"));

    // Workbook globals.
    struct Bound {
      uint32_t offset;
      std::string name;
    };
    std::vector<Bound> bound;
    for (;;) {
      if (!MORVA_TRY(next_record(type, rec))) return fail(invalid("fim do fluxo antes do EOF"));
      if (type == kEof) break;
      switch (type) {
        case kFilePass:
          return fail(unsupported("arquivo protegido por senha"));
        case kDateMode:
          if (rec.size() >= 2) date_1904_ = u16(rec, 0) == 1;
          break;
        case kFormat: {
          if (rec.size() < 2) return fail(invalid("registro FORMAT truncado"));
          auto code = record_string(rec, 2);
          if (!code) return fail(invalid("registro FORMAT truncado"));
          date_formats_[u16(rec, 0)] = is_date_format(*code);
          break;
        }
        case kXf:
          if (rec.size() < 4) return fail(invalid("registro XF truncado"));
          xf_formats_.push_back(u16(rec, 2));
          break;
        case kBoundSheet: {
          if (rec.size() < 8) return fail(invalid("registro BOUNDSHEET truncado"));
          const uint8_t count = uint8_t(rec[6]);
          const bool wide = rec[7] & 0x01;
          if (8 + size_t(count) * (wide ? 2 : 1) > rec.size())
            return fail(invalid("nome de aba maior que seu registro"));
          std::u16string units;
          for (size_t i = 0; i < count; ++i)
            units += wide ? char16_t(u16(rec, 8 + 2 * i)) : char16_t(uint8_t(rec[8 + i]));
          bound.push_back({u32(rec, 0), utf8_of(units)});
          break;
        }
        case kSst: {
          std::vector<std::string_view> pieces{rec};
          while (at + 4 <= stream.size() && u16(stream, at) == kContinue) {
            uint16_t t;
            std::string_view more;
            MORVA_TRY(next_record(t, more));
            pieces.push_back(more);
          }
          MORVA_CHECK(read_shared_strings(std::move(pieces)));
          break;
        }
        default:
          break;
      }
    }

    for (const auto& b : bound) names_.push_back(b.name);
    sheets_.resize(bound.size());
    std::vector<bool> filled(bound.size());

    // The substreams that follow: each worksheet's cells, found by where its
    // BOF sits (else in the order the sheets are listed).
    while (at < stream.size()) {
      const size_t record_at = at;
      if (!MORVA_TRY(next_record(type, rec))) break;
      if (type != kBof) continue;
      const bool worksheet = rec.size() >= 4 && u16(rec, 2) == kWorksheet;
      int sheet = -1;
      for (size_t i = 0; i < bound.size() && sheet < 0; ++i)
        if (!filled[i] && bound[i].offset == record_at) sheet = int(i);
      for (size_t i = 0; i < bound.size() && sheet < 0; ++i)
        if (!filled[i]) sheet = int(i);
      if (sheet >= 0) filled[size_t(sheet)] = true;
      SheetBuilder cells;
      MORVA_CHECK(read_substream(stream, at, worksheet && sheet >= 0 ? &cells : nullptr));
      if (worksheet && sheet >= 0) sheets_[size_t(sheet)] = cells.finish();
    }
    return {};
  }

 private:
  Result<void> read_shared_strings(std::vector<std::string_view> pieces) {
    if (pieces.front().size() < 8) return fail(invalid("tabela de textos (SST) truncada"));
    const uint32_t count = u32(pieces.front(), 4);
    pieces.front().remove_prefix(8);
    Pieces in(std::move(pieces));
    // Each string takes three bytes at least: a count beyond what the records
    // hold is damage, not a reason to reserve memory.
    for (uint32_t i = 0; i < count && !in.done(); ++i) {
      auto s = unicode_string(in);
      if (!s) return fail(invalid("texto da tabela de textos (SST) maior que seu registro"));
      strings_.push_back(std::move(*s));
    }
    return {};
  }

  bool is_date_style(uint16_t xf) const {
    if (xf >= xf_formats_.size()) return false;
    const uint16_t format = xf_formats_[xf];
    auto it = date_formats_.find(format);
    return it != date_formats_.end() ? it->second : is_builtin_date(format);
  }

  Cell number_cell(uint16_t xf, double v, bool integer) const {
    Cell c;
    if (is_date_style(xf)) {
      c.kind = CellKind::date_time;
      // Serial days count from 1899-12-30 here, whatever the workbook's system.
      c.number = date_1904_ ? v + 1462 : v;
    } else if (integer) {
      c.kind = CellKind::integer;
      c.integer = int64_t(v);
    } else {
      c.kind = CellKind::floating;
      c.number = v;
    }
    return c;
  }

  Cell rk_cell(uint16_t xf, uint32_t rk) const {
    double v;
    bool integer = false;
    if (rk & 0x02) {
      v = double(int32_t(rk) >> 2);
      integer = !(rk & 0x01);
    } else {
      const uint64_t bits = uint64_t(rk & 0xFFFFFFFC) << 32;
      std::memcpy(&v, &bits, sizeof v);
    }
    if (rk & 0x01) v /= 100;
    return number_cell(xf, v, integer);
  }

  static Cell text_cell(std::string s) {
    Cell c;
    c.kind = CellKind::text;
    c.text = std::move(s);
    return c;
  }

  static Cell error_cell(uint8_t code) {
    Cell c;
    c.kind = CellKind::error;
    switch (code) {
      case 0x00:
        c.text = "#NULL!";
        break;
      case 0x07:
        c.text = "#DIV/0!";
        break;
      case 0x0F:
        c.text = "#VALUE!";
        break;
      case 0x17:
        c.text = "#REF!";
        break;
      case 0x1D:
        c.text = "#NAME?";
        break;
      case 0x24:
        c.text = "#NUM!";
        break;
      default:
        c.text = "#N/A";
        break;
    }
    return c;
  }

  // A substream from after its BOF to its EOF (embedded ones, such as a
  // chart inside a sheet, skipped whole); cells go to `cells` when given.
  Result<void> read_substream(std::string_view stream, size_t& at, SheetBuilder* cells) {
    int depth = 1;
    bool formula_text = false;  // the last formula's text result follows in a STRING record
    uint32_t formula_row = 0, formula_col = 0;
    while (at + 4 <= stream.size()) {
      const uint16_t type = u16(stream, at), size = u16(stream, at + 2);
      if (at + 4 + size > stream.size()) return fail(invalid("registro BIFF alem do fim do fluxo"));
      const std::string_view rec = stream.substr(at + 4, size);
      at += 4 + size;
      if (type == kBof) {
        ++depth;
        continue;
      }
      if (type == kEof) {
        if (--depth == 0) return {};
        continue;
      }
      if (depth != 1 || !cells) continue;
      const auto need = [&](size_t n) -> Result<void> {
        if (rec.size() < n) return fail(invalid("registro de celula truncado"));
        return {};
      };
      const bool pending_text = formula_text;
      formula_text = false;
      switch (type) {
        case kLabelSst: {
          MORVA_CHECK(need(10));
          const uint32_t i = u32(rec, 6);
          if (i >= strings_.size()) return fail(invalid("indice de texto compartilhado invalido"));
          cells->put(u16(rec, 0), u16(rec, 2), text_cell(strings_[i]));
          break;
        }
        case kLabel:
        case kRString: {
          MORVA_CHECK(need(9));
          auto s = record_string(rec, 6);
          if (!s) return fail(invalid("texto do registro LABEL maior que o registro"));
          cells->put(u16(rec, 0), u16(rec, 2), text_cell(std::move(*s)));
          break;
        }
        case kNumber:
          MORVA_CHECK(need(14));
          cells->put(u16(rec, 0), u16(rec, 2), number_cell(u16(rec, 4), f64(rec, 6), false));
          break;
        case kRk:
          MORVA_CHECK(need(10));
          cells->put(u16(rec, 0), u16(rec, 2), rk_cell(u16(rec, 4), u32(rec, 6)));
          break;
        case kMulRk: {
          MORVA_CHECK(need(6));
          const uint16_t row = u16(rec, 0);
          uint32_t col = u16(rec, 2);
          for (size_t off = 4; off + 6 + 2 <= rec.size(); off += 6, ++col)
            cells->put(row, col, rk_cell(u16(rec, off), u32(rec, off + 2)));
          break;
        }
        case kBoolErr: {
          MORVA_CHECK(need(8));
          Cell c;
          if (rec[7]) {
            c = error_cell(uint8_t(rec[6]));
          } else {
            c.kind = CellKind::boolean;
            c.integer = rec[6] ? 1 : 0;
          }
          cells->put(u16(rec, 0), u16(rec, 2), std::move(c));
          break;
        }
        case kFormula: {
          MORVA_CHECK(need(20));
          const uint16_t row = u16(rec, 0), col = u16(rec, 2);
          if (u16(rec, 12) != 0xFFFF) {
            cells->put(row, col, number_cell(u16(rec, 4), f64(rec, 6), false));
          } else if (rec[6] == 0) {
            formula_text = true;
            formula_row = row;
            formula_col = col;
          } else if (rec[6] == 1) {
            Cell c;
            c.kind = CellKind::boolean;
            c.integer = rec[8] ? 1 : 0;
            cells->put(row, col, std::move(c));
          } else if (rec[6] == 2) {
            cells->put(row, col, error_cell(uint8_t(rec[8])));
          }
          break;
        }
        case kString:
          if (pending_text) {
            auto s = record_string(rec, 0);
            if (!s) return fail(invalid("texto de formula maior que o registro"));
            cells->put(formula_row, formula_col, text_cell(std::move(*s)));
          }
          break;
        case kSharedFormula:
        case kArray:
        case kTable:
          // These may stand between a formula and its text.
          formula_text = pending_text;
          break;
        default:
          break;
      }
    }
    return fail(invalid("aba sem registro EOF"));
  }

  std::vector<std::string> names_;
  std::vector<Sheet> sheets_;
  std::vector<std::string> strings_;
  std::vector<uint16_t> xf_formats_;
  std::map<uint16_t, bool> date_formats_;
  bool date_1904_ = false;
};

}  // namespace

Result<std::unique_ptr<Workbook>> open_biff8_workbook(std::string file) {
  CompoundFile cf(file);
  const std::string stream = MORVA_TRY(cf.workbook_stream());
  auto wb = std::make_unique<BiffWorkbook>();
  MORVA_CHECK(wb->read(stream));
  return std::unique_ptr<Workbook>(std::move(wb));
}

}  // namespace morva::importers
