// import_ofx_transactions through the real dispatcher on a database made by
// start-up: what a statement line becomes, what is skipped as already
// recorded, transfers, and refusals that leave the database as it was.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"

namespace morva::testing {
namespace {

// Feeds small statements to the import command and checks both its reply and what the database
// then holds. Each test builds lines with line(), changes single fields where a case needs it, and
// sends them through import(). The inserted and skipped counts are then compared with stored rows
// and balances, since a correct count alone would not show a wrong amount or a half-made transfer.
class StatementImportTest : public CardCommandTest {
 protected:
  // The base class must prepare the database before accounts can be added. A failed ASSERT there
  // only leaves the base SetUp, so HasFatalFailure is needed to stop here too. K is a credit card
  // because one refusal depends on that type.
  void SetUp() override {
    CardCommandTest::SetUp();
    if (HasFatalFailure()) return;
    add_account("A", "Conta A");
    add_account("B", "Conta B");
    add_account("K", "Cartao", "credit_card");
  }
  // Amounts are in whole currency units, not cents: 12.5 is stored as 1250. Status, category and
  // destination are left out, so a test that needs them adds them to the returned object.
  static Json line(const std::string& type, double amount, const std::string& date,
                   const std::string& description, const std::string& fitid,
                   const std::string& account = "A") {
    return {{"account_id", account},      {"type", type},  {"amount", amount}, {"date", date},
            {"description", description}, {"fitid", fitid}};
  }
  Json import(Json lines) { return ok("import_ofx_transactions", {{"transactions", lines}}); }
  // Gives "inserted/skipped", so "5/1" means five new rows and one line passed over.
  std::string counts(const Json& r) {
    return std::to_string(r["inserted"].get<int>()) + "/" + std::to_string(r["skipped"].get<int>());
  }
  int64_t rows() { return count("SELECT COUNT(*) FROM transactions"); }
};

TEST_F(StatementImportTest, WritesEachLineOnceAndAgainAddsNothing) {
  Json statement = {
      line("income", 12.5, "2025-03-01", "PIX RECEBIDO MARIA", "F1"),
      line("expense", -45.9, "2025-03-02", "PADARIA PAO QUENTE", "F2"),
      // Two genuine equal lines without bank ids.
      line("expense", 6.5, "2025-03-03", "CAFE", ""),
      line("expense", 6.5, "2025-03-03", "CAFE", ""),
      // A repeated bank id in one file is one movement.
      line("expense", 10, "2025-03-04", "TARIFA", "F3"),
      line("expense", 10, "2025-03-04", "TARIFA", "F3"),
  };
  auto first = import(statement);
  // Six lines go in and the second F3 is skipped, while both CAFE lines are kept.
  EXPECT_EQ(counts(first), "5/1");
  EXPECT_EQ(first["inserted_ids"].size(), 5u);
  // The sign of an expense does not matter: -45.9 and 6.5 both lower the balance, by 4590 and 650
  // cents. The sum is -5640.
  EXPECT_EQ(balance("A"), 1250 - 4590 - 650 - 650 - 1000);
  // The line named neither category nor status, so cat-other and confirmed are the import's
  // defaults.
  EXPECT_EQ(text("SELECT category || ' ' || status || ' ' || amount_cents || ' ' || fitid "
                 "FROM transactions WHERE description = 'PIX RECEBIDO MARIA'"),
            "cat-other confirmed 1250 F1");

  auto again = import(statement);
  // The two CAFE lines find the two CAFE rows of the first import, so equal lines are neither
  // added again nor merged into one.
  EXPECT_EQ(counts(again), "0/6");
  EXPECT_EQ(rows(), 5);
  EXPECT_EQ(balance("A"), 1250 - 4590 - 650 - 650 - 1000);

  // The rows keep the statement's order by creation time, a millisecond apart.
  EXPECT_EQ(text("SELECT group_concat(description, ',') FROM (SELECT description FROM "
                 "transactions ORDER BY created_at, description)"),
            "PIX RECEBIDO MARIA,PADARIA PAO QUENTE,CAFE,CAFE,TARIFA");
}

TEST_F(StatementImportTest, AlreadyRecordedMeansThisAccountByIdOrByScore) {
  add_bank_row("m1", "A", "expense", 2200, "2025-03-05", std::nullopt);  // "Linha m1"
  auto other = import({line("expense", 30, "2025-03-06", "LUZ", "F9", "B")});
  EXPECT_EQ(counts(other), "1/0");

  auto r = import({
      // The bank id is stored in another account only: new here.
      line("expense", 30, "2025-03-06", "LUZ", "F9"),
      // Entered by hand the day before: the score finds it, with or without a bank id.
      line("expense", 22, "2025-03-06", "linha m1", "F10"),
      // A status other than confirmed counts nothing in the balance.
      line("income", 100, "2025-03-06", "ESTORNO", "F11"),
  });
  // LUZ and ESTORNO are new; the 22.00 line matches m1, whose text differs only in case and whose
  // date is one day earlier.
  EXPECT_EQ(counts(r), "2/1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE fitid = 'F9'"), 2);
  // 2200 is taken off once, which shows that the matched line added no second expense: -2200 -
  // 3000 + 10000 = 4800.
  EXPECT_EQ(balance("A"), -2200 - 3000 + 10000);

  // A line may bring its own status and category, which then replace the defaults. Its 700 cents
  // stay out of the balance while it is pending.
  auto pending = line("income", 7, "2025-03-07", "PENDENTE", "F12");
  pending["status"] = "pending";
  pending["category_id"] = "cat-salary";
  EXPECT_EQ(counts(import({pending})), "1/0");
  EXPECT_EQ(balance("A"), -2200 - 3000 + 10000);
  EXPECT_EQ(text("SELECT category || ' ' || status FROM transactions WHERE fitid = 'F12'"),
            "cat-salary pending");
}

TEST_F(StatementImportTest, TransfersMakeOrAdoptTheReceivingRow) {
  auto plain = line("transfer", 50, "2025-03-08", "TED PARA B", "T1");
  plain["transfer_destination_account_id"] = "B";
  auto r = import({plain});
  ASSERT_EQ(r["inserted_ids"].size(), 1u);
  const std::string id = r["inserted_ids"][0];
  // The receiving row is found through the link: its id is the link id followed by "__in".
  const std::string link =
      text("SELECT transfer_link_id FROM transactions WHERE id = '" + id + "'");
  EXPECT_EQ(text("SELECT account_id || ' ' || transfer_role FROM transactions WHERE id = '" + link +
                 "__in'"),
            "B in");
  EXPECT_EQ(balance("A"), -5000);
  EXPECT_EQ(balance("B"), 5000);

  // A recorded income of B becomes the receiving row.
  add_bank_row("inc", "B", "income", 3000, "2025-03-09", std::nullopt);
  // The candidate has to fit the line: 30 becomes 3000 cents, the amount of inc. A candidate with
  // another amount is refused, as the refusal test shows.
  auto adopt = line("transfer", 30, "2025-03-09", "TED B", "T2");
  adopt["transfer_destination_account_id"] = "B";
  adopt["reconcile_transaction_id"] = "inc";
  auto a = import({adopt});
  // Both sides are reported although only one row is new, with the adopted row first.
  ASSERT_EQ(a["inserted_ids"].size(), 2u);
  EXPECT_EQ(a["inserted_ids"][0], "inc");
  // Adoption rewrites the existing row: income becomes transfer and the line's description
  // replaces the old one.
  EXPECT_EQ(text("SELECT type || ' ' || transfer_role || ' ' || description FROM transactions "
                 "WHERE id = 'inc'"),
            "transfer in TED B");
  // 5000 from the first transfer plus the 3000 that inc already counted; adopting it must not add
  // the amount twice.
  EXPECT_EQ(balance("B"), 8000);
  // Two rows from the first transfer, inc, and the one new sending row.
  EXPECT_EQ(rows(), 4);

  // To its own account: a plain transfer row without a link.
  auto self = line("transfer", 1, "2025-03-09", "X", "T3");
  self["transfer_destination_account_id"] = "A";
  import({self});
  // Joining text with NULL gives NULL in SQL, so ifnull turns each missing value into a visible
  // dash.
  EXPECT_EQ(text("SELECT ifnull(transfer_link_id, '-') || ifnull(transfer_role, '-') FROM "
                 "transactions WHERE fitid = 'T3'"),
            "--");
}

TEST_F(StatementImportTest, RefusalsLeaveEverythingAsItWas) {
  add_bank_row("inc", "B", "income", 3000, "2025-03-09", std::nullopt);
  auto good = line("income", 1, "2025-03-01", "OK", "G1");
  auto to = [&](const std::string& destination, const std::string& fitid) {
    auto j = line("transfer", 10, "2025-03-02", "TED", fitid);
    j["transfer_destination_account_id"] = destination;
    return j;
  };
  auto wrong_candidate = to("B", "X3");
  wrong_candidate["reconcile_transaction_id"] = "inc";  // 3000 cents, not 1000
  auto bad_type = line("Income", 1, "2025-03-01", "X", "X4");
  // Taken after inc is added and before the first case, so each refusal is compared with the same
  // starting state.
  const auto before = dump("transactions");
  const auto accounts_before = dump("accounts");

  struct Case {
    Json line;
    std::string error;
  };
  // 10000000000.01 is one cent over the bound that is accepted at the end of this test. The wrong
  // type and the unknown account are stopped by the table's own constraints, so their messages are
  // SQLite's.
  const std::vector<Case> cases = {
      {to("nenhuma", "X1"), "Conta de destino nao encontrada"},
      {to("K", "X2"),
       "Conta Cartao so pode receber transferencia pelo fluxo de Pagamento de Fatura."},
      {wrong_candidate, "Transacao candidata nao encontrada ou ja vinculada"},
      {line("income", 10000000000.01, "2025-03-01", "X", "X5"), "Valor acima do limite permitido"},
      {bad_type, "CHECK constraint failed: type IN ('income','expense','transfer')"},
      {line("income", 1, "2025-03-01", "X", "X6", "nenhuma"), "FOREIGN KEY constraint failed"},
  };
  for (const auto& k : cases) {
    // The good line comes first on purpose: if the refusal of the second line did not undo it, G1
    // would show up in the dump.
    EXPECT_EQ(error("import_ofx_transactions", {{"transactions", {good, k.line}}}), k.error);
    EXPECT_EQ(dump("transactions"), before);
    EXPECT_EQ(dump("accounts"), accounts_before);
  }
  // The exact bound is accepted.
  EXPECT_EQ(counts(import({line("income", 10000000000.0, "2025-03-01", "X", "X7")})), "1/0");
}

TEST_F(StatementImportTest, AnEmptyListAnswersZeroes) {
  auto r = import(Json::array());
  // Comparing the whole text also pins the field names and that inserted_ids is an empty list, not
  // null or absent.
  EXPECT_EQ(r.dump(), R"({"inserted":0,"inserted_ids":[],"skipped":0})");
}

}  // namespace
}  // namespace morva::testing
