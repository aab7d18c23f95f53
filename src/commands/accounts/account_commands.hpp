#pragma once
// The commands that write accounts: creation (top-level and sub-accounts),
// editing, the reference balance and deactivation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/accounts/account.hpp"
#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::accounts {

struct CreateAccountInput {
  std::string name;
  std::string type;
  int64_t balance_cents = 0;
  std::string color;
  std::optional<std::string> icon;
  std::optional<std::string> bank_slug;
  std::optional<int64_t> balance_reference_cents;
  std::optional<std::string> balance_reference_date;
};
MORVA_RECORD(CreateAccountInput, "CreateAccountInput", MORVA_F(name), MORVA_F(type),
             MORVA_F(balance_cents), MORVA_F(color), MORVA_F(icon), MORVA_F(bank_slug),
             MORVA_F(balance_reference_cents), MORVA_F(balance_reference_date))

struct UpdateAccountInput {
  std::string id;
  std::string name;
  std::string color;
  std::optional<std::string> bank_slug;
  std::optional<std::string> type;
  std::optional<std::string> account_subtype;
};
MORVA_RECORD(UpdateAccountInput, "UpdateAccountInput", MORVA_F(id), MORVA_F(name), MORVA_F(color),
             MORVA_F(bank_slug), MORVA_F(type), MORVA_F(account_subtype))

struct UpdateAccountBalanceReferenceInput {
  std::string id;
  int64_t balance_reference_cents = 0;
  std::string balance_reference_date;
};
MORVA_RECORD(UpdateAccountBalanceReferenceInput, "UpdateAccountBalanceReferenceInput", MORVA_F(id),
             MORVA_F(balance_reference_cents), MORVA_F(balance_reference_date))

inline constexpr const char* kBadSubAccountSubtype = "Tipo de subconta invalido";
inline constexpr const char* kParentNotFound = "Conta pai nao encontrada";
inline constexpr const char* kNestedSubAccount = "Subcontas de subcontas nao sao permitidas";
inline constexpr const char* kBadAccountSubtype = "Subtipo de conta invalido";
// Description of the row that backs an opening balance.
inline constexpr const char* kOpeningBalanceDescription = "Saldo anterior";

// Quota and capitalization sub-accounts are patrimony, not liquid money.
bool is_patrimony_subtype(std::string_view subtype);
// The colour of a sub-account created without one.
std::string default_account_color();

// Stores the account; a non-zero opening balance (not of a card account,
// whose balance comes from its invoices) is backed by a confirmed
// "Saldo anterior" row of today in the same unit of work.
Result<Account> create_account(db::Connection& c, CreateAccountInput input);
// A savings, quota or capitalization account under an active top-level
// account; its opening balance is backed like create_account's.
Result<Account> create_sub_account(std::string parent_id, std::string name,
                                   std::string account_subtype,
                                   std::optional<std::string> bank_slug, double initial_balance,
                                   std::optional<std::string> color);
// Name, colour, bank and kind; a sub-account's type follows its subtype.
Result<Account> update_account(db::Connection& c, UpdateAccountInput input);
// Stores the declared balance and its date; the balance itself stays.
Result<Account> update_account_balance_reference(db::Connection& c,
                                                 UpdateAccountBalanceReferenceInput input);
// Deactivates the account and its direct sub-accounts; their rows stay.
Result<void> delete_account(db::Connection& c, std::string id);

}  // namespace morva::accounts
