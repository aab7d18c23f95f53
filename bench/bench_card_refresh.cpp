// Card housekeeping with nothing to do on a heavy-sized data set: 8 cards,
// 40,000 purchases over 10 years of invoices (with installment and
// recurring groups), 25 accounts and 50,000 bank rows. The set is written
// straight into a schema made by the real start-up, brought to rest with a
// few refresh runs, then `refresh_card_state` is timed.
//
// usage: bench_card_refresh [runs [keep]]   (prints min / median / p90 in ms;
// "keep" leaves the database file for inspection)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "commands/cards/card_refresh.hpp"
#include "commands/cards/invoice_rules.hpp"
#include "db/connection.hpp"
#include "db/startup.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"

using namespace morva;

namespace {

constexpr int kCards = 8;
constexpr int kPurchases = 40000;
constexpr int kMonths = 120;
constexpr int kAccounts = 25;
constexpr int kBankRows = 50000;
constexpr int kRecurringPerCard = 6;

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

std::string month_text(int y, int m) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
  return buf;
}

std::string date_text(int y, int m, int d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

void generate(db::Connection& c) {
  std::mt19937_64 rng(20260615);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::string created = clock::now_rfc3339();
  const int end_year = 2026, end_month = 6;  // today is 2026-06-15
  // Month index 0 is ten years back; months past kMonths are future invoices.
  auto month_of = [&](int idx, int& y, int& m) {
    int total = end_year * 12 + (end_month - 1) - (kMonths - 1) + idx;
    y = total / 12;
    m = total % 12 + 1;
  };

  check(c.batch("BEGIN"), "begin");
  for (int a = 0; a < kAccounts; ++a) {
    const char* type = a < 17 ? "checking" : (a < 22 ? "savings" : "credit_card");
    check(c.execute("INSERT INTO accounts (id, name, type, balance_cents, is_active, created_at, "
                    "updated_at) VALUES (?1, ?2, ?3, 0, 1, ?4, ?4)",
                    "acc-" + std::to_string(a), "Conta " + std::to_string(a), type, created),
          "account");
  }
  for (int k = 0; k < kCards; ++k) {
    std::optional<std::string> linked;
    if (k != 7) linked = "acc-" + std::to_string(k % 17);
    check(c.execute("INSERT INTO cards (id, name, brand, color, credit_limit_cents, closing_day, "
                    "due_day, created_at, linked_account_id, credit_card_account_id) VALUES "
                    "(?1, ?2, 'visa', '#a3e635', 1000000, ?3, ?4, ?5, ?6, ?7)",
                    "card-" + std::to_string(k), "Cartao " + std::to_string(k), 1 + k * 4,
                    (k * 4 + 10) % 28 + 1, created, linked, "acc-" + std::to_string(22 + k % 3)),
          "card");
  }

  // Invoices: ten years back plus twelve ahead for future installments.
  std::vector<std::vector<std::string>> invoice_ids(kCards);
  for (int k = 0; k < kCards; ++k) {
    for (int i = 0; i < kMonths + 12; ++i) {
      int y, m;
      month_of(i, y, m);
      invoice_ids[k].push_back(check(
          cards::find_or_create_invoice(c, "card-" + std::to_string(k), month_text(y, m), created),
          "invoice"));
    }
  }

  int n = 0;
  auto add_purchase = [&](int k, int idx, int64_t amount, int day, const std::string& group,
                          int inst, int inst_total, int recurrence) {
    int y, m;
    month_of(idx, y, m);
    std::string date = date_text(y, m, day);
    const char* status = date <= "2026-06-15" ? "reconciled" : "pending";
    check(
        c.execute("INSERT INTO card_transactions (id, card_id, invoice_id, description, "
                  "category, amount_cents, date, installment_current, installment_total, "
                  "status, created_at, installment_group_id, recurrence_months) VALUES "
                  "(?1, ?2, ?3, ?4, 'Mercado', ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                  "ct-" + std::to_string(++n), "card-" + std::to_string(k), invoice_ids[k][idx],
                  "Compra " + std::to_string(n), amount, date, inst, inst_total, status, created,
                  group.empty() ? std::optional<std::string>() : std::optional<std::string>(group),
                  recurrence),
        "purchase");
  };

  // Recurring monthly groups, running up to the current month.
  for (int k = 0; k < kCards; ++k)
    for (int g = 0; g < kRecurringPerCard; ++g) {
      std::string group = "rec-" + std::to_string(k) + "-" + std::to_string(g);
      for (int i = pick(0, 60); i < kMonths; ++i)
        add_purchase(k, i, 1990 + g * 1000, 1 + g * 4, group, 1, 1, 1);
    }
  // Installment purchases and single purchases (a few credits) for the rest.
  int groups = 0;
  while (n < kPurchases) {
    int k = pick(0, kCards - 1);
    int idx = pick(0, kMonths - 1);
    if (pick(0, 9) == 0) {
      int total = pick(2, 12);
      std::string group = "inst-" + std::to_string(++groups);
      int64_t amount = pick(1000, 50000);
      int day = pick(1, 28);
      for (int i = 0; i < total && n < kPurchases; ++i)
        add_purchase(k, idx + i, amount, day, group, i + 1, total, 0);
    } else {
      int64_t amount = pick(0, 19) == 0 ? -pick(500, 20000) : pick(500, 80000);
      add_purchase(k, idx, amount, pick(1, 28), "", 1, 1, 0);
    }
  }
  check(c.execute("UPDATE card_invoices SET total_cents = (SELECT COALESCE(SUM(amount_cents), 0) "
                  "FROM card_transactions WHERE invoice_id = card_invoices.id), "
                  "advance_payment_cents = (SELECT COALESCE(SUM(-amount_cents), 0) FROM "
                  "card_transactions WHERE invoice_id = card_invoices.id AND amount_cents < 0)"),
        "totals");

  // Every invoice due more than two months ago is paid by a credit in the card account.
  int64_t credits = 0;
  for (int k = 0; k < kCards; ++k)
    for (int i = 0; i < kMonths - 2; ++i) {
      int y, m;
      month_of(i, y, m);
      check(c.execute("INSERT INTO transactions (id, account_id, type, amount_cents, description, "
                      "category, date, notes, created_at, status) SELECT ?1, ?2, 'income', "
                      "total_cents, 'Pagamento fatura', 'Cartao de Credito', ?3, ?4, ?5, "
                      "'confirmed' FROM card_invoices WHERE id = ?6",
                      "credit-" + std::to_string(++credits), "acc-" + std::to_string(22 + k % 3),
                      date_text(y, m, 20), cards::invoice_credit_tag(invoice_ids[k][i]), created,
                      invoice_ids[k][i]),
            "credit");
    }
  // Ordinary bank rows.
  for (int t = 0; t < kBankRows; ++t) {
    int y, m;
    month_of(pick(0, kMonths - 1), y, m);
    bool income = pick(0, 3) == 0;
    check(c.execute("INSERT INTO transactions (id, account_id, type, amount_cents, description, "
                    "category, date, created_at, status) VALUES (?1, ?2, ?3, ?4, 'Lancamento', "
                    "'cat-other', ?5, ?6, 'confirmed')",
                    "tx-" + std::to_string(t), "acc-" + std::to_string(pick(0, 21)),
                    income ? "income" : "expense", (int64_t)pick(100, 500000),
                    date_text(y, m, pick(1, 28)), created),
          "bank row");
  }
  check(c.batch("COMMIT"), "commit");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  setenv("TZ", "America/Sao_Paulo", 0);
  tzset();
  clock::set_start(*clock::parse_rfc3339("2026-06-15T12:00:00-03:00"));

  char tmpl[] = "/tmp/morva-bench-cards-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::filesystem::path dir = tmpl;
  db::set_data_dir(dir);
  check(db::prepare_startup_database(), "start-up");
  auto c = check(db::open_connection(), "open");
  generate(c);

  // Bring the set to rest: the first runs close, settle and schedule.
  int settle_runs = 0;
  for (;;) {
    int before = sqlite3_total_changes(c.handle());
    check(cards::refresh_card_state(c), "refresh");
    ++settle_runs;
    if (sqlite3_total_changes(c.handle()) == before) break;
    if (settle_runs > 200) {
      std::fprintf(stderr, "refresh never came to rest\n");
      return 1;
    }
  }

  int before = sqlite3_total_changes(c.handle());
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    check(cards::refresh_card_state(c), "refresh");
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  bool quiet = sqlite3_total_changes(c.handle()) == before;
  std::sort(ms.begin(), ms.end());
  auto count = [&](const char* sql) {
    return check(c.query_one(sql, [](const db::Row& r) { return r.i64(0); }), "count");
  };
  std::printf(
      "refresh_card_state, nothing to do: %d runs, min %.2f ms, median %.2f ms, "
      "p90 %.2f ms (target <= 20 ms)%s\n",
      runs, ms.front(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], quiet ? "" : "  [WROTE ROWS]");
  std::printf(
      "set: %lld purchases, %lld invoices (%lld paid, %lld closed, %lld open), "
      "%lld bank rows, %lld scheduled payments; %d runs to rest\n",
      (long long)count("SELECT COUNT(*) FROM card_transactions"),
      (long long)count("SELECT COUNT(*) FROM card_invoices"),
      (long long)count("SELECT COUNT(*) FROM card_invoices WHERE status = 'paid'"),
      (long long)count("SELECT COUNT(*) FROM card_invoices WHERE status = 'closed'"),
      (long long)count("SELECT COUNT(*) FROM card_invoices WHERE status = 'open'"),
      (long long)count("SELECT COUNT(*) FROM transactions"),
      (long long)count("SELECT COUNT(*) FROM transactions WHERE notes LIKE "
                       "'CARD_INVOICE_PAYMENT:%' AND status = 'pending'"),
      settle_runs);
  c = db::Connection();
  if (argc > 2 && std::string(argv[2]) == "keep")
    std::printf("kept: %s\n", db::database_path().c_str());
  else
    std::filesystem::remove_all(dir);
  return quiet ? 0 : 1;
}
