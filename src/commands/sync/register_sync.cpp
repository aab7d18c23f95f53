/*
 * Binds the name of each sync command to the function that serves it. An entry lists the arguments
 * that follow the function's connection parameter, in parameter order, with the type each is
 * decoded into; structs and plain strings are both passed this way.
 */
#include "commands/sync/register_sync.hpp"

#include "commands/sync/account_sync.hpp"
#include "commands/sync/card_sync.hpp"
#include "commands/sync/card_transaction_sync.hpp"
#include "commands/sync/category_and_removal_sync.hpp"
#include "commands/sync/invoice_payment_sync.hpp"
#include "commands/sync/transaction_sync.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::sync {

void register_sync_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using std::string;
  table.add_db("upsert_account", upsert_account, arg<UpsertAccountPayload>("payload"));
  table.add_db("apply_synced_account", apply_synced_account, arg<SyncedAccountInput>("input"));
  // Two commands write bank transactions: this one takes the fuller document under "payload", the
  // next a narrower one under "input".
  table.add_db("upsert_transaction", upsert_transaction, arg<UpsertTransactionPayload>("payload"));
  table.add_db("apply_synced_transaction", apply_synced_transaction,
               arg<SyncedTransactionInput>("input"));
  table.add_db("apply_synced_card", apply_synced_card, arg<SyncedCardInput>("input"));
  table.add_db("apply_synced_card_invoice", apply_synced_card_invoice,
               arg<SyncedCardInvoiceInput>("input"));
  table.add_db("apply_synced_card_transaction", apply_synced_card_transaction,
               arg<SyncedCardTransactionInput>("input"));
  table.add_db("apply_synced_category", apply_synced_category, arg<SyncedCategoryInput>("input"));
  // Both arguments are strings, so swapping them would still compile and pass the id as the
  // collection; keep collection first.
  table.add_db("apply_synced_delete", apply_synced_delete, arg<string>("collection"),
               arg<string>("id"));
  table.add_db("upsert_invoice_payment", upsert_invoice_payment,
               arg<UpsertInvoicePaymentPayload>("payload"));
  table.add_db("delete_invoice_payment", delete_invoice_payment, arg<string>("id"));
  // No arguments, since the function takes the connection alone.
  table.add_db("get_all_invoice_payments", get_all_invoice_payments);
}

}  // namespace morva::sync
