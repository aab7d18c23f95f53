// The category tree through the real dispatcher: lists per product, create
// and update with their normalisations, and what renames and deletes carry.
#include <gtest/gtest.h>

#include "app/database_startup.hpp"
#include "category_budget_fixture.hpp"

using namespace morva;
using Categories = morva::testing::CategoryBudgetTest;
using Json = dispatch::Json;

namespace {

// The order of the list is kept, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> names_of(const Json& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c["name"].get<std::string>());
  return out;
}

// The parent is a Json value so that callers can pass null, an empty string or an id; left out, it
// is null and asks for a root category.
Json category_input(const std::string& name, const std::string& product, Json parent = nullptr,
                    const std::string& type = "expense") {
  return {{"name", name},
          {"color", "#f97316"},
          {"type", type},
          {"product", product},
          {"parent_id", std::move(parent)}};
}

// The expected names are categories already present when the test begins. Rows added later are
// chosen so that plain sorting by name would give a different order.
TEST_F(Categories, ListsOneProductRootsFirstInByteOrder) {
  auto cards = ok("get_categories_list", {{"product", "cards"}});
  EXPECT_EQ(names_of(cards),
            (std::vector<std::string>{"Alimentacao", "Estorno", "Lazer", "Mercado", "Outros",
                                      "Saude", "Servicos", "Transporte", "Viagens"}));
  // The parsed value prints its keys alphabetically, so this compares contents only. The order in
  // which the reply sends its fields can be seen only in the raw body below.
  EXPECT_EQ(cards[0].dump(),
            R"({"color":"#f97316","id":"card-food","name":"Alimentacao","parent_id":null,)"
            R"("product":"cards","type":"expense"})");
  // Field order of the reply is the record's.
  const std::string first =
      R"([{"id":"card-food","name":"Alimentacao","color":"#f97316","type":"expense",)"
      R"("product":"cards","parent_id":null},)";
  auto raw = call("get_categories_list", {{"product", "cards"}});
  // Only the start of the body is compared, which is enough to fix the field order without
  // repeating the remaining rows.
  EXPECT_EQ(raw.body.substr(0, first.size()), first);

  const std::vector<std::string> bank_names{"Alimentacao", "Educacao", "Lazer", "Moradia",
                                            "Outros",      "Salario",  "Saude", "Transporte"};
  // Only the exact text "cards" selects the card list. A missing, null, empty, unknown or
  // upper-case product gives the bank list, and the "loans" category is not in it.
  const Json asks[] = {Json::object(), Json{{"product", nullptr}}, Json{{"product", "loans"}},
                       Json{{"product", "CARDS"}}, Json{{"product", ""}}};
  for (const auto& args : asks) EXPECT_EQ(names_of(ok("get_categories_list", args)), bank_names);

  // Roots before children, then bytewise: "Zeta" before "alfa".
  category_row("z-root", "Zoologico", "transactions");
  category_row("z-child", "Agua", "transactions", "z-root");
  category_row("z-zeta", "Zeta", "transactions");
  category_row("z-alfa", "alfa", "transactions");
  auto list = names_of(ok("get_categories_list", {{"product", "transactions"}}));
  // Eight categories were there and four are added. By name alone "Agua" would come near the
  // front, but it has a parent and so stands last.
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list[8], "Zeta");
  EXPECT_EQ(list[9], "Zoologico");
  EXPECT_EQ(list[10], "alfa");
  EXPECT_EQ(list[11], "Agua");
}

// Follows the values a create changes on the way in (name, type, product, empty parent), then the
// parents it refuses.
TEST_F(Categories, CreateNormalisesAndChecksTheDirectParent) {
  // Spaces and tabs are trimmed at both ends. The result equals the name of an existing card
  // category, so names need not be unique within a product.
  auto made = ok("create_category", {{"input", category_input("  Mercado \t", "cards")}});
  const std::string id = made["id"];
  // The id is "cat-" plus a 36-character UUID: 4 + 36 = 40. Index 12 is 4 + 8, the first hyphen,
  // and index 18 is 4 + 14, the version digit.
  EXPECT_EQ(id.size(), 40u);
  EXPECT_EQ(id.substr(0, 4), "cat-");
  EXPECT_EQ(id[12], '-');
  EXPECT_EQ(id[18], '4');
  EXPECT_EQ(made["name"], "Mercado");
  EXPECT_EQ(made["product"], "cards");
  EXPECT_TRUE(made["parent_id"].is_null());
  // COALESCE is needed because a NULL parent would turn the whole joined string into NULL. The
  // icon is not part of the input, so "circle" is the default given on create.
  EXPECT_EQ(text("SELECT name || '|' || icon || '|' || product || '|' || COALESCE(parent_id, "
                 "'root') FROM categories WHERE id = '" +
                 id + "'"),
            "Mercado|circle|cards|root");

  // The type is matched exactly, including case. Anything else, such as "Income" or an empty
  // string, is stored as "expense" without an error.
  struct TypeCase {
    const char* given;
    const char* stored;
  };
  for (auto [given, stored] :
       {TypeCase{"income", "income"}, TypeCase{"expense", "expense"}, TypeCase{"both", "both"},
        TypeCase{"Income", "expense"}, TypeCase{"", "expense"}, TypeCase{"transfer", "expense"}}) {
    auto c =
        ok("create_category", {{"input", category_input("T", "transactions", nullptr, given)}});
    EXPECT_EQ(c["type"], stored) << given;
    // The row is read back as well, so a reply that disagrees with the stored type is noticed.
    EXPECT_EQ(text("SELECT type FROM categories WHERE id = '" + c["id"].get<std::string>() + "'"),
              stored);
  }

  // Any product but "cards" is a bank category; an empty parent is a root.
  auto loans = ok("create_category", {{"input", category_input("Parcelas", "loans", "")}});
  EXPECT_EQ(loans["product"], "transactions");
  EXPECT_TRUE(loans["parent_id"].is_null());
  auto child = ok("create_category", {{"input", category_input("Feira", "cards", id)}});
  EXPECT_EQ(child["parent_id"], id);
  // A category that has a parent can itself be a parent, so the tree may go deeper than two
  // levels.
  auto grandchild =
      ok("create_category", {{"input", category_input("Frutas", "cards", child["id"])}});
  EXPECT_EQ(grandchild["parent_id"], child["id"]);

  const auto before = dump("categories");
  // Three ways to fail: a card category as parent of a bank one, a parent whose product is "loans"
  // while the new category is stored as "transactions", and an id that does not exist.
  for (auto [product, parent] :
       {std::pair{"transactions", "card-food"}, std::pair{"loans", "loan-payment"},
        std::pair{"cards", "no-such-category"}}) {
    EXPECT_EQ(error("create_category", {{"input", category_input("X", product, parent)}}),
              "Categoria pai invalida para este produto")
        << product << " " << parent;
  }
  EXPECT_EQ(dump("categories"), before);
}

TEST_F(Categories, InputRecordsDecodeByNameOrPosition) {
  // The positions are name, color, type, product and parent. The null at the end has to be present
  // here, although by name `parent_id` may be left out.
  auto by_position =
      ok("create_category", {{"input", Json::array({"Pet", "#000000", "both", "cards", nullptr})}});
  EXPECT_EQ(by_position["name"], "Pet");
  EXPECT_EQ(by_position["type"], "both");

  struct Case {
    const char* command;
    Json input;
    const char* expected;
  };
  // Too few and too many elements give different messages, and each message names the argument and
  // the command. A bare string is refused as a wrong type instead of being taken as an id.
  const Case cases[] = {
      {"create_category", Json::array({"Pet", "#000000", "both", "cards"}),
       "invalid args `input` for command `create_category`: invalid length 4, expected struct "
       "CategoryInput with 5 elements"},
      {"create_category", Json::array({"Pet", "#000000", "both", "cards", nullptr, 1}),
       "invalid args `input` for command `create_category`: invalid length 6, expected fewer "
       "elements in array"},
      {"create_category", Json{{"name", "Pet"}, {"type", "both"}, {"product", "cards"}},
       "invalid args `input` for command `create_category`: missing field `color`"},
      {"update_category", Json::array({"cat-food", "Comida", "#000000", "expense"}),
       "invalid args `input` for command `update_category`: invalid length 4, expected struct "
       "UpdateCategoryInput with 5 elements"},
      {"update_category", Json("cat-food"),
       "invalid args `input` for command `update_category`: invalid type: string \"cat-food\", "
       "expected struct UpdateCategoryInput"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.command, {{"input", c.input}}), c.expected);
  // A required field that is present but null is reported as a wrong type, unlike a field that is
  // missing. Only that part of the message is compared.
  auto null_color =
      error("create_category",
            {{"input",
              Json{{"name", "Pet"}, {"color", nullptr}, {"type", "both"}, {"product", "cards"}}}});
  EXPECT_NE(null_color.find("invalid type: null"), std::string::npos) << null_color;
}

// Unlike create, update does not check that the parent exists or belongs to the same product. The
// input carries no product either, so the stored one has to be kept.
TEST_F(Categories, UpdateKeepsProductAndStoresTheParentAsGiven) {
  auto update = [&](const std::string& id, const std::string& name, Json parent,
                    const std::string& type = "expense") {
    return ok("update_category", {{"input",
                                   {{"id", id},
                                    {"name", name},
                                    {"color", "#010203"},
                                    {"type", type},
                                    {"parent_id", std::move(parent)}}}});
  };
  // The name is trimmed and "Both" becomes "expense", as on create. The product stays "loans"
  // here, whereas create would turn it into "transactions".
  auto loan = update("loan-payment", " Crediario ", nullptr, "Both");
  EXPECT_EQ(loan.dump(),
            R"({"color":"#010203","id":"loan-payment","name":"Crediario","parent_id":null,)"
            R"("product":"loans","type":"expense"})");
  // The icon cannot be sent either, so it must come through the update unchanged.
  EXPECT_EQ(text("SELECT icon || '|' || product FROM categories WHERE id = 'loan-payment'"),
            "landmark|loans");

  // The category's own id is the exception to storing the parent as given: it becomes NULL. A card
  // category and an id that does not exist are both accepted below, so code that walks the tree
  // must cope with such parents.
  EXPECT_TRUE(update("cat-food", "Alimentacao", "cat-food")["parent_id"].is_null());
  EXPECT_EQ(parent_of("cat-food"), "NULL");
  EXPECT_EQ(update("cat-food", "Alimentacao", "card-food")["parent_id"], "card-food");
  EXPECT_EQ(parent_of("cat-food"), "card-food");
  EXPECT_EQ(update("cat-food", "Alimentacao", "ghost")["parent_id"], "ghost");
  EXPECT_EQ(parent_of("cat-food"), "ghost");
  EXPECT_TRUE(update("cat-food", "Alimentacao", "")["parent_id"].is_null());

  // Updating or deleting an unknown id is an error and writes nothing. This differs from
  // `delete_card`, which accepts an unknown id.
  const auto before = dump("categories");
  EXPECT_EQ(error("update_category",
                  {{"input",
                    {{"id", "ghost"}, {"name", "X"}, {"color", "#000000"}, {"type", "expense"}}}}),
            "Query returned no rows");
  EXPECT_EQ(error("delete_category", {{"id", "ghost"}}), "Query returned no rows");
  EXPECT_EQ(dump("categories"), before);
}

// Purchases store the category's name while bank rows store its id. A rename of a card category
// therefore has to rewrite purchases, and these rows show which ones match.
TEST_F(Categories, RenamingACardCategoryCarriesPurchasesByExactName) {
  category_row("card-market-2", "Mercado", "cards");  // a second card category of that name
  purchase_row("p1", "Mercado", 1000, "2025-03-01");
  // Differs only in case, and the next row only in a trailing space. Both must stay as they are,
  // because the match is on the exact stored text.
  purchase_row("p2", "mercado", 1000, "2025-03-01");
  purchase_row("p3", "Mercado ", 1000, "2025-03-01");
  purchase_row("p4", "Lazer", 1000, "2025-03-01");
  bank("b1", "card-market", 1000, "2025-03-01");

  auto rename = [&](const std::string& id, const std::string& name) {
    return ok("update_category", {{"input",
                                   {{"id", id},
                                    {"name", name},
                                    {"color", "#22c55e"},
                                    {"type", "expense"},
                                    {"parent_id", nullptr}}}});
  };
  // Same name once trimmed: nothing moves.
  rename("card-market", " Mercado ");
  EXPECT_EQ(category_of_purchase("p1"), "Mercado");

  EXPECT_EQ(rename("card-market", "Supermercado")["name"], "Supermercado");
  // The purchase follows the rename even though a second card category is still called "Mercado":
  // a name alone cannot tell which of the two was meant.
  EXPECT_EQ(category_of_purchase("p1"), "Supermercado");
  EXPECT_EQ(category_of_purchase("p2"), "mercado");
  EXPECT_EQ(category_of_purchase("p3"), "Mercado ");
  EXPECT_EQ(category_of_purchase("p4"), "Lazer");
  EXPECT_EQ(category_of_bank("b1"), "card-market");
  EXPECT_EQ(text("SELECT name FROM categories WHERE id = 'card-market-2'"), "Mercado");

  // Bank rows hold the id: a rename moves nothing.
  purchase_row("p5", "Lazer", 1000, "2025-03-01");
  bank("b2", "cat-leisure", 1000, "2025-03-01");
  rename("cat-leisure", "Diversao");
  EXPECT_EQ(category_of_bank("b2"), "cat-leisure");
  // The renamed bank category was also called "Lazer", but purchases follow card categories only.
  EXPECT_EQ(category_of_purchase("p5"), "Lazer");
}

// Deleting has to deal with three kinds of reference: bank rows by id, purchases by name, and
// children by parent id. Each has its own rule, and the near misses beside them must not move.
TEST_F(Categories, DeletingMovesRowsToTheProductFallback) {
  // A bank category with children and a grandchild.
  category_row("t-parent", "Casa", "transactions");
  category_row("t-child", "Luz", "transactions", "t-parent");
  category_row("t-grandchild", "Conta de luz", "transactions", "t-child");
  category_row("c-child", "Casa cartao", "cards", "t-parent");  // another product's child
  bank("b1", "t-parent", 5000, "2025-03-01");
  bank("b2", "t-parent", 700, "2025-03-02", "pending", "income");
  bank("b3", "t-child", 100, "2025-03-01");
  purchase_row("p1", "Casa", 100, "2025-03-01");  // a name, not the id: stays

  EXPECT_TRUE(ok("delete_category", {{"id", "t-parent"}}).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE id = 't-parent'"), 0);
  // Both rows go to the fallback although one is a pending income, so neither status nor type
  // limits the move.
  EXPECT_EQ(category_of_bank("b1"), "cat-other");
  EXPECT_EQ(category_of_bank("b2"), "cat-other");
  // Rows of a child stay with the child, since only the category being deleted loses its rows.
  EXPECT_EQ(category_of_bank("b3"), "t-child");
  EXPECT_EQ(category_of_purchase("p1"), "Casa");
  // Direct children become roots rather than moving up to the deleted category's parent. The child
  // of the other product is cleared too, or it would point to a missing id, while the grandchild
  // keeps its own parent.
  EXPECT_EQ(parent_of("t-child"), "NULL");
  EXPECT_EQ(parent_of("c-child"), "NULL");
  EXPECT_EQ(parent_of("t-grandchild"), "t-child");

  // A card category moves purchases of its name to "Outros"; bank rows stay.
  purchase_row("p2", "Lazer", 100, "2025-03-01", "reconciled");
  purchase_row("p3", "Lazer", 100, "2025-03-01", "pending");
  purchase_row("p4", "lazer", 100, "2025-03-01");
  bank("b4", "card-leisure", 100, "2025-03-01");
  ok("delete_category", {{"id", "card-leisure"}});
  // Purchases move whatever their status, here reconciled and pending, while "lazer" stays because
  // its case differs.
  EXPECT_EQ(category_of_purchase("p2"), "Outros");
  EXPECT_EQ(category_of_purchase("p3"), "Outros");
  EXPECT_EQ(category_of_purchase("p4"), "lazer");
  // The bank row keeps the id of a category that is now gone: deleting a card category handles
  // purchases by name and does not look at bank rows.
  EXPECT_EQ(category_of_bank("b4"), "card-leisure");

  // The loans category falls back like a bank one.
  bank("b5", "loan-payment", 100, "2025-03-01");
  ok("delete_category", {{"id", "loan-payment"}});
  EXPECT_EQ(category_of_bank("b5"), "cat-other");
}

// Start-up adds starting categories that are missing but leaves existing ones alone, so a deleted
// one returns and a renamed one keeps its new name.
TEST_F(Categories, DeletedSeedComesBackAtStartWhileItsRowsStayMoved) {
  bank("b1", "cat-food", 100, "2025-03-01");
  // The second starting category is changed so that the later check can tell adding missing rows
  // from overwriting all of them.
  ok("update_category",
     {{"input",
       {{"id", "cat-transport"}, {"name", "Carro"}, {"color", "#000000"}, {"type", "expense"}}}});
  ok("delete_category", {{"id", "cat-food"}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE id = 'cat-food'"), 0);

  // Runs the start-up step again on the same database, as a restart would.
  auto again = app::prepare_startup_database();
  // The message part is evaluated only when the check fails, so the error is not read from a
  // successful result.
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(text("SELECT name || '|' || color || '|' || icon || '|' || type || '|' || product "
                 "FROM categories WHERE id = 'cat-food'"),
            "Alimentacao|#f97316|utensils|expense|transactions");
  EXPECT_EQ(text("SELECT name FROM categories WHERE id = 'cat-transport'"), "Carro");
  // The category returns under its old id, but nothing records that the row once belonged to it,
  // so the row stays on the fallback.
  EXPECT_EQ(category_of_bank("b1"), "cat-other");

  // Deleting the fallbacks themselves is allowed and moves nothing away.
  purchase_row("p1", "Outros", 100, "2025-03-01");
  bank("b2", "cat-other", 100, "2025-03-01");
  ok("delete_category", {{"id", "card-other"}});
  ok("delete_category", {{"id", "cat-other"}});
  // The fallback for these rows is the very category being deleted, so the purchase keeps its name
  // and the bank row keeps its id with no category behind them.
  EXPECT_EQ(category_of_purchase("p1"), "Outros");
  EXPECT_EQ(category_of_bank("b2"), "cat-other");
}

// Deletes and renames write several tables, and a failure in one of them must undo the others. A
// budget entry and a trigger are used here to force such failures.
TEST_F(Categories, AFailedDeleteOrRenameChangesNothing) {
  // A budget listing the category makes the final DELETE fail: the children
  // and the moved rows are taken back with it.
  category_row("t-child", "Feira", "transactions", "cat-food");
  bank("b1", "cat-food", 100, "2025-03-01");
  // The budget's entry refers to the category through a foreign key, which is what blocks the
  // delete.
  ok("create_budget",
     {{"input",
       {{"name", "Comida"},
        {"month", "2025-03"},
        {"amount_cents", 1000},
        {"categories", {{{"product", "transactions"}, {"category_id", "cat-food"}}}}}}});
  // Both tables are captured because the delete would clear the parent of "t-child" and move "b1"
  // before its last statement fails.
  const auto categories_before = dump("categories");
  const auto rows_before = dump("transactions");
  EXPECT_EQ(error("delete_category", {{"id", "cat-food"}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(dump("categories"), categories_before);
  EXPECT_EQ(dump("transactions"), rows_before);
  // A further command still answers after the failure and still finds the category first in the
  // list.
  EXPECT_EQ(names_of(ok("get_categories_list"))[0], "Alimentacao");

  // Same for a card category, whose purchases would go to "Outros".
  purchase_row("p1", "Mercado", 100, "2025-03-01");
  ok("create_budget",
     {{"input",
       {{"name", "Cartao"},
        {"month", "2025-03"},
        {"amount_cents", 1000},
        {"categories", {{{"product", "cards"}, {"category_id", "card-market"}}}}}}});
  EXPECT_EQ(error("delete_category", {{"id", "card-market"}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(category_of_purchase("p1"), "Mercado");

  // A rename whose purchase update fails leaves the category's old name.
  exec(R"(CREATE TRIGGER refuse_rename BEFORE UPDATE OF category ON card_transactions
          BEGIN SELECT RAISE(ABORT, 'recusado'); END;)");
  // The trigger's own text comes back as the error. RAISE(ABORT) undoes just the statement that
  // hit it, so a category name already written is restored only if both updates share one
  // transaction.
  EXPECT_EQ(error("update_category", {{"input",
                                       {{"id", "card-market"},
                                        {"name", "Supermercado"},
                                        {"color", "#000000"},
                                        {"type", "expense"}}}}),
            "recusado");
  EXPECT_EQ(text("SELECT name FROM categories WHERE id = 'card-market'"), "Mercado");
  EXPECT_EQ(category_of_purchase("p1"), "Mercado");
}

// Each command that could follow parent links is run on looping data. One that walked up or down
// without a stop would never return, so reaching the end is part of the test.
TEST_F(Categories, ACycleOfParentsHangsNoCommand) {
  // Stored or synced data may hold cycles: a self-parent and a loop of three.
  category_row("loop-a", "A", "transactions", "loop-c");
  category_row("loop-b", "B", "transactions", "loop-a");
  category_row("loop-c", "C", "transactions", "loop-b");
  category_row("self", "Eu", "cards", "self");
  // These two amounts, 300 on a loop member and 200 under the self-parent's name, make up the 500
  // the budget must report.
  bank("b1", "loop-a", 300, "2025-03-05");
  purchase_row("p1", "Eu", 200, "2025-03-05");

  // update_category may close a loop itself: it stores the parent as given.
  auto d = ok("create_category", {{"input", category_input("D", "transactions")}});
  const std::string d_id = d["id"];
  auto e = ok("create_category", {{"input", category_input("E", "transactions", d_id)}});
  // E was created under D, and moving D under E closes a loop of two. Only a direct self-parent is
  // turned into NULL, so this one is stored.
  ok("update_category", {{"input",
                          {{"id", d_id},
                           {"name", "D"},
                           {"color", "#000000"},
                           {"type", "expense"},
                           {"parent_id", e["id"]}}}});
  EXPECT_EQ(parent_of(d_id), e["id"].get<std::string>());

  auto list = ok("get_categories_list");
  // 8 existing + 3 in the loop + D and E = 13, and for cards 9 + 1 = 10. Categories in a loop are
  // listed although no root leads to them.
  EXPECT_EQ(list.size(), 13u);
  EXPECT_EQ(ok("get_categories_list", {{"product", "cards"}}).size(), 10u);
  ok("create_category", {{"input", category_input("F", "transactions", "loop-b")}});

  // Two listed categories belong to the same loop, so each is an ancestor of the other. The 300
  // must still count once: 300 + 200 = 500, not 800.
  auto budget = ok("create_budget", {{"input",
                                      {{"name", "Loop"},
                                       {"month", "2025-03"},
                                       {"amount_cents", 1000},
                                       {"categories",
                                        {{{"product", "transactions"}, {"category_id", "loop-a"}},
                                         {{"product", "transactions"}, {"category_id", "loop-b"}},
                                         {{"product", "cards"}, {"category_id", "self"}}}}}}});
  EXPECT_EQ(budget["spent_cents"], 500);
  // This is the month's only budget, so the summary total must equal its own.
  EXPECT_EQ(ok("get_budgets", {{"month", "2025-03"}})["summary"]["total_spent_cents"], 500);

  // The category still names itself as parent while it is renamed, and the purchase must follow
  // the new name all the same.
  ok("update_category", {{"input",
                          {{"id", "self"},
                           {"name", "Eu mesmo"},
                           {"color", "#000000"},
                           {"type", "expense"},
                           {"parent_id", "self"}}}});
  EXPECT_EQ(category_of_purchase("p1"), "Eu mesmo");
  // Removing one member opens the loop: "loop-a" was its direct child and becomes a root, and
  // "loop-b" stays below it.
  ok("delete_category", {{"id", "loop-c"}});
  EXPECT_EQ(parent_of("loop-a"), "NULL");
  EXPECT_EQ(parent_of("loop-b"), "loop-a");
}

}  // namespace
