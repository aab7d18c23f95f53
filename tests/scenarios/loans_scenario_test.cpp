// Loans and investments driven through the real morva-exec binary, across
// start-ups on the same data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db_file.hpp"
#include "run_exec.hpp"

namespace {

using Json = nlohmann::json;
using morva::testing::file_sql;
using morva::testing::run_exec;

// The member names of the answer's result, in the order written.
std::vector<std::string> member_names(const std::string& raw) {
  std::vector<std::string> out;
  // The raw line is parsed again as ordered_json, which keeps members in the order written; plain
  // Json sorts them by key.
  auto answer = nlohmann::ordered_json::parse(raw)["ok"];
  for (auto it = answer.begin(); it != answer.end(); ++it) out.push_back(it.key());
  return out;
}

// Three runs share one folder: the first creates the account, the second the loan and the
// investment, the third pays, revalues and deletes. The program generates the ids, so the later
// inputs are stitched together from ids that earlier answers or the file gave, and the commands
// cannot all go in one run.
TEST(LoansScenario, LoanAndInvestmentLifecycle) {
  const std::filesystem::path dir = morva::testing::scenario_dir("morva-loan-scn");
  ASSERT_FALSE(dir.empty());

  auto first = run_exec(dir, "2026-03-10T15:00:00Z", R"(# an account, a Price loan, an investment
{"cmd":"create_account","args":{"input":{"name":"Conta","type":"checking","balance_cents":0,"color":"#22c55e"}}}
)");
  ASSERT_EQ(first.status, 0);
  const std::string account = first.lines[0]["ok"]["id"];

  // The first loan passes current_installment 2 with its date, and a total of 1 that the Price
  // schedule replaces. The second asks for 601 installments, one above the limit.
  auto second = run_exec(
      dir, "2026-03-10T15:00:00Z",
      R"({"cmd":"create_loan","args":{"input":{"operation_type":"loan","creditor":"Banco","description":"Reforma","linked_account_id":")" +
          account +
          R"(","principal_cents":100000,"total_financed_cents":1,"installment_count":4,"amortization_method":"price","interest_rate_monthly_bps":200,"first_due_date":"2026-01-31","current_installment":2}}}
{"cmd":"create_loan","args":{"input":{"operation_type":"loan","creditor":"Banco","description":"X","linked_account_id":")" +
          account +
          R"(","principal_cents":1,"total_financed_cents":1,"installment_count":601,"first_due_date":"2026-01-31"}}}
{"cmd":"create_investment","args":{"input":{"investment_type":"fund","institution":"Gestora","name":"Fundo","linked_account_id":")" +
          account + R"(","invested_cents":50000,"start_date":"2026-01-02"}}}
{"cmd":"get_loans"}
)");
  ASSERT_EQ(second.status, 0);
  ASSERT_EQ(second.lines.size(), 4u);
  const Json loan = second.lines[0]["ok"];
  const std::string loan_id = loan["id"];
  EXPECT_EQ(member_names(second.raw[0]), (std::vector<std::string>{"id",
                                                                   "operation_type",
                                                                   "creditor",
                                                                   "description",
                                                                   "contract_number",
                                                                   "linked_account_id",
                                                                   "linked_account_name",
                                                                   "principal_cents",
                                                                   "total_financed_cents",
                                                                   "installment_count",
                                                                   "amortization_method",
                                                                   "interest_rate_monthly_bps",
                                                                   "cet_annual_bps",
                                                                   "iof_cents",
                                                                   "fees_cents",
                                                                   "first_due_date",
                                                                   "status",
                                                                   "notes",
                                                                   "created_at",
                                                                   "paid_cents",
                                                                   "pending_cents",
                                                                   "next_due_date"}));
  // At 2% a month, four equal payments on 100000 come to 26262 each. Interest is rounded per month
  // to 2000, 1515, 1020 and 515, and the last payment takes up the rest, 25749 + 515 = 26264.
  // Together 3 * 26262 + 26264 = 105050, whatever total was sent.
  EXPECT_EQ(loan["total_financed_cents"], 105050);
  // The date sent, 2026-01-31, is that of installment 2, so installment 1 falls a month earlier.
  EXPECT_EQ(loan["first_due_date"], "2025-12-31");
  // Installment 1 lies before the current one and counts as paid from the start.
  EXPECT_EQ(loan["paid_cents"], 26262);
  // This is the earliest unpaid installment, even though its date is already past on 2026-03-10.
  EXPECT_EQ(loan["next_due_date"], "2026-01-31");
  EXPECT_EQ(second.lines[1], Json({{"error", "Quantidade de parcelas acima do limite (600)"}}));
  EXPECT_EQ(second.lines[2]["ok"]["yield_cents"], 0);
  // The list holds the first loan alone: the refused one is not in it.
  EXPECT_EQ(second.lines[3]["ok"], Json::array({loan}));
  // Only the three unpaid installments have a transaction. February is cut to the 28th, yet March
  // is back on the 31st, so a short month does not shift the dates after it.
  EXPECT_EQ(file_sql(dir,
                     "SELECT date, amount_cents, status, description, category FROM transactions "
                     "WHERE notes LIKE 'LOAN_INSTALLMENT_PAYMENT:%' ORDER BY date"),
            (std::vector<std::string>{"2026-01-31|26262|pending|Parcela Reforma|loan-payment",
                                      "2026-02-28|26262|pending|Parcela Reforma|loan-payment",
                                      "2026-03-31|26264|pending|Parcela Reforma|loan-payment"}));
  // The id is read from the file because the answers checked so far do not show it; with a single
  // loan stored, the first row is the right one.
  const std::string second_installment =
      file_sql(dir, "SELECT id FROM loan_installments WHERE installment_no = 2")[0];

  // After a restart: pay the installment due in January, revalue, then delete.
  auto third = run_exec(dir, "2026-03-11T15:00:00Z",
                        R"({"cmd":"pay_loan_installment","args":{"installmentId":")" +
                            second_installment + R"("}}
{"cmd":"get_loan_installments","args":{"loanId":")" +
                            loan_id + R"("}}
{"cmd":"get_accounts"}
{"cmd":"update_investment_value","args":{"input":{"id":")" +
                            second.lines[2]["ok"]["id"].get<std::string>() +
                            R"(","current_value_cents":51000}}}
{"cmd":"get_investments"}
{"cmd":"delete_loan","args":{"loanId":")" +
                            loan_id + R"("}}
{"cmd":"get_loans"}
{"cmd":"delete_investment","args":{"investmentId":")" +
                            second.lines[2]["ok"]["id"].get<std::string>() + R"("}}
{"cmd":"get_investments"}
)");
  ASSERT_EQ(third.status, 0);
  ASSERT_EQ(third.lines.size(), 9u);
  EXPECT_EQ(third.lines[0], Json({{"ok", nullptr}}));
  const Json& rows = third.lines[1]["ok"];
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1]["status"], "paid");
  // The payment is dated on its due date, not on the run's clock of 2026-03-11.
  EXPECT_EQ(rows[1]["paid_at"], "2026-01-31");
  // 2% of what is owed after installment 1: 100000 - (26262 - 2000) = 75738, giving 1514.76,
  // rounded to 1515.
  EXPECT_EQ(rows[1]["interest_cents"], 1515);
  // Only the installment paid in this run moves the balance; installment 1, the pending rows and
  // the 50000 invested leave it alone.
  EXPECT_EQ(third.lines[2]["ok"][0]["balance_cents"], -26262);
  // The new value less the amount invested: 51000 - 50000.
  EXPECT_EQ(third.lines[4]["ok"][0]["yield_cents"], 1000);
  EXPECT_EQ(third.lines[5], Json({{"ok", nullptr}}));
  EXPECT_EQ(third.lines[6], Json({{"ok", Json::array()}}));
  EXPECT_EQ(third.lines[8], Json({{"ok", Json::array()}}));
  // The confirmed payment outlives its loan; the pending ones went with it.
  EXPECT_EQ(file_sql(dir,
                     "SELECT date, status FROM transactions WHERE notes LIKE "
                     "'LOAN_INSTALLMENT_PAYMENT:%'"),
            (std::vector<std::string>{"2026-01-31|confirmed"}));
  // Deleting the loan and the investment gives nothing back to the account.
  EXPECT_EQ(file_sql(dir, "SELECT balance_cents FROM accounts"),
            (std::vector<std::string>{"-26262"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
