// Accounts through the real dispatcher: the account list with its card
// accounts, the account commands and their opening balances.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "account_fields.hpp"
#include "card_command_fixture.hpp"
#include "commands/transactions/ledger.hpp"

using namespace morva;
using Json = dispatch::Json;

namespace {

// Helpers for tests that send commands through the dispatcher and then check the effect from three
// sides: the command's own answer, the account list, and SQL read straight from the tables. The
// last matters because the list derives some values, such as a card account's balance, and so can
// differ from what is stored.
class Accounts : public morva::testing::CardCommandTest {
 protected:
  // The balance is passed as JSON, not as an integer, so that a test can also send a value the
  // command must refuse, such as 12.5. Optional members are left out; tests add or erase members
  // on the returned object.
  static Json account_input(const std::string& name, const std::string& type, Json balance = 0) {
    return {{"name", name}, {"type", type}, {"balance_cents", balance}, {"color", "#112233"}};
  }
  // Creates an account through the command; its id.
  std::string create(const std::string& name, const std::string& type = "checking",
                     int64_t balance = 0) {
    // The amount is in cents, and a nonzero one also writes a "Saldo anterior" row for kinds other
    // than credit_card, which tests that count transactions must allow for.
    auto a = ok("create_account", {{"input", account_input(name, type, balance)}});
    // An answer that is not an object yields an empty id instead of an exception from the JSON
    // library.
    return a.is_object() ? a["id"].get<std::string>() : std::string();
  }
  // Unlike create_account, this command takes its values as separate camelCase arguments, not
  // inside `input`, and the opening balance is in reais: 10 here means 1000 cents.
  static Json sub_args(const std::string& parent, const std::string& subtype, Json balance = 0) {
    return {{"parentId", parent},
            {"name", "Reserva"},
            {"accountSubtype", subtype},
            {"initialBalance", balance}};
  }
  // The listed account of that id, or null when it is not listed.
  Json listed(const std::string& id) {
    // The command runs anew on each call, so the result reflects writes made just before. A
    // deactivated account is left out of the list and therefore comes back as null too.
    for (const auto& a : ok("get_accounts"))
      if (a["id"] == id) return a;
    return nullptr;
  }
  std::vector<std::string> listed_ids() {
    std::vector<std::string> out;
    for (const auto& a : ok("get_accounts")) out.push_back(a["id"]);
    return out;
  }
  // The account's "Saldo anterior" rows as "type amount date status category notes".
  std::vector<std::string> opening_rows(const std::string& account) {
    std::vector<std::string> out;
    // COALESCE turns a missing note into the word NULL, which the expected strings can spell out.
    // There is no ORDER BY, so comparing the result is reliable while an account has at most one
    // such row.
    auto r = conn.for_each(
        "SELECT type, amount_cents, date, status, category, COALESCE(notes, 'NULL') "
        "FROM transactions WHERE account_id = ?1 AND description = 'Saldo anterior'",
        [&](const db::Row& row) {
          out.push_back(row.text(0) + " " + std::to_string(row.i64(1)) + " " + row.text(2) + " " +
                        row.text(3) + " " + row.text(4) + " " + row.text(5));
        },
        account);
    // Without this check a failed query would return an empty list and pass in the cases that
    // expect no opening row.
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }
};

using morva::testing::kAccountFields;

// Takes the raw body because the order of members is part of what is tested; the ordered parser
// keeps them as they stand in the text. The body must be an object, so a list is narrowed to one
// element before it comes here.
std::vector<std::string> keys_in_order(const std::string& body) {
  std::vector<std::string> out;
  auto parsed = nlohmann::ordered_json::parse(body);
  for (auto it = parsed.begin(); it != parsed.end(); ++it) out.push_back(it.key());
  return out;
}

TEST_F(Accounts, CreateAccountAnswersTheRecordItWrote) {
  Json input = account_input("Nubank", "digital", 0);
  input["icon"] = "wallet";
  input["bank_slug"] = "nubank";
  // The reference is a value of its own: it is sent as -2500 while the opening balance is 0, so
  // mixing up the two would show in the answer.
  input["balance_reference_cents"] = -2500;
  input["balance_reference_date"] = "2025-02-01";
  auto r = call("create_account", {{"input", input}});
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(keys_in_order(r.body), kAccountFields);
  auto a = Json::parse(r.body);
  EXPECT_EQ(a["name"], "Nubank");
  EXPECT_EQ(a["type"], "digital");
  EXPECT_EQ(a["account_subtype"], "checking");
  EXPECT_EQ(a["counts_as_patrimony"], false);
  EXPECT_EQ(a["is_active"], true);
  EXPECT_EQ(a["icon"], "wallet");
  EXPECT_EQ(a["bank_slug"], "nubank");
  EXPECT_EQ(a["balance_reference_cents"], -2500);
  EXPECT_EQ(a["balance_reference_date"], "2025-02-01");
  EXPECT_TRUE(a["parent_account_id"].is_null());
  EXPECT_EQ(a["created_at"], a["updated_at"]);
  // The seconds are left open, so the check does not depend on how far the clock has run since the
  // test began.
  EXPECT_TRUE(a["created_at"].get<std::string>().starts_with("2025-03-10T15:00:"));
  // Index 16 is card_id, the first of the card and invoice members that close the record.
  // Inserting a field before it in kAccountFields means changing this number here and in the card
  // lookup test.
  for (size_t i = 16; i < kAccountFields.size(); ++i) EXPECT_TRUE(a[kAccountFields[i]].is_null());

  // The list reads back the same record.
  auto again = call("get_accounts");
  ASSERT_TRUE(again.ok) << again.body;
  // Index 0 is enough because this is still the sole account in the database.
  EXPECT_EQ(Json::parse(again.body)[0], a);
  EXPECT_EQ(keys_in_order(nlohmann::ordered_json::parse(again.body)[0].dump()), kAccountFields);

  // Only "savings" gives subtype "savings"; nothing is patrimony at creation.
  for (std::string type : {"checking", "savings", "digital", "cash", "investment", "credit"}) {
    auto made = ok("create_account", {{"input", account_input("Conta " + type, type)}});
    std::string subtype = type == "savings" ? "savings" : "checking";
    EXPECT_EQ(made["account_subtype"], subtype) << type;
    // Joins the two stored columns into one string, for example "savings0", so the row itself is
    // checked and not just the answer built from it.
    EXPECT_EQ(text("SELECT account_subtype || counts_as_patrimony FROM accounts WHERE id = '" +
                   made["id"].get<std::string>() + "'"),
              subtype + "0");
  }

  // An unknown kind is refused by the table and nothing is written.
  auto before = dump("accounts");
  // The balance of 500 would call for an opening row, so the zero count below also shows that a
  // refused account leaves no transaction behind.
  auto refused = error("create_account", {{"input", account_input("X", "poupanca", 500)}});
  EXPECT_TRUE(refused.starts_with("CHECK constraint failed: ")) << refused;
  EXPECT_EQ(dump("accounts"), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE description = 'Saldo anterior'"), 0);
}

TEST_F(Accounts, OpeningBalanceIsBackedBySaldoAnterior) {
  // A row's amount is positive and its type carries the sign: a balance of -2000 becomes an
  // expense of 2000. A zero balance needs no row.
  struct Case {
    const char* type;
    int64_t balance;
    std::vector<std::string> rows;
  } cases[] = {
      {"checking", 15050, {"income 15050 2025-03-10 confirmed cat-other NULL"}},
      {"cash", -2000, {"expense 2000 2025-03-10 confirmed cat-other NULL"}},
      {"savings", 0, {}},
      {"credit", 700, {"income 700 2025-03-10 confirmed cat-other NULL"}},
      // A card account owes what its invoices say; no row backs its value.
      {"credit_card", 1000, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.type);
    auto a = ok("create_account", {{"input", account_input("Conta", k.type, k.balance)}});
    EXPECT_EQ(a["balance_cents"], k.balance);
    // The same amount in reais: 15050 cents read as 150.5.
    EXPECT_EQ(a["balance"], double(k.balance) / 100);
    EXPECT_EQ(opening_rows(a["id"]), k.rows);
    EXPECT_EQ(
        count("SELECT balance_cents FROM accounts WHERE id = '" + a["id"].get<std::string>() + "'"),
        k.balance);
    // The creation answer and the stored column show the 1000 that was sent, while the list works
    // the value out from the card's invoices. No card matches this account, so the list says 0.
    if (std::string(k.type) == "credit_card") {
      EXPECT_EQ(a["balance"], 10.0);
      EXPECT_EQ(listed(a["id"])["balance_cents"], 0);
    }
  }

  // Sub-accounts: reais rounded half away from zero.
  auto parent = create("Banco");
  // 0.125 is exact in binary, so it makes a true tie at 12.5 cents: it goes to 13, and -0.125 goes
  // to -13. A decimal such as 0.115 has no exact form and would not test the tie rule.
  struct Sub {
    double reais;
    int64_t cents;
    std::vector<std::string> rows;
  } subs[] = {
      {10, 1000, {"income 1000 2025-03-10 confirmed cat-other NULL"}},
      {0.125, 13, {"income 13 2025-03-10 confirmed cat-other NULL"}},
      {-0.125, -13, {"expense 13 2025-03-10 confirmed cat-other NULL"}},
      {0, 0, {}},
  };
  for (const auto& s : subs) {
    SCOPED_TRACE(s.reais);
    auto a = ok("create_sub_account", sub_args(parent, "savings", s.reais));
    EXPECT_EQ(a["balance_cents"], s.cents);
    EXPECT_EQ(opening_rows(a["id"]), s.rows);
  }
}

TEST_F(Accounts, OpeningBalanceSurvivesTheNextRecomputation) {
  auto main = create("Principal", "checking", 15050);
  // The -12.5 is in reais and is stored as -1250 cents, whereas the balances given to create
  // around it are cents already.
  auto sub = ok("create_sub_account", sub_args(main, "quota", -12.5))["id"].get<std::string>();
  auto card = create("Cartao", "credit_card", 9900);
  add_bank_row("salary", main, "income", 500, "2025-03-05", std::nullopt);
  // Whatever was stored, the recomputation rebuilds it from the rows.
  exec("UPDATE accounts SET balance_cents = 0");
  // Called directly, not through a command, on the connection the fixture's other helpers use, so
  // the list below reads the rebuilt values.
  ASSERT_TRUE(transactions::recompute_account_balances(conn));
  // The opening row gives 15050 and the salary 500. Were the opening balance kept just in the
  // account's column, the recomputation would leave 500.
  EXPECT_EQ(listed(main)["balance_cents"], 15550);
  EXPECT_EQ(listed(sub)["balance_cents"], -1250);
  // Its 9900 had no row to back it and no card supplies an invoice, so nothing is owed.
  EXPECT_EQ(listed(card)["balance_cents"], 0);
}

TEST_F(Accounts, MoneyBeyondTheBoundIsRefusedBeforeAnyWrite) {
  // In cents, which makes ten thousand million reais. The bound is inclusive on both sides, as the
  // end of the test shows, so the refusals start one cent beyond it.
  const int64_t bound = 1'000'000'000'000;
  auto parent = create("Banco");
  // Both tables are kept, since creating an account can write to each; a refusal that came between
  // the two writes would show up in the comparison.
  auto before = std::vector{dump("accounts"), dump("transactions")};
  auto with_reference = [](Json reference) {
    auto in = account_input("Ref", "checking");
    in["balance_reference_cents"] = reference;
    return in;
  };
  // The smallest int64 has no positive counterpart, so a bound check that negates the amount or
  // takes its absolute value would overflow on it. The credit_card case shows that the bound holds
  // even for a kind that gets no opening row.
  for (Json input :
       {account_input("A", "checking", bound + 1), account_input("A", "checking", -bound - 1),
        account_input("A", "credit_card", bound + 1),
        account_input("A", "checking", std::numeric_limits<int64_t>::min()),
        with_reference(bound + 1), with_reference(-bound - 1)}) {
    EXPECT_EQ(error("create_account", {{"input", input}}), "Valor acima do limite permitido")
        << input;
  }
  // The first two are one cent past the bound after conversion from reais. 1e300 does not fit an
  // int64 at all, so it must be refused before it is turned into an integer.
  for (double reais : {10'000'000'000.01, -10'000'000'000.01, 1e300}) {
    EXPECT_EQ(error("create_sub_account", sub_args(parent, "savings", reais)),
              "Valor acima do limite permitido")
        << reais;
  }
  EXPECT_EQ(
      error("update_account_balance_reference", {{"input",
                                                  {{"id", parent},
                                                   {"balance_reference_cents", bound + 1},
                                                   {"balance_reference_date", "2025-01-01"}}}}),
      "Valor acima do limite permitido");
  // The outer parentheses are needed: the macro would otherwise take the comma between the two
  // dumps as the end of its first argument.
  EXPECT_EQ((std::vector{dump("accounts"), dump("transactions")}), before);

  // The bound itself is accepted.
  EXPECT_EQ(ok("create_account", {{"input", account_input("B", "checking", -bound)}})["balance"],
            -1e10);
  EXPECT_EQ(ok("create_sub_account", sub_args(parent, "savings", 1e10))["balance_cents"], bound);
}

TEST_F(Accounts, SubAccountKindsAndRefusals) {
  auto parent = create("Banco");
  ok("create_account", {{"input", account_input("Fechada", "checking")}});
  std::string closed = text("SELECT id FROM accounts WHERE name = 'Fechada'");
  // Deleting keeps the row and marks it inactive, so this parent still exists in the table and yet
  // must be refused like an unknown one.
  ok("delete_account", {{"id", closed}});
  auto child = ok("create_sub_account", sub_args(parent, "savings"))["id"].get<std::string>();

  struct Refusal {
    std::string parent;
    std::string subtype;
    const char* expected;
  } refusals[] = {
      // The subtype is checked first, even for a parent that does not exist.
      {"nope", "checking", "Tipo de subconta invalido"},
      {parent, "Savings", "Tipo de subconta invalido"},
      {parent, "", "Tipo de subconta invalido"},
      {"nope", "savings", "Conta pai nao encontrada"},
      {closed, "quota", "Conta pai nao encontrada"},
      {child, "quota", "Subcontas de subcontas nao sao permitidas"},
  };
  auto before = dump("accounts");
  for (const auto& k : refusals) {
    // The amount of 5 is harmless on purpose: it keeps the bound check from being the reason for a
    // refusal.
    EXPECT_EQ(error("create_sub_account", sub_args(k.parent, k.subtype, 5)), k.expected)
        << k.parent << " " << k.subtype;
  }
  EXPECT_EQ(dump("accounts"), before);

  // The caller picks the subtype alone and the command derives the other two values from it: quota
  // and capitalization become investment accounts that count as patrimony, savings does neither.
  struct Kind {
    const char* subtype;
    const char* type;
    bool patrimony;
  } kinds[] = {{"savings", "savings", false},
               {"quota", "investment", true},
               {"capitalization", "investment", true}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.subtype);
    // These share the parent and the name "Reserva" with each other and with the child made above,
    // so neither a repeated name nor a repeated subtype under one parent is refused.
    auto a = ok("create_sub_account", sub_args(parent, k.subtype));
    EXPECT_EQ(a["type"], k.type);
    EXPECT_EQ(a["account_subtype"], k.subtype);
    EXPECT_EQ(a["counts_as_patrimony"], k.patrimony);
    EXPECT_EQ(a["parent_account_id"], parent);
    // No colour was sent, so this is the default that the command fills in.
    EXPECT_EQ(a["color"], "#a3e635");
    EXPECT_TRUE(a["icon"].is_null());
    EXPECT_TRUE(a["bank_slug"].is_null());
    EXPECT_EQ(listed(a["id"]), a);
  }

  // Colour and bank when given; the name is stored as sent, even empty.
  auto args = sub_args(parent, "quota");
  args["name"] = "";
  args["color"] = "#000000";
  args["bankSlug"] = "inter";
  auto a = ok("create_sub_account", args);
  EXPECT_EQ(a["name"], "");
  EXPECT_EQ(a["color"], "#000000");
  EXPECT_EQ(a["bank_slug"], "inter");
  EXPECT_EQ(listed(a["id"]), a);
}

TEST_F(Accounts, UpdateAccountFollowsTheSubtypeRules) {
  auto top = create("Banco", "checking", 300);
  auto sub = ok("create_sub_account", sub_args(top, "quota"))["id"].get<std::string>();
  add_account("old-savings", "Poupanca antiga", "savings");
  // Gives the row a NULL subtype, which an account made through the command does not have. The
  // bank slugs set here and on the next line exist so that clearing them can be seen.
  exec("UPDATE accounts SET account_subtype = NULL, bank_slug = 'bb' WHERE id = 'old-savings'");
  exec("UPDATE accounts SET bank_slug = 'itau' WHERE id = '" + top + "'");
  // Moves the clock a day past the creation, so that an update leaves a time of change that
  // differs from the creation time.
  set_today("2025-03-11");

  // The type and subtype are JSON so that a case can send null, which leaves the choice to the
  // command. The patrimony flag follows the resulting subtype: true for quota and capitalization,
  // false for checking and savings.
  struct Case {
    const char* what;
    std::string id;
    Json type;
    Json subtype;
    const char* expected_type;
    const char* expected_subtype;
    bool patrimony;
  } cases[] = {
      {"sub-account to checking ignores the type", sub, "cash", "checking", "investment",
       "checking", false},
      {"sub-account to savings", sub, nullptr, "savings", "savings", "savings", false},
      {"top-level quota keeps its type", top, nullptr, "quota", "checking", "quota", true},
      {"top-level takes the given type", top, "digital", "capitalization", "digital",
       "capitalization", true},
      {"stored NULL subtype of a savings row", "old-savings", nullptr, nullptr, "savings",
       "savings", false},
  };
  // The order of the cases matters, as they work on the same rows. The sub-account is still an
  // investment after the first case, and the second then turns it into savings; the fourth starts
  // from the quota that the third stored.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Json input = {{"id", k.id},
                  {"name", "Novo nome"},
                  {"color", "#abcdef"},
                  {"type", k.type},
                  {"account_subtype", k.subtype}};
    auto a = ok("update_account", {{"input", input}});
    EXPECT_EQ(a["type"], k.expected_type);
    EXPECT_EQ(a["account_subtype"], k.expected_subtype);
    EXPECT_EQ(a["counts_as_patrimony"], k.patrimony);
    EXPECT_EQ(a["name"], "Novo nome");
    EXPECT_EQ(a["color"], "#abcdef");
    // Without bank_slug the stored one is cleared.
    EXPECT_TRUE(a["bank_slug"].is_null());
    EXPECT_EQ(listed(k.id), a);
    // Read from the table because the list fills in a missing subtype by itself; this proves that
    // the NULL of the old savings row was replaced in storage.
    EXPECT_EQ(text("SELECT account_subtype FROM accounts WHERE id = '" + k.id + "'"),
              k.expected_subtype);
  }
  // The balance, reference and creation time are not touched.
  auto a = listed(top);
  // The amount given at creation is still there after two updates that changed both the type and
  // the subtype.
  EXPECT_EQ(a["balance_cents"], 300);
  EXPECT_NE(a["updated_at"], a["created_at"]);

  // Refusals write nothing.
  auto before = dump("accounts");
  EXPECT_EQ(
      error("update_account",
            {{"input",
              {{"id", top}, {"name", "X"}, {"color", "#000"}, {"account_subtype", "Savings"}}}}),
      "Subtipo de conta invalido");
  EXPECT_EQ(
      error("update_account", {{"input", {{"id", "nope"}, {"name", "X"}, {"color", "#000"}}}}),
      "Query returned no rows");
  // The command has its own message for a wrong subtype, but a wrong type gets as far as the
  // table's constraint, whose text is handed back.
  auto bad_type =
      error("update_account",
            {{"input", {{"id", top}, {"name", "X"}, {"color", "#000"}, {"type", "pix"}}}});
  EXPECT_TRUE(bad_type.starts_with("CHECK constraint failed: ")) << bad_type;
  EXPECT_EQ(dump("accounts"), before);

  // A deactivated account is updated and answered, and stays deactivated.
  ok("delete_account", {{"id", sub}});
  auto closed =
      ok("update_account", {{"input", {{"id", sub}, {"name", "Fechada"}, {"color", "#000"}}}});
  EXPECT_EQ(closed["name"], "Fechada");
  EXPECT_EQ(closed["is_active"], false);
  // The update found the row by id although it is inactive, but it did not bring the account back
  // into the list.
  EXPECT_TRUE(listed(sub).is_null());
}

TEST_F(Accounts, BalanceReferenceIsStoredAsSent) {
  auto id = create("Banco", "checking", 4200);
  // The date is kept as plain text: "31/02" is no real day and comes back unchanged. The reference
  // does not move the balance, which stays at 4200.
  auto a =
      ok("update_account_balance_reference",
         {{"input",
           {{"id", id}, {"balance_reference_cents", -99}, {"balance_reference_date", "31/02"}}}});
  EXPECT_EQ(a["balance_reference_cents"], -99);
  EXPECT_EQ(a["balance_reference_date"], "31/02");
  EXPECT_EQ(a["balance_cents"], 4200);
  EXPECT_EQ(listed(id), a);

  // The array form; then the refusals.
  a = ok("update_account_balance_reference", {{"input", Json::array({id, 0, "2025-01-01"})}});
  EXPECT_EQ(a["balance_reference_cents"], 0);
  auto before = dump("accounts");
  EXPECT_EQ(
      error("update_account_balance_reference",
            {{"input",
              {{"id", "nope"}, {"balance_reference_cents", 1}, {"balance_reference_date", ""}}}}),
      "Query returned no rows");
  // Null is not taken as a request to clear the reference: decoding fails before the command can
  // write.
  EXPECT_EQ(
      error("update_account_balance_reference",
            {{"input",
              {{"id", id}, {"balance_reference_cents", nullptr}, {"balance_reference_date", ""}}}}),
      "invalid args `input` for command `update_account_balance_reference`: invalid type: "
      "null, expected i64");
  EXPECT_EQ(dump("accounts"), before);
}

TEST_F(Accounts, DeleteAccountDeactivatesItAndItsSubAccounts) {
  auto top = create("Banco", "checking", 100);
  auto s1 = ok("create_sub_account", sub_args(top, "savings"))["id"].get<std::string>();
  auto s2 = ok("create_sub_account", sub_args(top, "quota"))["id"].get<std::string>();
  auto other = create("Outro");
  // A sub-account of another parent, which shows that deactivating `top` does not reach beyond its
  // own children.
  auto s3 = ok("create_sub_account", sub_args(other, "quota"))["id"].get<std::string>();
  // Taken after the opening row of 100 was written, so the later comparison shows that closing an
  // account keeps its transactions.
  auto rows_before = dump("transactions");

  EXPECT_TRUE(ok("delete_account", {{"id", s3}}).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE is_active = 0"), 1);
  EXPECT_TRUE(ok("delete_account", {{"id", top}}).is_null());
  // The three accounts closed now (the parent, s1 and s2) join s3, which was closed on its own
  // before. Of five rows, one is left active.
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE is_active = 0"), 4);
  EXPECT_EQ(listed_ids(), std::vector<std::string>{other});
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 5);
  EXPECT_EQ(dump("transactions"), rows_before);

  // Again: succeeds and only renews the time of change.
  set_today("2025-03-11");
  auto before = text("SELECT updated_at FROM accounts WHERE id = '" + s1 + "'");
  EXPECT_TRUE(ok("delete_account", {{"id", top}}).is_null());
  // The child's time is checked, not the parent's: the second call reaches sub-accounts that were
  // inactive already.
  EXPECT_NE(text("SELECT updated_at FROM accounts WHERE id = '" + s1 + "'"), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE is_active = 0"), 4);
  // An unknown id counts as success with a null answer, unlike update_account, which reports that
  // no row was found.
  EXPECT_TRUE(ok("delete_account", {{"id", "nope"}}).is_null());
}

TEST_F(Accounts, ListOrderAndStoredValues) {
  EXPECT_EQ(ok("get_accounts"), Json::array());
  // Added out of order so that a list in insertion order would fail the check below.
  for (const char* id : {"c", "a", "b"}) add_account(id, std::string("Conta ") + id);
  add_account("gone", "Inativa", "checking", false);
  // s2 goes in before s1 for the same reason. s4 hangs under an inactive parent and is still
  // expected in the list, because closing by SQL or by this helper does not cascade as the command
  // does.
  for (auto [id, parent] : {std::pair{"s2", "b"}, {"s1", "b"}, {"s3", "a"}, {"s4", "gone"}}) {
    add_account(id, "Sub", "investment");
    exec(std::string("UPDATE accounts SET parent_account_id = '") + parent + "' WHERE id = '" + id +
         "'");
  }
  // Top-level by id, then sub-accounts by parent and id; only their own flag counts.
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"a", "b", "c", "s3", "s1", "s2", "s4"}));

  // Values are written by SQL to reach states the commands do not produce, such as a patrimony
  // flag of 2. That one reads as false, so the flag is true for 1 alone and does not follow the
  // subtype, which is quota in that case.
  struct Case {
    const char* type;
    const char* subtype;  // stored; "NULL" for none
    int64_t balance;
    const char* patrimony;
    Json expected_subtype;
    Json expected_balance;
    bool expected_patrimony;
  } cases[] = {
      {"savings", "NULL", 5, "0", "savings", 0.05, false},
      {"investment", "NULL", -150, "1", "checking", -1.5, true},
      {"checking", "'quota'", 100, "2", "quota", 1.0, false},
      {"credit", "'checking'", 123456, "0", "checking", 1234.56, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.type);
    exec(std::string("UPDATE accounts SET type = '") + k.type +
         "', account_subtype = " + k.subtype + ", balance_cents = " + std::to_string(k.balance) +
         ", counts_as_patrimony = " + k.patrimony + " WHERE id = 'a'");
    auto a = listed("a");
    EXPECT_EQ(a["account_subtype"], k.expected_subtype);
    EXPECT_EQ(a["balance_cents"], k.balance);
    EXPECT_EQ(a["balance"], k.expected_balance);
    EXPECT_EQ(a["counts_as_patrimony"], k.expected_patrimony);
    EXPECT_TRUE(a["card_id"].is_null());
  }
  // Money as the shortest decimal that reads back.
  exec("UPDATE accounts SET balance_cents = 100 WHERE id = 'a'");
  // Searches the raw text because a parsed number would hide the form. The comma after 1.0 rules
  // out a longer form such as 1.00.
  EXPECT_NE(call("get_accounts").body.find("\"balance_cents\":100,\"balance\":1.0,"),
            std::string::npos);

  // A value of the wrong kind fails the whole list.
  exec("UPDATE accounts SET name = X'00' WHERE id = 'c'");
  // The blob sits in one account, but the answer is an error and not a shorter list. The index
  // counts from zero, so the name is the second column read.
  EXPECT_EQ(error("get_accounts"), "Invalid column type Blob at index: 1, name: name");
}

TEST_F(Accounts, CardAccountOwesItsCurrentInvoiceLessConfirmedCredits) {
  add_account("acc", "Visa", "credit_card");
  // A stored value that no case expects: if it showed through, the balance would not have been
  // worked out from the invoices.
  exec("UPDATE accounts SET balance_cents = 99999 WHERE id = 'acc'");
  add_account("bank", "Banco");
  add_card("card", "Visa", 25, 5, "bank");
  // Links the card to the account by id, so the shared name "Visa" plays no part in this test.
  exec("UPDATE cards SET credit_card_account_id = 'acc', last_four = '4321'");

  struct Invoice {
    const char* id;
    const char* month;
    const char* status;
    int64_t total;
  };
  struct Credit {
    const char* invoice;
    int64_t amount;
    const char* status;
  };
  // Today is 2025-03-10, so months from 2025-03 on come first, nearest first, and older unpaid
  // ones are the fallback, earliest first. With January and April unpaid the choice is April; with
  // January and February it is January.
  struct Case {
    const char* what;
    std::vector<Invoice> invoices;
    std::vector<Credit> credits;
    Json current;  // invoice id or null
    int64_t balance;
  } cases[] = {
      {"no invoice", {}, {}, nullptr, 0},
      {"later unpaid before earlier",
       {{"jan", "2025-01", "closed", 100}, {"apr", "2025-04", "open", 400}},
       {},
       "apr",
       400},
      {"earliest unpaid when none from this month on",
       {{"feb", "2025-02", "closed", 200}, {"jan", "2025-01", "closed", 100}},
       {},
       "jan",
       100},
      {"this month before later",
       {{"apr", "2025-04", "open", 400}, {"mar", "2025-03", "open", 300}},
       {},
       "mar",
       300},
      {"paid invoices are never current", {{"mar", "2025-03", "paid", 300}}, {}, nullptr, 0},
      {"confirmed credits are paid",
       {{"mar", "2025-03", "closed", 50000}},
       {{"mar", 20000, "confirmed"}},
       "mar",
       30000},
      {"never below zero",
       {{"mar", "2025-03", "closed", 50000}},
       {{"mar", 60000, "confirmed"}},
       "mar",
       0},
      {"pending, scheduled and other invoices' credits do not count",
       {{"mar", "2025-03", "closed", 50000}, {"feb", "2025-02", "paid", 100}},
       {{"mar", 1000, "pending"}, {"mar", 2000, "scheduled"}, {"feb", 3000, "confirmed"}},
       "mar",
       50000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Credits are ordinary transactions, so both tables are emptied; a credit left from the case
    // before would lower the next balance, as invoice ids such as "mar" are reused.
    exec("DELETE FROM transactions; DELETE FROM card_invoices;");
    for (const auto& i : k.invoices)
      add_invoice(i.id, "card", i.month, i.status, i.total, std::string(i.month) + "-05");
    int n = 0;
    // The note ties a credit to its invoice by id, and n keeps the row ids distinct within a case.
    for (const auto& c : k.credits)
      add_bank_row("credit" + std::to_string(n++), "acc", "income", c.amount, "2025-03-01",
                   std::string("CARD_INVOICE_CREDIT:") + c.invoice, c.status);
    auto a = listed("acc");
    // For example, an invoice of 50000 with a confirmed credit of 20000 leaves 30000, and a credit
    // of 60000 stops at 0 and does not turn into a positive claim.
    EXPECT_EQ(a["balance_cents"], k.balance);
    EXPECT_EQ(a["balance"], double(k.balance) / 100);
    EXPECT_EQ(a["current_invoice_id"], k.current);
    EXPECT_EQ(a["card_id"], "card");
    EXPECT_EQ(a["card_last_four"], "4321");
    EXPECT_EQ(a["card_brand"], "visa");
    EXPECT_EQ(a["credit_limit_cents"], 500000);
    EXPECT_EQ(a["closing_day"], 25);
    EXPECT_EQ(a["due_day"], 5);
    EXPECT_EQ(a["linked_account_id"], "bank");
    // The card's own details above are expected even then; it is just the invoice members that are
    // empty.
    if (k.current.is_null()) {
      EXPECT_TRUE(a["current_invoice_total_cents"].is_null());
      EXPECT_TRUE(a["current_invoice_status"].is_null());
    }
  }
  // The single-account read agrees with the list.
  auto updated =
      ok("update_account", {{"input", {{"id", "acc"}, {"name", "Visa"}, {"color", "#000"}}}});
  // Runs on the data of the last case: a closed March invoice of 50000 whose credits are pending
  // or scheduled, so the full amount is still owed.
  EXPECT_EQ(updated, listed("acc"));
  EXPECT_EQ(updated["balance_cents"], 50000);
  EXPECT_EQ(updated["current_invoice_status"], "closed");
  EXPECT_EQ(updated["current_invoice_total_cents"], 50000);
}

TEST_F(Accounts, CardAccountFindsItsCardByLinkBeforeName) {
  add_account("acc", "Visa", "credit_card");
  // Has the same name as the cards but another type, to show that the name match is limited to
  // credit_card accounts.
  add_account("plain", "Visa", "credit");
  add_account("orphan", "Sem cartao", "credit_card");
  exec("UPDATE accounts SET balance_cents = 777 WHERE id IN ('plain', 'orphan')");
  // Two cards of the account's name and neither links it: the newer one.
  add_card("old", "Visa", 25, 5);
  add_card("new", "Visa", 25, 5);
  // Clears both links first, so that the name is what finds a card, then dates "new" so that it
  // counts as the later of the two.
  exec(
      "UPDATE cards SET credit_card_account_id = NULL; "
      "UPDATE cards SET created_at = '2025-02-01T00:00:00+00:00' WHERE id = 'new'");
  // The two invoices differ in amount, so the balance tells which card was used: 100 for "old",
  // 200 for "new".
  add_invoice("old-mar", "old", "2025-03", "open", 100, "2025-03-05");
  add_invoice("new-mar", "new", "2025-03", "open", 200, "2025-03-05");
  EXPECT_EQ(listed("acc")["card_id"], "new");
  EXPECT_EQ(listed("acc")["balance_cents"], 200);
  // Other kinds never get a card and show their stored balance.
  EXPECT_TRUE(listed("plain")["card_id"].is_null());
  EXPECT_EQ(listed("plain")["balance_cents"], 777);
  auto orphan = listed("orphan");
  // The stored 777 is not shown: a credit_card account without a card owes nothing.
  EXPECT_EQ(orphan["balance_cents"], 0);
  for (size_t i = 16; i < kAccountFields.size(); ++i)
    EXPECT_TRUE(orphan[kAccountFields[i]].is_null()) << kAccountFields[i];

  // The older card links the account: it wins over the newer name match, and
  // stays with the account when the account is renamed.
  exec("UPDATE cards SET credit_card_account_id = 'acc' WHERE id = 'old'");
  EXPECT_EQ(listed("acc")["card_id"], "old");
  // After the rename no card has the account's name, so the link by id is the one way left to find
  // it.
  auto renamed =
      ok("update_account", {{"input", {{"id", "acc"}, {"name", "Meu Visa"}, {"color", "#000"}}}});
  EXPECT_EQ(renamed["card_id"], "old");
  EXPECT_EQ(renamed["balance_cents"], 100);
  EXPECT_EQ(listed("acc"), renamed);
}

TEST_F(Accounts, InputRecordsDecodeByNameOrPosition) {
  // The values stand in the order of the record's fields, with null holding the place of an
  // optional one; "caixa" in sixth place is the bank slug.
  auto a = ok(
      "create_account",
      {{"input", Json::array({"Pos", "cash", 250, "#fff", nullptr, "caixa", nullptr, nullptr})}});
  EXPECT_EQ(a["type"], "cash");
  EXPECT_EQ(a["bank_slug"], "caixa");
  EXPECT_EQ(a["balance"], 2.5);
  // camelCase members are not fields; unknown members are skipped.
  auto extra = account_input("Extra", "checking");
  // The same spelling is a real argument of create_sub_account, where names are camelCase; inside
  // an `input` record it is an unknown member and is dropped without an error.
  extra["bankSlug"] = "x";
  extra["is_active"] = false;
  auto e = ok("create_account", {{"input", extra}});
  EXPECT_TRUE(e["bank_slug"].is_null());
  EXPECT_EQ(e["is_active"], true);

  auto no_color = account_input("X", "checking");
  // Starts from a complete record, so the missing colour is the one thing wrong with it.
  no_color.erase("color");
  auto fraction = account_input("X", "checking", 12.5);
  // The messages have two forms: a member missing inside `input` is a missing field, while a
  // missing argument of the command itself is a missing required key. Arrays must fit as well:
  // seven elements are too few for create_account and too many for update_account. A number sent
  // as text is not converted.
  struct Case {
    const char* command;
    Json args;
    const char* expected;
  } cases[] = {
      {"create_account",
       {{"input", no_color}},
       "invalid args `input` for command `create_account`: missing field `color`"},
      {"create_account",
       {{"input", fraction}},
       "invalid args `input` for command `create_account`: invalid type: floating point `12.5`, "
       "expected i64"},
      {"create_account",
       {{"input", Json::array({"X", "cash", 0, "#fff", nullptr, nullptr, nullptr})}},
       "invalid args `input` for command `create_account`: invalid length 7, expected struct "
       "CreateAccountInput with 8 elements"},
      {"update_account",
       {{"input", Json::array({"id", "n", "#fff", nullptr, nullptr, nullptr, 1})}},
       "invalid args `input` for command `update_account`: invalid length 7, expected fewer "
       "elements in array"},
      {"update_account",
       {{"input", "acc"}},
       "invalid args `input` for command `update_account`: invalid type: string \"acc\", expected "
       "struct UpdateAccountInput"},
      {"create_sub_account",
       {{"parentId", "p"}, {"name", "n"}, {"accountSubtype", "quota"}},
       "invalid args `initialBalance` for command `create_sub_account`: command "
       "create_sub_account missing required key initialBalance"},
      {"create_sub_account",
       {{"parentId", "p"}, {"name", "n"}, {"accountSubtype", "quota"}, {"initialBalance", "1"}},
       "invalid args `initialBalance` for command `create_sub_account`: invalid type: string "
       "\"1\", expected f64"},
      {"delete_account", Json::object(),
       "invalid args `id` for command `delete_account`: command delete_account missing required "
       "key id"},
  };
  auto before = dump("accounts");
  for (const auto& k : cases) EXPECT_EQ(error(k.command, k.args), k.expected) << k.args;
  // One comparison covers the whole table of cases, since a refused call that wrote an account
  // would leave its row behind.
  EXPECT_EQ(dump("accounts"), before);
}

}  // namespace
