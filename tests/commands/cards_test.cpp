// Cards and their card accounts through the real dispatcher.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"

using namespace morva;
using Cards = morva::testing::CardCommandTest;
using Json = dispatch::Json;

namespace {

// One card is followed from creation to deletion, and each step is checked in the reply and in the
// tables. The steps build on each other: the purchase creates the invoice that the rename, the
// payment rows and the delete then work on.
TEST_F(Cards, CreateRenameAndDeleteKeepTheCardAccountInStep) {
  add_account("bank", "Banco", "checking");
  // The slug is set on the bank account before the card is created, because the reply below is
  // expected to take it from the linked account.
  exec("UPDATE accounts SET bank_slug = 'nubank' WHERE id = 'bank'");

  auto card = ok("create_card", {{"input", card_input("Roxinho", 25, 5, "bank")}});
  ASSERT_TRUE(card.is_object());
  const std::string id = card["id"];
  const std::string account = card["credit_card_account_id"];
  EXPECT_EQ(card["name"], "Roxinho");
  EXPECT_EQ(card["bank_slug"], "nubank");
  // Creating a card opens no invoice. The three fields are null rather than zero, which keeps "no
  // invoice yet" apart from an invoice of 0 cents.
  EXPECT_TRUE(card["current_invoice_total_cents"].is_null());
  EXPECT_TRUE(card["current_invoice_status"].is_null());
  EXPECT_TRUE(card["current_invoice_id"].is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_invoices"), 0);
  // Joining the columns lets one comparison check the whole row. In SQLite a NULL operand makes
  // the whole `||` result NULL, so a missing value fails the check too.
  EXPECT_EQ(text("SELECT name || '|' || type || '|' || balance_cents || '|' || color || '|' || "
                 "is_active FROM accounts WHERE id = '" +
                 account + "'"),
            "Roxinho|credit_card|0|#a3e635|1");
  EXPECT_EQ(text("SELECT credit_card_account_id FROM cards WHERE id = '" + id + "'"), account);

  // A purchase this month gives the card an invoice and a scheduled payment.
  ok("create_card_transaction", {{"input", purchase(id, "Mercado", 12000, "2025-03-12")}});
  auto listed = ok("get_cards");
  // A fatal check, because the lines below index element 0 and must not run on an empty list.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["current_invoice_total_cents"], 12000);
  EXPECT_EQ(listed[0]["current_invoice_status"], "open");
  EXPECT_EQ(text("SELECT description FROM transactions WHERE account_id = 'bank'"),
            "Fatura em aberto Roxinho");

  // Renaming renames the same account and the scheduled payment follows.
  auto input = card_input("Roxinho Gold", 25, 5, "bank");
  input["id"] = id;
  auto updated = ok("update_card", {{"input", input}});
  EXPECT_EQ(updated["name"], "Roxinho Gold");
  // The account id must survive the rename. Together with the count of one credit card account
  // below, this rules out a second account made for the new name.
  EXPECT_EQ(updated["credit_card_account_id"], account);
  EXPECT_EQ(updated["current_invoice_total_cents"], 12000);
  EXPECT_EQ(text("SELECT name FROM accounts WHERE id = '" + account + "'"), "Roxinho Gold");
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE type = 'credit_card'"), 1);
  EXPECT_EQ(text("SELECT description FROM transactions WHERE account_id = 'bank'"),
            "Fatura em aberto Roxinho Gold");

  // A payment already made (confirmed) is history and stays; the pending
  // placeholder goes with the card.
  auto invoice = text("SELECT id FROM card_invoices");
  // Both rows are tied to the invoice only by a text marker that ends in its id: "paid" is the
  // money leaving the bank account, "credit" the same 5000 arriving on the card account.
  add_bank_row("paid", "bank", "expense", 5000, "2025-03-01", "CARD_INVOICE_PAYMENT:" + invoice,
               "confirmed");
  add_bank_row("credit", account, "income", 5000, "2025-03-01", "CARD_INVOICE_CREDIT:" + invoice);
  ok("delete_card", {{"id", id}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_invoices"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions"), 0);
  // The scheduled payment is the row this catches. The next check names the two surviving rows by
  // id, so a delete that cleared everything would not pass.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE status != 'confirmed'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id IN ('paid', 'credit')"), 2);
  // The account outlives its card, under the last name it was given and still active.
  EXPECT_EQ(text("SELECT name || '|' || is_active FROM accounts WHERE id = '" + account + "'"),
            "Roxinho Gold|1");
  EXPECT_EQ(ok("get_cards"), Json::array());

  // Deleting an id that names no card is not an error.
  EXPECT_TRUE(ok("delete_card", {{"id", "nope"}}).is_null());
}

TEST_F(Cards, TheAccountListShowsTheCardAccountWithItsCurrentInvoice) {
  add_account("bank", "Banco", "checking");
  auto card = ok("create_card", {{"input", card_input("Roxinho", 25, 5, "bank")}});
  ASSERT_TRUE(card.is_object());
  const std::string id = card["id"];
  const std::string account = card["credit_card_account_id"];
  // The list is fetched again on each call, so every use sees the latest state. With no matching
  // entry the result is null, and the field checks then fail.
  auto card_account = [&] {
    for (const auto& a : ok("get_accounts"))
      if (a["id"] == account) return a;
    return Json();
  };
  auto a = card_account();
  EXPECT_EQ(a["name"], "Roxinho");
  EXPECT_EQ(a["type"], "credit_card");
  EXPECT_EQ(a["card_id"], id);
  EXPECT_EQ(a["balance_cents"], 0);
  EXPECT_TRUE(a["current_invoice_id"].is_null());

  // A purchase this month: the account owes the invoice, less what was paid on it.
  ok("create_card_transaction", {{"input", purchase(id, "Mercado", 12000, "2025-03-12")}});
  auto invoice = text("SELECT id FROM card_invoices");
  a = card_account();
  EXPECT_EQ(a["balance_cents"], 12000);
  // The same amount in whole units: 12000 / 100 = 120.0, which a double holds exactly, so plain
  // equality works.
  EXPECT_EQ(a["balance"], 120.0);
  EXPECT_EQ(a["current_invoice_id"], invoice);
  EXPECT_EQ(a["current_invoice_status"], "open");
  EXPECT_EQ(a["current_invoice_total_cents"], 12000);
  EXPECT_EQ(a["card_last_four"], "1234");
  EXPECT_EQ(a["card_brand"], "visa");
  EXPECT_EQ(a["credit_limit_cents"], 500000);
  EXPECT_EQ(a["closing_day"], 25);
  EXPECT_EQ(a["due_day"], 5);
  EXPECT_EQ(a["linked_account_id"], "bank");
  // The credit lowers what is owed: 12000 - 5000 = 7000. It is dated one day before the purchase
  // and still counts, since the marker links it to the invoice.
  add_bank_row("credit", account, "income", 5000, "2025-03-11", "CARD_INVOICE_CREDIT:" + invoice);
  EXPECT_EQ(card_account()["balance_cents"], 7000);

  // Renaming the card renames the same account, which keeps its invoice.
  auto input = card_input("Roxinho Gold", 25, 5, "bank");
  input["id"] = id;
  ok("update_card", {{"input", input}});
  a = card_account();
  EXPECT_EQ(a["name"], "Roxinho Gold");
  EXPECT_EQ(a["card_id"], id);
  EXPECT_EQ(a["balance_cents"], 7000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE type = 'credit_card'"), 1);
  // So does renaming the account itself: the card is found by its link.
  ok("update_account", {{"input", {{"id", account}, {"name", "Cartao roxo"}, {"color", "#000"}}}});
  EXPECT_EQ(card_account()["card_id"], id);
  EXPECT_EQ(card_account()["balance_cents"], 7000);

  // Deleting the card leaves its account, which owes nothing any more.
  ok("delete_card", {{"id", id}});
  a = card_account();
  EXPECT_EQ(a["is_active"], true);
  // A credit of 5000 was booked on this account, yet without a card the balance reads 0 and not a
  // negative amount.
  EXPECT_EQ(a["balance_cents"], 0);
  EXPECT_TRUE(a["card_id"].is_null());
  EXPECT_TRUE(a["current_invoice_id"].is_null());
}

// Creating a card looks for an active credit card account of the same name and reuses it, so two
// cards can share one. The test then checks that changing one card leaves the other's account
// alone.
TEST_F(Cards, CardsOfOneNameShareAnAccountUntilOneIsRenamed) {
  add_account("old-inactive", "Visa", "credit_card", /*active=*/false);
  auto a = create_card("Visa");
  // The date is set between the two creates so that the newest-first check at the end has
  // different creation times to order by.
  set_today("2025-03-11");
  auto b = create_card("Visa");
  // Reads the stored link instead of a reply, so the checks cover what was really written.
  auto account_of = [&](const std::string& card) {
    return text("SELECT credit_card_account_id FROM cards WHERE id = '" + card + "'");
  };
  // The inactive account of the name is not reused; the second card shares
  // the first card's account.
  EXPECT_NE(account_of(a), "old-inactive");
  EXPECT_EQ(account_of(a), account_of(b));
  const std::string shared = account_of(a);

  auto input = card_input("Visa Infinite");
  input["id"] = b;
  ok("update_card", {{"input", input}});
  EXPECT_EQ(account_of(a), shared);
  // Renaming the shared account would also rename it for the first card, so the renamed card moves
  // to an account of its own.
  EXPECT_NE(account_of(b), shared);
  EXPECT_EQ(text("SELECT name FROM accounts WHERE id = '" + shared + "'"), "Visa");
  EXPECT_EQ(text("SELECT name FROM accounts WHERE id = '" + account_of(b) + "'"), "Visa Infinite");

  // A card whose account went missing gets one again on its next update.
  exec("UPDATE cards SET credit_card_account_id = NULL WHERE id = '" + a + "'");
  // The name stays "Visa" on purpose: the lost link is restored by finding the active account of
  // that name, which is why the shared id comes back.
  auto same = card_input("Visa");
  same["id"] = a;
  auto card = ok("update_card", {{"input", same}});
  EXPECT_EQ(card["credit_card_account_id"], shared);

  // Newest card first.
  auto cards = ok("get_cards");
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0]["id"], b);
  EXPECT_EQ(cards[1]["id"], a);
}

// Each invoice stores its own due date, so a new due day on the card has to be written to the
// unpaid ones as well.
TEST_F(Cards, UpdateRedatesUnpaidInvoicesAndRefusesAMissingCard) {
  auto id = create_card("Azul", 25, 10);
  // The two Februaries show how day 31 is cut to the length of the month: 29 in the leap year 2024
  // and 28 in 2023.
  add_invoice("feb24", id, "2024-02", "closed", 0, "2024-02-10");
  add_invoice("feb23", id, "2023-02", "open", 0, "2023-02-10");
  add_invoice("paid", id, "2023-01", "paid", 0, "2023-01-10");
  auto input = card_input("Azul", 25, 31);
  input["id"] = id;
  auto card = ok("update_card", {{"input", input}});
  EXPECT_EQ(card["due_day"], 31);
  EXPECT_EQ(text("SELECT due_date FROM card_invoices WHERE id = 'feb24'"), "2024-02-29");
  EXPECT_EQ(text("SELECT due_date FROM card_invoices WHERE id = 'feb23'"), "2023-02-28");
  // January has a 31st, so a wrongly redated paid invoice would show here as 2023-01-31.
  EXPECT_EQ(text("SELECT due_date FROM card_invoices WHERE id = 'paid'"), "2023-01-10");

  // The name sent next is a new one, so an update that created or renamed an account before
  // finding the card missing would change this dump.
  auto before_accounts = dump("accounts");
  input["id"] = "missing";
  input["name"] = "Outro";
  EXPECT_EQ(error("update_card", {{"input", input}}), "Query returned no rows");
  EXPECT_EQ(dump("accounts"), before_accounts);
}

TEST_F(Cards, BankSlugComesFromTheInputElseTheLinkedAccount) {
  add_account("with-slug", "Banco", "checking");
  add_account("no-slug", "Outro", "checking");
  exec("UPDATE accounts SET bank_slug = 'itau' WHERE id = 'with-slug'");
  // The fields are Json so that null can stand beside strings. A blank slug counts as absent and
  // falls back to the linked account, while " nu " wins and is stored with its spaces.
  struct Case {
    Json slug;
    Json linked;
    Json expected;
  } cases[] = {
      {"   ", "with-slug", "itau"},  {"   ", nullptr, nullptr},      {"   ", "no-slug", nullptr},
      {" nu ", "with-slug", " nu "}, {nullptr, "with-slug", "itau"},
  };
  for (const auto& k : cases) {
    auto input = card_input("Cartao");
    input["bank_slug"] = k.slug;
    input["linked_account_id"] = k.linked;
    auto card = ok("create_card", {{"input", input}});
    EXPECT_EQ(card["bank_slug"], k.expected) << k.slug << " " << k.linked;
  }
  // A card without a slug of its own shows its linked account's in the list.
  exec("UPDATE cards SET bank_slug = NULL");
  // This fallback happens on reading: the stored slug is NULL for every card, even the one created
  // with " nu ", and the list still shows "itau".
  for (const auto& card : ok("get_cards"))
    if (card["linked_account_id"] == "with-slug") {
      EXPECT_EQ(card["bank_slug"], "itau");
    }
}

TEST_F(Cards, RefusesDaysOutsideTheMonthAndLimitsBeyondTheBound) {
  // The large negative limit is both out of range and below zero, and the expected message shows
  // that the sign is what gets reported.
  struct Case {
    const char* field;
    Json value;
    const char* expected;
  } cases[] = {
      {"closing_day", 0, "Dia de fechamento deve estar entre 1 e 31"},
      {"closing_day", 32, "Dia de fechamento deve estar entre 1 e 31"},
      {"closing_day", -5, "Dia de fechamento deve estar entre 1 e 31"},
      {"due_day", 0, "Dia de vencimento deve estar entre 1 e 31"},
      {"due_day", 32, "Dia de vencimento deve estar entre 1 e 31"},
      {"due_day", -5, "Dia de vencimento deve estar entre 1 e 31"},
      {"credit_limit_cents", 1'000'000'000'001LL, "Valor acima do limite permitido"},
      {"credit_limit_cents", -1'000'000'000'001LL, "Limite do cartão não pode ser negativo"},
      {"credit_limit_cents", -1, "Limite do cartão não pode ser negativo"},
  };
  // The update attempts need a card that exists; otherwise they would fail on the lookup and prove
  // nothing about the values.
  auto existing = create_card("Existente");
  auto before = std::vector{dump("cards"), dump("accounts")};
  for (const auto& k : cases) {
    auto input = card_input("Novo");
    input[k.field] = k.value;
    EXPECT_EQ(error("create_card", {{"input", input}}), k.expected) << k.field << k.value;
    input["id"] = existing;
    EXPECT_EQ(error("update_card", {{"input", input}}), k.expected) << k.field << k.value;
  }
  // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
  // inside the braces.
  EXPECT_EQ((std::vector{dump("cards"), dump("accounts")}), before);

  // The bound itself and the first and last days are accepted.
  auto input = card_input("Limite", 1, 31);
  input["credit_limit_cents"] = 1'000'000'000'000LL;
  EXPECT_EQ(ok("create_card", {{"input", input}})["credit_limit_cents"], 1'000'000'000'000LL);
  const auto edges = ok("create_card", {{"input", card_input("Bordas", 31, 1)}});
  EXPECT_EQ(edges["closing_day"], 31);
  EXPECT_EQ(edges["due_day"], 1);
}

// The message is SQLite's own, so the connection must have foreign keys enforced. The card account
// belongs to the same create and must not remain when the card is refused.
TEST_F(Cards, ALinkedAccountThatDoesNotExistWritesNothing) {
  EXPECT_EQ(error("create_card", {{"input", card_input("Fantasma", 25, 5, "nope")}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 0);
}

TEST_F(Cards, ClearingTheLinkedAccountRemovesPendingPayments) {
  add_account("bank", "Banco", "checking");
  auto id = create_card("Verde", 25, 5, "bank");
  ok("create_card_transaction", {{"input", purchase(id, "Livro", 8000, "2025-03-12")}});
  auto invoice = text("SELECT id FROM card_invoices");
  add_bank_row("done", "bank", "expense", 1000, "2025-03-01", "CARD_INVOICE_PAYMENT:" + invoice,
               "confirmed");
  // `card_input` is called here without a linked account, and that is what clears the link. The
  // lambda runs in place only to add the id.
  ok("update_card", {{"input", [&] {
                        auto in = card_input("Verde");
                        in["id"] = id;
                        return in;
                      }()}});
  // The purchase is stored in `card_transactions` and is not counted here, so the one row left is
  // the confirmed payment.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
  EXPECT_EQ(text("SELECT id FROM transactions"), "done");
}

TEST_F(Cards, InputRecordsDecodeByNameOrPosition) {
  // Ten values in record order: the third, "master", is read as the brand and the seventh, 20, as
  // the due day.
  Json array = {"Posicional", nullptr, "master", "#000000", 1000,
                10,           20,      nullptr,  nullptr,   nullptr};
  auto card = ok("create_card", {{"input", array}});
  EXPECT_EQ(card["brand"], "master");
  EXPECT_EQ(card["due_day"], 20);
  // The dropped value is a null, but by position it still counts: nine values are refused rather
  // than padded.
  array.erase(array.size() - 1);
  EXPECT_EQ(error("create_card", {{"input", array}}),
            "invalid args `input` for command `create_card`: invalid length 9, expected struct "
            "CreateCardInput with 10 elements");
  auto missing = card_input("Sem bandeira");
  missing.erase("brand");
  EXPECT_EQ(error("create_card", {{"input", missing}}),
            "invalid args `input` for command `create_card`: missing field `brand`");
}

}  // namespace
