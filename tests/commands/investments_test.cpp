// Investments through the real dispatcher: creation checks and defaults,
// revaluation, deletion and the list order.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"

namespace morva::testing {
namespace {

// These tests create, revalue, list and delete investments through the dispatcher and compare both
// the replies and the stored rows. The fixture adds one account for the investments to link to,
// and a helper builds a valid input over which each test lays its changes. Two more helpers wrap
// that input and expect success, so refusals are tested with the error call directly. Replies feed
// later steps: the id from a creation goes into the revaluation or deletion that follows.
class InvestmentTest : public CardCommandTest {
 protected:
  void SetUp() override {
    CardCommandTest::SetUp();
    if (HasFatalFailure()) return;
    add_account("A", "Conta A");
  }

  static Json investment(Json extra = Json::object()) {
    Json j = {{"investment_type", "fixed_income"},
              {"institution", "Banco"},
              {"name", "CDB"},
              {"linked_account_id", "A"},
              {"invested_cents", 100000},
              {"start_date", "2025-01-15"}};
    // A key already present is replaced and a new one is added, so callers name just what differs
    // from the valid input.
    for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    return j;
  }
  Json create(Json input) { return ok("create_investment", {{"input", std::move(input)}}); }
  Json revalue(Json input) { return ok("update_investment_value", {{"input", std::move(input)}}); }
};

TEST_F(InvestmentTest, CreationStoresTheRowAsTheListGivesIt) {
  // Padding shows which texts are trimmed: institution and name are, notes are kept as typed, and
  // a maturity date of blanks becomes null.
  auto v = create(investment({{"institution", "  XP  "},
                              {"name", " Tesouro "},
                              {"investment_type", "treasury"},
                              {"annual_rate_bps", 1150},
                              {"maturity_date", "  "},
                              {"liquidity", "D+1"},
                              {"notes", " nota "}}));
  // Fatal, because the lines below walk the keys and index into the object.
  ASSERT_TRUE(v.is_object());
  std::vector<std::string> names;
  for (auto it = v.begin(); it != v.end(); ++it) names.push_back(it.key());
  // Pins the number of fields, so one added to or dropped from the reply fails here even if no
  // line checks it by name.
  EXPECT_EQ(names.size(), 17u);
  EXPECT_EQ(v["institution"], "XP");
  EXPECT_EQ(v["name"], "Tesouro");
  EXPECT_EQ(v["linked_account_name"], "Conta A");
  // No current value was given, so it starts at the invested 100000 and the yield is 0.
  EXPECT_EQ(v["current_value_cents"], 100000);
  EXPECT_EQ(v["yield_cents"], 0);
  EXPECT_EQ(v["annual_rate_bps"], 1150);
  EXPECT_TRUE(v["maturity_date"].is_null());
  EXPECT_EQ(v["liquidity"], "D+1");
  EXPECT_EQ(v["notes"], " nota ");
  EXPECT_EQ(v["status"], "active");
  EXPECT_EQ(v["created_at"], v["updated_at"]);
  // The creation reply and the list entry must be equal field by field, not merely alike.
  EXPECT_EQ(ok("get_investments"), Json::array({v}));

  // A negative current value is stored as 0: the whole applied amount is lost.
  auto loss = create(investment({{"current_value_cents", -500}, {"maturity_date", "2027-01-15"}}));
  EXPECT_EQ(loss["current_value_cents"], 0);
  // The yield is the current value less the invested one: 0 - 100000.
  EXPECT_EQ(loss["yield_cents"], -100000);
  EXPECT_EQ(loss["maturity_date"], "2027-01-15");
  // Investments move no balance and write no transaction.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(balance("A"), 0);
}

TEST_F(InvestmentTest, CreationRefusals) {
  struct Refusal {
    Json change;
    const char* text;
  };
  // Types match exactly, with no trimming or change of case, while blank names and a blank account
  // count as missing. A current value of -1000000000001 is refused for its size, although -500 is
  // accepted and stored as 0, so size is checked before that adjustment. An unknown account is
  // stopped by the database's foreign key.
  const std::vector<Refusal> cases = {
      {{{"investment_type", "Stock"}}, "Tipo de investimento invalido"},
      {{{"investment_type", " stock"}}, "Tipo de investimento invalido"},
      {{{"institution", "   "}}, "Instituicao e nome sao obrigatorios"},
      {{{"name", ""}}, "Instituicao e nome sao obrigatorios"},
      {{{"linked_account_id", " "}}, "Conta vinculada obrigatoria"},
      {{{"invested_cents", 0}}, "Valor aplicado invalido"},
      {{{"start_date", "2025-02-30"}}, "Data de aplicacao invalida"},
      {{{"maturity_date", "2025-13-01"}}, "Data de vencimento invalida"},
      {{{"invested_cents", 1000000000001}}, "Valor acima do limite permitido"},
      {{{"current_value_cents", -1000000000001}}, "Valor acima do limite permitido"},
      {{{"linked_account_id", "nope"}}, "FOREIGN KEY constraint failed"},
  };
  // Each case changes a single field of a valid input, so the text can be traced to that field.
  for (const auto& c : cases) {
    Json in = investment();
    for (auto it = c.change.begin(); it != c.change.end(); ++it) in[it.key()] = it.value();
    EXPECT_EQ(error("create_investment", {{"input", in}}), c.text) << c.change.dump();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM investments"), 0);
  // An array is read by position as the 11 fields of the input, so one element is too few.
  auto err = error("create_investment", {{"input", Json::array({"stock"})}});
  EXPECT_NE(err.find("struct CreateInvestmentInput with 11 elements"), std::string::npos) << err;
}

TEST_F(InvestmentTest, Revaluation) {
  auto v = create(investment());
  const std::string id = v["id"];
  auto r = revalue({{"id", id}, {"current_value_cents", 125000}, {"status", "redeemed"}});
  EXPECT_EQ(r["current_value_cents"], 125000);
  EXPECT_EQ(r["yield_cents"], 25000);
  EXPECT_EQ(r["status"], "redeemed");
  EXPECT_EQ(r["invested_cents"], 100000);
  // Relies on the clock moving on between the creation and the revaluation.
  EXPECT_NE(r["updated_at"], v["updated_at"]);
  // No status sets it back to active; 0 is a value.
  r = revalue(Json::array({id, 0, nullptr}));
  // The array gives id, value and status by position, and its null status counts as none.
  EXPECT_EQ(r["status"], "active");
  EXPECT_EQ(r["current_value_cents"], 0);

  auto refuse = [&](Json in) { return error("update_investment_value", {{"input", in}}); };
  // Value and status are both wrong here; the text shows that the value is checked first.
  EXPECT_EQ(refuse({{"id", id}, {"current_value_cents", -1}, {"status", "x"}}),
            "Valor atual invalido");
  EXPECT_EQ(refuse({{"id", id}, {"current_value_cents", 1}, {"status", "REDEEMED"}}),
            "Status invalido");
  EXPECT_EQ(refuse({{"id", id}, {"current_value_cents", 1000000000001}}),
            "Valor acima do limite permitido");
  EXPECT_EQ(refuse({{"id", "nope"}, {"current_value_cents", 1}}), "Investimento nao encontrado");
  // The one row still holds the 0 from the array call, so no refusal wrote its value.
  EXPECT_EQ(count("SELECT current_value_cents FROM investments"), 0);
}

TEST_F(InvestmentTest, ListOrderDeletionAndAMissingAccount) {
  EXPECT_EQ(ok("get_investments"), Json::array());
  auto small = create(investment({{"name", "Small"}, {"current_value_cents", 100}}));
  auto big = create(investment({{"name", "Big"}, {"current_value_cents", 1000000}}));
  // Redeemed while it has the highest value, so that status and value pull the order in opposite
  // directions.
  revalue({{"id", big["id"]}, {"current_value_cents", 1000000}, {"status", "redeemed"}});
  auto twin_old = create(investment({{"name", "TwinOld"}, {"current_value_cents", 500}}));
  auto twin_new = create(investment({{"name", "TwinNew"}, {"current_value_cents", 500}}));
  std::vector<std::string> order;
  for (const auto& v : ok("get_investments")) order.push_back(v["name"]);
  // Active investments come first, by falling value, and the later of two equal ones leads: 500,
  // 500, 100. The redeemed one is last despite its 1000000.
  EXPECT_EQ(order, (std::vector<std::string>{"TwinNew", "TwinOld", "Small", "Big"}));

  EXPECT_EQ(call("delete_investment", {{"investmentId", small["id"]}}).body, "null");
  // Deleting an unknown id succeeds with the same reply and removes nothing: four were created and
  // three remain.
  EXPECT_EQ(call("delete_investment", {{"investmentId", "nope"}}).body, "null");
  EXPECT_EQ(count("SELECT COUNT(*) FROM investments"), 3);

  exec(
      "PRAGMA foreign_keys = OFF; UPDATE investments SET linked_account_id = 'gone' WHERE name "
      "= 'Big'; PRAGMA foreign_keys = ON");
  auto list = ok("get_investments");
  // Fatal, because the third entry is read next. That entry is the redeemed investment, which
  // sorts last.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2]["linked_account_id"], "gone");
  // The investment stays in the list with a null name; a missing account must not drop the row.
  EXPECT_TRUE(list[2]["linked_account_name"].is_null());
}

}  // namespace
}  // namespace morva::testing
