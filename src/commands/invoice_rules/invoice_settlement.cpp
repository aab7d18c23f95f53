#include "commands/invoice_rules/invoice_settlement.hpp"

#include <limits>
#include <optional>

#include "commands/invoice_rules/invoice_rules.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::cards {
namespace {

// The scheduled payment this sync keeps is a plain expense: a leg of a
// paying pair, or the bank row of a direct payment, is never its to remove.
// "+type" leaves the invoice's tag to lead, not every expense of the ledger.
constexpr std::string_view kOwnScheduledRow =
    " AND +type = 'expense' AND (transfer_link_id IS NULL OR transfer_link_id = '')"
    " AND id NOT IN (SELECT transaction_id FROM invoice_payments"
    " WHERE transaction_id IS NOT NULL)";

// The categories the program itself gives a row that pays an invoice, as
// match_words writes them.
constexpr std::string_view kPaymentCategories[] = {" cartao de credito ", " pagamento de fatura ",
                                                   " pagamento cartao "};

bool is_payment_category(const std::string& text) {
  const std::string words = text::match_words(text);
  for (auto category : kPaymentCategories)
    if (words == category) return true;
  return false;
}

// A manual expense reads as this card's invoice payment when it is filed as
// one, or its description names the card or says "fatura"; a restaurant
// bill that happens to match the amount and the due date does not.
bool reads_as_invoice_payment(const std::string& description, const std::string& category,
                              const std::optional<std::string>& category_name,
                              const std::string& card_name) {
  if (is_payment_category(category) || (category_name && is_payment_category(*category_name)))
    return true;
  const std::string words = text::match_words(description);
  const std::string card = text::match_words(card_name);
  return words.find(" fatura ") != std::string::npos ||
         (card != " " && words.find(card) != std::string::npos);
}

struct SettlementRow {
  InvoiceDebt debt;
  std::string status;
  bool ever_closed;
  std::string reference_month;
  std::optional<int32_t> closing_day;
};

}  // namespace

Result<InvoiceDebt> invoice_debt(db::Connection& c, const std::string& invoice_id) {
  return c.query_one(
      "SELECT ci.total_cents, " + std::string(kInvoicePaidSql) +
          " FROM card_invoices ci WHERE ci.id = ?1",
      [](const db::Row& r) {
        InvoiceDebt d{r.i64(0), r.i64(1), 0};
        if (__builtin_sub_overflow(d.total, d.paid, &d.owed))
          d.owed = d.paid < 0 ? std::numeric_limits<int64_t>::max()
                              : std::numeric_limits<int64_t>::min();
        return d;
      },
      invoice_id);
}

Result<bool> settle_invoice_status(db::Connection& c, const std::string& invoice_id,
                                   const std::string& now) {
  auto row = MORVA_TRY(c.query_one(
      "SELECT ci.total_cents, " + std::string(kInvoicePaidSql) +
          R"(, ci.status, ci.closed_at IS NOT NULL, ci.reference_month, k.closing_day
           FROM card_invoices ci LEFT JOIN cards k ON k.id = ci.card_id
          WHERE ci.id = ?1)",
      [](const db::Row& r) {
        return SettlementRow{InvoiceDebt{r.i64(0), r.i64(1), 0}, r.text(2), r.i64(3) != 0,
                             r.text(4), r.is_null(5) ? std::nullopt : std::optional(r.i32(5))};
      },
      invoice_id));
  bool made_paid = false;
  if (row.debt.covered()) {
    // An empty open invoice waits for its closing; anything else covered is
    // paid. One paid while still open keeps no closing time: a purchase that
    // comes after takes it back to open, not to closed.
    if (row.status != "paid" && !(row.status == "open" && row.debt.total <= 0)) {
      MORVA_TRY(c.execute(R"(UPDATE card_invoices
          SET status = 'paid', paid_at = ?2,
              closed_at = CASE WHEN status = 'open' THEN closed_at ELSE COALESCE(closed_at, ?2) END
          WHERE id = ?1)",
                          invoice_id, now));
      MORVA_TRY(
          c.execute("UPDATE card_transactions SET status = 'reconciled' "
                    "WHERE invoice_id = ?1 AND status IS NOT 'reconciled'",
                    invoice_id));
      made_paid = true;
    }
  } else if (row.status == "paid") {
    // Owing again: closed once its month has closed (or it was closed by
    // hand), open before that.
    bool closing_came =
        row.closing_day &&
        build_invoice_date(row.reference_month, static_cast<uint32_t>(*row.closing_day)) <=
            clock::today();
    if (row.ever_closed || closing_came)
      MORVA_TRY(c.execute(R"(UPDATE card_invoices
          SET status = 'closed', paid_at = NULL, closed_at = COALESCE(closed_at, ?2)
          WHERE id = ?1)",
                          invoice_id, now));
    else
      MORVA_TRY(c.execute("UPDATE card_invoices SET status = 'open', paid_at = NULL WHERE id = ?1",
                          invoice_id));
  }
  return made_paid;
}

Result<bool> settle_invoice_if_covered(db::Connection& c, const std::string& invoice_id,
                                       const std::string& now) {
  // Only a missing invoice goes without the rule: its payment rows go.
  auto exists = MORVA_TRY(c.query_opt(
      "SELECT 1 FROM card_invoices WHERE id = ?1", [](const db::Row&) { return true; },
      invoice_id));
  const bool made_paid = exists ? MORVA_TRY(settle_invoice_status(c, invoice_id, now)) : false;
  MORVA_CHECK(sync_scheduled_invoice_payment(c, invoice_id));
  return made_paid;
}

Result<std::optional<std::string>> unclaimed_credit_row(db::Connection& c,
                                                        const std::string& invoice_id) {
  return c.query_opt(
      R"(SELECT id FROM transactions
          WHERE notes = ?1 AND (transfer_link_id IS NULL OR transfer_link_id = '')
            AND id NOT IN (SELECT card_account_tx_id FROM invoice_payments
                            WHERE card_account_tx_id IS NOT NULL)
          ORDER BY created_at ASC LIMIT 1)",
      [](const db::Row& r) { return r.text(0); }, invoice_credit_tag(invoice_id));
}

Result<void> delete_scheduled_payment_expense(db::Connection& c, const std::string& invoice_id) {
  MORVA_TRY(
      c.execute(std::string("DELETE FROM transactions WHERE notes = ?1 AND status != 'confirmed'") +
                    std::string(kOwnScheduledRow),
                invoice_payment_tag(invoice_id)));
  return {};
}

Result<void> delete_unconfirmed_payment_rows_and_partners(db::Connection& c,
                                                          const std::string& invoice_id,
                                                          const std::string& keep_id) {
  const std::string tag = invoice_payment_tag(invoice_id);
  // A pending leg of a paying pair goes with its partner: half a pair would
  // be mirrored back (or left dangling) by the transfer repair.
  MORVA_TRY(c.execute(R"(DELETE FROM transactions
      WHERE id <> ?2 AND transfer_link_id IN
            (SELECT transfer_link_id FROM transactions
              WHERE notes = ?1 AND COALESCE(status, 'confirmed') <> 'confirmed' AND id <> ?2
                AND transfer_link_id IS NOT NULL AND transfer_link_id <> ''))",
                      tag, keep_id));
  MORVA_TRY(
      c.execute("DELETE FROM transactions WHERE notes = ?1 AND COALESCE(status, 'confirmed') <> "
                "'confirmed' AND id <> ?2",
                tag, keep_id));
  return {};
}

Result<void> sync_scheduled_invoice_payment(db::Connection& c, const std::string& invoice_id) {
  const std::string tag = invoice_payment_tag(invoice_id);
  struct Invoice {
    int64_t total;
    int64_t paid;
    std::string due_date;
    std::string status;
    std::string card_name;
    std::optional<std::string> linked_account_id;
  };
  // A read that fails for another reason than a missing row changes nothing:
  // only a vanished invoice or card takes its confirmed payments with it.
  auto inv = MORVA_TRY(c.query_opt(
      "SELECT ci.total_cents, " + std::string(kInvoicePaidSql) +
          R"(, ci.due_date, ci.status, k.name, k.linked_account_id
           FROM card_invoices ci JOIN cards k ON k.id = ci.card_id
          WHERE ci.id = ?1)",
      [](const db::Row& r) {
        return Invoice{r.i64(0), r.i64(1), r.text(2), r.text(3), r.text(4), r.opt_text(5)};
      },
      invoice_id));
  if (!inv) {
    MORVA_TRY(c.execute("DELETE FROM transactions WHERE notes = ?1", tag));
    return {};
  }
  if (inv->total <= 0 || inv->status == "paid" || !inv->linked_account_id ||
      inv->linked_account_id->empty() || inv->paid >= inv->total)
    return delete_scheduled_payment_expense(c, invoice_id);
  int64_t remaining = 0;
  if (__builtin_sub_overflow(inv->total, inv->paid, &remaining)) return fail(money::kTooLarge);

  MORVA_TRY(
      c.execute(std::string("DELETE FROM transactions WHERE notes = ?1 AND status = 'pending'") +
                    std::string(kOwnScheduledRow),
                tag));

  auto paid = c.query_opt(
      "SELECT 1 FROM transactions WHERE notes = ?1 AND COALESCE(status, 'pending') = 'confirmed' "
      "LIMIT 1",
      [](const db::Row&) { return true; }, tag);
  if (paid && *paid) return {};

  const std::string& account = *inv->linked_account_id;
  struct Manual {
    std::string id;
    std::string description;
    std::string category;
    std::optional<std::string> category_name;
  };
  // "+type": the account's day leads (a few rows); the type index would walk
  // every expense of the ledger. Newest first: the latest that reads as a
  // payment is taken.
  auto manual = c.query_all(
      R"(SELECT t.id, t.description, t.category, cat.name FROM transactions t
           LEFT JOIN categories cat ON cat.id = t.category
          WHERE t.account_id = ?1 AND +t.type = 'expense' AND t.amount_cents = ?2 AND t.date = ?3
            AND (t.notes IS NULL OR t.notes = '')
          ORDER BY t.created_at DESC)",
      [](const db::Row& r) {
        return Manual{r.text(0), r.text(1), r.text(2), r.opt_text(3)};
      },
      account, remaining, inv->due_date);
  if (manual) {
    for (const auto& m : *manual) {
      if (!reads_as_invoice_payment(m.description, m.category, m.category_name, inv->card_name))
        continue;
      MORVA_TRY(c.execute("UPDATE transactions SET notes = ?1, category = ?2 WHERE id = ?3", tag,
                          kInvoicePaymentCategory, m.id));
      return {};
    }
  }

  MORVA_TRY(c.execute(R"(INSERT INTO transactions
      (id, account_id, type, amount_cents, description, category, date, notes, created_at, status)
      VALUES (?1, ?2, 'expense', ?3, ?4, ?5, ?6, ?7, ?8, 'pending'))",
                      ids::uuid_v4(), account, remaining, "Fatura em aberto " + inv->card_name,
                      kInvoicePaymentCategory, inv->due_date, tag, clock::now_rfc3339()));
  return {};
}

}  // namespace morva::cards
