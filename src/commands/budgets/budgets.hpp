#pragma once
// Monthly budgets over bank and card categories: inputs, validation and the
// four budget commands. Progress and the month's summary: budget_progress.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/budgets/budget_progress.hpp"
#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::budgets {

struct BudgetCategoryInput {
  std::string product;
  std::string category_id;
};
MORVA_RECORD(BudgetCategoryInput, "BudgetCategoryInput", MORVA_F(product), MORVA_F(category_id))

struct CreateBudgetInput {
  std::string name;
  std::string month;
  int64_t amount_cents = 0;
  std::optional<int64_t> alert_threshold;
  std::optional<std::string> notes;
  std::vector<BudgetCategoryInput> categories;
};
MORVA_RECORD(CreateBudgetInput, "CreateBudgetInput", MORVA_F(name), MORVA_F(month),
             MORVA_F(amount_cents), MORVA_F(alert_threshold), MORVA_F(notes), MORVA_F(categories))

struct UpdateBudgetInput {
  std::string id;
  std::string name;
  std::string month;
  int64_t amount_cents = 0;
  std::optional<int64_t> alert_threshold;
  std::optional<std::string> notes;
  std::vector<BudgetCategoryInput> categories;
};
MORVA_RECORD(UpdateBudgetInput, "UpdateBudgetInput", MORVA_F(id), MORVA_F(name), MORVA_F(month),
             MORVA_F(amount_cents), MORVA_F(alert_threshold), MORVA_F(notes), MORVA_F(categories))

inline constexpr const char* kNameRequired = "Nome do orcamento e obrigatorio.";
inline constexpr const char* kAmountNotPositive = "Valor do orcamento deve ser maior que zero.";
inline constexpr const char* kNoCategories = "Selecione ao menos uma categoria.";
inline constexpr const char* kBadProduct = "Produto de categoria invalido.";
inline constexpr const char* kBadCategory = "Categoria invalida para este orcamento.";
inline constexpr const char* kBudgetNotFound = "Orcamento nao encontrado.";

// The trimmed month when it is a 7-byte "YYYY-MM" that reads as a date.
Result<std::string> validate_budget_month(std::string_view month);
// Name, amount, categories present, then the month; gives the trimmed month.
Result<std::string> validate_budget_input(std::string_view name, std::string_view month,
                                          int64_t amount_cents, size_t category_count);
// Every element names an existing category of its own product.
Result<void> validate_budget_category(db::Connection& c,
                                      const std::vector<BudgetCategoryInput>& categories);
// None: 90; otherwise clamped to 50..100.
int64_t budget_alert_threshold(const std::optional<int64_t>& given);

Result<BudgetsOfMonth> get_budgets(db::Connection& c, std::string month);
Result<BudgetWithProgress> create_budget(db::Connection& c, CreateBudgetInput input);
// Replaces every field but id and created_at; the category list as a whole.
Result<BudgetWithProgress> update_budget(db::Connection& c, UpdateBudgetInput input);
Result<void> delete_budget(db::Connection& c, std::string id);

}  // namespace morva::budgets
