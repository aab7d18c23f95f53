#pragma once
// The members of an account record, in the order every answer writes them.
#include <string>
#include <vector>

namespace morva::testing {

inline const std::vector<std::string> kAccountFields = {
    "id",
    "name",
    "type",
    "balance_cents",
    "balance",
    "account_subtype",
    "parent_account_id",
    "counts_as_patrimony",
    "color",
    "icon",
    "is_active",
    "created_at",
    "updated_at",
    "bank_slug",
    "balance_reference_cents",
    "balance_reference_date",
    "card_id",
    "card_last_four",
    "card_brand",
    "credit_limit_cents",
    "closing_day",
    "due_day",
    "linked_account_id",
    "current_invoice_total_cents",
    "current_invoice_status",
    "current_invoice_id",
};

}  // namespace morva::testing
