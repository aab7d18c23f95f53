/*
 * Edits or deletes a card purchase, either one row or the rows of its installment group that the
 * scope picks. Both commands read the row first, change the rows inside a transaction, and
 * recompute the totals of the invoices that lost or gained rows before they commit; the card
 * housekeeping runs only afterwards. An edit can also move rows to the invoice of a target month,
 * with later installments following month by month. Deleting the latest occurrence of a recurring
 * series also stops the series.
 */
#include "commands/cards/card_purchase_edit.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "commands/cards/card_purchases.hpp"
#include "commands/cards/card_refresh.hpp"
#include "commands/invoice_rules/invoice_rules.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"
#include "support/money.hpp"

namespace morva::cards {
namespace {

// An edit writes "reconciled" only when asked for exactly that.
std::string edited_status(const std::optional<std::string>& status) {
  return status && *status == "reconciled" ? "reconciled" : "pending";
}

// The first day of the target month when one of "YYYY-MM" length is given;
// any other length is no target at all.
Result<std::optional<dates::Date>> target_date(const std::optional<std::string>& month) {
  if (!month || month->size() != 7) return std::optional<dates::Date>();
  // Seven characters that do not read as a month fail the edit instead of being ignored.
  auto d = MORVA_TRY(dates::parse(*month + "-01"));
  return std::optional<dates::Date>(d);
}

// `d` moved by `months`; `d` itself when the move leaves the calendar.
dates::Date shift_or_keep(const dates::Date& d, int64_t months) {
  // Months are counted from year 0: 2025-11 is 2025 * 12 + 10 = 24310, and 3 more give 24313,
  // which falls in year 2026.
  int64_t total = int64_t(int(d.year())) * 12 + (unsigned(d.month()) - 1) + months;
  // Integer division rounds toward zero, so negative totals are rounded down by hand: -1 is
  // December of year -1, and -((1 + 11) / 12) gives -1 where -1 / 12 would give 0.
  int64_t year = total >= 0 ? total / 12 : -((-total + 11) / 12);
  if (year < int(std::chrono::year::min()) || year > int(std::chrono::year::max())) return d;
  return dates::add_months(d, months);
}

// Invoices in the order first met, each once.
class TouchedInvoices {
 public:
  // A row without an invoice adds nothing, so callers can pass the old and the new invoice
  // unchecked.
  void add(const std::optional<std::string>& id) {
    if (id && std::find(ids_.begin(), ids_.end(), *id) == ids_.end()) ids_.push_back(*id);
  }
  Result<void> recompute(db::Connection& c) const {
    for (const auto& id : ids_) MORVA_CHECK(recompute_invoice_totals(c, id));
    return {};
  }

 private:
  std::vector<std::string> ids_;
};

struct EditedRow {
  std::string card_id;
  std::optional<std::string> group_id;
  int32_t installment_current;
  int32_t installment_total;
  std::optional<std::string> invoice_id;
};

struct GroupRow {
  std::string id;
  int32_t installment_current;
  std::optional<std::string> invoice_id;
};

// Rebuilds the text with its position: "Mercado" with 3 of 10 gives "Mercado 3/10". The suffix
// goes after the base as it is, so the base has to come without one.
std::string group_row_description(const std::string& base, int32_t current, int32_t total) {
  if (total <= 1) return base;
  return base + " " + std::to_string(current) + "/" + std::to_string(total);
}

Result<void> edit_single_row(db::Connection& c, const UpdateCardTransactionInput& in,
                             const EditedRow& row, const std::optional<dates::Date>& target,
                             const std::string& status, TouchedInvoices& touched) {
  std::optional<std::string> new_invoice = row.invoice_id;
  if (target) {
    new_invoice = MORVA_TRY(
        find_or_create_invoice(c, row.card_id, dates::format_month(*target), clock::now_rfc3339()));
  }
  MORVA_TRY(c.execute(R"(UPDATE card_transactions
      SET description=?1, category=?2, amount_cents=?3, date=?4, notes=?5, status=?6,
          invoice_id=?7
      WHERE id=?8)",
                      in.description, in.category, in.amount_cents, in.date, in.notes, status,
                      new_invoice, in.id));
  touched.add(row.invoice_id);
  touched.add(new_invoice);
  return {};
}

// Writes the same category, amount, notes and status to each selected row, while the description
// gets the row's own number. The dates are left alone. The edited row must have a group, since
// group_id is read unchecked.
Result<void> edit_group_rows(db::Connection& c, const UpdateCardTransactionInput& in,
                             const EditedRow& edited, const std::optional<dates::Date>& target,
                             const std::string& status, TouchedInvoices& touched) {
  const bool future = in.scope == "future";
  auto map = [](const db::Row& r) { return GroupRow{r.text(0), r.i32(1), r.opt_text(2)}; };
  // Every affected row is read before the first one changes.
  auto rows = future ? c.query_all(R"(SELECT id, installment_current, invoice_id
                                        FROM card_transactions
                                       WHERE installment_group_id = ?1 AND installment_current >= ?2
                                       ORDER BY installment_current)",
                                   map, *edited.group_id, edited.installment_current)
                     : c.query_all(R"(SELECT id, installment_current, invoice_id
                                        FROM card_transactions WHERE installment_group_id = ?1
                                       ORDER BY installment_current)",
                                   map, *edited.group_id);
  if (!rows) return fail(rows.error());

  // Anticipating applies to the "future" scope only; it puts the selected installments together in
  // the target month's invoice.
  const bool anticipate = future && in.anticipate_installments.value_or(false);
  for (const auto& row : *rows) {
    std::optional<std::string> new_invoice = row.invoice_id;
    if (target) {
      // The target month is the edited row's. With installment 3 moved to 2025-01, installment 5
      // has offset 2 and goes to 2025-03, and under "all" installment 1 has offset -2 and goes to
      // 2024-11.
      const int64_t offset = int64_t(row.installment_current) - edited.installment_current;
      const dates::Date month = anticipate ? *target : shift_or_keep(*target, offset);
      new_invoice = MORVA_TRY(find_or_create_invoice(c, edited.card_id, dates::format_month(month),
                                                     clock::now_rfc3339()));
    }
    MORVA_TRY(c.execute(
        R"(UPDATE card_transactions
        SET description=?1, category=?2, amount_cents=?3, notes=?4, status=?5, invoice_id=?6
        WHERE id=?7)",
        group_row_description(in.description, row.installment_current, edited.installment_total),
        in.category, in.amount_cents, in.notes, status, new_invoice, row.id));
    touched.add(row.invoice_id);
    touched.add(new_invoice);
  }
  return {};
}

}  // namespace

Result<void> update_card_transaction(db::Connection& c, UpdateCardTransactionInput input) {
  // Called for its failure only: the result is dropped and the amount is stored with its sign.
  MORVA_TRY(money::checked_abs_cents(input.amount_cents));
  auto edited = MORVA_TRY(c.query_one(
      R"(SELECT card_id, installment_group_id, installment_current, installment_total, invoice_id
           FROM card_transactions WHERE id = ?1)",
      [](const db::Row& r) {
        return EditedRow{r.text(0), r.opt_text(1), r.i32(2), r.i32(3), r.opt_text(4)};
      },
      input.id));
  auto target = MORVA_TRY(target_date(input.target_invoice_month));
  const std::string status = edited_status(input.status);
  // A group scope on a row without a group, or any other scope text, edits just this row.
  const bool group_scope = edited.group_id && (input.scope == "all" || input.scope == "future");
  // Only the single scope writes the date.
  if (!group_scope) MORVA_CHECK(check_purchase_date(input.date));

  // The rows and every invoice they left or joined change together.
  auto tx = MORVA_TRY(db::Transaction::begin(c));
  TouchedInvoices touched;
  if (group_scope)
    MORVA_CHECK(edit_group_rows(c, input, edited, target, status, touched));
  else
    MORVA_CHECK(edit_single_row(c, input, edited, target, status, touched));
  // Runs once the rows are moved, so an invoice touched by several of them is recomputed a single
  // time.
  MORVA_CHECK(touched.recompute(c));
  MORVA_CHECK(tx.commit());
  return refresh_card_state(c);
}

Result<void> delete_card_transaction_scope(db::Connection& c, std::string id, std::string scope) {
  struct Picked {
    std::optional<std::string> invoice_id;
    std::optional<std::string> group_id;
    int32_t installment_current;
    int64_t recurrence_months;
    std::string date;
  };
  auto row = MORVA_TRY(c.query_one(
      R"(SELECT invoice_id, installment_group_id, installment_current,
                COALESCE(recurrence_months, 0), date
           FROM card_transactions WHERE id = ?1)",
      [](const db::Row& r) {
        return Picked{r.opt_text(0), r.opt_text(1), r.i32(2), r.i64(3), r.text(4)};
      },
      id));
  // Rows of an installment plan share a group too; a positive recurrence_months is what marks a
  // recurring series.
  const bool recurring = row.group_id && row.recurrence_months > 0;
  auto text_of = [](const db::Row& r) { return r.text(0); };
  // MAX over no rows still yields one row holding null, so the look-up also works after the whole
  // group is gone. Call it only when the row has a group.
  auto max_date = [&]() {
    return c.query_one(
        "SELECT MAX(date) FROM card_transactions WHERE installment_group_id = ?1",
        [](const db::Row& r) { return r.opt_text(0); }, *row.group_id);
  };

  auto tx = MORVA_TRY(db::Transaction::begin(c));
  std::optional<std::string> latest_before;
  if (recurring) latest_before = MORVA_TRY(max_date());

  // Filled in each branch before the rows are deleted, because afterwards nothing tells which
  // invoices held them.
  std::vector<std::string> invoices;
  if (scope == "future" && recurring) {
    // Every occurrence of a series is installment 1 of 1: "from this one
    // on" goes by date, keeping the occurrences before it.
    invoices = MORVA_TRY(c.query_all(R"(SELECT DISTINCT invoice_id FROM card_transactions
        WHERE installment_group_id = ?1 AND date >= ?2 AND invoice_id IS NOT NULL)",
                                     text_of, *row.group_id, row.date));
    MORVA_TRY(
        c.execute("DELETE FROM card_transactions WHERE installment_group_id = ?1 AND date >= ?2",
                  *row.group_id, row.date));
  } else if (scope == "future" && row.group_id) {
    // A plan goes by number: from installment 3 of 5 on, rows 3, 4 and 5 are removed, whatever
    // their dates.
    invoices = MORVA_TRY(c.query_all(R"(SELECT DISTINCT invoice_id FROM card_transactions
        WHERE installment_group_id = ?1 AND installment_current >= ?2 AND invoice_id IS NOT NULL)",
                                     text_of, *row.group_id, row.installment_current));
    MORVA_TRY(
        c.execute("DELETE FROM card_transactions WHERE installment_group_id = ?1 AND "
                  "installment_current >= ?2",
                  *row.group_id, row.installment_current));
  } else if (scope == "all" && row.group_id) {
    invoices = MORVA_TRY(c.query_all(R"(SELECT DISTINCT invoice_id FROM card_transactions
        WHERE installment_group_id = ?1 AND invoice_id IS NOT NULL)",
                                     text_of, *row.group_id));
    MORVA_TRY(
        c.execute("DELETE FROM card_transactions WHERE installment_group_id = ?1", *row.group_id));
  } else {
    if (row.invoice_id) invoices.push_back(*row.invoice_id);
    MORVA_TRY(c.execute("DELETE FROM card_transactions WHERE id = ?1", id));
  }

  if (recurring) {
    // The housekeeping continues a series from its latest occurrence; once
    // the user removed that one, continuing would bring it back.
    auto latest_after = MORVA_TRY(max_date());
    // With occurrences on 2025-01-10, 2025-02-10 and 2025-03-10, deleting the March one leaves an
    // earlier maximum and ends the series, while deleting only February's keeps the maximum and
    // the series runs on. An emptied group has no maximum and no row left to update.
    if (latest_after && latest_before && *latest_after < *latest_before) {
      MORVA_TRY(c.execute(
          "UPDATE card_transactions SET recurrence_months = 0 WHERE installment_group_id = ?1",
          *row.group_id));
    }
  }

  for (const auto& invoice : invoices) MORVA_CHECK(recompute_invoice_totals(c, invoice));
  MORVA_CHECK(tx.commit());
  return refresh_card_state(c);
}

}  // namespace morva::cards
