/*
 * Lists recorded expenses that could be an invoice's payment, and turns a chosen one into that
 * payment by pairing it with an income row in the card's account. Rows are tied to an invoice
 * through tags in their notes: the payment tag marks the bank side, the credit tag the card side.
 * Listing reads only. Reconciling opens a ledger scope, then an immediate transaction, checks the
 * chosen row, clears earlier payment rows, writes the new pair, settles the invoice and recomputes
 * balances before the commit. The reading of the chosen row and the tag test are shared with the
 * linking in payment_transfers.cpp.
 */
#include "commands/invoices/payment_candidates.hpp"

#include "commands/cards/card_account.hpp"
#include "commands/invoice_rules/invoice_rules.hpp"
#include "commands/invoice_rules/invoice_settlement.hpp"
#include "commands/invoices/invoice_payments.hpp"
#include "commands/transactions/ledger.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"

namespace morva::invoices {
namespace {

constexpr size_t kCandidateLimit = 25;

}  // namespace

// Missing notes and notes without the prefix give false, so untagged rows stay eligible. The whole
// text is compared, so this invoice's tag followed by extra characters counts as another
// invoice's.
bool tagged_for_other_invoice(const std::optional<std::string>& notes,
                              const std::string& invoice_id) {
  return notes && notes->starts_with(cards::kInvoicePaymentTag) &&
         *notes != cards::invoice_payment_tag(invoice_id);
}

Result<ChosenTransaction> read_chosen_transaction(db::Connection& c, const std::string& id) {
  return c.query_one(
      "SELECT type, amount_cents, account_id, date, transfer_link_id, notes FROM transactions "
      "WHERE id = ?1",
      [](const db::Row& r) {
        // The values follow both the SELECT order and the member order of ChosenTransaction;
        // change all three together.
        return ChosenTransaction{r.text(0), r.i64(1),      r.text(2),
                                 r.text(3), r.opt_text(4), r.opt_text(5)};
      },
      id);
}

// Rows already tagged for this invoice come first, then those nearest the due date, with the later
// date winning a tie. For a due date of 2024-05-10, an expense of 05-12 precedes one of 05-08
// (both two days away), and one of 05-13 follows them.
Result<std::vector<InvoicePaymentCandidate>> list_invoice_payment_candidates(
    db::Connection& c, std::string invoice_id, std::optional<std::string> account_id,
    std::optional<int64_t> amount_cents) {
  const std::string tag = cards::invoice_payment_tag(invoice_id);
  struct Invoice {
    int64_t total;
    std::string due_date;
  };
  auto inv = MORVA_TRY(c.query_one(
      "SELECT total_cents, due_date FROM card_invoices WHERE id = ?1",
      [](const db::Row& r) {
        return Invoice{r.i64(0), r.text(1)};
      },
      invoice_id));
  // A blank account id leaves the filter null, which switches off the account condition in the
  // query. A non-blank one is compared as given, without trimming.
  std::optional<std::string> account_filter;
  if (account_id && account_id->find_first_not_of(" \t\n\r\f\v") != std::string::npos)
    account_filter = account_id;
  // The sign is dropped because the query compares with positive expense amounts: -12500 looks for
  // 12500. The total stands in only for an absent amount; an explicit 0 stays 0.
  const int64_t amount = MORVA_TRY(money::checked_abs_cents(amount_cents.value_or(inv.total)));
  // LIKE ignores letter case and reads "_" as any character, so notes that
  // merely look like another invoice's tag are left out as well.
  return c.query_all(
      R"(SELECT t.id, t.account_id, a.name, t.amount_cents, t.date, t.description, t.category,
                COALESCE(t.status, 'confirmed')
           FROM transactions t LEFT JOIN accounts a ON a.id = t.account_id
          WHERE t.type = 'expense' AND t.amount_cents = ?2
            AND (?3 IS NULL OR t.account_id = ?3)
            AND (t.notes IS NULL OR t.notes = '' OR t.notes = ?1
                 OR t.notes NOT LIKE 'CARD_INVOICE_PAYMENT:%')
          ORDER BY CASE WHEN t.notes = ?1 THEN 0 ELSE 1 END,
                   abs(julianday(t.date) - julianday(?4)), t.date DESC, t.created_at DESC
          LIMIT ?5)",
      [](const db::Row& r) {
        // The account name is optional because of the LEFT JOIN: an expense whose account row is
        // gone is still listed.
        return InvoicePaymentCandidate{r.text(0), r.text(1), r.opt_text(2), r.i64(3),
                                       r.text(4), r.text(5), r.text(6),     r.opt_text(7)};
      },
      tag, amount, account_filter, inv.due_date, int64_t(kCandidateLimit));
}

Result<void> reconcile_invoice_payment_transaction(db::Connection& c, std::string invoice_id,
                                                   std::string transaction_id) {
  const std::string tag = cards::invoice_payment_tag(invoice_id);
  const std::string credit_tag = cards::invoice_credit_tag(invoice_id);
  auto scope = MORVA_TRY(transactions::LedgerScope::begin(c));
  auto unit = MORVA_TRY(db::Transaction::begin_immediate(c));

  struct Invoice {
    std::string card_id;
    std::string card_name;
    std::optional<std::string> credit_account_id;
  };
  // The inner join makes an invoice without its card fail here, before anything is written.
  auto inv = MORVA_TRY(c.query_one(
      R"(SELECT c.id, c.name, c.credit_account_id
           FROM card_invoices ci JOIN cards c ON c.id = ci.card_id WHERE ci.id = ?1)",
      [](const db::Row& r) {
        return Invoice{r.text(0), r.text(1), r.opt_text(2)};
      },
      invoice_id));
  // With no account stored on the card, an active credit account of the same name is tried;
  // finding none is not an error, since one is ensured further down.
  std::optional<std::string> card_account = inv.credit_account_id;
  if (!card_account)
    card_account = MORVA_TRY(c.query_opt(
        "SELECT id FROM accounts WHERE name = ?1 AND type IN ('credit_card', 'credit') AND "
        "is_active = 1 LIMIT 1",
        [](const db::Row& r) { return r.text(0); }, inv.card_name));

  auto tx = MORVA_TRY(read_chosen_transaction(c, transaction_id));
  // Both refusals come before the first write. Income alone is refused by type, so a transfer row
  // passes and is turned back into an expense by the update below.
  if (tx.type == "income") return fail(kChosenMustBeExpense);
  if (tagged_for_other_invoice(tx.notes, invoice_id)) return fail(kLinkedToOtherInvoice);
  // The credit row is what counts as paid on the invoice, so it always has
  // an account to stand in: the card's own when no other is named.
  if (!card_account)
    card_account = MORVA_TRY(cards::ensure_card_account(c, inv.card_id, inv.card_name));

  const std::string now = clock::now_rfc3339();
  // The chosen expense becomes the invoice's only payment: unconfirmed
  // payment rows go, confirmed ones lose their tag, earlier credits go.
  MORVA_CHECK(cards::delete_unconfirmed_payment_rows_and_partners(c, invoice_id, transaction_id));
  // These rows stay as ordinary expenses, so the money that left the bank is still recorded;
  // without the tag and link they no longer belong to the invoice.
  MORVA_TRY(c.execute(R"(UPDATE transactions
      SET notes = NULL, transfer_link_id = NULL, transfer_role = NULL,
          transfer_destination_account_id = NULL
      WHERE notes = ?1 AND id <> ?2)",
                      tag, transaction_id));
  // Paid credits are summed per invoice, so an old credit left here would count twice: 20000 kept
  // plus 20000 new would read as 40000.
  MORVA_TRY(c.execute("DELETE FROM transactions WHERE notes = ?1 AND id <> ?2", credit_tag,
                      transaction_id));
  // The row's former partner would otherwise be left as half of a pair, since the chosen row gets
  // a new link below.
  if (tx.link)
    MORVA_TRY(c.execute("DELETE FROM transactions WHERE transfer_link_id = ?1 AND id <> ?2",
                        *tx.link, transaction_id));

  const std::string link = ids::uuid_v4();
  // Amount, account, date and description stay as recorded. The credit below copies the amount and
  // date, so both sides of the pair agree.
  MORVA_TRY(c.execute(R"(UPDATE transactions
      SET type = 'expense', notes = ?2, category = 'Pagamento Cartão', status = 'confirmed',
          transfer_link_id = ?3, transfer_role = 'out', transfer_destination_account_id = ?4
      WHERE id = ?1)",
                      transaction_id, tag, link, *card_account));
  // Money in for the card account, as every other flow's credit is.
  MORVA_TRY(c.execute(R"(INSERT INTO transactions
      (id, account_id, type, amount_cents, description, category, date, notes, created_at,
       status, transfer_link_id, transfer_role, transfer_destination_account_id)
      VALUES (?1, ?2, 'income', ?3, ?4, 'Cartao de Credito', ?5, ?6, ?7, 'confirmed', ?8,
              'in', ?9))",
                      ids::uuid_v4(), *card_account, tx.amount, "Pagamento fatura " + inv.card_name,
                      tx.date, credit_tag, now, link, tx.account_id));
  // Runs after the credit is inserted so that this payment counts towards covering the invoice.
  MORVA_TRY(cards::settle_invoice_if_covered(c, invoice_id, now));
  // Recomputed inside the transaction, so the balances and the rows they derive from are committed
  // together.
  MORVA_CHECK(scope.recompute());
  return unit.commit();
}

}  // namespace morva::invoices
