/*
 * Binds the category command names to their functions, each arg giving the key under which the
 * caller sends that parameter.
 */
#include "commands/categories/register_categories.hpp"

#include "commands/categories/categories.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::categories {

void register_category_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using std::optional;
  using std::string;
  // Without a product, normalize_category_product makes this the list for "transactions".
  table.add_db("get_categories_list", get_categories_list, arg<optional<string>>("product"));
  table.add_db("create_category", create_category, arg<CategoryInput>("input"));
  table.add_db("update_category", update_category, arg<UpdateCategoryInput>("input"));
  table.add_db("delete_category", delete_category, arg<string>("id"));
}

}  // namespace morva::categories
