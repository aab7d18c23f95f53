// Card purchases, installment plans, batches and the purchase lists through
// the real dispatcher.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"

using namespace morva;
using Json = dispatch::Json;

namespace {

// Runs the purchase commands against a test database and compares what they stored with flat text
// rows written out in the tests. The two readers sort a card's rows alike, so the ids a command
// answers can be held against ids_of and the contents against rows_of. Both read all the rows of
// the card, which is why the table-driven tests empty the tables before each case. Housekeeping
// reconciles rows whose date has come, so expected statuses depend on the date the test clock
// holds when the command runs.
class Purchases : public morva::testing::CardCommandTest {
 protected:
  // The card's rows as "description|amount|date|month|installment|status|fitid",
  // The ids of the card's rows in the same order: what the command answers.
  Json ids_of(const std::string& card) {
    // Starting from an array rather than a null value lets a card with no rows compare equal to
    // the empty list a command answers when it writes nothing.
    Json out = Json::array();
    // Within one plan the dates and installment numbers rise together, so this order is the order
    // of writing. Rows that tie on both have no defined order, so don't use this for several
    // single purchases on one day.
    auto r = conn.for_each(
        "SELECT id FROM card_transactions WHERE card_id = ?1 ORDER BY date, installment_current",
        [&](const db::Row& row) { out.push_back(row.text(0)); }, card);
    // An ASSERT cannot be used here because it returns without a value. A failed query is
    // therefore reported and the rows gathered so far are still returned.
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }
  // by date then installment.
  std::vector<std::string> rows_of(const std::string& card) {
    std::vector<std::string> out;
    // The left join keeps rows that have no invoice. The installment pair is joined as stored, so
    // odd values such as 4/0 stay visible, and a null fitid shows as "-", which tells it from an
    // empty one.
    auto r = conn.for_each(
        R"(SELECT ct.description, ct.amount_cents, ct.date, ci.reference_month,
                  ct.installment_current || '/' || ct.installment_total, ct.status,
                  COALESCE(ct.fitid, '-')
             FROM card_transactions ct LEFT JOIN card_invoices ci ON ci.id = ct.invoice_id
            WHERE ct.card_id = ?1 ORDER BY ct.date, ct.installment_current)",
        [&](const db::Row& row) {
          out.push_back(row.text(0) + "|" + std::to_string(row.i64(1)) + "|" + row.text(2) + "|" +
                        row.text(3) + "|" + row.text(4) + "|" + row.text(5) + "|" + row.text(6));
        },
        card);
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }
};

// Splits 99999 cents ten ways: 99999 / 10 is 9999 with 9 left over, and the first installment
// takes the remainder, giving 10008. The other nine hold 9999 each, so the sum is exact.
TEST_F(Purchases, TenInstallmentsFromNovemberCrossTheYearEnd) {
  // Today lies before the purchase date, so housekeeping has no row to reconcile and all ten stay
  // pending.
  set_today("2025-11-05");
  add_account("bank", "Banco", "checking");
  auto card = create_card("Black", 25, 5, "bank");
  auto input = purchase(card, "Notebook", 99999, "2025-11-20");
  input["installment_total"] = 10;
  // The fitid ends up on the first installment only, while the notes are copied to all ten.
  input["fitid"] = "F1";
  input["notes"] = "loja";
  auto written = ok("create_card_transaction", {{"input", input}});
  EXPECT_EQ(written, ids_of(card));  // the rows written, in order

  EXPECT_EQ(rows_of(card), (std::vector<std::string>{
                               "Notebook 1/10|10008|2025-11-20|2025-11|1/10|pending|F1",
                               "Notebook 2/10|9999|2025-12-20|2025-12|2/10|pending|-",
                               "Notebook 3/10|9999|2026-01-20|2026-01|3/10|pending|-",
                               "Notebook 4/10|9999|2026-02-20|2026-02|4/10|pending|-",
                               "Notebook 5/10|9999|2026-03-20|2026-03|5/10|pending|-",
                               "Notebook 6/10|9999|2026-04-20|2026-04|6/10|pending|-",
                               "Notebook 7/10|9999|2026-05-20|2026-05|7/10|pending|-",
                               "Notebook 8/10|9999|2026-06-20|2026-06|8/10|pending|-",
                               "Notebook 9/10|9999|2026-07-20|2026-07|9/10|pending|-",
                               "Notebook 10/10|9999|2026-08-20|2026-08|10/10|pending|-",
                           }));
  // The group id is what ties the rows of one plan together; all ten must share it, just as they
  // share one creation time.
  EXPECT_EQ(count("SELECT COUNT(DISTINCT installment_group_id) FROM card_transactions"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions WHERE notes = 'loja'"), 10);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT created_at) FROM card_transactions"), 1);
  auto inv = invoices(card);
  // Stops the test here if the count is wrong, since the checks below index up to 9.
  ASSERT_EQ(inv.size(), 10u);
  EXPECT_EQ(inv[0], "2025-11 10008 open 2025-11-05");
  EXPECT_EQ(inv[1], "2025-12 9999 open 2025-12-05");
  EXPECT_EQ(inv[2], "2026-01 9999 open 2026-01-05");
  EXPECT_EQ(inv[9], "2026-08 9999 open 2026-08-05");
  // Every invoice has its scheduled payment in the linked account.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE account_id = 'bank' AND "
                  "status = 'pending' AND description = 'Fatura em aberto Black'"),
            10);
  // Together with the count of ten, this shows that splitting the purchase over the scheduled
  // payments neither loses nor adds a cent.
  EXPECT_EQ(count("SELECT SUM(amount_cents) FROM transactions"), 99999);

  // One invoice month of the card: just its installment.
  auto january = ok("get_card_transactions", {{"cardId", card}, {"referenceMonth", "2026-01"}});
  // The row is read by index below, so an empty list has to end the test first.
  ASSERT_EQ(january.size(), 1u);
  EXPECT_EQ(january[0]["description"], "Notebook 3/10");
  EXPECT_EQ(january[0]["installment_current"], 3);
  EXPECT_EQ(january[0]["installment_total"], 10);
  EXPECT_TRUE(january[0]["fitid"].is_null());
  EXPECT_EQ(january[0]["notes"], "loja");

  // Deleting one installment re-totals only its invoice and drops its
  // scheduled payment.
  ok("delete_card_transaction", {{"id", january[0]["id"]}});
  // The emptied invoice stays with a total of 0 instead of being removed, so February is still at
  // index 3.
  inv = invoices(card);
  EXPECT_EQ(inv[2], "2026-01 0 open 2026-01-05");
  EXPECT_EQ(inv[3], "2026-02 9999 open 2026-02-05");
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions"), 9);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE date = '2026-01-05'"), 0);
  // january is a copy of the earlier answer, so the id is still at hand although its row is gone.
  // A second delete is an error, not a silent success.
  EXPECT_EQ(error("delete_card_transaction", {{"id", january[0]["id"]}}), "Query returned no rows");
}

// Checks how a plan is split, dated and assigned to invoices. 1000 over 3 gives 334, 333, 333, and
// a credit splits the same way with the sign kept. A plan entered at installment 2 keeps the 333
// shares; the extra cent belongs to installment 1, which is not written. Dates count from the
// purchase date, not from the previous row: January 31 gives February 28 and then March 31.
// Invoice months advance on their own from the target month, so they may be far from the dates.
TEST_F(Purchases, InstallmentPlanRules) {
  auto card = create_card("Plano");
  struct Case {
    const char* name;
    Json fields;
    // Left empty for a plan that starts past its last installment: the command succeeds, writes no
    // row and answers an empty list.
    std::vector<std::string> rows;
  } cases[] = {
      {"three from one",
       {{"amount_cents", 1000}, {"installment_total", 3}, {"fitid", "A"}},
       {"X 1/3|334|2025-04-15|2025-04|1/3|pending|A", "X 2/3|333|2025-05-15|2025-05|2/3|pending|-",
        "X 3/3|333|2025-06-15|2025-06|3/3|pending|-"}},
      {"from the second",
       {{"amount_cents", 1000},
        {"installment_current", 2},
        {"installment_total", 3},
        {"fitid", "B"},
        {"target_invoice_month", "2025-05"}},
       {"X 2/3|333|2025-04-15|2025-05|2/3|pending|B",
        "X 3/3|333|2025-05-15|2025-06|3/3|pending|-"}},
      {"a credit",
       {{"amount_cents", -1000}, {"installment_total", 3}},
       {"X 1/3|-334|2025-04-15|2025-04|1/3|pending|-",
        "X 2/3|-333|2025-05-15|2025-05|2/3|pending|-",
        "X 3/3|-333|2025-06-15|2025-06|3/3|pending|-"}},
      {"month ends and a target month",
       {{"amount_cents", 300},
        {"installment_total", 3},
        {"date", "2025-01-31"},
        {"target_invoice_month", "2025-12"},
        {"status", "reconciled"}},
       {"X 1/3|100|2025-01-31|2025-12|1/3|reconciled|-",
        "X 2/3|100|2025-02-28|2026-01|2/3|reconciled|-",
        "X 3/3|100|2025-03-31|2026-02|3/3|reconciled|-"}},
      {"a one-digit target month is read as that month",
       {{"amount_cents", 200}, {"installment_total", 2}, {"target_invoice_month", "2025-7"}},
       {"X 1/2|100|2025-04-15|2025-07|1/2|pending|-",
        "X 2/2|100|2025-05-15|2025-08|2/2|pending|-"}},
      {"past the last installment", {{"installment_current", 5}, {"installment_total", 3}}, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // rows_of reads everything the card has, so rows left from the previous case would show up in
    // this one. The card itself is kept.
    exec("DELETE FROM card_transactions; DELETE FROM card_invoices;");
    // The amount of 0 is a filler that the cases about splitting replace; the last case keeps it,
    // as it writes no rows.
    auto input = purchase(card, "X", 0, "2025-04-15");
    for (const auto& [key, value] : k.fields.items()) input[key] = value;
    auto written = ok("create_card_transaction", {{"input", input}});
    EXPECT_EQ(written, ids_of(card));  // the rows written, in order
    EXPECT_EQ(rows_of(card), k.rows);
  }
}

// Checks purchases stored as one row. Only the exact text "reconciled" is kept as a status; other
// texts become pending. An installment total of zero or below does not start a plan, yet the
// numbers given are stored unchanged, as in 4/0 and 1/-2.
TEST_F(Purchases, SingleRowsCreditsAndStatuses) {
  auto card = create_card("Simples", 25, 5);
  struct Case {
    const char* name;
    Json fields;
    std::string row;
  } cases[] = {
      {"month from the date", {}, "Y|1500|2025-03-15|2025-03|1/1|pending|-"},
      {"target month chosen",
       {{"date", "2025-03-30"}, {"target_invoice_month", "2025-04"}},
       "Y|1500|2025-03-30|2025-04|1/1|pending|-"},
      {"a credit", {{"amount_cents", -1500}}, "Y|-1500|2025-03-15|2025-03|1/1|pending|-"},
      {"reconciled exactly",
       {{"status", "reconciled"}},
       "Y|1500|2025-03-15|2025-03|1/1|reconciled|-"},
      {"other statuses are pending",
       {{"status", "Reconciled"}},
       "Y|1500|2025-03-15|2025-03|1/1|pending|-"},
      {"confirmed is pending too",
       {{"status", "confirmed"}},
       "Y|1500|2025-03-15|2025-03|1/1|pending|-"},
      {"zero installments is a single row",
       {{"installment_total", 0}, {"installment_current", 4}},
       "Y|1500|2025-03-15|2025-03|4/0|pending|-"},
      {"a negative count is a single row",
       {{"date", "2025-03-20"}, {"installment_total", -2}},
       "Y|1500|2025-03-20|2025-03|1/-2|pending|-"},
      {"a past date is reconciled by the housekeeping",
       {{"date", "2025-03-01"}, {"fitid", "OFX1"}},
       "Y|1500|2025-03-01|2025-03|1/1|reconciled|OFX1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    exec("DELETE FROM card_transactions; DELETE FROM card_invoices;");
    auto input = purchase(card, "Y", 1500, "2025-03-15");
    input["recurrence_months"] = 1;  // only the batch stores it
    // Applied after the defaults, so a case can replace any of them, including the date.
    for (const auto& [key, value] : k.fields.items()) input[key] = value;
    auto written = ok("create_card_transaction", {{"input", input}});
    EXPECT_EQ(written, ids_of(card));  // the rows written, in order
    // Comparing with a one-element list also proves that no second row was written.
    EXPECT_EQ(rows_of(card), std::vector<std::string>{k.row});
    // The input asked for a recurrence of 1, so finding 0 shows that the single command dropped
    // it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions WHERE recurrence_months = 0"), 1);
  }
  // A credit counts negative in the total and as advance payment.
  exec("DELETE FROM card_transactions; DELETE FROM card_invoices;");
  ok("create_card_transaction", {{"input", purchase(card, "Compra", 10000, "2025-03-15")}});
  ok("create_card_transaction", {{"input", purchase(card, "Estorno", -3000, "2025-03-16")}});
  // No WHERE is needed because the tables were just emptied and both purchases fall in March, so
  // one invoice exists: 10000 - 3000 = 7000, with 3000 counted as advance payment.
  EXPECT_EQ(text("SELECT total_cents || '/' || advance_payment_cents FROM card_invoices"),
            "7000/3000");
}

// Sends one bad input at a time and checks both the message and that nothing was stored. Plans and
// single rows check the target month differently: a plan reads "2025-7" as July, while a single
// row refuses "2025-3".
TEST_F(Purchases, RefusedInputWritesNothing) {
  auto card = create_card("Recusa");
  auto plan = [&](Json fields) {
    auto input = purchase(card, "Z", 1000, "2025-04-15");
    // Set before the overlay so that a case can replace it, for example with 601. The presence of
    // this key is also how the loop tells a plan from a single row.
    input["installment_total"] = 3;
    for (const auto& [key, value] : fields.items()) input[key] = value;
    return input;
  };
  auto single = [&](Json fields) {
    auto input = purchase(card, "Z", 1000, "2025-04-15");
    for (const auto& [key, value] : fields.items()) input[key] = value;
    return input;
  };
  struct Case {
    Json input;
    std::string expected;
  } cases[] = {
      {plan({{"date", "15/03/2025"}}), "Data da compra inválida"},
      {plan({{"date", "2025-02-30"}}), "Data da compra inválida"},
      {plan({{"date", "2025-04"}}), "Data da compra inválida"},
      {plan({{"target_invoice_month", "2025-13"}}), "input is out of range"},
      {plan({{"installment_total", 601}}), "Quantidade de parcelas acima do limite (600)"},
      {plan({{"installment_current", -600}, {"installment_total", 2}}),
       "Parcela inicial deve ser 1 ou maior"},
      {plan({{"installment_current", 0}}), "Parcela inicial deve ser 1 ou maior"},
      {plan({{"amount_cents", 1'000'000'000'001LL}}), "Valor acima do limite permitido"},
      {single({{"amount_cents", -1'000'000'000'001LL}}), "Valor acima do limite permitido"},
      {single({{"date", "2025-3"}}), "Data da compra inválida"},
      {single({{"date", "2025-\u00e11"}}), "Data da compra inválida"},
      // A real day, whatever invoice the row goes to.
      {single({{"date", "2025-03-xx"}}), "Data da compra inválida"},
      {single({{"date", "2025-02-30"}, {"target_invoice_month", "2025-03"}}),
       "Data da compra inválida"},
      {single({{"target_invoice_month", "2025-3"}}), "Mês da fatura inválido"},
      {single({{"target_invoice_month", "2025-0\u00e1"}}), "Mês da fatura inválido"},
      {single({{"card_id", "nope"}}), "Query returned no rows"},
      {plan({{"card_id", "nope"}}), "Query returned no rows"},
  };
  // Taken after the card is created and compared once after all the cases, so a stray write by any
  // of them is caught, though not which one made it.
  auto before = std::vector{dump("card_transactions"), dump("card_invoices"), dump("transactions")};
  for (const auto& k : cases) {
    // The cases have no names, so the input is printed to identify the one that failed.
    EXPECT_EQ(error("create_card_transaction", {{"input", k.input}}), k.expected) << k.input;
    // A batch refuses a single row the same way, after good ones, as a whole.
    if (!k.input.contains("installment_total")) {
      // The bad row comes last on purpose: if rows were kept as they were handled, the two good
      // ones before it would remain and the final comparison would fail.
      EXPECT_EQ(
          error("create_card_transactions_batch",
                {{"inputs", Json::array({single({}), single({{"date", "2025-05-15"}}), k.input})}}),
          k.expected)
          << k.input;
    }
  }
  EXPECT_EQ((std::vector{dump("card_transactions"), dump("card_invoices"), dump("transactions")}),
            before);

  // Installment numbers have defaults but null is refused.
  auto input = single({{"installment_total", nullptr}});
  // Leaving the key out is accepted, as the single rows show, but an explicit null is refused
  // while the arguments are read, hence the message naming the type.
  EXPECT_EQ(error("create_card_transaction", {{"input", input}}),
            "invalid args `input` for command `create_card_transaction`: invalid type: null, "
            "expected i32");
}

// Writes a year of monthly purchases in one batch. The rows are independent 1/1 purchases that
// share a group id, unlike the numbered rows of an installment plan.
TEST_F(Purchases, BatchOfARecurringPurchaseSharesOneGroup) {
  // The first purchase is dated October 5, so none of the twelve is in the past.
  set_today("2025-10-01");
  auto card = create_card("Streaming", 10, 20);
  Json inputs = Json::array();
  for (int i = 0; i < 12; ++i) {
    int month = 10 + i;
    // Must be worked out before month is reduced. For i = 3 the month is 13, so the year is 2025 +
    // 12 / 12 = 2026 and the month becomes 12 % 12 + 1 = 1; for i = 2 it is 12, which stays in
    // 2025.
    int year = 2025 + (month - 1) / 12;
    month = (month - 1) % 12 + 1;
    // The month text needs seven characters and the terminator, which fills ym exactly.
    char date[16], ym[8];
    std::snprintf(date, sizeof date, "%04d-%02d-05", year, month);
    std::snprintf(ym, sizeof ym, "%04d-%02d", year, month);
    auto in = purchase(card, "Filmes", 3990, date);
    in["target_invoice_month"] = ym;
    in["status"] = "pending";
    in["recurrence_months"] = 1;
    in["installment_current"] = 2;  // a batch writes 1 of 1 whatever it is given
    in["installment_total"] = 5;
    inputs.push_back(in);
  }
  inputs[0]["fitid"] = "OFX-1";
  EXPECT_TRUE(ok("create_card_transactions_batch", {{"inputs", inputs}}).is_null());

  // Exactly twelve also means that housekeeping added no further occurrence to a series that
  // already reaches September 2026.
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions WHERE installment_current = 1 AND "
                  "installment_total = 1 AND recurrence_months = 1 AND description = 'Filmes'"),
            12);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT installment_group_id) FROM card_transactions"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions WHERE fitid = 'OFX-1'"), 1);
  auto inv = invoices(card);
  ASSERT_EQ(inv.size(), 12u);
  // The due date is the card's due day within the invoice's own month, here the 20th.
  EXPECT_EQ(inv[0], "2025-10 3990 open 2025-10-20");
  EXPECT_EQ(inv[2], "2025-12 3990 open 2025-12-20");
  EXPECT_EQ(inv[3], "2026-01 3990 open 2026-01-20");
  EXPECT_EQ(inv[11], "2026-09 3990 open 2026-09-20");

  // A credit in a batch lands in its own month.
  auto credit = purchase(card, "Reembolso", -990, "2026-01-07");
  ok("create_card_transactions_batch", {{"inputs", Json::array({credit})}});
  // The credit joins the existing January invoice, so the index is unchanged and the total is 3990
  // - 990 = 3000.
  EXPECT_EQ(invoices(card)[3], "2026-01 3000 open 2026-01-20");

  // An empty batch touches nothing.
  auto before = dump("card_invoices");
  EXPECT_TRUE(ok("create_card_transactions_batch", {{"inputs", Json::array()}}).is_null());
  EXPECT_EQ(dump("card_invoices"), before);
}

// Adds a late purchase to an invoice that was already paid in full. The invoice must lose its paid
// state and ask only for the difference, not for the whole new total.
TEST_F(Purchases, APurchaseIntoAPaidInvoiceReopensIt) {
  // The card needs a linked account, since the scheduled payment checked at the end is written
  // there.
  add_account("bank", "Banco", "checking");
  auto card = create_card("Pago", 5, 10, "bank");
  add_invoice("feb", card, "2025-02", "paid", 5000, "2025-02-10", "2025-02-05T10:00:00+00:00",
              "2025-02-08T10:00:00+00:00");
  // The total is recomputed from the rows, so the 5000 already on the invoice needs a purchase
  // behind it to reach 5000 + 2000 = 7000.
  add_purchase("old", card, "feb", 5000, "2025-02-01", "reconciled");
  // This credit marks 5000 as already paid for the invoice, which leaves 7000 - 5000 = 2000 for
  // the new scheduled payment.
  add_bank_row("credit", "bank", "income", 5000, "2025-02-08", "CARD_INVOICE_CREDIT:feb");
  auto input = purchase(card, "Atrasado", 2000, "2025-02-03");
  input["target_invoice_month"] = "2025-02";
  ok("create_card_transaction", {{"input", input}});
  // COALESCE is needed because joining text with NULL in SQL makes the whole result NULL, which
  // would hide the status and the total as well.
  EXPECT_EQ(text("SELECT status || '|' || total_cents || '|' || COALESCE(paid_at, 'NULL') "
                 "FROM card_invoices WHERE id = 'feb'"),
            "closed|7000|NULL");
  // Owing again, it gets its scheduled payment for what the credits leave.
  EXPECT_EQ(text("SELECT group_concat(account_id || ' ' || amount_cents || ' ' || date, ';') "
                 "FROM transactions WHERE notes = 'CARD_INVOICE_PAYMENT:feb' "
                 "AND status = 'pending'"),
            "bank 2000 2025-02-10");
}

// Checks the two lists against each other: the list of one card runs from newest to oldest, while
// the list over all cards runs from oldest to newest. Creation time breaks ties in the same
// direction as the date.
TEST_F(Purchases, ListsComeInTheirOrder) {
  auto a = create_card("A");
  auto b = create_card("B");
  // Equal dates are told apart by their creation time.
  auto at = [&](const std::string& moment) {
    clock::set_start(*clock::parse_rfc3339("2025-03-10T" + moment + "-03:00"));
  };
  // The two purchases dated March 20 are created an hour apart, so their order is decided by
  // creation time alone.
  at("09:00:00");
  ok("create_card_transaction", {{"input", purchase(a, "a-first", 100, "2025-03-20")}});
  at("10:00:00");
  ok("create_card_transaction", {{"input", purchase(a, "a-second", 200, "2025-03-20")}});
  ok("create_card_transaction", {{"input", purchase(a, "a-early", 300, "2025-03-05")}});
  auto late = purchase(a, "a-late-in-april", 400, "2025-03-30");
  late["target_invoice_month"] = "2025-04";
  ok("create_card_transaction", {{"input", late}});
  ok("create_card_transaction", {{"input", purchase(b, "b-only", 500, "2025-03-12")}});
  // A row without an invoice is in no month list, but in the others.
  add_purchase("loose", a, std::nullopt, 600, "2025-03-01");

  auto descriptions = [](const Json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r["description"]);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(descriptions(ok("get_card_transactions", {{"cardId", a}})),
            (V{"a-late-in-april", "a-second", "a-first", "a-early", "Compra loose"}));
  // A null month means the same as leaving it out: no filter.
  EXPECT_EQ(ok("get_card_transactions", {{"cardId", a}, {"referenceMonth", nullptr}}),
            ok("get_card_transactions", {{"cardId", a}}));
  // The month filter goes by the invoice, not by the purchase date, so the purchase dated March 30
  // but sent to April is absent here.
  EXPECT_EQ(
      descriptions(ok("get_card_transactions", {{"cardId", a}, {"referenceMonth", "2025-03"}})),
      (V{"a-second", "a-first", "a-early"}));
  EXPECT_EQ(
      descriptions(ok("get_card_transactions", {{"cardId", a}, {"referenceMonth", "2025-04"}})),
      (V{"a-late-in-april"}));
  EXPECT_EQ(descriptions(ok("get_all_card_transactions")),
            (V{"Compra loose", "a-early", "b-only", "a-first", "a-second", "a-late-in-april"}));

  // A month without an invoice is empty and makes none; an unknown card is empty.
  auto invoices_before = count("SELECT COUNT(*) FROM card_invoices");
  EXPECT_EQ(ok("get_card_transactions", {{"cardId", a}, {"referenceMonth", "2025-07"}}),
            Json::array());
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_invoices"), invoices_before);
  EXPECT_EQ(ok("get_card_transactions", {{"cardId", "nope"}}), Json::array());

  // The housekeeping runs first: a pending row whose date came is listed
  // reconciled; the record carries every member in order.
  set_today("2025-03-20");
  // Both first rows are dated exactly today, so this also pins the boundary: a row is reconciled
  // on its own date, not the day after.
  auto rows = ok("get_card_transactions", {{"cardId", a}, {"referenceMonth", "2025-03"}});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["status"], "reconciled");
  std::vector<std::string> keys;
  // Parsed from the raw body into OutJson because the order of the members is what is being
  // checked.
  auto all = dispatch::OutJson::parse(call("get_all_card_transactions").body);
  for (const auto& [key, value] : all[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (V{"id", "card_id", "invoice_id", "description", "category", "amount_cents",
                     "date", "installment_current", "installment_total", "installment_group_id",
                     "fitid", "notes", "status", "created_at"}));
  // The loose row has the earliest date and therefore comes first. Its missing links are sent as
  // null members rather than left out.
  auto loose = ok("get_all_card_transactions")[0];
  EXPECT_TRUE(loose["invoice_id"].is_null());
  EXPECT_TRUE(loose["installment_group_id"].is_null());
}

// A series stored with only its March row gets its April row without being asked. The new row
// joins the same group but starts as pending, although the row it continues is reconciled.
TEST_F(Purchases, ListingContinuesARecurringSeries) {
  set_today("2025-03-10");
  auto card = create_card("Serie", 25, 5);
  auto in = purchase(card, "Academia", 9900, "2025-03-01");
  in["recurrence_months"] = 1;
  in["status"] = "reconciled";
  ok("create_card_transactions_batch", {{"inputs", Json::array({in})}});
  // The batch's own housekeeping already added April's occurrence.
  auto april = ok("get_card_transactions", {{"cardId", card}, {"referenceMonth", "2025-04"}});
  // Exactly one row shows that the listing, which runs the housekeeping again, did not add April a
  // second time.
  ASSERT_EQ(april.size(), 1u);
  EXPECT_EQ(april[0]["date"], "2025-04-01");
  EXPECT_EQ(april[0]["status"], "pending");
  EXPECT_EQ(april[0]["installment_group_id"],
            text("SELECT installment_group_id FROM card_transactions WHERE date = '2025-03-01'"));
}

}  // namespace
