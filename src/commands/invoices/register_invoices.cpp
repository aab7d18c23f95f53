#include "commands/invoices/register_invoices.hpp"

#include "commands/invoices/invoice_lifecycle.hpp"
#include "commands/invoices/invoice_metrics.hpp"
#include "commands/invoices/invoice_payments.hpp"
#include "commands/invoices/invoice_queries.hpp"
#include "commands/invoices/payment_candidates.hpp"
#include "commands/invoices/payment_transfers.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::invoices {

void register_invoice_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using std::optional;
  using std::string;

  // Lifecycle.
  table.add_db("close_invoice", close_invoice, arg<string>("invoiceId"));
  table.add_db("reopen_invoice", reopen_invoice, arg<string>("invoiceId"));
  table.add_db("dismiss_invoice", dismiss_invoice, arg<string>("invoiceId"));
  table.add_db("close_and_schedule_invoice", close_and_schedule_invoice, arg<string>("invoiceId"),
               arg<string>("paymentDate"));
  table.add_db("fix_invoice_due_dates", fix_invoice_due_dates);

  // Queries and metrics.
  table.add_db("get_card_invoices", get_card_invoices, arg<string>("cardId"));
  table.add_db("get_all_card_invoices", get_all_card_invoices);
  table.add_db("get_or_create_invoice", get_or_create_invoice, arg<string>("cardId"),
               arg<string>("referenceMonth"));
  table.add_db("get_card_invoice_metrics", get_card_invoice_metrics, arg<string>("cardId"),
               arg<string>("referenceMonth"));

  // Payments.
  table.add_db("pay_invoice", pay_invoice, arg<PayInvoiceInput>("input"));
  table.add_db("get_invoice_payments", get_invoice_payments, arg<string>("invoiceId"));
  table.add_db("list_invoice_payment_candidates", list_invoice_payment_candidates,
               arg<string>("invoiceId"), arg<optional<string>>("accountId"),
               arg<optional<int64_t>>("amountCents"));
  table.add_db("reconcile_invoice_payment_transaction", reconcile_invoice_payment_transaction,
               arg<string>("invoiceId"), arg<string>("transactionId"));
  // On the worker threads and the start-up connection.
  table.add_async("create_invoice_payment", create_invoice_payment, arg<string>("invoiceId"),
                  arg<string>("accountId"), arg<optional<string>>("creditAccountId"),
                  arg<int64_t>("amountCents"), arg<string>("date"));
  table.add_async("link_invoice_payment", link_invoice_payment, arg<string>("transactionId"),
                  arg<string>("invoiceId"), arg<optional<string>>("creditAccountId"));
}

}  // namespace morva::invoices
