// Statement files as real banks write them, from the file to the ledger
// through the real dispatcher: parse_bank_statement reads the file, the
// lines go to import_ofx_transactions the way the import screen sends them
// (problem lines left out, one statement's lines, the direction from the
// amount's sign), and importing the same file again adds nothing.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"
#include "importers/statement_files.hpp"

namespace morva::testing {
namespace {

// Wraps the lines in an OFX 1.x statement for one bank account, in the SGML form where value tags
// need no closing tag. The arguments go in unescaped, so a case can put character references or
// malformed values into the text.
std::string ofx(const std::string& bank, const std::string& account, const std::string& lines) {
  return "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nCHARSET:1252\n\n<OFX><BANKMSGSRSV1>"
         "<STMTTRNRS><STMTRS><CURDEF>BRL<BANKACCTFROM><BANKID>" +
         bank + "<ACCTID>" + account +
         "<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST><DTSTART>20240901<DTEND>20240930\n" +
         lines + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

// Date and amount are text, so a case can write them as a bank might: -60,00 or R$ 10,00 or
// 15/09/2024. An empty fitid leaves the tag out altogether, which is a different input from a tag
// without a value. Type and sign may disagree.
std::string line(const std::string& type, const std::string& posted, const std::string& amount,
                 const std::string& fitid, const std::string& memo) {
  std::string s = "<STMTTRN><TRNTYPE>" + type + "<DTPOSTED>" + posted + "<TRNAMT>" + amount;
  if (!fitid.empty()) s += "<FITID>" + fitid;
  return s + "<MEMO>" + memo + "</STMTTRN>\n";
}

class BankStatementFilesTest : public CardCommandTest {
 protected:
  void SetUp() override {
    CardCommandTest::SetUp();
    // A fatal failure in the base SetUp returns from that call alone, so without this check the
    // accounts would be added to a fixture that is not ready.
    if (HasFatalFailure()) return;
    // The statement lines that go in are dated September 2024, before this day.
    set_today("2024-10-15");
    add_account("A", "Conta A");
    add_account("B", "Conta B");
  }
  // GoogleTest runs this even after a failed SetUp. files_ is set by its initialiser, so the path
  // exists as a value then too.
  void TearDown() override {
    std::filesystem::remove_all(files_);
    CardCommandTest::TearDown();
  }

  // The first test writes the same file name for each of its cases, so it relies on new bytes
  // replacing the old ones.
  std::string file(const std::string& name, const std::string& bytes) {
    return write_file(files_ / name, bytes);
  }
  Json read(const std::string& path) { return ok("parse_bank_statement", {{"path", path}}); }

  // The lines as the import screen sends them for one account.
  static Json import_rows(const Json& lines, const std::string& account,
                          const std::string& acctid = "") {
    Json rows = Json::array();
    for (const auto& l : lines) {
      // Problem lines are dropped before the amount is read, because get<double> throws on a value
      // that is not a number.
      if (!l["problem"].is_null()) continue;
      // An empty acctid turns the filter off. Otherwise lines of the file's other statements are
      // left out.
      if (!acctid.empty() && l["acctid"] != acctid) continue;
      const double amount = l["amount"].get<double>();
      // The sign alone picks the direction and the amount is sent without it: -60.00 becomes an
      // expense of 60.00, and 0 would be income. The file's TRNTYPE plays no part. account_id is
      // the ledger's account, not the file's ACCTID.
      rows.push_back({{"account_id", account},
                      {"type", amount < 0 ? "expense" : "income"},
                      {"amount", std::abs(amount)},
                      {"date", l["date"]},
                      {"description", l["memo"]},
                      {"fitid", l["fitid"]}});
    }
    return rows;
  }
  // "inserted skipped"
  std::string import(const Json& rows) {
    auto r = ok("import_ofx_transactions", {{"transactions", rows}});
    // The lookups below need an object. For other replies the marker makes the caller's comparison
    // fail with a readable value instead of an exception.
    if (!r.is_object()) return "<error>";
    return std::to_string(r["inserted"].get<int>()) + " " + std::to_string(r["skipped"].get<int>());
  }

  // GoogleTest builds a new fixture object per test, so this initialiser runs again for each one,
  // and TearDown removes the folder.
  std::filesystem::path files_ = temp_folder("morva-extratos");
};

TEST_F(BankStatementFilesTest, EveryLineOfMessyFilesGoesInOnceAndAgainAddsNothing) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t lines;       // answered by the reader
    size_t problems;    // of them, lines that cannot be imported as read
    int64_t balance;    // of account A after the import
    const char* texts;  // descriptions stored, in date order
  };
  // Balances are in cents and add up the lines that go in: 60,00 and 90,00 out make -15000. Lines
  // sharing a FITID, or equal in full without one, are still separate movements, so both CAFE
  // lines are in the -2500. The decimal mark is found amount by amount: 10,00 is 1000 cents and
  // 1,234.56 is 123456.
  const std::vector<Case> cases = {
      {"two withdrawals under one FITID, bank code 033",
       ofx("033", "01234567-8",
           line("DEBIT", "20240925", "-60,00", "98765", "SAQUE") +
               line("DEBIT", "20240930", "-90,00", "98765", "SAQUE")),
       2, 0, -15000, "SAQUE,SAQUE"},
      {"three lines under one FITID",
       ofx("104", "0001-2",
           line("DEBIT", "20240902", "-10,00", "7", "TARIFA") +
               line("DEBIT", "20240903", "-20,00", "7", "PIX ENVIADO") +
               line("CREDIT", "20240904", "30,00", "7", "PIX RECEBIDO")),
       3, 0, -1000 - 2000 + 3000, "TARIFA,PIX ENVIADO,PIX RECEBIDO"},
      {"blocks without FITID, two of them equal",
       ofx("237", "5555-5",
           line("DEBIT", "20240905", "-6,50", "", "CAFE") +
               line("DEBIT", "20240905", "-6,50", "", "CAFE") +
               line("DEBIT", "20240906", "-12,00", "X1", "PADARIA")),
       3, 0, -650 - 650 - 1200, "CAFE,CAFE,PADARIA"},
      {"a SALDO DIA pseudo-line among real ones",
       ofx("104", "0001-2",
           line("DEBIT", "20240910", "-100,00", "C1", "PAG BOLETO") +
               "<STMTTRN><TRNTYPE>OTHER<DTPOSTED>20240910<TRNAMT> . <FITID>C2<MEMO>SALDO DIA"
               "</STMTTRN>\n" +
               line("CREDIT", "20240911", "250,00", "C3", "CRED SALARIO")),
       3, 1, -10000 + 25000, "PAG BOLETO,CRED SALARIO"},
      {"amounts with currency marks and thousands marks",
       ofx("341", "9-9",
           line("CREDIT", "20240912", "R$ 10,00", "M1", "ESTORNO") +
               line("CREDIT", "20240913", "1,234.56", "M2", "TED RECEBIDA")),
       2, 0, 1000 + 123456, "ESTORNO,TED RECEBIDA"},
      {"impossible dates among good ones",
       ofx("1", "1-1",
           line("DEBIT", "20240230", "-5,00", "D1", "FEVEREIRO 30") +
               line("DEBIT", "20241301", "-5,00", "D2", "MES 13") +
               line("DEBIT", "15/09/2024", "-5,00", "D3", "DATA BR") +
               line("DEBIT", "20240914", "-5,00", "D4", "BOA")),
       4, 3, -500, "BOA"},
      {"a CREDIT line with a negative amount is money out",
       ofx("1", "1-1", line("CREDIT", "20240915", "-1990.84", "N1", "APLICACAO AUTOMATICA")), 1, 0,
       -199084, "APLICACAO AUTOMATICA"},
      {"character references in texts",
       ofx("1", "1-1",
           line("DEBIT", "20240916", "-1,00", "E1", "PAG &amp; CIA &lt;LTDA&gt; A&#231;A&#XED;")),
       1, 0, -100, "PAG & CIA <LTDA> AÇAÍ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share account A. Rows left from the previous case would enter the balance and the
    // list of descriptions.
    ASSERT_TRUE(conn.execute("DELETE FROM transactions"));
    const auto path = file("extrato.ofx", c.bytes);
    const Json lines = read(path);
    // The reader reports a line it cannot use instead of dropping it, so the size includes problem
    // lines: the SALDO DIA file answers 3, one of them a problem.
    ASSERT_EQ(lines.size(), c.lines) << lines.dump(1);
    size_t problems = 0;
    for (const auto& l : lines) problems += l["problem"].is_null() ? 0 : 1;
    EXPECT_EQ(problems, c.problems) << lines.dump(1);

    const Json rows = import_rows(lines, "A");
    // What remains after the problem lines must go in whole with nothing skipped. For the
    // impossible dates that is 4 - 3 = 1 row, so "1 0".
    EXPECT_EQ(import(rows), std::to_string(rows.size()) + " 0");
    EXPECT_EQ(balance("A"), c.balance);
    // The subquery sorts before group_concat joins, and created_at decides between lines of one
    // day. In the last case the references stand for small ç (231) and í (hex ED), while the
    // description expected in the table has Ç and Í.
    EXPECT_EQ(text("SELECT group_concat(description, ',') FROM (SELECT description FROM "
                   "transactions ORDER BY date, created_at)"),
              c.texts);
    // The same file again, read anew: nothing more.
    EXPECT_EQ(import(import_rows(read(path), "A")), "0 " + std::to_string(rows.size()));
    // The two equal CAFE lines have to count as two on the first pass and still be recognised as
    // known on the second, although the file gives them no FITID.
    EXPECT_EQ(balance("A"), c.balance);
  }
}

// A file holding three statements (two checking accounts and a card) is
// imported one statement at a time, each into its own account.
TEST_F(BankStatementFilesTest, SeveralStatementsInOneFileAreImportedOneAtATime) {
  add_account("C", "Conta C");
  // The three statements reuse FITID 1, and both checking accounts hold the same MERCADO line with
  // equal date and amount. A repeat must therefore be judged within one account, or the line of
  // 2222-2 would be skipped once 1111-1 is in.
  const std::string bytes =
      "<OFX><BANKMSGSRSV1>"
      "<STMTTRNRS><STMTRS><BANKACCTFROM><BANKID>001<ACCTID>1111-1</BANKACCTFROM><BANKTRANLIST>" +
      line("DEBIT", "20240903", "-10,00", "1", "MERCADO") +
      line("CREDIT", "20240904", "100,00", "2", "SALARIO") +
      "</BANKTRANLIST></STMTRS></STMTTRNRS>"
      "<STMTTRNRS><STMTRS><BANKACCTFROM><BANKID>001<ACCTID>2222-2</BANKACCTFROM><BANKTRANLIST>" +
      line("DEBIT", "20240903", "-10,00", "1", "MERCADO") +
      "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1>"
      "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CCACCTFROM><ACCTID>4444********9999"
      "</CCACCTFROM><BANKTRANLIST>" +
      line("DEBIT", "20240905", "-55,00", "1", "RESTAURANTE") +
      "</BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>";
  const auto path = file("tres-contas.ofx", bytes);
  const Json lines = read(path);
  // The reader answers one flat list for the whole file, 2 + 1 + 1 lines. The acctid on a line is
  // what tells the statements apart.
  ASSERT_EQ(lines.size(), 4u);

  EXPECT_EQ(import(import_rows(lines, "A", "1111-1")), "2 0");
  EXPECT_EQ(import(import_rows(lines, "B", "2222-2")), "1 0");
  EXPECT_EQ(import(import_rows(lines, "C", "4444********9999")), "1 0");
  EXPECT_EQ(balance("A"), -1000 + 10000);
  EXPECT_EQ(balance("B"), -1000);
  EXPECT_EQ(balance("C"), -5500);

  // Each statement again into its account: nothing more.
  const Json again = read(path);
  EXPECT_EQ(import(import_rows(again, "A", "1111-1")), "0 2");
  EXPECT_EQ(import(import_rows(again, "B", "2222-2")), "0 1");
  EXPECT_EQ(import(import_rows(again, "C", "4444********9999")), "0 1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 4);
}

// A line whose date is no calendar day, sent anyway, is refused with its line
// named, and nothing of the call is written.
TEST_F(BankStatementFilesTest, ImpossibleDatesAreRefusedWithNothingWritten) {
  // A row already in the ledger gives the dumps below something to lose, so undoing too much would
  // show as well as undoing too little.
  ASSERT_EQ(import({{{"account_id", "A"},
                     {"type", "expense"},
                     {"amount", 1},
                     {"date", "2024-09-01"},
                     {"description", "ANTES"},
                     {"fitid", "P0"}}}),
            "1 0");
  const auto before = dump("transactions");
  const auto accounts_before = dump("accounts");
  struct Case {
    std::string date;
    std::string error;
  };
  // The error counts lines from 1 and repeats the date as it was sent, so an empty date leaves the
  // text ending in a blank. 15/01/2024 is a real day, but in a form the import does not take.
  for (const auto& c :
       std::vector<Case>{{"20240230", "Data inválida na linha 2 (FEVEREIRO): 20240230"},
                         {"2024-02-30", "Data inválida na linha 2 (FEVEREIRO): 2024-02-30"},
                         {"2024-13-01", "Data inválida na linha 2 (FEVEREIRO): 2024-13-01"},
                         {"15/01/2024", "Data inválida na linha 2 (FEVEREIRO): 15/01/2024"},
                         {"", "Data inválida na linha 2 (FEVEREIRO): "}}) {
    // The good line comes first, so writing line by line would leave BOA behind. P1 can be used
    // again in the next case because a refused call stores nothing.
    Json rows = {{{"account_id", "A"},
                  {"type", "expense"},
                  {"amount", 5},
                  {"date", "2024-09-02"},
                  {"description", "BOA"},
                  {"fitid", "P1"}},
                 {{"account_id", "A"},
                  {"type", "expense"},
                  {"amount", 5},
                  {"date", c.date},
                  {"description", "FEVEREIRO"},
                  {"fitid", "P2"}}};
    EXPECT_EQ(error("import_ofx_transactions", {{"transactions", rows}}), c.error) << c.date;
    EXPECT_EQ(dump("transactions"), before);
    EXPECT_EQ(dump("accounts"), accounts_before);
  }
  // Blanks around a sound date are trimmed, not refused.
  EXPECT_EQ(import({{{"account_id", "A"},
                     {"type", "expense"},
                     {"amount", 1},
                     {"date", " 2024-09-03 "},
                     {"description", "DEPOIS"},
                     {"fitid", "P3"}}}),
            "1 0");
  // The blanks are gone from the stored value too, not merely tolerated in the input.
  EXPECT_EQ(text("SELECT date FROM transactions WHERE fitid = 'P3'"), "2024-09-03");
}

}  // namespace
}  // namespace morva::testing
