// `get_budgets` through the real dispatcher on a heavy-sized data set:
// 25 accounts, 50,000 bank rows and 40,000 card purchases over 10 years,
// spread over the seeded categories and 20 more of each product, and 600
// budgets of 2 to 6 categories (both products mixed), 50 in each of the last
// 12 months. Times one month's call (50 budgets), then the worst case with
// all 600 budgets moved into that month.
//
// build: g++ -std=c++23 -O2 -Isrc bench/bench_budgets.cpp build/libmorva_core.a \
//          -lsqlite3 -luuid -lpcre2-8 -o /tmp/bench_budgets
// usage: bench_budgets [runs]   (prints min / median / p90 in ms)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "db/startup.hpp"
#include "dispatch/dispatcher.hpp"
#include "support/clock.hpp"

using namespace morva;

namespace {

constexpr int kAccounts = 25;
constexpr int kBankRows = 50000;
constexpr int kPurchases = 40000;
constexpr int kMonths = 120;
constexpr int kBudgets = 600;
constexpr int kExtraCategories = 20;

void check(const Result<void>& r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", what, r.error().text.c_str());
    std::exit(1);
  }
}
template <class T>
T check(Result<T> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", what, r.error().text.c_str());
    std::exit(1);
  }
  return std::move(*r);
}

std::string month_text(int idx) {  // idx 0 = ten years before 2026-06
  int total = 2026 * 12 + 5 - (kMonths - 1) + idx;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", total / 12, total % 12 + 1);
  return buf;
}

struct Cat {
  std::string id;
  std::string name;
  std::string product;
};

std::vector<Cat> generate(db::Connection& c) {
  std::mt19937_64 rng(20260615);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::string created = clock::now_rfc3339();

  check(c.batch("BEGIN"), "begin");
  for (int i = 0; i < kExtraCategories; ++i)
    for (const char* product : {"transactions", "cards"})
      check(c.execute("INSERT INTO categories (id, name, color, icon, type, product) VALUES "
                      "(?1, ?2, '#123456', 'circle', 'expense', ?3)",
                      std::string("bench-") + product + "-" + std::to_string(i),
                      "Categoria " + std::to_string(i), product),
            "category");
  auto cats = check(c.query_all("SELECT id, name, product FROM categories WHERE product IN "
                                "('transactions', 'cards')",
                                [](const db::Row& r) {
                                  return Cat{r.text(0), r.text(1), r.text(2)};
                                }),
                    "categories");
  std::vector<Cat> bank, card;
  for (const auto& k : cats) (k.product == "cards" ? card : bank).push_back(k);

  for (int a = 0; a < kAccounts; ++a)
    check(c.execute("INSERT INTO accounts (id, name, type, balance_cents, is_active, created_at, "
                    "updated_at) VALUES (?1, ?2, 'checking', 0, 1, ?3, ?3)",
                    "acc-" + std::to_string(a), "Conta " + std::to_string(a), created),
          "account");
  check(c.execute("INSERT INTO cards (id, name, brand, color, credit_limit_cents, closing_day, "
                  "due_day, created_at) VALUES ('card', 'Cartao', 'visa', '#a3e635', 1000000, "
                  "25, 5, ?1)",
                  created),
        "card");

  static const char* kStatus[] = {"confirmed", "confirmed", "confirmed", "pending", "scheduled"};
  for (int t = 0; t < kBankRows; ++t) {
    std::string date = month_text(pick(0, kMonths - 1)) + "-" + std::to_string(10 + pick(0, 18));
    check(c.execute("INSERT INTO transactions (id, account_id, type, amount_cents, description, "
                    "category, date, created_at, status) VALUES (?1, ?2, ?3, ?4, 'Lancamento', "
                    "?5, ?6, ?7, ?8)",
                    "tx-" + std::to_string(t), "acc-" + std::to_string(pick(0, kAccounts - 1)),
                    pick(0, 3) == 0 ? "income" : "expense", (int64_t)pick(100, 500000),
                    bank[pick(0, int(bank.size()) - 1)].id, date, created, kStatus[pick(0, 4)]),
          "bank row");
  }
  for (int t = 0; t < kPurchases; ++t) {
    std::string date = month_text(pick(0, kMonths - 1)) + "-" + std::to_string(10 + pick(0, 18));
    check(c.execute("INSERT INTO card_transactions (id, card_id, description, category, "
                    "amount_cents, date, status, created_at) VALUES (?1, 'card', 'Compra', ?2, "
                    "?3, ?4, 'reconciled', ?5)",
                    "ct-" + std::to_string(t), card[pick(0, int(card.size()) - 1)].name,
                    (int64_t)(pick(0, 19) == 0 ? -pick(500, 20000) : pick(500, 80000)), date,
                    created),
          "purchase");
  }
  for (int b = 0; b < kBudgets; ++b) {
    std::string id = "budget-" + std::to_string(b);
    check(c.execute("INSERT INTO budgets (id, name, month, amount_cents, alert_threshold, "
                    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 90, ?5, ?5)",
                    id, "Orcamento " + std::to_string(b), month_text(kMonths - 12 + b % 12),
                    (int64_t)pick(10000, 2000000), created),
          "budget");
    int n = pick(2, 6);
    for (int k = 0; k < n; ++k) {
      const auto& cat =
          pick(0, 1) ? bank[pick(0, int(bank.size()) - 1)] : card[pick(0, int(card.size()) - 1)];
      check(c.execute("INSERT OR IGNORE INTO budget_categories VALUES (?1, ?2, ?3)", id,
                      cat.product, cat.id),
            "budget category");
    }
  }
  check(c.batch("COMMIT"), "commit");
  return cats;
}

std::vector<double> time_calls(int runs, const std::string& month) {
  std::vector<double> ms;
  dispatch::CommandContext ctx;
  for (int i = 0; i < runs; ++i) {
    dispatch::Reply reply;
    auto t0 = std::chrono::steady_clock::now();
    dispatch::dispatch_command(dispatch::command_table(), "get_budgets",
                               dispatch::Payload{dispatch::Json{{"month", month}}}, ctx,
                               [&](dispatch::Reply r) { reply = std::move(r); });
    auto t1 = std::chrono::steady_clock::now();
    if (!reply.ok) {
      std::fprintf(stderr, "get_budgets: %s\n", reply.body.c_str());
      std::exit(1);
    }
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms;
}

void report(const char* what, const std::vector<double>& ms) {
  std::printf("%s: min %.2f ms, median %.2f ms, p90 %.2f ms (%zu runs)\n", what, ms.front(),
              ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  setenv("TZ", "America/Sao_Paulo", 0);
  tzset();
  clock::set_start(*clock::parse_rfc3339("2026-06-15T12:00:00-03:00"));

  char tmpl[] = "/tmp/morva-bench-budgets-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::filesystem::path dir = tmpl;
  db::set_data_dir(dir);
  {
    auto c = check(db::prepare_startup_database(), "start-up");
    generate(c);
  }
  const std::string month = month_text(kMonths - 1);
  report("get_budgets, 50 budgets of the month", time_calls(runs, month));
  {
    auto c = check(db::open_connection(), "open");
    check(c.execute("UPDATE budgets SET month = ?1", month), "move budgets");
  }
  report("get_budgets, all 600 budgets in one month", time_calls(std::max(runs / 10, 5), month));
  std::filesystem::remove_all(dir);
  return 0;
}
