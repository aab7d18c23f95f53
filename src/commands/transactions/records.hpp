/*
 * Holds the plain structs that carry transactions between SQL rows, the commands and the dispatch
 * codec. Row mappers fill the output records by column, and the series commands read their input
 * records and write rows from them. Amounts come in two units: int64 `amount_cents` is whole
 * cents, while a double `amount` is in reais and is converted before it is stored. An empty
 * optional stands for a NULL column in the row records and for an argument left out in the input
 * records.
 */
#pragma once
// The records in which transactions leave the backend, the partial rows the
// ledger reads, and the input records of the transaction and series commands.
#include <cstdint>
#include <optional>
#include <string>

#include "dispatch/codec.hpp"

namespace morva::transactions {

using std::optional;
using std::string;

// One bank-side row as the transaction commands return it.
struct Transaction {
  string id;
  string account_id;
  string transaction_type;
  // The type gives the direction, not this number: signed_amount_for_type turns an expense of 1050
  // into -1050.
  int64_t amount_cents = 0;
  string description;
  string category;
  string date;
  optional<string> notes;
  string created_at;
  optional<string> account_name;
  optional<string> account_color;
  optional<string> recurrence_type;
  // Series rows store an interval only for "custom_days"; the other kinds leave it NULL.
  optional<int64_t> recurrence_interval;
  // Number of occurrences in the series; recurrence_current is this row's place in it, counted
  // from 1.
  optional<int64_t> recurrence_count;
  optional<int64_t> recurrence_current;
  // Shared by the rows of one series; the "future" and "all" modes select on it.
  optional<string> recurrence_group_id;
  optional<string> status;
  optional<string> transfer_destination_account_id;
  // Shared by the two rows of a transfer pair, with transfer_role "out" on the sending row and
  // "in" on the receiving one.
  optional<string> transfer_link_id;
  optional<string> transfer_role;
  // Not a column: map_transaction_row builds it from date, created_at and id.
  string display_order_key;
};
// The field list is written by hand, so a new member has to be added here too if it is to cross
// the dispatch boundary.
MORVA_RECORD(Transaction, "Transaction", MORVA_F(id), MORVA_F(account_id),
             MORVA_F(transaction_type), MORVA_F(amount_cents), MORVA_F(description),
             MORVA_F(category), MORVA_F(date), MORVA_F(notes), MORVA_F(created_at),
             MORVA_F(account_name), MORVA_F(account_color), MORVA_F(recurrence_type),
             MORVA_F(recurrence_interval), MORVA_F(recurrence_count), MORVA_F(recurrence_current),
             MORVA_F(recurrence_group_id), MORVA_F(status),
             MORVA_F(transfer_destination_account_id), MORVA_F(transfer_link_id),
             MORVA_F(transfer_role), MORVA_F(display_order_key))

// A row a new transfer may adopt as its receiving row.
struct TransferCandidate {
  string id;
  string account_id;
  optional<string> account_name;
  string type;
  int64_t amount_cents = 0;
  string date;
  string description;
  optional<string> status;
  optional<string> transfer_role;
};
MORVA_RECORD(TransferCandidate, "TransferCandidate", MORVA_F(id), MORVA_F(account_id),
             MORVA_F(account_name), MORVA_F(type), MORVA_F(amount_cents), MORVA_F(date),
             MORVA_F(description), MORVA_F(status), MORVA_F(transfer_role))

// A sending transfer row as the pair repair reads it.
struct TransferOutLeg {
  // Members stand in the column order map_transfer_out_leg_row reads, from id at 0 to the link at
  // 15.
  string id;
  string account_id;
  string transfer_destination_account_id;  // empty when NULL
  int64_t amount_cents = 0;
  string date;
  string description;
  string category;
  string created_at;
  optional<string> notes;
  optional<string> recurrence_type;
  optional<int64_t> recurrence_interval;
  optional<int64_t> recurrence_count;
  optional<int64_t> recurrence_current;
  optional<string> recurrence_group_id;
  optional<string> status;
  optional<string> transfer_link_id;
};

// --- input records -----------------------------------------------------------

struct CreateTransactionInput {
  string account_id;
  string transaction_type;
  // Whole cents, unlike the double `amount` of the other input records here.
  int64_t amount_cents = 0;
  string description;
  string category;
  string date;
  optional<string> notes;
  optional<string> transfer_destination_account_id;
  optional<string> reconcile_transaction_id;
  string status;
};
// MORVA_FD pairs status with the default text "confirmed"; the other fields have no default.
MORVA_RECORD(CreateTransactionInput, "CreateTransactionInput", MORVA_F(account_id),
             MORVA_F(transaction_type), MORVA_F(amount_cents), MORVA_F(description),
             MORVA_F(category), MORVA_F(date), MORVA_F(notes),
             MORVA_F(transfer_destination_account_id), MORVA_F(reconcile_transaction_id),
             MORVA_FD(status, "confirmed"))

struct UpdateTransactionInput {
  string id;
  string account_id;
  optional<string> category_id;
  string type;
  double amount = 0;
  string date;
  string description;
  optional<string> transfer_destination_account_id;
  string status;
};
MORVA_RECORD(UpdateTransactionInput, "UpdateTransactionInput", MORVA_F(id), MORVA_F(account_id),
             MORVA_F(category_id), MORVA_F(type), MORVA_F(amount), MORVA_F(date),
             MORVA_F(description), MORVA_F(transfer_destination_account_id),
             MORVA_FD(status, "confirmed"))

struct RecurrentTransactionInput {
  string account_id;
  optional<string> category_id;
  string type;
  // In reais. Converted to cents once, before any split into installments, so the parts are shares
  // of whole cents.
  double amount = 0;
  string date;
  string description;
  // "single", "installment", "custom_days" or "fixed"; series creation refuses other values.
  string recurrence_type;
  // Read only for "fixed": weekly, biweekly, monthly or yearly, and monthly when absent.
  optional<string> recurrence_frequency;
  // Days between occurrences for "custom_days", 30 when absent.
  optional<int64_t> recurrence_interval;
  // When absent, the kind of series gives the count, such as 52 for weekly or 5 for yearly.
  optional<int64_t> recurrence_count;
  optional<bool> recurrence_adjust_weekend;
  optional<string> transfer_destination_account_id;
  string status;
};
MORVA_RECORD(RecurrentTransactionInput, "RecurrentTransactionInput", MORVA_F(account_id),
             MORVA_F(category_id), MORVA_F(type), MORVA_F(amount), MORVA_F(date),
             MORVA_F(description), MORVA_F(recurrence_type), MORVA_F(recurrence_frequency),
             MORVA_F(recurrence_interval), MORVA_F(recurrence_count),
             MORVA_F(recurrence_adjust_weekend), MORVA_F(transfer_destination_account_id),
             MORVA_FD(status, "confirmed"))

struct ConvertTransactionToRecurrentInput {
  // The record names no account: the converted row keeps the one it is stored with.
  string id;
  optional<string> category_id;
  string type;
  double amount = 0;
  string date;
  string description;
  string recurrence_type;
  optional<string> recurrence_frequency;
  optional<int64_t> recurrence_interval;
  optional<int64_t> recurrence_count;
  optional<bool> recurrence_adjust_weekend;
  optional<string> transfer_destination_account_id;
};
MORVA_RECORD(ConvertTransactionToRecurrentInput, "ConvertTransactionToRecurrentInput", MORVA_F(id),
             MORVA_F(category_id), MORVA_F(type), MORVA_F(amount), MORVA_F(date),
             MORVA_F(description), MORVA_F(recurrence_type), MORVA_F(recurrence_frequency),
             MORVA_F(recurrence_interval), MORVA_F(recurrence_count),
             MORVA_F(recurrence_adjust_weekend), MORVA_F(transfer_destination_account_id))

struct UpdateRecurrentTransactionInput {
  // The row whose stored date anchors the edit: its distance to `date` is the shift applied to
  // each row in "future" mode.
  string id;
  string group_id;
  // "single" or "future"; group_id is read only for "future".
  string mode;
  string account_id;
  optional<string> category_id;
  string type;
  double amount = 0;
  string date;
  string description;
  // Applied only in "future" mode; a single row takes `date` as given.
  optional<bool> recurrence_adjust_weekend;
  optional<string> transfer_destination_account_id;
  string status;
};
MORVA_RECORD(UpdateRecurrentTransactionInput, "UpdateRecurrentTransactionInput", MORVA_F(id),
             MORVA_F(group_id), MORVA_F(mode), MORVA_F(account_id), MORVA_F(category_id),
             MORVA_F(type), MORVA_F(amount), MORVA_F(date), MORVA_F(description),
             MORVA_F(recurrence_adjust_weekend), MORVA_F(transfer_destination_account_id),
             MORVA_FD(status, "confirmed"))

}  // namespace morva::transactions
