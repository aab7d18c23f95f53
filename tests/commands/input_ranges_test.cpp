// Values outside what a command can store sensibly are refused with their
// own text before anything is written: card purchases, invoice months, card
// limits and the dates of bank transactions and series.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "card_command_fixture.hpp"

namespace morva::testing {
namespace {

// These tests send card, invoice and bank commands values that decode but make no sense, or do not
// decode at all, and check the refusal text. Each test takes a snapshot of five tables, runs its
// refused calls in a loop and compares the snapshot once afterwards, so a partial write by one of
// them shows up. Valid neighbours of the refused values follow that comparison, because they do
// write rows. The two lists of bad months and bad days are shared data that the loops walk
// through.
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
// This is 1,048,576 digits, for input far longer than a date. It must stay above the two lists,
// which copy it while they are being initialised.
const std::string kMegabyte(1 << 20, '7');

class InputRangeTest : public CardCommandTest {
 protected:
  void SetUp() override {
    CardCommandTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the accounts and the card would be added to a broken fixture.
    if (HasFatalFailure()) return;
    add_account("A", "Conta A");
    add_account("B", "Conta B");
    card = create_card("Limites");
  }

  // The result is compared by value, so a changed, added or removed row in one of these tables
  // makes two snapshots differ.
  std::vector<std::vector<std::string>> snapshot() {
    return {dump("accounts"), dump("transactions"), dump("cards"), dump("card_transactions"),
            dump("card_invoices")};
  }

  // The id of the card made in SetUp, which the purchase, invoice and update inputs refer to.
  std::string card;
};

// Texts that are not a "YYYY-MM" month, and their near misses.
const std::vector<std::string> kBadMonths = {
    "2026-13",    "2026-00", "",        "abc",     "31/12/2026", "2026-1",
    "2026-01-01", "2026/01", " 2026-1", "2026-1a", "20261-1",    kMegabyte,
};
// Texts that are not a real "YYYY-MM-DD" day.
const std::vector<std::string> kBadDays = {
    "2026-02-31",       "2025-02-29",  "31/12/2026", "",         "abc",
    "2026-13-01",       "2026-00-10",  "2026-01-00", "2026-2-3", " 2026-02-03",
    "2026-02-03T10:00", "2026-02-03 ", kMegabyte,
};

TEST_F(InputRangeTest, CardPurchasesRefuseInstallmentPositionsAndMonthsOutsideTheirRange) {
  // Starts from a purchase of 1000 cents that is valid as it stands and lays the given fields over
  // it, replacing or adding keys. A refusal can then come from nothing but those fields.
  auto input = [&](Json fields) {
    Json in = purchase(card, "Compra", 1000, "2026-04-15");
    for (const auto& [key, value] : fields.items()) in[key] = value;
    return in;
  };
  const std::string first = "Parcela inicial deve ser 1 ou maior";
  struct Case {
    Json input;
    std::string expected;  // "" for a decoding refusal, whose text is the decoder's
  };
  // The smallest 32-bit number still decodes and gets the range text, while the 64-bit extremes
  // fail in the decoder. The two groups mark where decoding ends and range checking begins.
  std::vector<Case> cases = {
      {input({{"installment_total", 10}, {"installment_current", 0}}), first},
      {input({{"installment_total", 10}, {"installment_current", -1}}), first},
      {input({{"installment_total", 12}, {"installment_current", -589}}), first},
      {input({{"installment_total", 2},
              {"installment_current", std::numeric_limits<int32_t>::min()}}),
       first},
      {input({{"installment_total", 10}, {"installment_current", kMax64}}), ""},
      {input({{"installment_total", 10}, {"installment_current", kMin64}}), ""},
      {input({{"installment_total", 10}, {"installment_current", ""}}), ""},
      {input({{"date", "2026"}}), "Data da compra inválida"},
      {input({{"date", ""}}), "Data da compra inválida"},
      {input({{"date", "15/04/2026"}}), "Data da compra inválida"},
      {input({{"date", "2026-13-01"}}), "Data da compra inválida"},
      {input({{"date", kMegabyte}}), "Data da compra inválida"},
  };
  // An empty month is refused too, not taken as a month left out. Entries such as " 2026-1" and
  // "20261-1" have the seven characters of a real month, so a check on length alone would let them
  // through.
  for (const auto& month : kBadMonths)
    cases.push_back({input({{"target_invoice_month", month}}), "Mês da fatura inválido"});

  const auto before = snapshot();
  for (const auto& k : cases) {
    // Cut to 200 characters, or a failure on the megabyte case would flood the log.
    const std::string shown = k.input.dump().substr(0, 200);
    const std::string text = error("create_card_transaction", {{"input", k.input}});
    // A match at position 0 makes this a prefix test: the rest of the decoder's wording is left
    // open.
    if (k.expected.empty())
      EXPECT_EQ(text.rfind("invalid args `input`", 0), 0u) << shown << ": " << text;
    else
      EXPECT_EQ(text, k.expected) << shown;
    // A batch writes single rows: the installment fields are not its to read.
    if (!k.input.contains("installment_total")) {
      // The valid row comes first on purpose. If the batch wrote rows as it went, that row would
      // stay behind and the snapshot comparison after the loop would fail.
      Json batch = Json::array({input({}), k.input});
      EXPECT_EQ(error("create_card_transactions_batch", {{"inputs", batch}}), k.expected) << shown;
    }
  }
  // One comparison covers every refused call above, single and batch. It has to come before the
  // accepted calls below.
  EXPECT_EQ(snapshot(), before);

  // The neighbours inside the range are taken: the first installment, the
  // last one, and a position past the total, which is an empty plan.
  ok("create_card_transaction",
     {{"input", input({{"installment_total", 3}, {"installment_current", 1}})}});
  // Starting at the last of three installments leaves one row to write, of 333 cents.
  ok("create_card_transaction",
     {{"input", input({{"installment_total", 3}, {"installment_current", 3}})}});
  // Position 4 of 3 succeeds and adds no row, which the count below relies on.
  ok("create_card_transaction",
     {{"input", input({{"installment_total", 3}, {"installment_current", 4}})}});
  ok("create_card_transactions_batch",
     {{"inputs", Json::array({input({{"target_invoice_month", "2026-12"}})})}});
  // Three rows from the full plan, one from the plan starting at 3, none from position 4 and one
  // from the batch.
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions"), 5);
  // 1000 cents do not divide by three, so the first installment carries the odd cent: 334, 333,
  // 333. The plan starting at 3 adds its own 333 and the batch row the full 1000, 2333 in all.
  EXPECT_EQ(count("SELECT SUM(amount_cents) FROM card_transactions"), 334 + 333 + 333 + 333 + 1000);
  // GLOB has to match the whole text, so a month with a single digit or with something after it
  // would be counted here.
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_invoices WHERE reference_month NOT GLOB "
                  "'[0-9][0-9][0-9][0-9]-[01][0-9]'"),
            0);
}

TEST_F(InputRangeTest, InvoiceLookupCreatesOnlyRealMonths) {
  // The command creates what it does not find, so a bad month that slipped through would show as
  // an extra invoice row.
  const auto before = snapshot();
  for (const auto& month : kBadMonths)
    EXPECT_EQ(error("get_or_create_invoice", {{"cardId", card}, {"referenceMonth", month}}),
              "Mês da fatura inválido")
        << month.substr(0, 40);
  EXPECT_EQ(snapshot(), before);

  // The first and last month of a year, and the lowest and highest four-digit years used here.
  for (const std::string month : {"2026-01", "2026-12", "0001-01", "9999-12"}) {
    auto invoice = ok("get_or_create_invoice", {{"cardId", card}, {"referenceMonth", month}});
    EXPECT_EQ(invoice["reference_month"], month);
  }
  // The due date lies in the reference month itself, not in the month after it.
  EXPECT_EQ(text("SELECT due_date FROM card_invoices WHERE reference_month = '2026-12'"),
            "2026-12-05");
}

TEST_F(InputRangeTest, CardLimitsAreZeroOrMore) {
  const std::string negative = "Limite do cartão não pode ser negativo";
  // The lowest 64-bit number gets the negative text, not the one for amounts that are too large,
  // so a negative limit is named as such whatever its size.
  const std::pair<Json, std::string> cases[] = {
      {-1, negative},
      {-100000, negative},
      {kMin64, negative},
      {kMax64, "Valor acima do limite permitido"},
      {1'000'000'000'001LL, "Valor acima do limite permitido"},
  };
  // Builds a full card input with the id of the existing card, so the limit is the one field that
  // can cause a refusal.
  auto update_input = [&](Json limit) {
    Json in = card_input("Limites");
    in["id"] = card;
    in["credit_limit_cents"] = std::move(limit);
    return in;
  };
  const auto before = snapshot();
  // Both commands get the same value, so creating and editing have to agree on range and wording.
  for (const auto& [limit, expected] : cases) {
    Json in = card_input("Outro");
    in["credit_limit_cents"] = limit;
    EXPECT_EQ(error("create_card", {{"input", in}}), expected) << limit;
    EXPECT_EQ(error("update_card", {{"input", update_input(limit)}}), expected) << limit;
  }
  EXPECT_EQ(snapshot(), before);

  // Zero is the lowest value taken, one above the refused -1.
  ok("update_card", {{"input", update_input(0)}});
  EXPECT_EQ(count("SELECT credit_limit_cents FROM cards WHERE id = '" + card + "'"), 0);
  Json zero = card_input("Sem limite");
  zero["credit_limit_cents"] = 0;
  EXPECT_EQ(ok("create_card", {{"input", zero}})["credit_limit_cents"], 0);
}

TEST_F(InputRangeTest, BankEntryAndEditCommandsTakeOnlyRealDays) {
  // An ordinary expense that the update and convert commands below refer to by id.
  auto created = ok("create_transaction", {{"input",
                                            {{"account_id", "A"},
                                             {"transaction_type", "expense"},
                                             {"amount_cents", 1000},
                                             {"description", "Mercado"},
                                             {"category", "cat-food"},
                                             {"date", "2025-03-01"}}}});
  const std::string id = created["id"];
  // Shared by the recurrent commands, which take a decimal `amount` where create_transaction takes
  // whole `amount_cents`.
  auto series = [](const std::string& type, const std::string& date) {
    return Json{{"account_id", "A"},
                {"category_id", "cat-food"},
                {"type", "expense"},
                {"amount", 10.0},
                {"date", date},
                {"description", "Conta"},
                {"recurrence_type", type},
                {"recurrence_count", 3}};
  };
  // A real series is needed first: its first row supplies the group id and the member id for
  // update_recurrent_transaction.
  auto group_rows = ok("create_transaction_recurrent", {{"input", series("fixed", "2025-01-05")}});
  const std::string group = group_rows[0]["recurrence_group_id"];
  const std::string member = group_rows[0]["id"];

  struct Command {
    const char* name;
    std::function<Json(const std::string&)> args;
  };
  // Some names appear twice because the payload picks another kind of entry, such as a transfer or
  // an installment series. Several lambdas hold references to `id`, `series`, `group` and
  // `member`, so the table must not outlive this test body.
  const Command commands[] = {
      {"create_transaction",
       [](const std::string& d) {
         return Json{{"input",
                      {{"account_id", "A"},
                       {"transaction_type", "expense"},
                       {"amount_cents", 1000},
                       {"description", "X"},
                       {"category", "cat-food"},
                       {"date", d}}}};
       }},
      {"create_transaction",  // a transfer pair
       [](const std::string& d) {
         return Json{{"input",
                      {{"account_id", "A"},
                       {"transaction_type", "transfer"},
                       {"amount_cents", 1000},
                       {"description", "X"},
                       {"category", "cat-food"},
                       {"transfer_destination_account_id", "B"},
                       {"date", d}}}};
       }},
      {"update_transaction",
       [&](const std::string& d) {
         return Json{{"input",
                      {{"id", id},
                       {"account_id", "A"},
                       {"category_id", "cat-food"},
                       {"type", "expense"},
                       {"amount", 5.0},
                       {"date", d},
                       {"description", "Editada"}}}};
       }},
      {"create_transaction_recurrent",
       [&](const std::string& d) {
         return Json{{"input", series("single", d)}};
       }},
      {"create_transaction_recurrent",
       [&](const std::string& d) {
         return Json{{"input", series("installment", d)}};
       }},
      {"convert_transaction_to_recurrent",
       [&](const std::string& d) {
         // Converting names an existing transaction by id, so the series payload loses its account
         // and gains that id.
         Json in = series("fixed", d);
         in.erase("account_id");
         in["id"] = id;
         return Json{{"input", in}};
       }},
      {"update_recurrent_transaction",
       [&](const std::string& d) {
         return Json{{"input",
                      {{"id", member},
                       {"group_id", group},
                       {"mode", "future"},
                       {"account_id", "A"},
                       {"type", "expense"},
                       {"amount", 20.0},
                       {"date", d},
                       {"description", "Editada"}}}};
       }},
  };

  // Taken after the expense and the series exist, so that changes to those rows are caught as well
  // as new ones.
  const auto before = snapshot();
  // Seven commands with thirteen texts each make 91 refusals, all with the same message.
  for (const auto& command : commands)
    for (const auto& day : kBadDays)
      EXPECT_EQ(error(command.name, command.args(day)), "Data inválida")
          << command.name << " " << day.substr(0, 40);
  EXPECT_EQ(snapshot(), before);

  // A leap day is a real day for every one of them.
  for (const auto& command : commands) ok(command.name, command.args("2024-02-29"));
  // Looks at every stored row, including those the series commands generated themselves from the
  // leap day.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE date NOT GLOB "
                  "'[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'"),
            0);
}

}  // namespace
}  // namespace morva::testing
