// A seeded mutation loop over every statement reader, built with AddressSanitizer
// and UBSan: mutated OFX bytes, PDF statement text, PDF files and XLSX and XLS
// workbooks must give rows or an error, never a crash or a hang.
//
// usage: readers_fuzz [seconds per reader [reader [seed offset]]]   (default 2, every reader)
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "importers/bank_statement.hpp"
#include "importers/biff_workbook.hpp"
#include "importers/ofx.hpp"
#include "importers/sicredi_text.hpp"
#include "importers/sicredi_x_pdf/statement.hpp"
#include "importers/sicredi_xls.hpp"
#include "importers/statement_files.hpp"
#include "importers/xls_writer.hpp"

using namespace morva;

namespace {

std::string mutate(std::string s, std::mt19937_64& rng) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  int edits = 1 + int(rng() % 8);
  static const char* kTokens[] = {"<STMTTRN>",
                                  "</STMTTRN>",
                                  "<TRNAMT>",
                                  "<FITID>",
                                  "R$ ",
                                  ",",
                                  ".",
                                  "\n",
                                  "\r\n",
                                  "/",
                                  "-",
                                  "+",
                                  "31/02/2024 ",
                                  "99999999999999999999",
                                  "\xC3",
                                  "\xFF",
                                  "Lancamentos futuros",
                                  "Movimentacoes de",
                                  "SAC",
                                  "obj",
                                  "stream",
                                  "<c r=\"XFD1048576\">"};
  for (int e = 0; e < edits; ++e) {
    switch (rng() % 6) {
      case 0:
        if (!s.empty()) s[pick(s.size())] = char(rng());
        break;
      case 1:
        if (!s.empty()) s.erase(pick(s.size()), 1 + pick(16));
        break;
      case 2:
        s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]);
        break;
      case 3:
        if (!s.empty()) {
          size_t a = pick(s.size()), n = 1 + pick(std::min<size_t>(64, s.size() - a));
          s.insert(pick(s.size() + 1), s.substr(a, n));
        }
        break;
      case 4:
        s.resize(pick(s.size() + 1));
        break;
      default:
        if (!s.empty()) s[pick(s.size())] ^= char(1 << (rng() % 8));
    }
  }
  return s;
}

// The reader named on the command line, when only one is to run, and a number
// added to every reader's seed (to explore further than the CI run does).
std::string only;
uint64_t seed_offset = 0;

// Runs `reader` on mutations of the seeds for `seconds`; the count of runs is printed.
void loop(const char* name, const std::vector<std::string>& seeds, double seconds, uint64_t seed,
          const std::function<void(const std::string&)>& reader) {
  if (!only.empty() && only != name) return;
  std::mt19937_64 rng(seed + seed_offset);
  auto t0 = std::chrono::steady_clock::now();
  size_t runs = 0;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds) {
    std::string input = seeds[rng() % seeds.size()];
    for (int depth = int(rng() % 3); depth >= 0; --depth) input = mutate(std::move(input), rng);
    reader(input);
    ++runs;
  }
  std::printf("%-12s %zu runs\n", name, runs);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 2;
  if (argc > 2) only = argv[2];
  if (argc > 3) seed_offset = std::strtoull(argv[3], nullptr, 10);
  auto dir = testing::temp_folder("morva-fuzz");

  std::vector<std::string> ofx = {
      "OFXHEADER:100\nCHARSET:1252\n\n<OFX><BANKID>0033<ACCTID>1<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>"
      "20240101"
      "<TRNAMT>-1.234,56<FITID>0<MEMO>Café</STMTTRN><STMTTRN><FITID>0<TRNAMT>2<MEMO>x</STMTTRN></"
      "OFX>",
      "<?xml "
      "version=\"1.0\"?><OFX><STMTTRN><FITID>A</FITID><TRNAMT>10.5</TRNAMT><NAME>Pão</NAME></"
      "STMTTRN></OFX>"};
  loop("ofx", ofx, seconds, 1, [](const std::string& in) { (void)importers::parse_ofx_bytes(in); });

  std::vector<std::string> text = {testing::statement_text(testing::statement_pages()),
                                   testing::statement_text(testing::statement_pages(), "\r\n")};
  loop("pdf-text", text, seconds, 2,
       [](const std::string& in) { (void)importers::sicredi::parse_sicredi_statement_text(in); });

  std::vector<std::string> pdf = {testing::make_pdf(testing::statement_pages())};
  const auto pdf_path = (dir / "f.pdf").string();
  loop("pdf-file", pdf, seconds, 3, [&](const std::string& in) {
    testing::write_file(pdf_path, in);
    (void)importers::parse_bank_statement(pdf_path);
  });

  // One small statement workbook, for both spreadsheet readers.
  const std::vector<std::pair<std::string, std::vector<testing::XRow>>> sheets = {
      {"F",
       {{std::string("Data"), std::string("D"), std::string("P"), std::string("V")},
        {std::string("05/01/2024"), std::string("LOJA"), std::string("1/2"), testing::Num{10.5}},
        {testing::DateCell{45306}, std::string("Pix"), std::string("1"),
         std::string("1.234,56")}}}};
  const auto seed_path = (dir / "seed.xlsx").string();
  testing::write_xlsx(seed_path, sheets);
  // Mutations of the stored (uncompressed-size) archive and of its XML parts alike.
  std::vector<std::string> xlsx = {testing::read_file(seed_path)};
  const auto xlsx_path = (dir / "f.xlsx").string();
  loop("xlsx", xlsx, seconds, 4, [&](const std::string& in) {
    testing::write_file(xlsx_path, in);
    (void)importers::parse_sicredi_xls(xlsx_path);
    (void)importers::parse_mercado_pago_workbook(xlsx_path);
  });

  // The XLS in each layout the reader meets: one shared-string record,
  // strings cut across CONTINUE records, the mini stream, two sheets,
  // 4096-byte sectors.
  auto two_sheets = sheets;
  two_sheets.push_back({"G", {{std::string("Pix"), testing::Num{-3}}}});
  std::vector<std::string> xls = {
      testing::make_xls(sheets), testing::make_xls(sheets, {.sst_record = 24}),
      testing::make_xls(sheets, {.mini_stream = true}), testing::make_xls(two_sheets),
      testing::make_xls(sheets, {.big_sectors = true})};
  const auto xls_path = (dir / "f.xls").string();
  loop("xls", xls, seconds, 5, [&](const std::string& in) {
    testing::write_file(xls_path, in);
    (void)importers::parse_sicredi_xls(xls_path);
    (void)importers::parse_mercado_pago_workbook(xls_path);
  });
  // Our own reader on its own, with the layouts FreeXL refuses among the seeds.
  xls.push_back(testing::make_xls(two_sheets, {.empty_texts = true, .rk_numbers = true}));
  xls.push_back(testing::make_xls(
      sheets, {.sst_record = 20, .mini_stream = true, .empty_texts = true, .label_records = true}));
  loop("biff", xls, seconds, 6, [&](const std::string& in) {
    auto wb = importers::open_biff8_workbook(in);
    if (!wb) return;
    for (size_t i = 0; i < (*wb)->sheet_names().size(); ++i) (void)(*wb)->read_sheet(i);
  });
  std::filesystem::remove_all(dir);
  return 0;
}
