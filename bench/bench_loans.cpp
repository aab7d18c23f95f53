// Loans end to end through the real dispatcher on the heavy set: creating a
// loan with the largest accepted installment count (the loan, its schedule
// and a pending expense per installment in one unit of work), paying one of
// its installments (balances recomputed), listing the loans, and deleting it.
//
// usage: bench_loans [runs [heavy|stress]]   (default 20 runs, heavy)
#include <cstdio>
#include <string>
#include <vector>

#include "commands/loans/loans.hpp"
#include "dataset.hpp"
#include "dispatch/dispatcher.hpp"
#include "harness.hpp"
#include "support/clock.hpp"
#include "timing.hpp"

using namespace morva;

using bench::check;

// Runs one full loan cycle per round: create, pay the first installment, list, delete. Each step
// has its own stopwatch. The id in the create answer leads to the installment to pay and to the
// loan to delete. Because a round removes the loan it made, loans do not pile up and every round
// lists the same number of them. Any failed command ends the run with status 1.
int main(int argc, char** argv) {
  int runs = bench::runs_argument(argc, argv, 20);
  auto scratch = bench::create_named_set("loans", argc, argv);

  bench::CommandSession session;
  auto& ctx = session.ctx;
  // An account that already belongs to the set; the new loan is linked to it in every round.
  const auto account = bench::checking_accounts(session.connection(), 1)[0];
  using Json = dispatch::Json;
  // Built once and sent unchanged in each round. Amounts are in cents, so 50000000 is 500,000.00.
  const Json create_args = {{"input",
                             {{"operation_type", "loan"},
                              {"creditor", "Banco"},
                              {"description", "Imovel"},
                              {"linked_account_id", account},
                              {"principal_cents", 50000000},
                              {"total_financed_cents", 50000000},
                              {"installment_count", loans::kMaxLoanInstallments},
                              {"amortization_method", "price"},
                              {"interest_rate_monthly_bps", 90},
                              {"iof_cents", 150000},
                              {"fees_cents", 20000},
                              {"first_due_date", clock::today()}}}};

  auto call = [&](const std::string& name, const Json& args) {
    return bench::call_command(ctx, name, args);
  };
  std::vector<double> create_ms, pay_ms, list_ms, delete_ms;
  for (int i = 0; i < runs + 2; ++i) {
    bench::Stopwatch sw;
    auto created = call("create_loan", create_args);
    double t_create = sw.ms();
    if (!created.ok) {
      std::printf("create_loan: %s\n", created.body.c_str());
      return 1;
    }
    // The body is parsed only after the ok check, since an error answer need not be JSON with an
    // id. This and the installment lookup fall between two stopwatches and are not timed.
    const std::string loan_id = Json::parse(created.body)["id"];
    auto first = check(session.connection().query_one(
                           "SELECT id FROM loan_installments WHERE loan_id = ?1 AND "
                           "installment_no = 1",
                           [](const db::Row& r) { return r.text(0); }, loan_id),
                       "installment");
    bench::Stopwatch sw_pay;
    auto paid = call("pay_loan_installment", {{"installmentId", first}});
    double t_pay = sw_pay.ms();
    // Listing comes before the deletion, so the timed answer includes the loan of this round.
    bench::Stopwatch sw_list;
    auto listed = call("get_loans", Json::object());
    double t_list = sw_list.ms();
    bench::Stopwatch sw_delete;
    auto deleted = call("delete_loan", {{"loanId", loan_id}});
    double t_delete = sw_delete.ms();
    // Checked once all three calls are done; every body is printed, so the failing one can be told
    // from the others.
    if (!paid.ok || !listed.ok || !deleted.ok) {
      std::printf("loan commands: %s %s %s\n", paid.body.c_str(), listed.body.c_str(),
                  deleted.body.c_str());
      return 1;
    }
    // Warm-up rounds still create and delete their loan; only their times are dropped. With 20
    // runs there are 22 rounds and 20 values in each list.
    if (i < 2) continue;  // two warm-up rounds
    create_ms.push_back(t_create);
    pay_ms.push_back(t_pay);
    list_ms.push_back(t_list);
    delete_ms.push_back(t_delete);
  }
  bench::print_stats("create_loan (600 installments, price)", bench::stats_of(create_ms), "");
  bench::print_stats("pay_loan_installment", bench::stats_of(pay_ms), "");
  bench::print_stats("get_loans (21 loans)", bench::stats_of(list_ms), "<= 3 ms");
  bench::print_stats("delete_loan (600 installments)", bench::stats_of(delete_ms), "");

  session.close();
  scratch.finish();
  return 0;
}
