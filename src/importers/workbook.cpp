/*
 * Reads XLSX and XLS files into the same sparse Sheet form. open_workbook picks the reader from
 * the first bytes of the file; each reader collects the sheet names while opening and parses cells
 * only when read_sheet is called. Both turn their cells into Cell values and pass them to a
 * SheetBuilder, which produces the Sheet. The XLSX reader first loads the shared strings and date
 * styles its cells refer to by position, while the XLS reader lets check_xls_bytes decide whether
 * FreeXL or the project's own BIFF8 reader handles the file.
 */
#include "importers/workbook.hpp"

#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <pugixml.hpp>

#include "importers/biff_workbook.hpp"
#include "importers/file_bytes.hpp"
#include "importers/sheet_builder.hpp"
#include "importers/xls_check.hpp"

namespace morva::importers {
namespace {

// No part of a statement workbook comes near this; a larger one is damaged or hostile.
constexpr zip_uint64_t kMaxPartBytes = 256u << 20;

// One shared cell, so that SheetRow::at can return a reference for a column that holds nothing.
const Cell& empty_cell() {
  static const Cell c;
  return c;
}

// ---- XLSX ------------------------------------------------------------------------

class XlsxWorkbook : public Workbook {
 public:
  static Result<std::unique_ptr<Workbook>> open(const std::string& path) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) {
      zip_error_t e;
      zip_error_init_with_code(&e, err);
      std::string msg = std::string("Planilha invalida: ") + zip_error_strerror(&e);
      zip_error_fini(&e);
      return fail(msg);
    }
    std::unique_ptr<XlsxWorkbook> wb(new XlsxWorkbook(z));
    // The workbook already owns the archive here, so a failed load still closes it through the
    // destructor.
    MORVA_CHECK(wb->load());
    return std::unique_ptr<Workbook>(std::move(wb));
  }
  // zip_discard closes the archive without writing anything back, which suits one opened
  // read-only.
  ~XlsxWorkbook() override { zip_discard(zip_); }

  const std::vector<std::string>& sheet_names() const override { return names_; }

  Result<Sheet> read_sheet(size_t index) override {
    if (index >= parts_.size()) return fail("Planilha invalida: aba inexistente");
    auto xml = MORVA_TRY(part(parts_[index]));
    if (!xml) return fail("Planilha invalida: aba " + names_[index] + " nao encontrada");
    pugi::xml_document doc;
    // The document is parsed inside the buffer of `xml` and its strings point there, so `xml` has
    // to stay alive and unchanged while `doc` is in use.
    if (!doc.load_buffer_inplace(xml->data(), xml->size()))
      return fail("Planilha invalida: XML da aba " + names_[index] + " corrompido");
    SheetBuilder b;
    uint32_t next_row = 0;
    for (auto row : doc.child("worksheet").child("sheetData").children("row")) {
      // A row without a number follows the one before it: after r="5", stored as 4, an unnumbered
      // row becomes 5. Cells without a reference are placed the same way within their row.
      uint32_t r = next_row;
      if (auto attr = row.attribute("r")) {
        long long n = attr.as_llong(0);
        // Row numbers in the file start at 1. Refusing anything lower also keeps `n - 1` from
        // wrapping round to a huge unsigned row.
        if (n < 1 || n > 1048576)
          return fail("Planilha invalida: linha " + std::string(attr.value()));
        r = uint32_t(n - 1);
      }
      next_row = r + 1;
      uint32_t next_col = 0;
      for (auto c : row.children("c")) {
        uint32_t col = next_col;
        if (auto ref = c.attribute("r")) {
          // Only the letters of the reference are used; the row comes from the enclosing row
          // element, whatever digits the reference carries.
          auto pos = cell_column(ref.value());
          if (!pos) return fail("Planilha invalida: celula " + std::string(ref.value()));
          col = *pos;
        }
        next_col = col + 1;
        b.put(r, col, read_cell(c));
      }
    }
    return b.finish();
  }

 private:
  explicit XlsxWorkbook(zip_t* z) : zip_(z) {}

  // A part's bytes; nothing when the archive has no such part.
  Result<std::optional<std::string>> part(const std::string& name) {
    zip_stat_t st;
    // A failed lookup counts as a missing part rather than an error, and the caller decides
    // whether it can do without it.
    if (zip_stat(zip_, name.c_str(), 0, &st) != 0) return std::optional<std::string>();
    zip_file_t* f = zip_fopen(zip_, name.c_str(), 0);
    if (!f) return fail(std::string("Planilha invalida: ") + zip_strerror(zip_));
    std::string out;
    char buf[65536];
    for (;;) {
      zip_int64_t n = zip_fread(f, buf, sizeof buf);
      if (n < 0) {
        std::string msg = std::string("Planilha invalida: ") + zip_file_strerror(f);
        zip_fclose(f);
        return fail(msg);
      }
      if (n == 0) break;
      out.append(buf, size_t(n));
      // The limit is checked against the bytes really unpacked, not the size the archive declares,
      // so reading stops at most one buffer past it.
      if (out.size() > kMaxPartBytes) {
        zip_fclose(f);
        return fail("Planilha invalida: parte " + name + " grande demais");
      }
    }
    zip_fclose(f);
    return std::optional<std::string>(std::move(out));
  }

  // Only xl/workbook.xml is required. If the relationships, shared strings or styles are absent or
  // do not parse, their tables stay empty and loading goes on. The relationships come before the
  // sheet list, because each sheet looks up its path in them.
  Result<void> load() {
    auto wb = MORVA_TRY(part("xl/workbook.xml"));
    if (!wb) return fail("Planilha invalida: xl/workbook.xml ausente");
    pugi::xml_document doc;
    if (!doc.load_buffer(wb->data(), wb->size()))
      return fail("Planilha invalida: xl/workbook.xml corrompido");

    std::map<std::string, std::string> targets;
    if (auto rels = MORVA_TRY(part("xl/_rels/workbook.xml.rels"))) {
      pugi::xml_document rd;
      if (rd.load_buffer(rels->data(), rels->size()))
        for (auto rel : rd.child("Relationships").children("Relationship")) {
          std::string target = rel.attribute("Target").value();
          // Relative targets start from the xl folder: "worksheets/sheet1.xml" becomes
          // "xl/worksheets/sheet1.xml". A target with a leading slash is already a full path and
          // only loses the slash.
          target = target.starts_with("/") ? target.substr(1) : "xl/" + target;
          targets[rel.attribute("Id").value()] = target;
        }
    }
    int n = 0;
    for (auto sheet : doc.child("workbook").child("sheets").children("sheet")) {
      ++n;
      std::string id;
      // The namespace prefix is the file's own choice, so the relationship id is found by the
      // ending of the attribute name, as in "r:id".
      for (auto a : sheet.attributes())
        if (std::string_view(a.name()).ends_with(":id")) id = a.value();
      auto it = targets.find(id);
      names_.push_back(sheet.attribute("name").value());
      // A sheet whose relationship is not found falls back to its position: the second one is read
      // from xl/worksheets/sheet2.xml. `names_` and `parts_` grow together, so one index serves
      // both.
      parts_.push_back(it != targets.end() ? it->second
                                           : "xl/worksheets/sheet" + std::to_string(n) + ".xml");
    }

    if (auto sst = MORVA_TRY(part("xl/sharedStrings.xml"))) {
      pugi::xml_document sd;
      // Every entry is stored, even an empty one, because cells refer to these strings by
      // position.
      if (sd.load_buffer(sst->data(), sst->size()))
        for (auto si : sd.child("sst").children("si")) strings_.push_back(inline_text(si));
    }
    if (auto styles = MORVA_TRY(part("xl/styles.xml"))) {
      pugi::xml_document sd;
      if (sd.load_buffer(styles->data(), styles->size())) {
        auto ss = sd.child("styleSheet");
        std::map<unsigned, bool> custom;
        for (auto f : ss.child("numFmts").children("numFmt"))
          custom[f.attribute("numFmtId").as_uint()] =
              is_date_format(f.attribute("formatCode").value());
        // Keeps one flag per xf in file order, since a cell's `s` attribute is an index into this
        // list. A format the file defines itself wins over the built-in meaning of the same id.
        for (auto xf : ss.child("cellXfs").children("xf")) {
          unsigned id = xf.attribute("numFmtId").as_uint();
          auto it = custom.find(id);
          date_styles_.push_back(it != custom.end() ? it->second : is_builtin_date(id));
        }
      }
    }
    return {};
  }

  // Text of a shared or inline string: its runs, phonetic hints left out.
  static std::string inline_text(pugi::xml_node si) {
    if (auto t = si.child("t")) return t.text().get();
    std::string out;
    for (auto r : si.children("r")) out += r.child("t").text().get();
    return out;
  }

  // Reads the letters as a base-26 number with A as 1, then returns it counted from 0: "AB" is 1 *
  // 26 + 2 = 28, so 27. Setting bit 0x20 makes both letter cases equal. A fourth letter, no letter
  // at all or a column past 16384 gives nothing; the letter limit also keeps `col` from
  // overflowing.
  static std::optional<uint32_t> cell_column(std::string_view ref) {
    uint32_t col = 0;
    size_t i = 0;
    while (i < ref.size() &&
           ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
      col = col * 26 + uint32_t((ref[i] | 0x20) - 'a' + 1);
      if (++i > 3) return std::nullopt;
    }
    if (i == 0 || col > 16384) return std::nullopt;
    return col - 1;
  }

  Cell read_cell(pugi::xml_node c) {
    Cell cell;
    std::string_view type = c.attribute("t").value();
    auto v = c.child("v");
    const char* value = v.text().get();
    // This comes before the test for a missing `v`, because an inline string keeps its text under
    // `is`.
    if (type == "inlineStr") {
      cell.kind = CellKind::text;
      cell.text = inline_text(c.child("is"));
      return cell;
    }
    if (!v) return cell;
    if (type == "s") {
      // An empty `v` yields ULONG_MAX, which lies outside the table like any other bad index, and
      // the cell stays empty.
      unsigned long i = v.text().as_ullong(ULONG_MAX);
      if (i < strings_.size()) {
        cell.kind = CellKind::text;
        cell.text = strings_[i];
      }
    } else if (type == "str") {
      cell.kind = CellKind::text;
      cell.text = value;
    } else if (type == "b") {
      cell.kind = CellKind::boolean;
      cell.integer = std::string_view(value) == "1" || std::string_view(value) == "true";
    } else if (type == "e") {
      cell.kind = CellKind::error;
      cell.text = value;
    } else if (type == "d") {
      cell.kind = CellKind::iso_date_time;
      cell.text = value;
    } else {
      // from_chars does not skip leading blanks, so they are removed here. Anything left after the
      // number makes the cell empty instead of giving a partial value.
      std::string_view t = value;
      while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
      double d = 0;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
      if (ec != std::errc() || end != t.data() + t.size()) return cell;
      // A cell without a style uses entry 0. A style beyond the list counts as a plain number, not
      // a date.
      size_t style = c.attribute("s").as_uint(0);
      if (style < date_styles_.size() && date_styles_[style]) {
        cell.kind = CellKind::date_time;
        cell.number = d;
      } else {
        cell.kind = CellKind::floating;
        cell.number = d;
      }
    }
    return cell;
  }

  zip_t* zip_;
  std::vector<std::string> names_;
  std::vector<std::string> parts_;
  std::vector<std::string> strings_;
  std::vector<bool> date_styles_;
};

// ---- XLS -------------------------------------------------------------------------

std::string freexl_text(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND:
      return "arquivo nao encontrado ou sem permissao de leitura";
    case FREEXL_INSUFFICIENT_MEMORY:
      return "memoria insuficiente";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
      return "cabecalho OLE2 invalido";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return "pasta de trabalho BIFF nao encontrada";
    case FREEXL_BIFF_INVALID_BOF:
      return "registro BOF invalido";
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
      return "tabela de textos (SST) invalida";
    case FREEXL_INVALID_CHARACTER:
      return "caractere invalido para a codificacao declarada";
    case FREEXL_UNSUPPORTED_CHARSET:
      return "codificacao de caracteres nao suportada";
    default:
      return "erro do leitor XLS (FreeXL " + std::to_string(code) + ")";
  }
}

// Days from 1899-12-30 (the spreadsheet serial origin) to a "YYYY-MM-DD" date.
std::optional<double> serial_of(std::string_view date, std::string_view time) {
  // Either part may be empty and then adds nothing: "1900-01-01" alone gives 2, "12:00:00" alone
  // gives 0.5, and both together give 2.5.
  int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
  if (!date.empty() && std::sscanf(std::string(date).c_str(), "%d-%d-%d", &y, &m, &d) != 3)
    return std::nullopt;
  if (!time.empty() && std::sscanf(std::string(time).c_str(), "%d:%d:%d", &hh, &mm, &ss) != 3)
    return std::nullopt;
  double days = 0;
  if (!date.empty()) {
    using namespace std::chrono;
    year_month_day ymd{year(y), month(unsigned(m)), day(unsigned(d))};
    // Rejects days that do not exist, such as 2023-02-30, before they are converted to a day
    // count.
    if (!ymd.ok()) return std::nullopt;
    days = double((sys_days(ymd) - sys_days(1899y / December / 30)).count());
  }
  return days + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

class XlsWorkbook : public Workbook {
 public:
  static Result<std::unique_ptr<Workbook>> open(const std::string& path) {
    // FreeXL reads past its buffers on some damaged files: they never reach it.
    auto bytes = read_file_bytes(path);
    if (!bytes) return fail("Planilha XLS invalida: " + freexl_text(FREEXL_FILE_NOT_FOUND));
    auto route = check_xls_bytes(*bytes);
    if (!route) return fail("Planilha XLS invalida: " + route.error().text);
    if (*route == XlsRoute::own_reader) return open_biff8_workbook(std::move(*bytes));
    const void* h = nullptr;
    int rc = freexl_open(path.c_str(), &h);
    // A handle may be set even though opening failed, so it is closed here before the other reader
    // takes over.
    if (rc != FREEXL_OK || !h) {
      if (h) freexl_close(h);
      // FreeXL refuses some sound files (an empty text, a cell beyond the
      // declared dimensions): our own reading of the workbook tells those
      // from damaged ones.
      return open_biff8_workbook(std::move(*bytes));
    }
    // From here on the workbook owns the handle, and its destructor closes it on every way out.
    std::unique_ptr<XlsWorkbook> wb(new XlsWorkbook(h));
    unsigned int count = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) count = 0;
    // FreeXL takes the sheet index as an unsigned short, hence the bound of 65536. The first name
    // that cannot be read ends the list, and the sheets before it are kept.
    for (unsigned i = 0; i < count && i < 65536; ++i) {
      const char* name = nullptr;
      if (freexl_get_worksheet_name(h, (unsigned short)i, &name) != FREEXL_OK) break;
      wb->names_.push_back(name ? name : "");
    }
    return std::unique_ptr<Workbook>(std::move(wb));
  }
  ~XlsWorkbook() override { freexl_close(h_); }

  const std::vector<std::string>& sheet_names() const override { return names_; }

  Result<Sheet> read_sheet(size_t index) override {
    // The selection is state held in the handle: the dimension and cell calls below read whichever
    // sheet is active, so this has to come first on every call.
    int rc = freexl_select_active_worksheet(h_, (unsigned short)index);
    if (rc != FREEXL_OK) return fail("Planilha XLS invalida: " + freexl_text(rc));
    unsigned int rows = 0;
    unsigned short cols = 0;
    rc = freexl_worksheet_dimensions(h_, &rows, &cols);
    if (rc != FREEXL_OK) return fail("Planilha XLS invalida: " + freexl_text(rc));
    SheetBuilder b;
    for (unsigned r = 0; r < rows; ++r)
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        // A cell FreeXL cannot return is left out, without failing the whole sheet.
        if (freexl_get_cell_value(h_, r, c, &v) != FREEXL_OK) continue;
        Cell cell;
        switch (v.type) {
          case FREEXL_CELL_INT:
            cell.kind = CellKind::integer;
            cell.integer = v.value.int_value;
            break;
          case FREEXL_CELL_DOUBLE:
            cell.kind = CellKind::floating;
            cell.number = v.value.double_value;
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
            cell.kind = CellKind::text;
            cell.text = v.value.text_value ? v.value.text_value : "";
            break;
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME: {
            // FreeXL gives dates and times as text. They are turned back into serial numbers so
            // that a date_time cell has the same form as in the XLSX reader; text that does not
            // parse leaves the cell empty.
            std::string_view t = v.value.text_value ? v.value.text_value : "";
            std::string_view date, time;
            if (v.type == FREEXL_CELL_DATE)
              date = t;
            else if (v.type == FREEXL_CELL_TIME)
              time = t;
            else {
              // Without a space, `sp` is npos, so `date` takes the whole text and the empty time
              // means midnight.
              size_t sp = t.find(' ');
              date = t.substr(0, sp);
              time = sp == std::string_view::npos ? std::string_view() : t.substr(sp + 1);
            }
            if (auto serial = serial_of(date, time)) {
              cell.kind = CellKind::date_time;
              cell.number = *serial;
            }
            break;
          }
          default:
            break;
        }
        b.put(r, c, std::move(cell));
      }
    return b.finish();
  }

 private:
  explicit XlsWorkbook(const void* h) : h_(h) {}
  const void* h_;
  std::vector<std::string> names_;
};

}  // namespace

const Cell& SheetRow::at(uint32_t column) const {
  // The binary search depends on `cells` being in ascending column order. The returned reference
  // points into this row, or to the shared empty cell, so it must not be used after the row is
  // changed or destroyed.
  auto it = std::lower_bound(cells.begin(), cells.end(), column,
                             [](const auto& p, uint32_t c) { return p.first < c; });
  return it != cells.end() && it->first == column ? it->second : empty_cell();
}

Result<std::unique_ptr<Workbook>> open_workbook(const std::string& path) {
  char magic[8] = {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return fail(std::strerror(errno));
  size_t n = std::fread(magic, 1, sizeof magic, f);
  std::fclose(f);
  static constexpr unsigned char kOle[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // The byte counts guard short files: with fewer bytes read than a signature needs, it is not
  // compared, and the choice falls to the extension.
  if (n >= 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0) return XlsxWorkbook::open(path);
  if (n == 8 && std::memcmp(magic, kOle, 8) == 0) return XlsWorkbook::open(path);
  // Lowercases ASCII letters only, enough to make "FATURA.XLS" match. Every other name goes to the
  // XLSX reader, whose error then reports a file that is neither kind.
  std::string lower;
  for (char c : path) lower += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower.ends_with(".xls")) return XlsWorkbook::open(path);
  return XlsxWorkbook::open(path);
}

std::string plain_number(double v) {
  // NaN is the one value that differs from itself.
  if (!std::isfinite(v)) return v != v ? "NaN" : v > 0 ? "inf" : "-inf";
  // Fixed notation can be long: 1e300 takes 301 digits and 5e-324 takes 326 characters, both well
  // within the buffer.
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string display_text(const Cell& c) {
  switch (c.kind) {
    case CellKind::integer:
      return std::to_string(c.integer);
    case CellKind::floating:
    case CellKind::date_time:
      return plain_number(c.number);
    case CellKind::boolean:
      return c.integer ? "true" : "false";
    case CellKind::text:
    case CellKind::iso_date_time:
    case CellKind::iso_duration:
    case CellKind::error:
      return c.text;
    case CellKind::empty:
      return "";
  }
  // Reached only if `kind` holds a value outside the enum, since each of its kinds returns above.
  return "";
}

}  // namespace morva::importers
