// A card as a Brazilian user tries it, through the real dispatcher: the card
// "Visa Azul" closes on the 5th, is due on the 12th and is paid from
// "Banco do Brasil". Today is 10/12/2026 unless a test moves the clock. What
// the user owes, what the limit leaves free and where a payment lands must
// agree whichever way the invoice is paid and whatever happens after.
#include <gtest/gtest.h>

#include <functional>

#include "app/database_startup.hpp"
#include "card_command_fixture.hpp"
#include "dispatch/app_state.hpp"

namespace morva::testing {
namespace {

using Json = dispatch::Json;

class CardTrial : public CardCommandTest {
 protected:
  void SetUp() override {
    CardCommandTest::SetUp();
    if (HasFatalFailure()) return;
    set_today("2026-12-10");
    auto startup = app::prepare_startup_database();
    ASSERT_TRUE(startup) << startup.error().text;
    state_.connection = std::move(*startup);
    app_state = &state_;
    add_account("bb", "Banco do Brasil");
    card = create_card("Visa Azul", 5, 12, "bb");
    ASSERT_FALSE(card.empty());
  }
  void TearDown() override {
    app_state = nullptr;
    state_.connection = db::Connection();
    CardCommandTest::TearDown();
  }

  std::string buy(const std::string& description, int64_t cents, const std::string& date,
                  const std::string& month, int installments = 1) {
    auto input = purchase(card, description, cents, date);
    input["target_invoice_month"] = month;
    if (installments > 1) input["installment_total"] = installments;
    ok("create_card_transaction", {{"input", input}});
    return text("SELECT id FROM card_transactions WHERE description LIKE '" + description +
                "%' ORDER BY installment_current LIMIT 1");
  }
  std::string bank_expense(const std::string& description, const std::string& category,
                           int64_t cents, const std::string& date, const std::string& status) {
    auto tx = ok("create_transaction", {{"input",
                                         {{"account_id", "bb"},
                                          {"transaction_type", "expense"},
                                          {"amount_cents", cents},
                                          {"description", description},
                                          {"category", category},
                                          {"date", date},
                                          {"status", status}}}});
    return tx.is_object() ? tx["id"].get<std::string>() : std::string();
  }
  Json invoice(const std::string& month) {
    return ok("get_or_create_invoice", {{"cardId", card}, {"referenceMonth", month}});
  }
  std::string status(const std::string& month) {
    return invoice(month)["status"].get<std::string>();
  }
  void pay_by_transfer(const std::string& invoice_id, int64_t cents, const std::string& date) {
    ok("create_invoice_payment", {{"invoiceId", invoice_id},
                                  {"accountId", "bb"},
                                  {"creditAccountId", nullptr},
                                  {"amountCents", cents},
                                  {"date", date}});
  }
  // The invoice's pending payment rows as "account amount date description".
  std::string scheduled(const std::string& invoice_id) {
    return text(
        "SELECT COALESCE(group_concat(account_id || ' ' || amount_cents || ' ' || date || ' ' || "
        "description, ';'), '') FROM transactions WHERE status = 'pending' AND notes = "
        "'CARD_INVOICE_PAYMENT:" +
        invoice_id + "'");
  }

  std::string card;

 private:
  AppState state_;
};

// A meal of R$ 120,00 paid on the due date stays a meal beside a card bill
// of the same amount; the user's own "Pagamento fatura" that day is taken as
// the invoice's payment instead.
TEST_F(CardTrial, ARestaurantBillOnTheDueDateStaysAMeal) {
  set_today("2026-12-12");
  const auto manual =
      bank_expense("Pagamento fatura", "cat-other", 12000, "2026-12-12", "confirmed");
  // Entered after it: the newest expense of that amount on that day.
  const auto meal =
      bank_expense("Restaurante Coco Bambu", "cat-food", 12000, "2026-12-12", "confirmed");
  const auto bought = buy("Farmácia", 12000, "2026-12-01", "2026-12");
  const std::string dec = invoice("2026-12")["id"];
  auto row = [&](const std::string& id) {
    return text("SELECT category || '|' || COALESCE(notes, '-') FROM transactions WHERE id = '" +
                id + "'");
  };
  EXPECT_EQ(row(meal), "cat-food|-");
  EXPECT_EQ(row(manual), "Cartao de Credito|CARD_INVOICE_PAYMENT:" + dec);
  EXPECT_EQ(scheduled(dec), "");  // paid by the user's own row
  EXPECT_EQ(invoice("2026-12")["paid_cents"], 0);

  // Without the user's payment, the meal still stays a meal and the payment
  // owed is scheduled beside it.
  ok("delete_transaction", {{"id", manual}});
  ok("update_card_transaction", {{"input",
                                  {{"id", bought},
                                   {"description", "Farmácia São João"},
                                   {"category", "Saúde"},
                                   {"amount_cents", 12000},
                                   {"date", "2026-12-01"},
                                   {"scope", "single"}}}});
  EXPECT_EQ(row(meal), "cat-food|-");
  EXPECT_EQ(scheduled(dec), "bb 12000 2026-12-12 Fatura em aberto Visa Azul");
  EXPECT_EQ(status("2026-12"), "closed");
}

// An invoice still open that is paid in full is paid; a purchase after that
// owes again (open before its closing day, closed once closed); removing it
// pays the invoice off again, and a restart or a new day changes nothing.
TEST_F(CardTrial, PaidInFullWhileOpenFollowsItsPurchases) {
  // Bought after December's closing day: January's invoice, open until 05/01.
  buy("Mercado Pão de Açúcar", 30000, "2026-12-08", "2027-01");
  const std::string jan = invoice("2027-01")["id"];
  EXPECT_EQ(scheduled(jan), "bb 30000 2027-01-12 Fatura em aberto Visa Azul");

  pay_by_transfer(jan, 30000, "2026-12-10");
  auto paid = invoice("2027-01");
  EXPECT_EQ(paid["status"], "paid");
  EXPECT_EQ(paid["paid_cents"], 30000);
  EXPECT_EQ(scheduled(jan), "");
  EXPECT_EQ(text("SELECT status FROM card_transactions WHERE invoice_id = '" + jan + "'"),
            "reconciled");

  const auto extra = buy("Uber", 5000, "2026-12-10", "2027-01");
  auto owing = invoice("2027-01");
  EXPECT_EQ(owing["status"], "open");
  EXPECT_EQ(owing["total_cents"].get<int64_t>() - owing["paid_cents"].get<int64_t>(), 5000);

  EXPECT_EQ(ok("close_invoice", {{"invoiceId", jan}})["status"], "closed");
  ok("delete_card_transaction_scope", {{"id", extra}, {"scope", "single"}});
  EXPECT_EQ(status("2027-01"), "paid");
  EXPECT_EQ(scheduled(jan), "");

  auto restarted = app::prepare_startup_database();
  ASSERT_TRUE(restarted) << restarted.error().text;
  EXPECT_EQ(status("2027-01"), "paid");
  set_today("2027-01-06");  // its closing day has come and gone
  EXPECT_EQ(status("2027-01"), "paid");
  EXPECT_EQ(scheduled(jan), "");
}

// "Usado" is the card's: the same in December, January and July, and a
// partial payment gives its amount back at once.
TEST_F(CardTrial, TheLimitIsTheCardsWhateverMonthAndPaymentsFreeIt) {
  buy("Notebook", 120000, "2026-12-08", "2027-01", 10);  // 10x R$ 120,00
  buy("Farmácia", 20000, "2026-12-03", "2026-12");       // due, so it counts
  buy("Cinema", 6000, "2027-01-20", "2027-02");          // still to come: not yet
  auto used = [&](const std::string& month) {
    auto m = ok("get_card_invoice_metrics", {{"cardId", card}, {"referenceMonth", month}});
    return std::to_string(m["used_cents"].get<int64_t>()) + " " +
           std::to_string(m["available_cents"].get<int64_t>());
  };
  for (const char* month : {"2026-12", "2027-01", "2027-07"})
    EXPECT_EQ(used(month), "140000 360000") << month;

  pay_by_transfer(invoice("2026-12")["id"], 10000, "2026-12-10");
  for (const char* month : {"2026-12", "2027-01", "2027-07"})
    EXPECT_EQ(used(month), "130000 370000") << month;

  // A direct payment of the rest frees it all; the invoice is paid and off
  // the count.
  ok("pay_invoice",
     {{"input",
       {{"invoice_id", invoice("2026-12")["id"]}, {"account_id", "bb"}, {"amount_cents", 10000}}}});
  EXPECT_EQ(status("2026-12"), "paid");
  EXPECT_EQ(used("2027-07"), "120000 380000");
}

// Paid at 23:30 in São Paulo (02:30 UTC the next day): the payment belongs
// to the local day, and the bank has moved by it that same evening.
TEST_F(CardTrial, AnEveningPaymentIsDatedThatDay) {
  buy("Farmácia", 20000, "2026-12-03", "2026-12");
  const std::string dec = invoice("2026-12")["id"];
  ASSERT_EQ(status("2026-12"), "closed");
  clock::set_start(*clock::parse_rfc3339("2026-12-17T23:30:00-03:00"));
  auto paid = ok("pay_invoice",
                 {{"input", {{"invoice_id", dec}, {"account_id", "bb"}, {"amount_cents", 20000}}}});
  EXPECT_EQ(paid["status"], "paid");
  EXPECT_EQ(text("SELECT group_concat(type || ' ' || date, ';') FROM (SELECT type, date FROM "
                 "transactions WHERE notes LIKE 'CARD_INVOICE_%' ORDER BY type)"),
            "expense 2026-12-17;income 2026-12-17");
  EXPECT_EQ(balance("bb"), -20000);
}

// A credit on the card paid from the bank (the statement's "Pagamento"
// line) lowers its invoice once: linked to a new debit, to an expense
// already in the bank, or to the user's own payment that the payment rule
// had set aside as the scheduled payment, the bank row is only the money
// leaving the bank. R$ 500,00 of purchases and a credit of R$ 100,00 leave
// R$ 400,00 owed, and confirming the bank row again pays nothing more.
TEST_F(CardTrial, ACardCreditPaidFromTheBankCountsOnce) {
  struct Case {
    const char* name;
    int64_t bought;  // December's purchases
    // Writes the bank row to link, before or after the credit; empty: a new debit.
    std::function<std::string()> bank_row;
  };
  const Case cases[] = {
      {"a new debit", 50000, [] { return std::string(); }},
      {"an expense already in the bank", 50000,
       [this] {
         return bank_expense("PIX cartão", "cat-other", 10000, "2026-12-09", "confirmed");
       }},
      // R$ 200,00 less the credit owes what the user's own payment on the due
      // date pays: the payment rule takes that row as the invoice's payment.
      {"the user's payment taken as the scheduled one", 20000,
       [this] {
         return bank_expense("Pagamento fatura", "cat-other", 10000, "2026-12-12", "confirmed");
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    exec("DELETE FROM card_transactions; DELETE FROM transactions;");
    buy("Mercado", k.bought, "2026-12-03", "2026-12");
    const std::string dec = invoice("2026-12")["id"];
    const std::string bank = k.bank_row();
    auto in = purchase(card, "Pagamento recebido", -10000, "2026-12-10");
    in["target_invoice_month"] = "2026-12";
    in["status"] = "reconciled";
    const std::string credit = ok("create_card_transaction", {{"input", in}})[0];
    if (k.bought == 20000)
      ASSERT_EQ(text("SELECT notes FROM transactions WHERE id = '" + bank + "'"),
                "CARD_INVOICE_PAYMENT:" + dec);

    auto row =
        ok("link_card_credit_payment", {{"cardTransactionId", credit},
                                        {"transactionId", bank.empty() ? Json() : Json(bank)},
                                        {"accountId", bank.empty() ? Json("bb") : Json()},
                                        {"date", bank.empty() ? Json("2026-12-10") : Json()}});
    EXPECT_EQ(row["notes"], "CARD_ACCOUNT_CREDIT:" + credit);
    EXPECT_EQ(row["status"], "confirmed");
    if (bank.empty())
      EXPECT_EQ(row["description"].get<std::string>() + " " + row["date"].get<std::string>(),
                "Pgto. · Pagamento recebido 2026-12-10");
    const std::string debit = row["id"];
    const int64_t owed = k.bought - 10000;
    auto check_owed = [&] {
      auto inv = invoice("2026-12");
      EXPECT_EQ(inv["total_cents"], owed);
      EXPECT_EQ(inv["paid_cents"], 0);
      EXPECT_EQ(inv["status"], "closed");
      // What is still owed stays scheduled beside the credit's debit.
      EXPECT_EQ(scheduled(dec),
                "bb " + std::to_string(owed) + " 2026-12-12 Fatura em aberto Visa Azul");
    };
    check_owed();
    EXPECT_EQ(text("SELECT status FROM card_transactions WHERE id = '" + credit + "'"),
              "reconciled");
    // The bank moved once, by the debit (the one on the due date is still to come).
    EXPECT_EQ(balance("bb"), k.bought == 20000 ? 0 : -10000);
    // Confirming the debit again, or any write to the invoice, makes it no payment.
    ok("update_transactions_status_batch", {{"ids", {debit}}, {"status", "pending"}});
    ok("update_transactions_status_batch", {{"ids", {debit}}, {"status", "confirmed"}});
    buy("Farmácia", 1, "2026-12-03", "2026-12");
    ok("delete_card_transaction_scope",
       {{"id", text("SELECT id FROM card_transactions WHERE description = 'Farmácia'")},
        {"scope", "single"}});
    check_owed();
  }
}

// A bank row that is already money paid on an invoice, or the debit of
// something else, cannot also be a credit's debit: the link is refused and
// nothing changes.
TEST_F(CardTrial, ABankRowThatAlreadyPaysIsNotACreditsDebit) {
  buy("Mercado", 50000, "2026-12-03", "2026-12");
  const std::string dec = invoice("2026-12")["id"];
  ok("pay_invoice",
     {{"input", {{"invoice_id", dec}, {"account_id", "bb"}, {"amount_cents", 10000}}}});
  const std::string direct = text(
      "SELECT id FROM transactions WHERE account_id = 'bb' AND notes = "
      "'CARD_INVOICE_PAYMENT:" +
      dec + "' AND status = 'confirmed'");
  auto make_credit = [&](const std::string& what) {
    auto in = purchase(card, what, -10000, "2026-12-10");
    in["target_invoice_month"] = "2026-12";
    return ok("create_card_transaction", {{"input", in}})[0].get<std::string>();
  };
  const std::string credit = make_credit("Pagamento recebido");
  const std::string other = make_credit("Estorno");
  const std::string other_debit =
      ok("link_card_credit_payment",
         {{"cardTransactionId", other}, {"accountId", "bb"}, {"date", "2026-12-10"}})["id"];
  const std::string purchase_id =
      text("SELECT id FROM card_transactions WHERE description = 'Mercado'");
  // An expense in a card's own account is no bank debit.
  add_account("cdb", "Outro cartão", "credit_card");
  add_bank_row("card-side", "cdb", "expense", 10000, "2026-12-09", "");
  const std::string savings_row = "card-side";

  const auto before = dump("transactions");
  const auto cards_before = dump("card_transactions");
  const struct {
    std::string card_row;
    Json transaction;
    Json account;
    const char* error;
  } refused[] = {
      {credit, direct, nullptr,
       "Este lançamento já é um pagamento registrado da fatura: vinculá-lo ao crédito contaria o "
       "pagamento duas vezes."},
      {credit, other_debit, nullptr,
       "Este lançamento já está vinculado a outro pagamento ou parcela."},
      {credit, savings_row, nullptr,
       "A transação escolhida precisa estar em uma conta corrente/débito."},
      {credit, "nope", nullptr, "Lançamento da conta não encontrado"},
      {credit, nullptr, nullptr, "Escolha o lançamento da conta ou a conta do novo débito"},
      {credit, nullptr, "cdb", "A conta de origem do pagamento precisa ser conta corrente/débito."},
      {purchase_id, nullptr, "bb",
       "Só um crédito do cartão pode ser vinculado a um débito na conta"},
      {"nope", nullptr, "bb", "Lançamento do cartão não encontrado"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.error);
    EXPECT_EQ(error("link_card_credit_payment", {{"cardTransactionId", r.card_row},
                                                 {"transactionId", r.transaction},
                                                 {"accountId", r.account},
                                                 {"date", "2026-12-10"}}),
              r.error);
  }
  EXPECT_EQ(dump("transactions"), before);
  EXPECT_EQ(dump("card_transactions"), cards_before);
}

}  // namespace
}  // namespace morva::testing
