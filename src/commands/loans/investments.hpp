#pragma once
// Investments with their current values, entered by hand. They write no bank
// transaction and move no balance.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::loans {

struct CreateInvestmentInput {
  std::string investment_type;
  std::string institution;
  std::string name;
  std::string linked_account_id;
  int64_t invested_cents = 0;
  std::optional<int64_t> current_value_cents;
  std::optional<int32_t> annual_rate_bps;
  std::string start_date;
  std::optional<std::string> maturity_date;
  std::optional<std::string> liquidity;
  std::optional<std::string> notes;
};
MORVA_RECORD(CreateInvestmentInput, "CreateInvestmentInput", MORVA_F(investment_type),
             MORVA_F(institution), MORVA_F(name), MORVA_F(linked_account_id),
             MORVA_F(invested_cents), MORVA_F(current_value_cents), MORVA_F(annual_rate_bps),
             MORVA_F(start_date), MORVA_F(maturity_date), MORVA_F(liquidity), MORVA_F(notes))

struct UpdateInvestmentValueInput {
  std::string id;
  int64_t current_value_cents = 0;
  std::optional<std::string> status;
};
MORVA_RECORD(UpdateInvestmentValueInput, "UpdateInvestmentValueInput", MORVA_F(id),
             MORVA_F(current_value_cents), MORVA_F(status))

struct InvestmentRow {
  std::string id;
  std::string investment_type;
  std::string institution;
  std::string name;
  std::string linked_account_id;
  std::optional<std::string> linked_account_name;
  int64_t invested_cents = 0;
  int64_t current_value_cents = 0;
  int64_t yield_cents = 0;
  std::optional<int32_t> annual_rate_bps;
  std::string start_date;
  std::optional<std::string> maturity_date;
  std::optional<std::string> liquidity;
  std::string status;
  std::optional<std::string> notes;
  std::string created_at;
  std::string updated_at;
};
MORVA_RECORD(InvestmentRow, "InvestmentRow", MORVA_F(id), MORVA_F(investment_type),
             MORVA_F(institution), MORVA_F(name), MORVA_F(linked_account_id),
             MORVA_F(linked_account_name), MORVA_F(invested_cents), MORVA_F(current_value_cents),
             MORVA_F(yield_cents), MORVA_F(annual_rate_bps), MORVA_F(start_date),
             MORVA_F(maturity_date), MORVA_F(liquidity), MORVA_F(status), MORVA_F(notes),
             MORVA_F(created_at), MORVA_F(updated_at))

// Active first, then by current value (largest first), then newest first.
Result<std::vector<InvestmentRow>> get_investments(db::Connection& c);
// Both check their input before they open a connection.
Result<InvestmentRow> create_investment(CreateInvestmentInput in);
Result<InvestmentRow> update_investment_value(UpdateInvestmentValueInput in);
Result<void> delete_investment(db::Connection& c, std::string investment_id);

}  // namespace morva::loans
