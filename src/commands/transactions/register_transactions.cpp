/*
 * Binds the text names of the transaction commands to the functions that run them. Each entry
 * lists its arguments by name and type in the order of the function's parameters; for the add_db
 * entries the connection comes first and is not listed. The names are the contract with callers,
 * so renaming one changes the interface even when the C++ function stays the same.
 */
#include "commands/transactions/register_transactions.hpp"

#include "commands/transactions/commands.hpp"
#include "commands/transactions/series.hpp"
#include "commands/transactions/status_batch.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::transactions {

void register_transaction_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using std::optional;
  using std::string;

  // Single rows and transfer pairs.
  table.add_db("create_transaction", create_transaction, arg<CreateTransactionInput>("input"));
  table.add_db("update_transaction", update_transaction, arg<UpdateTransactionInput>("input"));
  table.add_db("delete_transaction", delete_transaction, arg<string>("id"));
  table.add_db("get_transactions", get_transactions, arg<optional<int64_t>>("limit"),
               arg<optional<int64_t>>("offset"));
  table.add_db("get_transactions_count", get_transactions_count);
  table.add_db("get_linked_transactions", get_linked_transactions, arg<string>("id"));
  table.add_db("get_transactions_by_ids", get_transactions_by_ids, arg<std::vector<string>>("ids"));
  // These keys are camelCase while the fields of the input records are snake_case, so they must be
  // copied exactly.
  table.add_db("list_transfer_candidates", list_transfer_candidates, arg<string>("accountId"),
               arg<int64_t>("amountCents"), arg<optional<string>>("date"),
               arg<optional<string>>("excludeId"));
  // Opens its connection only when there is something to update.
  table.add("update_transactions_status_batch", update_transactions_status_batch,
            arg<std::vector<string>>("ids"), arg<string>("status"));

  // Recurring and installment series.
  table.add_db("create_transaction_recurrent", create_transaction_recurrent,
               arg<RecurrentTransactionInput>("input"));
  table.add_db("convert_transaction_to_recurrent", convert_transaction_to_recurrent,
               arg<ConvertTransactionToRecurrentInput>("input"));
  table.add_db("update_recurrent_transaction", update_recurrent_transaction,
               arg<UpdateRecurrentTransactionInput>("input"));
  // All three arguments are strings, so the compiler cannot catch a swap: the order must stay id,
  // group, mode, as delete_transaction_group declares them.
  table.add_db("delete_transaction_group", delete_transaction_group, arg<string>("id"),
               arg<string>("groupId"), arg<string>("mode"));
}

}  // namespace morva::transactions
