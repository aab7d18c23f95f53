#include "commands/cards/card_purchases.hpp"

#include <algorithm>
#include <chrono>

#include "commands/cards/card_refresh.hpp"
#include "commands/invoice_rules/invoice_rules.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"

namespace morva::cards {
namespace {

// One row that create_card_transaction will write.
struct InstallmentPlanItem {
  std::string date;
  std::string invoice_month;
  int32_t installment;
  int64_t amount_cents;
};

std::string row_status(const std::optional<std::string>& status) {
  return status && *status == "reconciled" ? "reconciled" : "pending";
}

// A single row's invoice month is stored as given, so only a real "YYYY-MM"
// is taken: any other text would file the purchase in an invoice that no
// month shows.
Result<std::string> stored_target_month(const std::string& month) {
  if (!dates::is_month(month)) return fail(kBadInvoiceMonth);
  return month;
}

// The "YYYY-MM" part of a purchase date, when it is a real month.
Result<std::string> month_of_date(const std::string& date) {
  std::string month = date.substr(0, 7);
  if (!dates::is_month(month)) return fail(kBadPurchaseDate);
  return month;
}

// The invoice month of a single row: the target month as given, else the
// month of its date.
Result<std::string> single_row_month(const CreateCardTransactionInput& in) {
  if (in.target_invoice_month) return stored_target_month(*in.target_invoice_month);
  return month_of_date(in.date);
}

// `d` moved by `months` calendar months (day kept, or the month's last day);
// nullopt beyond the calendar's years.
std::optional<dates::Date> shift_months(const dates::Date& d, int64_t months) {
  int64_t total = int64_t(int(d.year())) * 12 + (unsigned(d.month()) - 1) + months;
  int64_t year = total >= 0 ? total / 12 : -((-total + 11) / 12);
  if (year < int(std::chrono::year::min()) || year > int(std::chrono::year::max()))
    return std::nullopt;
  return dates::add_months(d, months);
}

// The rows of a plan of N >= 2 installments, from installment c up to N.
// The remainder of the division goes to installment 1, so a plan entered from
// a later installment carries none of it.
Result<std::vector<InstallmentPlanItem>> build_installment_plan(
    const CreateCardTransactionInput& in) {
  const int64_t first = in.installment_current;
  const int64_t total = in.installment_total;
  // Below 1 the plan would repeat the first installment's remainder and run
  // past the purchase; above the total it is simply empty.
  if (first < 1) return fail(kBadFirstInstallment);
  if (total > kMaxInstallments || total - first + 1 > kMaxInstallments)
    return fail(kTooManyInstallments);

  auto start = MORVA_TRY(dates::parse(in.date));
  auto date_month = MORVA_TRY(month_of_date(in.date));
  auto first_month = MORVA_TRY(dates::parse(in.target_invoice_month.value_or(date_month) + "-01"));

  const int64_t q = in.amount_cents / total;
  const int64_t r = in.amount_cents - q * total;
  std::vector<InstallmentPlanItem> items;
  for (int64_t k = first; k <= total; ++k) {
    const int64_t offset = k - first;
    items.push_back(InstallmentPlanItem{
        .date = dates::format(shift_months(start, offset).value_or(start)),
        .invoice_month =
            dates::format_month(shift_months(first_month, offset).value_or(first_month)),
        .installment = int32_t(k),
        .amount_cents = k == 1 ? q + r : q,
    });
  }
  return items;
}

void remember(std::vector<std::string>& invoices, const std::string& id) {
  if (std::find(invoices.begin(), invoices.end(), id) == invoices.end()) invoices.push_back(id);
}

// Each invoice a call touched is re-totalled once, after all its rows.
Result<void> recompute_all(db::Connection& c, const std::vector<std::string>& invoices) {
  for (const auto& id : invoices) MORVA_CHECK(recompute_invoice_totals(c, id));
  return {};
}

constexpr std::string_view kCardRowColumns =
    "id, card_id, invoice_id, description, category, amount_cents, date, installment_current, "
    "installment_total, fitid, notes, status, created_at, installment_group_id";

}  // namespace

Result<void> check_purchase_date(const std::string& date) {
  if (!dates::is_calendar_day(date)) return fail(kBadPurchaseDate);
  return {};
}

CardTransaction map_card_transaction_row(const db::Row& r) {
  return CardTransaction{
      .id = r.text(0),
      .card_id = r.text(1),
      .invoice_id = r.opt_text(2),
      .description = r.text(3),
      .category = r.text(4),
      .amount_cents = r.i64(5),
      .date = r.text(6),
      .installment_current = r.i32(7),
      .installment_total = r.i32(8),
      .installment_group_id = r.opt_text(13),
      .fitid = r.opt_text(9),
      .notes = r.opt_text(10),
      .status = r.text(11),
      .created_at = r.text(12),
  };
}

Result<std::vector<std::string>> create_card_transaction(db::Connection& c,
                                                         CreateCardTransactionInput input) {
  // Everything that can be refused is refused before the first write.
  MORVA_TRY(money::checked_abs_cents(input.amount_cents));
  MORVA_CHECK(check_purchase_date(input.date));
  const bool plan = input.installment_total > 1;
  std::vector<InstallmentPlanItem> items;
  if (plan) {
    items = MORVA_TRY(build_installment_plan(input));
  } else {
    items.push_back(InstallmentPlanItem{
        .date = input.date,
        .invoice_month = MORVA_TRY(single_row_month(input)),
        .installment = input.installment_current,
        .amount_cents = input.amount_cents,
    });
  }

  const std::string group_id = ids::uuid_v4();
  const std::string created_at = clock::now_rfc3339();
  const std::string status = row_status(input.status);

  auto tx = MORVA_TRY(db::Transaction::begin(c));
  std::vector<std::string> invoices;
  std::vector<std::string> written;
  for (const auto& item : items) {
    auto invoice_id =
        MORVA_TRY(find_or_create_invoice(c, input.card_id, item.invoice_month, created_at));
    remember(invoices, invoice_id);
    std::string description = plan ? input.description + " " + std::to_string(item.installment) +
                                         "/" + std::to_string(input.installment_total)
                                   : input.description;
    // The statement line stands for the first row written, not the plan.
    std::optional<std::string> fitid =
        item.installment == input.installment_current ? input.fitid : std::nullopt;
    MORVA_TRY(c.execute(R"(INSERT INTO card_transactions
        (id, card_id, invoice_id, description, category, amount_cents, date,
         installment_current, installment_total, installment_group_id, fitid, notes, status,
         created_at)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14))",
                        written.emplace_back(ids::uuid_v4()), input.card_id, invoice_id,
                        description, input.category, item.amount_cents, item.date, item.installment,
                        input.installment_total, group_id, fitid, input.notes, status, created_at));
  }
  MORVA_CHECK(recompute_all(c, invoices));
  MORVA_CHECK(tx.commit());
  MORVA_CHECK(refresh_card_state(c));
  return written;
}

Result<void> create_card_transactions_batch(db::Connection& c,
                                            std::vector<CreateCardTransactionInput> inputs) {
  if (inputs.empty()) return {};
  std::vector<std::string> months;
  months.reserve(inputs.size());
  for (const auto& in : inputs) {
    MORVA_TRY(money::checked_abs_cents(in.amount_cents));
    MORVA_CHECK(check_purchase_date(in.date));
    months.push_back(MORVA_TRY(single_row_month(in)));
  }

  const std::string group_id = ids::uuid_v4();
  const std::string created_at = clock::now_rfc3339();

  auto tx = MORVA_TRY(db::Transaction::begin(c));
  std::vector<std::string> invoices;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto& in = inputs[i];
    auto invoice_id = MORVA_TRY(find_or_create_invoice(c, in.card_id, months[i], created_at));
    remember(invoices, invoice_id);
    MORVA_TRY(c.execute(R"(INSERT INTO card_transactions
        (id, card_id, invoice_id, description, category, amount_cents, date,
         installment_current, installment_total, installment_group_id, fitid, notes, status,
         recurrence_months, created_at)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, 1, ?8, ?9, ?10, ?11, ?12, ?13))",
                        ids::uuid_v4(), in.card_id, invoice_id, in.description, in.category,
                        in.amount_cents, in.date, group_id, in.fitid, in.notes,
                        row_status(in.status), in.recurrence_months.value_or(0), created_at));
  }
  MORVA_CHECK(recompute_all(c, invoices));
  MORVA_CHECK(tx.commit());
  return refresh_card_state(c);
}

Result<void> delete_card_transaction(db::Connection& c, std::string id) {
  auto invoice_id = MORVA_TRY(c.query_one(
      "SELECT invoice_id FROM card_transactions WHERE id = ?1",
      [](const db::Row& r) { return r.opt_text(0); }, id));
  // The row and its invoice's totals change together.
  auto tx = MORVA_TRY(db::Transaction::begin(c));
  MORVA_TRY(c.execute("DELETE FROM card_transactions WHERE id = ?1", id));
  if (invoice_id) MORVA_CHECK(recompute_invoice_totals(c, *invoice_id));
  return tx.commit();
}

Result<std::vector<CardTransaction>> get_card_transactions(
    db::Connection& c, std::string card_id, std::optional<std::string> reference_month) {
  MORVA_CHECK(refresh_card_state(c));
  if (!reference_month) {
    return c.query_all("SELECT " + std::string(kCardRowColumns) +
                           " FROM card_transactions WHERE card_id = ?1"
                           " ORDER BY date DESC, created_at DESC",
                       map_card_transaction_row, card_id);
  }
  // The month's invoice first, then its rows: what the month holds, not the card.
  return c.query_all(R"(SELECT ct.id, ct.card_id, ct.invoice_id, ct.description, ct.category,
         ct.amount_cents, ct.date, ct.installment_current, ct.installment_total, ct.fitid,
         ct.notes, ct.status, ct.created_at, ct.installment_group_id
    FROM card_invoices ci
    CROSS JOIN card_transactions ct ON ct.invoice_id = ci.id
   WHERE ct.card_id = ?1 AND ci.reference_month = ?2
   ORDER BY ct.date DESC, ct.created_at DESC)",
                     map_card_transaction_row, card_id, *reference_month);
}

Result<dispatch::RowStream<CardTransaction>> get_all_card_transactions(db::Connection& c) {
  MORVA_CHECK(refresh_card_state(c));
  return dispatch::RowStream<CardTransaction>{[&c](const auto& emit) {
    return c.for_each("SELECT " + std::string(kCardRowColumns) +
                          " FROM card_transactions ORDER BY date ASC, created_at ASC",
                      [&](const db::Row& r) { emit(map_card_transaction_row(r)); });
  }};
}

}  // namespace morva::cards
