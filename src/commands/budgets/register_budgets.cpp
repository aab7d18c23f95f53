/*
 * Binds the monthly budget handlers to their command names in the table it is given, each with the
 * name and type of the argument the handler takes after the connection.
 */
#include "commands/budgets/register_budgets.hpp"

#include "commands/budgets/budgets.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::budgets {

void register_budget_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using std::string;
  table.add_db("get_budgets", get_budgets, arg<string>("month"));
  table.add_db("create_budget", create_budget, arg<CreateBudgetInput>("input"));
  table.add_db("update_budget", update_budget, arg<UpdateBudgetInput>("input"));
  table.add_db("delete_budget", delete_budget, arg<string>("id"));
}

}  // namespace morva::budgets
