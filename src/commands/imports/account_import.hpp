#pragma once
// Statement rows written as transactions of bank accounts, transfers included.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::imports {

struct ImportRow {
  std::string account_id;
  std::optional<std::string> category_id;
  std::string type;
  double amount = 0;  // reais; the direction comes from `type`
  std::string date;
  std::string description;
  std::string fitid;
  std::optional<std::string> status;
  std::optional<std::string> transfer_destination_account_id;
  std::optional<std::string> reconcile_transaction_id;
};
MORVA_RECORD(ImportRow, "ImportRow", MORVA_F(account_id), MORVA_F(category_id), MORVA_F(type),
             MORVA_F(amount), MORVA_F(date), MORVA_F(description), MORVA_F(fitid), MORVA_F(status),
             MORVA_F(transfer_destination_account_id), MORVA_F(reconcile_transaction_id))

struct OfxImportResult {
  int64_t inserted = 0;
  int64_t skipped = 0;
  // Per written row: the adopted receiving row's id (when one was named), then
  // the new row's id.
  std::vector<std::string> inserted_ids;
};
MORVA_RECORD(OfxImportResult, "OfxImportResult", MORVA_F(inserted), MORVA_F(skipped),
             MORVA_F(inserted_ids))

inline constexpr const char* kDestinationNotFound = "Conta de destino nao encontrada";
inline constexpr const char* kCandidateNotFound =
    "Transacao candidata nao encontrada ou ja vinculada";

// One unit of work: the rows, the transfer-pair repair and the balances. A row
// already recorded in its account (same bank id, or the duplicate score) is
// skipped; every refusal comes before the first write.
Result<OfxImportResult> import_ofx_transactions(db::Connection& c, std::vector<ImportRow> rows);

}  // namespace morva::imports
