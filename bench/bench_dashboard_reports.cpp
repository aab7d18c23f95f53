// Dashboard views, the filtered statement and the account timeline on the
// bank side of a heavy-sized data set: 25 accounts (3 of them card
// accounts), 50,000 bank rows over ten years with 3,000 transfer pairs and
// 300 monthly series. The set is written straight into a schema made by the
// real start-up, balances are recomputed, and every command is timed through
// the real dispatcher (a new connection per call, as the interface gets).
//
// usage: bench_dashboard_reports [runs [keep]]   (min / median / p90 in ms)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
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

constexpr int kAccounts = 25;
constexpr int kBankRows = 50000;
constexpr int kTransferPairs = 3000;
constexpr int kSeries = 300;
constexpr int kMonths = 120;

template <class T>
T check(Result<T> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", what, r.error().text.c_str());
    std::exit(1);
  }
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}

std::string date_text(int month_index, int day) {
  // Month index 0 is ten years before June 2026.
  int total = 2026 * 12 + 5 - (kMonths - 1) + month_index;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", total / 12, total % 12 + 1, day);
  return buf;
}

void generate(db::Connection& c) {
  std::mt19937_64 rng(20260615);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::string created = clock::now_rfc3339();
  const char* categories[] = {"cat-food",    "cat-transport", "cat-health", "cat-housing",
                              "cat-leisure", "cat-education", "cat-other"};

  check(c.batch("BEGIN"), "begin");
  for (int a = 0; a < kAccounts; ++a) {
    const char* type = a < 17 ? "checking" : (a < 22 ? "savings" : "credit_card");
    check(c.execute("INSERT INTO accounts (id, name, type, balance_cents, is_active, "
                    "counts_as_patrimony, created_at, updated_at) VALUES (?1, ?2, ?3, 0, 1, ?4, "
                    "?5, ?5)",
                    "acc-" + std::to_string(a), "Conta " + std::to_string(a), type,
                    a >= 20 && a < 22 ? 1 : 0, created),
          "account");
  }
  int n = 0;
  auto insert = [&](const std::string& account, const char* type, int64_t amount,
                    const std::string& date, const char* status,
                    std::optional<std::string> destination, std::optional<std::string> role,
                    std::optional<std::string> link, std::optional<std::string> group) {
    check(c.execute("INSERT INTO transactions (id, account_id, type, amount_cents, description, "
                    "category, date, created_at, status, transfer_destination_account_id, "
                    "transfer_role, transfer_link_id, recurrence_group_id) VALUES (?1, ?2, ?3, "
                    "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                    link && role == "in" ? *link + "__in" : "tx-" + std::to_string(n), account,
                    type, amount, "Lancamento " + std::to_string(n), categories[n % 7], date,
                    created, status, destination, role, link, group),
          "row");
    ++n;
  };
  // Transfer pairs between bank accounts.
  for (int p = 0; p < kTransferPairs; ++p) {
    int from = pick(0, 21), to = pick(0, 21);
    if (to == from) to = (to + 1) % 22;
    std::string a = "acc-" + std::to_string(from), b = "acc-" + std::to_string(to);
    std::string link = "link-" + std::to_string(p);
    std::string date = date_text(pick(0, kMonths - 1), pick(1, 28));
    int64_t amount = pick(1000, 300000);
    insert(a, "transfer", amount, date, "confirmed", b, "out", link, std::nullopt);
    insert(b, "transfer", amount, date, "confirmed", a, "in", link, std::nullopt);
  }
  // Monthly series, the last months scheduled ahead.
  int series_rows = 0;
  for (int s = 0; s < kSeries; ++s) {
    std::string group = "grp-" + std::to_string(s);
    std::string account = "acc-" + std::to_string(pick(0, 21));
    int start = pick(0, kMonths - 24), length = pick(6, 24);
    for (int i = 0; i < length; ++i, ++series_rows) {
      std::string date = date_text(start + i + 12, 5);
      insert(account, s % 5 == 0 ? "income" : "expense", pick(2000, 90000), date,
             date > "2026-06-15" ? "scheduled" : "confirmed", std::nullopt, std::nullopt,
             std::nullopt, group);
    }
  }
  // Ordinary rows for the rest, a few pending and some card-account rows.
  while (n < kBankRows) {
    bool income = pick(0, 3) == 0;
    int acc = pick(0, 24);
    insert("acc-" + std::to_string(acc), income ? "income" : "expense", pick(100, 500000),
           date_text(pick(0, kMonths - 1), pick(1, 28)), pick(0, 49) == 0 ? "pending" : "confirmed",
           std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  }
  check(c.batch("COMMIT"), "commit");
  check(transactions::recompute_account_balances(c), "recompute");
}

struct Case {
  const char* label;
  const char* cmd;
  dispatch::Json args;
  const char* target;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  setenv("TZ", "America/Sao_Paulo", 0);
  tzset();
  clock::set_start(*clock::parse_rfc3339("2026-06-15T12:00:00-03:00"));

  char tmpl[] = "/tmp/morva-bench-reports-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::filesystem::path dir = tmpl;
  db::set_data_dir(dir);
  check(db::prepare_startup_database(), "start-up");
  {
    auto c = check(db::open_connection(), "open");
    generate(c);
    check(c.batch("ANALYZE"), "analyze");
  }

  auto& table = dispatch::command_table();
  const Case cases[] = {
      {"get_dashboard_summary (30 days)", "get_dashboard_summary", dispatch::Json::object(),
       "<= 20"},
      {"get_dashboard_summary (last year)",
       "get_dashboard_summary",
       {{"dateFrom", "2025-01-01"}, {"dateTo", "2025-12-31"}},
       "<= 20"},
      {"get_cash_flow (30 days)", "get_cash_flow", dispatch::Json::object(), "<= 20"},
      {"get_cash_flow (365 days)", "get_cash_flow", {{"days", 365}}, "<= 20"},
      {"get_category_expenses (30 days)", "get_category_expenses", dispatch::Json::object(), "-"},
      {"get_transactions_filtered month, page of 50",
       "get_transactions_filtered",
       {{"period", "month"}, {"page", 1}, {"pageSize", 50}},
       "<= 10"},
      {"get_transactions_filtered month, one account",
       "get_transactions_filtered",
       {{"period", "month"}, {"accountId", "acc-3"}, {"page", 1}, {"pageSize", 50}},
       "<= 10"},
      {"get_transactions_filtered all time, page of 50",
       "get_transactions_filtered",
       {{"period", "all"}, {"page", 1}, {"pageSize", 50}},
       "<= 300"},
      {"get_transactions_filtered all time, last page",
       "get_transactions_filtered",
       {{"period", "all"}, {"page", 1000}, {"pageSize", 50}},
       "<= 300"},
      {"get_transactions_filtered all time, search",
       "get_transactions_filtered",
       {{"period", "all"}, {"search", "lancamento 4"}, {"page", 1}, {"pageSize", 50}},
       "<= 300"},
      {"get_accounts_with_timeline", "get_accounts_with_timeline", dispatch::Json::object(), "-"},
  };
  for (const auto& k : cases) {
    std::vector<double> ms;
    std::string body;
    for (int i = 0; i < runs; ++i) {
      dispatch::CommandContext ctx;
      dispatch::Reply reply;
      auto t0 = std::chrono::steady_clock::now();
      dispatch::dispatch_command(table, k.cmd, dispatch::Payload{k.args}, ctx,
                                 [&](dispatch::Reply r) { reply = std::move(r); });
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      if (!reply.ok) {
        std::fprintf(stderr, "%s: %s\n", k.label, reply.body.c_str());
        return 1;
      }
      body = std::move(reply.body);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-48s min %7.2f  median %7.2f  p90 %7.2f ms  (target %s; reply %zu bytes)\n",
                k.label, ms.front(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], k.target,
                body.size());
  }
  if (argc > 2 && std::string(argv[2]) == "keep")
    std::printf("kept: %s\n", db::database_path().c_str());
  else
    std::filesystem::remove_all(dir);
  return 0;
}
