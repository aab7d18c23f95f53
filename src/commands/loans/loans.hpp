#pragma once
// Loans with their installment schedules: creation and the two lists.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::loans {

struct CreateLoanInput {
  std::string operation_type;
  std::string creditor;
  std::string description;
  std::optional<std::string> contract_number;
  std::string linked_account_id;
  int64_t principal_cents = 0;
  int64_t total_financed_cents = 0;
  int32_t installment_count = 0;
  std::optional<std::string> amortization_method;
  // The installment that falls due on first_due_date; earlier ones are paid.
  std::optional<int32_t> current_installment;
  std::string first_due_date;
  std::optional<int32_t> interest_rate_monthly_bps;
  std::optional<int32_t> cet_annual_bps;
  std::optional<int64_t> iof_cents;
  std::optional<int64_t> fees_cents;
  std::optional<std::string> notes;
};
MORVA_RECORD(CreateLoanInput, "CreateLoanInput", MORVA_F(operation_type), MORVA_F(creditor),
             MORVA_F(description), MORVA_F(contract_number), MORVA_F(linked_account_id),
             MORVA_F(principal_cents), MORVA_F(total_financed_cents), MORVA_F(installment_count),
             MORVA_F(amortization_method), MORVA_F(current_installment), MORVA_F(first_due_date),
             MORVA_F(interest_rate_monthly_bps), MORVA_F(cet_annual_bps), MORVA_F(iof_cents),
             MORVA_F(fees_cents), MORVA_F(notes))

struct LoanRow {
  std::string id;
  std::string operation_type;
  std::string creditor;
  std::string description;
  std::optional<std::string> contract_number;
  std::string linked_account_id;
  std::optional<std::string> linked_account_name;
  int64_t principal_cents = 0;
  int64_t total_financed_cents = 0;
  int32_t installment_count = 0;
  std::string amortization_method;
  std::optional<int32_t> interest_rate_monthly_bps;
  std::optional<int32_t> cet_annual_bps;
  int64_t iof_cents = 0;
  int64_t fees_cents = 0;
  std::string first_due_date;
  std::string status;
  std::optional<std::string> notes;
  std::string created_at;
  int64_t paid_cents = 0;
  int64_t pending_cents = 0;
  std::optional<std::string> next_due_date;
};
MORVA_RECORD(LoanRow, "LoanRow", MORVA_F(id), MORVA_F(operation_type), MORVA_F(creditor),
             MORVA_F(description), MORVA_F(contract_number), MORVA_F(linked_account_id),
             MORVA_F(linked_account_name), MORVA_F(principal_cents), MORVA_F(total_financed_cents),
             MORVA_F(installment_count), MORVA_F(amortization_method),
             MORVA_F(interest_rate_monthly_bps), MORVA_F(cet_annual_bps), MORVA_F(iof_cents),
             MORVA_F(fees_cents), MORVA_F(first_due_date), MORVA_F(status), MORVA_F(notes),
             MORVA_F(created_at), MORVA_F(paid_cents), MORVA_F(pending_cents),
             MORVA_F(next_due_date))

struct LoanInstallmentRow {
  std::string id;
  std::string loan_id;
  int32_t installment_no = 0;
  std::string due_date;
  int64_t amount_cents = 0;
  int64_t principal_cents = 0;
  int64_t interest_cents = 0;
  std::string status;
  std::optional<std::string> paid_at;
  std::optional<std::string> transaction_id;
};
MORVA_RECORD(LoanInstallmentRow, "LoanInstallmentRow", MORVA_F(id), MORVA_F(loan_id),
             MORVA_F(installment_no), MORVA_F(due_date), MORVA_F(amount_cents),
             MORVA_F(principal_cents), MORVA_F(interest_cents), MORVA_F(status), MORVA_F(paid_at),
             MORVA_F(transaction_id))

// Most installments one loan may have.
inline constexpr int32_t kMaxLoanInstallments = 600;

// Writes the loan, its installments and the pending expense of every unpaid
// installment in one unit of work; opens its connection after the checks.
Result<LoanRow> create_loan(CreateLoanInput in);
// Active loans first, by next due date (none first), then newest first.
Result<std::vector<LoanRow>> get_loans(db::Connection& c);
Result<std::vector<LoanInstallmentRow>> get_loan_installments(db::Connection& c,
                                                              std::string loan_id);

}  // namespace morva::loans
