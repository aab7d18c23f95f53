// OFX and QFX statements, written here in the forms banks send them.
#include "importers/ofx.hpp"

#include <gtest/gtest.h>

#include "commands/command_calls.hpp"
#include "statement_files.hpp"

namespace {

using morva::importers::OfxTransaction;
using morva::importers::parse_ofx_bytes;
using morva::testing::write_file;

// Checks the OFX reader by feeding it statements built in memory and comparing the rows it
// returns. Most tests wrap a few transaction blocks with sgml and pass the bytes through read,
// which reports a parse error as a test failure. They cover text decoding, amounts, dates,
// accounts and the making of ids, where a second read must give the same ids as the first. The
// last test goes through the command dispatcher with files on disk, so it also covers the choice
// of reader by file extension and the JSON the caller receives.
const char* kSgmlHeader =
    "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
    "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";

// Puts the blocks in one statement for account 12345-6. The bank code is a parameter because the
// reader's id rules depend on it. The header names code page 1252 although the literals here are
// UTF-8, so tests that need real 1252 bytes convert the result.
std::string sgml(const std::string& bank, const std::string& transactions) {
  return std::string(kSgmlHeader) +
         "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>BRL<BANKACCTFROM><BANKID>" + bank +
         "<ACCTID>12345-6<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST>"
         "<DTSTART>20240101<DTEND>20240131\n" +
         transactions + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

std::vector<OfxTransaction> read(const std::string& bytes) {
  auto r = parse_ofx_bytes(bytes);
  // The message after << is evaluated only when the check fails, so error() is not called on a
  // good result.
  EXPECT_TRUE(r) << r.error().text;
  // A failed parse gives an empty list, so a test that asserts the row count stops there instead
  // of indexing into nothing.
  return r ? *r : std::vector<OfxTransaction>{};
}

// The blocks differ on purpose: tags in lower case, values ended by a newline or by the next tag,
// a time with a zone, and a decimal comma. All must give the same kind of row.
TEST(OfxReader, SgmlBlocksGiveRowsInFileOrderUpperCased) {
  auto rows =
      read(sgml("748",
                "<STMTTRN>\n<TRNTYPE>credit\n<DTPOSTED>20240115120000[-3:BRT]\n<TRNAMT>150.25\n"
                "<FITID>abc1\n<memo>Pix recebido\n</STMTTRN>\n"
                "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>2024-01-16<TRNAMT>-50,00<FITID>abc2"
                "<NAME>Padaria Pão Doce</STMTTRN>\n"
                "<STMTTRN><TRNAMT>-1<MEMO>sem fitid</STMTTRN>\n"
                "<STMTTRN><FITID>abc3<TRNAMT>2</STMTTRN>\n"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].fitid, "ABC1");
  EXPECT_EQ(rows[0].date, "2024-01-15");
  EXPECT_DOUBLE_EQ(rows[0].amount, 150.25);
  EXPECT_EQ(rows[0].memo, "PIX RECEBIDO");
  EXPECT_EQ(rows[0].trntype, "CREDIT");
  EXPECT_EQ(rows[0].acctid, "12345-6");
  EXPECT_FALSE(rows[0].status);
  EXPECT_FALSE(rows[0].problem);
  // A date already written as a calendar day stays; NAME stands in for MEMO.
  EXPECT_EQ(rows[1].date, "2024-01-16");
  EXPECT_DOUBLE_EQ(rows[1].amount, -50);
  EXPECT_EQ(rows[1].memo, "PADARIA PÃO DOCE");
  // Every block is answered: one without FITID or date says what is missing.
  EXPECT_EQ(rows[2].memo, "SEM FITID");
  EXPECT_DOUBLE_EQ(rows[2].amount, -1);
  // Only the date is reported: a missing FITID is no problem in itself, since the reader makes an
  // id from the line's content.
  EXPECT_EQ(rows[2].problem, "Data ausente");
  EXPECT_EQ(rows[3].fitid, "ABC3");
  EXPECT_EQ(rows[3].problem, "Data ausente");
}

// With closing tags, indentation and CRLF around the elements, the values must come out without
// any of them.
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
  // This form has no header at all, so the reader has only the bytes to tell the encoding from.
  std::string unnamed =
      morva::testing::to_cp1252("<OFX><BANKTRANLIST>" + block + "</BANKTRANLIST></OFX>");
  // Guards the test itself: if the conversion had left valid UTF-8, the loop below would prove
  // nothing about decoding.
  ASSERT_FALSE(morva::importers::is_utf8(named));
  for (const auto& bytes : {named, unnamed}) {
    auto rows = read(bytes);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].memo, "COMPRA CAFÉ AÇÚCAR");
  }
  // The same text in UTF-8 reads the same.
  EXPECT_EQ(read(sgml("1", block))[0].memo, "COMPRA CAFÉ AÇÚCAR");
}

// The first block has no end tag, and its fields must not run into the second: A keeps PRIMEIRO
// and B still gets its own row.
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

// Amounts as banks write them; one that still cannot be read is answered
// with 0 and its problem, and the rest of the file is read.
TEST(OfxReader, AmountsReadAsBanksWriteThemOrCarryTheirProblem) {
  struct Case {
    const char* amount;
    double value;
  };
  // When both separators appear, the last one is the decimal mark: "1.234,56" and "1,234.56" are
  // both 1234.56. A lone dot is decimal, so "1.234" is 1.234 and not a thousand. The last case
  // groups with a UTF-8 no-break space; its literal is split because a hex escape would otherwise
  // swallow the digits 500 that follow.
  for (auto c :
       {Case{"1.234,56", 1234.56}, Case{"-1.234,56", -1234.56}, Case{"1234,5", 1234.5},
        Case{"-0.01", -0.01}, Case{"+12", 12}, Case{"1.234", 1.234}, Case{"R$ 10,00", 10},
        Case{"-R$ 1.234,56", -1234.56}, Case{"R$ -7,5", -7.5}, Case{"1,234.56", 1234.56},
        Case{"-1,234,567.89", -1234567.89}, Case{"1.234.567,89", 1234567.89}, Case{"- 5,00", -5},
        Case{"2\xC2\xA0"
             "500,00",
             2500}}) {
    auto rows = read(sgml("1", std::string("<STMTTRN><FITID>F1<DTPOSTED>20240105<TRNAMT>") +
                                   c.amount + "</STMTTRN>"));
    ASSERT_EQ(rows.size(), 1u) << c.amount;
    EXPECT_DOUBLE_EQ(rows[0].amount, c.value) << c.amount;
    EXPECT_FALSE(rows[0].problem) << c.amount;
  }
  // These have no digits, groups of the wrong length or mixed separators; "inf" and "nan" are
  // words that C number parsing would accept. The second block shows that a bad amount does not
  // spoil the next line.
  for (const char* bad : {".", "abc", "12,3,4", "1.23,4.5", "1,23.45", "inf", "nan", "R$"}) {
    auto rows = read(sgml("1", std::string("<STMTTRN><FITID>f9<DTPOSTED>20240105<TRNAMT>") + bad +
                                   "\n<MEMO>x</STMTTRN><STMTTRN><FITID>f10<DTPOSTED>20240105"
                                   "<TRNAMT>3</STMTTRN>"));
    ASSERT_EQ(rows.size(), 2u) << bad;
    EXPECT_DOUBLE_EQ(rows[0].amount, 0) << bad;
    // The problem quotes the amount after upper-casing, so "abc" is reported as "ABC".
    EXPECT_EQ(rows[0].problem,
              std::string("Valor invalido: \"") + morva::importers::unicode_upper(bad) + "\"");
    EXPECT_FALSE(rows[1].problem);
  }
  // An absent amount has its own message, apart from one that is there but unreadable.
  auto missing = read(sgml("1", "<STMTTRN><FITID>f9<DTPOSTED>20240105</STMTTRN>"));
  EXPECT_EQ(missing[0].problem, "Valor ausente");
}

// A date that is no calendar day comes back as written, with its problem.
TEST(OfxReader, DatesThatAreNoCalendarDayCarryTheirProblem) {
  struct Case {
    const char* posted;
    const char* date;
    const char* problem;  // null: sound
  };
  // Two forms are read, YYYYMMDD with anything after the day ignored, and YYYY-MM-DD. The day must
  // exist: 29 February passes in 2024 and fails in 2023. A day-first date is refused rather than
  // guessed at.
  for (auto c : {Case{"20240229", "2024-02-29", nullptr},
                 Case{"20240115120000[-3:BRT]", "2024-01-15", nullptr},
                 Case{"2024-01-16", "2024-01-16", nullptr},
                 Case{"20240230", "20240230", "Data invalida: 20240230"},
                 Case{"20241301", "20241301", "Data invalida: 20241301"},
                 Case{"20230229", "20230229", "Data invalida: 20230229"},
                 Case{"15/01/2024", "15/01/2024", "Data invalida: 15/01/2024"},
                 Case{"ONTEM", "ONTEM", "Data invalida: ONTEM"}}) {
    auto rows = read(
        sgml("1", std::string("<STMTTRN><FITID>D<TRNAMT>-1<DTPOSTED>") + c.posted + "</STMTTRN>"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].date, c.date) << c.posted;
    // No problem and a null in the table both become an empty string, so one comparison serves
    // both.
    EXPECT_EQ(rows[0].problem.value_or(""), c.problem ? c.problem : "") << c.posted;
  }
  // With two problems the date comes first, whatever the order of the tags, and "; " joins them.
  auto both = read(sgml("1", "<STMTTRN><FITID>D<TRNAMT>.<DTPOSTED>20240230</STMTTRN>"));
  EXPECT_EQ(both[0].problem, "Data invalida: 20240230; Valor invalido: \".\"");
}

TEST(OfxReader, CharacterReferencesInTextsAreDecoded) {
  auto rows =
      read(sgml("1",
                "<STMTTRN><FITID>E1<DTPOSTED>20240105<TRNAMT>-1"
                "<MEMO>Pag &amp; Cia &lt;Ltda&gt; &quot;x&quot; &apos;y&apos; &#231;&#xE3;o &#65;"
                " &amp;amp; &bogus; & &#0; &#xD800;</STMTTRN>"));
  ASSERT_EQ(rows.size(), 1u);
  // References are decoded once and before upper-casing: &#231; becomes ç and then Ç, while
  // &amp;amp; gives &amp; and ends as &AMP;. Unknown names, a bare &, code zero and a surrogate
  // code are no characters, so they stay as text.
  EXPECT_EQ(rows[0].memo, "PAG & CIA <LTDA> \"X\" 'Y' ÇÃO A &AMP; &BOGUS; & &#0; &#XD800;");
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
  // For this bank a usable FITID only gains the prefix. One that is repeated or all zeros is
  // replaced by date, d or c for debit or credit with the cents, a slug of the memo and a counter:
  // -25,50 gives d2550.
  const std::string p = "santander-money:0033:12345-6:";
  EXPECT_EQ(rows[0].fitid, p + "777");
  EXPECT_EQ(rows[1].fitid, p + "2024-01-05:d2550:pix-enviado-joao:1");
  EXPECT_EQ(rows[2].fitid, p + "2024-01-05:d2550:pix-enviado-joao:2");
  EXPECT_EQ(rows[3].fitid, p + "2024-01-06:c300:ted-123:1");
  // The slug keeps ASCII letters and digits and turns the rest into single hyphens, trimmed at the
  // ends, so CAFÉ leaves "caf" and "?!" leaves nothing.
  EXPECT_EQ(rows[4].fitid, p + "2024-01-07:c400:pagto-caf:1");
  EXPECT_EQ(rows[5].fitid, p + "2024-01-08:c500::1");
  auto again = read(file);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(again[i].fitid, rows[i].fitid);
  // Bank codes are numbers: "033" is the same bank. Other banks keep the FITID.
  EXPECT_EQ(read(sgml("033", "<STMTTRN><FITID>0<DTPOSTED>20240108<TRNAMT>1</STMTTRN>"))[0].fitid,
            p + "2024-01-08:c100::1");
  EXPECT_EQ(read(sgml("341", "<STMTTRN><FITID>0<TRNAMT>1</STMTTRN>"))[0].fitid, "0");
}

// A real statement with bank code "033" put two withdrawals under one FITID;
// three lines under one FITID, at any bank, are three lines.
TEST(OfxReader, AFitidReusedByDifferentLinesGivesEachLineItsOwnId) {
  const std::string reused =
      "<STMTTRN><DTPOSTED>20240925<TRNAMT>-60,00<FITID>4711<MEMO>SAQUE</STMTTRN>"
      "<STMTTRN><DTPOSTED>20240930<TRNAMT>-90,00<FITID>4711<MEMO>SAQUE</STMTTRN>"
      "<STMTTRN><DTPOSTED>20240930<TRNAMT>-90,00<FITID>4711<MEMO>SAQUE 24H</STMTTRN>"
      // The same line twice under its FITID is one movement.
      "<STMTTRN><DTPOSTED>20240925<TRNAMT>-60,00<FITID>4711<MEMO>SAQUE</STMTTRN>";
  auto santander = read(sgml("033", reused));
  ASSERT_EQ(santander.size(), 4u);
  const std::string p = "santander-money:0033:12345-6:";
  // Once the FITID is shared by different lines, all four lose it here. The counter runs per
  // content, so only the exact repeat of the first line reaches 2.
  EXPECT_EQ(santander[0].fitid, p + "2024-09-25:d6000:saque:1");
  EXPECT_EQ(santander[1].fitid, p + "2024-09-30:d9000:saque:1");
  EXPECT_EQ(santander[2].fitid, p + "2024-09-30:d9000:saque-24h:1");
  EXPECT_EQ(santander[3].fitid, p + "2024-09-25:d6000:saque:2");

  auto other = read(sgml("104", reused));
  ASSERT_EQ(other.size(), 4u);
  // At other banks the first line keeps the bare FITID and so does its exact repeat, which lets
  // both count as one movement. Lines that differ get a suffix.
  EXPECT_EQ(other[0].fitid, "4711");
  EXPECT_TRUE(other[1].fitid.starts_with("4711:2024-09-30:d9000:")) << other[1].fitid;
  EXPECT_TRUE(other[2].fitid.starts_with("4711:2024-09-30:d9000:")) << other[2].fitid;
  // Same date and amount, different memo: the rest of the suffix must tell them apart.
  EXPECT_NE(other[1].fitid, other[2].fitid);
  EXPECT_EQ(other[3].fitid, "4711");
  // The same on every read.
  auto again = read(sgml("104", reused));
  for (size_t i = 0; i < other.size(); ++i) EXPECT_EQ(again[i].fitid, other[i].fitid);
}

// Blocks without FITID get an id from their content; equal lines are told
// apart by their order, and the ids are the same on every read.
TEST(OfxReader, LinesWithoutFitidGetStableIdsFromTheirContent) {
  const std::string file =
      sgml("237",
           "<STMTTRN><DTPOSTED>20240105<TRNAMT>-6,50<MEMO>CAFE</STMTTRN>"
           "<STMTTRN><DTPOSTED>20240105<TRNAMT>-6,50<MEMO>CAFE</STMTTRN>"
           "<STMTTRN><DTPOSTED>20240105<TRNAMT>-6,50<MEMO>CAFÉ</STMTTRN>"
           "<STMTTRN><DTPOSTED>20240105<TRNAMT>-6,50<FITID> <MEMO>CAFE</STMTTRN>");
  auto rows = read(file);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].fitid.starts_with("ofx:12345-6:2024-01-05:d650:")) << rows[0].fitid;
  EXPECT_TRUE(rows[0].fitid.ends_with(":1"));
  EXPECT_TRUE(rows[1].fitid.ends_with(":2"));
  // Dropping the last two characters removes the ":1" or ":2", so what is compared is the part
  // made from the content.
  EXPECT_EQ(rows[0].fitid.substr(0, rows[0].fitid.size() - 2),
            rows[1].fitid.substr(0, rows[1].fitid.size() - 2));
  // The accent counts here: CAFÉ and CAFE are different content.
  EXPECT_NE(rows[2].fitid.substr(0, rows[2].fitid.size() - 2),
            rows[0].fitid.substr(0, rows[0].fitid.size() - 2));
  // A FITID of one space counts as none, so this is the third CAFE line and gets counter 3.
  EXPECT_TRUE(rows[3].fitid.ends_with(":3"));
  auto again = read(file);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(again[i].fitid, rows[i].fitid);
}

// A file with several statements (a checking account and a card, or three
// accounts): each line names the account of its own statement, and a FITID
// reused in another statement is that statement's own.
TEST(OfxReader, EachLineNamesTheAccountOfItsStatement) {
  const std::string file =
      "<OFX><BANKMSGSRSV1>"
      "<STMTTRNRS><STMTRS><BANKACCTFROM><BANKID>001<ACCTID>1111-1</BANKACCTFROM>"
      "<BANKTRANLIST><STMTTRN><FITID>1<DTPOSTED>20240105<TRNAMT>-10"
      "<BANKACCTTO><BANKID>237<ACCTID>9999-9</BANKACCTTO></STMTTRN>"
      "<STMTTRN><FITID>2<DTPOSTED>20240106<TRNAMT>20</STMTTRN></BANKTRANLIST></STMTRS></STMTTRNRS>"
      "<STMTTRNRS><STMTRS><BANKACCTFROM><BANKID>001<ACCTID>2222-2</BANKACCTFROM>"
      "<BANKTRANLIST><STMTTRN><FITID>1<DTPOSTED>20240107<TRNAMT>-30</STMTTRN></BANKTRANLIST>"
      "</STMTRS></STMTTRNRS></BANKMSGSRSV1>"
      "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CCACCTFROM><ACCTID>5555********1234"
      "</CCACCTFROM><BANKTRANLIST><STMTTRN><FITID>1<DTPOSTED>20240108<TRNAMT>-40</STMTTRN>"
      "</BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>";
  auto rows = read(file);
  ASSERT_EQ(rows.size(), 4u);
  const char* accounts[] = {"1111-1", "1111-1", "2222-2", "5555********1234"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].acctid, accounts[i]) << i;
    EXPECT_FALSE(rows[i].problem) << i;
  }
  // The three lines with FITID 1 differ in content, so a reuse check over the whole file would
  // have added suffixes to the later ones.
  EXPECT_EQ(rows[0].fitid, "1");
  EXPECT_EQ(rows[2].fitid, "1");
  EXPECT_EQ(rows[3].fitid, "1");
}

TEST(OfxReader, EmptyFilesGiveNoRowsAndCutShortOnesSaySo) {
  EXPECT_TRUE(read("").empty());
  EXPECT_TRUE(read(sgml("1", "")).empty());
  // The length is given because the bytes include a zero, where a plain C string would end. Bytes
  // that are not OFX give no rows and no error.
  EXPECT_TRUE(read(std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)).empty());
  // A block cut short is still a line, which says what it lacks.
  for (const char* cut : {"<OFX><STMTTRN>", "<OFX><STMTTRN><FITID>"}) {
    auto rows = read(cut);
    ASSERT_EQ(rows.size(), 1u) << cut;
    EXPECT_EQ(rows[0].problem, "Data ausente; Valor ausente");
  }
  // The end of the file closes both the last value and its block, so nothing is missing here.
  auto last = read("<STMTTRN><FITID>Z<DTPOSTED>20240101<TRNAMT>1");
  ASSERT_EQ(last.size(), 1u);
  EXPECT_FALSE(last[0].problem);
}

// The base class brings the call and error helpers, which send a command by name as the program's
// front end would.
class StatementCommands : public ::testing::Test, protected morva::testing::CommandCalls {};

TEST_F(StatementCommands, OfxAndQfxThroughTheDispatcher) {
  auto dir = morva::testing::temp_folder("morva-ofx");
  std::string body = sgml(
      "1",
      "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240110<TRNAMT>-12.34<FITID>q1<MEMO>Mercado</STMTTRN>");
  auto qfx = write_file(dir / "extrato.Qfx", body);
  auto ofx = write_file(dir / "EXTRATO.OFX", body);
  // The whole JSON text is compared, so field order and the explicit nulls are part of what is
  // checked.
  const char* expected =
      R"([{"fitid":"Q1","date":"2024-01-10","amount":-12.34,"memo":"MERCADO","trntype":"DEBIT","status":null,"acctid":"12345-6","problem":null}])";
  // Mixed-case extensions must be recognised, and the general command must give the same answer as
  // the OFX one.
  for (const auto& path : {qfx, ofx}) {
    for (const char* cmd : {"parse_ofx", "parse_bank_statement"}) {
      auto r = call(cmd, {{"path", path}});
      ASSERT_TRUE(r.ok) << r.body;
      EXPECT_EQ(r.body, expected) << cmd << " " << path;
    }
  }
  EXPECT_EQ(error("parse_ofx", {{"path", (dir / "nao-existe.ofx").string()}}),
            "No such file or directory");
  // None of these files was created, so the refusal comes from the name alone, before any attempt
  // to open it. The bare "ofx" has no extension and is refused too.
  for (std::string path : {(dir / "extrato.csv").string(), (dir / "extrato.txt").string(),
                           std::string(), std::string("ofx")})
    EXPECT_EQ(error("parse_bank_statement", {{"path", path}}),
              "Formato nao suportado. Use OFX/QFX/XLSX/XLS/PDF")
        << path;
  std::filesystem::remove_all(dir);
}

}  // namespace
