// The command table against the full vocabulary the interface speaks: every
// name with its argument keys in reading order and whether it runs
// asynchronously. Names of features still to come are listed apart, so the
// test shrinks that list as each feature lands and fails on any slip in a
// name or key.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commands/register.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::testing {
namespace {

// Keeps the expected commands as data and holds commands::command_table() to them from both sides.
// The first test compares sets of names, after taking out those in kStillToCome and skipping
// served names that start with automation_. The second looks up each expected entry and compares
// its key list and async flag, then checks that no other name is served. Both tests read the same
// static vocabulary, so adding, renaming or re-keying a command means changing its entry here
// together with its registration.
struct Entry {
  const char* name;
  // Compared as an ordered vector, so {"limit", "offset"} and {"offset", "limit"} count as
  // different. The order matters to callers: arguments are read in table order, and the first one
  // that fails decides the error text.
  std::vector<std::string> keys;
  // Entries that leave this out expect a synchronous command. Just three set it:
  // create_invoice_payment, link_invoice_payment and exchange_google_oauth_code.
  bool async = false;
};

// The list is built on the first call and then shared by reference, so both tests walk the same
// entries without copying them.
const std::vector<Entry>& vocabulary() {
  static const std::vector<Entry> all = {
      // Accounts.
      {"get_accounts", {}},
      {"create_account", {"input"}},
      {"update_account", {"input"}},
      {"delete_account", {"id"}},
      {"create_sub_account",
       {"parentId", "name", "accountSubtype", "bankSlug", "initialBalance", "color"}},
      {"update_account_balance_reference", {"input"}},
      {"delete_local_account_data", {}},
      // Transactions.
      {"get_transactions", {"limit", "offset"}},
      {"get_transactions_count", {}},
      {"create_transaction", {"input"}},
      {"update_transaction", {"input"}},
      {"delete_transaction", {"id"}},
      {"get_linked_transactions", {"id"}},
      {"get_transactions_by_ids", {"ids"}},
      {"delete_transaction_group", {"id", "groupId", "mode"}},
      {"list_transfer_candidates", {"accountId", "amountCents", "date", "excludeId"}},
      {"create_transaction_recurrent", {"input"}},
      {"update_recurrent_transaction", {"input"}},
      {"convert_transaction_to_recurrent", {"input"}},
      {"update_transactions_status_batch", {"ids", "status"}},
      // Categories, budgets, dashboard and reports.
      {"get_categories_list", {"product"}},
      {"create_category", {"input"}},
      {"update_category", {"input"}},
      {"delete_category", {"id"}},
      {"get_budgets", {"month"}},
      {"create_budget", {"input"}},
      {"update_budget", {"input"}},
      {"delete_budget", {"id"}},
      {"get_cash_flow", {"days", "dateFrom", "dateTo"}},
      {"get_category_expenses", {"dateFrom", "dateTo"}},
      {"get_dashboard_summary", {"dateFrom", "dateTo"}},
      {"get_transactions_filtered",
       {"accountId", "categoryId", "period", "dateFrom", "dateTo", "search", "page", "pageSize"}},
      {"get_accounts_with_timeline", {}},
      // Cards and card purchases.
      {"get_cards", {}},
      {"create_card", {"input"}},
      {"update_card", {"input"}},
      {"delete_card", {"id"}},
      {"get_all_cards_metrics", {}},
      {"get_card_transactions", {"cardId", "referenceMonth"}},
      {"get_all_card_transactions", {}},
      {"create_card_transaction", {"input"}},
      {"create_card_transactions_batch", {"inputs"}},
      {"update_card_transaction", {"input"}},
      {"update_card_transaction_status", {"id", "status"}},
      {"toggle_card_transaction_reconciliation", {"id"}},
      {"delete_card_transaction", {"id"}},
      {"delete_card_transaction_scope", {"id", "scope"}},
      {"get_installment_purchases", {"cardId"}},
      {"get_card_installment_group", {"groupId"}},
      {"link_card_credit_payment", {"cardTransactionId", "transactionId", "accountId", "date"}},
      // Card invoices and invoice payments.
      {"get_card_invoices", {"cardId"}},
      {"get_all_card_invoices", {}},
      {"get_or_create_invoice", {"cardId", "referenceMonth"}},
      {"get_card_invoice_metrics", {"cardId", "referenceMonth"}},
      {"close_invoice", {"invoiceId"}},
      {"reopen_invoice", {"invoiceId"}},
      {"dismiss_invoice", {"invoiceId"}},
      {"close_and_schedule_invoice", {"invoiceId", "paymentDate"}},
      {"fix_invoice_due_dates", {}},
      {"pay_invoice", {"input"}},
      {"get_invoice_payments", {"invoiceId"}},
      {"list_invoice_payment_candidates", {"invoiceId", "accountId", "amountCents"}},
      {"reconcile_invoice_payment_transaction", {"invoiceId", "transactionId"}},
      {"create_invoice_payment",
       {"invoiceId", "accountId", "creditAccountId", "amountCents", "date"},
       true},
      {"link_invoice_payment", {"transactionId", "invoiceId", "creditAccountId"}, true},
      // Loans and investments.
      {"get_loans", {}},
      {"create_loan", {"input"}},
      {"get_loan_installments", {"loanId"}},
      {"pay_loan_installment", {"installmentId"}},
      {"delete_loan", {"loanId"}},
      {"get_investments", {}},
      {"create_investment", {"input"}},
      {"update_investment_value", {"input"}},
      {"delete_investment", {"investmentId"}},
      // Statement import and reconciliation.
      {"parse_ofx", {"path"}},
      {"parse_bank_statement", {"path"}},
      {"parse_sicredi_x_pdf", {"path"}},
      {"parse_sicredi_xls", {"path"}},
      {"conciliate_ofx_transactions", {"accountId", "transactions"}},
      {"import_ofx_transactions", {"transactions"}},
      {"import_card_transactions", {"cardId", "referenceMonth", "transactions"}},
      // The card import's preview marks the lines the card already holds.
      {"conciliate_card_transactions", {"cardId", "transactions"}},
      // Notifications, user profile and Google sign-in.
      {"run_notification_scan", {}},
      {"get_notifications", {}},
      {"get_notification_preferences", {}},
      {"update_notification_preferences", {"input"}},
      {"mark_notification_read", {"id"}},
      {"mark_notification_delivered", {"id"}},
      {"dismiss_notification", {"id"}},
      {"snooze_notification", {"id", "hours"}},
      {"get_usuario", {}},
      {"create_usuario", {"input"}},
      {"update_usuario", {"input"}},
      {"marcar_email_enviado", {}},
      {"start_google_oauth_server", {"responseHtml", "ports", "expectedState"}},
      {"cancel_google_oauth_server", {"port"}},
      {"exchange_google_oauth_code", {"input"}, true},
      // Cloud sync apply layer.
      {"upsert_account", {"payload"}},
      {"upsert_transaction", {"payload"}},
      {"upsert_invoice_payment", {"payload"}},
      {"delete_invoice_payment", {"id"}},
      {"get_all_invoice_payments", {}},
      {"apply_synced_account", {"input"}},
      {"apply_synced_card", {"input"}},
      {"apply_synced_card_invoice", {"input"}},
      {"apply_synced_card_transaction", {"input"}},
      {"apply_synced_category", {"input"}},
      {"apply_synced_transaction", {"input"}},
      {"apply_synced_delete", {"collection", "id"}},
  };
  return all;
}

// Not served yet: their features land later. Remove a name when it lands.
const std::set<std::string> kStillToCome = {};

TEST(CommandTable, ServesTheVocabularyButWhatIsStillToCome) {
  std::set<std::string> expected;
  for (const auto& e : vocabulary()) {
    // The insert reports false for a name already present. Without this check a doubled entry
    // would vanish into the set, and the comparison below would still pass.
    EXPECT_TRUE(expected.insert(e.name).second) << e.name << " is listed twice";
  }
  for (const auto& n : kStillToCome) {
    // Checked before the erase, because erasing an absent name does nothing and would let a
    // misspelt entry in kStillToCome go unnoticed.
    EXPECT_TRUE(expected.count(n)) << n << " is still to come but not in the vocabulary";
    expected.erase(n);
  }
  std::set<std::string> served;
  for (const auto& n : commands::command_table().names()) {
    // Searching backwards from position 0 can match at the start of the name alone, so this is a
    // prefix test: automation_x is skipped, while a name with automation_ further in would be
    // kept.
    if (n.rfind("automation_", 0) != 0) served.insert(n);
  }
  // Set equality fails in both directions: on an expected name that is not served and on a served
  // name that the vocabulary lacks.
  EXPECT_EQ(served, expected);
}

TEST(CommandTable, ServedNamesKeysAndModeMatchTheVocabulary) {
  const auto& table = commands::command_table();
  std::set<std::string> known;
  for (const auto& e : vocabulary()) {
    // Filled before the branch for names still to come, so those names count as known in the loop
    // at the end as well.
    known.insert(e.name);
    const dispatch::Command* c = table.find(e.name);
    // A name on the pending list must be absent from the table. As soon as it is registered this
    // fails, which forces the list to be cut down, and the key checks then start to apply to that
    // command.
    if (kStillToCome.count(e.name)) {
      EXPECT_EQ(c, nullptr) << e.name << " is served now: take it off the list still to come";
      continue;
    }
    // The pointer is dereferenced on the next lines, so a missing command has to end the test here
    // rather than merely be recorded. Entries after it go unchecked in that run.
    ASSERT_NE(c, nullptr) << e.name << " is not served";
    EXPECT_EQ(c->keys, e.keys) << e.name;
    EXPECT_EQ(c->async, e.async) << e.name;
  }
  // Nothing outside the vocabulary, except commands the test build adds
  // for automation.
  for (const auto& n : table.names()) {
    if (n.rfind("automation_", 0) != 0) {
      // Covers the opposite direction to the loop above, which can't see a registered command that
      // has no vocabulary entry.
      EXPECT_TRUE(known.count(n)) << n << " is not a command";
    }
  }
}

}  // namespace
}  // namespace morva::testing
