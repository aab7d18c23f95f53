// The account-statement and card-statement workbooks, written here as XLSX.
#include <gtest/gtest.h>

#include "commands/command_calls.hpp"
#include "importers/bank_statement.hpp"
#include "importers/sicredi_xls.hpp"
#include "statement_files.hpp"
#include "xls_writer.hpp"

namespace {

using namespace morva::testing;
using Json = nlohmann::json;

class WorkbookCommands : public ::testing::Test, protected CommandCalls {
 protected:
  std::filesystem::path dir = temp_folder("morva-xlsx");
  ~WorkbookCommands() override { std::filesystem::remove_all(dir); }
  std::string book(const std::string& name,
                   const std::vector<std::pair<std::string, std::vector<XRow>>>& sheets) {
    auto path = (dir / name).string();
    write_xlsx(path, sheets);
    return path;
  }
};

TEST_F(WorkbookCommands, MercadoPagoStatement) {
  std::string S = "x";
  auto path =
      book("conta.XLSX",
           {{"Extrato",
             {{std::string("Relatório de conta")},
              {},
              {std::string("Release date"), std::string("transaction-type"),
               std::string(" reference_id "), std::string("Transaction net amount"),
               std::string("PARTIAL_BALANCE")},
              {Num{45306}, std::string("Pagamento"), std::string("111"), Num{-12.5}},
              {DateCell{45306.75}, std::string("Rendimento"), std::string("112"),
               std::string("1.234,56")},
              {std::string("15/01/2024"), std::string("Pix"), std::string("113"),
               std::string("1234.56")},
              {std::string("2024-1-5"), std::string("Pix"), std::string("114"), Num{0}},
              {std::string("45306"), std::string("Pix"), std::string("115"), std::string("-12,5")},
              {},
              {Bool{true}, std::string("Pix"), std::string("116"), Num{1}},
              {Num{45306}, std::string("Pix"), std::string("117"), std::string("R$ 10,00")},
              {Num{45306}, std::string(""), std::string("118"), Num{1}},
              {Num{45306}, std::string("Pix"), std::string(""), Num{1}},
              {Num{1e12}, std::string("Pix"), std::string("119"), Num{1}}}}});
  auto rows = ok("parse_bank_statement", {{"path", path}});
  ASSERT_EQ(rows.size(), 5u) << rows.dump();
  EXPECT_EQ(
      rows[0].dump(),
      R"({"amount":-12.5,"date":"2024-01-15","fitid":"mercadopago:111","memo":"Pagamento","status":null,"trntype":"DEBIT"})");
  EXPECT_EQ(rows[1]["date"], "2024-01-15");
  EXPECT_DOUBLE_EQ(rows[1]["amount"].get<double>(), 1234.56);
  EXPECT_EQ(rows[1]["trntype"], "CREDIT");
  EXPECT_EQ(rows[2]["date"], "2024-01-15");
  EXPECT_DOUBLE_EQ(rows[2]["amount"].get<double>(), 1234.56);
  EXPECT_EQ(rows[3]["date"], "2024-01-05");
  EXPECT_EQ(rows[3]["trntype"], "CREDIT");
  EXPECT_EQ(rows[4]["date"], "2024-01-15");
  EXPECT_DOUBLE_EQ(rows[4]["amount"].get<double>(), -12.5);
  // Field order of the reply.
  EXPECT_EQ(call("parse_bank_statement", {{"path", path}}).body.substr(0, 40),
            R"([{"fitid":"mercadopago:111","date":"2024)");
}

TEST_F(WorkbookCommands, MercadoPagoErrors) {
  std::vector<XRow> statement = {
      {std::string("RELEASE_DATE"), std::string("TRANSACTION_TYPE"), std::string("REFERENCE_ID"),
       std::string("TRANSACTION_NET_AMOUNT")},
      {Num{45306}, std::string("Pix"), std::string("1"), Num{1}}};
  const char* header = "Contrato XLSX nao identificado (cabecalho nao encontrado)";
  EXPECT_EQ(error("parse_bank_statement",
                  {{"path", book("a.xlsx", {{"Vazia", {}}, {"Extrato", statement}})}}),
            header);
  EXPECT_EQ(error("parse_bank_statement",
                  {{"path",
                    book("b.xlsx",
                         {{"X", {{std::string("RELEASE_DATE"), std::string("REFERENCE_ID")}}}})}}),
            header);
  EXPECT_EQ(error("parse_bank_statement", {{"path", book("c.xlsx", {})}}), "Planilha sem abas");
  EXPECT_EQ(error("parse_sicredi_xls", {{"path", book("d.xlsx", {})}}),
            "Nenhuma planilha encontrada no arquivo");
  auto junk = write_file(dir / "e.xlsx", "isto nao e uma planilha");
  for (const char* cmd : {"parse_bank_statement", "parse_sicredi_xls"})
    EXPECT_TRUE(error(cmd, {{"path", junk}}).starts_with("Planilha invalida")) << cmd;
  EXPECT_EQ(error("parse_sicredi_xls", {{"path", (dir / "nao-existe.xls").string()}}),
            "No such file or directory");
}

TEST_F(WorkbookCommands, CardStatementTables) {
  auto S = [](const char* s) { return XCell(std::string(s)); };
  auto path =
      book("fatura.xlsx", {{"Fatura",
                            {{S("Cartão Sicredi")},
                             {S("05/01/2024"), S("ANTES DA TABELA"), S(""), Num{1}},
                             {S("DATA"), S("Descrição"), S("Parcela"), S("Valor")},
                             {S("05/01/2024"), S("AINDA FORA"), S(""), Num{1}},
                             {S(" Data "), S("Descrição"), S("Parcela"), S("Valor")},
                             {S("05/01/2024"), S("  MERCADO  "), S(""), S("1.234,56")},
                             {S("5/1/2024"), S("LOJA"), S("02/10"), S("-50,00")},
                             {S("06/01/2024"), S("PADARIA"), S("NaN"), Num{19.99}},
                             {S("07/01/2024"), S("FARMACIA"), S("3"), S("1234.56")},
                             {S("07/01/2024"), S("POSTO"), S("2/x"), Num{-0.004}},
                             {S("07/01/2024"), S("CINEMA"), S("-1/3"), Num{10}},
                             {S("07/01/2024"), S(""), S(""), Num{10}},
                             {S("2024-01-05"), S("SEM BARRAS"), S(""), Num{10}},
                             {S("05/01"), S("DUAS PARTES"), S(""), Num{10}},
                             {S("08/01/2024"), S("ZERO"), S(""), Num{0}},
                             {S("08/01/2024"), S("TEXTO"), S(""), S("abc")},
                             {S("08/01/2024"), S("BOOL"), S(""), Bool{true}},
                             {S("08/01/2024"), S("DATA"), S(""), DateCell{45306}},
                             {S("Valor Total"), S(""), S(""), Num{999}},
                             {S("09/01/2024"), S("DEPOIS DO TOTAL"), S(""), Num{1}},
                             {S("Despesas Internacionais")},
                             {S("Data"), S("Descrição"), S("Parcela"), S("Valor")},
                             {S("10/01/2024"), S("LOJA NO EXTERIOR"), S("1/2"), Num{25}}}}});
  auto rows = ok("parse_sicredi_xls", {{"path", path}});
  auto expected = Json::parse(R"([
    {"date":"2024-01-05","description":"MERCADO","amount_cents":123456,"installment_current":1,"installment_total":1,"is_credit":false},
    {"date":"2024-01-05","description":"LOJA","amount_cents":5000,"installment_current":2,"installment_total":10,"is_credit":true},
    {"date":"2024-01-06","description":"PADARIA","amount_cents":1999,"installment_current":1,"installment_total":1,"is_credit":false},
    {"date":"2024-01-07","description":"FARMACIA","amount_cents":123456,"installment_current":1,"installment_total":1,"is_credit":false},
    {"date":"2024-01-07","description":"POSTO","amount_cents":0,"installment_current":2,"installment_total":1,"is_credit":false},
    {"date":"2024-01-07","description":"CINEMA","amount_cents":1000,"installment_current":-1,"installment_total":3,"is_credit":false},
    {"date":"2024-01-10","description":"LOJA NO EXTERIOR","amount_cents":2500,"installment_current":1,"installment_total":2,"is_credit":false}
  ])");
  EXPECT_EQ(rows, expected) << rows.dump(1);
  EXPECT_TRUE(call("parse_sicredi_xls", {{"path", path}})
                  .body.starts_with(R"([{"date":"2024-01-05","description")"));

  // Dates held as date cells read as empty text; three columns are too few.
  auto dated = book(
      "datas.xlsx",
      {{"F", {{S("Data"), S("D"), S("P"), S("V")}, {DateCell{45306}, S("X"), S(""), Num{1}}}}});
  EXPECT_EQ(ok("parse_sicredi_xls", {{"path", dated}}), Json::array());
  auto narrow = book("estreita.xlsx",
                     {{"F", {{S("Data"), S("D"), S("P")}, {S("05/01/2024"), S("X"), S("1")}}}});
  EXPECT_EQ(ok("parse_sicredi_xls", {{"path", narrow}}), Json::array());
}

}  // namespace

namespace {

class XlsCommands : public ::testing::Test, protected morva::testing::CommandCalls {
 protected:
  std::filesystem::path dir = morva::testing::temp_folder("morva-xls");
  ~XlsCommands() override { std::filesystem::remove_all(dir); }
};

TEST_F(XlsCommands, CardAndAccountStatementsInTheOldFormat) {
  using namespace morva::testing;
  auto S = [](const char* s) { return XCell(std::string(s)); };
  auto card =
      write_file(dir / "fatura.xls",
                 make_xls({{"Fatura",
                            {{S("Cartão")},
                             {S("Data"), S("Descrição"), S("Parcela"), S("Valor")},
                             {S("5/1/2024"), S("PÃO DE AÇÚCAR"), S("02/10"), S("-1.234,56")},
                             {S("06/01/2024"), S("PADARIA"), S(""), Num{19.99}},
                             {DateCell{45306}, S("DATA EM CELULA"), S(""), Num{1}},
                             {S("Valor Total"), S(""), S(""), Num{1}}}}}));
  auto rows = ok("parse_sicredi_xls", {{"path", card}});
  EXPECT_EQ(rows, nlohmann::json::parse(R"([
    {"date":"2024-01-05","description":"PÃO DE AÇÚCAR","amount_cents":123456,"installment_current":2,"installment_total":10,"is_credit":true},
    {"date":"2024-01-06","description":"PADARIA","amount_cents":1999,"installment_current":1,"installment_total":1,"is_credit":false}
  ])"))
      << rows.dump(1);

  auto account = write_file(
      dir / "conta.xls", make_xls({{"Extrato",
                                    {{S("RELEASE_DATE"), S("TRANSACTION_TYPE"), S("REFERENCE_ID"),
                                      S("TRANSACTION_NET_AMOUNT")},
                                     {DateCell{45306}, S("Pix"), S("1"), Num{-5}},
                                     {Num{45307}, S("Pix"), S("2"), S("1234.56")},
                                     {S("17/01/2024"), S("Pix"), S("3"), S("1.234,56")}}}}));
  auto acc = ok("parse_bank_statement", {{"path", account}});
  ASSERT_EQ(acc.size(), 3u) << acc.dump();
  EXPECT_EQ(acc[0]["date"], "2024-01-15");
  EXPECT_EQ(acc[0]["trntype"], "DEBIT");
  EXPECT_EQ(acc[1]["date"], "2024-01-16");
  EXPECT_DOUBLE_EQ(acc[1]["amount"].get<double>(), 1234.56);
  EXPECT_EQ(acc[2]["date"], "2024-01-17");

  std::string bytes = make_xls({{"F", {{S("Data")}}}});
  auto cut = write_file(dir / "cortado.xls", bytes.substr(0, 700));
  EXPECT_TRUE(error("parse_sicredi_xls", {{"path", cut}}).starts_with("Planilha XLS invalida"));
}

}  // namespace
