// import_card_transactions through the real dispatcher on a database made by
// start-up: statements imported twice, two cards whose lines sit at the same
// positions, installment plans seen month after month, equal purchases,
// payments with their bank expense, and refusals.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"

namespace morva::testing {
namespace {

class CardStatementImportTest : public CardCommandTest {
 protected:
  void SetUp() override {
    CardCommandTest::SetUp();
    if (HasFatalFailure()) return;
    add_account("A", "Conta A");
    add_account("K", "Visa", "credit_card");
    add_card("V", "Visa", 25, 5);
    add_card("M", "Master", 25, 5);
    // Purchases dated after today stay pending until a statement confirms them.
    set_today("2025-02-01");
  }
  static Json line(const std::string& description, int64_t cents, const std::string& date,
                   const std::string& month, Json fitid = nullptr, int current = 1, int total = 1,
                   Json account = nullptr) {
    return {{"description", description},
            {"category", "Compras"},
            {"amount_cents", cents},
            {"date", date},
            {"fitid", fitid},
            {"installment_current", current},
            {"installment_total", total},
            {"target_invoice_month", month},
            {"account_id", account}};
  }
  // "inserted skipped reconciled future".
  std::string import(const std::string& card, Json lines, const std::string& month = "2025-02") {
    auto r = ok("import_card_transactions",
                {{"cardId", card}, {"referenceMonth", month}, {"transactions", lines}});
    if (!r.is_object()) return "<error>";
    return std::to_string(r["inserted"].get<int>()) + " " +
           std::to_string(r["skipped"].get<int>()) + " " +
           std::to_string(r["reconciled"].get<int>()) + " " +
           std::to_string(r["future_installments_created"].get<int>());
  }
  int64_t card_rows(const std::string& card) {
    return count("SELECT COUNT(*) FROM card_transactions WHERE card_id = '" + card + "'");
  }
};

TEST_F(CardStatementImportTest, AStatementImportedTwiceAddsNothingAndEqualPurchasesStay) {
  Json statement = {
      line("UBER", 2390, "2025-02-03", "2025-02", "u1"),
      // Two equal purchases the same day, with and without bank ids.
      line("PADARIA", 850, "2025-02-04", "2025-02"),
      line("PADARIA", 850, "2025-02-04", "2025-02"),
      line("CINEMA", 4000, "2025-02-05", "2025-02", "c1"),
      line("CINEMA", 4000, "2025-02-05", "2025-02", "c1"),
  };
  EXPECT_EQ(import("V", statement), "5 0 0 0");
  EXPECT_EQ(invoices("V")[0].substr(0, 13), "2025-02 12090");
  EXPECT_EQ(import("V", statement), "0 2 3 0");
  EXPECT_EQ(card_rows("V"), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions WHERE status = 'reconciled' AND fitid "
                  "IN ('u1', 'c1')"),
            3);
  EXPECT_EQ(invoices("V")[0].substr(0, 13), "2025-02 12090");
}

// The preview asks which lines the card already holds: the import's own test,
// with nothing written.
TEST_F(CardStatementImportTest, ThePreviewMarksTheLinesTheCardHolds) {
  auto flags = [&](const std::string& card, Json lines) {
    auto r = ok("conciliate_card_transactions", {{"cardId", card}, {"transactions", lines}});
    std::string out;
    for (const auto& f : r) out += f["is_duplicate"].get<bool>() ? "1" : "0";
    return out;
  };
  Json statement = {
      line("UBER", 2390, "2025-02-03", "2025-02", "u1"),
      line("PADARIA", 850, "2025-02-04", "2025-02"),
      line("LOJA X 02/10", 10000, "2025-02-05", "2025-02", nullptr, 2, 10),
  };
  EXPECT_EQ(flags("V", statement), "000");
  EXPECT_EQ(import("V", statement), "3 0 0 8");
  const auto before = dump("card_transactions");
  // The same statement again: every line is recorded, on this card only.
  EXPECT_EQ(flags("V", statement), "111");
  EXPECT_EQ(flags("M", statement), "000");
  // A second equal purchase needs a second recorded row; a new line is new;
  // the next month's statement finds the installment created ahead of it.
  Json next = {line("PADARIA", 850, "2025-02-04", "2025-02"),
               line("PADARIA", 850, "2025-02-04", "2025-02"),
               line("CINEMA", 4000, "2025-02-06", "2025-02", "c9"),
               line("LOJA X 03/10", 10000, "2025-03-05", "2025-03", nullptr, 3, 10)};
  EXPECT_EQ(flags("V", next), "1001");
  auto answer =
      call("conciliate_card_transactions", {{"cardId", "V"}, {"transactions", {statement[0]}}});
  EXPECT_EQ(answer.body, R"([{"fitid":"u1","is_duplicate":true}])");
  EXPECT_EQ(dump("card_transactions"), before);
}

TEST_F(CardStatementImportTest, TwoCardsWithLinesAtTheSamePositionsNeverMix) {
  // The interface's ids of both statements are the same positions.
  Json visa = {line("MERCADO", 10000, "2025-02-10", "2025-02", "0"),
               line("FARMACIA", 3000, "2025-02-11", "2025-02", "1")};
  Json master = {line("POSTO", 20000, "2025-02-10", "2025-02", "0"),
                 line("MERCADO", 10000, "2025-02-12", "2025-02")};
  EXPECT_EQ(import("V", visa), "2 0 0 0");
  EXPECT_EQ(import("M", master), "2 0 0 0");
  EXPECT_EQ(import("V", visa), "0 0 2 0");
  EXPECT_EQ(import("M", master), "0 1 1 0");
  EXPECT_EQ(card_rows("V"), 2);
  EXPECT_EQ(card_rows("M"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions WHERE card_id = 'M' AND status = "
                  "'reconciled'"),
            1);
}

TEST_F(CardStatementImportTest, AnInstallmentPlanSeenMonthAfterMonthIsOnePlan) {
  EXPECT_EQ(import("V", {line("LOJA X 03/10", 5000, "2024-11-20", "2025-01", "a", 3, 10)}),
            "1 0 0 7");
  // The next statements show the plan's next installments, numbered their way.
  EXPECT_EQ(import("V", {line("LOJA X 04/10", 5000, "2024-11-20", "2025-02", "b", 4, 10)}),
            "0 0 1 0");
  EXPECT_EQ(import("V", {line("LOJA X 05/10", 5000, "2024-11-20", "2025-03", nullptr, 5, 10)}),
            "0 1 0 0");
  EXPECT_EQ(card_rows("V"), 8);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT installment_group_id) FROM card_transactions"), 1);
  EXPECT_EQ(text("SELECT group_concat(description || '@' || date, ',') FROM (SELECT * FROM "
                 "card_transactions ORDER BY installment_current)"),
            "LOJA X 03/10@2024-11-20,LOJA X 4/10@2025-02-01,LOJA X 5/10@2025-03-01,"
            "LOJA X 6/10@2025-04-01,LOJA X 7/10@2025-05-01,LOJA X 8/10@2025-06-01,"
            "LOJA X 9/10@2025-07-01,LOJA X 10/10@2025-08-01");
  // Every month's invoice carries one installment.
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_invoices WHERE card_id = 'V' AND total_cents = 5000"),
            8);
}

TEST_F(CardStatementImportTest, EmptyBankIdsAreNoIds) {
  Json statement = {line("IFOOD", 3500, "2025-02-06", "2025-02", ""),
                    line("IFOOD", 3500, "2025-02-06", "2025-02", ""),
                    line("SPOTIFY", 2190, "2025-02-07", "2025-02", "  ")};
  EXPECT_EQ(import("V", statement), "3 0 0 0");
  EXPECT_EQ(import("V", statement), "0 3 0 0");
}

// The second coffee of the day shows up in a later download of the same month,
// with its own bank id: a new purchase, not the first one found again.
TEST_F(CardStatementImportTest, AnEqualPurchaseWithAnotherBankIdIsNew) {
  EXPECT_EQ(import("V", {line("CAFE", 650, "2025-02-10", "2025-02", "x1")}), "1 0 0 0");
  EXPECT_EQ(import("V", {line("CAFE", 650, "2025-02-10", "2025-02", "x1"),
                         line("CAFE", 650, "2025-02-10", "2025-02", "x2")}),
            "1 0 1 0");
  // Entered by hand (no bank id): the statement line confirms it.
  add_invoice("f3", "V", "2025-03", "open", 0, "2025-04-05");
  add_purchase("hand", "V", "f3", 990, "2025-03-02");  // "Compra hand"
  EXPECT_EQ(import("V", {line("Compra hand", 990, "2025-03-02", "2025-03", "x3")}), "0 0 1 0");
  EXPECT_EQ(card_rows("V"), 3);
}

TEST_F(CardStatementImportTest, APaymentWritesTheBankExpenseAndTheBalanceFollows) {
  add_bank_row("salario", "A", "income", 100000, "2025-01-05", std::nullopt);
  EXPECT_EQ(import("V", {line("PAGAMENTO FATURA", -15000, "2025-01-30", "2025-02", "p1", 1, 1, "A"),
                         line("ESTORNO LOJA", -2000, "2025-01-30", "2025-02", "e1"),
                         line("Credito", -1000, "2025-01-30", "2025-02", "d1", 1, 1, "A")}),
            "3 0 0 0");
  const std::string card_row =
      text("SELECT id FROM card_transactions WHERE description = 'PAGAMENTO FATURA'");
  EXPECT_EQ(text("SELECT account_id || ' ' || type || ' ' || amount_cents || ' ' || status || ' ' "
                 "|| category || ' ' || date FROM transactions WHERE notes = "
                 "'CARD_ACCOUNT_CREDIT:" +
                 card_row + "'"),
            "A expense 15000 confirmed Compras 2025-01-30");
  // Only the payment writes an expense; the refund and the plain credit do not.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE notes LIKE 'CARD_ACCOUNT_CREDIT:%'"), 1);
  // The balance is the recomputed one, not a stored value moved by hand.
  EXPECT_EQ(balance("A"), 100000 - 15000);
  EXPECT_EQ(invoices("V")[0].substr(0, 14), "2025-02 -18000");

  // Blank texts get the payment's own description and category.
  auto blank = line("  ", -500, "2025-01-31", "2025-02", nullptr, 1, 1, "A");
  blank["category"] = "adiantamento";
  EXPECT_EQ(import("V", {blank}), "1 0 0 0");
  EXPECT_EQ(text("SELECT description || ' / ' || category FROM transactions WHERE amount_cents = "
                 "500"),
            "Pagamento antecipado de fatura / adiantamento");
  EXPECT_EQ(balance("A"), 100000 - 15500);
}

TEST_F(CardStatementImportTest, RefusalsComeBeforeAnyWrite) {
  const auto cards_before = dump("card_transactions");
  const auto invoices_before = dump("card_invoices");
  const auto bank_before = dump("transactions");
  Json good = line("OK", 100, "2025-02-02", "2025-02");
  struct Case {
    Json line;
    std::string error;
  };
  const std::vector<Case> cases = {
      {line("PAGAMENTO", -100, "2025-02-02", "2025-02"),
       "Pagamento/adiantamento de fatura precisa de uma conta de origem"},
      {line("ADIANTAMENTO", -100, "2025-02-02", "2025-02", nullptr, 1, 1, " "),
       "Pagamento/adiantamento de fatura precisa de uma conta de origem"},
      {line("PLANO", 100, "2025-02-02", "2025-02", nullptr, 1, 601),
       "Quantidade de parcelas acima do limite (600)"},
      // Installment numbers follow the rules of a purchase entered by hand.
      {line("PLANO", 1000, "2025-02-02", "2025-02", nullptr, -599, 1),
       "Parcela inicial deve ser 1 ou maior"},
      {line("PLANO", 1000, "2025-02-02", "2025-02", nullptr, 0, 600),
       "Parcela inicial deve ser 1 ou maior"},
      {line("PLANO", 1000, "2025-02-02", "2025-02", nullptr, -1, 600),
       "Parcela inicial deve ser 1 ou maior"},
      {line("PLANO", 1000, "2025-02-02", "2025-02", nullptr, 3, 2),
       "Parcela atual maior que o total de parcelas"},
      {line("PLANO", 1000, "2025-02-02", "2025-02", nullptr, 1, 0),
       "Parcela atual maior que o total de parcelas"},
      // A payment comes from a bank account: never a card's own account.
      {line("PAGAMENTO FATURA", -100, "2025-02-02", "2025-02", nullptr, 1, 1, "K"),
       "A conta de origem do pagamento precisa ser conta corrente/débito."},
      {line("PAGAMENTO FATURA", -100, "2025-02-02", "2025-02", nullptr, 1, 1, "nenhuma"),
       "A conta de origem do pagamento precisa ser conta corrente/débito."},
      // A date that is no calendar day, named with its line.
      {line("PADARIA", 100, "2025-02-30", "2025-02"),
       "Data inválida na linha 2 (PADARIA): 2025-02-30"},
      {line("PADARIA", 100, "30/01/2025", "2025-02"),
       "Data inválida na linha 2 (PADARIA): 30/01/2025"},
      {line("PADARIA", 100, "", "2025-02"), "Data inválida na linha 2 (PADARIA): "},
      {line("CARO", 1000000000001, "2025-02-02", "2025-02"), "Valor acima do limite permitido"},
      {line("PLANO", 100, "2025-02-02", "9999-06", nullptr, 1, 12), "Date overflow"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(
        error("import_card_transactions",
              {{"cardId", "V"}, {"referenceMonth", "2025-02"}, {"transactions", {good, k.line}}}),
        k.error);
    EXPECT_EQ(dump("card_transactions"), cards_before);
    EXPECT_EQ(dump("card_invoices"), invoices_before);
    EXPECT_EQ(dump("transactions"), bank_before);
  }
  // A card that does not exist fails at its first invoice, leaving nothing.
  EXPECT_EQ(error("import_card_transactions",
                  {{"cardId", "nenhum"}, {"referenceMonth", "2025-02"}, {"transactions", {good}}}),
            "Query returned no rows");
  EXPECT_EQ(dump("card_invoices"), invoices_before);
}

}  // namespace
}  // namespace morva::testing
