#include "commands/cards/card_account.hpp"

#include "support/clock.hpp"
#include "support/ids.hpp"

namespace morva::cards {

Result<std::string> ensure_card_account(db::Connection& c, const std::string& card_id,
                                        const std::string& card_name) {
  std::string now = clock::now_rfc3339();
  // Only a missing row means "no account yet": a failed look-up must not
  // leave the card with a second account of its name.
  auto found = MORVA_TRY(c.query_opt(
      "SELECT id FROM accounts WHERE name = ?1 AND type = 'credit_card' AND is_active = 1 LIMIT 1",
      [](const db::Row& r) { return r.text(0); }, card_name));
  std::string account_id;
  if (found) {
    account_id = std::move(*found);
  } else {
    account_id = ids::uuid_v4();
    MORVA_TRY(c.execute(R"(INSERT INTO accounts
        (id, name, type, balance_cents, color, is_active, created_at, updated_at)
        VALUES (?1, ?2, 'credit_card', 0, '#a3e635', 1, ?3, ?3))",
                        account_id, card_name, now));
  }
  MORVA_TRY(
      c.execute("UPDATE cards SET credit_card_account_id = ?1 WHERE id = ?2", account_id, card_id));
  return account_id;
}

}  // namespace morva::cards
