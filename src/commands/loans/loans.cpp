#include "commands/loans/loans.hpp"

#include "commands/loans/amortization.hpp"
#include "commands/loans/installment_payments.hpp"
#include "commands/transactions/series.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::loans {
namespace {

constexpr const char* kLoanSelect = R"sql(
SELECT l.id, l.operation_type, l.creditor, l.description, l.contract_number,
       l.linked_account_id, a.name, l.principal_cents, l.total_financed_cents,
       l.installment_count, IFNULL(l.amortization_method, 'spv'), l.interest_rate_monthly_bps,
       l.cet_annual_bps, l.iof_cents, l.fees_cents, l.first_due_date, l.status, l.notes,
       l.created_at,
       IFNULL(SUM(CASE WHEN i.status = 'paid' THEN i.amount_cents END), 0),
       IFNULL(SUM(CASE WHEN i.status <> 'paid' THEN i.amount_cents END), 0),
       MIN(CASE WHEN i.status <> 'paid' THEN i.due_date END)
FROM loans l
LEFT JOIN accounts a ON a.id = l.linked_account_id
LEFT JOIN loan_installments i ON i.loan_id = l.id
)sql";

LoanRow read_loan(const db::Row& r) {
  return {r.text(0),     r.text(1), r.text(2), r.text(3),     r.opt_text(4), r.text(5),
          r.opt_text(6), r.i64(7),  r.i64(8),  r.i32(9),      r.text(10),    r.opt_i32(11),
          r.opt_i32(12), r.i64(13), r.i64(14), r.text(15),    r.text(16),    r.opt_text(17),
          r.text(18),    r.i64(19), r.i64(20), r.opt_text(21)};
}

// The day clamps to the target month; a date outside the years the ledger
// writes falls back to `fallback`.
dates::Date month_step(const dates::Date& from, long long months, const dates::Date& fallback) {
  auto d = dates::add_months(from, months);
  return dates::valid_range(d) ? d : fallback;
}

// Every amount a loan stores must stay a money value the ledger can sum.
Result<void> check_bound(int64_t cents) {
  MORVA_CHECK(money::checked_abs_cents(cents));
  return {};
}

}  // namespace

Result<LoanRow> create_loan(CreateLoanInput in) {
  if (in.operation_type != "loan" && in.operation_type != "store_credit")
    return fail("Tipo de operacao invalido");
  const std::string creditor(text::trim(in.creditor));
  const std::string description(text::trim(in.description));
  if (creditor.empty() || description.empty()) return fail("Credor e descricao sao obrigatorios");
  if (text::is_blank(in.linked_account_id)) return fail("Conta vinculada obrigatoria");
  if (in.installment_count < 1) return fail("Quantidade de parcelas invalida");
  // The schedule, its rows and their expenses are all built in one unit.
  if (in.installment_count > kMaxLoanInstallments)
    return fail(transactions::kTooManySeriesInstallments);
  const int32_t current = in.current_installment.value_or(1);
  if (current < 1 || current > in.installment_count) return fail("Parcela atual invalida");
  if (in.total_financed_cents <= 0) return fail("Valor total financiado invalido");
  auto first_due = dates::parse(in.first_due_date);
  if (!first_due) return fail("Data de vencimento invalida");
  for (int64_t cents : {in.principal_cents, in.total_financed_cents, in.iof_cents.value_or(0),
                        in.fees_cents.value_or(0)})
    MORVA_CHECK(check_bound(cents));

  const dates::Date base = month_step(*first_due, -(current - 1), *first_due);
  const int64_t iof = std::max<int64_t>(in.iof_cents.value_or(0), 0);
  const int64_t fees = std::max<int64_t>(in.fees_cents.value_or(0), 0);
  const int64_t principal = std::max<int64_t>(in.principal_cents, 0);
  const std::string method = in.amortization_method.value_or("spv");
  const int64_t basis = method == "sac" || method == "price" ? principal + iof + fees : principal;
  const auto schedule = MORVA_TRY(build_amortization_schedule(
      method, basis, in.total_financed_cents, in.installment_count, in.interest_rate_monthly_bps));
  int64_t total = 0;
  for (const auto& e : schedule)
    if (__builtin_add_overflow(total, e.amount_cents, &total) || total > money::kMaxCents)
      return fail(money::kTooLarge);

  auto c = MORVA_TRY(db::open_connection());
  auto unit = MORVA_TRY(db::Transaction::begin(c));
  const std::string id = ids::uuid_v4();
  const std::string now = clock::now_rfc3339();
  MORVA_CHECK(c.execute(
      "INSERT INTO loans (id, operation_type, creditor, description, contract_number, "
      "linked_account_id, principal_cents, total_financed_cents, installment_count, "
      "amortization_method, interest_rate_monthly_bps, cet_annual_bps, iof_cents, fees_cents, "
      "first_due_date, status, notes, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
      "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 'active', ?16, ?17, ?17)",
      id, in.operation_type, creditor, description, text::unless_blank(in.contract_number),
      in.linked_account_id, principal, total, in.installment_count, method,
      in.interest_rate_monthly_bps, in.cet_annual_bps, iof, fees, dates::format(base), in.notes,
      now));
  for (size_t k = 0; k < schedule.size(); ++k) {
    const auto& e = schedule[k];
    const std::string inst_id = ids::uuid_v4();
    const std::string due = dates::format(month_step(base, (long long)k, base));
    const bool paid = int64_t(k) + 1 < current;
    MORVA_CHECK(c.execute(
        "INSERT INTO loan_installments (id, loan_id, installment_no, due_date, amount_cents, "
        "principal_cents, interest_cents, status, paid_at, transaction_id, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULL, ?10)",
        inst_id, id, int64_t(k) + 1, due, e.amount_cents, e.principal_cents, e.interest_cents,
        std::string(paid ? "paid" : "pending"), paid ? std::optional(due) : std::nullopt, now));
    // A fresh installment has no expense yet: the new one needs no lookup.
    if (!paid && e.amount_cents > 0)
      MORVA_CHECK(insert_installment_expense(
          c, {inst_id, in.linked_account_id, e.amount_cents, due, description}, now));
  }
  MORVA_CHECK(unit.commit());

  auto row = MORVA_TRY(
      c.query_opt(std::string(kLoanSelect) + "WHERE l.id = ?1 GROUP BY l.id", read_loan, id));
  if (!row) return fail("Operacao criada, mas nao encontrada");
  return std::move(*row);
}

Result<std::vector<LoanRow>> get_loans(db::Connection& c) {
  return c.query_all(std::string(kLoanSelect) +
                         "GROUP BY l.id ORDER BY CASE WHEN l.status = 'active' THEN 0 ELSE 1 END, "
                         "22 ASC, l.created_at DESC",
                     read_loan);
}

Result<std::vector<LoanInstallmentRow>> get_loan_installments(db::Connection& c,
                                                              std::string loan_id) {
  return c.query_all(
      "SELECT id, loan_id, installment_no, due_date, amount_cents, principal_cents, "
      "interest_cents, status, paid_at, transaction_id FROM loan_installments "
      "WHERE loan_id = ?1 ORDER BY installment_no ASC",
      [](const db::Row& r) {
        return LoanInstallmentRow{r.text(0), r.text(1), r.i32(2),  r.text(3),     r.i64(4),
                                  r.i64(5),  r.i64(6),  r.text(7), r.opt_text(8), r.opt_text(9)};
      },
      loan_id);
}

}  // namespace morva::loans
