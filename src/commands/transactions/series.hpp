#pragma once
// Recurring and installment series of bank transactions: writing a series,
// turning a row into one, and editing or deleting its occurrences.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/transactions/records.hpp"
#include "db/connection.hpp"

namespace morva::transactions {

// Most occurrences one series may hold.
inline constexpr int64_t kMaxSeriesCount = 600;
inline constexpr const char* kTooManyOccurrences =
    "Quantidade de ocorrências acima do limite (600)";
inline constexpr const char* kTooManySeriesInstallments =
    "Quantidade de parcelas acima do limite (600)";
// A series or shifted date outside the years 1..9999.
inline constexpr const char* kSeriesDateOutOfRange = "Data fora do intervalo permitido";

// Writes every occurrence at once; answers the new rows in occurrence order.
Result<std::vector<Transaction>> create_transaction_recurrent(db::Connection& c,
                                                              RecurrentTransactionInput input);
// The row becomes occurrence 1 and the others are inserted; answers the
// number of occurrences ("single" edits the row in place: 1 or 0).
Result<int64_t> convert_transaction_to_recurrent(db::Connection& c,
                                                 ConvertTransactionToRecurrentInput input);
// Rewrites one occurrence ("single") or it and the later ones ("future");
// answers the number of rows rewritten.
Result<int64_t> update_recurrent_transaction(db::Connection& c,
                                             UpdateRecurrentTransactionInput input);
// Deletes one occurrence, it and the later ones, or the whole series; answers
// the number of occurrences removed. A transfer's receiving rows go with
// their sending rows and are not counted.
Result<int64_t> delete_transaction_group(db::Connection& c, std::string id, std::string group_id,
                                         std::string mode);

}  // namespace morva::transactions
