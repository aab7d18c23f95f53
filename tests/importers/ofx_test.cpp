// OFX and QFX statements, written here in the forms banks send them.
#include "importers/ofx.hpp"

#include <gtest/gtest.h>

#include "commands/command_calls.hpp"
#include "statement_files.hpp"

namespace {

using morva::importers::OfxTransaction;
using morva::importers::parse_ofx_bytes;
using morva::testing::write_file;

const char* kSgmlHeader =
    "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
    "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";

std::string sgml(const std::string& bank, const std::string& transactions) {
  return std::string(kSgmlHeader) +
         "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>BRL<BANKACCTFROM><BANKID>" + bank +
         "<ACCTID>12345-6<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST>"
         "<DTSTART>20240101<DTEND>20240131\n" +
         transactions + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

std::vector<OfxTransaction> read(const std::string& bytes) {
  auto r = parse_ofx_bytes(bytes);
  EXPECT_TRUE(r) << r.error().text;
  return r ? *r : std::vector<OfxTransaction>{};
}

TEST(OfxReader, SgmlBlocksGiveRowsInFileOrderUpperCased) {
  auto rows =
      read(sgml("748",
                "<STMTTRN>\n<TRNTYPE>credit\n<DTPOSTED>20240115120000[-3:BRT]\n<TRNAMT>150.25\n"
                "<FITID>abc1\n<memo>Pix recebido\n</STMTTRN>\n"
                "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>2024-01-16<TRNAMT>-50,00<FITID>abc2"
                "<NAME>Padaria Pão Doce</STMTTRN>\n"
                "<STMTTRN><TRNAMT>-1<MEMO>sem fitid</STMTTRN>\n"
                "<STMTTRN><FITID>abc3<TRNAMT>2</STMTTRN>\n"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].fitid, "ABC1");
  EXPECT_EQ(rows[0].date, "2024-01-15");
  EXPECT_DOUBLE_EQ(rows[0].amount, 150.25);
  EXPECT_EQ(rows[0].memo, "PIX RECEBIDO");
  EXPECT_EQ(rows[0].trntype, "CREDIT");
  EXPECT_FALSE(rows[0].status);
  // Four leading digits only: the date stays as written; NAME stands in for MEMO.
  EXPECT_EQ(rows[1].date, "2024-01-16");
  EXPECT_DOUBLE_EQ(rows[1].amount, -50);
  EXPECT_EQ(rows[1].memo, "PADARIA PÃO DOCE");
  EXPECT_EQ(rows[2].date, "");
  EXPECT_EQ(rows[2].memo, "");
  EXPECT_EQ(rows[2].trntype, "");
}

TEST(OfxReader, XmlFormWithCrlfReadsLikeSgml) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
      "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" "
      "NEWFILEUID=\"NONE\"?>\r\n"
      "<OFX>\r\n<BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM><BANKID>341</BANKID><ACCTID>9</"
      "ACCTID>"
      "</BANKACCTFROM><BANKTRANLIST>\r\n"
      "<STMTTRN>\r\n  <TRNTYPE>DEBIT</TRNTYPE>\r\n  <DTPOSTED>20240201</DTPOSTED>\r\n"
      "  <TRNAMT>-10.5</TRNAMT>\r\n  <FITID>X1</FITID>\r\n  <MEMO>Tarifa</MEMO>\r\n</STMTTRN>\r\n"
      "<STMTTRN>\r\n  <TRNTYPE>CREDIT</TRNTYPE>\r\n  <DTPOSTED>20240202</DTPOSTED>\r\n"
      "  <TRNAMT>99</TRNAMT>\r\n  <FITID>X2</FITID>\r\n  <MEMO>Ted "
      "recebida</MEMO>\r\n</STMTTRN>\r\n"
      "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\r\n";
  auto rows = read(xml);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].fitid, "X1");
  EXPECT_EQ(rows[0].memo, "TARIFA");
  EXPECT_DOUBLE_EQ(rows[0].amount, -10.5);
  EXPECT_EQ(rows[1].date, "2024-02-02");
  EXPECT_EQ(rows[1].memo, "TED RECEBIDA");
}

TEST(OfxReader, WindowsCodePageIsDecodedWhetherNamedOrNot) {
  const std::string block =
      "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240103<TRNAMT>-7,90<FITID>W1"
      "<MEMO>Compra café açúcar</STMTTRN>";
  std::string named = morva::testing::to_cp1252(sgml("1", block));
  std::string unnamed =
      morva::testing::to_cp1252("<OFX><BANKTRANLIST>" + block + "</BANKTRANLIST></OFX>");
  ASSERT_FALSE(morva::importers::is_utf8(named));
  for (const auto& bytes : {named, unnamed}) {
    auto rows = read(bytes);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].memo, "COMPRA CAFÉ AÇÚCAR");
  }
  // The same text in UTF-8 reads the same.
  EXPECT_EQ(read(sgml("1", block))[0].memo, "COMPRA CAFÉ AÇÚCAR");
}

TEST(OfxReader, AnUnclosedBlockEndsWhereTheNextOneStarts) {
  auto rows = read(sgml("1",
                        "<STMTTRN><FITID>A<TRNAMT>1<MEMO>primeiro\n"
                        "<STMTTRN><FITID>B<TRNAMT>2<MEMO>segundo</STMTTRN>\n"
                        "<STMTTRN><FITID>C<TRNAMT>3</STMTTRN>"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].fitid, "A");
  EXPECT_EQ(rows[0].memo, "PRIMEIRO");
  EXPECT_EQ(rows[1].fitid, "B");
  EXPECT_EQ(rows[2].fitid, "C");
}

TEST(OfxReader, AmountsReadTheBrazilianWaysOrFailNamingTheEntry) {
  struct Case {
    const char* amount;
    double value;
  };
  for (auto c : {Case{"1.234,56", 1234.56}, Case{"-1.234,56", -1234.56}, Case{"1234,5", 1234.5},
                 Case{"-0.01", -0.01}, Case{"+12", 12}, Case{"1.234", 1.234}}) {
    auto rows =
        read(sgml("1", std::string("<STMTTRN><FITID>F1<TRNAMT>") + c.amount + "</STMTTRN>"));
    ASSERT_EQ(rows.size(), 1u) << c.amount;
    EXPECT_DOUBLE_EQ(rows[0].amount, c.value) << c.amount;
  }
  for (const char* bad : {"", "abc", "1,234.56", "12,3,4", "inf", "nan"}) {
    auto r = parse_ofx_bytes(
        sgml("1", std::string("<STMTTRN><FITID>f9<TRNAMT>") + bad + "\n<MEMO>x</STMTTRN>"));
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().text, std::string("Valor invalido no lancamento OFX F9: \"") +
                                  morva::importers::unicode_upper(bad) + "\"");
  }
}

TEST(OfxReader, SantanderIdsAreRewrittenTheSameOnEveryRead) {
  std::string file =
      sgml("0033",
           "<STMTTRN><DTPOSTED>20240105<TRNAMT>-10,00<FITID>777<MEMO>Uber</STMTTRN>"
           "<STMTTRN><DTPOSTED>20240105<TRNAMT>-25,50<FITID>dup<MEMO>PIX ENVIADO - JOAO</STMTTRN>"
           "<STMTTRN><DTPOSTED>20240105<TRNAMT>-25,50<FITID>dup<MEMO>PIX ENVIADO - JOAO</STMTTRN>"
           "<STMTTRN><DTPOSTED>20240106<TRNAMT>3<FITID>0<MEMO>-- TED 123 --</STMTTRN>"
           "<STMTTRN><DTPOSTED>20240107<TRNAMT>4<FITID>000000<MEMO>PAGTO CAFÉ</STMTTRN>"
           "<STMTTRN><DTPOSTED>20240108<TRNAMT>5<FITID>000000<MEMO>?!</STMTTRN>");
  auto rows = read(file);
  ASSERT_EQ(rows.size(), 6u);
  const std::string p = "santander-money:0033:12345-6:";
  EXPECT_EQ(rows[0].fitid, p + "777");
  EXPECT_EQ(rows[1].fitid, p + "2024-01-05:d2550:pix-enviado-joao:1");
  EXPECT_EQ(rows[2].fitid, p + "2024-01-05:d2550:pix-enviado-joao:2");
  EXPECT_EQ(rows[3].fitid, p + "2024-01-06:c300:ted-123:1");
  EXPECT_EQ(rows[4].fitid, p + "2024-01-07:c400:pagto-caf:1");
  EXPECT_EQ(rows[5].fitid, p + "2024-01-08:c500::1");
  auto again = read(file);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(again[i].fitid, rows[i].fitid);
  // Other bank codes keep the file's FITID.
  for (const char* bank : {"033", "341"})
    EXPECT_EQ(read(sgml(bank, "<STMTTRN><FITID>0<TRNAMT>1</STMTTRN>"))[0].fitid, "0");
}

TEST(OfxReader, EmptyAndCutShortFilesGiveNoRows) {
  EXPECT_TRUE(read("").empty());
  EXPECT_TRUE(read(sgml("1", "")).empty());
  EXPECT_TRUE(read("<OFX><STMTTRN>").empty());
  EXPECT_TRUE(read("<OFX><STMTTRN><FITID>").empty());
  EXPECT_EQ(read("<STMTTRN><FITID>Z<TRNAMT>1").size(), 1u);
}

class StatementCommands : public ::testing::Test, protected morva::testing::CommandCalls {};

TEST_F(StatementCommands, OfxAndQfxThroughTheDispatcher) {
  auto dir = morva::testing::temp_folder("morva-ofx");
  std::string body = sgml(
      "1",
      "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240110<TRNAMT>-12.34<FITID>q1<MEMO>Mercado</STMTTRN>");
  auto qfx = write_file(dir / "extrato.Qfx", body);
  auto ofx = write_file(dir / "EXTRATO.OFX", body);
  const char* expected =
      R"([{"fitid":"Q1","date":"2024-01-10","amount":-12.34,"memo":"MERCADO","trntype":"DEBIT","status":null}])";
  for (const auto& path : {qfx, ofx}) {
    for (const char* cmd : {"parse_ofx", "parse_bank_statement"}) {
      auto r = call(cmd, {{"path", path}});
      ASSERT_TRUE(r.ok) << r.body;
      EXPECT_EQ(r.body, expected) << cmd << " " << path;
    }
  }
  EXPECT_EQ(error("parse_ofx", {{"path", (dir / "nao-existe.ofx").string()}}),
            "No such file or directory");
  for (std::string path : {(dir / "extrato.csv").string(), (dir / "extrato.txt").string(),
                           std::string(), std::string("ofx")})
    EXPECT_EQ(error("parse_bank_statement", {{"path", path}}),
              "Formato nao suportado. Use OFX/QFX/XLSX/XLS/PDF")
        << path;
  std::filesystem::remove_all(dir);
}

}  // namespace
