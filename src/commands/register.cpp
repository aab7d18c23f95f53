#include "commands/register.hpp"

#include "commands/accounts/register_accounts.hpp"
#include "commands/budgets/budgets.hpp"
#include "commands/cards/register_cards.hpp"
#include "commands/invoices/register_invoices.hpp"
#include "commands/oauth/register_oauth.hpp"
#include "commands/reports/register_reports.hpp"
#include "commands/transactions/commands.hpp"
#include "commands/transactions/series.hpp"
#include "commands/user/user.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::commands {

// Each feature adds its commands here, one line per feature.
void register_all(dispatch::CommandTable& table) {
  (void)table;
  user::register_user_commands(table);
  accounts::register_account_commands(table);
  cards::register_card_commands(table);
  invoices::register_invoice_commands(table);
  reports::register_report_commands(table);
  transactions::register_transaction_commands(table);
  budgets::register_category_and_budget_commands(table);
  transactions::register_series_commands(table);
  oauth::register_oauth_commands(table);
}

const dispatch::CommandTable& command_table() {
  static const dispatch::CommandTable* table = [] {
    auto* t = new dispatch::CommandTable();
    register_all(*t);
    return t;
  }();
  return *table;
}

}  // namespace morva::commands
