// Recurring and installment series through the real dispatcher, JSON in and
// out, on a database made by start-up (today 2025-03-10, a Monday).
#include <gtest/gtest.h>

#include <limits>

#include "card_command_fixture.hpp"

namespace morva::testing {
namespace {

using Lines = std::vector<std::string>;

// Creates, converts, edits and deletes series by command and checks the answer, the stored rows
// and the account balances after each step. The helpers build a command's input, run it and read
// the group back by position in the series. A transfer is stored as a sending and a receiving row,
// so most helpers look at sending or plain rows only, and expect_pairs_and_balances checks the
// receiving side against them. Tests build on their own earlier steps: balances and dates carry
// over from one command to the next, so the order of the calls matters.
class TransactionSeriesTest : public CardCommandTest {
 protected:
  void SetUp() override {
    CardCommandTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be asked for here;
    // otherwise accounts would be added to a database that was not set up.
    if (HasFatalFailure()) return;
    add_account("A", "Conta A");
    add_account("B", "Conta B");
    add_account("C", "Conta C");
    add_account("K", "Cartao", "credit_card");
  }

  std::string balances() {
    // Gives "A B C" in cents, so one comparison covers the three bank accounts. The card account K
    // is not part of it.
    return std::to_string(balance("A")) + " " + std::to_string(balance("B")) + " " +
           std::to_string(balance("C"));
  }

  // Amounts here are in whole currency units: 10.0 is stored as 1000 cents. count is a Json value
  // so that null can be sent, which asks the command for its own default. No frequency is set, and
  // a fixed series then runs monthly.
  static Json series(const std::string& recurrence_type, const std::string& date,
                     Json count = nullptr, const std::string& type = "expense",
                     double amount = 10.0) {
    return {{"account_id", "A"},
            {"category_id", "cat-food"},
            {"type", type},
            {"amount", amount},
            {"date", date},
            {"description", "Conta"},
            {"recurrence_type", recurrence_type},
            {"recurrence_count", count}};
  }
  static Json transfer_series(const std::string& date, int count, const std::string& to = "B",
                              double amount = 50.0) {
    // With no frequency given the transfers go out monthly. The default of 50.0 means 5000 cents
    // per occurrence, taken from A.
    auto j = series("fixed", date, count, "transfer", amount);
    j["transfer_destination_account_id"] = to;
    return j;
  }
  Json create(Json input) { return ok("create_transaction_recurrent", {{"input", input}}); }
  std::string create_error(Json input) {
    return error("create_transaction_recurrent", {{"input", input}});
  }
  // The group of a series made by create.
  std::string create_group(Json input) {
    auto rows = create(std::move(input));
    // An empty answer gives an empty group id, so rows[0] is not read from an empty array and the
    // checks that follow fail instead.
    return rows.empty() ? std::string() : rows[0]["recurrence_group_id"].get<std::string>();
  }
  // The defaults differ from those of series on purpose of comparison: description "Editada",
  // category cat-home and 20.0 show in members which rows an edit has reached. Status is left out,
  // so an edit confirms the rows unless the test sets another.
  static Json edit(const std::string& id, const std::string& group, const std::string& mode,
                   const std::string& date, double amount = 20.0,
                   const std::string& type = "expense", Json destination = nullptr) {
    return {{"id", id},
            {"group_id", group},
            {"mode", mode},
            {"account_id", "A"},
            {"category_id", "cat-home"},
            {"type", type},
            {"amount", amount},
            {"date", date},
            {"description", "Editada"},
            {"transfer_destination_account_id", destination}};
  }
  Json remove(const std::string& id, const std::string& group, const std::string& mode) {
    // The command's own arguments use groupId, while the fields inside an `input` object use
    // group_id.
    return ok("delete_transaction_group", {{"id", id}, {"groupId", group}, {"mode", mode}});
  }

  // The id of occurrence k among the group's sending or plain rows.
  std::string occurrence(const std::string& group, int k) {
    // Plain rows have a NULL role. IS NOT keeps them, whereas <> 'in' would give NULL for them and
    // drop them from the result.
    return text("SELECT id FROM transactions WHERE recurrence_group_id = '" + group +
                "' AND transfer_role IS NOT 'in' AND recurrence_current = " + std::to_string(k));
  }
  // "k date amount description category status" per sending or plain row of
  // the group, by position.
  Lines members(const std::string& group) {
    Lines out;
    // Ordering by position and not by date keeps the lines comparable after an edit that moves a
    // later occurrence before an earlier one.
    auto r = conn.for_each(
        "SELECT recurrence_current, date, amount_cents, description, category, status "
        "FROM transactions WHERE recurrence_group_id = ?1 AND transfer_role IS NOT 'in' "
        "ORDER BY recurrence_current, date",
        [&](const db::Row& row) {
          out.push_back(std::to_string(row.i64(0)) + " " + row.text(1) + " " +
                        std::to_string(row.i64(2)) + " " + row.text(3) + " " + row.text(4) + " " +
                        row.text(5));
        },
        group);
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }
  Lines dates_of(const std::string& group) {
    Lines out;
    // Cuts the ten characters of the date after the first space, so positions of two or more
    // digits work too: "12 2025-12-01 ..." gives 2025-12-01.
    for (const auto& m : members(group)) out.push_back(m.substr(m.find(' ') + 1, 10));
    return out;
  }

  // Every sending row has exactly one receiving row mirroring it, every
  // receiving row has its sending row, and each stored balance equals the
  // sum over sending and plain rows alone (each transfer counted once).
  void expect_pairs_and_balances() {
    // The mirror has the two accounts swapped and the same amount, date and status. The series is
    // compared with IS because both sides are NULL for a transfer outside a series, and = would
    // then never match. The test for <> 1 catches a missing mirror as well as a doubled one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions s WHERE s.type = 'transfer' AND "
                    "s.transfer_role = 'out' AND (SELECT COUNT(*) FROM transactions r WHERE "
                    "r.transfer_link_id = s.transfer_link_id AND r.transfer_role = 'in' AND "
                    "r.account_id = s.transfer_destination_account_id AND r.amount_cents = "
                    "s.amount_cents AND r.date = s.date AND r.status = s.status AND "
                    "r.transfer_destination_account_id = s.account_id AND "
                    "r.recurrence_group_id IS s.recurrence_group_id) <> 1"),
              0)
        << "sending rows without exactly one mirror";
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions r WHERE r.transfer_role = 'in' AND "
                    "(SELECT COUNT(*) FROM transactions s WHERE s.transfer_link_id = "
                    "r.transfer_link_id AND s.transfer_role = 'out') <> 1"),
              0)
        << "receiving rows without their sending row";
    // A transfer with a real destination must have a role. Those with an empty destination or
    // their own account as destination are one-sided and are left out.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE type = 'transfer' AND "
                    "transfer_destination_account_id IS NOT NULL AND "
                    "transfer_destination_account_id NOT IN ('', account_id) AND "
                    "transfer_role IS NULL"),
              0);
    for (const std::string account : {"A", "B", "C"}) {
      // Works the balance out anew from confirmed rows up to today: income adds, a row of the
      // account itself subtracts, and what remains is a transfer arriving from elsewhere, which
      // adds. An expense of 1000 on A and a transfer of 500 from A to B give A -1500 and B 500.
      // This holds only for accounts that start at 0.
      const int64_t expected = count(
          "SELECT COALESCE(SUM(CASE WHEN type = 'income' THEN amount_cents "
          "WHEN account_id = '" +
          account +
          "' THEN -amount_cents ELSE amount_cents END), 0) FROM transactions WHERE "
          "transfer_role IS NOT 'in' AND status = 'confirmed' AND date <= '2025-03-10' AND "
          "(account_id = '" +
          account + "' OR (type = 'transfer' AND transfer_destination_account_id = '" + account +
          "'))");
      EXPECT_EQ(balance(account), expected) << account;
    }
  }
};

// One series input with the dates it must give; the name goes into the trace so that a failing
// case can be found.
struct DateCase {
  const char* name;
  dispatch::Json input;
  Lines dates;
};

TEST_F(TransactionSeriesTest, OccurrenceDates) {
  // Takes the object by value, so a shared base such as weekly below is not changed by the cases
  // built from it.
  auto with = [](Json j, const std::string& key, Json value) {
    j[key] = std::move(value);
    return j;
  };
  auto weekly = with(series("fixed", "2025-03-15", 3), "recurrence_frequency", "weekly");
  // Each month or year is stepped from the date before it, not from the first one: 31 January 2024
  // is cut to 29 February, and March then gets the 29th. The weekend move is applied to the result
  // only. Sunday 16 March becomes Friday the 14th, but the next day is counted from the 16th and
  // gives Monday the 17th; counted from the 14th it would not.
  const DateCase cases[] = {
      {"monthly from the 31st stays clamped",
       series("fixed", "2024-01-31", 5),
       {"2024-01-31", "2024-02-29", "2024-03-29", "2024-04-29", "2024-05-29"}},
      {"installments from the 31st",
       series("installment", "2025-01-31", 3),
       {"2025-01-31", "2025-02-28", "2025-03-28"}},
      {"weekly from a Saturday", weekly, {"2025-03-15", "2025-03-22", "2025-03-29"}},
      {"weekly from a Saturday moved to Fridays",
       with(weekly, "recurrence_adjust_weekend", true),
       {"2025-03-14", "2025-03-21", "2025-03-28"}},
      {"biweekly",
       with(series("fixed", "2025-03-03", 3), "recurrence_frequency", "biweekly"),
       {"2025-03-03", "2025-03-17", "2025-03-31"}},
      {"yearly from 29 February",
       with(series("fixed", "2024-02-29", nullptr), "recurrence_frequency", "yearly"),
       {"2024-02-29", "2025-02-28", "2026-02-28", "2027-02-28", "2028-02-28"}},
      {"monthly weekend moves step from the unmoved clamped date",
       with(series("fixed", "2025-05-31", 3), "recurrence_adjust_weekend", true),
       {"2025-05-30", "2025-06-30", "2025-07-30"}},
      {"custom days",
       with(series("custom_days", "2025-03-01", 3), "recurrence_interval", 10),
       {"2025-03-01", "2025-03-11", "2025-03-21"}},
      {"custom days without interval step 30",
       series("custom_days", "2025-01-01", 3),
       {"2025-01-01", "2025-01-31", "2025-03-02"}},
      {"custom days of 0 repeat the date",
       with(series("custom_days", "2025-03-01", 2), "recurrence_interval", 0),
       {"2025-03-01", "2025-03-01"}},
      {"custom days go backwards",
       with(series("custom_days", "2025-03-01", 2), "recurrence_interval", -5),
       {"2025-03-01", "2025-02-24"}},
      {"custom days with a Sunday moved",
       with(with(series("custom_days", "2025-03-16", 2), "recurrence_interval", 1),
            "recurrence_adjust_weekend", true),
       {"2025-03-14", "2025-03-17"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = create(c.input);
    // Stops the test on a wrong length, since rows[0] and the loop over rows rely on it.
    ASSERT_EQ(rows.size(), c.dates.size());
    Lines got;
    for (const auto& r : rows) got.push_back(r["date"]);
    EXPECT_EQ(got, c.dates);
    const std::string group = rows[0]["recurrence_group_id"];
    // The stored rows are read by position, so the repeated date and the backward series compare
    // correctly too.
    EXPECT_EQ(dates_of(group), c.dates);  // stored as answered, in order
    for (size_t k = 0; k < rows.size(); ++k) {
      // Positions start at 1, and each row carries the length of the whole series.
      EXPECT_EQ(rows[k]["recurrence_current"], k + 1);
      EXPECT_EQ(rows[k]["recurrence_count"], rows.size());
      EXPECT_EQ(rows[k]["recurrence_group_id"], group);
      EXPECT_EQ(rows[k]["recurrence_type"], c.input["recurrence_type"]);
    }
  }
  // The interval is stored for custom days only, NULL when not given.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE recurrence_type = 'custom_days' AND "
                  "recurrence_interval IS NULL"),
            3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE recurrence_interval = 10"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE recurrence_type <> 'custom_days' AND "
                  "recurrence_interval IS NOT NULL"),
            0);
}

TEST_F(TransactionSeriesTest, CountsAndInstallmentSplits) {
  auto with = [](Json j, const std::string& key, Json value) {
    j[key] = std::move(value);
    return j;
  };
  // A null count depends on the frequency: 12 monthly, 52 weekly, 26 biweekly, 5 yearly. Counts
  // that are too low are raised and not refused, to 1 for fixed and custom series and to 2 for
  // installments. 600 is the highest count that still passes.
  const std::pair<Json, size_t> cases[] = {
      {series("fixed", "2025-01-01"), 12},
      {with(series("fixed", "2025-01-01"), "recurrence_frequency", "weekly"), 52},
      {with(series("fixed", "2025-01-01"), "recurrence_frequency", "biweekly"), 26},
      {with(series("fixed", "2025-01-01"), "recurrence_frequency", "yearly"), 5},
      {with(series("fixed", "2025-01-01"), "recurrence_frequency", "monthly"), 12},
      {series("installment", "2025-01-01"), 12},
      {series("custom_days", "2025-01-01"), 12},
      {series("fixed", "2025-01-01", 0), 1},
      {series("custom_days", "2025-01-01", -4), 1},
      {series("installment", "2025-01-01", 1), 2},
      {series("installment", "2025-01-01", 0), 2},
      {series("installment", "2025-01-01", -3), 2},
      {series("fixed", "2025-01-01", 600), 600},
  };
  for (const auto& [input, n] : cases) EXPECT_EQ(create(input).size(), n) << input.dump();

  exec("DELETE FROM transactions");
  // 100.00 in three parts is 10000 / 3 = 3333 with 1 cent left, which goes to the first part: 3334
  // + 3333 + 3333 = 10000.
  auto tv = series("installment", "2025-01-10", 3, "expense", 100.0);
  tv["description"] = "TV";
  auto rows = create(tv);
  const std::string group = rows[0]["recurrence_group_id"];
  EXPECT_EQ(members(group), (Lines{"1 2025-01-10 3334 TV 1/3 cat-food confirmed",
                                   "2 2025-02-10 3333 TV 2/3 cat-food confirmed",
                                   "3 2025-03-10 3333 TV 3/3 cat-food confirmed"}));
  // The count of 1 is raised to 2, so each part is 5000 and the text ends in 1/2 and 2/2. With no
  // category given, the rows get cat-other.
  auto two = series("installment", "2025-05-01", 1, "expense", 100.0);
  two.erase("category_id");
  rows = create(two);
  EXPECT_EQ(members(rows[0]["recurrence_group_id"]),
            (Lines{"1 2025-05-01 5000 Conta 1/2 cat-other confirmed",
                   "2 2025-06-01 5000 Conta 2/2 cat-other confirmed"}));
  // A fixed series repeats the amount and the description.
  rows = create(series("fixed", "2025-05-01", 2, "income", 12.5));
  EXPECT_EQ(members(rows[0]["recurrence_group_id"]),
            (Lines{"1 2025-05-01 1250 Conta cat-food confirmed",
                   "2 2025-06-01 1250 Conta cat-food confirmed"}));
}

TEST_F(TransactionSeriesTest, SingleIsOneRowOnARealDay) {
  EXPECT_EQ(create_error(series("single", "não é data", 7)), "Data inválida");
  // The count of 7 has no effect on a single row, and the series columns below stay null.
  auto rows = create(series("single", "2025-02-28", 7));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["date"], "2025-02-28");
  EXPECT_EQ(rows[0]["recurrence_type"], "single");
  for (const char* key :
       {"recurrence_group_id", "recurrence_count", "recurrence_current", "recurrence_interval"})
    EXPECT_TRUE(rows[0][key].is_null()) << key;
  EXPECT_EQ(rows[0]["account_name"], "Conta A");
}

TEST_F(TransactionSeriesTest, RefusalsWriteNothing) {
  auto with = [](Json j, const std::string& key, Json value) {
    j[key] = std::move(value);
    return j;
  };
  // Several cases ask for one occurrence, which shows that frequency and interval are checked even
  // when no step would use them. The yearly series from 9998 gets its default five rows and would
  // reach 10002. In the custom series of 600, an interval of 100000 days is valid by itself but
  // leads far past the last year allowed.
  const std::pair<Json, std::string> cases[] = {
      {series("fixed", "2025-01-01", 2, "Income"), "Tipo inválido"},
      {series("monthly", "2025-01-01"), "Tipo de recorrência inválido"},
      {with(series("fixed", "2025-01-01", 1), "recurrence_frequency", "daily"),
       "Frequencia fixa invalida"},
      {series("fixed", "2025-13-01"), "Data inválida"},
      {series("fixed", "2025-01-01x"), "Data inválida"},
      {series("fixed", "2025-01-01", 601), "Quantidade de ocorrências acima do limite (600)"},
      {series("installment", "2025-01-01", 1000000),
       "Quantidade de parcelas acima do limite (600)"},
      {series("fixed", "2025-01-01", 12, "expense", 1e11), "Valor acima do limite permitido"},
      {with(series("custom_days", "2025-01-01", 1), "recurrence_interval",
            std::numeric_limits<int64_t>::max()),
       "Data fora do intervalo permitido"},
      {with(series("custom_days", "2025-01-01", 2), "recurrence_interval",
            std::numeric_limits<int64_t>::min()),
       "Data fora do intervalo permitido"},
      {with(series("custom_days", "2025-01-01", 600), "recurrence_interval", 100000),
       "Data fora do intervalo permitido"},
      {with(series("fixed", "9998-01-01"), "recurrence_frequency", "yearly"),
       "Data fora do intervalo permitido"},
      {series("fixed", "0000-06-01", 2), "Data fora do intervalo permitido"},
      {with(transfer_series("2025-01-01", 2), "transfer_destination_account_id", "K"),
       "Conta Cartao so pode receber transferencia pelo fluxo de Pagamento de Fatura."},
  };
  for (const auto& [input, text] : cases) EXPECT_EQ(create_error(input), text) << input.dump();
  // Checked after all refusals together: none of them may have left a row or moved a balance.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(balances(), "0 0 0");
  // The last accepted year still takes a series.
  EXPECT_EQ(create(with(series("fixed", "9995-01-01"), "recurrence_frequency", "yearly")).size(),
            5u);

  // A row refused half-way takes the balance update and the rows before it back.
  exec("DELETE FROM transactions");
  // The trigger lets two of the four rows in and stops the third, so the command fails with work
  // already done.
  exec(
      "CREATE TRIGGER refuse_third BEFORE INSERT ON transactions WHEN NEW.recurrence_current = 3 "
      "BEGIN SELECT RAISE(ABORT, 'gravacao recusada'); END");
  const auto accounts = dump("accounts");
  EXPECT_EQ(create_error(series("fixed", "2025-01-01", 4)), "gravacao recusada");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  // The first rows are dated before today and would count, so an accounts table equal to its
  // earlier dump shows that no balance change was left behind.
  EXPECT_EQ(dump("accounts"), accounts);
}

TEST_F(TransactionSeriesTest, BalancesCountConfirmedOccurrencesUpToToday) {
  create(series("fixed", "2025-01-10", 4, "expense", 100.0));  // Jan..Apr 10th: 3 counted
  // Three occurrences of 10000 cents are due by 10 March; the one of 10 April waits.
  EXPECT_EQ(balances(), "-30000 0 0");
  auto pending = series("fixed", "2025-01-10", 4, "income", 100.0);
  pending["status"] = "pending";
  auto rows = create(pending);
  EXPECT_EQ(rows[0]["status"], "pending");
  // The pending incomes are stored, but even those dated before today leave the balance alone.
  EXPECT_EQ(balances(), "-30000 0 0");
  expect_pairs_and_balances();
}

TEST_F(TransactionSeriesTest, TransferSeriesPairsEveryOccurrenceOnce) {
  auto rows = create(transfer_series("2025-01-15", 4));
  ASSERT_EQ(rows.size(), 4u);
  const std::string group = rows[0]["recurrence_group_id"];
  for (const auto& r : rows) {
    EXPECT_EQ(r["transfer_role"], "out");
    EXPECT_EQ(r["transfer_destination_account_id"], "B");
    const std::string link = r["transfer_link_id"];
    // The receiving row carries the link, the series and the position.
    EXPECT_EQ(text("SELECT account_id || ' ' || recurrence_group_id || ' ' || recurrence_current "
                   "|| ' ' || date FROM transactions WHERE id = '" +
                   link + "__in'"),
              "B " + group + " " + std::to_string(r["recurrence_current"].get<int>()) + " " +
                  r["date"].get<std::string>());
  }
  // Four occurrences make eight rows, yet the answer above listed four: receiving rows are stored
  // and not returned.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 8);
  EXPECT_EQ(balances(), "-10000 10000 0");  // 15 Jan and 15 Feb so far
  expect_pairs_and_balances();

  // To its own account: one-sided outflows with no destination or role.
  rows = create(transfer_series("2025-03-01", 2, "A", 1.0));
  for (const auto& r : rows) {
    EXPECT_TRUE(r["transfer_destination_account_id"].is_null());
    EXPECT_TRUE(r["transfer_role"].is_null());
    EXPECT_TRUE(r["transfer_link_id"].is_null());
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 10);
  EXPECT_EQ(balances(), "-10100 10000 0");
  expect_pairs_and_balances();
}

TEST_F(TransactionSeriesTest, ConvertingARowIntoASeries) {
  add_bank_row("t1", "A", "expense", 5000, "2025-03-01", "nota", "pending");
  // 90.00 in four parts is 2250 each with nothing left over. The date of 1 June is a Sunday and
  // moves to Friday 30 May.
  Json input = {{"id", "t1"},
                {"type", "expense"},
                {"amount", 90.0},
                {"date", "2025-03-01"},
                {"description", "Sofa"},
                {"recurrence_type", "installment"},
                {"recurrence_count", 4},
                {"recurrence_adjust_weekend", true},
                {"account_id", "B"},  // not a field of this input: ignored
                {"status", "scheduled"}};
  // The answer counts the converted row too: one updated and three new ones.
  EXPECT_EQ(ok("convert_transaction_to_recurrent", {{"input", input}}), 4);
  const std::string group = text("SELECT recurrence_group_id FROM transactions WHERE id = 't1'");
  // Occurrence 1 keeps its id, status, notes and the unmoved date (a Saturday);
  // the others move off the weekend and are confirmed.
  EXPECT_EQ(members(group), (Lines{"1 2025-03-01 2250 Sofa 1/4 cat-other pending",
                                   "2 2025-04-01 2250 Sofa 2/4 cat-other confirmed",
                                   "3 2025-05-01 2250 Sofa 3/4 cat-other confirmed",
                                   "4 2025-05-30 2250 Sofa 4/4 cat-other confirmed"}));
  EXPECT_EQ(text("SELECT notes FROM transactions WHERE id = 't1'"), "nota");
  // All four rows are on A, the account of the converted row, although the input named B.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE account_id = 'A'"), 4);
  EXPECT_EQ(balances(), "0 0 0");  // only a pending row up to today

  // "single" edits the row in place as confirmed and starts no series.
  add_bank_row("t2", "A", "expense", 100, "2025-03-02", std::nullopt);
  auto single = input;
  single["id"] = "t2";
  single["recurrence_type"] = "single";
  EXPECT_EQ(ok("convert_transaction_to_recurrent", {{"input", single}}), 1);
  EXPECT_EQ(text("SELECT amount_cents || ' ' || status || ' ' || ifnull(recurrence_group_id, "
                 "'-') || ' ' || account_id FROM transactions WHERE id = 't2'"),
            "9000 confirmed - A");
  // The old 100 of t2 is taken out before the new 9000 is applied; otherwise the balance would not
  // be exactly -9000.
  EXPECT_EQ(balances(), "-9000 0 0");

  auto bad = input;
  bad["recurrence_type"] = "monthly";
  // This command's text has no accents, unlike the refusal of the same value when a series is
  // created, so the two don't compare equal.
  EXPECT_EQ(error("convert_transaction_to_recurrent", {{"input", bad}}),
            "Tipo de recorrencia invalido");
  bad = input;
  bad["recurrence_count"] = 601;
  EXPECT_EQ(error("convert_transaction_to_recurrent", {{"input", bad}}),
            "Quantidade de parcelas acima do limite (600)");
  bad = input;
  // Both paths, the series and the single edit, look the row up and report an unknown id in the
  // same way.
  bad["id"] = "nenhum";
  EXPECT_EQ(error("convert_transaction_to_recurrent", {{"input", bad}}), "Query returned no rows");
  bad["recurrence_type"] = "single";
  EXPECT_EQ(error("convert_transaction_to_recurrent", {{"input", bad}}), "Query returned no rows");
  // Four rows of the series and t2: the refused commands added none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 5);
}

TEST_F(TransactionSeriesTest, ConvertingTransfersKeepsPairs) {
  auto pair = ok("create_transaction", {{"input",
                                         {{"account_id", "A"},
                                          {"transaction_type", "transfer"},
                                          {"amount_cents", 700},
                                          {"description", "Poupanca"},
                                          {"category", "cat-other"},
                                          {"date", "2025-02-20"},
                                          {"transfer_destination_account_id", "B"}}}});
  const std::string sending = pair["id"];
  const std::string link = pair["transfer_link_id"];
  Json input = {{"id", link + "__in"},  // the receiving row stands for its sending row
                {"type", "transfer"},
                {"amount", 7.0},
                {"date", "2025-02-20"},
                {"description", "Poupanca"},
                {"recurrence_type", "fixed"},
                {"recurrence_count", 3},
                {"transfer_destination_account_id", "B"}};
  // Three counts occurrences; with their receiving rows the group has six rows, as checked below.
  EXPECT_EQ(ok("convert_transaction_to_recurrent", {{"input", input}}), 3);
  const std::string group =
      text("SELECT recurrence_group_id FROM transactions WHERE id = '" + sending + "'");
  EXPECT_EQ(dates_of(group), (Lines{"2025-02-20", "2025-03-20", "2025-04-20"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE recurrence_group_id = '" + group + "'"),
            6);
  // The first occurrence keeps its old link, so its receiving row still belongs to it after the
  // conversion.
  EXPECT_EQ(text("SELECT transfer_link_id FROM transactions WHERE id = '" + sending + "'"), link);
  // Only 20 February is due by today; 20 March and 20 April don't count yet.
  EXPECT_EQ(balances(), "-700 700 0");
  expect_pairs_and_balances();

  // A transfer turned into an expense series leaves its pair behind.
  add_bank_row("x", "C", "income", 100, "2025-01-01", std::nullopt);
  auto pair2 = ok("create_transaction", {{"input",
                                          {{"account_id", "A"},
                                           {"transaction_type", "transfer"},
                                           {"amount_cents", 300},
                                           {"description", "Ida"},
                                           {"category", "cat-other"},
                                           {"date", "2025-03-01"},
                                           {"transfer_destination_account_id", "C"}}}});
  Json to_expense = {{"id", pair2["id"]},    {"type", "expense"},    {"amount", 3.0},
                     {"date", "2025-03-01"}, {"description", "Ida"}, {"recurrence_type", "fixed"},
                     {"recurrence_count", 2}};
  EXPECT_EQ(ok("convert_transaction_to_recurrent", {{"input", to_expense}}), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE account_id = 'C'"), 1);
  // The row keeps its id but must give up link and role, or it would still look like half of a
  // transfer.
  EXPECT_EQ(text("SELECT type || ' ' || ifnull(transfer_link_id, '-') || ' ' || "
                 "ifnull(transfer_role, '-') FROM transactions WHERE id = '" +
                 pair2["id"].get<std::string>() + "'"),
            "expense - -");
  // A has sent 700 and now spends 300 on 1 March. C gives back the 300 it had received.
  EXPECT_EQ(balances(), "-1000 700 100");
  expect_pairs_and_balances();
}

TEST_F(TransactionSeriesTest, EditingOneOccurrenceOrThoseAfterIt) {
  // Expenses of 10.00 on the 5th, January to May; today is 10 March.
  const std::string g = create_group(series("fixed", "2025-01-05", 5));
  const std::string other = create_group(series("fixed", "2025-01-05", 2, "income", 1.0));
  // Three expenses of 1000 and two incomes of 100 are due: -3000 + 200.
  EXPECT_EQ(balances(), "-2800 0 0");

  // One occurrence: the date text as given, no weekend move.
  auto one = edit(occurrence(g, 2), g, "single", "2025-02-08", 20.0);
  one["recurrence_adjust_weekend"] = true;
  EXPECT_EQ(ok("update_recurrent_transaction", {{"input", one}}), 1);
  EXPECT_EQ(members(g), (Lines{"1 2025-01-05 1000 Conta cat-food confirmed",
                               "2 2025-02-08 2000 Editada cat-home confirmed",
                               "3 2025-03-05 1000 Conta cat-food confirmed",
                               "4 2025-04-05 1000 Conta cat-food confirmed",
                               "5 2025-05-05 1000 Conta cat-food confirmed"}));
  // The February row goes from 1000 to 2000, which takes another 1000 from A.
  EXPECT_EQ(balances(), "-3800 0 0");

  // From occurrence 3 on, three days later and off the weekend; occurrence 2,
  // dated before the edited row, stays.
  auto future = edit(occurrence(g, 3), g, "future", "2025-03-08", 30.0);
  future["recurrence_adjust_weekend"] = true;
  future["status"] = "pending";
  EXPECT_EQ(ok("update_recurrent_transaction", {{"input", future}}), 3);
  EXPECT_EQ(members(g), (Lines{"1 2025-01-05 1000 Conta cat-food confirmed",
                               "2 2025-02-08 2000 Editada cat-home confirmed",
                               "3 2025-03-07 3000 Editada cat-home pending",
                               "4 2025-04-08 3000 Editada cat-home pending",
                               "5 2025-05-08 3000 Editada cat-home pending"}));
  // Occurrence 3 is now pending, so its 1000 comes back to A.
  EXPECT_EQ(balances(), "-2800 0 0");
  // Series columns stay as written; the other series is untouched.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE recurrence_group_id = '" + g +
                  "' AND recurrence_count = 5"),
            5);
  EXPECT_EQ(members(other), (Lines{"1 2025-01-05 100 Conta cat-food confirmed",
                                   "2 2025-02-05 100 Conta cat-food confirmed"}));

  // Moving back from occurrence 4: rows 4 and 5 move 40 days earlier.
  EXPECT_EQ(ok("update_recurrent_transaction",
               {{"input", edit(occurrence(g, 4), g, "future", "2025-02-27", 5.0)}}),
            2);
  EXPECT_EQ(dates_of(g),
            (Lines{"2025-01-05", "2025-02-08", "2025-03-07", "2025-02-27", "2025-03-29"}));
  // Occurrence 4 has moved to a day already past and is confirmed by the edit, so its 500 now
  // counts. 29 March is still ahead.
  EXPECT_EQ(balances(), "-3300 0 0");
  expect_pairs_and_balances();
}

TEST_F(TransactionSeriesTest, EditingAnInstallmentSeriesReplacesSplits) {
  const std::string g = create_group(series("installment", "2025-04-01", 3, "expense", 100.0));
  // The 40.00 goes whole to each reached row and is not split again, and the plain description
  // replaces the one with the part number.
  EXPECT_EQ(ok("update_recurrent_transaction",
               {{"input", edit(occurrence(g, 2), g, "future", "2025-05-01", 40.0)}}),
            2);
  EXPECT_EQ(members(g), (Lines{"1 2025-04-01 3334 Conta 1/3 cat-food confirmed",
                               "2 2025-05-01 4000 Editada cat-home confirmed",
                               "3 2025-06-01 4000 Editada cat-home confirmed"}));
}

TEST_F(TransactionSeriesTest, EditRefusalsAndEmptySelections) {
  const std::string g = create_group(series("fixed", "2025-01-05", 3));
  const auto before = dump("transactions");
  const std::string first = occurrence(g, 1);
  // 9999-12-20 is a valid day for the first row, but the same shift would take the second one, a
  // month later, past the last year allowed.
  const std::pair<Json, std::string> cases[] = {
      {edit(first, g, "all", "2025-01-05"), "Modo inválido: use 'single' ou 'future'"},
      {edit("nenhum", g, "single", "2025-01-05"), "Query returned no rows"},
      {edit(first, g, "single", "2025-02-30"), "Data inválida"},
      {edit(first, g, "future", "2025-01-05", 1.0, "gift"), "Tipo invalido"},
      {edit(first, g, "future", "9999-12-20"), "Data fora do intervalo permitido"},
      {edit(first, g, "future", "2025-01-05", 2e10), "Valor acima do limite permitido"},
  };
  for (const auto& [input, text] : cases)
    EXPECT_EQ(error("update_recurrent_transaction", {{"input", input}}), text) << input.dump();
  // No member of the group on or after the edited row's date: nothing changes.
  add_bank_row("late", "A", "expense", 1, "2026-01-01", std::nullopt);
  EXPECT_EQ(
      ok("update_recurrent_transaction", {{"input", edit("late", g, "future", "2026-01-02")}}), 0);
  EXPECT_EQ(ok("update_recurrent_transaction",
               {{"input", edit(first, "nenhum", "future", "2025-01-06")}}),
            0);
  // Removed so that the dump can be compared with the one taken before the row was added.
  exec("DELETE FROM transactions WHERE id = 'late'");
  EXPECT_EQ(dump("transactions"), before);

  // A rewrite refused at the last row leaves every row and balance as it was.
  exec(
      "CREATE TRIGGER refuse_march BEFORE UPDATE ON transactions WHEN NEW.date = '2025-03-06' "
      "BEGIN SELECT RAISE(ABORT, 'gravacao recusada'); END");
  const auto accounts = dump("accounts");
  EXPECT_EQ(
      error("update_recurrent_transaction", {{"input", edit(first, g, "future", "2025-01-06")}}),
      "gravacao recusada");
  EXPECT_EQ(dump("transactions"), before);
  EXPECT_EQ(dump("accounts"), accounts);
  // The same check for deleting: the row of 5 March is the last of the three, and the whole
  // command has to be undone with it.
  exec(
      "CREATE TRIGGER refuse_delete BEFORE DELETE ON transactions WHEN OLD.date = '2025-03-05' "
      "BEGIN SELECT RAISE(ABORT, 'exclusao recusada'); END");
  EXPECT_EQ(error("delete_transaction_group", {{"id", first}, {"groupId", g}, {"mode", "all"}}),
            "exclusao recusada");
  EXPECT_EQ(dump("transactions"), before);
  EXPECT_EQ(dump("accounts"), accounts);
}

TEST_F(TransactionSeriesTest, DeletingOccurrences) {
  add_bank_row("solta", "A", "income", 100, "2025-03-01", std::nullopt);
  const std::string g = create_group(series("fixed", "2025-01-05", 5));
  // Three expenses of 1000 are due, and the loose income adds 100.
  EXPECT_EQ(balances(), "-2900 0 0");

  EXPECT_EQ(remove(occurrence(g, 2), g, "single"), 1);
  EXPECT_EQ(dates_of(g), (Lines{"2025-01-05", "2025-03-05", "2025-04-05", "2025-05-05"}));
  EXPECT_EQ(balances(), "-1900 0 0");

  // Takes occurrences 4 and 5, both dated after today, so the balance stays as it is. Positions
  // are not renumbered after the earlier delete: the row is still found as 4.
  EXPECT_EQ(remove(occurrence(g, 4), g, "future"), 2);
  EXPECT_EQ(dates_of(g), (Lines{"2025-01-05", "2025-03-05"}));
  EXPECT_EQ(balances(), "-1900 0 0");

  // A row of no group goes in "single" mode; an unknown group deletes nothing.
  EXPECT_EQ(remove("solta", "", "single"), 1);
  EXPECT_EQ(balances(), "-2000 0 0");
  // The "all" mode works from the group alone and needs no row id. An unknown group gives 0, while
  // an unknown id in the other two modes is an error.
  EXPECT_EQ(remove("", "nenhum", "all"), 0);
  EXPECT_EQ(error("delete_transaction_group", {{"id", "x"}, {"groupId", g}, {"mode", "All"}}),
            "Modo inválido: use 'single', 'future' ou 'all'");
  EXPECT_EQ(
      error("delete_transaction_group", {{"id", "nenhum"}, {"groupId", g}, {"mode", "future"}}),
      "Query returned no rows");
  EXPECT_EQ(
      error("delete_transaction_group", {{"id", "nenhum"}, {"groupId", g}, {"mode", "single"}}),
      "Query returned no rows");

  // The rows left are those of January and March; deleting them gives A back its last 2000.
  EXPECT_EQ(remove("", g, "all"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(balances(), "0 0 0");
}

TEST_F(TransactionSeriesTest, TransferSeriesEditsAndDeletesFollowSendingRows) {
  // 50.00 from A to B on the 15th, January to May.
  const std::string g = create_group(transfer_series("2025-01-15", 5));
  // January and February are due, two transfers of 5000; 15 March is still ahead.
  EXPECT_EQ(balances(), "-10000 10000 0");
  // Receiving rows carry the same position as their sending row, so the pair of occurrence k can
  // be reached from either side.
  auto receiving_of = [&](int k) {
    return text("SELECT id FROM transactions WHERE recurrence_group_id = '" + g +
                "' AND transfer_role = 'in' AND recurrence_current = " + std::to_string(k));
  };

  // One occurrence edited through its receiving row: the sending row changes
  // and its receiving row follows.
  EXPECT_EQ(
      ok("update_recurrent_transaction",
         {{"input", edit(receiving_of(1), g, "single", "2025-01-16", 60.0, "transfer", "B")}}),
      1);
  EXPECT_EQ(text("SELECT amount_cents || ' ' || date || ' ' || account_id FROM transactions "
                 "WHERE id = '" +
                 receiving_of(1) + "'"),
            "6000 2025-01-16 B");
  EXPECT_EQ(balances(), "-11000 11000 0");
  expect_pairs_and_balances();

  // From occurrence 2 on, to C and three days later.
  EXPECT_EQ(
      ok("update_recurrent_transaction",
         {{"input", edit(occurrence(g, 2), g, "future", "2025-02-18", 20.0, "transfer", "C")}}),
      4);
  EXPECT_EQ(dates_of(g),
            (Lines{"2025-01-16", "2025-02-18", "2025-03-18", "2025-04-18", "2025-05-18"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE account_id = 'B'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE account_id = 'C'"), 4);
  // Due by now are 6000 to B on 16 January and 2000 to C on 18 February, so A has sent 8000.
  EXPECT_EQ(balances(), "-8000 6000 2000");
  expect_pairs_and_balances();

  // Occurrence 4 on becomes a plain expense: its receiving rows go.
  EXPECT_EQ(ok("update_recurrent_transaction",
               {{"input", edit(occurrence(g, 4), g, "future", "2025-04-18", 20.0)}}),
            2);
  // Occurrences 2 and 3 are still transfers and keep their rows on C.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE account_id = 'C'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE type = 'expense' AND "
                  "(transfer_link_id IS NOT NULL OR transfer_role IS NOT NULL)"),
            0);
  expect_pairs_and_balances();

  // Deleting through a receiving row removes the pair and counts one.
  EXPECT_EQ(remove(receiving_of(2), g, "single"), 1);
  // The February transfer of 2000 is undone on both accounts, A and C.
  EXPECT_EQ(balances(), "-6000 6000 0");
  expect_pairs_and_balances();

  // From occurrence 3 on: 3 (a transfer to C) and 4, 5 (expenses).
  EXPECT_EQ(remove(receiving_of(3), g, "future"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE account_id = 'C'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
  expect_pairs_and_balances();

  // Two rows are left, the January pair, and the answer counts them as one.
  EXPECT_EQ(remove("", g, "all"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(balances(), "0 0 0");
}

TEST_F(TransactionSeriesTest, DeletingATransferSeriesWholeLeavesNoReceivingRows) {
  const std::string g = create_group(transfer_series("2025-01-15", 3));
  // A second series from the same account, which has to come through the deletes below untouched.
  const std::string kept = create_group(transfer_series("2025-01-20", 2, "C", 1.0));
  EXPECT_EQ(remove(occurrence(g, 2), g, "future"), 2);
  // What is left is the pair of occurrence 1, its sending and its receiving row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE recurrence_group_id = '" + g + "'"), 2);
  EXPECT_EQ(remove("", g, "all"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE account_id = 'B'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 4);
  // The four rows left are the two pairs of the other series, 100 each on 20 January and 20
  // February, both due.
  EXPECT_EQ(balances(), "-200 0 200");
  expect_pairs_and_balances();
}

}  // namespace
}  // namespace morva::testing
