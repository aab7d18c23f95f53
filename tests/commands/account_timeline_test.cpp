// The account timeline through the dispatcher, on the ledger of
// report_fixture.hpp plus a few rows of its own.
#include "report_fixture.hpp"

namespace morva::testing {
namespace {

using Json = dispatch::Json;

class AccountTimelineTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    if (HasFatalFailure()) return;
    // Sub-accounts come after every top-level account, grouped by parent id.
    account({.id = "acc-zsub",
             .name = "Cofrinho",
             .type = "cash",
             .parent = "acc-a",
             .subtype = std::nullopt});
    account({.id = "acc-0sub",
             .name = "Cotas",
             .type = "savings",
             .balance = 12345,
             .patrimony = 1,
             .parent = "acc-b",
             .subtype = "quota"});
    tx({"x1", "acc-a", "2024-10-01", "income", 100});   // first day of the window
    tx({"x2", "acc-a", "2024-09-30", "income", 999});   // before it
    tx({"x3", "acc-a", "2025-04-02", "expense", 700});  // next month
    tx({"x4", "acc-a", "ontem", "expense", 800});       // no month: left out
    tx({"x5", "acc-b", "2025-01-15", "transfer", 5000, "confirmed", "cat-other", "", "acc-a", "in",
        "L2"});  // own-account transfer only: a month of zeros
  }

  static Json month(const std::string& m, double income, double expense) {
    return {{"month", m}, {"income", income}, {"expense", expense}};
  }
};

// Today 2025-03-10 (15:00 UTC): the window opens on 2024-10-01. Every status
// counts; transfers between own accounts count nowhere; a transfer without
// destination is spending.
TEST_F(AccountTimelineTest, SixMonthsPerAccount) {
  auto got = ok("get_accounts_with_timeline");
  Json want = Json::array({
      {{"id", "acc-a"},
       {"name", "Conta A"},
       {"account_type", "checking"},
       {"bank_slug", "nubank"},
       {"balance", 4505.0},
       {"parent_account_id", nullptr},
       {"account_subtype", "checking"},
       {"counts_as_patrimony", false},
       {"currency", "BRL"},
       // March: t8 income; t2 + t5 + t6 + t7 (pending) + t14 (scheduled).
       {"monthly", Json::array({month("2024-10", 1.0, 0.0), month("2025-02", 5000.0, 0.0),
                                month("2025-03", 200.0, 335.0), month("2025-04", 0.0, 7.0)})}},
      {{"id", "acc-b"},
       {"name", "Conta B"},
       {"account_type", "savings"},
       {"bank_slug", nullptr},
       {"balance", 285.0},
       {"parent_account_id", nullptr},
       {"account_subtype", "savings"},
       {"counts_as_patrimony", false},
       {"currency", "BRL"},
       {"monthly", Json::array({month("2025-01", 0.0, 0.0), month("2025-03", 0.0, 15.0)})}},
      {{"id", "acc-cred"},
       {"name", "Crédito"},
       {"account_type", "credit"},
       {"bank_slug", nullptr},
       {"balance", -90.0},
       {"parent_account_id", nullptr},
       {"account_subtype", "checking"},
       {"counts_as_patrimony", false},
       {"currency", "BRL"},
       {"monthly", Json::array({month("2025-03", 0.0, 90.0)})}},
      {{"id", "acc-p"},
       {"name", "Reserva"},
       {"account_type", "investment"},
       {"bank_slug", nullptr},
       {"balance", 1000.0},
       {"parent_account_id", nullptr},
       {"account_subtype", "checking"},
       {"counts_as_patrimony", true},
       {"currency", "BRL"},
       {"monthly", Json::array({month("2025-03", 1000.0, 0.0)})}},
      {{"id", "acc-zsub"},
       {"name", "Cofrinho"},
       {"account_type", "cash"},
       {"bank_slug", nullptr},
       {"balance", 0.0},
       {"parent_account_id", "acc-a"},
       {"account_subtype", "checking"},
       {"counts_as_patrimony", false},
       {"currency", "BRL"},
       {"monthly", Json::array()}},
      {{"id", "acc-0sub"},
       {"name", "Cotas"},
       {"account_type", "savings"},
       {"bank_slug", nullptr},
       {"balance", 123.45},
       {"parent_account_id", "acc-b"},
       {"account_subtype", "quota"},
       {"counts_as_patrimony", true},
       {"currency", "BRL"},
       {"monthly", Json::array()}},
  });
  EXPECT_EQ(got, want) << got.dump(1);
  // The reply keeps the record's field order.
  auto raw = call("get_accounts_with_timeline");
  EXPECT_EQ(raw.body.rfind(R"([{"id":"acc-a","name":"Conta A","account_type":"checking",)"
                           R"("bank_slug":"nubank","balance":4505.0,"parent_account_id":null,)",
                           0),
            0u)
      << raw.body;
}

TEST_F(AccountTimelineTest, WindowFollowsTheUtcMonth) {
  // 23:30 on 31 March in São Paulo is already April in UTC: the window opens
  // on 2024-11-01 and October drops out.
  clock::set_start(*clock::parse_rfc3339("2025-03-31T23:30:00-03:00"));
  auto got = ok("get_accounts_with_timeline");
  ASSERT_EQ(got[0]["id"], "acc-a");
  EXPECT_EQ(got[0]["monthly"][0]["month"], "2025-02");
  clock::set_start(*clock::parse_rfc3339("2025-03-31T20:30:00-03:00"));
  got = ok("get_accounts_with_timeline");
  EXPECT_EQ(got[0]["monthly"][0]["month"], "2024-10");
}

}  // namespace
}  // namespace morva::testing
