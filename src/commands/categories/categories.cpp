#include "commands/categories/categories.hpp"

#include "support/ids.hpp"
#include "support/text.hpp"

namespace morva::categories {
namespace {

Category category_from_row(const db::Row& r) {
  return Category{
      .id = r.text(0),
      .name = r.text(1),
      .color = r.text(2),
      .type = r.text(3),
      .product = r.text(4),
      .parent_id = r.opt_text(5),
  };
}

std::optional<std::string> non_empty(std::optional<std::string> s) {
  if (s && s->empty()) return std::nullopt;
  return s;
}

}  // namespace

std::string normalize_category_product(const std::optional<std::string>& product) {
  return product && *product == "cards" ? "cards" : "transactions";
}

std::string normalize_category_type(const std::string& type) {
  if (type == "income" || type == "expense" || type == "both") return type;
  return "expense";
}

Result<std::vector<Category>> get_categories_list(db::Connection& c,
                                                  std::optional<std::string> product) {
  // A flat list, roots first: the tree is drawn from parent_id alone, so a
  // cycle in stored data costs nothing here.
  return c.query_all(R"(
SELECT id, name, COALESCE(color, '#64748b'), type, COALESCE(product, 'transactions'), parent_id
  FROM categories
 WHERE COALESCE(product, 'transactions') = ?1
 ORDER BY parent_id IS NOT NULL, name ASC)",
                     category_from_row, normalize_category_product(product));
}

Result<Category> create_category(db::Connection& c, CategoryInput input) {
  std::string product = normalize_category_product(input.product);
  std::string type = normalize_category_type(input.type);
  auto parent = non_empty(std::move(input.parent_id));
  std::string id = "cat-" + ids::uuid_v4();
  std::string name(text::trim(input.name));

  auto tx = MORVA_TRY(db::Transaction::begin(c));
  if (parent) {
    auto parent_product = MORVA_TRY(c.query_opt(
        "SELECT COALESCE(product, 'transactions') FROM categories WHERE id = ?1",
        [](const db::Row& r) { return r.text(0); }, *parent));
    if (!parent_product || *parent_product != product) return fail(kBadParent);
  }
  MORVA_TRY(
      c.execute("INSERT INTO categories (id, name, color, icon, type, product, parent_id) "
                "VALUES (?1, ?2, ?3, 'circle', ?4, ?5, ?6)",
                id, name, input.color, type, product, parent));
  MORVA_CHECK(tx.commit());

  return Category{
      .id = std::move(id),
      .name = std::move(name),
      .color = std::move(input.color),
      .type = std::move(type),
      .product = std::move(product),
      .parent_id = std::move(parent),
  };
}

namespace {

// The name and product a category holds now; "no rows" when it is unknown.
struct Stored {
  std::string name;
  std::string product;
};
Result<Stored> read_stored(db::Connection& c, const std::string& id) {
  return c.query_one(
      "SELECT name, COALESCE(product, 'transactions') FROM categories WHERE id = ?1",
      [](const db::Row& r) {
        return Stored{r.text(0), r.text(1)};
      },
      id);
}

}  // namespace

Result<Category> update_category(db::Connection& c, UpdateCategoryInput input) {
  auto tx = MORVA_TRY(db::Transaction::begin(c));
  auto stored = MORVA_TRY(read_stored(c, input.id));

  std::string type = normalize_category_type(input.type);
  std::string name(text::trim(input.name));
  // Only the category itself is refused as its parent; whatever else is
  // given is stored, so readers of the tree must not trust it to be acyclic.
  auto parent = non_empty(std::move(input.parent_id));
  if (parent && *parent == input.id) parent.reset();

  MORVA_TRY(c.execute(
      "UPDATE categories SET name = ?1, color = ?2, type = ?3, parent_id = ?4 WHERE id = ?5", name,
      input.color, type, parent, input.id));
  // Card purchases hold the name; bank rows hold the id and need nothing.
  if (stored.product == "cards" && stored.name != name) {
    MORVA_TRY(c.execute("UPDATE card_transactions SET category = ?1 WHERE category = ?2", name,
                        stored.name));
  }
  MORVA_CHECK(tx.commit());

  return Category{
      .id = std::move(input.id),
      .name = std::move(name),
      .color = std::move(input.color),
      .type = std::move(type),
      .product = std::move(stored.product),
      .parent_id = std::move(parent),
  };
}

Result<void> delete_category(db::Connection& c, std::string id) {
  auto tx = MORVA_TRY(db::Transaction::begin(c));
  auto stored = MORVA_TRY(read_stored(c, id));

  MORVA_TRY(c.execute("UPDATE categories SET parent_id = NULL WHERE parent_id = ?1", id));
  if (stored.product == "cards") {
    MORVA_TRY(c.execute("UPDATE card_transactions SET category = ?1 WHERE category = ?2",
                        kCardFallbackName, stored.name));
  } else {
    MORVA_TRY(c.execute("UPDATE transactions SET category = ?1 WHERE category = ?2",
                        kBankFallbackId, id));
  }
  // A budget that lists the category refuses this through its foreign key;
  // the unit of work then takes the moves above back.
  MORVA_TRY(c.execute("DELETE FROM categories WHERE id = ?1", id));
  MORVA_CHECK(tx.commit());
  return {};
}

}  // namespace morva::categories
