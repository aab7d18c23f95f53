// The PDF statement's entry parser and text helpers.
#include <gtest/gtest.h>

#include <regex>

#include "importers/sicredi_x_pdf/line_parser.hpp"
#include "importers/siphash.hpp"

namespace {

using namespace morva::importers::sicredi;

// Holds both target lists next to the result, so a test can check which list received an entry and
// that a failed parse added nothing.
struct Parsed {
  std::vector<StatementTransaction> posted, future;
  morva::Result<void> result;
};

// A success result does not mean an entry was added: text that is no entry also succeeds and
// leaves both lists empty. Tests therefore check the result and the list sizes separately.
Parsed parse(const std::string& entry, bool future = false) {
  Parsed p;
  p.result = parse_sicredi_transaction_line(entry, future, p.posted, p.future);
  return p;
}

// For entries that must parse into exactly one posted transaction. The expectations here are not
// fatal, so a failure carries on to the return, which hands back a default transaction rather than
// index an empty vector.
StatementTransaction one(const std::string& entry) {
  auto p = parse(entry);
  EXPECT_TRUE(p.result) << p.result.error().text;
  EXPECT_EQ(p.posted.size(), 1u) << entry;
  return p.posted.empty() ? StatementTransaction{} : p.posted[0];
}

TEST(SipHash, MatchesTheReferenceVectorsOfSipHash24) {
  // Key 00..0f; messages 00, 00 01, ... as in the algorithm's paper.
  uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  std::string msg;
  EXPECT_EQ(morva::importers::siphash(2, 4, k0, k1, msg), 0x726fdb47dd0e0e31ULL);
  // A zero byte counts towards the message length, so this one-byte message must hash differently
  // from the empty one.
  msg.push_back('\0');
  EXPECT_EQ(morva::importers::siphash(2, 4, k0, k1, msg), 0x74f839c593dc67fdULL);
  msg.clear();
  // Fifteen bytes make one full 8-byte block and a tail of seven, the longest tail the algorithm
  // can have.
  for (int i = 0; i < 15; ++i) msg.push_back(char(i));
  EXPECT_EQ(morva::importers::siphash(2, 4, k0, k1, msg), 0xa129ca6149be45e5ULL);
}

TEST(SicrediText, AccentsWhiteSpaceAndDates) {
  // Capitals and small letters keep their case, and the inverted question mark turns into E. The
  // next check shows that accented letters outside this set pass through unchanged.
  EXPECT_EQ(strip_accents("ÀÁÂÃÄ Ç ÉÊ Í ÓÔÕ Ú àáâãä ç éê í óôõ ú ¿"),
            "AAAAA C EE I OOO U aaaaa c ee i ooo u E");
  EXPECT_EQ(strip_accents("È Î Ü Ñ è î ü ñ"), "È Î Ü Ñ è î ü ñ");
  // The no-break space is two bytes in UTF-8, yet it collapses like a tab or a newline. Leading
  // and trailing runs vanish instead of becoming one space.
  EXPECT_EQ(collapse_whitespace("  a\t\tb \n c\u00A0d  "), "a b c d");
  EXPECT_EQ(collapse_whitespace(" \t\n "), "");
  EXPECT_EQ(convert_br_date("05/01/2024"), "2024-01-05");
  EXPECT_EQ(convert_br_date("29/02/2024"), "2024-02-29");
  // The day is checked against the real calendar: 2023 is no leap year and April has 30 days. The
  // trailing space below fails too, as the whole string must be the date.
  EXPECT_FALSE(convert_br_date("29/02/2023"));
  EXPECT_FALSE(convert_br_date("31/04/2024"));
  EXPECT_FALSE(convert_br_date("05/01/2024 "));
}

TEST(SicrediEntry, SignAmountAndTexts) {
  // The sign printed before R$ makes the amount negative. Dots are thousands separators and the
  // comma starts the cents, so 1.000.000,00 reads as one million.
  auto d = one("  02/01/2024   PAGAMENTO   PIX - R$ 1.000.000,00 ");
  EXPECT_EQ(d.date, "2024-01-02");
  EXPECT_DOUBLE_EQ(d.amount, -1000000);
  EXPECT_EQ(d.type, "debit");
  EXPECT_EQ(d.description, "PAGAMENTO PIX");
  EXPECT_EQ(d.raw_amount, "- R$ 1.000.000,00");
  // The raw description is the whole entry, date and amount included, with its white space
  // collapsed.
  EXPECT_EQ(d.raw_description, "02/01/2024 PAGAMENTO PIX - R$ 1.000.000,00");
  auto c = one("02/01/2024 ESTORNO + R$12,34");
  EXPECT_DOUBLE_EQ(c.amount, 12.34);
  EXPECT_EQ(c.type, "credit");
  // A zero amount is a credit even behind a minus sign.
  EXPECT_EQ(one("02/01/2024 ZERO - R$ 0,00").type, "credit");

  auto f = parse("02/01/2024 X - R$ 1,00", true);
  EXPECT_TRUE(f.posted.empty());
  EXPECT_EQ(f.future.size(), 1u);
}

TEST(SicrediEntry, ErrorsAndTextsThatAreNoEntry) {
  struct Case {
    const char* entry;
    const char* error;
  };
  // ".,12" has the shape of an amount but no digit before the comma. 92233720368547758,08 is
  // 9223372036854775808 cents, one more than a signed 64-bit integer holds. The last case has a
  // bad date and a bad amount, and the date is the one reported.
  for (auto c :
       {Case{"02/01/2024 X - R$ .,12", "Valor invalido no lancamento Sicredi X: .,12"},
        Case{"02/01/2024 X - R$ 92233720368547758,08",
             "Valor invalido no lancamento Sicredi X: 92233720368547758,08"},
        Case{"31/02/2024 X - R$ 1,00", "Data invalida no lancamento Sicredi X: 31/02/2024"},
        Case{"31/02/2024 X - R$ .,12", "Data invalida no lancamento Sicredi X: 31/02/2024"}}) {
    auto p = parse(c.entry);
    ASSERT_FALSE(p.result) << c.entry;
    EXPECT_EQ(p.result.error().text, c.error);
    EXPECT_TRUE(p.posted.empty());
  }
  // Trailing text, a missing R$, a missing sign or a missing date makes the text no entry at all,
  // which is skipped without an error.
  for (const char* none : {"", "   ", "02/01/2024 X - R$ 1,00 fim", "02/01/2024 X - 1,00",
                           "02/01/2024 X R$ 1,00", "X - R$ 1,00"}) {
    auto p = parse(none);
    EXPECT_TRUE(p.result) << none;
    EXPECT_TRUE(p.posted.empty()) << none;
  }
}

TEST(SicrediEntry, KeywordsAndCounterparty) {
  struct Case {
    const char* description;
    std::optional<std::string> category, method;
  };
  // Keywords match inside words, so PRESTEDUCACAO counts as TED, and accents do not matter, as
  // CRÉDITO shows. Case does: the lower-case "pagamento pix" gets neither category nor method.
  for (auto c :
       {Case{"PAGAMENTO PIX LOJA", "pix_payment", "PIX"},
        Case{"RECEBIMENTO PIX FULANO", "pix_received", "PIX"},
        Case{"PAGAMENTO BOLETO AGUA", "boleto_payment", "BOLETO"},
        Case{"PAGAMENTO DE FATURA CARTAO CREDITO VIA DEBITO", "credit_card_bill_payment",
             std::nullopt},
        Case{"PAGAMENTO DE CRÉDITO PESSOAL", "loan_or_credit_payment", std::nullopt},
        Case{"Débito Automático previsto LUZ", "scheduled_automatic_debit", std::nullopt},
        Case{"PRESTEDUCACAO", "ted", "TED"}, Case{"pagamento pix", std::nullopt, std::nullopt}}) {
    auto t = one(std::string("02/01/2024 ") + c.description + " - R$ 1,00");
    EXPECT_EQ(t.category_hint, c.category) << c.description;
    EXPECT_EQ(t.method, c.method) << c.description;
  }
  // The document number splits the text into the operation before it and the name after it. The
  // name keeps its accent but loses the double space.
  auto p = one("02/01/2024 PIX ENVIADO - 12345678901 JOÃO  DA SILVA - R$ 5,00");
  EXPECT_EQ(p.operation, "PIX ENVIADO");
  EXPECT_EQ(p.counterparty_document, "12345678901");
  EXPECT_EQ(p.counterparty_name, "JOÃO DA SILVA");
  EXPECT_EQ(one("02/01/2024 TED - 12345678000199 EMPRESA + R$ 5,00").counterparty_document,
            "12345678000199");
  // Eleven and fourteen digits are accepted above. With a length in between, the three fields stay
  // empty together, so no half-filled counterparty appears.
  for (const char* digits : {"123456789012", "1234567890123"}) {
    auto t = one(std::string("02/01/2024 TED - ") + digits + " EMPRESA + R$ 5,00");
    EXPECT_FALSE(t.operation);
    EXPECT_FALSE(t.counterparty_document);
    EXPECT_FALSE(t.counterparty_name);
  }
}

TEST(SicrediEntry, IdentityFollowsDateAmountAndPlainDescription) {
  auto a = one("02/01/2024 TARIFA SERVIÇO - R$ 12,00");
  // Spacing, the cedilla and even the sign differ from the first entry, yet the id is equal: it is
  // built from the plain description and the amount without its sign.
  auto b = one("02/01/2024   TARIFA  SERVICO + R$ 12,00");
  EXPECT_EQ(a.fitid, b.fitid);
  EXPECT_NE(a.fitid, one("03/01/2024 TARIFA SERVIÇO - R$ 12,00").fitid);
  EXPECT_NE(a.fitid, one("02/01/2024 TARIFA SERVIÇO - R$ 12,01").fitid);
  EXPECT_TRUE(std::regex_match(a.fitid, std::regex("sicredi-x-pdf:[0-9a-f]{16}"))) << a.fitid;
  // The identity is the hash of exactly these bytes.
  std::string msg = "2024-01-02\xFF";
  int64_t cents = 1200;
  // The cents go in as eight bytes, lowest first: 1200 is 0x04B0, so B0 04 and then six zero
  // bytes.
  for (int i = 0; i < 8; ++i) msg += char((cents >> (8 * i)) & 0xFF);
  msg += "TARIFA SERVICO\xFF";
  char hex[17];
  // Sixteen hex digits, padded with leading zeros, plus the terminator fill the 17 bytes of the
  // buffer.
  std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)morva::importers::siphash13(msg));
  EXPECT_EQ(a.fitid, std::string("sicredi-x-pdf:") + hex);
}

}  // namespace
