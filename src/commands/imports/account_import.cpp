#include "commands/imports/account_import.hpp"

#include <chrono>
#include <map>
#include <set>

#include "commands/categories/categories.hpp"
#include "commands/imports/duplicates.hpp"
#include "commands/transactions/ledger.hpp"
#include "commands/transactions/queries.hpp"
#include "commands/transactions/rules.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::imports {
namespace {

// A row checked and ready to write.
struct Planned {
  int64_t cents = 0;
  std::optional<std::string> destination;  // a transfer to another account
};

std::optional<std::string> destination_of(const ImportRow& row) {
  if (transactions::is_transfer_to_other_account(row.type, row.account_id,
                                                 row.transfer_destination_account_id))
    return row.transfer_destination_account_id;
  return std::nullopt;
}

// Refuses what would otherwise be written and then break the ledger: a date
// that is no calendar day (the row would count in balances yet show in no
// period), an amount beyond the money bound, a transfer into an account that
// does not exist (its receiving row could never be made) or into a card
// account. Dates are trimmed on the way.
Result<std::vector<Planned>> plan_rows(db::Connection& c, std::vector<ImportRow>& rows) {
  std::vector<Planned> planned;
  planned.reserve(rows.size());
  std::set<std::string> checked;
  for (size_t k = 0; k < rows.size(); ++k) {
    ImportRow& row = rows[k];
    MORVA_CHECK(transactions::check_line_date(row.date, k + 1, row.description));
    Planned p;
    p.cents = MORVA_TRY(money::reais_to_cents(row.amount));
    p.destination = destination_of(row);
    if (p.destination && checked.insert(*p.destination).second) {
      auto exists = MORVA_TRY(c.query_opt(
          "SELECT 1 FROM accounts WHERE id = ?1", [](const db::Row&) { return true; },
          *p.destination));
      if (!exists) return fail(kDestinationNotFound);
      MORVA_CHECK(transactions::check_transfer_destination(c, *p.destination));
    }
    planned.push_back(std::move(p));
  }
  return planned;
}

}  // namespace

Result<OfxImportResult> import_ofx_transactions(db::Connection& c, std::vector<ImportRow> rows) {
  const auto started = clock::now();
  const std::string started_text = clock::format_rfc3339(started);

  auto scope = MORVA_TRY(transactions::LedgerScope::begin(c));
  auto unit = MORVA_TRY(db::Transaction::begin_immediate(c));
  const auto planned = MORVA_TRY(plan_rows(c, rows));

  // Each account's recorded rows are read once, when its first row comes.
  std::map<std::string, DuplicateMatcher> matchers;
  // Bank ids written by this call, per account: a repeated line is one movement.
  std::set<std::pair<std::string, std::string>> written_fitids;
  std::set<std::string> touched_accounts;
  OfxImportResult result;

  for (size_t k = 0; k < rows.size(); ++k) {
    const ImportRow& row = rows[k];
    const Planned& p = planned[k];

    auto matcher = matchers.find(row.account_id);
    if (matcher == matchers.end())
      matcher =
          matchers.emplace(row.account_id, MORVA_TRY(DuplicateMatcher::load(c, row.account_id)))
              .first;
    const std::string fitid(text::trim(row.fitid));
    const double signed_amount = row.type == "income" ? double(p.cents) : -double(p.cents);
    const ConciliationRowInput probe{row.fitid, row.date, signed_amount / 100.0, row.description};
    if ((!fitid.empty() && written_fitids.contains({row.account_id, fitid})) ||
        matcher->second.is_recorded(probe)) {
      ++result.skipped;
      continue;
    }

    const std::string id = ids::uuid_v4();
    const std::string created_at =
        clock::format_rfc3339(started + std::chrono::milliseconds(int64_t(k)));
    const std::string status = row.status.value_or(transactions::kDefaultStatus);
    const std::string category = row.category_id.value_or(categories::kBankFallbackId);
    std::optional<std::string> link;
    std::optional<std::string> role;
    if (p.destination) {
      link = ids::uuid_v4();
      role = "out";
    }
    MORVA_CHECK(c.execute(
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
        "date, notes, created_at, fitid, status, transfer_destination_account_id, "
        "transfer_link_id, transfer_role) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, ?8, ?9, ?10, ?11, ?12, ?13)",
        id, row.account_id, row.type, p.cents, row.description, category, row.date, created_at,
        row.fitid, status, p.destination, link, role));

    if (p.destination && row.reconcile_transaction_id && !row.reconcile_transaction_id->empty()) {
      auto adopted = MORVA_TRY(c.execute(
          "UPDATE transactions SET account_id = ?1, type = 'transfer', amount_cents = ?2, "
          "description = ?3, category = ?4, date = ?5, status = ?6, "
          "transfer_destination_account_id = ?7, transfer_link_id = ?8, transfer_role = 'in' "
          "WHERE id = ?9 AND account_id = ?1 AND amount_cents = ?2 AND "
          "(transfer_link_id IS NULL OR transfer_link_id = '')",
          *p.destination, p.cents, row.description, category, row.date, status, row.account_id,
          *link, *row.reconcile_transaction_id));
      if (adopted == 0) return fail(kCandidateNotFound);
      result.inserted_ids.push_back(*row.reconcile_transaction_id);
    }
    if (!fitid.empty()) written_fitids.insert({row.account_id, fitid});
    touched_accounts.insert(row.account_id);
    result.inserted_ids.push_back(id);
    ++result.inserted;
  }

  // Balances come from the recomputation below; the accounts only note the write.
  for (const auto& account : touched_accounts)
    MORVA_CHECK(
        c.execute("UPDATE accounts SET updated_at = ?1 WHERE id = ?2", started_text, account));
  MORVA_CHECK(scope.settle());
  MORVA_CHECK(unit.commit());
  return result;
}

}  // namespace morva::imports
