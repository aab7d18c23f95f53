#pragma once
// The category tree of each product: the Category record, its two inputs and
// the four category commands. Bank rows name their category by id, card
// purchases by name, which decides what a rename or a delete carries along.
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::categories {

struct Category {
  std::string id;
  std::string name;
  std::string color;
  std::string type;
  std::string product;
  std::optional<std::string> parent_id;
};
MORVA_RECORD(Category, "Category", MORVA_F(id), MORVA_F(name), MORVA_F(color), MORVA_F(type),
             MORVA_F(product), MORVA_F(parent_id))

struct CategoryInput {
  std::string name;
  std::string color;
  std::string type;
  std::string product;
  std::optional<std::string> parent_id;
};
MORVA_RECORD(CategoryInput, "CategoryInput", MORVA_F(name), MORVA_F(color), MORVA_F(type),
             MORVA_F(product), MORVA_F(parent_id))

struct UpdateCategoryInput {
  std::string id;
  std::string name;
  std::string color;
  std::string type;
  std::optional<std::string> parent_id;
};
MORVA_RECORD(UpdateCategoryInput, "UpdateCategoryInput", MORVA_F(id), MORVA_F(name), MORVA_F(color),
             MORVA_F(type), MORVA_F(parent_id))

// Where deleted categories' rows go: bank rows by id, card purchases by name.
inline constexpr const char* kBankFallbackId = "cat-other";
inline constexpr const char* kCardFallbackName = "Outros";
inline constexpr const char* kBadParent = "Categoria pai invalida para este produto";

// "cards" stays "cards"; anything else (absent, "loans", "CARDS") is "transactions".
std::string normalize_category_product(const std::optional<std::string>& product);
// "income", "expense" and "both" stay; anything else is "expense".
std::string normalize_category_type(const std::string& type);

Result<std::vector<Category>> get_categories_list(db::Connection& c,
                                                  std::optional<std::string> product);
Result<Category> create_category(db::Connection& c, CategoryInput input);
// Renaming a card category renames the purchases filed under its old name.
Result<Category> update_category(db::Connection& c, UpdateCategoryInput input);
// Detaches the children and moves the category's rows to the product's
// fallback, then deletes it; all or nothing.
Result<void> delete_category(db::Connection& c, std::string id);

}  // namespace morva::categories
