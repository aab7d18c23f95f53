// Duplicate flags for statement rows against an account's recorded rows: the
// text normaliser, the score, and conciliate_ofx_transactions through the real
// dispatcher on a database made by start-up.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"
#include "commands/imports/duplicates.hpp"

namespace morva::testing {
namespace {

using imports::ConciliationCandidate;
using imports::ConciliationRowInput;

TEST(NormalizeText, FoldsAccentsAndSeparatesEverythingElse) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"PIX ENVIADO - JOÃO", "pix enviado joao"},
      {"Pagto*Café 12/03", "pagto cafe 12 03"},
      {"  --!!  ", ""},
      {"", ""},
      {"ÀÁÂÃÄàáâãä ÇçÈÉÊËèéêë ÌÍÎÏìíîï Ññ ÒÓÔÕÖòóôõö ÙÚÛÜùúûü",
       "aaaaaaaaaa cceeeeeeee iiiiiiii nn oooooooooo uuuuuuuu"},
      // Letters outside the table separate words.
      {"Åse Øre ßx Ýy ÿz Straße", "se re x y z stra e"},
      {"a\tb\n\nc", "a b c"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(imports::normalize_text(in), want) << in;
}

TEST(WordSet, KeepsDistinctWordsOfThreeOrMore) {
  EXPECT_EQ(imports::word_set("pix de da joao joao 12 abc"),
            (std::set<std::string>{"abc", "joao", "pix"}));
}

ConciliationCandidate candidate(int64_t signed_cents, const std::string& date,
                                const std::string& description) {
  ConciliationCandidate c;
  c.id = "c";
  c.date = date;
  c.description = description;
  c.normalized_description = imports::normalize_text(description);
  c.amount_cents = signed_cents < 0 ? -signed_cents : signed_cents;
  c.signed_cents = signed_cents;
  return c;
}

TEST(ScoreMatchCandidate, FollowsTheDayGapAndDescriptionRules) {
  struct Case {
    double amount;
    std::string row_date, row_text;
    int64_t cand_cents;
    std::string cand_date, cand_text;
    std::optional<int64_t> want;
  };
  const std::vector<Case> cases = {
      {-12.5, "2025-03-10", "Café Central", -1250, "2025-03-10", "CAFE CENTRAL", 620},
      {-12.5, "2025-03-10", "Café Central", -1250, "2025-03-11", "CAFE CENTRAL", 448},
      {-12.5, "2025-03-10", "Café Central", -1250, "2025-03-12", "CAFE CENTRAL", 426},
      {-12.5, "2025-03-10", "Café Central", -1250, "2025-03-13", "CAFE CENTRAL", 404},
      {-12.5, "2025-03-10", "Café Central", -1250, "2025-03-17", "CAFE CENTRAL", 316},
      {-12.5, "2025-03-10", "Café Central", -1250, "2025-03-18", "CAFE CENTRAL", std::nullopt},
      {-30, "2025-03-10", "PIX JOAO", -3000, "2025-03-10", "PIX JOAO SILVA", 520},
      {-30, "2025-03-10", "PIX JOAO", -3000, "2025-03-11", "PIX JOAO SILVA", 348},
      // Word overlap: 3 and 4 words sharing two; 2 and 7 sharing one; 6 sharing one.
      {-30, "2025-03-10", "mercado pao leite", -3000, "2025-03-10", "leite pao ovos acucar", 460},
      {-30, "2025-03-10", "mercado bom", -3000, "2025-03-10", "bom aaa bbb ccc ddd eee fff", 417},
      {-30, "2025-03-10", "mercado xyz", -3000, "2025-03-10", "xyz aaa bbb ccc ddd eee", 420},
      // Empty descriptions on both sides; an empty recorded one is inside every row text.
      {-30, "2025-03-10", "!!", -3000, "2025-03-10", "--", 400},
      {-30, "2025-03-10", "Padaria", -3000, "2025-03-10", "***", 520},
      // Amount and direction.
      {50, "2025-03-10", "x", 500000, "2025-03-10", "x", std::nullopt},
      {-50, "2025-03-10", "x", 5000, "2025-03-10", "x", std::nullopt},
      {50, "2025-03-10", "x", 5000, "2025-03-10", "x", 620},
      {0, "2025-03-10", "x", 0, "2025-03-10", "x", 620},
      // An OFX date passed on raw can only match by its bank id.
      {-30, "20250310120000", "x", -3000, "2025-03-10", "x", std::nullopt},
  };
  for (const auto& k : cases) {
    ConciliationRowInput row{"", k.row_date, k.amount, k.row_text};
    EXPECT_EQ(
        imports::score_match_candidate(row, candidate(k.cand_cents, k.cand_date, k.cand_text)),
        k.want)
        << k.row_text << " / " << k.cand_text << " " << k.cand_date;
  }
}

class ConciliationTest : public CardCommandTest {
 protected:
  void SetUp() override {
    CardCommandTest::SetUp();
    if (HasFatalFailure()) return;
    add_account("A", "Conta A");
    add_account("B", "Conta B");
  }
  void recorded(const std::string& id, const std::string& account, const std::string& type,
                int64_t cents, const std::string& date, const std::string& description,
                std::optional<std::string> fitid = std::nullopt,
                const std::string& status = "confirmed",
                std::optional<std::string> role = std::nullopt) {
    auto r = conn.execute(
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
        "date, created_at, status, fitid, transfer_role) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 'cat-other', ?6, '2025-01-01T00:00:00+00:00', ?7, ?8, ?9)",
        id, account, type, cents, description, date, status, fitid, role);
    ASSERT_TRUE(r) << r.error().text;
  }
  static Json line(const std::string& fitid, const std::string& date, double amount,
                   const std::string& description) {
    return {{"fitid", fitid}, {"date", date}, {"amount", amount}, {"description", description}};
  }
  // The flags as a string of D (duplicate) and N.
  std::string flags(const std::string& account, Json lines) {
    auto r = ok("conciliate_ofx_transactions",
                {{"accountId", account}, {"transactions", std::move(lines)}});
    std::string out;
    for (const auto& f : r) out += f["is_duplicate"].get<bool>() ? 'D' : 'N';
    return out;
  }
};

TEST_F(ConciliationTest, BankIdMatchesWithinTheAccountOnlyAndUsesNothingUp) {
  recorded("t1", "A", "expense", 1000, "2025-03-01", "Padaria", " F1 ", "pending");
  recorded("t2", "B", "expense", 1000, "2025-03-01", "Padaria", "F2");
  recorded("t3", "A", "expense", 1000, "2025-03-01", "Padaria", "F3", "cancelled");
  auto r = ok("conciliate_ofx_transactions",
              {{"accountId", "A"},
               {"transactions",
                {line("F1", "2024-01-01", 99, "outra"), line(" F1", "2025-03-01", -10, "x"),
                 line("F2", "2020-01-01", 1, "y"), line("F3", "2020-01-01", 1, "y")}}});
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1]["fitid"], " F1");  // as received
  EXPECT_EQ(r.dump(),
            R"([{"fitid":"F1","is_duplicate":true},{"fitid":" F1","is_duplicate":true},)"
            R"({"fitid":"F2","is_duplicate":false},{"fitid":"F3","is_duplicate":false}])");
  EXPECT_EQ(flags("A", Json::array()), "");
  EXPECT_EQ(flags("nenhuma", {line("F1", "2025-03-01", -10, "Padaria")}), "N");
}

TEST_F(ConciliationTest, EachRecordedRowAnswersForOneLineByScore) {
  recorded("t1", "A", "expense", 3000, "2025-03-10", "PIX JOAO");
  // Two equal lines, one recorded row: the second is new. Asking again gives the same.
  Json two = {line("", "2025-03-10", -30, "PIX JOAO"), line("", "2025-03-10", -30, "PIX JOAO")};
  EXPECT_EQ(flags("A", two), "DN");
  EXPECT_EQ(flags("A", two), "DN");
  // A blank bank id skips the id test and is scored.
  EXPECT_EQ(flags("A", {line("  ", "2025-03-11", -30, "pix joão")}), "D");
}

TEST_F(ConciliationTest, DirectionFollowsTypeAndTransferRole) {
  recorded("in", "A", "transfer", 5000, "2025-03-10", "TED recebida", std::nullopt, "confirmed",
           "in");
  recorded("out", "A", "transfer", 7000, "2025-03-10", "TED enviada", std::nullopt, "scheduled",
           "out");
  recorded("bare", "A", "transfer", 9000, "2025-03-10", "TED sem papel");
  EXPECT_EQ(flags("A", {line("", "2025-03-10", 50, "TED recebida"),
                        line("", "2025-03-10", -50, "TED recebida"),
                        line("", "2025-03-10", -70, "TED enviada"),
                        line("", "2025-03-10", -90, "TED sem papel"),
                        line("", "2025-03-10", 90, "TED sem papel")}),
            "DNDDN");
}

TEST_F(ConciliationTest, TiesGoToTheEarlierDateThenTheShorterText) {
  recorded("late", "A", "expense", 3000, "2025-03-11", "Mercado Bom");
  recorded("early", "A", "expense", 3000, "2025-03-09", "Mercado Bom");
  recorded("short", "A", "income", 3000, "2025-03-10", "Salario X");
  recorded("long", "A", "income", 3000, "2025-03-10", "Salario X!!");
  // Both score 448; the earlier one is claimed, so the next line (dated
  // 2025-03-08, 3 days from the later one) finds nothing.
  EXPECT_EQ(flags("A", {line("", "2025-03-10", -30, "Mercado Bom"),
                        line("", "2025-03-08", -30, "Mercado Bom")}),
            "DN");
  // 620 each; the shorter stored text is claimed, the longer still answers.
  EXPECT_EQ(flags("A", {line("", "2025-03-10", 30, "salario x"),
                        line("", "2025-03-10", 30, "salario x")}),
            "DD");
}

// Two equal purchases on one day, each with its own bank id: the second is new
// even though the first is recorded, while a hand-entered row (no bank id)
// still answers for a line that carries one.
TEST_F(ConciliationTest, ALineWithABankIdNeverTakesARowWithAnotherOne) {
  recorded("c1", "A", "expense", 650, "2025-03-10", "Cafe", "ID-1");
  recorded("manual", "A", "expense", 2200, "2025-03-10", "Farmacia");
  EXPECT_EQ(flags("A", {line("ID-1", "2025-03-10", -6.5, "Cafe"),
                        line("ID-2", "2025-03-10", -6.5, "Cafe"),
                        line("ID-3", "2025-03-10", -22, "Farmacia")}),
            "DND");
  // Without a bank id the line may be any recorded row.
  EXPECT_EQ(flags("A", {line("", "2025-03-10", -6.5, "Cafe")}), "D");
}

}  // namespace
}  // namespace morva::testing
