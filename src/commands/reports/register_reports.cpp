/*
 * Adds two report handlers to the command table, so that callers reach them by command name.
 */
#include "commands/reports/register_reports.hpp"

#include "commands/reports/account_timeline.hpp"
#include "commands/reports/filtered_statement.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::reports {

void register_report_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using std::optional;
  using std::string;
  // The args follow the handler's parameters after the connection, in the same order; two optional
  // strings swapped here would still compile.
  table.add_db("get_transactions_filtered", get_transactions_filtered,
               arg<optional<string>>("accountId"), arg<optional<string>>("categoryId"),
               arg<string>("period"), arg<optional<string>>("dateFrom"),
               arg<optional<string>>("dateTo"), arg<optional<string>>("search"),
               arg<int64_t>("page"), arg<int64_t>("pageSize"));
  table.add_db("get_accounts_with_timeline", get_accounts_with_timeline);
}

}  // namespace morva::reports
