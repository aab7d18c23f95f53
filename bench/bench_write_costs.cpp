// What a write costs as the ledger grows: the bank entry writes, the card
// purchase writes and deleting a loan, each through the real dispatcher as
// the screens send it, on heavy and stress in one run, with the
// stress/heavy ratio. Targets: every write <= 5 ms on heavy, and stress
// within 1.5x heavy (a write costs what it touches, not the ledger's size).
//
// usage: bench_write_costs [runs [heavy|stress|both]]   (default 20 runs, both)
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "dataset.hpp"
#include "dispatch/dispatcher.hpp"
#include "harness.hpp"
#include "support/clock.hpp"
#include "timing.hpp"

using namespace morva;
using bench::check;
using Json = dispatch::Json;

namespace {

// Ends the whole process on a failed reply, with the command name and body on stderr: the steps
// that follow look up rows this call should have made, and a failed write must not count as a
// timing.
void call_ok(dispatch::CommandContext& ctx, const std::string& name, const Json& args) {
  auto r = bench::call_command(ctx, name, args);
  if (!r.ok) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), r.body.c_str());
    std::exit(1);
  }
}

// Timed calls by label, the first two rounds left out.
struct Timings {
  // Labels in the order they were first timed. The map below sorts by label, so the report walks
  // this list to keep create, update and delete in sequence.
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> ms;
  // Set by main's loop, which uses it as its counter; rounds 0 and 1 run in full but leave no
  // sample.
  int round = 0;
  // The arguments are built by the caller before the stopwatch starts, so the figure covers the
  // dispatched call and the check of its reply, not the making of the JSON.
  void time(const std::string& label, dispatch::CommandContext& ctx, const std::string& name,
            const Json& args) {
    bench::Stopwatch sw;
    call_ok(ctx, name, args);
    const double t = sw.ms();
    // Has to come before ms[label] is touched, as that inserts the key. In a warm-up round the
    // else branch inserts an empty list for the same reason: the label is then known and enters
    // the order once.
    if (!ms.contains(label)) order.push_back(label);
    if (round >= 2)
      ms[label].push_back(t);
    else
      ms[label];
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::runs_argument(argc, argv, 20);
  // Lives outside the loop over the sets, so that the heavy and stress medians of one label meet
  // in one table.
  bench::FigureTable table;
  for (const auto& name : bench::set_names(argc, argv, "both")) {
    auto scratch = bench::create_set("writes", name);
    bench::CommandSession session;
    auto& ctx = session.ctx;
    auto& c = session.connection();
    auto text = [&](const std::string& sql, const std::string& p) {
      return check(c.query_one(
                       sql, [](const db::Row& r) { return r.text(0); }, p),
                   sql.c_str());
    };
    // The first account takes the single entries, the transfers and the loans; the second is only
    // the destination of transfers.
    const auto accounts = bench::checking_accounts(c, 2);
    const std::string card = text("SELECT id FROM cards WHERE id > ?1 ORDER BY created_at, id", "");
    const std::string today = clock::today();
    const std::string month = clock::current_month();

    Timings t;
    // With 20 runs the rounds go from 0 to 21, and the 20 from round 2 on are kept.
    for (t.round = 0; t.round < runs + 2; ++t.round) {
      // The round number goes into each description, which is how the untimed lookups find the
      // rows this round made.
      const std::string k = std::to_string(t.round);
      // Bank entries: a single row and a transfer pair, made, edited, deleted.
      for (bool pair : {false, true}) {
        const std::string kind = pair ? " (transfer pair)" : " (single)";
        Json in = {{"account_id", accounts[0]}, {"transaction_type", pair ? "transfer" : "expense"},
                   {"amount_cents", 1234},      {"description", "Bench lancamento " + k},
                   {"category", "cat-food"},    {"date", today},
                   {"status", "confirmed"}};
        if (pair) in["transfer_destination_account_id"] = accounts[1];
        t.time("create_transaction" + kind, ctx, "create_transaction", Json{{"input", in}});
        // The single entry and the pair share this description within a round, so the lookup
        // relies on the single one being deleted before the pair is created. The sort on
        // transfer_role settles which row of a pair is taken.
        const std::string id = text(
            "SELECT id FROM transactions WHERE description = ?1 ORDER BY transfer_role DESC LIMIT "
            "1",
            "Bench lancamento " + k);
        // The edit sends a decimal amount, 45.67, where the creation sent 1234 in amount_cents, so
        // the update has a changed amount to write.
        Json edit = {{"id", id},
                     {"account_id", accounts[0]},
                     {"type", pair ? "transfer" : "expense"},
                     {"amount", 45.67},
                     {"date", today},
                     {"description", "Bench lancamento " + k},
                     {"status", "confirmed"}};
        if (pair) edit["transfer_destination_account_id"] = accounts[1];
        t.time("update_transaction" + kind, ctx, "update_transaction", Json{{"input", edit}});
        t.time("delete_transaction" + kind, ctx, "delete_transaction", Json{{"id", id}});
      }

      // A card purchase: made, edited, reconciled, deleted; then a plan of
      // twelve installments, made and deleted whole.
      const std::string purchase = "Bench compra " + k;
      t.time("create_card_transaction (single)", ctx, "create_card_transaction",
             Json{{"input",
                   {{"card_id", card},
                    {"description", purchase},
                    {"category", "Mercado"},
                    {"amount_cents", 12345},
                    {"date", today},
                    {"target_invoice_month", month},
                    {"status", "pending"}}}});
      const std::string row =
          text("SELECT id FROM card_transactions WHERE description = ?1", purchase);
      // Moves the amount from 12345 to 23456 and keeps the invoice month, so the purchase is
      // edited within the same invoice month.
      t.time("update_card_transaction (single)", ctx, "update_card_transaction",
             Json{{"input",
                   {{"id", row},
                    {"description", purchase},
                    {"category", "Mercado"},
                    {"amount_cents", 23456},
                    {"date", today},
                    {"notes", nullptr},
                    {"scope", "single"},
                    {"status", "pending"},
                    {"target_invoice_month", month}}}});
      t.time("update_card_transaction_status", ctx, "update_card_transaction_status",
             Json{{"id", row}, {"status", "reconciled"}});
      t.time("delete_card_transaction_scope (single)", ctx, "delete_card_transaction_scope",
             Json{{"id", row}, {"scope", "single"}});
      const std::string plan = "Bench plano " + k;
      t.time("create_card_transaction (12 installments)", ctx, "create_card_transaction",
             Json{{"input",
                   {{"card_id", card},
                    {"description", plan},
                    {"category", "Mercado"},
                    {"amount_cents", 120000},
                    {"date", today},
                    {"target_invoice_month", month},
                    {"installment_total", 12},
                    {"status", "pending"}}}});
      // A prefix match, unlike the exact one for the single purchase. The prefix "Bench plano 1"
      // would also fit "Bench plano 10", but round 1 looks up and deletes its plan before round 10
      // creates one.
      const std::string first = text(
          "SELECT id FROM card_transactions WHERE description LIKE ?1 || '%' "
          "ORDER BY installment_current LIMIT 1",
          plan);
      // One installment's id is enough here: the scope "all" asks for the whole plan.
      t.time("delete_card_transaction_scope (12 installments)", ctx,
             "delete_card_transaction_scope", Json{{"id", first}, {"scope", "all"}});

      // A loan of 360 installments, made untimed, then deleted.
      call_ok(ctx, "create_loan",
              Json{{"input",
                    {{"operation_type", "loan"},
                     {"creditor", "Banco"},
                     {"description", "Bench imovel " + k},
                     {"linked_account_id", accounts[0]},
                     {"principal_cents", 30000000},
                     {"total_financed_cents", 30000000},
                     {"installment_count", 360},
                     {"amortization_method", "price"},
                     {"interest_rate_monthly_bps", 80},
                     {"first_due_date", today}}}});
      const std::string loan =
          text("SELECT id FROM loans WHERE description = ?1", "Bench imovel " + k);
      // Only the deletion goes through the timer; the creation above calls call_ok directly and so
      // leaves no label in the report.
      t.time("delete_loan (360 installments)", ctx, "delete_loan", Json{{"loanId", loan}});
    }
    for (const auto& label : t.order) {
      const auto s = bench::stats_of(t.ms[label]);
      bench::print_stats(label, s, "<= 5 ms");
      // The median goes in under the set's name and the label, so a label must read the same on
      // both sets for its ratio to be formed.
      table.add(name, label, s.median);
    }
    // The references c and ctx belong to this session, so nothing may use them past this point.
    session.close();
    scratch.finish();
  }
  table.print("Writes", "<= 1.5; each write <= 5 ms on heavy");
  return 0;
}
