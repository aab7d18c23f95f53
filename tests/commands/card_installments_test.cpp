// The installment plans of a card and the rows of one plan, through the real
// dispatcher, over rows laid out by hand.
#include "commands/cards/card_installments.hpp"

#include <gtest/gtest.h>

#include "card_command_fixture.hpp"

using namespace morva;
using Json = dispatch::Json;

namespace {

class Installments : public morva::testing::CardCommandTest {
 protected:
  // Today 2025-03-10. Every invoice of 2025 exists for the card; the paid
  // ones have confirmed credits covering them, so the housekeeping keeps
  // them paid.
  void SetUp() override {
    CardCommandTest::SetUp();
    add_account("bank", "Banco");
    add_card("card", "Black", 25, 5);
    add_card("other", "Outro", 25, 5);
    for (int m = 1; m <= 12; ++m) {
      char month[8];
      std::snprintf(month, sizeof month, "2025-%02d", m);
      bool paid = m <= 4;
      add_invoice(month, "card", month, paid ? "paid" : "open", paid ? 10000 : 0,
                  std::string(month) + "-05", std::nullopt,
                  paid ? std::optional<std::string>("2025-01-01T00:00:00+00:00") : std::nullopt);
      if (paid)
        add_bank_row(std::string("credit-") + month, "bank", "income", 10000, "2025-01-01",
                     std::string("CARD_INVOICE_CREDIT:") + month);
    }
    add_invoice("other-03", "other", "2025-03", "open", 0, "2025-03-05");
  }

  void add_installment(const std::string& id, const std::string& card,
                       std::optional<std::string> invoice, const std::string& group, int k, int n,
                       int64_t amount, const std::string& date, const std::string& base) {
    auto r = conn.execute(
        "INSERT INTO card_transactions (id, card_id, invoice_id, description, category, "
        "amount_cents, date, installment_current, installment_total, status, created_at, "
        "installment_group_id) "
        "VALUES (?1, ?2, ?3, ?4, 'Casa', ?5, ?6, ?7, ?8, 'pending', "
        "'2025-01-01T00:00:00+00:00', ?9)",
        id, card, invoice, base + " " + std::to_string(k) + "/" + std::to_string(n), amount, date,
        k, n, group);
    ASSERT_TRUE(r) << r.error().text;
  }
  static std::string month(int m) {
    char out[8];
    std::snprintf(out, sizeof out, "2025-%02d", m);
    return out;
  }
};

TEST_F(Installments, PlansShowWhatIsPaidAndWhatIsLeft) {
  // Ten of 10000 from January: 1 to 4 in the paid invoices.
  for (int k = 1; k <= 10; ++k)
    add_installment("a" + std::to_string(k), "card", month(k), "plan-a", k, 10, 10000,
                    month(k) + "-02", "Geladeira");
  // Entered from installment 3 of 10 in May: nothing paid yet, two counted
  // as paid before it.
  for (int k = 3; k <= 10; ++k)
    add_installment("b" + std::to_string(k), "card", month(k + 2), "plan-b", k, 10, 10000,
                    month(k + 2) + "-20", "Curso / ");
  // Installments of 0 cents (nothing to pay); one row without an invoice is
  // left out, of the count as well.
  add_installment("c1", "card", month(6), "plan-c", 1, 2, 0, "2025-06-01", "Brinde");
  add_installment("c2", "card", std::nullopt, "plan-c", 2, 2, 0, "2025-07-01", "Brinde");
  // Never listed: a plan without invoices, one-row purchases, another card.
  add_installment("d1", "card", std::nullopt, "plan-d", 1, 3, 5000, "2025-08-01", "Sem fatura");
  add_installment("e1", "card", month(5), "plan-e", 1, 1, 5000, "2025-05-01", "Avista");
  add_installment("f1", "other", "other-03", "plan-f", 1, 2, 5000, "2025-03-01", "Outro");

  auto plans = ok("get_installment_purchases", {{"cardId", "card"}});
  Json expected = Json::array({
      {{"group_id", "plan-c"},
       {"description", "Brinde"},
       {"category", "Casa"},
       {"installment_total", 1},
       {"installment_current_min", 1},
       {"installments_remaining", 0},
       {"amount_per_installment_cents", 0},
       {"total_purchase_cents", 0},
       {"total_paid_cents", 0},
       {"remaining_balance_cents", 0},
       {"first_date", "2025-06-01"},
       {"last_date", "2025-06-01"},
       {"card_id", "card"}},
      {{"group_id", "plan-b"},
       {"description", "Curso"},
       {"category", "Casa"},
       {"installment_total", 10},
       {"installment_current_min", 3},
       {"installments_remaining", 8},
       {"amount_per_installment_cents", 10000},
       {"total_purchase_cents", 100000},
       {"total_paid_cents", 20000},
       {"remaining_balance_cents", 80000},
       {"first_date", "2025-05-20"},
       {"last_date", "2025-12-20"},
       {"card_id", "card"}},
      {{"group_id", "plan-a"},
       {"description", "Geladeira"},
       {"category", "Casa"},
       {"installment_total", 10},
       {"installment_current_min", 1},
       {"installments_remaining", 6},
       {"amount_per_installment_cents", 10000},
       {"total_purchase_cents", 100000},
       {"total_paid_cents", 40000},
       {"remaining_balance_cents", 60000},
       {"first_date", "2025-01-02"},
       {"last_date", "2025-10-02"},
       {"card_id", "card"}},
  });
  EXPECT_EQ(plans, expected);
  // Field order as the interface reads it.
  auto body = call("get_installment_purchases", {{"cardId", "card"}}).body;
  EXPECT_EQ(body.rfind(R"([{"group_id":"plan-c","description":"Brinde","category":)", 0), 0u)
      << body;
  EXPECT_NE(body.find(R"("last_date":"2025-10-02","card_id":"card"}])"), std::string::npos);

  EXPECT_EQ(ok("get_installment_purchases", {{"cardId", "nobody"}}), Json::array());
}

TEST_F(Installments, OneGroupInInstallmentOrder) {
  add_installment("g3", "card", month(3), "g", 3, 3, 1000, "2025-03-02", "Mesa");
  add_installment("g1", "card", month(1), "g", 1, 3, 1000, "2025-01-02", "Mesa");
  add_installment("g2", "card", std::nullopt, "g", 2, 3, 1000, "2025-02-02", "Mesa");
  auto rows = ok("get_card_installment_group", {{"groupId", "g"}});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["id"], "g1");
  EXPECT_EQ(rows[1]["id"], "g2");
  EXPECT_TRUE(rows[1]["invoice_id"].is_null());
  EXPECT_EQ(rows[2]["id"], "g3");
  EXPECT_EQ(rows[2]["description"], "Mesa 3/3");
  EXPECT_EQ(rows[2]["installment_group_id"], "g");
  // Read as it is stored: the lookup runs no housekeeping.
  EXPECT_EQ(rows[0]["status"], "pending");
  EXPECT_EQ(ok("get_card_installment_group", {{"groupId", "none"}}), Json::array());
}

TEST(InstallmentDescription, BaseTextWithoutTheSuffix) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Mercado 3/10", "Mercado"},
      {"Curso / 1/12", "Curso"},
      {"Loja 123 1/2", "Loja 123"},
      {"2024", "2024"},
      {"1/3", "1/3"},
      {"", ""},
      {"Café1/3", "Café"},
      {"  Sem sufixo ", "Sem sufixo"},
      {"Livro\u00a02/5", "Livro"},  // no-break space is white space too
  };
  for (const auto& k : cases) EXPECT_EQ(cards::installment_base_description(k.in), k.out) << k.in;
}

}  // namespace
