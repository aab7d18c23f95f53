/*
 * Gathers the commands of all the features below into one table: the first call to command_table()
 * creates it and has register_all fill it, and each later call returns the same object, read-only.
 */
#include "commands/register.hpp"

#include "commands/accounts/register_accounts.hpp"
#include "commands/budgets/register_budgets.hpp"
#include "commands/cards/register_cards.hpp"
#include "commands/categories/register_categories.hpp"
#include "commands/dashboard/register_dashboard.hpp"
#include "commands/imports/register_imports.hpp"
#include "commands/invoices/register_invoices.hpp"
#include "commands/loans/register_loans.hpp"
#include "commands/notifications/register_notifications.hpp"
#include "commands/oauth/register_oauth.hpp"
#include "commands/reports/register_reports.hpp"
#include "commands/sync/register_sync.hpp"
#include "commands/transactions/register_transactions.hpp"
#include "commands/user/register_user.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::commands {

// Each feature folder adds its own commands, one line per feature.
void register_all(dispatch::CommandTable& table) {
  // Every call receives the same table; a feature without a line here is absent from it, even if
  // its code still builds.
  user::register_user_commands(table);
  accounts::register_account_commands(table);
  transactions::register_transaction_commands(table);
  categories::register_category_commands(table);
  budgets::register_budget_commands(table);
  dashboard::register_dashboard_commands(table);
  reports::register_report_commands(table);
  cards::register_card_commands(table);
  invoices::register_invoice_commands(table);
  oauth::register_oauth_commands(table);
  loans::register_loan_commands(table);
  imports::register_import_commands(table);
  notifications::register_notification_commands(table);
  sync::register_sync_commands(table);
}

const dispatch::CommandTable& command_table() {
  // The language runs this initialiser once, and threads arriving meanwhile wait, so no caller
  // sees a half-filled table. A register function must not call command_table() itself:
  // re-entering the initialiser is undefined behaviour.
  static const dispatch::CommandTable* table = [] {
    // Never deleted, so references stay valid even while other statics are destroyed at exit.
    auto* t = new dispatch::CommandTable();
    register_all(*t);
    return t;
  }();
  return *table;
}

}  // namespace morva::commands
