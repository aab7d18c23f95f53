// Every writer of bank rows, card purchases, invoices and payments refuses a
// date that is not a real day, and every synced document refuses money beyond
// the bound, before anything is written: the whole database is the same
// after each refusal.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>

#include "invoice_payment_fixture.hpp"

namespace morva::testing {
namespace {

using dispatch::Json;

constexpr int64_t kBound = 1'000'000'000'000;
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
// This value has no positive counterpart in 64 bits, so a bound check that negates or takes the
// absolute value first would overflow on it.
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

// Adds a full before-and-after comparison to the invoice payment fixture. A test takes one
// whole_database snapshot, sends bad values through a table of Writer entries and expects the
// snapshot to be unchanged after each refusal; cell then reads back what accepted writes stored.
class WriterRefusals : public InvoicePaymentTest {
 protected:
  // Every row of every table, and the file header's mark.
  std::map<std::string, std::vector<std::string>> whole_database() {
    std::map<std::string, std::vector<std::string>> out;
    std::vector<std::string> tables;
    // Table names come from the schema, so a newly added table is covered without a change here.
    // EXPECT is used because ASSERT cannot return from a function that has a result.
    auto r = conn.for_each("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                           [&](const db::Row& row) { tables.push_back(row.text(0)); });
    EXPECT_TRUE(r) << r.error().text;
    for (const auto& t : tables) {
      auto rows =
          conn.for_each("SELECT * FROM \"" + t + "\" ORDER BY rowid", [&](const db::Row& row) {
            // The tables differ in width, so the raw statement is asked for its column count
            // instead of naming columns.
            sqlite3_stmt* st = row.raw();
            std::string line;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
              const unsigned char* v = sqlite3_column_text(st, i);
              // SQL NULL arrives as a null pointer and must not be appended as such. A row of 1,
              // NULL and 'a' becomes "1|NULL|a|".
              line += v ? reinterpret_cast<const char*>(v) : "NULL";
              line += '|';
            }
            // A table without rows gets no entry, so its first inserted row still makes two
            // snapshots differ.
            out[t].push_back(line);
          });
      EXPECT_TRUE(rows) << t << ": " << rows.error().text;
    }
    // The version mark lives in the file header, not in a table, and would otherwise go unnoticed.
    out["user_version"] = {std::to_string(count("PRAGMA user_version"))};
    return out;
  }

  std::string cell(const std::string& table, const std::string& id, const std::string& expr) {
    // The expression is pasted in as SQL, so it can be more than a column name.
    return text("SELECT " + expr + " FROM " + table + " WHERE id = '" + id + "'");
  }

  // One way into the database: the command, a builder that puts a single value into otherwise
  // complete arguments, and the error text expected. Keeping the value apart lets one entry run
  // with many values.
  struct Writer {
    std::string command;
    std::function<Json(const Json&)> args;  // the arguments carrying one value
    std::string refusal;
  };
};

// Texts that are not a real "YYYY-MM-DD" day once trimmed.
const std::vector<Json> kBadDays = {
    "",
    "   ",
    "1",
    "garbage",
    "2026-02-31",
    "2025-02-29",
    "2026-2-3",
    "31/12/2026",
    "2026-13-01",
    "2026-01-00",
    "20260203",
    "2026-02-03x",
    "2026-02-03T10:00",
};

TEST_F(WriterRefusals, DatesThatAreNoRealDayAreRefusedByEveryWriter) {
  const std::string bad = "Data inválida";
  // The commands that create or edit purchases have their own wording; synced documents and
  // payments use the shorter one above.
  const std::string bad_purchase = "Data da compra inválida";
  const Writer writers[] = {
      {"create_invoice_payment",
       [](const Json& d) {
         return Json{
             {"invoiceId", "inv"}, {"accountId", "bank"}, {"amountCents", 1000}, {"date", d}};
       },
       bad},
      {"close_and_schedule_invoice",
       [](const Json& d) {
         return Json{{"invoiceId", "inv"}, {"paymentDate", d}};
       },
       bad},
      {"upsert_transaction",
       [](const Json& d) {
         return Json{{"payload",
                      {{"id", "x"}, {"account_id", "bank"}, {"amount_cents", 100}, {"date", d}}}};
       },
       bad},
      {"apply_synced_transaction",
       [](const Json& d) {
         return Json{
             {"input", {{"id", "x"}, {"account_id", "bank"}, {"amount_cents", 100}, {"date", d}}}};
       },
       bad},
      {"apply_synced_card_transaction",
       [](const Json& d) {
         return Json{{"input",
                      {{"id", "x"},
                       {"card_id", "card"},
                       {"invoice_id", "inv"},
                       {"amount_cents", 100},
                       {"date", d}}}};
       },
       bad},
      {"upsert_invoice_payment",
       [](const Json& d) {
         return Json{{"payload",
                      {{"id", "x"},
                       {"invoice_id", "inv"},
                       {"account_id", "bank"},
                       {"amount_cents", 100},
                       {"payment_date", d}}}};
       },
       bad},
      {"create_card_transaction",
       [](const Json& d) {
         return Json{{"input", purchase("card", "Compra", 100, d)}};
       },
       bad_purchase},
      {"create_card_transaction",
       [](const Json& d) {
         Json in = purchase("card", "Compra", 100, d);
         // The same command again with three instalments, where one purchase date has to serve
         // several rows.
         in["installment_total"] = 3;
         return Json{{"input", in}};
       },
       bad_purchase},
      {"create_card_transactions_batch",
       [](const Json& d) {
         // The first purchase is good and the second is not. The unchanged snapshot shows that the
         // good one is not kept either: the batch is all or nothing.
         return Json{
             {"inputs",
              {purchase("card", "Boa", 100, "2025-03-01"), purchase("card", "Compra", 100, d)}}};
       },
       bad_purchase},
      {"update_card_transaction",
       [](const Json& d) {
         return Json{{"input",
                      {{"id", "p1"},
                       {"description", "Editada"},
                       {"category", "Compras"},
                       {"amount_cents", 100},
                       {"date", d},
                       {"scope", "single"}}}};
       },
       bad_purchase},
  };

  // One snapshot serves the whole loop, because a refusal may not change anything. Comparing after
  // every call makes a failure name the exact command and day.
  const auto before = whole_database();
  for (const auto& w : writers)
    for (const auto& day : kBadDays) {
      EXPECT_EQ(error(w.command, w.args(day)), w.refusal) << w.command << " " << day;
      EXPECT_EQ(whole_database(), before) << w.command << " " << day;
    }

  // An invoice whose due date is given must give a real one; a blank one is
  // derived from the card, and must come out real too.
  auto invoice = [](Json fields) {
    Json in = {{"id", "x"}, {"card_id", "card"}, {"reference_month", "2025-04"}};
    // Given fields override or extend the base: a due_date is added, while an id or
    // reference_month replaces the one above.
    in.update(fields);
    return Json{{"input", in}};
  };
  for (const auto& day : kBadDays) {
    // Skips "" and "   ", which are bad days elsewhere but here ask for a derived due date.
    if (day.get<std::string>().find_first_not_of(' ') == std::string::npos) continue;
    EXPECT_EQ(error("apply_synced_card_invoice", invoice({{"due_date", day}})), bad) << day;
  }
  // No due date is given, so it is derived from month 13, which cannot yield a real day.
  EXPECT_EQ(error("apply_synced_card_invoice", invoice({{"reference_month", "2025-13"}})), bad);
  EXPECT_EQ(whole_database(), before);

  // Around the day, blanks are trimmed; a leap day is a real day.
  ok("upsert_transaction",
     {{"payload",
       {{"id", "t1"}, {"account_id", "bank"}, {"amount_cents", 100}, {"date", " 2024-02-29\t"}}}});
  ok("apply_synced_transaction",
     {{"input",
       {{"id", "t2"}, {"account_id", "bank"}, {"amount_cents", 100}, {"date", "2025-03-01 "}}}});
  ok("apply_synced_card_transaction",
     {{"input",
       {{"id", "c1"}, {"card_id", "card"}, {"invoice_id", "inv"}, {"date", " 2025-03-02"}}}});
  ok("upsert_invoice_payment", {{"payload",
                                 {{"id", "ip"},
                                  {"invoice_id", "inv"},
                                  {"account_id", "bank"},
                                  {"payment_date", " 2025-03-03 "}}}});
  ok("apply_synced_card_invoice", invoice({{"due_date", " 2025-04-05 "}}));
  ok("apply_synced_card_invoice", invoice({{"id", "y"}, {"due_date", "  "}}));
  // Matches the stored text exactly, so a date saved with its blank or tab would not be counted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id IN ('t1', 't2') AND date IN "
                  "('2024-02-29', '2025-03-01')"),
            2);
  EXPECT_EQ(cell("card_transactions", "c1", "date"), "2025-03-02");
  EXPECT_EQ(cell("invoice_payments", "ip", "payment_date"), "2025-03-03");
  EXPECT_EQ(cell("card_invoices", "x", "due_date"), "2025-04-05");
  // Derived for the blank due date: the day falls within the reference month, 2025-04.
  EXPECT_EQ(cell("card_invoices", "y", "due_date"), "2025-04-15");
  // A payment made on a device carries the moment it was made.
  ok("upsert_invoice_payment", {{"payload",
                                 {{"id", "ip2"},
                                  {"invoice_id", "inv"},
                                  {"account_id", "bank"},
                                  {"payment_date", "2025-03-04T10:20:30.5+00:00"}}}});
  // A full timestamp still needs a real day, and 30 February is none. The list above also has
  // "2026-02-03T10:00", refused here for lacking seconds and an offset.
  EXPECT_EQ(error("upsert_invoice_payment", {{"payload",
                                              {{"id", "ip3"},
                                               {"invoice_id", "inv"},
                                               {"account_id", "bank"},
                                               {"payment_date", "2025-02-30T10:20:30Z"}}}}),
            bad);
  const auto paid = ok("create_invoice_payment", {{"invoiceId", "inv"},
                                                  {"accountId", "bank"},
                                                  {"amountCents", 1000},
                                                  {"date", " 2025-03-05 "}});
  // The reply names the bank row made for the payment, and the trimmed day must have reached that
  // row too.
  EXPECT_EQ(cell("transactions", paid["tx_out_id"], "date"), "2025-03-05");
}

TEST_F(WriterRefusals, SyncedMoneyBeyondTheBoundIsRefused) {
  const std::string too_large = "Valor acima do limite permitido";
  auto doc = [](const char* key, Json base) {
    // Returns a builder that copies the base document for each value, so one call cannot leak into
    // the next. The key and the base are captured by value because the builder outlives this call.
    return [key, base](const Json& v) {
      Json d = base;
      d[key] = v;
      return d;
    };
  };
  const Json tx = {{"id", "x"}, {"account_id", "bank"}, {"date", "2025-03-01"}};
  const Json account = {{"id", "acc"}, {"name", "Nova"}, {"type", "checking"}};
  // The credit limit is tried on an account of type credit_card with its card_id, while the
  // balance fields use the checking account above.
  const Json card_account = {
      {"id", "acc"}, {"name", "Novo"}, {"type", "credit_card"}, {"card_id", "novo"}};
  const Json card = {{"id", "novo"}, {"name", "Novo"}};
  const Json invoice = {{"id", "x"}, {"card_id", "card"}, {"reference_month", "2025-04"}};
  const Json purchase = {
      {"id", "x"}, {"card_id", "card"}, {"invoice_id", "inv"}, {"date", "2025-03-01"}};
  const Json payment = {
      {"id", "x"}, {"invoice_id", "inv"}, {"account_id", "bank"}, {"payment_date", "2025-03-01"}};
  auto under = [](const char* arg, std::function<Json(const Json&)> f) {
    // Puts the finished document under the command's argument name: with "payload", amount_cents
    // and tx, the value 5 gives {"payload": {"id": "x", ..., "amount_cents": 5}}.
    return [arg, f](const Json& v) { return Json{{arg, f(v)}}; };
  };
  const Writer writers[] = {
      {"upsert_transaction", under("payload", doc("amount_cents", tx)), too_large},
      {"apply_synced_transaction", under("input", doc("amount_cents", tx)), too_large},
      {"upsert_account", under("payload", doc("balance_cents", account)), too_large},
      {"upsert_account", under("payload", doc("balance_reference_cents", account)), too_large},
      {"apply_synced_account", under("input", doc("balance_cents", account)), too_large},
      {"apply_synced_account", under("input", doc("balance_reference_cents", account)), too_large},
      {"apply_synced_account", under("input", doc("credit_limit_cents", card_account)), too_large},
      {"apply_synced_card", under("input", doc("credit_limit_cents", card)), too_large},
      {"apply_synced_card_invoice", under("input", doc("total_cents", invoice)), too_large},
      {"apply_synced_card_transaction", under("input", doc("amount_cents", purchase)), too_large},
      {"upsert_invoice_payment", under("payload", doc("amount_cents", payment)), too_large},
  };
  // One cent past the bound on each side catches an off-by-one comparison; the 64-bit extremes
  // catch arithmetic that overflows before the comparison.
  const Json beyond[] = {kBound + 1, -(kBound + 1), kMax64, kMin64};

  const auto before = whole_database();
  for (const auto& w : writers)
    for (const auto& v : beyond) {
      EXPECT_EQ(error(w.command, w.args(v)), w.refusal) << w.command << " " << w.args(v);
      EXPECT_EQ(whole_database(), before) << w.command << " " << v;
    }
  // Reais: R$ 10.000.000.000,01 either way, and far beyond.
  for (const Json& reais : {Json(10'000'000'000.01), Json(-10'000'000'000.01), Json(1e17)}) {
    // Reais are turned into cents: 10,000,000,000.01 gives 1,000,000,000,001, one cent too many.
    // 1e17 reais would be 1e19 cents, more than 64 signed bits hold, so it must be refused and not
    // wrap into range.
    EXPECT_EQ(error("apply_synced_transaction",
                    {{"input", {{"id", "x"}, {"account_id", "bank"}, {"amount", reais}}}}),
              too_large)
        << reais;
  }
  // A payment takes money off what the invoice owes; a negative one is refused.
  EXPECT_EQ(error("upsert_invoice_payment", {{"payload", doc("amount_cents", payment)(-500)}}),
            "Valor do pagamento não pode ser negativo");
  // Also covers the amounts in reais and the negative payment, since the snapshot was last
  // compared before them.
  EXPECT_EQ(whole_database(), before);

  // The bound itself is accepted, with either sign where the sign means something.
  for (const auto& w : writers) {
    ok(w.command, w.args(kBound));
    // Payments are left out because a negative one is refused for its sign, whatever its size. For
    // the others, the second call writes the same id again.
    if (w.command != "upsert_invoice_payment") ok(w.command, w.args(-kBound));
  }
  ok("apply_synced_transaction",
     {{"input", {{"id", "r"}, {"account_id", "bank"}, {"amount", 10'000'000'000.0}}}});
  // 10,000,000,000.0 reais is exactly the bound in cents, so the conversion may not lose or gain a
  // cent at this size.
  EXPECT_EQ(count("SELECT amount_cents FROM transactions WHERE id = 'r'"), kBound);
  // Comes last, while rows holding amounts at the bound are in the database.
  expect_restart_keeps_rows();
}

}  // namespace
}  // namespace morva::testing
