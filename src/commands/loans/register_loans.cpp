/*
 * Binds the loan and investment command names to their handlers, along with the payload key each
 * argument is read from. Entries made with add_db have the dispatcher supply the connection, while
 * those made with add leave opening it to the handler.
 */
#include "commands/loans/register_loans.hpp"

#include "commands/loans/installment_payments.hpp"
#include "commands/loans/investments.hpp"
#include "commands/loans/loans.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::loans {

void register_loan_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  // create_loan and the two investment writers open their connection only
  // after their checks.
  table.add("create_loan", create_loan, arg<CreateLoanInput>("input"));
  table.add_db("get_loans", get_loans);
  // The key strings are part of the calling contract: a caller that still sends an old key would
  // no longer match.
  table.add_db("get_loan_installments", get_loan_installments, arg<std::string>("loanId"));
  table.add_db("pay_loan_installment", pay_loan_installment, arg<std::string>("installmentId"));
  table.add_db("delete_loan", delete_loan, arg<std::string>("loanId"));
  table.add_db("get_investments", get_investments);
  table.add("create_investment", create_investment, arg<CreateInvestmentInput>("input"));
  table.add("update_investment_value", update_investment_value,
            arg<UpdateInvestmentValueInput>("input"));
  table.add_db("delete_investment", delete_investment, arg<std::string>("investmentId"));
}

}  // namespace morva::loans
