#include "commands/accounts/local_wipe.hpp"

#include "db/schema.hpp"

namespace morva::accounts {
namespace {

// Rows that point at others go first, so foreign keys stay on and nothing is
// left naming a row that no longer exists.
constexpr std::string_view kWipe = R"(
DELETE FROM invoice_payments;
DELETE FROM budget_categories;
DELETE FROM budgets;
DELETE FROM notification_events;
DELETE FROM card_transactions;
DELETE FROM loan_installments;
DELETE FROM card_invoices;
DELETE FROM transactions;
DELETE FROM loans;
DELETE FROM investments;
DELETE FROM cards;
DELETE FROM accounts;
DELETE FROM categories;
DELETE FROM usuario;
)";

}  // namespace

Result<void> delete_local_account_data(db::Connection& c) {
  auto tx = MORVA_TRY(db::Transaction::begin(c));
  MORVA_CHECK(c.batch(kWipe));
  // The built-in categories come back at once, as start-up would bring them:
  // whoever signs in next in this run can classify without a restart.
  MORVA_CHECK(db::restore_seeded_categories(c));
  MORVA_CHECK(tx.commit());
  return {};
}

}  // namespace morva::accounts
