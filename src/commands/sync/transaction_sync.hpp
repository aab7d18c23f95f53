/*
 * Declares two ways to write a bank transaction and one to remove it, all on the same table. A
 * write normalises the optional fields, inserts or overwrites the row by id, then drops receiving
 * rows left without a sender and settles the ledger before it commits. On an overwrite, an absent
 * field of the form becomes null or its default, while the creation time and, when none is sent,
 * the transfer link are kept.
 */
#pragma once
// Bank transactions from the cloud copy: the interface's full document and
// the narrower form with alternative field names and an amount in reais.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::sync {

struct UpsertTransactionPayload {
  std::string id;
  std::string account_id;
  // Trimmed, then matched exactly against income, expense and transfer; other text becomes
  // expense.
  std::optional<std::string> type;
  std::optional<int64_t> amount_cents;
  std::optional<std::string> description;
  std::optional<std::string> category;
  std::optional<std::string> date;
  std::optional<std::string> notes;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::optional<std::string> fitid;
  // Blank becomes "confirmed"; balances count confirmed rows dated up to today.
  std::optional<std::string> status;
  std::optional<std::string> recurrence_type;
  std::optional<int64_t> recurrence_interval;
  std::optional<int64_t> recurrence_count;
  std::optional<int64_t> recurrence_current;
  std::optional<std::string> recurrence_group_id;
  std::optional<std::string> transfer_destination_account_id;
  std::optional<std::string> transfer_link_id;
  // "in" marks the receiving row, whose amount is added to its account; other transfer rows are
  // subtracted. A transfer of 500 therefore has 500 on both rows, not 500 and -500.
  std::optional<std::string> transfer_role;
  std::optional<std::string> transfer_kind;
  std::optional<int32_t> is_invoice_payment;
  std::optional<std::string> invoice_payment_id;
};
MORVA_RECORD(UpsertTransactionPayload, "UpsertTransactionPayload", MORVA_F(id), MORVA_F(account_id),
             MORVA_F(type), MORVA_F(amount_cents), MORVA_F(description), MORVA_F(category),
             MORVA_F(date), MORVA_F(notes), MORVA_F(created_at), MORVA_F(updated_at),
             MORVA_F(fitid), MORVA_F(status), MORVA_F(recurrence_type),
             MORVA_F(recurrence_interval), MORVA_F(recurrence_count), MORVA_F(recurrence_current),
             MORVA_F(recurrence_group_id), MORVA_F(transfer_destination_account_id),
             MORVA_F(transfer_link_id), MORVA_F(transfer_role), MORVA_F(transfer_kind),
             MORVA_F(is_invoice_payment), MORVA_F(invoice_payment_id))

struct SyncedTransactionInput {
  std::string id;
  std::string account_id;
  std::optional<std::string> category_id;
  std::optional<std::string> category;
  // Wins over type whenever it is not blank, even if unknown: "foo" here with type "income" is
  // stored as expense.
  std::optional<std::string> transaction_type;
  std::optional<std::string> type;
  // Wins over amount, even at 0. With this absent, an amount of -12.5 becomes 1250 cents.
  std::optional<int64_t> amount_cents;
  std::optional<double> amount;
  std::optional<std::string> description;
  std::optional<std::string> date;
  std::optional<std::string> notes;
  // Used for a new row; an update keeps the stored time.
  std::optional<std::string> created_at;
  std::optional<std::string> recurrence_type;
  std::optional<int64_t> recurrence_interval;
  std::optional<int64_t> recurrence_count;
  std::optional<int64_t> recurrence_current;
  std::optional<std::string> recurrence_group_id;
  std::optional<std::string> status;
  std::optional<std::string> transfer_destination_account_id;
  std::optional<std::string> transfer_link_id;
  std::optional<std::string> transfer_role;
};
MORVA_RECORD(SyncedTransactionInput, "SyncedTransactionInput", MORVA_F(id), MORVA_F(account_id),
             MORVA_F(category_id), MORVA_F(category), MORVA_F(transaction_type), MORVA_F(type),
             MORVA_F(amount_cents), MORVA_F(amount), MORVA_F(description), MORVA_F(date),
             MORVA_F(notes), MORVA_F(created_at), MORVA_F(recurrence_type),
             MORVA_F(recurrence_interval), MORVA_F(recurrence_count), MORVA_F(recurrence_current),
             MORVA_F(recurrence_group_id), MORVA_F(status),
             MORVA_F(transfer_destination_account_id), MORVA_F(transfer_link_id),
             MORVA_F(transfer_role))

// Each writes the row, repairs transfer pairs and recomputes balances as one
// unit of work.
Result<void> upsert_transaction(db::Connection& c, UpsertTransactionPayload payload);
// Columns this narrower form lacks, such as fitid and transfer_kind, are not named in its
// statement, so overwriting an existing row leaves them as they were.
Result<void> apply_synced_transaction(db::Connection& c, SyncedTransactionInput input);

// The synced removal of a bank row: a sending leg takes its receiving row
// with it, then the ledger is settled; one unit of work.
Result<void> remove_synced_transaction(db::Connection& c, const std::string& id);

}  // namespace morva::sync
