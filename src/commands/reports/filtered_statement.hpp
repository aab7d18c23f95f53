#pragma once
// The paged bank statement: rows filtered by account, category, period and a
// search text, newest first, with the balance at the period start and the
// balance after each row of the page.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::reports {

struct FilteredTransaction {
  std::string id;
  std::string account_id;
  std::string account_name;
  std::optional<std::string> account_bank_slug;
  std::string category_id;
  std::string category_name;
  std::string category_color;
  std::string type;
  double amount = 0;
  std::string date;
  std::string description;
  std::optional<std::string> notes;
  std::optional<std::string> transfer_destination_account_id;
  std::optional<std::string> transfer_link_id;
  std::optional<std::string> transfer_role;
  std::optional<std::string> transfer_kind;
  std::optional<std::string> recurrence_group_id;
  std::optional<std::string> recurrence_type;
  std::string status;
  double running_balance = 0;
  std::string display_order_key;
};
MORVA_RECORD(FilteredTransaction, "FilteredTransaction", MORVA_F(id), MORVA_F(account_id),
             MORVA_F(account_name), MORVA_F(account_bank_slug), MORVA_F(category_id),
             MORVA_F(category_name), MORVA_F(category_color), MORVA_F(type), MORVA_F(amount),
             MORVA_F(date), MORVA_F(description), MORVA_F(notes),
             MORVA_F(transfer_destination_account_id), MORVA_F(transfer_link_id),
             MORVA_F(transfer_role), MORVA_F(transfer_kind), MORVA_F(recurrence_group_id),
             MORVA_F(recurrence_type), MORVA_F(status), MORVA_F(running_balance),
             MORVA_F(display_order_key))

// One statement row as the page query reads it: the answer's item, with the
// amount still in cents and the columns that order the page.
struct FilteredTransactionRow {
  FilteredTransaction item;
  int64_t amount_cents = 0;
  std::string created_at;
  int64_t rowid = 0;
};

struct FilteredTransactionsPage {
  std::vector<FilteredTransaction> items;
  int64_t total = 0;
  int64_t page = 0;
  int64_t total_pages = 1;
  double opening_balance = 0;
};
MORVA_RECORD(FilteredTransactionsPage, "FilteredTransactionsPage", MORVA_F(items), MORVA_F(total),
             MORVA_F(page), MORVA_F(total_pages), MORVA_F(opening_balance))

inline constexpr int64_t kMaxPageSize = 100000;
inline constexpr const char* kBadPageSize = "Tamanho de página deve estar entre 1 e 100000";
inline constexpr const char* kPageOutOfRange = "Página fora do limite permitido";

// "date|created_at|rowid padded to 20 digits|id".
std::string statement_order_key(const std::string& date, const std::string& created_at,
                                int64_t rowid, const std::string& id);

// Balance of the scope (one account, or every active bank account) at the
// start of `period_start`, in cents, from the stored balances.
Result<int64_t> compute_opening_balance(db::Connection& c,
                                        const std::optional<std::string>& account_id,
                                        const std::string& period_start);

// Answered as FilteredTransactionsPage, its items streamed as they are read.
Result<dispatch::RowStream<FilteredTransaction, FilteredTransactionsPage>>
get_transactions_filtered(db::Connection& c, std::optional<std::string> account_id,
                          std::optional<std::string> category_id, std::string period,
                          std::optional<std::string> date_from, std::optional<std::string> date_to,
                          std::optional<std::string> search, int64_t page, int64_t page_size);

}  // namespace morva::reports
