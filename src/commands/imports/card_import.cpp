#include "commands/imports/card_import.hpp"

#include <algorithm>
#include <map>

#include "commands/cards/card_purchases.hpp"
#include "commands/cards/card_refresh.hpp"
#include "commands/invoice_rules/invoice_rules.hpp"
#include "commands/invoices/invoice_payments.hpp"
#include "commands/transactions/ledger.hpp"
#include "commands/transactions/rules.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::imports {
namespace {

std::optional<std::string> usable_fitid(const std::optional<std::string>& fitid) {
  if (!fitid) return std::nullopt;
  auto trimmed = text::trim(*fitid);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// What makes two card rows of one month the same purchase: the description,
// or for an installment its plan's text with its number, so "LOJA X 04/10"
// and "LOJA X 4/10" are one installment.
std::string purchase_key(std::string_view description, int64_t current, int64_t total) {
  if (total <= 1) return std::string(description);
  return plan_base_description(description) + '\x1f' + std::to_string(current) + '/' +
         std::to_string(total);
}

// A credit whose words say it pays the invoice or advances money. Only ASCII
// letters are compared, and no other letter lower-cases into one of them.
bool is_payment_or_advance(const CardImportRow& row) {
  if (row.amount_cents >= 0) return false;
  const std::string words = text::ascii_lower(row.category + " " + row.description);
  return words.find("pagamento") != std::string::npos || words.find("adiant") != std::string::npos;
}

int64_t later_installments(const CardImportRow& row) {
  return int64_t(row.installment_total) > int64_t(row.installment_current)
             ? int64_t(row.installment_total) - row.installment_current
             : 0;
}

// The card's rows recorded before this import, per invoice month. Each one
// answers for at most one statement line, so two equal purchases in one
// statement both stay, and both are found again the next time.
class RecordedRows {
 public:
  RecordedRows(db::Connection& c, const std::string& card_id) : c_(c), card_id_(card_id) {}

  // The id of a recorded row with this bank id, now taken.
  Result<std::optional<std::string>> claim_by_fitid(const std::string& month,
                                                    const std::string& fitid) {
    auto& rows = MORVA_TRY(month_rows(month)).get();
    for (auto& r : rows)
      if (!r.claimed && r.fitid && *r.fitid == fitid) return take(r);
    return std::nullopt;
  }
  // A recorded row of the same purchase and amount, now taken. A line that
  // carries a bank id never takes a row carrying another one.
  Result<std::optional<std::string>> claim_by_key(const std::string& month, const std::string& key,
                                                  int64_t amount_cents, bool line_has_fitid) {
    auto& rows = MORVA_TRY(month_rows(month)).get();
    for (auto& r : rows)
      if (!r.claimed && r.amount_cents == amount_cents && r.key == key &&
          !(line_has_fitid && r.fitid))
        return take(r);
    return std::nullopt;
  }

 private:
  struct Recorded {
    std::string id;
    std::optional<std::string> fitid;
    std::string key;
    int64_t amount_cents = 0;
    bool claimed = false;
  };
  static std::optional<std::string> take(Recorded& r) {
    r.claimed = true;
    return r.id;
  }
  // Read on first use, which comes before this import writes into the month.
  Result<std::reference_wrapper<std::vector<Recorded>>> month_rows(const std::string& month) {
    auto it = months_.find(month);
    if (it != months_.end()) return std::ref(it->second);
    auto rows = MORVA_TRY(c_.query_all(
        "SELECT ct.id, ct.fitid, ct.description, ct.amount_cents, ct.installment_current, "
        "ct.installment_total FROM card_transactions ct "
        "JOIN card_invoices ci ON ci.id = ct.invoice_id "
        "WHERE ct.card_id = ?1 AND ci.reference_month = ?2 ORDER BY ct.created_at, ct.id",
        [](const db::Row& r) {
          return Recorded{r.text(0), usable_fitid(r.opt_text(1)),
                          purchase_key(r.text(2), r.i64(4), r.i64(5)), r.i64(3)};
        },
        card_id_, month));
    return std::ref(months_.emplace(month, std::move(rows)).first->second);
  }

  db::Connection& c_;
  const std::string& card_id_;
  std::map<std::string, std::vector<Recorded>> months_;
};

// A payment or advance is money leaving a bank account: a card account
// (this card's own included) cannot be the one paying, nor can an account
// that does not exist.
Result<void> check_paying_account(db::Connection& c, const std::string& account_id) {
  auto type = MORVA_TRY(c.query_opt(
      "SELECT type FROM accounts WHERE id = ?1", [](const db::Row& r) { return r.text(0); },
      account_id));
  if (!type || *type == "credit" || *type == "credit_card")
    return fail(invoices::kSourceNotBankAccount);
  return {};
}

// Everything a row can be refused for, before the first write: the same
// installment rules as a purchase entered by hand, a date that is a real
// day (trimmed on the way), the money bound and the paying account.
Result<void> check_rows(db::Connection& c, std::vector<CardImportRow>& rows) {
  for (size_t k = 0; k < rows.size(); ++k) {
    CardImportRow& row = rows[k];
    MORVA_CHECK(transactions::check_line_date(row.date, k + 1, row.description));
    MORVA_CHECK(money::checked_abs_cents(row.amount_cents));
    if (row.installment_current < 1) return fail(cards::kBadFirstInstallment);
    if (row.installment_current > row.installment_total) return fail(kInstallmentAboveTotal);
    if (row.installment_total > cards::kMaxInstallments) return fail(cards::kTooManyInstallments);
    if (is_payment_or_advance(row)) {
      if (!row.account_id || text::is_blank(*row.account_id)) return fail(kPaymentNeedsAccount);
      MORVA_CHECK(check_paying_account(c, *row.account_id));
    }
    if (later_installments(row) > 0) {
      auto base = MORVA_TRY(dates::parse(row.target_invoice_month + "-01"));
      if (!dates::valid_range(dates::add_months(base, later_installments(row))))
        return fail("Date overflow");
    }
  }
  return {};
}

void remember(std::vector<std::string>& invoices, const std::string& id) {
  if (std::find(invoices.begin(), invoices.end(), id) == invoices.end()) invoices.push_back(id);
}

constexpr std::string_view kInsertCardRow = R"(INSERT INTO card_transactions
    (id, card_id, invoice_id, description, category, amount_cents, date, installment_current,
     installment_total, installment_group_id, fitid, notes, status, created_at)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, NULL, 'pending', ?12))";

}  // namespace

std::string plan_base_description(std::string_view description) {
  size_t end = description.size();
  while (end > 0 && (description[end - 1] == '/' ||
                     (description[end - 1] >= '0' && description[end - 1] <= '9')))
    --end;
  return std::string(text::trim_end(description.substr(0, end)));
}

Result<std::vector<DuplicateFlag>> conciliate_card_transactions(db::Connection& c,
                                                                std::string card_id,
                                                                std::vector<CardImportRow> rows) {
  RecordedRows recorded(c, card_id);
  std::vector<DuplicateFlag> flags;
  flags.reserve(rows.size());
  for (const auto& row : rows) {
    const auto fitid = usable_fitid(row.fitid);
    const std::string key =
        purchase_key(row.description, row.installment_current, row.installment_total);
    const auto& month = row.target_invoice_month;
    bool found = false;
    if (fitid) found = MORVA_TRY(recorded.claim_by_fitid(month, *fitid)).has_value();
    if (!found)
      found = MORVA_TRY(recorded.claim_by_key(month, key, row.amount_cents, fitid.has_value()))
                  .has_value();
    flags.push_back({row.fitid.value_or(""), found});
  }
  return flags;
}

Result<CardImportResult> import_card_transactions(db::Connection& c, std::string card_id,
                                                  std::string /*reference_month*/,
                                                  std::vector<CardImportRow> rows) {
  MORVA_CHECK(check_rows(c, rows));
  const std::string now = clock::now_rfc3339();
  CardImportResult result;
  std::vector<std::string> touched_invoices;
  std::vector<std::string> paying_accounts;

  auto scope = MORVA_TRY(transactions::LedgerScope::begin(c));
  auto unit = MORVA_TRY(db::Transaction::begin_immediate(c));
  RecordedRows recorded(c, card_id);
  for (const auto& row : rows) {
    const auto& month = row.target_invoice_month;
    const auto fitid = usable_fitid(row.fitid);
    const std::string key =
        purchase_key(row.description, row.installment_current, row.installment_total);
    if (fitid) {
      auto same_id = MORVA_TRY(recorded.claim_by_fitid(month, *fitid));
      if (same_id)
        MORVA_TRY(c.execute("UPDATE card_transactions SET status = 'reconciled' WHERE id = ?1",
                            *same_id));
      if (same_id || MORVA_TRY(recorded.claim_by_key(month, key, row.amount_cents, true))) {
        ++result.reconciled;
        continue;
      }
    } else if (MORVA_TRY(recorded.claim_by_key(month, key, row.amount_cents, false))) {
      ++result.skipped;
      continue;
    }

    const auto invoice_id = MORVA_TRY(cards::find_or_create_invoice(c, card_id, month, now));
    remember(touched_invoices, invoice_id);
    const std::string group_id = ids::uuid_v4();
    const std::string id = ids::uuid_v4();
    MORVA_TRY(c.execute(kInsertCardRow, id, card_id, invoice_id, row.description, row.category,
                        row.amount_cents, row.date, row.installment_current, row.installment_total,
                        group_id, row.fitid, now));

    if (is_payment_or_advance(row)) {
      const std::string description =
          text::is_blank(row.description) ? kAdvancePaymentDescription : row.description;
      const std::string category =
          text::is_blank(row.category) ? cards::kInvoicePaymentCategory : row.category;
      MORVA_TRY(c.execute(
          "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
          "date, notes, created_at, status) "
          "VALUES (?1, ?2, 'expense', ?3, ?4, ?5, ?6, ?7, ?8, 'confirmed')",
          ids::uuid_v4(), *row.account_id, -row.amount_cents, description, category, row.date,
          std::string(kAccountCreditTag) + id, now));
      remember(paying_accounts, *row.account_id);
    }

    if (const int64_t later = later_installments(row); later > 0) {
      const auto base_date = MORVA_TRY(dates::parse(month + "-01"));
      const std::string base_description = plan_base_description(row.description);
      for (int64_t k = 1; k <= later; ++k) {
        const auto date_k = dates::add_months(base_date, k);
        const std::string month_k = dates::format_month(date_k);
        const int64_t n = row.installment_current + k;
        const auto invoice_k = MORVA_TRY(cards::find_or_create_invoice(c, card_id, month_k, now));
        remember(touched_invoices, invoice_k);
        const std::string description_k = base_description + " " + std::to_string(n) + "/" +
                                          std::to_string(row.installment_total);
        // Already there from an earlier statement of the same plan.
        if (MORVA_TRY(recorded.claim_by_key(month_k,
                                            purchase_key(description_k, n, row.installment_total),
                                            row.amount_cents, false)))
          continue;
        MORVA_TRY(c.execute(kInsertCardRow, ids::uuid_v4(), card_id, invoice_k, description_k,
                            row.category, row.amount_cents, dates::format_month(date_k) + "-01", n,
                            row.installment_total, group_id, nullptr, now));
        ++result.future_installments_created;
      }
    }
    ++result.inserted;
  }

  for (const auto& invoice : touched_invoices)
    MORVA_CHECK(cards::recompute_invoice_totals(c, invoice));
  if (!paying_accounts.empty()) {
    for (const auto& account : paying_accounts)
      MORVA_TRY(c.execute("UPDATE accounts SET updated_at = ?1 WHERE id = ?2", now, account));
    MORVA_CHECK(scope.settle());
  }
  MORVA_CHECK(unit.commit());
  MORVA_CHECK(cards::refresh_card_state(c));
  return result;
}

}  // namespace morva::imports
