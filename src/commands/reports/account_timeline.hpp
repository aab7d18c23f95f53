#pragma once
// Each bank account with its stored balance and its income and spending per
// month over the last six months.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::reports {

struct TimelineAccountRow {
  std::string id;
  std::string name;
  std::string account_type;
  int64_t balance_cents = 0;
  std::optional<std::string> bank_slug;
  std::optional<std::string> parent_account_id;
  std::string account_subtype;
  bool counts_as_patrimony = false;
};

struct MonthlyFlow {
  std::string month;
  double income = 0;
  double expense = 0;
};
MORVA_RECORD(MonthlyFlow, "MonthlyFlow", MORVA_F(month), MORVA_F(income), MORVA_F(expense))

struct AccountTimeline {
  std::string id;
  std::string name;
  std::string account_type;
  std::optional<std::string> bank_slug;
  double balance = 0;
  std::optional<std::string> parent_account_id;
  std::string account_subtype;
  bool counts_as_patrimony = false;
  std::string currency = "BRL";
  std::vector<MonthlyFlow> monthly;
};
MORVA_RECORD(AccountTimeline, "AccountTimeline", MORVA_F(id), MORVA_F(name), MORVA_F(account_type),
             MORVA_F(bank_slug), MORVA_F(balance), MORVA_F(parent_account_id),
             MORVA_F(account_subtype), MORVA_F(counts_as_patrimony), MORVA_F(currency),
             MORVA_F(monthly))

// Joins the accounts, in their order, with their months; months of accounts
// not listed are dropped.
std::vector<AccountTimeline> build_account_timeline(
    std::vector<TimelineAccountRow> accounts,
    std::map<std::string, std::vector<MonthlyFlow>> months);

Result<std::vector<AccountTimeline>> get_accounts_with_timeline(db::Connection& c);

}  // namespace morva::reports
