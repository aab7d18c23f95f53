// The statement readers on files written here: a 5,000-entry OFX (SGML, in
// Windows-1252 with accents), OFX files of 5,000 and 100,000 short lines
// whose blocks are never closed beside the same files closed (the reading
// must grow linearly), and a 50-page PDF statement.
//
// usage: bench_readers [runs]   (default 20)
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "importers/ofx.hpp"
#include "importers/sicredi_x_pdf/statement.hpp"
#include "importers/statement_files.hpp"  // tests/: the PDF writer
#include "timing.hpp"

using namespace morva;

namespace {

// Builds statement files in memory, writes them to a temporary folder and times the readers on
// them. The three builders derive every date, amount and id from a running index, so each run
// reads the same content. Files are written before the stopwatch starts, so only the reading is
// timed, and each result is checked after its time is taken. The short-line files come in two
// sizes and in closed and unclosed form, so the effect of missing end tags and of growth can be
// compared. The folder is removed at the end.
std::string big_ofx(int entries) {
  std::string s =
      "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nENCODING:USASCII\nCHARSET:1252\n\n<OFX><"
      "BANKMSGSRSV1>"
      "<STMTTRNRS><STMTRS><BANKACCTFROM><BANKID>748<ACCTID>1234-5</BANKACCTFROM><BANKTRANLIST>\n";
  for (int i = 0; i < entries; ++i) {
    char buf[256];
    // Entry 4 becomes a DEBIT posted 20240505120000 with amount -4.04 and id 00000004. Every third
    // entry, from 0 on, is a CREDIT without the minus sign. Days stay within 1 to 28, so each
    // month accepts them.
    std::snprintf(
        buf, sizeof buf,
        "<STMTTRN>\n<TRNTYPE>%s\n<DTPOSTED>2024%02d%02d120000[-3:BRT]\n<TRNAMT>%s%d.%02d\n"
        "<FITID>%08d\n<MEMO>Pagamento café %d\n</STMTTRN>\n",
        i % 3 ? "DEBIT" : "CREDIT", 1 + i % 12, 1 + i % 28, i % 3 ? "-" : "", i % 900, i % 100, i,
        i);
    s += buf;
  }
  s += "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
  // The accented memo must become single-byte text to match the CHARSET:1252 announced in the
  // header.
  return testing::to_cp1252(s);
}

// Short lines as some banks write them, closed with </STMTTRN> or not.
std::string short_lines_ofx(int entries, bool closed) {
  std::string s =
      "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>"
      "<BANKACCTFROM><BANKID>104<ACCTID>0001-2</BANKACCTFROM><BANKTRANLIST>\n";
  for (int i = 0; i < entries; ++i) {
    char buf[160];
    // Entry 4 gives date 20240505 without a time and amount -4,04 with a decimal comma. `closed`
    // changes nothing but the end tag, so both files hold the same entries.
    std::snprintf(buf, sizeof buf,
                  "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>2024%02d%02d<TRNAMT>-%d,%02d<FITID>%d"
                  "<MEMO>PIX %d%s\n",
                  1 + i % 12, 1 + i % 28, i % 900, i % 100, i, i, closed ? "</STMTTRN>" : "");
    s += buf;
  }
  s += "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
  return s;
}

// Returns one list of text lines per page. The account header appears only on the first page; the
// future entries and the closing line only on the last.
std::vector<std::vector<std::string>> big_statement(int pages) {
  std::vector<std::vector<std::string>> out;
  for (int p = 0; p < pages; ++p) {
    std::vector<std::string> lines;
    if (p == 0)
      for (const char* l :
           {"Extrato de conta corrente", "Momento de emissão Período das movimentações",
            "20/02/2024 às 10:15:30 De 01/01/2024 a 31/12/2024", "Dados da conta", "Titular - CPF",
            "MARIA DA SILVA - 123.456.789-00", "Cooperativa: 0101 Conta: 01234-5",
            "Saldo em conta R$ 1.234,56", "Saldo Anterior R$ 500,00", "Movimentações de conta"})
        lines.push_back(l);
    for (int i = 0; i < 30; ++i) {
      char buf[160];
      // Counts on across pages: the first entry of the second page has n = 30, which gives
      // 03/02/2024 and R$ 40,30. After 336 entries the dates start again in January.
      int n = p * 30 + i;
      std::snprintf(buf, sizeof buf,
                    "%02d/%02d/2024 PAGAMENTO PIX - 12345678901 LOJA NÚMERO %d - R$ %d,%02d",
                    1 + n % 28, 1 + n / 28 % 12, n, 10 + n % 500, n % 100);
      lines.push_back(buf);
      // A daily balance line follows every tenth entry, three to a page, and carries the date of
      // the entry just above it.
      if (i % 10 == 9) {
        std::snprintf(buf, sizeof buf, "Saldo do dia %02d/%02d/2024 R$ 1.000,00", 1 + n % 28,
                      1 + n / 28 % 12);
        lines.push_back(buf);
      }
    }
    lines.push_back("SAC 0800 724 7220 Ouvidoria 0800 646 2519");
    // This entry is dated after the period named in the header and stands under its own heading
    // for future entries.
    if (p == pages - 1) {
      lines.push_back("Lançamentos futuros");
      lines.push_back("10/02/2025 Débito Automático previsto ENERGIA - R$ 200,00");
      lines.push_back("Fim desse extrato.");
    }
    out.push_back(lines);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  auto dir = testing::temp_folder("morva-bench-readers");

  auto ofx = testing::write_file(dir / "extrato.ofx", big_ofx(5000));
  std::vector<double> ms;
  size_t rows = 0;
  for (int i = 0; i < runs; ++i) {
    bench::Stopwatch sw;
    auto r = importers::parse_ofx(ofx);
    ms.push_back(sw.ms());
    if (!r) return std::fprintf(stderr, "ofx: %s\n", r.error().text.c_str()), 1;
    rows = r->size();
  }
  std::printf("OFX: %zu rows, %zu bytes\n", rows, std::filesystem::file_size(ofx));
  bench::print_stats("parse_ofx 5,000 entries", bench::stats_of(ms), "<= 50 ms");

  for (int entries : {5000, 100000}) {
    for (bool closed : {false, true}) {
      auto path = testing::write_file(dir / "curtas.ofx", short_lines_ofx(entries, closed));
      ms.clear();
      // The large files get a quarter of the runs but at least 3: with 20 runs that is 5, with 8
      // runs it is 3.
      const int n = entries > 10000 ? std::max(3, runs / 4) : runs;
      for (int i = 0; i < n; ++i) {
        bench::Stopwatch sw;
        auto r = importers::parse_ofx(path);
        ms.push_back(sw.ms());
        if (!r) return std::fprintf(stderr, "ofx: %s\n", r.error().text.c_str()), 1;
        rows = r->size();
      }
      char label[96];
      std::snprintf(label, sizeof label, "parse_ofx %d short lines, %s (%zu rows)", entries,
                    closed ? "closed" : "unclosed", rows);
      // Only the 5,000-entry files have a time limit. The 100,000-entry ones have 20 times the
      // entries, so linear reading should take roughly 20 times as long.
      bench::print_stats(label, bench::stats_of(ms), entries == 5000 ? "<= 50 ms" : "linear");
    }
  }

  // The whole PDF is built and written once; each run then opens and reads the same file.
  auto pdf = testing::write_file(dir / "extrato.pdf", testing::make_pdf(big_statement(50)));
  ms.clear();
  for (int i = 0; i < runs; ++i) {
    bench::Stopwatch sw;
    auto r = importers::sicredi::read_sicredi_pdf_statement(pdf);
    ms.push_back(sw.ms());
    if (!r) return std::fprintf(stderr, "pdf: %s\n", r.error().text.c_str()), 1;
    rows = r->transactions.size();
  }
  std::printf("PDF: 50 pages, %zu entries, %zu bytes\n", rows, std::filesystem::file_size(pdf));
  bench::print_stats("read_sicredi_pdf_statement 50 pages", bench::stats_of(ms), "<= 1 s");
  std::filesystem::remove_all(dir);
  return 0;
}
