#include "commands/invoices/register_invoices.hpp"

#include "commands/invoices/invoice_lifecycle.hpp"
#include "commands/invoices/invoice_metrics.hpp"
#include "commands/invoices/invoice_queries.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::invoices {

void register_invoice_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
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
}

}  // namespace morva::invoices
