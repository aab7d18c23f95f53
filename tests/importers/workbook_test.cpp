// The account-statement and card-statement workbooks, written here as XLSX.
#include <freexl.h>
#include <gtest/gtest.h>

#include "commands/command_calls.hpp"
#include "importers/bank_statement.hpp"
#include "importers/biff_workbook.hpp"
#include "importers/sicredi_xls.hpp"
#include "statement_files.hpp"
#include "xls_writer.hpp"

namespace {

using namespace morva::testing;
using Json = nlohmann::json;

// Runs the two import commands on workbooks built cell by cell, checking the reply rows or the
// error text. Each test writes its file into a folder owned by its fixture, passes the path to a
// command and compares the JSON; the folder goes when the fixture is destroyed, so a path is good
// only within its test. The XLSX tests come first, then the XLS ones, where the layout options of
// make_xls vary how the same cells are stored. The last two tests also call open_biff8_workbook
// directly, once to compare it with open_workbook and once to pin its refusals.
class WorkbookCommands : public ::testing::Test, protected CommandCalls {
 protected:
  // GoogleTest builds a new fixture object for each test, so the folder is requested anew every
  // time and is there before the test body runs.
  std::filesystem::path dir = temp_folder("morva-xlsx");
  ~WorkbookCommands() override { std::filesystem::remove_all(dir); }
  // Writes the sheets in the order given and returns the path as the text the commands take. An
  // empty list is allowed and gives a workbook without sheets, which the error test relies on.
  std::string book(const std::string& name,
                   const std::vector<std::pair<std::string, std::vector<XRow>>>& sheets) {
    auto path = (dir / name).string();
    write_xlsx(path, sheets);
    return path;
  }
};

// Two rows stand before the header, so it has to be searched for, and its names match despite
// case, spaces and hyphens. Of the ten filled rows below it six come back: a boolean date, an
// empty type, an empty reference and the date number 1e12 each drop their row. The blank row in
// the middle does not end the table, since 117 after it is still read.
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
  // Stops the test on a wrong count, because the checks below index up to rows[5].
  ASSERT_EQ(rows.size(), 6u) << rows.dump();
  // The dump lists keys alphabetically, so this pins every field and value but not the order in
  // which the command sends them; the raw body is checked for that at the end.
  EXPECT_EQ(
      rows[0].dump(),
      R"({"acctid":"","amount":-12.5,"date":"2024-01-15","fitid":"mercadopago:111","memo":"Pagamento","problem":null,"status":null,"trntype":"DEBIT"})");
  // 45306.75 is day 45306, 2024-01-15, plus three quarters of a day; the time is dropped.
  EXPECT_EQ(rows[1]["date"], "2024-01-15");
  // In "1.234,56" the dot groups thousands and the comma marks the decimals.
  EXPECT_DOUBLE_EQ(rows[1]["amount"].get<double>(), 1234.56);
  EXPECT_EQ(rows[1]["trntype"], "CREDIT");
  EXPECT_EQ(rows[2]["date"], "2024-01-15");
  // The lone dot of "1234.56" is a decimal mark here, not a thousands separator as in the row
  // before.
  EXPECT_DOUBLE_EQ(rows[2]["amount"].get<double>(), 1234.56);
  // "2024-1-5" comes back padded to two-digit month and day.
  EXPECT_EQ(rows[3]["date"], "2024-01-05");
  // An amount of exactly 0 counts as CREDIT.
  EXPECT_EQ(rows[3]["trntype"], "CREDIT");
  // The date cell holds the text "45306", which is read as the same day number a numeric cell
  // would give.
  EXPECT_EQ(rows[4]["date"], "2024-01-15");
  EXPECT_DOUBLE_EQ(rows[4]["amount"].get<double>(), -12.5);
  // A currency mark in a text amount is dropped, not the line.
  EXPECT_EQ(rows[5]["fitid"], "mercadopago:117");
  EXPECT_DOUBLE_EQ(rows[5]["amount"].get<double>(), 10);
  // Field order of the reply.
  EXPECT_EQ(call("parse_bank_statement", {{"path", path}}).body.substr(0, 40),
            R"([{"fitid":"mercadopago:111","date":"2024)");
}

TEST_F(WorkbookCommands, MercadoPagoErrors) {
  // A complete, readable statement, so that the first error below can only come from where the
  // sheet stands in the workbook.
  std::vector<XRow> statement = {
      {std::string("RELEASE_DATE"), std::string("TRANSACTION_TYPE"), std::string("REFERENCE_ID"),
       std::string("TRANSACTION_NET_AMOUNT")},
      {Num{45306}, std::string("Pix"), std::string("1"), Num{1}}};
  const char* header = "Contrato XLSX nao identificado (cabecalho nao encontrado)";
  // The good table is on the second sheet and the first is empty: the search does not go on to
  // later sheets.
  EXPECT_EQ(error("parse_bank_statement",
                  {{"path", book("a.xlsx", {{"Vazia", {}}, {"Extrato", statement}})}}),
            header);
  // Two of the needed column names are not enough for a row to count as the header.
  EXPECT_EQ(error("parse_bank_statement",
                  {{"path",
                    book("b.xlsx",
                         {{"X", {{std::string("RELEASE_DATE"), std::string("REFERENCE_ID")}}}})}}),
            header);
  // A workbook without sheets has its own text in each command, so the two expectations differ on
  // purpose.
  EXPECT_EQ(error("parse_bank_statement", {{"path", book("c.xlsx", {})}}), "Planilha sem abas");
  EXPECT_EQ(error("parse_sicredi_xls", {{"path", book("d.xlsx", {})}}),
            "Nenhuma planilha encontrada no arquivo");
  // Plain text under an .xlsx name. Only the start of the message is compared, leaving the detail
  // after it free to change.
  auto junk = write_file(dir / "e.xlsx", "isto nao e uma planilha");
  for (const char* cmd : {"parse_bank_statement", "parse_sicredi_xls"})
    EXPECT_TRUE(error(cmd, {{"path", junk}}).starts_with("Planilha invalida")) << cmd;
  // A missing file is reported with the system's own text, not as an invalid workbook.
  EXPECT_EQ(error("parse_sicredi_xls", {{"path", (dir / "nao-existe.xls").string()}}),
            "No such file or directory");
}

// Rows count only between a header and "Valor Total". The header's first cell is trimmed but case
// matters: "DATA" opens nothing, so "AINDA FORA" is left out, while " Data " opens the table. A
// second header after the total opens it again, which lets "LOJA NO EXTERIOR" in.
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
  // Seven rows inside the table are dropped: an empty description, a date with hyphens, a date of
  // two parts, and amounts that are zero, "abc", a boolean or a date cell.
  auto rows = ok("parse_sicredi_xls", {{"path", path}});
  // Amounts are unsigned cents with the sign moved to is_credit: "-50,00" gives 5000 and true.
  // 19.99 must be rounded, as 19.99 * 100 falls just below 1999 in a double. -0.004 is not zero,
  // so its row stays, but it rounds to 0 cents and is no credit. An installment without a slash,
  // such as "3", or "NaN" gives 1 of 1; in "2/x" only the unreadable total falls back to 1; "-1/3"
  // is passed on as it is.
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
  // Comparing parsed JSON ignores key order, so the order of the fields is checked on the raw
  // body.
  EXPECT_TRUE(call("parse_sicredi_xls", {{"path", path}})
                  .body.starts_with(R"([{"date":"2024-01-05","description")"));

  // Dates held as date cells read as empty text; three columns are too few.
  auto dated = book(
      "datas.xlsx",
      {{"F", {{S("Data"), S("D"), S("P"), S("V")}, {DateCell{45306}, S("X"), S(""), Num{1}}}}});
  // Finding no rows is a normal reply with an empty list, not an error.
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

// The same date cell is treated differently by the two commands: the card statement skips its row,
// the account statement reads it as 2024-01-15.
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
  // The three rows hold their dates as a date cell, a plain number and a text, and all must
  // survive before they are indexed.
  ASSERT_EQ(acc.size(), 3u) << acc.dump();
  EXPECT_EQ(acc[0]["date"], "2024-01-15");
  EXPECT_EQ(acc[0]["trntype"], "DEBIT");
  EXPECT_EQ(acc[1]["date"], "2024-01-16");
  EXPECT_DOUBLE_EQ(acc[1]["amount"].get<double>(), 1234.56);
  EXPECT_EQ(acc[2]["date"], "2024-01-17");

  std::string bytes = make_xls({{"F", {{S("Data")}}}});
  // 700 bytes keep the 512-byte header sector and only 188 bytes of the sector after it, which
  // holds the allocation table.
  auto cut = write_file(dir / "cortado.xls", bytes.substr(0, 700));
  EXPECT_TRUE(error("parse_sicredi_xls", {{"path", cut}}).starts_with("Planilha XLS invalida"));
}

// Generators other than Excel write sound workbooks that FreeXL refuses as
// crafted or out of range: an empty text kept as a cell (in the shared
// strings or as a LABEL) and a DIMENSION declaring fewer rows than the sheet
// holds. They read the same as the plain layout.
TEST_F(XlsCommands, SoundWorkbooksFreeXlRefusesReadTheSame) {
  using namespace morva::testing;
  auto S = [](const char* s) { return XCell(std::string(s)); };
  // The cells are chosen to make the layouts below matter: empty texts that can be stored or left
  // out, the whole number 150, and six rows against a declared two.
  const std::vector<std::pair<std::string, std::vector<XRow>>> card = {
      {"Fatura",
       {{S("Cartão Sicredi"), S("")},
        {S("Data"), S("Descrição"), S("Parcela"), S("Valor")},
        {S("05/01/2024"), S("PÃO DE AÇÚCAR"), S(""), Num{150}},
        {S("06/01/2024"), S("LOJA X"), S("02/10"), S("-1.234,56")},
        {S("07/01/2024"), S("PADARIA"), S(""), Num{19.99}},
        {S("Valor Total"), S(""), S(""), Num{1}}}}};
  // The extra OBS column holds empty texts and a boolean; it is not one of the statement's columns
  // and must not change the rows.
  const std::vector<std::pair<std::string, std::vector<XRow>>> account = {
      {"Extrato",
       {{S("RELEASE_DATE"), S("TRANSACTION_TYPE"), S("REFERENCE_ID"), S("TRANSACTION_NET_AMOUNT"),
         S("OBS")},
        {DateCell{45306}, S("Pix"), S("1"), Num{-5}, S("")},
        {Num{45307}, S("Pix"), S("2"), S("1234.56"), Bool{true}},
        {S("17/01/2024"), S("Tarifa"), S("3"), S("R$ 1.234,56"), S("")}}}};

  // These replies from the default layout are the reference for every case. Their sizes are
  // asserted first, so that two empty replies cannot pass as equal.
  const auto plain_card =
      ok("parse_sicredi_xls", {{"path", write_file(dir / "plain.xls", make_xls(card))}});
  const auto plain_account = ok("parse_bank_statement",
                                {{"path", write_file(dir / "plain-conta.xls", make_xls(account))}});
  ASSERT_EQ(plain_card.size(), 3u) << plain_card.dump();
  ASSERT_EQ(plain_account.size(), 3u) << plain_account.dump();
  EXPECT_DOUBLE_EQ(plain_account[2]["amount"].get<double>(), 1234.56);

  struct Case {
    const char* name;
    XlsLayout layout;
  };
  // Options not named keep their defaults, so each case differs from the plain layout only in what
  // it lists.
  const std::vector<Case> cases = {
      {"empty shared string", {.empty_texts = true}},
      {"empty label", {.empty_texts = true, .label_records = true}},
      {"rows beyond the dimension", {.declared_rows = 2}},
      {"whole numbers as RK, small stream",
       {.mini_stream = true, .empty_texts = true, .rk_numbers = true}},
      {"shared strings cut into CONTINUE records", {.sst_record = 40, .empty_texts = true}},
  };
  for (const auto& c : cases) {
    // Each round writes over the two files of the round before.
    const auto card_path = write_file(dir / "fatura.xls", make_xls(card, c.layout));
    const auto account_path = write_file(dir / "conta.xls", make_xls(account, c.layout));
    // FreeXL itself gives no workbook for these files.
    const void* h = nullptr;
    // An error code or a null handle both count as a refusal. This confirms that the file really
    // is one FreeXL does not open; otherwise the comparison below would say nothing about the
    // other reader.
    const int rc = freexl_open(card_path.c_str(), &h);
    EXPECT_TRUE(rc != FREEXL_OK || !h) << c.name;
    // A handle that was given out is closed even when the code reported an error.
    if (h) freexl_close(h);
    EXPECT_EQ(ok("parse_sicredi_xls", {{"path", card_path}}), plain_card) << c.name;
    EXPECT_EQ(ok("parse_bank_statement", {{"path", account_path}}), plain_account) << c.name;
  }
}

// Our own reading gives what FreeXL gives on the files FreeXL reads.
TEST_F(XlsCommands, OwnReadingMatchesFreeXlCellForCell) {
  using namespace morva::testing;
  using morva::importers::Cell;
  auto S = [](const char* s) { return XCell(std::string(s)); };
  // Covers accents and the euro sign, a date, a negative fraction, a large whole number, and a
  // second sheet that begins with an empty row.
  const std::vector<std::pair<std::string, std::vector<XRow>>> sheets = {
      {"Primeira",
       {{S("Data"), S("Descrição"), S("Valor")},
        {DateCell{45306}, S("ÇÃO €"), Num{-12.5}},
        {Num{3}, Num{1e15}, S("texto")}}},
      {"Segunda", {{}, {S("só"), Num{0.1}}}}};
  // With 24 bytes per string record, the counts take 8, "Data" 3 + 8, and the last 5 hold the
  // start of "Descrição" with its first letter, so that text goes on in the next record.
  for (XlsLayout layout : {XlsLayout{}, XlsLayout{.mini_stream = true},
                           XlsLayout{.big_sectors = true}, XlsLayout{.sst_record = 24}}) {
    const std::string bytes = make_xls(sheets, layout);
    const auto path = write_file(dir / "igual.xls", bytes);
    // The comparison rests on open_workbook handing these layouts to FreeXL; a layout it routes to
    // our own reader would be compared with itself.
    auto theirs = morva::importers::open_workbook(path);
    auto ours = morva::importers::open_biff8_workbook(bytes);
    // The message is built only on failure: if theirs opened, ours must be the one that failed, so
    // error() is called on a side that holds one.
    ASSERT_TRUE(theirs && ours) << (theirs ? ours.error().text : theirs.error().text);
    ASSERT_EQ((*ours)->sheet_names(), (*theirs)->sheet_names());
    for (size_t i = 0; i < sheets.size(); ++i) {
      auto a = (*theirs)->read_sheet(i), b = (*ours)->read_sheet(i);
      ASSERT_TRUE(a && b);
      ASSERT_EQ(a->width, b->width);
      // The size checks are ASSERTs because the loops index both sides with the bounds of the
      // first.
      ASSERT_EQ(a->rows.size(), b->rows.size());
      for (size_t r = 0; r < a->rows.size(); ++r) {
        ASSERT_EQ(a->rows[r].cells.size(), b->rows[r].cells.size());
        for (size_t k = 0; k < a->rows[r].cells.size(); ++k) {
          const Cell &x = a->rows[r].cells[k].second, &y = b->rows[r].cells[k].second;
          // Cast to int so that a mismatch prints as numbers. Kind and display text are compared
          // together, since a number and a text can show the same characters.
          EXPECT_EQ(int(x.kind), int(y.kind)) << r << "," << k;
          EXPECT_EQ(morva::importers::display_text(x), morva::importers::display_text(y));
        }
      }
    }
  }
}

// What our own reading refuses: a sound file it does not take is "not
// supported", a damaged one "invalid", never the other way round.
TEST_F(XlsCommands, OwnReadingTellsUnsupportedFromDamaged) {
  using namespace morva::testing;
  auto S = [](const char* s) { return XCell(std::string(s)); };
  // The stored empty text makes FreeXL refuse the file, which the check through the command at the
  // end needs.
  const std::string bytes = make_xls({{"F", {{S("Data"), S("")}}}}, {.empty_texts = true});
  // The workbook stream starts at the second sector: its BOF, CODEPAGE, DATEMODE.
  ASSERT_EQ(bytes.substr(1024, 2), std::string("\x09\x08", 2));
  // Each record has a 4-byte header: the BOF at 1024 with 16 bytes of body ends at 1044, and the
  // CODEPAGE with 2 bytes ends at 1050. The explicit length 2 keeps the zero byte in the string.
  ASSERT_EQ(bytes.substr(1044, 2), std::string("\x42\x00", 2));
  ASSERT_EQ(bytes.substr(1050, 2), std::string("\x22\x00", 2));
  // Overwrites bytes in a copy without changing its length, so all other offsets stay valid and
  // each case has a single change.
  auto patched = [&](size_t at, std::string with) {
    std::string b = bytes;
    b.replace(at, with.size(), with);
    return b;
  };
  struct Case {
    std::string bytes;
    std::string error;
  };
  // 1028 is the BOF's version, just after its header. 1044 turns the CODEPAGE into the record that
  // marks a password. 600 bytes cut the allocation table short. 1052 is the DATEMODE's length,
  // raised to 65535, far past the stream's end. The order matters: the password case is used again
  // below as cases[1].
  const std::vector<Case> cases = {
      {patched(1028, std::string("\x00\x05", 2)),
       "Planilha XLS nao suportada: formato do Excel 5.0/95"},
      {patched(1044, std::string("\x2F\x00", 2)),
       "Planilha XLS nao suportada: arquivo protegido por senha"},
      {bytes.substr(0, 600), "Planilha XLS invalida: tabela de alocacao (FAT) danificada"},
      {patched(1052, std::string("\xFF\xFF", 2)),
       "Planilha XLS invalida: registro BIFF alem do fim do fluxo"},
  };
  for (const auto& c : cases) {
    auto r = morva::importers::open_biff8_workbook(c.bytes);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().text, c.error);
  }
  // Through the command, a sound file FreeXL refuses is never called damaged.
  const auto path = write_file(dir / "senha.xls", cases[1].bytes);
  // The exact wording is left open here; the stem "danificad" catches both the masculine and the
  // feminine form.
  const auto text = error("parse_sicredi_xls", {{"path", path}});
  EXPECT_EQ(text.find("danificad"), std::string::npos) << text;
}

}  // namespace
