/*
 * Binds each command name to the function that carries it out. An entry holds the name, the
 * function and one arg for each parameter after the connection, in the function's own parameter
 * order. The string in an arg is the key the caller sends, so names and keys are an interface:
 * changing one here breaks its callers.
 */
#include "commands/cards/register_cards.hpp"

#include "commands/cards/card_credit_link.hpp"
#include "commands/cards/card_installments.hpp"
#include "commands/cards/card_metrics.hpp"
#include "commands/cards/card_purchase_edit.hpp"
#include "commands/cards/card_purchase_status.hpp"
#include "commands/cards/card_purchases.hpp"
#include "commands/cards/cards.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::cards {

// Only fills the table; no command runs and no database is touched here.
void register_card_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using std::optional;
  using std::string;

  // Cards and their card accounts.
  table.add_db("get_cards", get_cards);
  // The whole record travels under the single key "input", and its fields are those listed by
  // MORVA_RECORD.
  table.add_db("create_card", create_card, arg<CreateCardInput>("input"));
  table.add_db("update_card", update_card, arg<UpdateCardInput>("input"));
  table.add_db("delete_card", delete_card, arg<string>("id"));

  // Card purchases.
  table.add_db("create_card_transaction", create_card_transaction,
               arg<CreateCardTransactionInput>("input"));
  // The key is the plural "inputs" here, as the value is a list.
  table.add_db("create_card_transactions_batch", create_card_transactions_batch,
               arg<std::vector<CreateCardTransactionInput>>("inputs"));
  table.add_db("delete_card_transaction", delete_card_transaction, arg<string>("id"));
  // Keys are written out by hand in camelCase and are not derived from the C++ parameter names.
  table.add_db("get_card_transactions", get_card_transactions, arg<string>("cardId"),
               arg<optional<string>>("referenceMonth"));
  table.add_db("get_all_card_transactions", get_all_card_transactions);

  // Editing purchases by scope, installment plans, reconciliation flags and
  // the all-cards metrics.
  table.add_db("update_card_transaction", update_card_transaction,
               arg<UpdateCardTransactionInput>("input"));
  table.add_db("delete_card_transaction_scope", delete_card_transaction_scope, arg<string>("id"),
               arg<string>("scope"));
  table.add_db("get_installment_purchases", get_installment_purchases, arg<string>("cardId"));
  table.add_db("get_card_installment_group", get_card_installment_group, arg<string>("groupId"));
  table.add_db("update_card_transaction_status", update_card_transaction_status, arg<string>("id"),
               arg<string>("status"));
  table.add_db("toggle_card_transaction_reconciliation", toggle_card_transaction_reconciliation,
               arg<string>("id"));
  // Takes no arguments beyond the connection, so there is no arg to list.
  table.add_db("get_all_cards_metrics", get_all_cards_metrics);

  // The bank row that paid a card credit.
  table.add_db("link_card_credit_payment", link_card_credit_payment,
               arg<string>("cardTransactionId"), arg<optional<string>>("transactionId"),
               arg<optional<string>>("accountId"), arg<optional<string>>("date"));
}

}  // namespace morva::cards
