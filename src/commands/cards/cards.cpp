/*
 * Stores, lists, edits and deletes cards in SQLite, and keeps what hangs off a card in step with
 * it: its own credit_card account, the due dates of its unpaid invoices and the scheduled payments
 * of those invoices. Create, update and delete write inside one db::Transaction and commit last,
 * so an early return on an error keeps none of their writes. get_cards opens no transaction,
 * because refresh_card_state has to run outside one. Both card reads share one column list and one
 * row mapper, and each adds its own join for the invoice month it wants.
 */
#include "commands/cards/cards.hpp"

#include "commands/cards/card_account.hpp"
#include "commands/cards/card_refresh.hpp"
#include "commands/invoice_rules/invoice_rules.hpp"
#include "commands/invoice_rules/invoice_settlement.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::cards {
namespace {

// The column order is a contract with card_from_row, which reads by index. The text uses the alias
// ci without joining it, so each query must append a LEFT JOIN of card_invoices as ci, limited to
// one month. The card's own slug wins; a NULL one shows the linked account's.
constexpr std::string_view kCardColumns = R"(
SELECT c.id, c.name, c.last_four, c.brand, c.color, c.credit_limit_cents, c.closing_day,
       c.due_day, c.created_at, ci.total_cents, ci.status, ci.id, c.linked_account_id,
       COALESCE(c.bank_slug, a.bank_slug) AS bank_slug, c.credit_account_id,
       c.credit_card_account_id
  FROM cards c
  LEFT JOIN accounts a ON a.id = c.linked_account_id)";

// Indexes 0 to 15 follow kCardColumns, so a column added there must be added here at the same
// position. Columns 9 to 11 come from the invoice join and are null when the card has no invoice
// in that month.
Card card_from_row(const db::Row& r) {
  return Card{
      .id = r.text(0),
      .name = r.text(1),
      .last_four = r.opt_text(2),
      .brand = r.text(3),
      .color = r.text(4),
      .credit_limit_cents = r.i64(5),
      .closing_day = r.i32(6),
      .due_day = r.i32(7),
      .created_at = r.text(8),
      .current_invoice_total_cents = r.opt_i64(9),
      .current_invoice_status = r.opt_text(10),
      .current_invoice_id = r.opt_text(11),
      .linked_account_id = r.opt_text(12),
      .bank_slug = r.opt_text(13),
      .credit_account_id = r.opt_text(14),
      .credit_card_account_id = r.opt_text(15),
  };
}

// Days outside a month, negative limits and limits beyond the money bound are refused before
// anything is written.
Result<void> check_card_fields(int64_t credit_limit_cents, int32_t closing_day, int32_t due_day) {
  if (closing_day < 1 || closing_day > 31) return fail(kBadClosingDay);
  if (due_day < 1 || due_day > 31) return fail(kBadDueDay);
  if (credit_limit_cents < 0) return fail(kBadCreditLimit);
  // Called for its failure alone; the absolute value it returns is dropped.
  MORVA_TRY(money::checked_abs_cents(credit_limit_cents));
  return {};
}

// A card's own account is named like the card. Renaming the card renames
// its account, unless another card shares that account: then the renamed card
// takes (or gets) the account of its new name. A card whose account is gone
// gets one again.
Result<void> keep_card_account_in_step(db::Connection& c, const std::string& card_id,
                                       const std::optional<std::string>& account_id,
                                       const std::string& old_name, const std::string& new_name) {
  if (account_id) {
    // An id on the card is not enough: the account must still exist and still be of type
    // credit_card. Otherwise control falls through to ensure_card_account at the end.
    bool exists = MORVA_TRY(c.query_opt(
                                "SELECT 1 FROM accounts WHERE id = ?1 AND type = 'credit_card'",
                                [](const db::Row&) { return true; }, *account_id))
                      .has_value();
    if (exists) {
      // With the name unchanged, cards that share an account go on sharing it.
      if (old_name == new_name) return {};
      // If two cards named "Gold" share an account and one becomes "Black", renaming the account
      // would rename it for the other card too.
      bool shared =
          MORVA_TRY(c.query_opt(
                        "SELECT 1 FROM cards WHERE credit_card_account_id = ?1 AND id != ?2 "
                        "LIMIT 1",
                        [](const db::Row&) { return true; }, *account_id, card_id))
              .has_value();
      if (!shared) {
        MORVA_TRY(c.execute("UPDATE accounts SET name = ?1, updated_at = ?2 WHERE id = ?3",
                            new_name, clock::now_rfc3339(), *account_id));
        return {};
      }
    }
  }
  // Reached when the card has no account id, when that account is gone or of another type, or when
  // a renamed card leaves a shared account.
  MORVA_TRY(ensure_card_account(c, card_id, new_name));
  return {};
}

}  // namespace

std::optional<std::string> resolve_card_bank_slug(
    db::Connection& c, const std::optional<std::string>& bank_slug,
    const std::optional<std::string>& linked_account_id) {
  // A slug of blanks counts as absent, while one with text is stored exactly as given.
  if (bank_slug && !text::is_blank(*bank_slug)) return bank_slug;
  if (!linked_account_id) return std::nullopt;
  // A failed read only costs the logo.
  auto slug = c.query_opt(
      "SELECT bank_slug FROM accounts WHERE id = ?1",
      [](const db::Row& r) { return r.opt_text(0); }, *linked_account_id);
  // Three layers are told apart here: a failed read, no such account, and an account whose slug is
  // NULL. The first two end here; the third leaves through the last line as an empty optional.
  if (!slug || !*slug) return std::nullopt;
  return **slug;
}

// The month test sits in the ON clause, not in WHERE, so a card without an invoice that month is
// still found, with its invoice fields empty.
Result<Card> load_card(db::Connection& c, const std::string& card_id, const std::string& month) {
  return c.query_one(std::string(kCardColumns) +
                         " LEFT JOIN card_invoices ci ON ci.card_id = c.id AND "
                         "ci.reference_month = ?2 WHERE c.id = ?1",
                     card_from_row, card_id, month);
}

Result<void> resync_card_scheduled_payments(db::Connection& c, const std::string& card_id) {
  auto ids = MORVA_TRY(c.query_all(
      "SELECT id FROM card_invoices WHERE card_id = ?1 AND status != 'paid'",
      [](const db::Row& r) { return r.text(0); }, card_id));
  // The ids are all read before the first sync, so no query on card_invoices is still being
  // stepped while the sync works. The first failure ends the loop.
  for (const auto& id : ids) MORVA_CHECK(sync_scheduled_invoice_payment(c, id));
  return {};
}

Result<std::vector<Card>> get_cards(db::Connection& c) {
  // Runs before the read so that the totals and statuses listed are already brought up to date; if
  // it fails, no list is returned.
  MORVA_CHECK(refresh_card_state(c));
  return c.query_all(std::string(kCardColumns) +
                         " LEFT JOIN card_invoices ci ON ci.card_id = c.id AND "
                         "ci.reference_month = ?1 ORDER BY c.created_at DESC",
                     card_from_row, clock::current_month());
}

Result<Card> create_card(db::Connection& c, CreateCardInput input) {
  MORVA_CHECK(check_card_fields(input.credit_limit_cents, input.closing_day, input.due_day));
  std::string id = ids::uuid_v4();
  std::string created_at = clock::now_rfc3339();

  auto tx = MORVA_TRY(db::Transaction::begin(c));
  // The linked account's slug is copied into the card row, so a later change of that account's
  // slug does not reach this card.
  auto bank_slug = resolve_card_bank_slug(c, input.bank_slug, input.linked_account_id);
  MORVA_TRY(c.execute(R"(INSERT INTO cards
      (id, name, last_four, brand, color, credit_limit_cents, closing_day, due_day, created_at,
       linked_account_id, bank_slug, credit_account_id)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12))",
                      id, input.name, input.last_four, input.brand, input.color,
                      input.credit_limit_cents, input.closing_day, input.due_day, created_at,
                      input.linked_account_id, bank_slug, input.credit_account_id));
  // The INSERT leaves credit_card_account_id out, so this comes after it, with the card row in
  // place. The id returned here completes the record below.
  auto account_id = MORVA_TRY(ensure_card_account(c, id, input.name));
  MORVA_CHECK(tx.commit());

  // Built from the input instead of being read back. The strings are moved out only now, after the
  // last statement that binds them.
  return Card{
      .id = std::move(id),
      .name = std::move(input.name),
      .last_four = std::move(input.last_four),
      .brand = std::move(input.brand),
      .color = std::move(input.color),
      .credit_limit_cents = input.credit_limit_cents,
      .closing_day = input.closing_day,
      .due_day = input.due_day,
      .created_at = std::move(created_at),
      .current_invoice_total_cents = std::nullopt,
      .current_invoice_status = std::nullopt,
      .current_invoice_id = std::nullopt,
      .linked_account_id = std::move(input.linked_account_id),
      .bank_slug = std::move(bank_slug),
      .credit_account_id = std::move(input.credit_account_id),
      .credit_card_account_id = std::move(account_id),
  };
}

Result<Card> update_card(db::Connection& c, UpdateCardInput input) {
  MORVA_CHECK(check_card_fields(input.credit_limit_cents, input.closing_day, input.due_day));

  auto tx = MORVA_TRY(db::Transaction::begin(c));
  // The card as it was before the UPDATE; the account step below needs the old name to see whether
  // the card was renamed.
  struct Before {
    std::string name;
    std::optional<std::string> account_id;
  };
  // No card of that id: "Query returned no rows", nothing written.
  auto before = MORVA_TRY(c.query_one(
      "SELECT name, credit_card_account_id FROM cards WHERE id = ?1",
      [](const db::Row& r) {
        return Before{r.text(0), r.opt_text(1)};
      },
      input.id));

  // The stored slug is not consulted: a blank input takes the linked account's slug, and without a
  // linked account the column becomes NULL.
  auto bank_slug = resolve_card_bank_slug(c, input.bank_slug, input.linked_account_id);
  MORVA_TRY(c.execute(R"(UPDATE cards
      SET name = ?1, last_four = ?2, brand = ?3, color = ?4, credit_limit_cents = ?5,
          closing_day = ?6, due_day = ?7, linked_account_id = ?8, bank_slug = ?9,
          credit_account_id = ?10
      WHERE id = ?11)",
                      input.name, input.last_four, input.brand, input.color,
                      input.credit_limit_cents, input.closing_day, input.due_day,
                      input.linked_account_id, bank_slug, input.credit_account_id, input.id));

  // Every unpaid invoice follows the due day, changed or not.
  auto open_invoices = MORVA_TRY(c.query_all(
      "SELECT id, reference_month FROM card_invoices WHERE card_id = ?1 AND status != 'paid'",
      [](const db::Row& r) {
        return std::pair{r.text(0), r.text(1)};
      },
      input.id));
  for (const auto& [invoice_id, month] : open_invoices) {
    // The cast to unsigned cannot wrap, since check_card_fields has already limited the day to 1
    // to 31.
    MORVA_TRY(c.execute("UPDATE card_invoices SET due_date = ?1 WHERE id = ?2",
                        build_invoice_date(month, uint32_t(input.due_day)), invoice_id));
  }

  MORVA_CHECK(keep_card_account_in_step(c, input.id, before.account_id, before.name, input.name));
  // Must follow the loop above, so that the payments are synced against the new due dates.
  MORVA_CHECK(resync_card_scheduled_payments(c, input.id));
  // Read before the commit, so that a failed read takes the whole update back instead of reporting
  // an error for a stored change.
  auto card = MORVA_TRY(load_card(c, input.id, clock::current_month()));
  MORVA_CHECK(tx.commit());
  return card;
}

Result<void> delete_card(db::Connection& c, std::string id) {
  // The payment rows are found through the card's invoices, by notes equal to the tag followed by
  // the invoice id, so they must go before the card does. A row with a NULL status counts as
  // confirmed and stays.
  auto tx = MORVA_TRY(db::Transaction::begin(c));
  // The scheduled payments of the card's invoices would otherwise outlive
  // them; payments already made (confirmed) stay.
  MORVA_TRY(c.execute(R"(DELETE FROM transactions
      WHERE notes IN (SELECT ?2 || id FROM card_invoices WHERE card_id = ?1)
        AND COALESCE(status, 'confirmed') != 'confirmed')",
                      id, std::string(kInvoicePaymentTag)));
  // An unknown id matches nothing in either statement and still succeeds.
  MORVA_TRY(c.execute("DELETE FROM cards WHERE id = ?1", id));
  MORVA_CHECK(tx.commit());
  return {};
}

}  // namespace morva::cards
