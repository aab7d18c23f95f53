/*
 * Implements the commands that list, create, update and delete budgets, together with their input
 * checks. Writes first validate the plain fields, then open a transaction in which the categories
 * are checked and the budget row and its category rows are written. After the commit they reload
 * the categories and return the budget with its progress. Listing reads the budgets, the month's
 * spending and the category rows in one transaction, then combines them in memory through
 * budget_progress and summarize_budgets.
 */
#include "commands/budgets/budgets.hpp"

#include <algorithm>

#include "support/clock.hpp"
#include "support/dates.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::budgets {
namespace {

bool known_product(const std::string& product) {
  return product == "cards" || product == "transactions";
}

// Runs inside the caller's transaction, after the budget row exists. A failure returns to the
// caller before its commit.
Result<void> insert_budget_categories(db::Connection& c, const std::string& budget_id,
                                      const std::vector<BudgetCategoryInput>& categories) {
  for (const auto& cat : categories) {
    if (!known_product(cat.product)) return fail(kBadProduct);
    // A repeated element is dropped by the primary key.
    MORVA_TRY(
        c.execute("INSERT OR IGNORE INTO budget_categories (budget_id, product, category_id) "
                  "VALUES (?1, ?2, ?3)",
                  budget_id, cat.product, cat.category_id));
  }
  return {};
}

}  // namespace

// Returns the trimmed text, which callers must use from then on because months are matched by
// equality in SQL: " 2024-03 " becomes "2024-03". The length test refuses short forms such as
// "2024-3" before the date is parsed.
Result<std::string> validate_budget_month(std::string_view month) {
  std::string trimmed(text::trim(month));
  if (trimmed.size() != 7) return fail(kBadMonth);
  if (!dates::parse(trimmed + "-01")) return fail(kBadMonth);
  return trimmed;
}

// The first failing check decides the message, in the order name, amount, categories, month. On
// success the result is the trimmed month, so callers need no second validation.
Result<std::string> validate_budget_input(std::string_view name, std::string_view month,
                                          int64_t amount_cents, size_t category_count) {
  if (text::is_blank(name)) return fail(kNameRequired);
  if (amount_cents <= 0) return fail(kAmountNotPositive);
  // A limit beyond the money bound is refused like every other money input.
  MORVA_TRY(money::checked_abs_cents(amount_cents));
  if (category_count == 0) return fail(kNoCategories);
  return validate_budget_month(month);
}

// A category must exist under the same product it is budgeted for; one stored with a NULL product
// counts as "transactions". It runs in the transaction that later inserts the rows, so the check
// and the writes belong together.
Result<void> validate_budget_category(db::Connection& c,
                                      const std::vector<BudgetCategoryInput>& categories) {
  for (const auto& cat : categories) {
    if (!known_product(cat.product)) return fail(kBadProduct);
    auto n = MORVA_TRY(c.query_one(
        "SELECT COUNT(*) FROM categories "
        "WHERE id = ?1 AND COALESCE(product, 'transactions') = ?2",
        [](const db::Row& r) { return r.i64(0); }, cat.category_id, cat.product));
    if (n == 0) return fail(kBadCategory);
  }
  return {};
}

// Out-of-range values are pulled to the nearest bound rather than refused: 30 becomes 50, 120
// becomes 100, and a missing value becomes 90.
int64_t budget_alert_threshold(const std::optional<int64_t>& given) {
  if (!given) return 90;
  return std::clamp<int64_t>(*given, 50, 100);
}

Result<BudgetsOfMonth> get_budgets(db::Connection& c, std::string month) {
  auto trimmed = MORVA_TRY(validate_budget_month(month));
  // One snapshot for the budgets and every sum taken over them; a read takes
  // no write lock.
  auto tx = MORVA_TRY(db::Transaction::begin(c, db::Transaction::Lock::deferred));
  auto stored = MORVA_TRY(c.query_all(
      R"(
SELECT id, name, month, amount_cents, alert_threshold, notes, created_at, updated_at
  FROM budgets
 WHERE month = ?1
 ORDER BY name ASC)",
      [](const db::Row& r) {
        return Budget{
            .id = r.text(0),
            .name = r.text(1),
            .month = r.text(2),
            .amount_cents = r.i64(3),
            .alert_threshold = r.i64(4),
            .notes = r.opt_text(5),
            .created_at = r.text(6),
            .updated_at = r.text(7),
        };
      },
      trimmed));

  std::vector<BudgetWithProgress> budgets;
  budgets.reserve(stored.size());
  // A month without budgets skips both month-wide queries and still returns a summary, with zero
  // totals.
  if (!stored.empty()) {
    const auto spending = MORVA_TRY(month_spending(c, trimmed));
    auto categories = MORVA_TRY(month_budget_categories(c, trimmed));
    for (const auto& b : stored) {
      // A budget with no category rows is missing from the map and gets an empty list, so its
      // spending is 0.
      auto it = categories.find(b.id);
      budgets.push_back(MORVA_TRY(budget_progress(
          c, b, it == categories.end() ? std::vector<BudgetCategorySpend>{} : std::move(it->second),
          &spending)));
    }
  }
  MORVA_CHECK(tx.commit());

  // The summary must be built before the return statement, which moves from both the month and the
  // budgets it reads.
  auto summary = summarize_budgets(trimmed, budgets);
  return BudgetsOfMonth{
      .month = std::move(trimmed),
      .summary = std::move(summary),
      .budgets = std::move(budgets),
  };
}

// The plain field checks run before the transaction opens, so bad input is refused without
// touching the database.
Result<BudgetWithProgress> create_budget(db::Connection& c, CreateBudgetInput input) {
  auto month = MORVA_TRY(
      validate_budget_input(input.name, input.month, input.amount_cents, input.categories.size()));
  auto tx = MORVA_TRY(db::Transaction::begin(c));
  MORVA_CHECK(validate_budget_category(c, input.categories));

  // One reading of the clock serves both timestamps, so a new budget has created_at equal to
  // updated_at.
  std::string now = clock::now_rfc3339();
  Budget budget{
      .id = ids::uuid_v4(),
      .name = std::string(text::trim(input.name)),
      .month = std::move(month),
      .amount_cents = input.amount_cents,
      .alert_threshold = budget_alert_threshold(input.alert_threshold),
      .notes = std::move(input.notes),
      .created_at = now,
      .updated_at = now,
  };
  MORVA_TRY(c.execute(
      "INSERT INTO budgets (id, name, month, amount_cents, alert_threshold, notes, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      budget.id, budget.name, budget.month, budget.amount_cents, budget.alert_threshold,
      budget.notes, budget.created_at, budget.updated_at));
  MORVA_CHECK(insert_budget_categories(c, budget.id, input.categories));
  MORVA_CHECK(tx.commit());

  // The categories are read back from the tables instead of taken from the input, which brings in
  // their names and colours and leaves out repeated entries. No sums are passed, so each category
  // is queried on its own.
  return load_budget_progress(c, budget);
}

// Replaces every editable field, so an omitted note clears the stored one and an omitted threshold
// goes back to 90. The id and created_at stay as they were.
Result<BudgetWithProgress> update_budget(db::Connection& c, UpdateBudgetInput input) {
  auto month = MORVA_TRY(
      validate_budget_input(input.name, input.month, input.amount_cents, input.categories.size()));
  auto tx = MORVA_TRY(db::Transaction::begin(c));
  MORVA_CHECK(validate_budget_category(c, input.categories));
  // Checked after validation: an invalid input for an unknown id gets the
  // validation message.
  auto exists = MORVA_TRY(c.query_opt(
      "SELECT id FROM budgets WHERE id = ?1", [](const db::Row&) { return true; }, input.id));
  if (!exists) return fail(kBudgetNotFound);

  std::string now = clock::now_rfc3339();
  Budget budget{
      .id = std::move(input.id),
      .name = std::string(text::trim(input.name)),
      .month = std::move(month),
      .amount_cents = input.amount_cents,
      .alert_threshold = budget_alert_threshold(input.alert_threshold),
      .notes = std::move(input.notes),
      .created_at = {},
      .updated_at = now,
  };
  MORVA_TRY(c.execute(
      "UPDATE budgets SET name = ?1, month = ?2, amount_cents = ?3, alert_threshold = ?4, "
      "notes = ?5, updated_at = ?6 WHERE id = ?7",
      budget.name, budget.month, budget.amount_cents, budget.alert_threshold, budget.notes,
      budget.updated_at, budget.id));
  // The old category rows are removed first because the insert only adds: without this, categories
  // dropped from the input would remain in the budget.
  MORVA_TRY(c.execute("DELETE FROM budget_categories WHERE budget_id = ?1", budget.id));
  MORVA_CHECK(insert_budget_categories(c, budget.id, input.categories));
  // The input carries no creation time and the UPDATE leaves it alone, so the stored value is
  // fetched to complete the returned budget.
  budget.created_at = MORVA_TRY(c.query_one(
      "SELECT created_at FROM budgets WHERE id = ?1", [](const db::Row& r) { return r.text(0); },
      budget.id));
  MORVA_CHECK(tx.commit());

  return load_budget_progress(c, budget);
}

Result<void> delete_budget(db::Connection& c, std::string id) {
  // Its category rows go by the cascade; an unknown id is not an error.
  MORVA_TRY(c.execute("DELETE FROM budgets WHERE id = ?1", id));
  return {};
}

}  // namespace morva::budgets
