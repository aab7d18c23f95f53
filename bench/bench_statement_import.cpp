// A 5,000-line bank statement against one account of a reference set:
// conciliate_ofx_transactions, then import_ofx_transactions of every line,
// end to end through the dispatcher. The lines are new to the account (their
// own bank ids, amounts the account does not hold), so every one is written;
// after each timed import its rows are deleted and the ledger settled again,
// untimed.
//
// usage: bench_statement_import [runs [heavy|stress]]   (default 10 runs, heavy)
#include <cstdio>
#include <string>
#include <vector>

#include "commands/transactions/ledger.hpp"
#include "dataset.hpp"
#include "harness.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"
#include "timing.hpp"

using namespace morva;

using bench::check;
using Json = dispatch::Json;

namespace {

constexpr int kLines = 5000;

const char* const kTexts[] = {"PIX ENVIADO JOAO DA SILVA", "COMPRA CARTAO DEBITO PADARIA",
                              "PAGAMENTO BOLETO ENERGIA",  "PIX RECEBIDO MARIA",
                              "TARIFA PACOTE SERVICOS",    "SAQUE 24H",
                              "TED RECEBIDA EMPRESA",      "DEBITO AUTOMATICO SEGURO"};

// Lines over the 180 days before today, amounts with odd cents the set does
// not use, so the score finds nothing to claim.
Json statement_lines(const std::string& account, int run) {
  auto today = check(dates::parse(clock::today()), "today");
  Json lines = Json::array();
  for (int i = 0; i < kLines; ++i) {
    const bool income = i % 4 == 0;
    const double reais = double(1 + (i * 37) % 2000) + 0.01 * double(1 + (i % 49) * 2);
    lines.push_back({{"account_id", account},
                     {"type", income ? "income" : "expense"},
                     {"amount", income ? reais : -reais},
                     {"date", dates::format(dates::add_days(today, -(i % 180)))},
                     {"description", std::string(kTexts[i % 8]) + " " + std::to_string(i)},
                     {"fitid", "bench-" + std::to_string(run) + "-" + std::to_string(i)}});
  }
  return lines;
}

// The conciliation's shape of the same lines.
Json conciliation_lines(const Json& lines) {
  Json out = Json::array();
  for (const auto& l : lines)
    out.push_back({{"fitid", l["fitid"]},
                   {"date", l["date"]},
                   {"amount", l["amount"]},
                   {"description", l["description"]}});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = bench::runs_argument(argc, argv, 10);
  auto scratch = bench::create_named_set("import", argc, argv);

  bench::CommandSession session;
  auto& c = session.connection();
  auto& ctx = session.ctx;

  // The bank account holding the most rows.
  const auto account =
      check(c.query_one("SELECT a.id FROM accounts a JOIN transactions t ON t.account_id = a.id "
                        "WHERE a.type = 'checking' GROUP BY a.id ORDER BY COUNT(*) DESC LIMIT 1",
                        [](const db::Row& r) { return r.text(0); }),
            "account");
  const auto held = check(c.query_one(
                              "SELECT COUNT(*) FROM transactions WHERE account_id = ?1",
                              [](const db::Row& r) { return r.i64(0); }, account),
                          "count");
  std::printf("account %s holds %lld rows\n", account.c_str(), (long long)held);

  std::vector<double> conciliate_ms;
  std::vector<double> import_ms;
  for (int i = 0; i < runs + 1; ++i) {  // the first run warms up
    const Json lines = statement_lines(account, i);
    const Json flags_args = {{"accountId", account}, {"transactions", conciliation_lines(lines)}};
    bench::Stopwatch cw;
    auto flags = bench::call_command(ctx, "conciliate_ofx_transactions", flags_args);
    const double conciliate = cw.ms();
    if (!flags.ok) {
      std::printf("conciliate_ofx_transactions: %s\n", flags.body.c_str());
      return 1;
    }

    const Json args = {{"transactions", lines}};
    bench::Stopwatch sw;
    auto reply = bench::call_command(ctx, "import_ofx_transactions", args);
    const double import = sw.ms();
    if (!reply.ok) {
      std::printf("import_ofx_transactions: %s\n", reply.body.c_str());
      return 1;
    }
    const auto answer = Json::parse(reply.body);
    if (answer["inserted"] != kLines) {
      std::printf("import_ofx_transactions wrote %s of %d lines\n",
                  answer["inserted"].dump().c_str(), kLines);
      return 1;
    }
    if (i > 0) {
      conciliate_ms.push_back(conciliate);
      import_ms.push_back(import);
    }
    check(c.execute("DELETE FROM transactions WHERE fitid LIKE 'bench-%'"), "undo import");
    check(transactions::settle_ledger(c), "settle");
  }
  bench::print_stats("conciliate_ofx_transactions (5,000 lines)", bench::stats_of(conciliate_ms),
                     "");
  bench::print_stats("import_ofx_transactions (5,000 lines)", bench::stats_of(import_ms),
                     "<= 500 ms");

  session.close();
  scratch.finish();
  return 0;
}
