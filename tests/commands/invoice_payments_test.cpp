// The four ways to pay an invoice, through the real dispatcher on a real
// database file: what each writes, what it settles, and that a failure at
// any step leaves every row as it was.
#include <gtest/gtest.h>

#include <future>

#include "invoice_payment_fixture.hpp"

namespace morva::testing {
namespace {

using Json = dispatch::Json;

// pay_invoice takes its arguments in snake_case under one "input" object, while the other payment
// commands in these tests take camelCase keys at the top level.
Json pay(const std::string& invoice, const std::string& account, int64_t amount) {
  return {{"input", {{"invoice_id", invoice}, {"account_id", account}, {"amount_cents", amount}}}};
}

// The invoice owes 100000. The first payment brings 30000, and the second asks for 500000 but is
// cut to the remaining 70000, so the bank account ends at -100000 and not -530000.
TEST_F(InvoicePaymentTest, PartialThenCompletingDirectPaymentCapsAtWhatIsOwed) {
  auto first = ok("pay_invoice", pay("inv", "bank", 30000));
  EXPECT_EQ(first["status"], "closed");
  EXPECT_EQ(first["amount_paid_cents"], 30000);
  EXPECT_EQ(first["paid_cents"], 30000);
  // A part payment leaves the invoice closed, so no payment time is set yet.
  EXPECT_TRUE(first["paid_at"].is_null());
  // The scheduled payment went; the three rows came.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = 'sched'"), 0);
  // Amounts are stored positive on both sides; the type, expense or income, carries the direction,
  // and the notes tag ties each row to the invoice.
  EXPECT_EQ(text("SELECT type || ' ' || amount_cents || ' ' || status || ' ' || category FROM "
                 "transactions WHERE account_id = 'bank' AND notes = 'CARD_INVOICE_PAYMENT:inv'"),
            "expense 30000 confirmed Cartão de Crédito");
  EXPECT_EQ(text("SELECT type || ' ' || amount_cents || ' ' || date FROM transactions "
                 "WHERE account_id = 'cardacc' AND notes = 'CARD_INVOICE_CREDIT:inv'"),
            "income 30000 2025-03-10");
  EXPECT_EQ(balance("bank"), -30000);
  EXPECT_EQ(balance("cardacc"), 30000);
  // Purchases are settled with the invoice as a whole: 30000 of 100000 reconciles neither p1 nor
  // p2, even in part.
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions WHERE status = 'pending'"), 2);

  // Asking for more than is owed pays exactly the rest and completes it.
  auto second = ok("pay_invoice", pay("inv", "bank", 500000));
  EXPECT_EQ(second["status"], "paid");
  // This is the running sum of the direct payments, 30000 + 70000, not the amount of this call.
  EXPECT_EQ(second["amount_paid_cents"], 100000);
  EXPECT_EQ(second["paid_cents"], 100000);
  EXPECT_FALSE(second["paid_at"].is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions WHERE status = 'pending'"), 0);
  EXPECT_EQ(balance("bank"), -100000);
  EXPECT_EQ(balance("cardacc"), 100000);

  // Taken once the invoice is complete, so that a refused extra cent can be compared with the
  // finished state, table by table.
  auto before = snapshot();
  EXPECT_EQ(error("pay_invoice", pay("inv", "bank", 1)), "Esta fatura já está completamente paga");
  EXPECT_EQ(snapshot(), before);

  // The list holds what was really paid, so the second entry is 70000 and not the 500000 asked
  // for. An unknown invoice gives an empty list here, not an error.
  auto list = ok("get_invoice_payments", {{"invoiceId", "inv"}});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["amount_cents"], 30000);
  EXPECT_EQ(list[1]["amount_cents"], 70000);
  EXPECT_EQ(list[0]["account_name"], "Corrente");
  EXPECT_EQ(list[0].size(), 7u);
  EXPECT_EQ(ok("get_invoice_payments", {{"invoiceId", "none"}}), Json::array());
}

// Each case breaks one rule and must return its own text, with the tables compared after every
// call so that a stray write is pinned to the case that made it.
TEST_F(InvoicePaymentTest, DirectPaymentRefusalsWriteNothing) {
  add_account("old", "Antiga", "checking", false);
  add_invoice("open", "card", "2025-04", "open", 5000, "2025-04-15");
  struct Case {
    Json args;
    std::string text;
  } cases[] = {
      {pay("missing", "bank", 100), "Fatura não encontrada"},
      {pay("open", "bank", 100), "Transição inválida: open → paid"},
      {pay("inv", "bank", 0), "Valor do pagamento deve ser maior que zero"},
      {pay("inv", "bank", -5), "Valor do pagamento deve ser maior que zero"},
      {pay("inv", "bank", 1'000'000'000'001), "Valor acima do limite permitido"},
      {pay("inv", "cardacc", 100),
       "A conta de origem do pagamento precisa ser conta corrente/débito."},
      {pay("inv", "old", 100), "A conta de origem do pagamento precisa ser conta corrente/débito."},
      {pay("inv", "ghost", 100),
       "A conta de origem do pagamento precisa ser conta corrente/débito."},
  };
  // Even the card's own account is not made when the payment is refused.
  exec("UPDATE cards SET credit_card_account_id = NULL; DELETE FROM accounts WHERE id = 'cardacc'");
  // The snapshot has to follow the removal of the card's account; taken earlier, it would differ
  // from the tables in every case.
  auto before = snapshot();
  for (const auto& c : cases) {
    EXPECT_EQ(error("pay_invoice", c.args), c.text) << c.args.dump();
    EXPECT_EQ(snapshot(), before) << c.args.dump();
  }
  // The input may also come as an array by position, but it must have all 4 elements: three are
  // refused, and four with a null last one are accepted. That accepted payment runs while the card
  // has no account linked, so it also covers a card without one.
  EXPECT_NE(error("pay_invoice", {{"input", Json::array({"inv", "bank", 1})}}).find("4 elements"),
            std::string::npos);
  EXPECT_TRUE(call("pay_invoice", {{"input", Json::array({"inv", "bank", 100, nullptr})}}).ok);
}

// What is owed is counted over both flows: 100000 less the 40000 transfer leaves 60000, and the
// direct payment of 100000 is cut to that.
TEST_F(InvoicePaymentTest, DirectPaymentCountsCreditsOfTheOtherFlows) {
  // A transfer-pair payment of 400.00 leaves 600.00 owed.
  ok("create_invoice_payment",
     {{"invoiceId", "inv"}, {"accountId", "bank"}, {"amountCents", 40000}, {"date", "2025-03-10"}});
  auto paid = ok("pay_invoice", pay("inv", "savings", 100000));
  EXPECT_EQ(paid["status"], "paid");
  // The two figures differ on purpose: amount_paid_cents counts direct payments, 60000, while
  // paid_cents also counts the transfer's credit, 40000 + 60000 = 100000.
  EXPECT_EQ(paid["amount_paid_cents"], 60000);
  EXPECT_EQ(paid["paid_cents"], 100000);
  EXPECT_EQ(balance("savings"), -60000);
  // The refusal follows the combined figure. Judged by the direct 60000 alone, the invoice would
  // still seem to owe 40000.
  EXPECT_EQ(error("pay_invoice", pay("inv", "savings", 100)),
            "Esta fatura já está completamente paga");
}

// With no amount given, candidates are expenses matching the invoice total of 100000. Distance is
// counted in days from the due date, 2025-03-15, in either direction.
TEST_F(InvoicePaymentTest, CandidatesComeTaggedFirstThenClosestToTheDueDate) {
  // This row lies 73 days before the due date and is still listed, so distance sets the order and
  // does not exclude at this range.
  add_bank_row("far", "bank", "expense", 100000, "2025-01-01", std::nullopt);
  add_bank_row("due", "savings", "expense", 100000, "2025-03-15", std::nullopt);
  // An empty note counts as untagged, just like a null one.
  add_bank_row("near", "bank", "expense", 100000, "2025-03-18", "");
  add_bank_row("tagged", "bank", "expense", 100000, "2025-02-01", "CARD_INVOICE_PAYMENT:inv");
  add_bank_row("other", "bank", "expense", 100000, "2025-03-15", "CARD_INVOICE_PAYMENT:x");
  // The tag of another invoice rules a row out even in lower case, so the prefix is matched
  // without regard to case.
  add_bank_row("lower", "bank", "expense", 100000, "2025-03-15", "card_invoice_payment:x");
  add_bank_row("income", "bank", "income", 100000, "2025-03-15", std::nullopt);
  add_bank_row("small", "bank", "expense", 500, "2025-03-15", std::nullopt);
  auto ids = [](const Json& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c["id"]);
    return out;
  };
  // The tag outranks distance: "tagged" is 42 days away and still precedes "due" at 0 days. Among
  // the untagged rows the distances are 0, 3 and 73.
  auto all = ok("list_invoice_payment_candidates", {{"invoiceId", "inv"}});
  // "sched" is the pending tagged row; tagged rows first, by distance.
  EXPECT_EQ(ids(all), (std::vector<std::string>{"sched", "tagged", "due", "near", "far"}));
  EXPECT_EQ(all[2]["account_name"], "Poupanca");
  EXPECT_EQ(all[2]["status"], "confirmed");
  EXPECT_EQ(all[0].size(), 8u);
  // A blank account id means no account filter, and the amount is compared by size without its
  // sign, so -500 finds the expense of 500.
  EXPECT_EQ(ids(ok("list_invoice_payment_candidates",
                   {{"invoiceId", "inv"}, {"accountId", "  "}, {"amountCents", -500}})),
            (std::vector<std::string>{"small"}));
  EXPECT_EQ(
      ids(ok("list_invoice_payment_candidates", {{"invoiceId", "inv"}, {"accountId", "savings"}})),
      (std::vector<std::string>{"due"}));
  // Unlike the list of payments, this command needs the invoice to exist, since its total and due
  // date drive the search.
  EXPECT_EQ(error("list_invoice_payment_candidates", {{"invoiceId", "none"}}),
            "Query returned no rows");

  // Thirty more matching rows join the five found above; the reply stops at 25 of the 35.
  for (int i = 0; i < 30; ++i)
    add_bank_row("many" + std::to_string(i), "bank", "expense", 100000, "2025-03-15", std::nullopt);
  EXPECT_EQ(ok("list_invoice_payment_candidates", {{"invoiceId", "inv"}}).size(), 25u);
}

// Reconciliation takes an expense already in the bank account and turns it into the invoice's
// payment, adding just the receiving row on the card's account.
TEST_F(InvoicePaymentTest, ReconciliationAdoptsTheExpenseAsTheOnlyPayment) {
  add_bank_row("paid", "bank", "expense", 100000, "2025-03-09", std::nullopt);
  // Success is answered with a plain null, not an object.
  EXPECT_EQ(ok("reconcile_invoice_payment_transaction",
               {{"invoiceId", "inv"}, {"transactionId", "paid"}}),
            Json());
  // The row keeps the type "expense" and gains the tag, the "out" role and the card account as
  // destination. Linking, tested further down, changes the type to "transfer" instead.
  EXPECT_EQ(text("SELECT type || ' ' || notes || ' ' || category || ' ' || transfer_role || ' ' "
                 "|| transfer_destination_account_id FROM transactions WHERE id = 'paid'"),
            "expense CARD_INVOICE_PAYMENT:inv Pagamento Cartão out cardacc");
  // The receiving row is money in for the card account, on the same link.
  EXPECT_EQ(text("SELECT type || ' ' || transfer_role || ' ' || amount_cents || ' ' || date FROM "
                 "transactions WHERE notes = 'CARD_INVOICE_CREDIT:inv' AND transfer_link_id = "
                 "(SELECT transfer_link_id FROM transactions WHERE id = 'paid')"),
            "income in 100000 2025-03-09");
  // No second expense: the scheduled payment is gone and nothing else pays.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE notes = 'CARD_INVOICE_PAYMENT:inv'"), 1);
  EXPECT_EQ(invoice_status(), "paid");
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions WHERE status = 'pending'"), 0);
  // The bank is charged once: had the adopted expense been doubled by a new one, this would be
  // -200000.
  EXPECT_EQ(balance("bank"), -100000);
  EXPECT_EQ(balance("cardacc"), 100000);

  // Adopted again: one receiving row still.
  ok("reconcile_invoice_payment_transaction", {{"invoiceId", "inv"}, {"transactionId", "paid"}});
  // Repeating the call must not add a second credit, which would count 200000 towards an invoice
  // of 100000.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE notes = 'CARD_INVOICE_CREDIT:inv'"), 1);

  // Both rows are put in before the snapshot, so the comparison at the end sees the effect of the
  // refused calls alone.
  add_bank_row("in", "bank", "income", 5, "2025-03-14", std::nullopt);
  add_bank_row("tagx", "bank", "expense", 5, "2025-03-14", "CARD_INVOICE_PAYMENT:other");
  auto before = snapshot();
  EXPECT_EQ(error("reconcile_invoice_payment_transaction",
                  {{"invoiceId", "inv"}, {"transactionId", "in"}}),
            "A transacao escolhida precisa ser uma despesa.");
  EXPECT_EQ(error("reconcile_invoice_payment_transaction",
                  {{"invoiceId", "inv"}, {"transactionId", "tagx"}}),
            "Esta transacao ja esta vinculada a outra fatura.");
  EXPECT_EQ(error("reconcile_invoice_payment_transaction",
                  {{"invoiceId", "inv"}, {"transactionId", "ghost"}}),
            "Query returned no rows");
  EXPECT_EQ(snapshot(), before);
}

// 50000 of 100000 is credited, but the status moves to paid only when the credits reach the total.
TEST_F(InvoicePaymentTest, ReconciliationBelowTheTotalLinksWithoutSettling) {
  add_bank_row("half", "bank", "expense", 50000, "2025-03-14", std::nullopt);
  ok("reconcile_invoice_payment_transaction", {{"invoiceId", "inv"}, {"transactionId", "half"}});
  EXPECT_EQ(invoice_status(), "closed");
  EXPECT_EQ(credits(), 50000);
}

TEST_F(InvoicePaymentTest, TransferPairPaymentSettlesAtOnceAndSurvivesARestart) {
  // The blank creditAccountId is treated as absent: the money still lands on cardacc, the account
  // linked to the card.
  auto out = ok("create_invoice_payment", {{"invoiceId", "inv"},
                                           {"accountId", "bank"},
                                           {"creditAccountId", "   "},
                                           {"amountCents", 100000},
                                           {"date", "2025-03-10"}});
  ASSERT_TRUE(out.is_object());
  EXPECT_EQ(out["success"], true);
  // Comparing the whole list of keys catches an added or missing field, which checks of single
  // fields would miss.
  std::vector<std::string> keys;
  for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"success", "transfer_group", "tx_in_id", "tx_out_id"}));
  EXPECT_EQ(invoice_status(), "paid");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = 'sched'"), 0);
  const std::string group = out["transfer_group"];

  // In the bank account's list it is the sending leg of a pair.
  auto linked = ok("get_linked_transactions", {{"id", out["tx_out_id"]}});
  // The sending leg comes first although the query starts from one id; both legs are found through
  // the link they share.
  ASSERT_EQ(linked.size(), 2u);
  EXPECT_EQ(linked[0]["transfer_role"], "out");
  EXPECT_EQ(linked[0]["account_id"], "bank");
  EXPECT_EQ(linked[1]["account_id"], "cardacc");
  EXPECT_EQ(balance("bank"), -100000);
  EXPECT_EQ(balance("cardacc"), 100000);

  expect_restart_keeps_rows();
}

// Neither payment completes the invoice alone. If the two overlapped and one missed the other's
// credit, the invoice could stay closed with 100000 credited.
TEST_F(InvoicePaymentTest, TwoTransferPaymentsSentTogetherBothLand) {
  dispatch::CommandContext ctx;
  ctx.state = app_state;
  // The promises are declared outside the sender because the replies may arrive after it returns;
  // the callback's reference leads to these objects, not to the sender's parameter.
  std::promise<dispatch::Reply> first, second;
  auto send = [&](std::promise<dispatch::Reply>& done, const std::string& account) {
    Json args = {{"invoiceId", "inv"},
                 {"accountId", account},
                 {"amountCents", 50000},
                 {"date", "2025-03-10"}};
    // The dispatcher is called directly with a callback, so the second payment can be sent before
    // the first reply is awaited.
    dispatch::dispatch_command(commands::command_table(), "create_invoice_payment",
                               dispatch::Payload{args}, ctx,
                               [&done](dispatch::Reply r) { done.set_value(std::move(r)); });
  };
  send(first, "bank");
  send(second, "savings");
  // Both replies are awaited before any check, so no callback is left pointing at a promise that
  // has gone and the database is read after both payments.
  auto a = first.get_future().get();
  auto b = second.get_future().get();
  EXPECT_TRUE(a.ok) << a.body;
  EXPECT_TRUE(b.ok) << b.body;
  EXPECT_EQ(credits(), 100000);
  EXPECT_EQ(invoice_status(), "paid");
  EXPECT_EQ(balance("cardacc"), 100000);
}

// One snapshot serves the first four refusals, since none of them may write.
TEST_F(InvoicePaymentTest, TransferPairRefusals) {
  auto before = snapshot();
  auto args = [](const std::string& invoice, const std::string& account, int64_t amount) {
    return Json{{"invoiceId", invoice},
                {"accountId", account},
                {"amountCents", amount},
                {"date", "2025-03-10"}};
  };
  EXPECT_EQ(error("create_invoice_payment", args("none", "bank", 100)),
            "invoice not found: Query returned no rows");
  EXPECT_EQ(error("create_invoice_payment", args("inv", "bank", 0)),
            "Valor do pagamento deve ser maior que zero");
  EXPECT_EQ(error("create_invoice_payment", args("inv", "bank", 1'000'000'000'001)),
            "Valor acima do limite permitido");
  // cardacc exists here, so it is refused for its kind: a credit card account cannot be the source
  // of a payment.
  EXPECT_EQ(error("create_invoice_payment", args("inv", "cardacc", 100)),
            "A conta de origem do pagamento precisa ser conta corrente/débito.");
  EXPECT_EQ(snapshot(), before);
  // Missing arguments are reported while the input is being read, before the rules on accounts and
  // amounts apply.
  EXPECT_NE(error("create_invoice_payment", {{"invoiceId", "inv"}}).find("missing required key"),
            std::string::npos);
}

// Two expenses from different accounts, 40000 and 60000, add up to the invoice. Each link must
// make its own pair and leave the other's rows alone.
TEST_F(InvoicePaymentTest, LinkingKeepsEveryOtherPaymentWhole) {
  add_bank_row("e1", "bank", "expense", 40000, "2025-03-08", std::nullopt);
  add_bank_row("e2", "savings", "expense", 60000, "2025-03-09", std::nullopt);
  auto first = ok("link_invoice_payment",
                  {{"transactionId", "e1"}, {"invoiceId", "inv"}, {"creditAccountId", "cardacc"}});
  std::vector<std::string> keys;
  for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"paired_tx_id", "success", "transfer_group"}));
  EXPECT_EQ(invoice_status(), "closed");
  EXPECT_EQ(credits(), 40000);

  // The second expense completes it; the first pair keeps its receiving row.
  ok("link_invoice_payment", {{"transactionId", "e2"}, {"invoiceId", "inv"}});
  EXPECT_EQ(credits(), 100000);
  EXPECT_EQ(invoice_status(), "paid");
  // Two pairs of two rows each. A link that cleared the invoice's earlier payments would leave 2.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE transfer_kind = 'invoice_payment'"), 4);
  // The expense is rewritten as the sending leg of a transfer, yet it still takes 40000 from the
  // bank account, as the balances below show.
  EXPECT_EQ(text("SELECT type || ' ' || transfer_role || ' ' || transfer_kind FROM transactions "
                 "WHERE id = 'e1'"),
            "transfer out invoice_payment");
  EXPECT_EQ(balance("bank"), -40000);
  EXPECT_EQ(balance("savings"), -60000);
  EXPECT_EQ(balance("cardacc"), 100000);

  // Linking e1 again replaces only its own pair.
  ok("link_invoice_payment", {{"transactionId", "e1"}, {"invoiceId", "inv"}});
  // The old receiving row of e1 gives way to a new one, so there are still two credits worth 40000
  // + 60000, not three worth 140000.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE notes = 'CARD_INVOICE_CREDIT:inv'"), 2);
  EXPECT_EQ(credits(), 100000);

  expect_restart_keeps_rows();

  add_bank_row("inc", "bank", "income", 5, "2025-03-14", std::nullopt);
  add_bank_row("tagx", "bank", "expense", 5, "2025-03-14", "CARD_INVOICE_PAYMENT:other");
  // An expense by type but on the card's own account, so it passes the type check and fails on the
  // account.
  add_bank_row("oncard", "cardacc", "expense", 5, "2025-03-14", std::nullopt);
  auto before = snapshot();
  EXPECT_EQ(error("link_invoice_payment", {{"transactionId", "inc"}, {"invoiceId", "inv"}}),
            "A transacao escolhida precisa ser uma despesa.");
  EXPECT_EQ(error("link_invoice_payment", {{"transactionId", "tagx"}, {"invoiceId", "inv"}}),
            "Esta transacao ja esta vinculada a outra fatura.");
  EXPECT_EQ(error("link_invoice_payment", {{"transactionId", "oncard"}, {"invoiceId", "inv"}}),
            "A transação escolhida precisa estar em uma conta corrente/débito.");
  EXPECT_EQ(error("link_invoice_payment", {{"transactionId", "ghost"}, {"invoiceId", "inv"}}),
            "transaction not found: Query returned no rows");
  EXPECT_EQ(snapshot(), before);
}

// The source row already belongs to a transfer from bank to savings. Once it pays the invoice, its
// money goes to the card account, so the old receiving row must go too.
TEST_F(InvoicePaymentTest, LinkingATransferDropsItsFormerPartner) {
  // The pair is written by hand with one link id, opposite roles and each account naming the other
  // as destination.
  exec(R"(INSERT INTO transactions (id, account_id, type, amount_cents, description, category,
            date, created_at, status, transfer_destination_account_id, transfer_link_id,
            transfer_role)
          VALUES ('t-out', 'bank', 'transfer', 100000, 'x', 'cat-other', '2025-03-11', 't',
                  'confirmed', 'savings', 'L', 'out'),
                 ('t-in', 'savings', 'transfer', 100000, 'x', 'cat-other', '2025-03-11', 't',
                  'confirmed', 'bank', 'L', 'in'))");
  ok("link_invoice_payment", {{"transactionId", "t-out"}, {"invoiceId", "inv"}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = 't-in'"), 0);
  EXPECT_EQ(invoice_status(), "paid");
  // Had the old receiving row stayed, savings would still show 100000 that went to the card.
  EXPECT_EQ(balance("savings"), 0);
}

// A failure after the first write of each command leaves every row as it was.
TEST_F(InvoicePaymentTest, AFailureAtAnyStepLeavesEveryRowAsItWas) {
  // This expense equals the full total, so linking or reconciling it would settle the invoice if
  // nothing failed.
  add_bank_row("e1", "bank", "expense", 100000, "2025-03-11", std::nullopt);
  // The trigger text picks the step that fails. "transfer pair" lets the sending row in and stops
  // the receiving one; "settlement" pays the full 100000 so that the purchases are reached;
  // "recomputation" fails at the update of accounts, after a payment of just 1000.
  struct Case {
    const char* name;
    const char* trigger;
    const char* command;
    Json args;
  } cases[] = {
      {"direct payment", "BEFORE INSERT ON invoice_payments", "pay_invoice",
       pay("inv", "bank", 100000)},
      {"reconciliation",
       "BEFORE INSERT ON transactions",
       "reconcile_invoice_payment_transaction",
       {{"invoiceId", "inv"}, {"transactionId", "e1"}}},
      {"transfer pair",
       "BEFORE INSERT ON transactions WHEN NEW.transfer_role = 'in'",
       "create_invoice_payment",
       {{"invoiceId", "inv"},
        {"accountId", "bank"},
        {"amountCents", 100000},
        {"date", "2025-03-10"}}},
      {"link",
       "BEFORE INSERT ON transactions",
       "link_invoice_payment",
       {{"transactionId", "e1"}, {"invoiceId", "inv"}}},
      {"settlement",
       "BEFORE UPDATE ON card_transactions",
       "create_invoice_payment",
       {{"invoiceId", "inv"},
        {"accountId", "bank"},
        {"amountCents", 100000},
        {"date", "2025-03-10"}}},
      {"status batch",
       "BEFORE UPDATE ON card_transactions",
       "update_transactions_status_batch",
       {{"ids", {"e1", "sched"}}, {"status", "confirmed"}}},
      {"recomputation", "BEFORE UPDATE ON accounts", "pay_invoice", pay("inv", "bank", 1000)},
  };
  // Every case starts from the same rows, because the one before it must have left no trace.
  for (const auto& c : cases) {
    // In SQLite, RAISE(ABORT) undoes the failing statement but keeps the transaction open, so the
    // command's earlier writes vanish only if the command itself rolls back.
    exec(std::string("CREATE TRIGGER inject ") + c.trigger +
         " BEGIN SELECT RAISE(ABORT, 'injected'); END;");
    auto before = snapshot();
    auto text = error(c.command, c.args);
    // The injected text proves that the command got as far as the trigger. An early refusal would
    // also leave the rows unchanged and pass the next check for the wrong reason.
    EXPECT_NE(text.find("injected"), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(snapshot(), before) << c.name;
    // The name is reused, so the trigger must go before the next case; left in place, it would
    // make the next CREATE TRIGGER fail.
    exec("DROP TRIGGER inject");
  }
}

}  // namespace
}  // namespace morva::testing
