/*
 * Ties each dashboard view to its command name in the caller's table, with the names and types of
 * its arguments.
 */
#include "commands/dashboard/register_dashboard.hpp"

#include "commands/dashboard/dashboard.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::dashboard {

void register_dashboard_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using std::optional;
  using std::string;
  table.add_db("get_dashboard_summary", get_dashboard_summary, arg<optional<string>>("dateFrom"),
               arg<optional<string>>("dateTo"));
  // Arguments follow the handler's parameter order, days first; both dates share one type, so the
  // compiler would not notice them swapped.
  table.add_db("get_cash_flow", get_cash_flow, arg<optional<int32_t>>("days"),
               arg<optional<string>>("dateFrom"), arg<optional<string>>("dateTo"));
  table.add_db("get_category_expenses", get_category_expenses, arg<optional<string>>("dateFrom"),
               arg<optional<string>>("dateTo"));
}

}  // namespace morva::dashboard
