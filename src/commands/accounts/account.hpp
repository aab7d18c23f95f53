#pragma once
// The account record and the account query it is read from: every active
// account in list order, or one account by id, each "credit_card" account
// with its card and that card's current invoice.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::accounts {

struct Account {
  std::string id;
  std::string name;
  std::string type;
  // Stored balance; for a card account what is still owed on the current invoice.
  int64_t balance_cents = 0;
  double balance = 0;
  std::string account_subtype;
  std::optional<std::string> parent_account_id;
  bool counts_as_patrimony = false;
  std::string color;
  std::optional<std::string> icon;
  bool is_active = true;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> bank_slug;
  std::optional<int64_t> balance_reference_cents;
  std::optional<std::string> balance_reference_date;
  // The card of a "credit_card" account and its current invoice.
  std::optional<std::string> card_id;
  std::optional<std::string> card_last_four;
  std::optional<std::string> card_brand;
  std::optional<int64_t> credit_limit_cents;
  std::optional<int32_t> closing_day;
  std::optional<int32_t> due_day;
  std::optional<std::string> linked_account_id;
  std::optional<int64_t> current_invoice_total_cents;
  std::optional<std::string> current_invoice_status;
  std::optional<std::string> current_invoice_id;
};
MORVA_RECORD(Account, "Account", MORVA_F(id), MORVA_F(name), MORVA_F(type), MORVA_F(balance_cents),
             MORVA_F(balance), MORVA_F(account_subtype), MORVA_F(parent_account_id),
             MORVA_F(counts_as_patrimony), MORVA_F(color), MORVA_F(icon), MORVA_F(is_active),
             MORVA_F(created_at), MORVA_F(updated_at), MORVA_F(bank_slug),
             MORVA_F(balance_reference_cents), MORVA_F(balance_reference_date), MORVA_F(card_id),
             MORVA_F(card_last_four), MORVA_F(card_brand), MORVA_F(credit_limit_cents),
             MORVA_F(closing_day), MORVA_F(due_day), MORVA_F(linked_account_id),
             MORVA_F(current_invoice_total_cents), MORVA_F(current_invoice_status),
             MORVA_F(current_invoice_id))

// Every active account: top-level accounts by id, then sub-accounts by
// parent id and id. `month` ("%Y-%m") picks each card's current invoice.
Result<std::vector<Account>> list_accounts(db::Connection& c, const std::string& month);
// One account by id, active or not; "Query returned no rows" when none.
Result<Account> load_account(db::Connection& c, const std::string& id, const std::string& month);

// The account list of the current month.
Result<std::vector<Account>> get_accounts(db::Connection& c);

}  // namespace morva::accounts
