/*
 * Records an invoice payment as two linked transfer rows, one leaving a bank account and one
 * entering the card's account. Either both rows are inserted, or an expense already recorded
 * becomes the sending row and gets a partner. The command functions lock the application state and
 * run a body on its connection; the body opens a ledger scope and an immediate transaction,
 * validates, clears stale rows, writes the pair, settles the invoice, recomputes balances and
 * commits. Trace lines gather in memory meanwhile and are written once the lock is released.
 */
#include "commands/invoices/payment_transfers.hpp"

#include <cstdio>
#include <mutex>

#include "commands/cards/card_account.hpp"
#include "commands/invoice_rules/invoice_rules.hpp"
#include "commands/invoice_rules/invoice_settlement.hpp"
#include "commands/invoices/invoice_payments.hpp"
#include "commands/invoices/payment_candidates.hpp"
#include "commands/transactions/ledger.hpp"
#include "commands/transactions/rules.hpp"
#include "dispatch/dispatcher.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"

namespace morva::invoices {
namespace {

constexpr const char* kTransferCategory = "Pagamento de Fatura";
// Shared by the blank tests and the trimming, so both agree on what blank means. Just these ASCII
// characters count; a non-breaking space does not.
constexpr const char* kBlanks = " \t\n\r\f\v";

std::string invoice_payment_description(const std::string& card_name) {
  return "Pagamento fatura " + card_name;
}

// The step's name before the underlying error, as the traces read.
Error step_error(const char* step, const Error& e) {
  // Copying the error first keeps whatever else it carries; the text alone changes, so "database
  // is locked" under "BEGIN:" becomes "BEGIN: database is locked".
  Error out = e;
  out.text = std::string(step) + " " + e.text;
  return out;
}
// A statement expression, a GNU extension: it yields the step's value, or returns from the
// enclosing function with the prefixed error. That function must therefore return a Result. The
// expression is evaluated once.
#define MORVA_STEP(step, expr)                                                 \
  ({                                                                           \
    auto _morva_s = (expr);                                                    \
    if (!_morva_s) return std::unexpected(step_error(step, _morva_s.error())); \
    std::move(_morva_s).value();                                               \
  })

struct InvoiceCard {
  std::string card_id;
  std::string card_name;
  // May be null or blank; pick_card_account_id treats both as no stored account.
  std::optional<std::string> card_account_id;
};

Result<InvoiceCard> read_invoice_card(db::Connection& c, const std::string& invoice_id) {
  auto r = c.query_one(
      R"(SELECT c.id, c.name, c.credit_card_account_id
           FROM card_invoices ci JOIN cards c ON c.id = ci.card_id WHERE ci.id = ?1)",
      [](const db::Row& r) {
        return InvoiceCard{r.text(0), r.text(1), r.opt_text(2)};
      },
      invoice_id);
  // The prefix also covers an invoice whose card is gone, as the join then gives no row, and any
  // other failure of the query.
  if (!r) return std::unexpected(step_error("invoice not found:", r.error()));
  return r;
}

// Accepts 1 up to and including money::kMaxCents; zero and negative amounts get the payment
// message, larger ones the general money message.
Result<void> check_amount(int64_t amount_cents) {
  if (amount_cents <= 0) return fail(kPaymentNotPositive);
  if (amount_cents > money::kMaxCents) return fail(money::kTooLarge);
  return {};
}

// A single candidate is tested. If the caller names an inactive account, the card's stored one is
// not tried in its place: the choice goes straight to ensure_card_account, which may have to make
// an account, so call this inside the unit of work.
Result<std::string> choose_card_account(db::Connection& c, const InvoiceCard& card,
                                        const std::optional<std::string>& credit_account_id) {
  auto candidate = pick_card_account_id(credit_account_id, card.card_account_id);
  if (candidate && is_active_credit_account(c, *candidate)) return *candidate;
  return cards::ensure_card_account(c, card.card_id, card.card_name);
}

AppState* shared_state(dispatch::CommandContext& ctx) {
  return ctx.state;
}

}  // namespace

std::optional<std::string> pick_card_account_id(const std::optional<std::string>& credit_account_id,
                                                const std::optional<std::string>& stored) {
  if (credit_account_id) {
    // For " acc-1 " the first non-blank is at 1 and the last at 5, so five characters, "acc-1",
    // are kept. An all-blank id falls through to the stored account.
    auto first = credit_account_id->find_first_not_of(kBlanks);
    if (first != std::string::npos) {
      auto last = credit_account_id->find_last_not_of(kBlanks);
      return credit_account_id->substr(first, last - first + 1);
    }
  }
  if (stored && stored->find_first_not_of(kBlanks) != std::string::npos) return stored;
  return std::nullopt;
}

void TraceLines::add(std::string line) {
  text_ += line;
  text_ += '\n';
}

// Everything goes out in one write, and its outcome is ignored, so a failing standard error never
// changes the command's answer.
void TraceLines::write() const {
  if (text_.empty()) return;
  std::fwrite(text_.data(), 1, text_.size(), stderr);
  std::fflush(stderr);
}

// Confirmed payments made earlier are left alone, so partial payments add up: 30000 and later
// 20000 give credits of 50000. Any early return leaves before the commit.
Result<CreateInvoicePaymentResult> pay_invoice_by_transfer(
    db::Connection& c, const std::string& invoice_id, const std::string& account_id,
    const std::optional<std::string>& credit_account_id, int64_t amount_cents,
    const std::string& date, TraceLines& trace) {
  // Added before anything can fail, so a refused payment still leaves a trace of what was asked.
  trace.add("[create_invoice_payment] invoice=" + invoice_id + " account=" + account_id +
            " amount=" + std::to_string(amount_cents) + " date=" + date);
  auto scope = MORVA_TRY(transactions::LedgerScope::begin(c));
  auto unit = MORVA_STEP("BEGIN:", db::Transaction::begin_immediate(c));
  // The checks run from here in a fixed order, which decides the error reported when several
  // apply: a missing invoice wins over a bad amount, and that over a bad date or source account.
  const auto card = MORVA_TRY(read_invoice_card(c, invoice_id));
  MORVA_CHECK(check_amount(amount_cents));
  const std::string day = MORVA_TRY(transactions::checked_written_date(date));
  if (!is_active_bank_account(c, account_id)) return fail(kSourceNotBankAccount);
  // Comes last among the checks because it may create an account, which a refused payment has no
  // use for.
  const std::string card_account = MORVA_TRY(choose_card_account(c, card, credit_account_id));

  CreateInvoicePaymentResult out;
  // Both rows store this id as their transfer_link_id; that is what makes them a pair.
  out.transfer_group = ids::uuid_v4();
  const std::string now = clock::now_rfc3339();
  const std::string description = invoice_payment_description(card.card_name);
  out.tx_out_id = ids::uuid_v4();
  out.tx_in_id = ids::uuid_v4();

  // Clears the invoice's unconfirmed payment rows first, so a scheduled debit does not remain
  // beside the real payment.
  MORVA_STEP("DELETE stale scheduled debit:",
             cards::delete_unconfirmed_payment_rows_and_partners(c, invoice_id));
  // One statement serves both rows. The amount is positive in each and the direction lies in
  // transfer_role; the account (?2) and the counterpart account (?11) swap places between the two
  // calls, and ?7 carries the payment tag on the sending row and the credit tag on the receiving
  // one.
  constexpr std::string_view kInsertLeg = R"(INSERT INTO transactions
      (id, account_id, type, amount_cents, description, category, date, notes, created_at,
       status, transfer_link_id, transfer_role, transfer_destination_account_id, transfer_kind)
      VALUES (?1, ?2, 'transfer', ?3, ?4, ?5, ?6, ?7, ?8, 'confirmed', ?9, ?10, ?11,
              'invoice_payment'))";
  MORVA_STEP("INSERT out tx:",
             c.execute(kInsertLeg, out.tx_out_id, account_id, amount_cents, description,
                       kTransferCategory, day, cards::invoice_payment_tag(invoice_id), now,
                       out.transfer_group, "out", card_account));
  trace.add("[create_invoice_payment] out tx created id=" + out.tx_out_id);
  MORVA_STEP("INSERT in tx:",
             c.execute(kInsertLeg, out.tx_in_id, card_account, amount_cents, description,
                       kTransferCategory, day, cards::invoice_credit_tag(invoice_id), now,
                       out.transfer_group, "in", account_id));
  trace.add("[create_invoice_payment] in tx created id=" + out.tx_in_id);
  // Must follow the receiving row, whose credit is part of what covers the invoice.
  MORVA_STEP("UPDATE invoice:", cards::settle_invoice_if_covered(c, invoice_id, now));
  MORVA_CHECK(scope.recompute());
  MORVA_STEP("COMMIT:", unit.commit());
  // Added only once the commit has succeeded; a trace without this line belongs to a payment that
  // was not confirmed as stored.
  trace.add("[create_invoice_payment] COMMIT OK group=" + out.transfer_group);
  return out;
}

// Linking a row again to the same invoice is allowed: its own tag passes the check, its old
// partner is deleted by the old link, and a fresh pair replaces it, so the credit is not doubled.
Result<LinkInvoicePaymentResult> link_expense_to_invoice(
    db::Connection& c, const std::string& transaction_id, const std::string& invoice_id,
    const std::optional<std::string>& credit_account_id, TraceLines& trace) {
  trace.add("[link_invoice_payment] tx=" + transaction_id + " invoice=" + invoice_id);
  auto scope = MORVA_TRY(transactions::LedgerScope::begin(c));
  auto unit = MORVA_STEP("BEGIN:", db::Transaction::begin_immediate(c));
  const auto tx = MORVA_STEP("transaction not found:", read_chosen_transaction(c, transaction_id));
  if (tx.type == "income") return fail(kChosenMustBeExpense);
  const auto card = MORVA_TRY(read_invoice_card(c, invoice_id));
  // The source account comes from the recorded row rather than from the caller, so it is tested
  // here for the first time.
  if (!is_active_bank_account(c, tx.account_id)) return fail(kChosenNotInBankAccount);
  const std::string card_account = MORVA_TRY(choose_card_account(c, card, credit_account_id));

  LinkInvoicePaymentResult out;
  out.transfer_group = ids::uuid_v4();
  const std::string now = clock::now_rfc3339();
  const std::string description = invoice_payment_description(card.card_name);
  const std::string credit_tag = cards::invoice_credit_tag(invoice_id);
  out.paired_tx_id = ids::uuid_v4();
  // Has to precede the update below, which overwrites the notes and with them the other invoice's
  // tag.
  if (tagged_for_other_invoice(tx.notes, invoice_id)) return fail(kLinkedToOtherInvoice);

  // The chosen row is named because it may itself be an unconfirmed payment row of this invoice,
  // and it must survive to be updated.
  MORVA_STEP("DELETE stale scheduled debit:",
             cards::delete_unconfirmed_payment_rows_and_partners(c, invoice_id, transaction_id));
  // Uses the link read at the start. Once the row has its new group, the former partner would have
  // no counterpart left.
  if (tx.link)
    MORVA_STEP("DELETE previous transfer pair:",
               c.execute("DELETE FROM transactions WHERE transfer_link_id = ?1 AND id <> ?2",
                         *tx.link, transaction_id));
  // Only receiving rows left without their sending row: another payment's
  // pair stays whole.
  MORVA_STEP("DELETE orphan IN legs:", c.execute(R"(DELETE FROM transactions
      WHERE notes = ?1 AND transfer_role = 'in' AND type = 'transfer' AND id <> ?2
        AND (transfer_link_id IS NULL OR transfer_link_id = ''
             OR NOT EXISTS (SELECT 1 FROM transactions o
                             WHERE o.transfer_link_id = transactions.transfer_link_id
                               AND o.id <> transactions.id)))",
                                                 credit_tag, transaction_id));
  // Amount, account and date are not touched, so the values read earlier remain right for the
  // partner row. The description and category are replaced, and a row still pending becomes
  // confirmed.
  MORVA_STEP("UPDATE tx:",
             c.execute(R"(UPDATE transactions
      SET type = 'transfer', description = ?2, category = ?3, notes = ?4, status = 'confirmed',
          transfer_link_id = ?5, transfer_role = 'out', transfer_destination_account_id = ?6,
          transfer_kind = 'invoice_payment'
      WHERE id = ?1)",
                       transaction_id, description, kTransferCategory,
                       cards::invoice_payment_tag(invoice_id), out.transfer_group, card_account));
  trace.add("[link_invoice_payment] existing tx mutated");
  // Selecting from the row just updated copies its recurrence columns without reading them into
  // the program. The other values are bound, with the accounts reversed: the card account
  // receives, and the expense's account is the counterpart.
  MORVA_STEP(
      "INSERT paired:",
      // The receiving row mirrors the series a linked row belongs to, as
      // the transfer repair would make it.
      c.execute(R"(INSERT INTO transactions
      (id, account_id, type, amount_cents, description, category, date, notes, created_at,
       status, transfer_link_id, transfer_role, transfer_destination_account_id, transfer_kind,
       recurrence_type, recurrence_interval, recurrence_count, recurrence_current,
       recurrence_group_id)
      SELECT ?1, ?2, 'transfer', ?3, ?4, ?5, ?6, ?7, ?8, 'confirmed', ?9, 'in', ?10,
             'invoice_payment', recurrence_type, recurrence_interval, recurrence_count,
             recurrence_current, recurrence_group_id
        FROM transactions WHERE id = ?11)",
                out.paired_tx_id, card_account, tx.amount, description, kTransferCategory, tx.date,
                credit_tag, now, out.transfer_group, tx.account_id, transaction_id));
  MORVA_STEP("UPDATE invoice:", cards::settle_invoice_if_covered(c, invoice_id, now));
  // Balances are recomputed after the last change to the rows and before the commit, so a failure
  // here keeps the whole link from being committed.
  MORVA_CHECK(scope.recompute());
  MORVA_STEP("COMMIT:", unit.commit());
  trace.add("[link_invoice_payment] COMMIT OK group=" + out.transfer_group);
  return out;
}

Result<CreateInvoicePaymentResult> create_invoice_payment(
    dispatch::CommandContext& ctx, std::string invoice_id, std::string account_id,
    std::optional<std::string> credit_account_id, int64_t amount_cents, std::string date) {
  AppState* state = shared_state(ctx);
  // Tested before locking, since the mutex itself lives in the state.
  if (!state) return fail("application state unavailable");
  TraceLines trace;
  // The lambda bounds the lock: it is released when the body returns, before the trace is written.
  // Moving the write inside would make other users of the connection wait on standard error.
  auto paid = [&] {
    std::lock_guard lock(state->mutex);
    return pay_invoice_by_transfer(state->connection, invoice_id, account_id, credit_account_id,
                                   amount_cents, date, trace);
  }();
  trace.write();
  return paid;
}

Result<LinkInvoicePaymentResult> link_invoice_payment(
    dispatch::CommandContext& ctx, std::string transaction_id, std::string invoice_id,
    std::optional<std::string> credit_account_id) {
  AppState* state = shared_state(ctx);
  if (!state) return fail("application state unavailable");
  TraceLines trace;
  auto linked = [&] {
    std::lock_guard lock(state->mutex);
    return link_expense_to_invoice(state->connection, transaction_id, invoice_id, credit_account_id,
                                   trace);
  }();
  // Runs for failures too, so the lines gathered up to the failing step are still written.
  trace.write();
  return linked;
}

}  // namespace morva::invoices
