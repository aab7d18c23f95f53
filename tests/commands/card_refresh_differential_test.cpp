// Card command streams through the dispatcher on two files: one lets the
// card housekeeping visit only what writes marked, the other is sent over
// everything before every command. After each command both files must hold
// the same rows. The clock moves hours to days between commands, so
// purchases come due, invoices close and recurring purchases continue.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <tuple>

#include "app/database_startup.hpp"
#include "command_calls.hpp"
#include "commands/cards/card_refresh.hpp"
#include "db/connection.hpp"
#include "dispatch/app_state.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"
#include "table_rows.hpp"

namespace morva::testing {
namespace {

using db::Connection;

std::vector<std::string> column(Connection& c, const std::string& sql) {
  auto r = c.query_all(sql, [](const db::Row& row) { return row.text(0); });
  EXPECT_TRUE(r) << sql;
  return r ? *r : std::vector<std::string>{};
}

class CardRefreshStreams : public ::testing::Test, protected CommandCalls {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/morva-card-diff-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    clock::hold(*clock::parse_rfc3339("2025-03-10T12:00:00-03:00"));
    int n = 0;
    for (const char* side : {"marked", "full"}) {
      use(side);
      auto startup = app::prepare_startup_database();
      ASSERT_TRUE(startup);
      // The asynchronous payment commands work on each file's start-up connection.
      states_[n++].connection = std::move(*startup);
      auto c = db::open_connection();
      ASSERT_TRUE(c);
      ASSERT_TRUE(
          c->batch("INSERT INTO accounts (id, name, type, created_at, updated_at) VALUES "
                   "('A', 'Conta', 'checking', 't', 't'), ('B', 'Poupança', 'savings', 't', 't')"));
    }
  }
  void TearDown() override {
    app_state = nullptr;
    for (auto& state : states_) state.connection = db::Connection();
    ids::set_source({});
    db::set_data_dir({});
    clock::reset();
    std::filesystem::remove_all(dir_);
  }
  void use(const std::string& side) { db::set_data_dir(dir_ / side); }
  Connection open(const std::string& side) {
    use(side);
    return std::move(*db::open_connection());
  }
  std::filesystem::path dir_;
  AppState states_[2];
};

const char* kTables[] = {"cards",        "card_invoices", "card_transactions",
                         "transactions", "accounts",      "invoice_payments"};

TEST_F(CardRefreshStreams, MarkedVisitsMatchVisitingEverythingAfterEveryCommand) {
  int skipped_seen = 0, continued_seen = 0, reopened_seen = 0, rested_seen = 0;
  int paid_early_seen = 0, adopted_seen = 0, meals_kept_seen = 0, credit_debits_seen = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto t = *clock::parse_rfc3339("2025-03-10T12:00:00-03:00");
    for (const char* side : {"marked", "full"}) {
      auto c = open(side);
      ASSERT_TRUE(c.batch(
          "DELETE FROM invoice_payments; DELETE FROM transactions; DELETE FROM card_transactions; "
          "DELETE FROM card_invoices; DELETE FROM cards; DELETE FROM accounts WHERE type = "
          "'credit_card'; DELETE FROM card_refresh_marks;"));
    }
    for (int step = 0; step < 80; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      t += std::chrono::hours(2 + pick(60));
      clock::hold(t);
      auto probe = open("marked");
      auto cards = column(probe, "SELECT id FROM cards ORDER BY id");
      auto purchases = column(probe, "SELECT id FROM card_transactions ORDER BY id");
      auto invoices = column(probe, "SELECT id FROM card_invoices ORDER BY id");
      auto credits = column(
          probe,
          "SELECT id FROM transactions WHERE notes LIKE 'CARD_INVOICE_CREDIT:%' ORDER BY id");
      auto card_credits =
          column(probe, "SELECT id FROM card_transactions WHERE amount_cents < 0 ORDER BY id");
      auto expenses =
          column(probe,
                 "SELECT id FROM transactions WHERE account_id = 'A' AND type = 'expense' AND "
                 "description <> 'Restaurante' ORDER BY id");
      // Invoices owing their whole total, with one of their purchases.
      auto dues = probe.query_all(
          "SELECT ci.due_date, ci.total_cents, k.name, ct.id, ct.status FROM card_invoices ci "
          "JOIN cards k ON k.id = ci.card_id JOIN card_transactions ct ON ct.invoice_id = ci.id "
          "WHERE ci.total_cents > 0 AND ci.status <> 'paid' AND k.linked_account_id = 'A' "
          "AND NOT EXISTS (SELECT 1 FROM transactions t WHERE t.notes = "
          "'CARD_INVOICE_CREDIT:' || ci.id) AND ct.rowid = (SELECT MIN(rowid) FROM "
          "card_transactions WHERE invoice_id = ci.id) ORDER BY ci.id",
          [](const db::Row& r) {
            return std::tuple{r.text(0), r.i64(1), r.text(2), r.text(3), r.text(4)};
          });
      auto date = [&] {
        auto d = std::chrono::floor<std::chrono::days>(t - std::chrono::hours(3)) +
                 std::chrono::days(pick(90) - 60);
        std::chrono::year_month_day ymd(d);
        char out[16];
        std::snprintf(out, sizeof out, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                      unsigned(ymd.day()));
        return std::string(out);
      };
      auto one_of = [&](const std::vector<std::string>& v) { return v[pick(int(v.size()))]; };
      const char* statuses[] = {"pending", "reconciled"};
      const char* scopes[] = {"single", "future", "all"};
      std::string name, follow_name;
      Json args, follow_args;
      int kind = cards.empty() ? 0 : purchases.empty() ? 1 : pick(27);
      switch (kind) {
        case 0:
          name = "create_card";
          args = {{"input",
                   {{"name", "Cartão " + std::to_string(step)},
                    {"last_four", "1234"},
                    {"brand", "visa"},
                    {"color", "#123456"},
                    {"credit_limit_cents", 900000},
                    {"closing_day", 1 + pick(28)},
                    {"due_day", 1 + pick(28)},
                    {"linked_account_id", pick(4) ? Json("A") : Json(nullptr)}}}};
          break;
        case 1:
        case 2:
        case 3:
        case 4: {
          name = "create_card_transaction";
          Json in = {{"card_id", one_of(cards)},
                     {"description", "Compra " + std::to_string(step)},
                     {"category", "card-other"},
                     {"amount_cents", (pick(8) == 0 ? -1 : 1) * (500 + pick(90000))},
                     {"date", date()}};
          if (pick(3) == 0) in["status"] = statuses[pick(2)];
          if (int shape = pick(4); shape == 0) {
            // Recurring purchases come through the batch command.
            name = "create_card_transactions_batch";
            in["recurrence_months"] = 1 + pick(2);
            args = {{"inputs", Json::array({in})}};
          } else {
            if (shape == 1) in["installment_total"] = 2 + pick(5);
            args = {{"input", in}};
          }
          break;
        }
        case 5:
          name = "update_card_transaction";
          args = {{"input",
                   {{"id", one_of(purchases)},
                    {"description", "Editada"},
                    {"category", "card-other"},
                    {"amount_cents", 100 + pick(50000)},
                    {"date", date()},
                    {"scope", scopes[pick(3)]}}}};
          if (pick(3) == 0) args["input"]["status"] = statuses[pick(2)];
          break;
        case 6:
          name = "delete_card_transaction_scope";
          args = {{"id", one_of(purchases)}, {"scope", scopes[pick(3)]}};
          break;
        case 7:
          name = "update_card_transaction_status";
          args = {{"id", one_of(purchases)}, {"status", statuses[pick(2)]}};
          break;
        case 8:
          name = "toggle_card_transaction_reconciliation";
          args = {{"id", one_of(purchases)}};
          break;
        case 9:
          if (invoices.empty()) continue;
          name = pick(2) ? "close_invoice" : "reopen_invoice";
          args = {{"invoiceId", one_of(invoices)}};
          break;
        case 10:
        case 11: {
          if (invoices.empty()) continue;
          name = "pay_invoice";
          args = {{"input",
                   {{"invoice_id", one_of(invoices)},
                    {"account_id", "A"},
                    {"amount_cents", 100 + pick(60000)}}}};
          break;
        }
        case 12:
          // A credit row changed on the bank side: a paid invoice may owe again.
          if (credits.empty()) continue;
          if (pick(2)) {
            name = "delete_transaction";
            args = {{"id", one_of(credits)}};
          } else {
            name = "update_transactions_status_batch";
            args = {{"ids", Json::array({one_of(credits)})}, {"status", "pending"}};
          }
          break;
        case 14:
          // New closing and due days: open invoices may now be due to close.
          name = "update_card";
          args = {{"input",
                   {{"id", one_of(cards)},
                    {"name", "Cartão editado"},
                    {"last_four", "4321"},
                    {"brand", "visa"},
                    {"color", "#654321"},
                    {"credit_limit_cents", 900000},
                    {"closing_day", 1 + pick(28)},
                    {"due_day", 1 + pick(28)},
                    {"linked_account_id", "A"}}}};
          break;
        case 15:
        case 16:
          // A payment as a transfer pair, dated around today.
          if (invoices.empty()) continue;
          name = "create_invoice_payment";
          args = {{"invoiceId", one_of(invoices)},
                  {"accountId", pick(3) ? "A" : "B"},
                  {"amountCents", 100 + pick(60000)},
                  {"date", date()}};
          break;
        case 17:
          // A bank expense taken as a payment, by hand or as the pair's sending row.
          if (invoices.empty() || expenses.empty()) continue;
          name = pick(2) ? "link_invoice_payment" : "reconcile_invoice_payment_transaction";
          args = {{"invoiceId", one_of(invoices)}, {"transactionId", one_of(expenses)}};
          break;
        case 18: {
          // An expense of what an invoice owes on its due date, then a write
          // to the invoice that keeps its scheduled payment in step: a meal
          // stays a meal, the user's own payment is taken as the payment.
          if (!dues || dues->empty()) continue;
          const auto& [due, total, card_name, purchase, purchase_status] =
              (*dues)[pick(int(dues->size()))];
          const int which = pick(3);
          name = "create_transaction";
          args = {{"input",
                   {{"account_id", "A"},
                    {"transaction_type", "expense"},
                    {"amount_cents", total},
                    {"description", which == 0   ? std::string("Restaurante")
                                    : which == 1 ? std::string("Pagamento fatura")
                                                 : "Boleto " + card_name},
                    {"category", which == 0 ? "cat-food" : "cat-other"},
                    {"date", due},
                    {"status", pick(2) ? "confirmed" : "pending"}}}};
          follow_name = "update_card_transaction_status";
          follow_args = {{"id", purchase}, {"status", purchase_status}};
          break;
        }
        case 23:
          // The main view's start: only due dates that change are written.
          name = "fix_invoice_due_dates";
          args = Json::object();
          break;
        case 24: {
          // A purchase from another device, filed or not yet in an invoice.
          name = "apply_synced_card_transaction";
          Json in = {{"id", "synced-" + std::to_string(step)},
                     {"card_id", one_of(cards)},
                     {"description", "Sincronizada"},
                     {"category", "card-other"},
                     {"amount_cents", 500 + pick(40000)},
                     {"date", date()},
                     {"status", statuses[pick(2)]}};
          in["invoice_id"] = invoices.empty() || pick(2) ? Json(nullptr) : Json(one_of(invoices));
          args = {{"input", in}};
          break;
        }
        case 25: {
          // An invoice from another device, open, for a month that may have closed.
          name = "apply_synced_card_invoice";
          const std::string when = date();
          args = {{"input",
                   {{"id", "synced-invoice-" + std::to_string(step)},
                    {"card_id", one_of(cards)},
                    {"reference_month", when.substr(0, 7)},
                    {"status", "open"},
                    {"total_cents", pick(3) ? 1000 + pick(50000) : 0},
                    {"due_date", when}}}};
          break;
        }
        case 26:
          // A credit row for an invoice from another device.
          if (invoices.empty()) continue;
          name = "upsert_transaction";
          args = {{"payload",
                   {{"id", "synced-credit-" + std::to_string(step)},
                    {"account_id", "A"},
                    {"type", "income"},
                    {"amount_cents", 100 + pick(60000)},
                    {"description", "Crédito da fatura"},
                    {"date", date()},
                    {"notes", "CARD_INVOICE_CREDIT:" + one_of(invoices)},
                    {"status", pick(3) ? "confirmed" : "pending"}}}};
          break;
        case 13:
          if (cards.empty()) continue;
          name = pick(4) ? "get_card_invoices" : "delete_card";
          args =
              name == "delete_card" ? Json{{"id", one_of(cards)}} : Json{{"cardId", one_of(cards)}};
          break;
        default:
          name = pick(2) ? "get_all_cards_metrics" : "get_all_card_transactions";
          args = Json::object();
          // In one of the read slots, with the same draw: a card credit paid
          // from the bank, by a new debit today or by an expense already
          // there (perhaps an invoice's payment, then refused).
          if (kind == 22 && !card_credits.empty()) {
            const bool existing = name == "get_all_cards_metrics" && !expenses.empty();
            args = {{"cardTransactionId", card_credits[step % card_credits.size()]}};
            if (existing) {
              args["transactionId"] = expenses[step % expenses.size()];
            } else {
              args["accountId"] = "A";
              args["date"] = clock::today();
            }
            name = "link_card_credit_payment";
          }
      }
      // Each command on both files, then the same read on both: after a
      // read the marked file is at rest, so a write the marks miss shows up
      // in the read that follows it on the same day.
      auto run_both = [&](const std::string& cmd, const Json& cmd_args, const char* tag) {
        SCOPED_TRACE(std::string(tag) + " " + cmd + " " + cmd_args.dump());
        dispatch::Reply replies[2];
        for (int side = 0; side < 2; ++side) {
          if (side) {
            auto c = open("full");
            ASSERT_TRUE(c.batch(
                "INSERT OR REPLACE INTO card_refresh_marks (kind, key) VALUES ('all', '')"));
          }
          use(side ? "full" : "marked");
          app_state = &states_[side];
          int n = 0;
          ids::set_source([&, prefix = std::to_string(seed) + "-" + std::to_string(step) + "-" +
                                       tag + "-"] { return prefix + std::to_string(++n); });
          replies[side] = call(cmd, cmd_args);
        }
        ASSERT_EQ(replies[0].ok, replies[1].ok) << replies[0].body << " / " << replies[1].body;
        ASSERT_EQ(replies[0].body, replies[1].body);
        auto marked = open("marked"), full = open("full");
        for (const char* table : kTables)
          ASSERT_EQ(rows_sorted(marked, table), rows_sorted(full, table)) << table;
      };
      const Json no_args = Json::object();
      if (pick(4)) ASSERT_NO_FATAL_FAILURE(run_both("get_all_cards_metrics", no_args, "before"));
      rested_seen += *probe.query_one(
          "SELECT COUNT(*) = 1 AND MAX(kind = 'day' AND key = ?1) = 1 FROM card_refresh_marks",
          [](const db::Row& r) { return r.i64(0); }, clock::today());
      ASSERT_NO_FATAL_FAILURE(run_both(name, args, "command"));
      if (!follow_name.empty())
        ASSERT_NO_FATAL_FAILURE(run_both(follow_name, follow_args, "follow"));
      ASSERT_NO_FATAL_FAILURE(run_both("get_all_cards_metrics", no_args, "after"));
      auto marked = open("marked");
      if (name == "link_card_credit_payment")
        credit_debits_seen += *marked.query_one(
            "SELECT COUNT(*) > 0 FROM transactions WHERE notes = 'CARD_ACCOUNT_CREDIT:' || ?1",
            [](const db::Row& r) { return r.i64(0); },
            args["cardTransactionId"].get<std::string>());
      const auto pending_marks = *marked.query_one(
          "SELECT COUNT(*) FROM card_refresh_marks WHERE kind IN ('group', 'invoice')",
          [](const db::Row& r) { return r.i64(0); });
      if (pending_marks <= 1) ++skipped_seen;
      if (name.starts_with("get_") &&
          column(marked, "SELECT id FROM card_transactions ORDER BY id").size() > purchases.size())
        ++continued_seen;
      // Paid in full before closing; an expense taken as the payment, and a
      // meal on a due date left alone.
      paid_early_seen += *marked.query_one(
          "SELECT EXISTS (SELECT 1 FROM card_invoices WHERE status = 'paid' AND closed_at IS NULL "
          "AND total_cents > 0)",
          [](const db::Row& r) { return r.i64(0); });
      adopted_seen += *marked.query_one(
          "SELECT EXISTS (SELECT 1 FROM transactions WHERE description = 'Pagamento fatura' AND "
          "notes LIKE 'CARD_INVOICE_PAYMENT:%' AND type = 'expense')",
          [](const db::Row& r) { return r.i64(0); });
      meals_kept_seen += *marked.query_one(
          "SELECT EXISTS (SELECT 1 FROM transactions WHERE description = 'Restaurante')",
          [](const db::Row& r) { return r.i64(0); });
      ASSERT_EQ(*marked.query_one("SELECT COUNT(*) FROM transactions WHERE description = "
                                  "'Restaurante' AND (notes IS NOT NULL OR category <> 'cat-food')",
                                  [](const db::Row& r) { return r.i64(0); }),
                0)
          << "a meal taken as an invoice payment";
      if (name == "delete_transaction" || name == "update_transactions_status_batch")
        reopened_seen +=
            *marked.query_one(
                "SELECT COUNT(*) FROM card_invoices WHERE status != 'paid' AND paid_at IS NULL AND "
                "closed_at IS NOT NULL",
                [](const db::Row& r) { return r.i64(0); }) > 0;
    }
  }
  // The streams reach the quiet state (commands finding the housekeeping at
  // rest among them), the continuation of recurring purchases from a read,
  // invoices owing again after a bank-side change, and card credits linked
  // to the bank rows that paid them.
  EXPECT_GT(skipped_seen, 100);
  EXPECT_GT(rested_seen, 300);
  EXPECT_GT(continued_seen, 5);
  EXPECT_GT(reopened_seen, 3);
  EXPECT_GT(paid_early_seen, 10);
  EXPECT_GT(adopted_seen, 10);
  EXPECT_GT(meals_kept_seen, 10);
  EXPECT_GT(credit_debits_seen, 10);
}

// A file without marks (their setup failed) gets every run over everything:
// a write made there without marks is still seen.
TEST_F(CardRefreshStreams, WithoutMarksEveryRunVisitsEverything) {
  use("marked");
  auto card = ok("create_card", {{"input",
                                  {{"name", "Nu"},
                                   {"last_four", "1234"},
                                   {"brand", "visa"},
                                   {"color", "#123456"},
                                   {"credit_limit_cents", 900000},
                                   {"closing_day", 20},
                                   {"due_day", 28},
                                   {"linked_account_id", "A"}}}});
  ok("create_card_transactions_batch", {{"inputs",
                                         {{{"card_id", card["id"]},
                                           {"description", "Streaming"},
                                           {"category", "card-other"},
                                           {"amount_cents", 3990},
                                           {"date", "2025-03-05"},
                                           {"recurrence_months", 1}}}}});
  auto c = open("marked");
  auto count = [&] {
    return *c.query_one("SELECT COUNT(*) FROM card_transactions",
                        [](const db::Row& r) { return r.i64(0); });
  };
  const auto before = count();
  // Another program writes without the marks: the housekeeping must still
  // see the group once marks are unreadable.
  ASSERT_TRUE(c.batch(
      "SELECT 1;" +
      *c.query_one(
          "SELECT group_concat('DROP TRIGGER ' || name, ';') FROM sqlite_master WHERE type = "
          "'trigger' AND name LIKE 'card_refresh_mark%'",
          [](const db::Row& r) { return r.text(0); }) +
      ";DROP TABLE card_refresh_marks;"
      "UPDATE card_transactions SET status = 'reconciled';"));
  ASSERT_TRUE(cards::refresh_card_state(c));
  EXPECT_EQ(count(), before + 1);
}

}  // namespace
}  // namespace morva::testing
