#pragma once
// Paying an invoice as a transfer pair into the card's own account: a new
// pair for an amount, or an expense already recorded turned into the sending
// row. Both run on worker threads, on the start-up connection under its lock.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::dispatch {
struct CommandContext;
}

namespace morva::invoices {

inline constexpr const char* kChosenNotInBankAccount =
    "A transação escolhida precisa estar em uma conta corrente/débito.";

// Members in name order, as the interface reads them.
struct CreateInvoicePaymentResult {
  bool success = true;
  std::string transfer_group;
  std::string tx_in_id;
  std::string tx_out_id;
};
MORVA_RECORD(CreateInvoicePaymentResult, "CreateInvoicePaymentResult", MORVA_F(success),
             MORVA_F(transfer_group), MORVA_F(tx_in_id), MORVA_F(tx_out_id))

struct LinkInvoicePaymentResult {
  std::string paired_tx_id;
  bool success = true;
  std::string transfer_group;
};
MORVA_RECORD(LinkInvoicePaymentResult, "LinkInvoicePaymentResult", MORVA_F(paired_tx_id),
             MORVA_F(success), MORVA_F(transfer_group))

// The commands: lock the shared connection and run the bodies below.
Result<CreateInvoicePaymentResult> create_invoice_payment(
    dispatch::CommandContext& ctx, std::string invoice_id, std::string account_id,
    std::optional<std::string> credit_account_id, int64_t amount_cents, std::string date);
Result<LinkInvoicePaymentResult> link_invoice_payment(dispatch::CommandContext& ctx,
                                                      std::string transaction_id,
                                                      std::string invoice_id,
                                                      std::optional<std::string> credit_account_id);

// A payment command's trace lines, kept until the command's unit of work has
// ended and the shared connection is released, then written to standard
// error: a stream nobody drains holds up that command alone, never the write
// lock another writer waits for.
class TraceLines {
 public:
  void add(std::string line);
  void write() const;

 private:
  std::string text_;
};

// The bodies on a connection the caller holds. Each is one unit of work,
// balance recomputation included; the invoice is settled when its credits
// cover it.
Result<CreateInvoicePaymentResult> pay_invoice_by_transfer(
    db::Connection& c, const std::string& invoice_id, const std::string& account_id,
    const std::optional<std::string>& credit_account_id, int64_t amount_cents,
    const std::string& date, TraceLines& trace);
Result<LinkInvoicePaymentResult> link_expense_to_invoice(
    db::Connection& c, const std::string& transaction_id, const std::string& invoice_id,
    const std::optional<std::string>& credit_account_id, TraceLines& trace);

// The account to try before making one: a non-blank `credit_account_id`
// (trimmed), else the card's stored account when not blank (as stored).
std::optional<std::string> pick_card_account_id(const std::optional<std::string>& credit_account_id,
                                                const std::optional<std::string>& stored);

}  // namespace morva::invoices
