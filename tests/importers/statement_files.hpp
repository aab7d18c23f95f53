/*
 * Creates input files for importer tests, so that no binary samples need to be stored. The PDF and
 * XLSX writers assemble their formats by hand: the PDF is returned as bytes for write_file to
 * store, while the XLSX goes straight to its path through libzip. Both rely on numbering that must
 * agree across parts, object numbers and byte offsets in the one, relationship ids and style
 * indexes in the other. A folder that cannot be created or an archive that cannot be opened or
 * closed aborts the test program.
 */
#pragma once
// Small statement files made by the tests themselves: a temporary folder, a
// minimal PDF writer (one text line per printed line, Helvetica in
// WinAnsiEncoding) and an XLSX writer on libzip.
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

namespace morva::testing {

inline std::filesystem::path temp_folder(const char* tag) {
  std::string tmpl =
      (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
  // mkdtemp creates the folder and overwrites the six X characters in place, so it needs the
  // string's own writable buffer, and tmpl then holds the final path.
  if (!mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

inline std::string write_file(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are written out
  // before the path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

inline std::string read_file(const std::string& path) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// UTF-8 (Latin-1 range) to Windows-1252 bytes.
inline std::string to_cp1252(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto b = static_cast<unsigned char>(utf8[i]);
    // A lead byte of the form 110xxxxx starts a two-byte character, whose low five and six bits
    // are joined. Ç is C3 87: 3 shifted left by six is C0, and with 07 that gives C7. Other bytes
    // are copied unchanged.
    if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      out += char(((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += char(b);
    }
  }
  return out;
}

// A PDF whose pages print the given lines top to bottom.
inline std::string make_pdf(const std::vector<std::vector<std::string>>& pages) {
  std::vector<std::string> objects;  // object n at index n-1
  // The first three objects have fixed numbers, 1 catalog, 2 page tree and 3 font, because the
  // references to them are written out literally.
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("");  // page tree, filled below
  objects.push_back(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string kids;
  for (const auto& lines : pages) {
    // Text is 9 points high with 11 points between lines, starting at 30,810 near the top of a
    // page 842 points high. T* after each line moves down by that spacing.
    std::string content = "BT /F1 9 Tf 11 TL 30 810 Td\n";
    for (const auto& line : lines) {
      std::string s;
      for (char c : to_cp1252(line)) {
        // Parentheses delimit a PDF string and the backslash escapes, so inside the text each
        // needs a backslash before it.
        if (c == '(' || c == ')' || c == '\\') s += '\\';
        s += c;
      }
      content += "(" + s + ") Tj T*\n";
    }
    content += "ET\n";
    // The page object takes the next number and its content the one after. With three objects
    // present, the first page is 4 and its content 5.
    size_t content_id = objects.size() + 2;
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
        ">> /Contents " +
        std::to_string(content_id) + " 0 R >>");
    // The page has just been added, so the object count is now its own number. This must come
    // before the content is pushed.
    kids += std::to_string(objects.size()) + " 0 R ";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "endstream");
  }
  // The page tree can only be filled in now that the page numbers are known.
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The offset must be taken before the object is appended, as the cross-reference table points
    // at the object's first byte.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char buf[32];
    // Each table entry must be exactly 20 bytes, ten offset digits and the space before the
    // newline included, because readers find entries by multiplying.
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    pdf += buf;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Spreadsheet cells for the XLSX writer.
struct Num {
  double v;
};
// Separate wrapper types keep the kind of cell explicit, so a truth value is written as a boolean
// cell and not as the number 1.
struct Bool {
  bool v;
};
struct DateCell {
  double serial;
};  // a number shown with a date format
using XCell = std::variant<std::monostate, std::string, Num, Bool, DateCell>;
using XRow = std::vector<XCell>;

// Works in one pass over the input, so the ampersands it produces are not escaped again.
inline std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

inline std::string column_name(size_t c) {
  std::string n;
  // Column letters have no zero digit, hence the one taken off at every step. Index 0 gives A and
  // 25 gives Z; 26 becomes 27, which gives A, then 1, which gives another A: AA.
  for (++c; c; c = (c - 1) / 26) n.insert(n.begin(), char('A' + (c - 1) % 26));
  return n;
}

// An XLSX workbook; each sheet a list of rows starting at A1 (or at
// first_row, 1-based).
inline void write_xlsx(const std::string& path,
                       const std::vector<std::pair<std::string, std::vector<XRow>>>& sheets,
                       size_t first_row = 1) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) std::abort();
  auto add = [&](const std::string& name, const std::string& body) {
    // libzip reads the buffer only when the archive is closed, after body is gone, so it gets a
    // heap copy. The final argument 1 makes libzip free it. The extra byte keeps the allocation
    // from being zero-sized.
    void* copy = std::malloc(body.size() + 1);
    std::memcpy(copy, body.data(), body.size());
    zip_source_t* src = zip_source_buffer(z, copy, body.size(), 1);
    zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
  };
  std::string types =
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
  std::string wb =
      R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
  std::string rels =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  // One number ties a sheet together: the workbook names rId1, the relationships map rId1 to
  // sheet1.xml, and the content types declare that same file.
  for (size_t i = 0; i < sheets.size(); ++i) {
    std::string n = std::to_string(i + 1);
    wb += "<sheet name=\"" + xml_escape(sheets[i].first) + "\" sheetId=\"" + n + "\" r:id=\"rId" +
          n + "\"/>";
    rels +=
        "<Relationship Id=\"rId" + n +
        "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet" +
        n + ".xml\"/>";
    types += "<Override PartName=\"/xl/worksheets/sheet" + n +
             ".xml\" "
             "ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    std::string sx =
        R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (size_t r = 0; r < sheets[i].second.size(); ++r) {
      // With first_row 3 the first row is numbered 3, and the cell references follow it.
      std::string rn = std::to_string(r + first_row);
      sx += "<row r=\"" + rn + "\">";
      const auto& row = sheets[i].second[r];
      for (size_t c = 0; c < row.size(); ++c) {
        std::string ref = column_name(c) + rn;
        const XCell& cell = row[c];
        // An empty cell matches no branch and writes nothing, but the column index still advances,
        // so the cells after it keep their places. Numbers are printed with six decimals: 1.5
        // becomes 1.500000.
        if (auto s = std::get_if<std::string>(&cell))
          sx += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + xml_escape(*s) + "</t></is></c>";
        else if (auto d = std::get_if<Num>(&cell))
          sx += "<c r=\"" + ref + "\"><v>" + std::to_string(d->v) + "</v></c>";
        else if (auto b = std::get_if<Bool>(&cell))
          sx += "<c r=\"" + ref + "\" t=\"b\"><v>" + (b->v ? "1" : "0") + "</v></c>";
        else if (auto dc = std::get_if<DateCell>(&cell))
          sx += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(dc->serial) + "</v></c>";
      }
      sx += "</row>";
    }
    sx += "</sheetData></worksheet>";
    add("xl/worksheets/sheet" + n + ".xml", sx);
  }
  wb += "</sheets></workbook>";
  rels += "</Relationships>";
  types += "</Types>";
  // These shared parts come after the loop because each sheet adds its own line to them.
  add("[Content_Types].xml", types);
  add("_rels/.rels",
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
  add("xl/workbook.xml", wb);
  add("xl/_rels/workbook.xml.rels", rels);
  // Date cells refer to style index 1, the second entry here, which uses the built-in date format
  // 14. Swapping the entries would turn dates into plain numbers.
  add("xl/styles.xml",
      R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/></cellXfs></styleSheet>)");
  // Closing is what actually writes the archive to disk, so errors in writing show up here.
  if (zip_close(z) != 0) std::abort();
}

}  // namespace morva::testing
