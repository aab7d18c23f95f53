// The four statement readers driven through the real morva-exec binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "importers/sicredi_text.hpp"
#include "importers/statement_files.hpp"
#include "importers/xls_damage.hpp"
#include "run_exec.hpp"

namespace {

using Json = nlohmann::json;
using namespace morva::testing;

// One process reads good and bad files in turn, so an error answer must not keep the later lines
// from being answered.
TEST(StatementReadersScenario, EachReaderAnswersRowsOrItsErrorText) {
  auto dir = temp_folder("morva-readers-scn");
  // The sample needs several conversions at once: cp1252 bytes, an amount with a dot for thousands
  // and a comma for decimals, and a lower-case id and memo.
  auto ofx = write_file(
      dir / "extrato.ofx",
      to_cp1252("<OFX><BANKID>748<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240110<TRNAMT>-1.234,50"
                "<FITID>a1<MEMO>Farmácia</STMTTRN></OFX>"));
  // One PDF serves two readers, which return different results for it.
  auto pdf = write_file(dir / "extrato.pdf", make_pdf(statement_pages()));
  auto card = (dir / "fatura.xlsx").string();
  // The date 5/1/2024 tells day-first from month-first reading: the expected answer is 5 January.
  write_xlsx(card, {{"F",
                     {{XCell(std::string("Data")), XCell(std::string("Descricao")),
                       XCell(std::string("Parcela")), XCell(std::string("Valor"))},
                      {XCell(std::string("5/1/2024")), XCell(std::string("LOJA")),
                       XCell(std::string("1/3")), XCell(Num{99.9})}}}});
  // The CSV path is never written, and the last request hands the OFX file to a PDF reader.
  Json in = Json::array({
      {{"cmd", "parse_ofx"}, {"args", {{"path", ofx}}}},
      {{"cmd", "parse_bank_statement"}, {"args", {{"path", pdf}}}},
      {{"cmd", "parse_sicredi_x_pdf"}, {"args", {{"path", pdf}}}},
      {{"cmd", "parse_sicredi_xls"}, {"args", {{"path", card}}}},
      {{"cmd", "parse_bank_statement"}, {"args", {{"path", (dir / "extrato.csv").string()}}}},
      {{"cmd", "parse_sicredi_x_pdf"}, {"args", {{"path", ofx}}}},
  });
  std::string input;
  // dump writes the object on a single line and escapes line breaks inside strings, which keeps
  // one command per line.
  for (const auto& line : in) input += line.dump() + "\n";
  auto run = run_exec(dir, "2024-02-01T12:00:00Z", input);
  EXPECT_EQ(run.status, 0);
  // Fatal, because the checks below index up to 5.
  ASSERT_EQ(run.lines.size(), 6u);
  // The raw text pins member order and the null fields. -1.234,50 becomes -1234.5, and a1 and the
  // memo come back in capitals.
  EXPECT_EQ(
      run.raw[0],
      R"({"ok":[{"fitid":"A1","date":"2024-01-10","amount":-1234.5,"memo":"FARMÁCIA","trntype":"DEBIT","status":null,"acctid":"","problem":null}]})");
  // The bank statement reader returns seven rows, the last a scheduled one; the other reader finds
  // six transactions in the same PDF.
  EXPECT_EQ(run.lines[1]["ok"].size(), 7u);
  EXPECT_EQ(run.lines[1]["ok"][6]["status"], "scheduled");
  EXPECT_EQ(run.lines[2]["ok"]["transactions"].size(), 6u);
  // 99.9 becomes 9990 cents, and 1/3 is split into current and total installment.
  EXPECT_EQ(
      run.raw[3],
      R"({"ok":[{"date":"2024-01-05","description":"LOJA","amount_cents":9990,"installment_current":1,"installment_total":3,"is_credit":false}]})");
  // The file does not exist, yet the answer names the format, so the extension is judged before
  // the file is opened.
  EXPECT_EQ(run.lines[4]["error"], "Formato nao suportado. Use OFX/QFX/XLSX/XLS/PDF");
  // Only the presence of an error is required here; its wording is left open.
  EXPECT_TRUE(run.lines[5].contains("error"));
  std::filesystem::remove_all(dir);
}

// A damaged XLS answers its error line and the runner reads on; the next
// line, a valid XLS with strings cut across CONTINUE records, still reads.
TEST(StatementReadersScenario, DamagedXlsFilesAnswerTheirErrorLines) {
  // The damaged files come first and the valid one last, so the final row shows that the process
  // still reads correctly after the failures.
  auto dir = temp_folder("morva-xls-scn");
  // Each sample carries its name, its bytes and the error text expected for it.
  const auto damaged = damaged_xls_files();
  std::string input;
  for (const auto& f : damaged) {
    auto path = write_file(dir / f.name, f.bytes);
    input += Json{{"cmd", "parse_sicredi_xls"}, {"args", {{"path", path}}}}.dump() + "\n";
  }
  auto valid = write_file(
      dir / "fatura.xls",
      make_xls({{"F",
                 {{XCell(std::string("Data")), XCell(std::string("Descricao")),
                   XCell(std::string("Parcela")), XCell(std::string("Valor"))},
                  {XCell(std::string("5/1/2024")), XCell(std::string("LOJA DE MATERIAIS")),
                   XCell(std::string("1/3")), XCell(Num{99.9})}}}},
               {.sst_record = 40}));
  input += Json{{"cmd", "parse_sicredi_xls"}, {"args", {{"path", valid}}}}.dump() + "\n";
  auto run = run_exec(dir, "2024-02-01T12:00:00Z", input);
  EXPECT_EQ(run.status, 0);
  // One answer for each damaged file plus one for the valid file; the loop relies on this count
  // and on the order of the samples.
  ASSERT_EQ(run.lines.size(), damaged.size() + 1);
  // The reader puts a common prefix before the specific cause, and the sample's name is printed on
  // a mismatch.
  for (size_t i = 0; i < damaged.size(); ++i)
    EXPECT_EQ(run.lines[i]["error"], std::string("Planilha XLS invalida: ") + damaged[i].error)
        << damaged[i].name;
  EXPECT_EQ(
      run.raw.back(),
      R"({"ok":[{"date":"2024-01-05","description":"LOJA DE MATERIAIS","amount_cents":9990,"installment_current":1,"installment_total":3,"is_credit":false}]})");
  std::filesystem::remove_all(dir);
}

}  // namespace
