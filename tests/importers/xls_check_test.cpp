// XLS files are looked over before FreeXL opens them: valid layouts read as
// they always did, damaged ones that would send FreeXL past its buffers are
// refused with a clear text.
#include "importers/xls_check.hpp"

#include <gtest/gtest.h>

#include "commands/command_calls.hpp"
#include "statement_files.hpp"
#include "xls_damage.hpp"
#include "xls_writer.hpp"

namespace {

using namespace morva::testing;
using Json = nlohmann::json;

class XlsCheck : public ::testing::Test, protected CommandCalls {
 protected:
  std::filesystem::path dir = temp_folder("morva-xls-check");
  ~XlsCheck() override { std::filesystem::remove_all(dir); }
};

TEST_F(XlsCheck, ValidLayoutsReadAsBefore) {
  auto S = [](const char* s) { return XCell(std::string(s)); };
  const std::vector<std::pair<std::string, std::vector<XRow>>> sheets = {
      {"Fatura",
       {{S("Data"), S("Descrição"), S("Parcela"), S("Valor")},
        {S("05/01/2024"), S("PÃO DE AÇÚCAR PADARIA E CONFEITARIA"), S("02/10"), S("-1.234,56")},
        {S("06/01/2024"), S("PADARIA"), S(""), Num{19.99}},
        {DateCell{45306}, S("DATA EM CELULA"), S(""), Num{1}}}}};
  const auto expected = Json::parse(R"([
    {"date":"2024-01-05","description":"PÃO DE AÇÚCAR PADARIA E CONFEITARIA","amount_cents":123456,"installment_current":2,"installment_total":10,"is_credit":true},
    {"date":"2024-01-06","description":"PADARIA","amount_cents":1999,"installment_current":1,"installment_total":1,"is_credit":false}
  ])");
  // One shared-string record; strings cut across CONTINUE records, in the
  // middle of a text too (at two places); a small workbook in the mini
  // stream; 4096-byte sectors.
  const std::pair<const char*, XlsLayout> layouts[] = {
      {"inteira.xls", {}},
      {"continue.xls", {.sst_record = 80}},
      {"continue-outro-corte.xls", {.sst_record = 101}},
      {"reduzido.xls", {.mini_stream = true}},
      {"setores-4096.xls", {.big_sectors = true}},
      {"setores-4096-reduzido.xls", {.mini_stream = true, .big_sectors = true}},
  };
  for (const auto& [name, layout] : layouts) {
    const std::string bytes = make_xls(sheets, layout);
    EXPECT_EQ(morva::importers::check_xls_bytes(bytes), morva::importers::XlsRoute::freexl) << name;
    auto path = write_file(dir / name, bytes);
    EXPECT_EQ(ok("parse_sicredi_xls", {{"path", path}}), expected) << name;
  }
  // A single sheet without its DIMENSION: FreeXL sizes it from its cells.
  XlsBytes x{make_xls(sheets)};
  x.put16(x.record(0x0200), 0x00FF);
  auto path = write_file(dir / "sem-dimensao.xls", x.b);
  EXPECT_EQ(ok("parse_sicredi_xls", {{"path", path}}), expected);
}

// A long text may go on over several CONTINUE records. FreeXL reads its rest
// from the next record alone and would read past it: such a file is read by
// our own reader instead.
TEST_F(XlsCheck, TextCutTwiceIsReadByOurOwnReader) {
  auto S = [](const char* s) { return XCell(std::string(s)); };
  const std::vector<std::pair<std::string, std::vector<XRow>>> sheets = {
      {"F",
       {{S("Data"), S("Descrição"), S("Parcela"), S("Valor")},
        {S("05/01/2024"), S("PÃO DE AÇÚCAR PADARIA E CONFEITARIA"), S(""), Num{12}}}}};
  auto path = write_file(dir / "corte-duplo.xls", make_xls(sheets, {.sst_record = 30}));
  EXPECT_EQ(ok("parse_sicredi_xls", {{"path", path}}), Json::parse(R"([{"date":"2024-01-05",
    "description":"PÃO DE AÇÚCAR PADARIA E CONFEITARIA","amount_cents":1200,
    "installment_current":1,"installment_total":1,"is_credit":false}])"));
}

TEST_F(XlsCheck, DamagedFilesAreRefusedBeforeFreeXlReadsThem) {
  for (const auto& f : damaged_xls_files()) {
    auto path = write_file(dir / f.name, f.bytes);
    for (const char* cmd : {"parse_sicredi_xls", "parse_bank_statement"})
      EXPECT_EQ(error(cmd, {{"path", path}}), std::string("Planilha XLS invalida: ") + f.error)
          << f.name << " " << cmd;
  }
}

TEST_F(XlsCheck, FilesFreeXlRefusesItselfStillGetItsText) {
  // Not a compound file nor a BIFF stream; a compound file without a workbook.
  auto junk = write_file(dir / "lixo.xls", std::string(600, 'x'));
  EXPECT_EQ(error("parse_sicredi_xls", {{"path", junk}}),
            "Planilha XLS invalida: cabecalho OLE2 invalido");
  XlsBytes x{make_xls({{"F", {{XCell(std::string("Data"))}}}})};
  x.put16(x.dir_entry(1), 'X');  // "Xorkbook"
  auto nameless = write_file(dir / "sem-pasta.xls", x.b);
  EXPECT_EQ(error("parse_sicredi_xls", {{"path", nameless}}),
            "Planilha XLS invalida: pasta de trabalho BIFF nao encontrada");
}

}  // namespace
