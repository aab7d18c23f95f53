#pragma once
// Credit cards and their card accounts: the card record, its inputs and the
// four card commands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::cards {

struct Card {
  std::string id;
  std::string name;
  std::optional<std::string> last_four;
  std::string brand;
  std::string color;
  int64_t credit_limit_cents = 0;
  int32_t closing_day = 1;
  int32_t due_day = 10;
  std::string created_at;
  // The card's invoice of the current month, when it has one.
  std::optional<int64_t> current_invoice_total_cents;
  std::optional<std::string> current_invoice_status;
  std::optional<std::string> current_invoice_id;
  std::optional<std::string> linked_account_id;
  std::optional<std::string> bank_slug;
  std::optional<std::string> credit_account_id;
  std::optional<std::string> credit_card_account_id;
};
MORVA_RECORD(Card, "Card", MORVA_F(id), MORVA_F(name), MORVA_F(last_four), MORVA_F(brand),
             MORVA_F(color), MORVA_F(credit_limit_cents), MORVA_F(closing_day), MORVA_F(due_day),
             MORVA_F(created_at), MORVA_F(current_invoice_total_cents),
             MORVA_F(current_invoice_status), MORVA_F(current_invoice_id),
             MORVA_F(linked_account_id), MORVA_F(bank_slug), MORVA_F(credit_account_id),
             MORVA_F(credit_card_account_id))

struct CreateCardInput {
  std::string name;
  std::optional<std::string> last_four;
  std::string brand;
  std::string color;
  int64_t credit_limit_cents = 0;
  int32_t closing_day = 0;
  int32_t due_day = 0;
  std::optional<std::string> linked_account_id;
  std::optional<std::string> bank_slug;
  std::optional<std::string> credit_account_id;
};
MORVA_RECORD(CreateCardInput, "CreateCardInput", MORVA_F(name), MORVA_F(last_four), MORVA_F(brand),
             MORVA_F(color), MORVA_F(credit_limit_cents), MORVA_F(closing_day), MORVA_F(due_day),
             MORVA_F(linked_account_id), MORVA_F(bank_slug), MORVA_F(credit_account_id))

struct UpdateCardInput {
  std::string id;
  std::string name;
  std::optional<std::string> last_four;
  std::string brand;
  std::string color;
  int64_t credit_limit_cents = 0;
  int32_t closing_day = 0;
  int32_t due_day = 0;
  std::optional<std::string> linked_account_id;
  std::optional<std::string> bank_slug;
  std::optional<std::string> credit_account_id;
};
MORVA_RECORD(UpdateCardInput, "UpdateCardInput", MORVA_F(id), MORVA_F(name), MORVA_F(last_four),
             MORVA_F(brand), MORVA_F(color), MORVA_F(credit_limit_cents), MORVA_F(closing_day),
             MORVA_F(due_day), MORVA_F(linked_account_id), MORVA_F(bank_slug),
             MORVA_F(credit_account_id))

inline constexpr const char* kBadClosingDay = "Dia de fechamento deve estar entre 1 e 31";
inline constexpr const char* kBadDueDay = "Dia de vencimento deve estar entre 1 e 31";
inline constexpr const char* kBadCreditLimit = "Limite do cartão não pode ser negativo";

// Every card, newest first, each with its invoice of the current month;
// runs the card housekeeping first.
Result<std::vector<Card>> get_cards(db::Connection& c);
// Stores the card and gives it its card account, in one unit of work.
Result<Card> create_card(db::Connection& c, CreateCardInput input);
// Stores the card, renames its card account with it, re-dates its unpaid
// invoices and brings their scheduled payments in step; the card as stored.
Result<Card> update_card(db::Connection& c, UpdateCardInput input);
// Deletes the card with its invoices and purchases and the pending payment
// rows of its invoices; its card account and confirmed payments stay.
Result<void> delete_card(db::Connection& c, std::string id);

// The card of that id with its invoice of `month` ("%Y-%m"); no card is
// "Query returned no rows".
Result<Card> load_card(db::Connection& c, const std::string& card_id, const std::string& month);
// sync_scheduled_invoice_payment for every invoice of the card not "paid".
Result<void> resync_card_scheduled_payments(db::Connection& c, const std::string& card_id);
// The slug to store: the input's when it has text, else the linked
// account's, else none. Never fails.
std::optional<std::string> resolve_card_bank_slug(
    db::Connection& c, const std::optional<std::string>& bank_slug,
    const std::optional<std::string>& linked_account_id);

}  // namespace morva::cards
