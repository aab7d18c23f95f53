#include "commands/accounts/account.hpp"

#include <algorithm>

#include "commands/invoice_rules/invoice_rules.hpp"
#include "support/clock.hpp"

namespace morva::accounts {
namespace {

// The card of a card account: the newest card that records the account as
// its own, and only when none does, the newest card of the account's name
// (so renaming a card or its account never loses the invoice). The current
// invoice: the earliest unpaid one from `month` on, else the earliest unpaid.
std::string account_query(const char* month_param, const char* tail) {
  return std::string(R"(
SELECT a.id, a.name, a.type, a.balance_cents, a.color, a.icon, a.is_active, a.created_at,
       a.updated_at, a.bank_slug, a.balance_reference_cents, a.balance_reference_date,
       a.parent_account_id,
       COALESCE(a.account_subtype, CASE WHEN a.type = 'savings' THEN 'savings' ELSE 'checking' END),
       COALESCE(a.counts_as_patrimony, 0),
       c.id, c.last_four, c.brand, c.credit_limit_cents, c.closing_day, c.due_day,
       c.linked_account_id, ci.total_cents, ci.status, ci.id
  FROM accounts a
  LEFT JOIN cards c ON a.type = 'credit_card' AND c.id = COALESCE(
        (SELECT c2.id FROM cards c2 WHERE c2.credit_card_account_id = a.id
          ORDER BY c2.created_at DESC LIMIT 1),
        (SELECT c2.id FROM cards c2 WHERE c2.name = a.name
          ORDER BY c2.created_at DESC LIMIT 1))
  LEFT JOIN card_invoices ci ON ci.id = (
        SELECT ci2.id FROM card_invoices ci2
         WHERE ci2.card_id = c.id AND ci2.status != 'paid'
         ORDER BY CASE WHEN ci2.reference_month >= )") +
         month_param + R"( THEN 0 ELSE 1 END, ci2.reference_month ASC
         LIMIT 1)
)" + tail;
}

const std::string& list_query() {
  static const std::string q =
      account_query("?1",
                    "WHERE a.is_active = 1 "
                    "ORDER BY a.parent_account_id IS NULL DESC, a.parent_account_id ASC, a.id ASC");
  return q;
}

const std::string& single_query() {
  static const std::string q = account_query("?2", "WHERE a.id = ?1");
  return q;
}

Account map_account_row(const db::Row& r) {
  Account a{
      .id = r.text(0),
      .name = r.text(1),
      .type = r.text(2),
      .balance_cents = r.i64(3),
      .balance = 0,
      .account_subtype = r.text(13),
      .parent_account_id = r.opt_text(12),
      .counts_as_patrimony = r.i32(14) == 1,
      .color = r.text(4),
      .icon = r.opt_text(5),
      .is_active = r.i32(6) == 1,
      .created_at = r.text(7),
      .updated_at = r.text(8),
      .bank_slug = r.opt_text(9),
      .balance_reference_cents = r.opt_i64(10),
      .balance_reference_date = r.opt_text(11),
      .card_id = r.opt_text(15),
      .card_last_four = r.opt_text(16),
      .card_brand = r.opt_text(17),
      .credit_limit_cents = r.opt_i64(18),
      .closing_day = r.opt_i32(19),
      .due_day = r.opt_i32(20),
      .linked_account_id = r.opt_text(21),
      .current_invoice_total_cents = r.opt_i64(22),
      .current_invoice_status = r.opt_text(23),
      .current_invoice_id = r.opt_text(24),
  };
  // A card account's stored balance is not what it owes; see apply_card_balance.
  if (a.type == "credit_card") a.balance_cents = 0;
  return a;
}

// What a card account still owes: its current invoice less the confirmed
// credits paid on it, never below zero. The credits are counted as the
// invoice settlement counts them.
Result<void> apply_card_balance(db::Connection& c, Account& a) {
  if (a.type == "credit_card" && a.current_invoice_id) {
    int64_t total = a.current_invoice_total_cents.value_or(0);
    int64_t credits = MORVA_TRY(cards::sum_invoice_credits(c, *a.current_invoice_id));
    int64_t owed = 0;
    if (__builtin_sub_overflow(total, credits, &owed))
      owed = credits < 0 ? INT64_MAX : 0;  // only a far too large total or credit gets here
    a.balance_cents = std::max<int64_t>(0, owed);
  }
  a.balance = double(a.balance_cents) / 100.0;
  return {};
}

}  // namespace

Result<std::vector<Account>> list_accounts(db::Connection& c, const std::string& month) {
  auto rows = MORVA_TRY(c.query_all(list_query(), map_account_row, month));
  for (auto& a : rows) MORVA_CHECK(apply_card_balance(c, a));
  return rows;
}

Result<Account> load_account(db::Connection& c, const std::string& id, const std::string& month) {
  auto a = MORVA_TRY(c.query_one(single_query(), map_account_row, id, month));
  MORVA_CHECK(apply_card_balance(c, a));
  return a;
}

Result<std::vector<Account>> get_accounts(db::Connection& c) {
  return list_accounts(c, clock::current_month());
}

}  // namespace morva::accounts
