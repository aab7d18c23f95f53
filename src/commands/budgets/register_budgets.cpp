#include "commands/budgets/budgets.hpp"
#include "commands/categories/categories.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::budgets {

void register_category_and_budget_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using std::optional;
  using std::string;
  namespace cat = categories;

  table.add_db("get_categories_list", cat::get_categories_list, arg<optional<string>>("product"));
  table.add_db("create_category", cat::create_category, arg<cat::CategoryInput>("input"));
  table.add_db("update_category", cat::update_category, arg<cat::UpdateCategoryInput>("input"));
  table.add_db("delete_category", cat::delete_category, arg<string>("id"));

  table.add_db("get_budgets", get_budgets, arg<string>("month"));
  table.add_db("create_budget", create_budget, arg<CreateBudgetInput>("input"));
  table.add_db("update_budget", update_budget, arg<UpdateBudgetInput>("input"));
  table.add_db("delete_budget", delete_budget, arg<string>("id"));
}

}  // namespace morva::budgets
