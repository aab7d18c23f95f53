/*
 * Binds account command names to their handlers, giving for each the named arguments to decode.
 * Handlers added with add_db take a database connection as their first parameter;
 * create_sub_account takes none and so goes through add.
 */
#include "commands/accounts/register_accounts.hpp"

#include "commands/accounts/account.hpp"
#include "commands/accounts/account_commands.hpp"
#include "commands/accounts/local_wipe.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::accounts {

// The arg entries follow the order of the handler's parameters, after the connection where there
// is one, so changing a signature means changing its entry here.
void register_account_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  table.add_db("get_accounts", get_accounts);
  table.add_db("create_account", create_account, arg<CreateAccountInput>("input"));
  // Opens its connection only after the subtype check.
  table.add("create_sub_account", create_sub_account, arg<std::string>("parentId"),
            arg<std::string>("name"), arg<std::string>("accountSubtype"),
            arg<std::optional<std::string>>("bankSlug"), arg<double>("initialBalance"),
            arg<std::optional<std::string>>("color"));
  table.add_db("update_account", update_account, arg<UpdateAccountInput>("input"));
  table.add_db("update_account_balance_reference", update_account_balance_reference,
               arg<UpdateAccountBalanceReferenceInput>("input"));
  table.add_db("delete_account", delete_account, arg<std::string>("id"));
  table.add_db("delete_local_account_data", delete_local_account_data);
}

}  // namespace morva::accounts
