// The ledger on the reference data sets: "heavy" (25 accounts, 50,000 bank
// rows with 3,000 transfer pairs and 300 series, 8 cards with 40,000
// purchases over ten years) and "stress" (4x heavy). Each set is generated
// from a fixed seed straight into a schema made by the real start-up; then
// the start-up database steps, the repair and the recomputation alone,
// `create_transaction` end to end and `get_transactions` (a page of 50)
// through the real dispatcher are timed.
//
// usage: bench_ledger [heavy|stress|both] [runs]   (min / median / p90 in ms)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "commands/register.hpp"
#include "commands/transactions/ledger.hpp"
#include "db/connection.hpp"
#include "db/startup.hpp"
#include "dispatch/dispatcher.hpp"
#include "support/clock.hpp"

using namespace morva;

namespace {

struct Size {
  const char* name;
  int scale;
};

void die(const char* what, const Error& e) {
  std::fprintf(stderr, "%s: %s\n", what, e.text.c_str());
  std::exit(1);
}
void check(const Result<void>& r, const char* what) {
  if (!r) die(what, r.error());
}
template <class T>
T check(Result<T> r, const char* what) {
  if (!r) die(what, r.error());
  return std::move(*r);
}

constexpr int kMonths = 120;

std::string date_text(int month_index, int day) {
  // Month index 0 is ten years before June 2026; today is 2026-06-15.
  int total = 2026 * 12 + 5 - (kMonths - 1) + month_index;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", total / 12, total % 12 + 1, day);
  return buf;
}

void generate(db::Connection& c, int scale) {
  std::mt19937_64 rng(20260615);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::string created = "2026-06-01T00:00:00+00:00";
  const int accounts = 25 * scale, rows = 50000 * scale, pairs = 3000 * scale, series = 300 * scale,
            cards = 8 * scale, purchases = 40000 * scale;
  const char* categories[] = {"cat-food",    "cat-transport", "cat-health",
                              "cat-housing", "cat-leisure",   "cat-other"};
  const char* statuses[] = {"confirmed", "confirmed", "confirmed",
                            "confirmed", "pending",   "scheduled"};
  auto account = [&](int k) { return "acc-" + std::to_string(k); };

  check(c.batch("BEGIN"), "begin");
  for (int a = 0; a < accounts; ++a)
    check(c.execute("INSERT INTO accounts (id, name, type, balance_cents, created_at, updated_at) "
                    "VALUES (?1, ?2, ?3, 0, ?4, ?4)",
                    account(a), "Conta " + std::to_string(a),
                    std::string(a % 25 < 17 ? "checking" : "savings"), created),
          "account");
  const std::string insert =
      "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, date, "
      "notes, created_at, status, transfer_destination_account_id, transfer_link_id, "
      "transfer_role, recurrence_type, recurrence_count, recurrence_current, recurrence_group_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)";
  using OptS = std::optional<std::string>;
  using OptI = std::optional<int64_t>;
  int written = 0;
  for (int p = 0; p < pairs; ++p, written += 2) {
    int from = pick(0, accounts - 1), to = (from + pick(1, accounts - 1)) % accounts;
    std::string link = "link-" + std::to_string(p), date = date_text(pick(0, kMonths), pick(1, 28));
    int64_t amount = pick(100, 500000);
    std::string status = statuses[pick(0, 5)];
    check(c.execute(insert, "tout-" + std::to_string(p), account(from), std::string("transfer"),
                    amount, std::string("Transferencia"), std::string("cat-other"), date, created,
                    status, OptS(account(to)), OptS(link), OptS("out"), OptS("single"), OptI(),
                    OptI(), OptS()),
          "pair out");
    check(c.execute(insert, link + "__in", account(to), std::string("transfer"), amount,
                    std::string("Transferencia"), std::string("cat-other"), date, created, status,
                    OptS(account(from)), OptS(link), OptS("in"), OptS("single"), OptI(), OptI(),
                    OptS()),
          "pair in");
  }
  for (int s = 0; s < series; ++s) {
    int acc = pick(0, accounts - 1), start = pick(0, kMonths - 6), day = pick(1, 28);
    int64_t amount = pick(1000, 300000);
    const char* type = pick(0, 3) ? "expense" : "income";
    for (int k = 0; k < 12; ++k, ++written)
      check(c.execute(insert, "ser-" + std::to_string(s) + "-" + std::to_string(k), account(acc),
                      std::string(type), amount, std::string("Parcela"),
                      std::string(categories[s % 6]), date_text(start + k, day), created,
                      std::string("confirmed"), OptS(), OptS(), OptS(), OptS("fixed"), OptI(12),
                      OptI(k + 1), OptS("grp-" + std::to_string(s))),
            "series");
  }
  for (int r = 0; written < rows; ++r, ++written)
    check(c.execute(insert, "row-" + std::to_string(r), account(pick(0, accounts - 1)),
                    std::string(pick(0, 4) ? "expense" : "income"), int64_t(pick(100, 200000)),
                    "Linha " + std::to_string(r), std::string(categories[pick(0, 5)]),
                    date_text(pick(0, kMonths), pick(1, 28)), created,
                    std::string(statuses[pick(0, 5)]), OptS(), OptS(), OptS(), OptS("single"),
                    OptI(), OptI(), OptS()),
          "row");
  for (int k = 0; k < cards; ++k) {
    std::string card = "card-" + std::to_string(k);
    check(c.execute("INSERT INTO cards (id, name, brand, color, credit_limit_cents, closing_day, "
                    "due_day, created_at) VALUES (?1, ?2, 'visa', '#a3e635', 1000000, ?3, ?4, ?5)",
                    card, "Cartao " + std::to_string(k), pick(1, 28), pick(1, 28), created),
          "card");
  }
  for (int p = 0; p < purchases; ++p)
    check(c.execute("INSERT INTO card_transactions (id, card_id, description, category, "
                    "amount_cents, date, status, created_at) VALUES (?1, ?2, 'Compra', 'Mercado', "
                    "?3, ?4, 'reconciled', ?5)",
                    "cp-" + std::to_string(p), "card-" + std::to_string(pick(0, cards - 1)),
                    int64_t(pick(100, 100000)), date_text(pick(0, kMonths - 1), pick(1, 28)),
                    created),
          "purchase");
  check(c.batch("COMMIT"), "commit");
}

struct Stats {
  double min, median, p90;
};

Stats time_runs(int runs, const std::function<void()>& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 9 / 10)]};
}

void report(const char* set, const char* what, const Stats& s, double target) {
  std::printf("%-7s %-44s min %8.2f  median %8.2f  p90 %8.2f ms   (target %g ms)\n", set, what,
              s.min, s.median, s.p90, target);
}

dispatch::Reply call(const std::string& name, dispatch::Json args) {
  dispatch::CommandContext ctx;
  dispatch::Reply out{false, "no answer"};
  dispatch::dispatch_command(dispatch::command_table(), name, dispatch::Payload{std::move(args)},
                             ctx, [&](dispatch::Reply r) { out = std::move(r); });
  if (!out.ok) die(name.c_str(), Error(out.body));
  return out;
}

void bench(const Size& size, int runs) {
  char tmpl[] = "/tmp/morva-bench-ledger-XXXXXX";
  if (!mkdtemp(tmpl)) std::exit(1);
  std::filesystem::path dir = tmpl;
  db::set_data_dir(dir);
  clock::set_start(*clock::parse_rfc3339("2026-06-15T12:00:00-03:00"));
  {
    auto c = check(db::prepare_startup_database(), "start-up");
    auto t0 = std::chrono::steady_clock::now();
    generate(c, size.scale);
    std::printf(
        "%-7s generated in %.0f ms\n", size.name,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  const double startup_target = size.scale == 1 ? 100 : 400;
  // The first start-up after generation settles the set (card accounts).
  (void)check(db::prepare_startup_database(), "first start-up");
  report(size.name, "start-up steps (open, migrate, repair, recompute)",
         time_runs(runs, [] { (void)check(db::prepare_startup_database(), "start-up"); }),
         startup_target);
  {
    auto c = check(db::open_connection(), "open");
    report(size.name, "repair_transfer_pairs (nothing to do)",
           time_runs(runs, [&] { check(transactions::repair_transfer_pairs(c), "repair"); }), 0);
    report(
        size.name, "recompute_account_balances",
        time_runs(runs, [&] { check(transactions::recompute_account_balances(c), "recompute"); }),
        0);
    // A ledger with work to do: every 10th receiving row gone, every 20th sending row unlinked.
    check(c.batch("DELETE FROM transactions WHERE id LIKE 'link-%' AND "
                  "CAST(substr(id, 6) AS INTEGER) % 10 = 0; "
                  "UPDATE transactions SET transfer_link_id = NULL WHERE id LIKE 'tout-%' AND "
                  "CAST(substr(id, 6) AS INTEGER) % 20 = 1;"),
          "break pairs");
    report(size.name, "repair_transfer_pairs (10% of pairs broken)",
           time_runs(1, [&] { check(transactions::repair_transfer_pairs(c), "repair"); }), 0);
  }
  // The app keeps its start-up connection open for its whole life, so a
  // command's connection never is the last one to close (no checkpoint then).
  auto app_connection = check(db::prepare_startup_database(), "start-up");
  static bool registered = false;
  if (!registered) commands::register_all(dispatch::command_table());
  registered = true;
  int n = 0;
  report(size.name, "create_transaction (expense, through dispatcher)",
         time_runs(runs,
                   [&] {
                     call("create_transaction", {{"input",
                                                  {{"account_id", "acc-3"},
                                                   {"transaction_type", "expense"},
                                                   {"amount_cents", 1000 + n++},
                                                   {"description", "Bench"},
                                                   {"category", "cat-food"},
                                                   {"date", "2026-06-15"}}}});
                   }),
         15);
  report(size.name, "create_transaction (transfer, through dispatcher)",
         time_runs(runs,
                   [&] {
                     call("create_transaction", {{"input",
                                                  {{"account_id", "acc-3"},
                                                   {"transaction_type", "transfer"},
                                                   {"amount_cents", 1000 + n++},
                                                   {"description", "Bench"},
                                                   {"category", "cat-other"},
                                                   {"date", "2026-06-15"},
                                                   {"transfer_destination_account_id", "acc-4"}}}});
                   }),
         15);
  report(size.name, "get_transactions (page of 50)",
         time_runs(runs,
                   [&] {
                     call("get_transactions", {{"limit", 50}, {"offset", 0}});
                   }),
         3);
  report(size.name, "get_transactions (page of 50 at offset 10000)",
         time_runs(runs,
                   [&] {
                     call("get_transactions", {{"limit", 50}, {"offset", 10000}});
                   }),
         3);
  app_connection = db::Connection();
  clock::reset();
  db::set_data_dir({});
  if (std::getenv("MORVA_BENCH_KEEP"))
    std::printf("kept %s\n", dir.c_str());
  else
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::string which = argc > 1 ? argv[1] : "both";
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
  if (which == "heavy" || which == "both") bench({"heavy", 1}, runs);
  if (which == "stress" || which == "both") bench({"stress", 4}, runs);
  return 0;
}
