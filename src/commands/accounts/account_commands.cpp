/*
 * Creates, edits and deactivates accounts and sub-accounts, with amounts held in whole cents. An
 * opening balance is written twice, on the account and as a confirmed transaction row, and both
 * are committed together. The create functions answer with a record assembled from their input,
 * while the update functions read the account again through load_account, which also fills in the
 * card and invoice fields. create_sub_account opens its own connection; the others work on the
 * caller's.
 */
#include "commands/accounts/account_commands.hpp"

#include "commands/categories/categories.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"

namespace morva::accounts {
namespace {

// The stored balance is reset from confirmed rows by every recomputation, so
// an opening value lasts only when a row says so.
Result<void> back_opening_balance(db::Connection& c, const std::string& account_id,
                                  int64_t balance_cents, const std::string& now) {
  // Zero needs no row to preserve it.
  if (balance_cents == 0) return {};
  // The amount is stored without a sign and the type carries it: -12345 becomes an "expense" of
  // 12345. The caller must have ruled out the smallest int64_t, whose negation overflows, and must
  // hold the transaction that also covers the account row.
  MORVA_TRY(c.execute(R"(INSERT INTO transactions
      (id, account_id, type, amount_cents, description, category, date, notes, created_at, status)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, ?8, 'confirmed'))",
                      ids::uuid_v4(), account_id, balance_cents > 0 ? "income" : "expense",
                      balance_cents > 0 ? balance_cents : -balance_cents,
                      kOpeningBalanceDescription, categories::kBankFallbackId, clock::today(),
                      now));
  return {};
}

}  // namespace

// Decides the counts_as_patrimony flag, and with "savings" makes up the subtypes
// create_sub_account accepts. A subtype added here also becomes valid in update_account.
bool is_patrimony_subtype(std::string_view subtype) {
  return subtype == "quota" || subtype == "capitalization";
}

std::string default_account_color() {
  return "#a3e635";
}

Result<Account> create_account(db::Connection& c, CreateAccountInput input) {
  // Only the check counts; the absolute value is dropped. Both amounts are tested before the
  // transaction begins, so a refused one writes nothing.
  MORVA_TRY(money::checked_abs_cents(input.balance_cents));
  if (input.balance_reference_cents)
    MORVA_TRY(money::checked_abs_cents(*input.balance_reference_cents));

  std::string now = clock::now_rfc3339();
  std::string id = ids::uuid_v4();
  // Every type but "savings" gets the subtype "checking", a "credit_card" account included.
  std::string subtype = input.type == "savings" ? "savings" : "checking";

  // The account and its opening row belong in one transaction: an account saved without that row
  // would lose its opening balance at the next recomputation.
  auto tx = MORVA_TRY(db::Transaction::begin(c));
  // An unknown type is refused by the table's check, with its own text.
  MORVA_TRY(c.execute(R"(INSERT INTO accounts
      (id, name, type, balance_cents, color, icon, is_active, created_at, updated_at, bank_slug,
       balance_reference_cents, balance_reference_date, parent_account_id, account_subtype,
       counts_as_patrimony)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7, ?7, ?8, ?9, ?10, NULL, ?11, 0))",
                      id, input.name, input.type, input.balance_cents, input.color, input.icon, now,
                      input.bank_slug, input.balance_reference_cents, input.balance_reference_date,
                      subtype));
  // A card account's balance comes from its invoices.
  if (input.type != "credit_card")
    MORVA_CHECK(back_opening_balance(c, id, input.balance_cents, now));
  MORVA_CHECK(tx.commit());

  // Built from what was written, not read back.
  return Account{
      .id = std::move(id),
      .name = std::move(input.name),
      .type = std::move(input.type),
      .balance_cents = input.balance_cents,
      .balance = money::cents_to_reais(input.balance_cents),
      .account_subtype = std::move(subtype),
      .parent_account_id = std::nullopt,
      .counts_as_patrimony = false,
      .color = std::move(input.color),
      .icon = std::move(input.icon),
      .is_active = true,
      .created_at = now,
      .updated_at = now,
      .bank_slug = std::move(input.bank_slug),
      .balance_reference_cents = input.balance_reference_cents,
      .balance_reference_date = std::move(input.balance_reference_date),
  };
}

Result<Account> create_sub_account(std::string parent_id, std::string name,
                                   std::string account_subtype,
                                   std::optional<std::string> bank_slug, double initial_balance,
                                   std::optional<std::string> color) {
  // "checking" is not accepted for a new sub-account, and the refusal comes before a connection is
  // opened.
  if (account_subtype != "savings" && !is_patrimony_subtype(account_subtype))
    return fail(kBadSubAccountSubtype);
  int64_t magnitude = MORVA_TRY(money::reais_to_cents(initial_balance));
  // The conversion supplies the magnitude and the sign is put back here: -12.50 gives 1250, then
  // -1250.
  int64_t balance_cents = initial_balance < 0 ? -magnitude : magnitude;

  auto c = MORVA_TRY(db::open_connection());
  // Any failure of this look-up only refuses the new account.
  auto is_top_level = c.query_one(
      "SELECT parent_account_id IS NULL FROM accounts WHERE id = ?1 AND is_active = 1",
      [](const db::Row& r) { return r.i64(0); }, parent_id);
  // An inactive parent is answered like an unknown one, because the query finds no row for either.
  if (!is_top_level) return fail(kParentNotFound);
  // Keeps accounts two levels deep. delete_account depends on this, as its single UPDATE reaches
  // direct children only.
  if (*is_top_level != 1) return fail(kNestedSubAccount);

  std::string now = clock::now_rfc3339();
  std::string id = ids::uuid_v4();
  // The caller chooses just the subtype, and the rest follows from it: "quota" gives the type
  // "investment" with the patrimony flag set, "savings" gives "savings" without it.
  std::string type = account_subtype == "savings" ? "savings" : "investment";
  bool patrimony = is_patrimony_subtype(account_subtype);
  std::string colour = color ? *color : default_account_color();

  auto tx = MORVA_TRY(db::Transaction::begin(c));
  MORVA_TRY(c.execute(R"(INSERT INTO accounts
      (id, name, type, balance_cents, color, icon, is_active, created_at, updated_at, bank_slug,
       balance_reference_cents, balance_reference_date, parent_account_id, account_subtype,
       counts_as_patrimony)
      VALUES (?1, ?2, ?3, ?4, ?5, NULL, 1, ?6, ?6, ?7, NULL, NULL, ?8, ?9, ?10))",
                      id, name, type, balance_cents, colour, now, bank_slug, parent_id,
                      account_subtype, patrimony ? 1 : 0));
  // No test for a card account is needed as in create_account, since the type here is either
  // "savings" or "investment".
  MORVA_CHECK(back_opening_balance(c, id, balance_cents, now));
  MORVA_CHECK(tx.commit());

  // The strings are moved out only now because the statements above still needed them.
  return Account{
      .id = std::move(id),
      .name = std::move(name),
      .type = std::move(type),
      .balance_cents = balance_cents,
      .balance = money::cents_to_reais(balance_cents),
      .account_subtype = std::move(account_subtype),
      .parent_account_id = std::move(parent_id),
      .counts_as_patrimony = patrimony,
      .color = std::move(colour),
      .icon = std::nullopt,
      .is_active = true,
      .created_at = now,
      .updated_at = now,
      .bank_slug = std::move(bank_slug),
  };
}

// Name, colour and bank slug are overwritten with what the input holds, while type and subtype
// keep their stored values when the input leaves them out. The balance is not touched.
Result<Account> update_account(db::Connection& c, UpdateAccountInput input) {
  std::string now = clock::now_rfc3339();
  std::string month = clock::current_month();
  struct Stored {
    std::optional<std::string> parent;
    std::string type;
    std::string subtype;
  };
  // Also serves as the existence check: an unknown id fails here, before anything is written. A
  // missing subtype is filled in by the same rule the account query uses.
  auto stored = MORVA_TRY(c.query_one(
      R"(SELECT parent_account_id, type,
                COALESCE(account_subtype, CASE WHEN type = 'savings' THEN 'savings' ELSE 'checking' END)
           FROM accounts WHERE id = ?1)",
      [](const db::Row& r) {
        return Stored{r.opt_text(0), r.text(1), r.text(2)};
      },
      input.id));

  std::string subtype = input.account_subtype ? *input.account_subtype : stored.subtype;
  // The stored subtype passes through this test too, so an unsupported one blocks the update until
  // the input names a valid one.
  if (subtype != "checking" && subtype != "savings" && !is_patrimony_subtype(subtype))
    return fail(kBadAccountSubtype);
  // A sub-account's kind follows its subtype whatever the input says.
  std::string type = stored.parent ? (subtype == "savings" ? "savings" : "investment")
                                   : (input.type ? *input.type : stored.type);

  // The flag is worked out again with each update, so it cannot drift from the subtype. A
  // sub-account changed from "savings" to "quota" becomes an "investment" with the flag at 1.
  MORVA_TRY(c.execute(R"(UPDATE accounts
      SET name = ?1, color = ?2, bank_slug = ?3, type = ?4, account_subtype = ?5,
          counts_as_patrimony = ?6, updated_at = ?7
      WHERE id = ?8)",
                      input.name, input.color, input.bank_slug, type, subtype,
                      is_patrimony_subtype(subtype) ? 1 : 0, now, input.id));
  return load_account(c, input.id, month);
}

Result<Account> update_account_balance_reference(db::Connection& c,
                                                 UpdateAccountBalanceReferenceInput input) {
  MORVA_TRY(money::checked_abs_cents(input.balance_reference_cents));
  // An unknown id changes no row and raises no error here; load_account then reports it. The
  // reference is stored beside the balance and does not alter it.
  MORVA_TRY(c.execute(R"(UPDATE accounts
      SET balance_reference_cents = ?1, balance_reference_date = ?2, updated_at = ?3
      WHERE id = ?4)",
                      input.balance_reference_cents, input.balance_reference_date,
                      clock::now_rfc3339(), input.id));
  return load_account(c, input.id, clock::current_month());
}

// Rows are kept and only marked inactive, so list_accounts drops them while load_account still
// finds them. Sub-accounts go with their parent. An unknown id matches nothing and still counts as
// success.
Result<void> delete_account(db::Connection& c, std::string id) {
  MORVA_TRY(c.execute(
      "UPDATE accounts SET is_active = 0, updated_at = ?1 WHERE id = ?2 OR parent_account_id = ?2",
      clock::now_rfc3339(), id));
  return {};
}

}  // namespace morva::accounts
