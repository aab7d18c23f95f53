// Loans through the real dispatcher on a database made by start-up (today
// 2025-03-10): creation with its schedule and pending expenses, the lists,
// paying installments, settling from a confirmed transaction and deleting.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"
#include "commands/loans/installment_payments.hpp"
#include "commands/transactions/installment_link.hpp"

namespace morva::testing {
namespace {

// Requests go through the dispatcher by command name, and the helpers then read the result back as
// short strings, through a command or straight from the tables. Where a test calls a function
// directly, it needs a result that no command returns.
class LoanTest : public CardCommandTest {
 protected:
  // A fatal failure in the base SetUp only returns from it, so it is checked here before accounts
  // are added to a database that may not exist.
  void SetUp() override {
    CardCommandTest::SetUp();
    if (HasFatalFailure()) return;
    add_account("A", "Conta A");
    add_account("B", "Conta B");
  }

  // Keys in extra replace the defaults or add to them. Left alone, the loan has 4 installments of
  // 120000 / 4 = 30000, each with 100000 / 4 = 25000 of principal and 5000 of interest, due on the
  // 10th from February 2025.
  static Json loan(Json extra = Json::object()) {
    Json j = {{"operation_type", "loan"},  {"creditor", "Banco"},
              {"description", "Carro"},    {"linked_account_id", "A"},
              {"principal_cents", 100000}, {"total_financed_cents", 120000},
              {"installment_count", 4},    {"first_due_date", "2025-02-10"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    return j;
  }
  Json create(Json input) { return ok("create_loan", {{"input", std::move(input)}}); }
  std::string create_error(Json input) {
    return error("create_loan", {{"input", std::move(input)}});
  }

  // "no due amount principal interest status paid_at has_tx" per installment.
  std::vector<std::string> installments(const std::string& loan_id) {
    // Transaction ids are generated, so the string only says whether there is one. The amounts are
    // dumped as JSON, which would make a null or a fraction visible.
    std::vector<std::string> out;
    for (const auto& i : ok("get_loan_installments", {{"loanId", loan_id}}))
      out.push_back(std::to_string(i["installment_no"].get<int>()) + " " +
                    i["due_date"].get<std::string>() + " " + i["amount_cents"].dump() + " " +
                    i["principal_cents"].dump() + " " + i["interest_cents"].dump() + " " +
                    i["status"].get<std::string>() + " " +
                    (i["paid_at"].is_null() ? "-" : i["paid_at"].get<std::string>()) + " " +
                    (i["transaction_id"].is_null() ? "-" : "tx"));
    return out;
  }
  // "account type amount description category date status" of each linked
  // expense, by date; each must carry the tag of the installment pointing at it.
  std::vector<std::string> expenses() {
    // The subquery counts installments that point at the row and whose id is in its tag. Both
    // directions must agree, and anything but exactly one match adds UNLINKED to the line.
    std::vector<std::string> out;
    auto r = conn.for_each(
        "SELECT t.account_id, t.type, t.amount_cents, t.description, t.category, t.date, "
        "t.status, (SELECT COUNT(*) FROM loan_installments i WHERE i.transaction_id = t.id AND "
        "t.notes = 'LOAN_INSTALLMENT_PAYMENT:' || i.id) FROM transactions t "
        "WHERE t.notes LIKE 'LOAN_INSTALLMENT_PAYMENT:%' ORDER BY t.date, t.amount_cents",
        [&](const db::Row& row) {
          out.push_back(row.text(0) + " " + row.text(1) + " " + std::to_string(row.i64(2)) + " " +
                        row.text(3) + " " + row.text(4) + " " + row.text(5) + " " + row.text(6) +
                        (row.i64(7) == 1 ? "" : " UNLINKED"));
        });
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }
  std::string installment_id(const std::string& loan_id, int no) {
    return text("SELECT id FROM loan_installments WHERE loan_id = '" + loan_id +
                "' AND installment_no = " + std::to_string(no));
  }
  std::string transaction_of(const std::string& installment) {
    return text("SELECT transaction_id FROM loan_installments WHERE id = '" + installment + "'");
  }
  std::string loan_status(const std::string& loan_id) {
    return text("SELECT status FROM loans WHERE id = '" + loan_id + "'");
  }
};

// Twelve installments at 2% from the 31st of January of a leap year: February
// falls on its last day and no clamped day carries over.
TEST_F(LoanTest, PriceLoanMatchesTheHandWorkedTable) {
  // The basis is 980000 + 15000 + 5000 = 1000000, so the first interest at 2% is 20000 and 74560
  // of the 94560 is principal. The next interest is 2% of 925440, rounded to 18509. The last
  // installment absorbs the rounding, and 11 * 94560 + 94555 = 1134715 replaces the total of
  // 120000 sent by loan().
  auto l = create(loan({{"amortization_method", "price"},
                        {"principal_cents", 980000},
                        {"iof_cents", 15000},
                        {"fees_cents", 5000},
                        {"interest_rate_monthly_bps", 200},
                        {"cet_annual_bps", 3100},
                        {"installment_count", 12},
                        {"first_due_date", "2024-01-31"}}));
  ASSERT_TRUE(l.is_object());
  EXPECT_EQ(l["principal_cents"], 980000);
  EXPECT_EQ(l["total_financed_cents"], 1134715);
  EXPECT_EQ(l["cet_annual_bps"], 3100);
  EXPECT_EQ(l["pending_cents"], 1134715);
  // All due dates lie before today, yet nothing is treated as paid. Only the current installment
  // number marks earlier ones as settled, not the calendar.
  EXPECT_EQ(l["next_due_date"], "2024-01-31");
  EXPECT_EQ(installments(l["id"]),
            (std::vector<std::string>{"1 2024-01-31 94560 74560 20000 pending - tx",
                                      "2 2024-02-29 94560 76051 18509 pending - tx",
                                      "3 2024-03-31 94560 77572 16988 pending - tx",
                                      "4 2024-04-30 94560 79124 15436 pending - tx",
                                      "5 2024-05-31 94560 80706 13854 pending - tx",
                                      "6 2024-06-30 94560 82320 12240 pending - tx",
                                      "7 2024-07-31 94560 83967 10593 pending - tx",
                                      "8 2024-08-31 94560 85646 8914 pending - tx",
                                      "9 2024-09-30 94560 87359 7201 pending - tx",
                                      "10 2024-10-31 94560 89106 5454 pending - tx",
                                      "11 2024-11-30 94560 90888 3672 pending - tx",
                                      "12 2024-12-31 94555 92701 1854 pending - tx"}));
}

TEST_F(LoanTest, SacAndZeroInterestLoans) {
  // In SAC the principal is level and the interest shrinks. 1000000 / 12 leaves 4 cents over,
  // which go one each to the first four installments. Interest is taken on what is still owed: 2%
  // of 916666 gives 18333 in the second month.
  auto sac = create(loan({{"amortization_method", "sac"},
                          {"principal_cents", 1000000},
                          {"interest_rate_monthly_bps", 200},
                          {"installment_count", 12},
                          {"first_due_date", "2025-01-31"}}));
  EXPECT_EQ(sac["total_financed_cents"], 1130000);
  EXPECT_EQ(installments(sac["id"]),
            (std::vector<std::string>{"1 2025-01-31 103334 83334 20000 pending - tx",
                                      "2 2025-02-28 101667 83334 18333 pending - tx",
                                      "3 2025-03-31 100001 83334 16667 pending - tx",
                                      "4 2025-04-30 98334 83334 15000 pending - tx",
                                      "5 2025-05-31 96666 83333 13333 pending - tx",
                                      "6 2025-06-30 95000 83333 11667 pending - tx",
                                      "7 2025-07-31 93333 83333 10000 pending - tx",
                                      "8 2025-08-31 91666 83333 8333 pending - tx",
                                      "9 2025-09-30 90000 83333 6667 pending - tx",
                                      "10 2025-10-31 88333 83333 5000 pending - tx",
                                      "11 2025-11-30 86666 83333 3333 pending - tx",
                                      "12 2025-12-31 85000 83333 1667 pending - tx"}));

  // No rate: the basis splits evenly and the last takes what rounding left.
  auto zero = create(loan({{"amortization_method", "price"},
                           {"principal_cents", 100000},
                           {"installment_count", 12},
                           {"first_due_date", "2025-01-31"}}));
  EXPECT_EQ(zero["total_financed_cents"], 100000);
  // Eleven installments of 8333 make 91663, which leaves 8337 for the last. Unlike SAC, the whole
  // remainder goes to one installment.
  auto rows = installments(zero["id"]);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[1], "2 2025-02-28 8333 8333 0 pending - tx");
  EXPECT_EQ(rows[11], "12 2025-12-31 8337 8337 0 pending - tx");

  // "spv": IOF and fees stay out of the principal column.
  auto spv = create(loan({{"principal_cents", 50000},
                          {"iof_cents", 1000},
                          {"total_financed_cents", 60000},
                          {"installment_count", 3}}));
  // No method was sent, so this is the default, and it keeps the given total instead of computing
  // one. The 60000 splits into 20000 each, and interest is whatever the principal share leaves:
  // 20000 - 16667 = 3333, then 3334 beside 16666.
  EXPECT_EQ(spv["amortization_method"], "spv");
  EXPECT_EQ(spv["total_financed_cents"], 60000);
  EXPECT_EQ(installments(spv["id"]),
            (std::vector<std::string>{"1 2025-02-10 20000 16667 3333 pending - tx",
                                      "2 2025-03-10 20000 16667 3333 pending - tx",
                                      "3 2025-04-10 20000 16666 3334 pending - tx"}));
}

TEST_F(LoanTest, CreationWritesTheLoanItsScheduleAndThePendingExpenses) {
  // The due date sent belongs to the current installment, here the third, so the schedule starts
  // two months earlier, on 2024-03-10. Installments 1 and 2 are taken as already paid, which gives
  // 2 * 10000 paid and 30000 pending.
  auto l = create(loan({{"creditor", "  Loja  "},
                        {"description", " Geladeira "},
                        {"contract_number", "   "},
                        {"operation_type", "store_credit"},
                        {"principal_cents", -5},
                        {"iof_cents", -7},
                        {"interest_rate_monthly_bps", -30},
                        {"current_installment", 3},
                        {"installment_count", 5},
                        {"total_financed_cents", 50000},
                        {"first_due_date", "2024-05-10"},
                        {"notes", "n"}}));
  ASSERT_TRUE(l.is_object());
  const std::string id = l["id"];
  auto names = std::vector<std::string>{};
  for (auto it = l.begin(); it != l.end(); ++it) names.push_back(it.key());
  // The reply must have exactly these 22 keys, so adding or dropping a field fails here even when
  // the stored data is right.
  EXPECT_EQ(names.size(), 22u);
  EXPECT_EQ(l["creditor"], "Loja");
  EXPECT_EQ(l["description"], "Geladeira");
  EXPECT_TRUE(l["contract_number"].is_null());
  EXPECT_EQ(l["linked_account_name"], "Conta A");
  // Small negative amounts are stored as zero, while a negative rate is kept as sent. With no
  // principal left, each installment is interest in full.
  EXPECT_EQ(l["principal_cents"], 0);
  EXPECT_EQ(l["iof_cents"], 0);
  EXPECT_EQ(l["interest_rate_monthly_bps"], -30);
  EXPECT_EQ(l["first_due_date"], "2024-03-10");
  EXPECT_EQ(l["status"], "active");
  EXPECT_EQ(l["paid_cents"], 20000);
  EXPECT_EQ(l["pending_cents"], 30000);
  EXPECT_EQ(l["next_due_date"], "2024-05-10");
  // Both stamps must come from one reading of the clock, or a new loan would look as if it had
  // been changed.
  EXPECT_EQ(l["created_at"], text("SELECT updated_at FROM loans WHERE id = '" + id + "'"));
  // Installments paid before the loan was entered take their due date as payment date and get no
  // transaction, since that money left before the ledger knew of the loan.
  EXPECT_EQ(
      installments(id),
      (std::vector<std::string>{
          "1 2024-03-10 10000 0 10000 paid 2024-03-10 -",
          "2 2024-04-10 10000 0 10000 paid 2024-04-10 -", "3 2024-05-10 10000 0 10000 pending - tx",
          "4 2024-06-10 10000 0 10000 pending - tx", "5 2024-07-10 10000 0 10000 pending - tx"}));
  EXPECT_EQ(expenses(), (std::vector<std::string>{
                            "A expense 10000 Parcela Geladeira loan-payment 2024-05-10 pending",
                            "A expense 10000 Parcela Geladeira loan-payment 2024-06-10 pending",
                            "A expense 10000 Parcela Geladeira loan-payment 2024-07-10 pending"}));
  // Pending expenses move no balance.
  EXPECT_EQ(balance("A"), 0);
}

TEST_F(LoanTest, DueDatesClampWithoutCarryingOver) {
  // The base moves back to February's last day; the current one keeps the 29th.
  auto l = create(loan({{"current_installment", 2}, {"first_due_date", "2024-03-31"}}));
  auto rows = installments(l["id"]);
  ASSERT_EQ(rows.size(), 4u);
  // One month back from March 31 is February 29, and that becomes the base. The second installment
  // is counted from the base, so it falls on March 29 and not on the 31st that was sent.
  EXPECT_EQ(rows[0], "1 2024-02-29 30000 25000 5000 paid 2024-02-29 -");
  EXPECT_EQ(rows[1], "2 2024-03-29 30000 25000 5000 pending - tx");
  // The last installment as the current one: a single pending expense.
  auto last = create(loan({{"current_installment", 4}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM loan_installments WHERE loan_id = '" +
                  last["id"].get<std::string>() + "' AND status = 'pending'"),
            1);
}

TEST_F(LoanTest, RefusalsLeaveNothingWritten) {
  struct Refusal {
    Json change;
    const char* text;
  };
  // Each change is laid over a valid loan, so the expected text can only come from that change.
  // Matching is exact: "Loan" and "SAC" are refused for their capitals. The limit is tested on the
  // amount as sent, so a huge negative fee is refused where a small negative amount would become
  // zero. The unknown account passes the input checks and is stopped by the foreign key.
  const std::vector<Refusal> cases = {
      {{{"operation_type", "Loan"}}, "Tipo de operacao invalido"},
      {{{"creditor", "  "}}, "Credor e descricao sao obrigatorios"},
      {{{"description", ""}}, "Credor e descricao sao obrigatorios"},
      {{{"linked_account_id", " "}}, "Conta vinculada obrigatoria"},
      {{{"installment_count", 0}}, "Quantidade de parcelas invalida"},
      {{{"installment_count", 601}}, "Quantidade de parcelas acima do limite (600)"},
      {{{"current_installment", 0}}, "Parcela atual invalida"},
      {{{"current_installment", 5}}, "Parcela atual invalida"},
      {{{"total_financed_cents", 0}}, "Valor total financiado invalido"},
      {{{"first_due_date", "2024-02-30"}}, "Data de vencimento invalida"},
      {{{"first_due_date", "10/02/2025"}}, "Data de vencimento invalida"},
      {{{"amortization_method", "SAC"}}, "Tabela de amortizacao invalida"},
      {{{"amortization_method", "sac"}, {"principal_cents", 0}},
       "Informe o principal para calcular SAC"},
      {{{"amortization_method", "price"}, {"principal_cents", 0}},
       "Informe o principal para calcular Price"},
      {{{"principal_cents", 1000000000001}}, "Valor acima do limite permitido"},
      {{{"fees_cents", -1000000000001}}, "Valor acima do limite permitido"},
      {{{"total_financed_cents", 1000000000001}}, "Valor acima do limite permitido"},
      // Within every input bound, but the installments add up past it.
      {{{"amortization_method", "price"},
        {"principal_cents", 1000000000000},
        {"interest_rate_monthly_bps", 2147483647},
        {"installment_count", 600}},
       "Valor acima do limite permitido"},
      {{{"linked_account_id", "nope"}}, "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    Json in = loan();
    for (auto it = c.change.begin(); it != c.change.end(); ++it) in[it.key()] = it.value();
    // The change is printed on failure because the same message serves several cases.
    EXPECT_EQ(create_error(in), c.text) << c.change.dump();
  }
  // 600 is accepted; IOF alone is a basis.
  auto most = create(loan({{"installment_count", 600}, {"total_financed_cents", 600000}}));
  EXPECT_EQ(most["installment_count"], 600);
  // The basis is the sum of principal and charges, so 4000 of IOF is enough where a principal of 0
  // alone was refused above. With no rate, the total stays 4000.
  auto iof_only = create(loan({{"amortization_method", "sac"},
                               {"principal_cents", 0},
                               {"iof_cents", 4000},
                               {"installment_count", 2}}));
  EXPECT_EQ(iof_only["total_financed_cents"], 4000);
  // Only the two accepted loans may have left rows: 600 + 2 = 602 expenses. One more would mean
  // that a refused request had written something.
  EXPECT_EQ(count("SELECT COUNT(*) FROM loans"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 602);
}

// The loan, its installments and their expenses stand or fall together.
TEST_F(LoanTest, AFailedExpenseUndoesTheWholeLoan) {
  // The trigger hits the date of the fourth and last installment, so the failure can come after
  // earlier expenses are already in. All three tables must still end up empty.
  exec(
      "CREATE TRIGGER refuse_may BEFORE INSERT ON transactions WHEN NEW.date = '2025-05-10' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(create_error(loan()), "refused");
  EXPECT_EQ(count("SELECT COUNT(*) FROM loans"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM loan_installments"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

TEST_F(LoanTest, ArgumentDecoding) {
  auto err = error("create_loan", {{"input", {{"operation_type", "loan"}}}});
  EXPECT_NE(err.find("missing field"), std::string::npos) << err;
  // Input may also be an array with one value per field in fixed order. Two values are too few,
  // while sixteen with null for the optional ones are accepted, the third being the description.
  err = error("create_loan", {{"input", Json::array({"loan", "Banco"})}});
  EXPECT_NE(err.find("struct CreateLoanInput with 16 elements"), std::string::npos) << err;
  auto arr =
      create(Json::array({"loan", "Banco", "Casa", nullptr, "A", 1000, 1000, 2, nullptr, nullptr,
                          "2025-04-01", nullptr, nullptr, nullptr, nullptr, nullptr}));
  EXPECT_EQ(arr["description"], "Casa");
}

TEST_F(LoanTest, ListOrder) {
  // Loans are created out of due-date order, so the expected list cannot come from insertion
  // order. Active loans come first by next due date, then paid ones with the newest first; PaidNew
  // was both created and paid after PaidOld.
  auto later = create(loan({{"description", "Later"}, {"first_due_date", "2025-06-01"}}));
  auto sooner = create(loan({{"description", "Sooner"}, {"first_due_date", "2025-04-01"}}));
  auto paid_old = create(loan({{"description", "PaidOld"}, {"installment_count", 1}}));
  auto paid_new = create(loan({{"description", "PaidNew"}, {"installment_count", 1}}));
  for (const auto& l : {paid_old, paid_new})
    ASSERT_TRUE(call("pay_loan_installment", {{"installmentId", installment_id(l["id"], 1)}}).ok);
  std::vector<std::string> order;
  for (const auto& l : ok("get_loans")) order.push_back(l["description"]);
  EXPECT_EQ(order, (std::vector<std::string>{"Sooner", "Later", "PaidNew", "PaidOld"}));
  // Index 2 is the first paid loan. It owes nothing, so its next due date is null and cannot place
  // it among the active ones.
  auto paid = ok("get_loans")[2];
  EXPECT_EQ(paid["status"], "paid");
  EXPECT_EQ(paid["pending_cents"], 0);
  EXPECT_TRUE(paid["next_due_date"].is_null());
  // An unknown loan has an empty schedule; it is not an error.
  EXPECT_EQ(ok("get_loan_installments", {{"loanId", "nope"}}), Json::array());
}

TEST_F(LoanTest, PayingConfirmsTheExpenseSettlesAndRecomputes) {
  auto l = create(loan({{"installment_count", 2}, {"total_financed_cents", 60000}}));
  const std::string id = l["id"];
  const std::string first = installment_id(id, 1);
  EXPECT_EQ(call("pay_loan_installment", {{"installmentId", first}}).body, "null");
  // The payment date is the due date, 2025-02-10, although today is a month later. Interest here
  // would be 30000 - 50000, and it is held at zero instead of going negative.
  EXPECT_EQ(installments(id),
            (std::vector<std::string>{"1 2025-02-10 30000 50000 0 paid 2025-02-10 tx",
                                      "2 2025-03-10 30000 50000 0 pending - tx"}));
  EXPECT_EQ(expenses(), (std::vector<std::string>{
                            "A expense 30000 Parcela Carro loan-payment 2025-02-10 confirmed",
                            "A expense 30000 Parcela Carro loan-payment 2025-03-10 pending"}));
  // Confirming the expense is what moves the balance. The loan stays active while an installment
  // is still pending.
  EXPECT_EQ(balance("A"), -30000);
  EXPECT_EQ(loan_status(id), "active");

  // Paying it again re-confirms the same row: no second expense.
  EXPECT_EQ(call("pay_loan_installment", {{"installmentId", first}}).body, "null");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
  EXPECT_EQ(balance("A"), -30000);

  // This one is due today, and today still counts, so the balance falls by another 30000. With
  // nothing left pending, the loan becomes paid.
  EXPECT_TRUE(call("pay_loan_installment", {{"installmentId", installment_id(id, 2)}}).ok);
  EXPECT_EQ(loan_status(id), "paid");
  EXPECT_EQ(balance("A"), -60000);
}

TEST_F(LoanTest, PayingRestoresAnEditedOrDeletedExpense) {
  auto l = create(loan({{"installment_count", 2}, {"total_financed_cents", 60000}}));
  const std::string first = installment_id(l["id"], 1);
  const std::string second = installment_id(l["id"], 2);
  // Each field the payment has to restore is spoiled, including the account, so the row must also
  // move back from B to A.
  exec(
      "UPDATE transactions SET account_id = 'B', amount_cents = 1, date = '2025-01-01', "
      "description = 'x', status = 'scheduled' WHERE id = '" +
      transaction_of(first) + "'");
  exec("DELETE FROM transactions WHERE id = '" + transaction_of(second) + "'");
  ASSERT_TRUE(call("pay_loan_installment", {{"installmentId", first}}).ok);
  ASSERT_TRUE(call("pay_loan_installment", {{"installmentId", second}}).ok);
  // The installment's own data wins over whatever happened to the expense. The second row is a new
  // one, and the lack of UNLINKED shows that its installment now points to it.
  EXPECT_EQ(expenses(), (std::vector<std::string>{
                            "A expense 30000 Parcela Carro loan-payment 2025-02-10 confirmed",
                            "A expense 30000 Parcela Carro loan-payment 2025-03-10 confirmed"}));
  EXPECT_EQ(balance("B"), 0);
  EXPECT_EQ(balance("A"), -60000);
}

TEST_F(LoanTest, PayingWhatHasNoExpenseIsRefused) {
  // Starting at installment 2 leaves the first one paid without a transaction, which is the only
  // way creation produces a null link.
  auto l = create(loan({{"current_installment", 2}}));
  // Paid at creation: no linked row.
  EXPECT_EQ(error("pay_loan_installment", {{"installmentId", installment_id(l["id"], 1)}}),
            "Invalid column type Null at index: 0, name: transaction_id");
  EXPECT_EQ(error("pay_loan_installment", {{"installmentId", "nope"}}), "Query returned no rows");
  // Nothing to pay: its pending row goes and the payment is refused.
  const std::string third = installment_id(l["id"], 3);
  const std::string tx = transaction_of(third);
  // With an amount of zero, syncing removes the pending expense, and the payment then finds no row
  // to confirm.
  exec("UPDATE loan_installments SET amount_cents = 0 WHERE id = '" + third + "'");
  EXPECT_EQ(error("pay_loan_installment", {{"installmentId", third}}), "Query returned no rows");
  // The refusal undid the sync's delete with everything else.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = '" + tx + "'"), 1);
}

TEST_F(LoanTest, AFailedPaymentChangesNothing) {
  // With a single installment, a successful payment would also mark the loan as paid, so all three
  // statuses below have something to lose.
  auto l = create(loan({{"installment_count", 1}}));
  const std::string inst = installment_id(l["id"], 1);
  // The balance update depends on the confirmed expense, so blocking it makes the payment fail
  // late. Expense, installment and loan must all return to their earlier state.
  exec(
      "CREATE TRIGGER refuse_balance BEFORE UPDATE OF balance_cents ON accounts "
      "BEGIN SELECT RAISE(ABORT, 'no recompute'); END");
  EXPECT_EQ(error("pay_loan_installment", {{"installmentId", inst}}), "no recompute");
  EXPECT_EQ(text("SELECT status FROM transactions WHERE id = '" + transaction_of(inst) + "'"),
            "pending");
  EXPECT_EQ(text("SELECT status FROM loan_installments WHERE id = '" + inst + "'"), "pending");
  EXPECT_EQ(loan_status(l["id"]), "active");
}

// An unreadable installment is an error, never "gone": its expense stays.
TEST_F(LoanTest, AFailedReadIsAnError) {
  auto l = create(loan({{"installment_count", 1}}));
  const std::string inst = installment_id(l["id"], 1);
  exec("UPDATE loan_installments SET amount_cents = 'x' WHERE id = '" + inst + "'");
  // The function is called directly to show that the read error itself comes back. Treating the
  // unreadable installment as missing would delete its expense, as happens for one with nothing to
  // pay.
  auto r = loans::sync_installment_transaction(conn, inst);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text.rfind("Invalid column type", 0), 0u) << r.error().text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
  // Nor is an unreadable payment "not an installment's".
  add_bank_row("odd", "A", "expense", 100, "2025-03-01", std::nullopt);
  // A blob in notes cannot be read as text. If it passed for a missing tag, the call would succeed
  // without doing anything, like the plain row in the settlement test.
  exec("UPDATE transactions SET notes = x'00' WHERE id = 'odd'");
  EXPECT_FALSE(transactions::settle_installment_from_transaction(conn, "odd"));
}

TEST_F(LoanTest, SettlementFromAConfirmedTransaction) {
  auto l = create(loan({{"installment_count", 2}, {"total_financed_cents", 60000}}));
  const std::string id = l["id"];
  const std::string first = installment_id(id, 1);
  const std::string second = installment_id(id, 2);

  add_bank_row("plain", "A", "expense", 100, "2025-03-01", std::nullopt);
  add_bank_row("empty", "A", "expense", 100, "2025-03-01", "LOAN_INSTALLMENT_PAYMENT:");
  add_bank_row("gone", "A", "expense", 100, "2025-03-01", "LOAN_INSTALLMENT_PAYMENT:gone");
  // No tag, a tag without an id, a tag for an installment that does not exist and an unknown
  // transaction all succeed and change nothing. A caller can therefore pass in a transaction
  // without first checking what it pays.
  for (const char* tx : {"plain", "empty", "gone", "unknown"})
    EXPECT_TRUE(transactions::settle_installment_from_transaction(conn, tx)) << tx;
  EXPECT_EQ(count("SELECT COUNT(*) FROM loan_installments WHERE status = 'paid'"), 0);

  // The date is moved from the 10th to the 12th to show that paid_at follows the transaction and
  // not the due date.
  exec("UPDATE transactions SET status = 'confirmed', date = '2025-02-12' WHERE id = '" +
       transaction_of(first) + "'");
  ASSERT_TRUE(transactions::settle_installment_from_transaction(conn, transaction_of(first)));
  EXPECT_EQ(text("SELECT paid_at FROM loan_installments WHERE id = '" + first + "'"), "2025-02-12");
  EXPECT_EQ(loan_status(id), "active");
  // This expense was never confirmed, yet its installment is settled. The function goes by the tag
  // and leaves the status to its caller, who must call it only for confirmed payments.
  ASSERT_TRUE(transactions::settle_installment_from_transaction(conn, transaction_of(second)));
  EXPECT_EQ(loan_status(id), "paid");

  // A payment set back to pending makes its installment owed again.
  ASSERT_TRUE(transactions::return_installment_to_pending(conn, second));
  // Going back clears the payment date as well as the status, and the loan becomes active again
  // because one installment is owed. The first installment keeps its payment.
  EXPECT_EQ(
      text("SELECT status || ' ' || IFNULL(paid_at, '-') FROM loan_installments WHERE id = '" +
           second + "'"),
      "pending -");
  EXPECT_EQ(loan_status(id), "active");
  EXPECT_EQ(text("SELECT status FROM loan_installments WHERE id = '" + first + "'"), "paid");
  EXPECT_TRUE(transactions::return_installment_to_pending(conn, "unknown"));
  // It can be paid again afterwards, through the same expense.
  const std::string tx = transaction_of(second);
  ASSERT_TRUE(call("pay_loan_installment", {{"installmentId", second}}).ok);
  EXPECT_EQ(transaction_of(second), tx);
  EXPECT_EQ(loan_status(id), "paid");
}

TEST_F(LoanTest, DeletingRemovesTheScheduleAndUnconfirmedExpenses) {
  auto l = create(loan({{"installment_count", 3}, {"total_financed_cents", 90000}}));
  auto other = create(loan({{"description", "Outro"}, {"installment_count", 1}}));
  const std::string id = l["id"];
  // One installment is paid first so that the loan has a confirmed expense and two pending ones
  // when it is deleted.
  ASSERT_TRUE(call("pay_loan_installment", {{"installmentId", installment_id(id, 1)}}).ok);
  const int64_t before = balance("A");
  EXPECT_EQ(call("delete_loan", {{"loanId", id}}).body, "null");
  EXPECT_EQ(count("SELECT COUNT(*) FROM loans"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM loan_installments"), 1);
  // The confirmed payment stays with its tag; the other loan keeps its expense.
  EXPECT_EQ(expenses(),
            (std::vector<std::string>{
                "A expense 30000 Parcela Carro loan-payment 2025-02-10 confirmed UNLINKED",
                "A expense 120000 Parcela Outro loan-payment 2025-02-10 pending"}));
  EXPECT_EQ(balance("A"), before);
  // Deleting a loan that does not exist succeeds, so a repeated request does no harm.
  EXPECT_EQ(call("delete_loan", {{"loanId", "nope"}}).body, "null");
  EXPECT_EQ(other["status"], "active");
}

TEST_F(LoanTest, AFailedDeleteRemovesNothing) {
  auto l = create(loan());
  // Refusing the loan row itself shows that installments and expenses do not go without it. Any
  // that were deleted before the refusal must be back afterwards, four of each.
  exec("CREATE TRIGGER keep_loans BEFORE DELETE ON loans BEGIN SELECT RAISE(ABORT, 'kept'); END");
  EXPECT_EQ(error("delete_loan", {{"loanId", l["id"]}}), "kept");
  EXPECT_EQ(count("SELECT COUNT(*) FROM loan_installments"), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 4);
}

}  // namespace
}  // namespace morva::testing
