// Budgets through the real dispatcher: validation texts, thresholds, the
// category list, progress and status worked out by hand, and the summary.
#include <gtest/gtest.h>

#include "category_budget_fixture.hpp"

using namespace morva;
using Budgets = morva::testing::CategoryBudgetTest;
using Json = dispatch::Json;

namespace {

// One element of a budget's category list. Product and id are not matched against each other here,
// so a test can pair them wrongly on purpose.
Json cat(const std::string& product, const std::string& id) {
  return {{"product", product}, {"category_id", id}};
}

// Amount, threshold and notes are Json rather than typed values, so a test can send null, a
// fraction or a number far out of range. A threshold or notes left out by the caller are sent as
// null, not omitted. There is no id in the object; callers add one before update_budget.
Json budget_input(const std::string& name, const std::string& month, Json amount, Json categories,
                  Json threshold = nullptr, Json notes = nullptr) {
  return {{"name", name},
          {"month", month},
          {"amount_cents", std::move(amount)},
          {"alert_threshold", std::move(threshold)},
          {"notes", std::move(notes)},
          {"categories", std::move(categories)}};
}

// A valid list for the tests in which the categories are not the point.
const Json kFood = Json::array({cat("transactions", "cat-food")});

TEST_F(Budgets, ValidationTextsInTheirOrderAndNothingWritten) {
  struct Case {
    const char* what;
    Json input;
    const char* expected;
  };
  const Case cases[] = {
      {"blank name", budget_input(" \t\u3000", "2025-03", 1000, kFood),
       "Nome do orcamento e obrigatorio."},
      {"name before amount", budget_input("", "x", 0, Json::array()),
       "Nome do orcamento e obrigatorio."},
      {"zero amount", budget_input("A", "2025-03", 0, kFood),
       "Valor do orcamento deve ser maior que zero."},
      {"amount before categories", budget_input("A", "2025-13", 0, Json::array()),
       "Valor do orcamento deve ser maior que zero."},
      {"negative amount", budget_input("A", "2025-03", -5, kFood),
       "Valor do orcamento deve ser maior que zero."},
      {"above the money bound", budget_input("A", "2025-03", 1000000000001LL, kFood),
       "Valor acima do limite permitido"},
      {"no categories", budget_input("A", "2025-03", 1000, Json::array()),
       "Selecione ao menos uma categoria."},
      {"categories before month", budget_input("A", "2025-13", 1000, Json::array()),
       "Selecione ao menos uma categoria."},
      {"short month", budget_input("A", "2025-3", 1000, kFood),
       "Mes invalido. Use o formato YYYY-MM."},
      {"month 13", budget_input("A", "2025-13", 1000, kFood),
       "Mes invalido. Use o formato YYYY-MM."},
      {"slash", budget_input("A", "2025/03", 1000, kFood), "Mes invalido. Use o formato YYYY-MM."},
      {"a date", budget_input("A", "2025-03-01", 1000, kFood),
       "Mes invalido. Use o formato YYYY-MM."},
      {"month before categories",
       budget_input("A", "2025-00", 1000, Json::array({cat("loans", "loan-payment")})),
       "Mes invalido. Use o formato YYYY-MM."},
      {"product case", budget_input("A", "2025-03", 1000, Json::array({cat("Cards", "card-food")})),
       "Produto de categoria invalido."},
      {"product untrimmed",
       budget_input("A", "2025-03", 1000, Json::array({cat("cards ", "card-food")})),
       "Produto de categoria invalido."},
      {"loans product",
       budget_input("A", "2025-03", 1000, Json::array({cat("loans", "loan-payment")})),
       "Produto de categoria invalido."},
      {"loans category as bank",
       budget_input("A", "2025-03", 1000, Json::array({cat("transactions", "loan-payment")})),
       "Categoria invalida para este orcamento."},
      {"card category as bank",
       budget_input("A", "2025-03", 1000, Json::array({cat("transactions", "card-food")})),
       "Categoria invalida para este orcamento."},
      {"bank category as card",
       budget_input("A", "2025-03", 1000, Json::array({cat("cards", "cat-food")})),
       "Categoria invalida para este orcamento."},
      {"unknown category",
       budget_input("A", "2025-03", 1000,
                    Json::array({cat("cards", "card-food"), cat("cards", "ghost")})),
       "Categoria invalida para este orcamento."},
      {"first bad element wins",
       budget_input("A", "2025-03", 1000,
                    Json::array({cat("cards", "ghost"), cat("CARDS", "card-food")})),
       "Categoria invalida para este orcamento."},
  };
  for (const auto& c : cases) {
    // The same record goes to both commands, which holds create and update to the same texts in
    // the same order.
    EXPECT_EQ(error("create_budget", {{"input", c.input}}), c.expected) << c.what;
    Json update = c.input;
    update["id"] = "ghost";  // validation comes before the existence check
    EXPECT_EQ(error("update_budget", {{"input", update}}), c.expected) << c.what;
  }
  // A refusal must leave neither the budget row nor its category rows behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM budgets"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM budget_categories"), 0);

  // The bound itself is accepted.
  EXPECT_EQ(
      ok("create_budget",
         {{"input", budget_input("Teto", "2025-03", 1000000000000LL, kFood)}})["amount_cents"],
      1000000000000LL);
  // With valid input the existence check is reached at last, so the unknown id now gets its own
  // text.
  Json valid = budget_input("A", "2025-03", 1000, kFood);
  valid["id"] = "ghost";
  EXPECT_EQ(error("update_budget", {{"input", valid}}), "Orcamento nao encontrado.");
  // Reading a month follows the same format rule, with the same text, as writing a budget.
  EXPECT_EQ(error("get_budgets", {{"month", "2025-3"}}), "Mes invalido. Use o formato YYYY-MM.");
}

TEST_F(Budgets, InputRecordsDecodeStrictly) {
  struct Case {
    const char* command;
    Json input;
    const char* expected;
  };
  // A record may also come as an array in field order, but then at full length: null can fill a
  // place, yet five values do not make a record of six. The update record has the id in front,
  // hence seven. 1500.5 is refused, not rounded to whole cents. The message names the command and
  // the argument that failed to decode.
  const Case cases[] = {
      {"create_budget", Json::array({"A", "2025-03", 1000, nullptr, nullptr}),
       "invalid args `input` for command `create_budget`: invalid length 5, expected struct "
       "CreateBudgetInput with 6 elements"},
      {"create_budget", budget_input("A", "2025-03", 1500.5, kFood),
       "invalid args `input` for command `create_budget`: invalid type: floating point "
       "`1500.5`, expected i64"},
      {"create_budget", budget_input("A", "2025-03", 1000, Json::array({Json::array({"cards"})})),
       "invalid args `input` for command `create_budget`: invalid length 1, expected struct "
       "BudgetCategoryInput with 2 elements"},
      {"update_budget", Json::array({"id", "A", "2025-03", 1000, nullptr, nullptr}),
       "invalid args `input` for command `update_budget`: invalid length 6, expected struct "
       "UpdateBudgetInput with 7 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.command, {{"input", c.input}}), c.expected);

  // The array forms, with a category element as an array too.
  auto made = ok("create_budget",
                 {{"input", Json::array({"Arr", "2025-03", 1000, 60, "n",
                                         Json::array({Json::array({"cards", "card-food"})})})}});
  // By position the array is name, month, amount, threshold, notes, categories, so the 60 in
  // fourth place is the threshold. A category in array form is product, then id.
  EXPECT_EQ(made["alert_threshold"], 60);
  EXPECT_EQ(made["categories"][0]["category_id"], "card-food");
}

TEST_F(Budgets, CreateStoresTrimmedValuesAndClampedThresholds) {
  // cat-housing is given twice, and blanks surround the name, the month and the notes, so one call
  // shows which of these are cleaned up.
  auto made =
      ok("create_budget", {{"input", budget_input("  Casa  ", " 2025-03\t", 50000,
                                                  Json::array({cat("transactions", "cat-housing"),
                                                               cat("cards", "card-market"),
                                                               cat("transactions", "cat-housing")}),
                                                  nullptr, "  livre ")}});
  const std::string id = made["id"];
  // 36 characters is the length of a UUID written with its hyphens.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(made["name"], "Casa");
  EXPECT_EQ(made["month"], "2025-03");
  // A null threshold becomes 90.
  EXPECT_EQ(made["alert_threshold"], 90);
  // Notes keep their blanks, unlike the name and the month.
  EXPECT_EQ(made["notes"], "  livre ");
  EXPECT_EQ(made["created_at"], made["updated_at"]);
  EXPECT_EQ(made["status"], "healthy");
  // Three categories were sent with one of them repeated, so two rows are stored.
  EXPECT_EQ(count("SELECT COUNT(*) FROM budget_categories WHERE budget_id = '" + id + "'"), 2);
  EXPECT_EQ(text("SELECT name || '|' || month || '|' || amount_cents || '|' || alert_threshold || "
                 "'|' || notes FROM budgets"),
            "Casa|2025-03|50000|90|  livre ");
  // The reply's fields in the record's order.
  auto listed = call("get_budgets", {{"month", " 2025-03 "}});
  // The raw body is examined because Json sorts its keys when dumped, which would hide the order
  // in which the reply was written.
  ASSERT_TRUE(listed.ok) << listed.body;
  // 30 is the length of the expected beginning; a change to that text needs a new number here.
  EXPECT_EQ(listed.body.substr(0, 30), R"({"month":"2025-03","summary":{)");
  // The card category is listed ahead of the bank one although cat-housing was sent first, so the
  // list does not keep the order of the input.
  EXPECT_NE(listed.body.find(R"("month":"2025-03","amount_cents":50000,"spent_cents":0,)"
                             R"("remaining_cents":50000,"used_percent":0.0,"status":"healthy",)"
                             R"("alert_threshold":90,"notes":"  livre ","categories":[)"
                             R"({"product":"cards","category_id":"card-market",)"
                             R"("category_name":"Mercado","category_color":"#22c55e",)"
                             R"("spent_cents":0},{"product":"transactions")"),
            std::string::npos)
      << listed.body;

  struct ThresholdCase {
    Json given;
    int64_t stored;
  };
  // Thresholds are held between 50 and 100: 30 and 49 rise to 50, 120 falls to 100, and null means
  // 90. The value near the bottom of int64 has to be clamped before it is put into a narrower
  // type, or it could land anywhere. The budgets made here share one name and month, which is
  // allowed.
  for (const auto& t : {ThresholdCase{nullptr, 90}, ThresholdCase{30, 50}, ThresholdCase{49, 50},
                        ThresholdCase{50, 50}, ThresholdCase{75, 75}, ThresholdCase{100, 100},
                        ThresholdCase{120, 100}, ThresholdCase{-9000000000000000000LL, 50}}) {
    auto b = ok("create_budget", {{"input", budget_input("T", "2025-04", 100, kFood, t.given)}});
    EXPECT_EQ(b["alert_threshold"], t.stored) << t.given.dump();
    // The raw threshold is sent again, not the clamped one from the reply, so the update has to
    // clamp for itself.
    Json up = budget_input("T", "2025-04", 100, kFood, t.given);
    up["id"] = b["id"];
    EXPECT_EQ(ok("update_budget", {{"input", up}})["alert_threshold"], t.stored);
    // The table is read as well, because a clamp applied to the reply alone would pass the checks
    // above.
    EXPECT_EQ(count("SELECT alert_threshold FROM budgets WHERE id = '" +
                    b["id"].get<std::string>() + "'"),
              t.stored);
  }
  // A threshold absent from the object is none too.
  Json no_threshold = budget_input("T", "2025-04", 100, kFood);
  // Here the keys are missing altogether, where the inputs before sent null. Both must decode to
  // the default threshold and to no notes.
  no_threshold.erase("alert_threshold");
  no_threshold.erase("notes");
  auto b = ok("create_budget", {{"input", no_threshold}});
  EXPECT_EQ(b["alert_threshold"], 90);
  EXPECT_TRUE(b["notes"].is_null());
}

TEST_F(Budgets, UpdateReplacesEverythingButIdAndCreation) {
  // The first version fills the optional fields with a threshold of 70 and a note, so the update
  // below can show them being cleared.
  auto made =
      ok("create_budget",
         {{"input",
           budget_input("Antes", "2025-03", 1000,
                        Json::array({cat("transactions", "cat-food"), cat("cards", "card-food")}),
                        70, "nota")}});
  const std::string id = made["id"];
  // The day is set before the update so that updated_at has a known date. created_at must not
  // follow it.
  set_today("2025-03-12");
  // Threshold and notes are left null. An update replaces the whole record, so they fall back to
  // 90 and to nothing instead of keeping 70 and the old note.
  Json up = budget_input(" Depois ", "2025-04 ", 2000, Json::array({cat("cards", "card-travel")}));
  up["id"] = id;
  auto changed = ok("update_budget", {{"input", up}});
  EXPECT_EQ(changed["id"], id);
  EXPECT_EQ(changed["name"], "Depois");
  EXPECT_EQ(changed["month"], "2025-04");
  EXPECT_EQ(changed["amount_cents"], 2000);
  EXPECT_EQ(changed["alert_threshold"], 90);
  EXPECT_TRUE(changed["notes"].is_null());
  EXPECT_EQ(changed["created_at"], made["created_at"]);
  EXPECT_NE(changed["updated_at"], made["updated_at"]);
  EXPECT_EQ(changed["updated_at"].get<std::string>().substr(0, 10), "2025-03-12");
  ASSERT_EQ(changed["categories"].size(), 1u);
  EXPECT_EQ(changed["categories"][0]["category_id"], "card-travel");
  // This reads the whole table: the two former rows are gone, and the new one was not merely added
  // beside them.
  EXPECT_EQ(text("SELECT group_concat(category_id) FROM budget_categories"), "card-travel");
  // COALESCE is needed because joining a NULL with || makes the whole result NULL.
  EXPECT_EQ(text("SELECT created_at || '|' || updated_at || '|' || COALESCE(notes, 'NULL') FROM "
                 "budgets"),
            made["created_at"].get<std::string>() + "|" + changed["updated_at"].get<std::string>() +
                "|NULL");
  // The budget moved from March to April, so it has to leave one list as it enters the other.
  EXPECT_EQ(ok("get_budgets", {{"month", "2025-03"}})["budgets"].size(), 0u);
  EXPECT_EQ(ok("get_budgets", {{"month", "2025-04"}})["budgets"][0]["name"], "Depois");

  // Delete: the category rows go with the budget; an unknown id is fine.
  EXPECT_TRUE(ok("delete_budget", {{"id", id}}).is_null());
  EXPECT_TRUE(ok("delete_budget", {{"id", id}}).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM budgets"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM budget_categories"), 0);
  // And the category is free to go.
  EXPECT_TRUE(ok("delete_category", {{"id", "card-travel"}}).is_null());
}

TEST_F(Budgets, AFailedWriteLeavesNoPartOfTheBudget) {
  auto made = ok("create_budget", {{"input", budget_input("Base", "2025-03", 1000, kFood)}});
  // A budget is spread over two tables, so the state of both is kept; a half-finished write could
  // show in either.
  const auto budgets_before = dump("budgets");
  const auto categories_before = text("SELECT group_concat(category_id) FROM budget_categories");
  // The trigger makes one category row fail inside the database, after validation has already
  // accepted the input.
  exec(R"(CREATE TRIGGER refuse_travel BEFORE INSERT ON budget_categories
          WHEN NEW.category_id = 'card-travel' BEGIN SELECT RAISE(ABORT, 'recusado'); END;)");
  // cat-health does not trip the trigger, so part of the write may already be done when
  // card-travel is refused.
  auto two = Json::array({cat("transactions", "cat-health"), cat("cards", "card-travel")});
  EXPECT_EQ(error("create_budget", {{"input", budget_input("Novo", "2025-03", 1000, two)}}),
            "recusado");
  // This update would change the name, month, amount and categories together. After the failure
  // the old budget row and its cat-food row must both still stand.
  Json up = budget_input("Mudado", "2025-05", 9000, two);
  up["id"] = made["id"];
  EXPECT_EQ(error("update_budget", {{"input", up}}), "recusado");
  EXPECT_EQ(dump("budgets"), budgets_before);
  EXPECT_EQ(text("SELECT group_concat(category_id) FROM budget_categories"), categories_before);
}

// Spending in 2025-03 laid out so every rule shows in the figures.
class BudgetSpending : public Budgets {
 protected:
  // The rows that count are 2000 cents or less, while those that must stay out are 10000 or more,
  // so a single row on the wrong side moves the sum plainly.
  void SetUp() override {
    Budgets::SetUp();
    // Bank rows in cat-food, by id; only confirmed (or status-less) expenses count.
    bank("b-first", "cat-food", 1000, "2025-03-01");
    // The first and the last day of the month both count. b-before and b-after lie one day
    // outside.
    bank("b-last", "cat-food", 2000, "2025-03-31");
    // nullopt gives the row no status, and it counts like a confirmed one.
    bank("b-null", "cat-food", 300, "2025-03-15", std::nullopt);
    bank("b-pending", "cat-food", 40000, "2025-03-10", "pending");
    bank("b-scheduled", "cat-food", 50000, "2025-03-10", "scheduled");
    bank("b-income", "cat-food", 60000, "2025-03-10", "confirmed", "income");
    bank("b-transfer", "cat-food", 70000, "2025-03-10", "confirmed", "transfer");
    bank("b-before", "cat-food", 80000, "2025-02-28");
    bank("b-after", "cat-food", 90000, "2025-04-01");
    bank("b-name", "Alimentacao", 99000, "2025-03-10");  // a name, not the id
    // Card rows by name, any status; a credit lowers the sum.
    purchase_row("c-pending", "Alimentacao", 500, "2025-03-02", "pending");
    // Card purchases are matched by the category's name where bank rows are matched by its id, so
    // the same spending rule cannot serve both.
    purchase_row("c-reconciled", "Alimentacao", 700, "2025-03-31", "reconciled");
    purchase_row("c-credit", "Alimentacao", -200, "2025-03-20", "reconciled");
    purchase_row("c-after", "Alimentacao", 10000, "2025-04-01");
    // Names match with their case, so alimentacao is not Alimentacao. In the next row the id
    // card-food stands where a name is expected and matches nothing.
    purchase_row("c-lower", "alimentacao", 10000, "2025-03-05");
    purchase_row("c-id", "card-food", 10000, "2025-03-05");
  }
  // cat-food: 1000 + 2000 + 300 = 3300; card-food: 500 + 700 - 200 = 1000.
};

TEST_F(BudgetSpending, BankAndCardCategoriesSumByTheirOwnRules) {
  auto b = ok("create_budget", {{"input", budget_input("Comida", "2025-03", 10000,
                                                       Json::array({cat("transactions", "cat-food"),
                                                                    cat("cards", "card-food")}))}});
  // 3300 from the bank and 1000 from the card make 4300. Of a limit of 10000 that is 43 %, well
  // under the default threshold of 90.
  EXPECT_EQ(b["spent_cents"], 4300);
  EXPECT_EQ(b["remaining_cents"], 5700);
  EXPECT_DOUBLE_EQ(b["used_percent"].get<double>(), 43.0);
  EXPECT_EQ(b["status"], "healthy");
  ASSERT_EQ(b["categories"].size(), 2u);
  // "cards" rows come first.
  EXPECT_EQ(b["categories"][0].dump(),
            R"({"category_color":"#f97316","category_id":"card-food",)"
            R"("category_name":"Alimentacao","product":"cards","spent_cents":1000})");
  EXPECT_EQ(b["categories"][1]["category_id"], "cat-food");
  EXPECT_EQ(b["categories"][1]["spent_cents"], 3300);

  // A card category matches every purchase of its name, whichever category
  // of that name the purchase was meant for.
  category_row("card-food-2", "Alimentacao", "cards");
  auto twin =
      ok("create_budget", {{"input", budget_input("Gemeo", "2025-03", 1000,
                                                  Json::array({cat("cards", "card-food-2")}))}});
  // These are the same purchases that already count for card-food. Both categories carry the name,
  // so both budgets show the 1000.
  EXPECT_EQ(twin["spent_cents"], 1000);
  EXPECT_EQ(twin["status"], "near");  // exactly 100 %

  // Confirming the pending expense makes it count; the answers follow renames.
  exec("UPDATE transactions SET status = 'confirmed' WHERE id = 'b-pending'");
  // Bank rows are tied to the category by id, so after the rename they go on counting, now under
  // the new name and colour.
  ok("update_category",
     {{"input",
       {{"id", "cat-food"}, {"name", "Comida"}, {"color", "#000000"}, {"type", "expense"}}}});
  auto month = ok("get_budgets", {{"month", "2025-03"}});
  ASSERT_EQ(month["budgets"].size(), 2u);
  // Budgets are listed by name, which puts Comida at index 0 and Gemeo at 1.
  const auto& comida = month["budgets"][0];
  EXPECT_EQ(comida["name"], "Comida");
  // 3300 plus the newly confirmed 40000 plus 1000 from the card is 44300. Remaining is 10000 -
  // 44300 = -34300; it goes below zero instead of stopping there.
  EXPECT_EQ(comida["spent_cents"], 44300);
  EXPECT_EQ(comida["remaining_cents"], -34300);
  EXPECT_EQ(comida["status"], "over");
  EXPECT_EQ(comida["categories"][1]["category_name"], "Comida");
  EXPECT_EQ(comida["categories"][1]["category_color"], "#000000");

  // A category whose row is gone is left out of the list.
  exec(
      "PRAGMA foreign_keys = OFF; DELETE FROM categories WHERE id = 'card-food-2'; "
      "PRAGMA foreign_keys = ON;");
  // The Alimentacao purchases are still in place, but spending is gathered through the category
  // row. Without it the sum drops from 1000 to 0 and the status from near to healthy. Foreign keys
  // had to be off for the delete because the budget still refers to that row.
  auto gone = ok("get_budgets", {{"month", "2025-03"}})["budgets"][1];
  EXPECT_EQ(gone["name"], "Gemeo");
  EXPECT_EQ(gone["categories"].size(), 0u);
  EXPECT_EQ(gone["spent_cents"], 0);
  EXPECT_EQ(gone["status"], "healthy");
}

TEST_F(Budgets, StatusAtTheThresholdsWorkedByHand) {
  struct Case {
    int64_t amount;
    int64_t threshold;
    int64_t spent;
    int64_t remaining;
    double percent;
    const char* status;
  };
  // The status uses the unrounded share: with a threshold of 90, 89.999 % is healthy and 90.0 % is
  // near. Over begins past the limit, so 100000 spent of 100000 is near and one cent more is over.
  // With a threshold of 100, near is left with that single point. Spending can be negative: -5 on
  // a limit of 1 gives -500 % and leaves 1 + 5 = 6.
  const Case cases[] = {
      {100000, 90, 0, 100000, 0.0, "healthy"},   {100000, 90, 89999, 10001, 89.999, "healthy"},
      {100000, 90, 90000, 10000, 90.0, "near"},  {100000, 90, 100000, 0, 100.0, "near"},
      {100000, 90, 100001, -1, 100.001, "over"}, {100000, 50, 49999, 50001, 49.999, "healthy"},
      {100000, 50, 50000, 50000, 50.0, "near"},  {100000, 100, 99999, 1, 99.999, "healthy"},
      {100000, 100, 100000, 0, 100.0, "near"},   {3, 90, 2, 1, 2.0 / 3.0 * 100.0, "healthy"},
      {1, 90, -5, 6, -500.0, "healthy"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The cases share cat-leisure, so a month of its own keeps the spending of each apart. The
    // eleven cases run from 2030-01 to 2030-11; a thirteenth would ask for month 13, which
    // create_budget refuses.
    const std::string month = "2030-" + std::string(n + 1 < 10 ? "0" : "") + std::to_string(n + 1);
    ++n;
    bank("spend-" + month, "cat-leisure", c.spent, month + "-15");
    auto b = ok(
        "create_budget",
        {{"input", budget_input("B", month, c.amount,
                                Json::array({cat("transactions", "cat-leisure")}), c.threshold)}});
    EXPECT_EQ(b["spent_cents"], c.spent) << month;
    EXPECT_EQ(b["remaining_cents"], c.remaining) << month;
    EXPECT_DOUBLE_EQ(b["used_percent"].get<double>(), c.percent) << month;
    EXPECT_EQ(b["status"], c.status) << month;
    auto listed = ok("get_budgets", {{"month", month}});
    // Creating and listing must agree on the status of the same budget.
    EXPECT_EQ(listed["budgets"][0]["status"], c.status);
  }

  // A zero limit can only come from stored data: nothing spent is healthy,
  // anything spent is over, and the percentage stays 0.
  exec(
      R"(INSERT INTO budgets (id, name, month, amount_cents, alert_threshold, created_at, updated_at)
          VALUES ('zero-a', 'Zero A', '2031-01', 0, 90, 't', 't'),
                 ('zero-b', 'Zero B', '2031-01', 0, 90, 't', 't');
          INSERT INTO budget_categories VALUES ('zero-a', 'transactions', 'cat-health'),
                                               ('zero-b', 'transactions', 'cat-education');)");
  // A single cent on the last day of the month is enough to pass a limit of 0.
  bank("edu", "cat-education", 1, "2031-01-31");
  auto zero = ok("get_budgets", {{"month", "2031-01"}});
  EXPECT_EQ(zero["budgets"][0]["status"], "healthy");
  EXPECT_EQ(zero["budgets"][0]["used_percent"], 0.0);
  // The status cannot come from the percentage here: both budgets show 0.0, yet this one is over.
  // It has to compare the spent amount with the limit.
  EXPECT_EQ(zero["budgets"][1]["status"], "over");
  EXPECT_EQ(zero["budgets"][1]["remaining_cents"], -1);
  EXPECT_EQ(zero["budgets"][1]["used_percent"], 0.0);
  // The limits add up to 0 as well, so the summary must avoid dividing by zero just as a single
  // budget does.
  EXPECT_EQ(zero["summary"]["used_percent"], 0.0);
  EXPECT_EQ(zero["summary"]["over_budget_count"], 1);
  EXPECT_EQ(zero["summary"]["healthy_count"], 1);
}

TEST_F(Budgets, MonthSummaryCountsAndTotals) {
  // A month without budgets answers a full summary of zeros and an empty list, not an error or
  // null.
  auto empty = ok("get_budgets", {{"month", "2025-03"}});
  EXPECT_EQ(empty.dump(),
            R"({"budgets":[],"month":"2025-03","summary":{"healthy_count":0,)"
            R"("month":"2025-03","near_limit_count":0,"over_budget_count":0,)"
            R"("total_budget_cents":0,"total_remaining_cents":0,"total_spent_cents":0,)"
            R"("used_percent":0.0}})");

  // Two budgets of 1000 and 3000 that spent 1000 and 0: 25 %, not 50.
  bank("x1", "cat-transport", 1000, "2025-12-31");
  bank("x2", "cat-transport", 5000, "2026-01-01");  // next month: outside the window
  // Its limit equals the 1000 spent on 2025-12-31. It is created ahead of B alfa, so the listing
  // below cannot be in order of creation.
  ok("create_budget",
     {{"input", budget_input("b Zeta", "2025-12", 1000,
                             Json::array({cat("transactions", "cat-transport")}))}});
  ok("create_budget", {{"input", budget_input("B alfa", "2025-12", 3000,
                                              Json::array({cat("transactions", "cat-health")}))}});
  ok("create_budget",
     {{"input", budget_input("Outro mes", "2026-01", 3000,
                             Json::array({cat("transactions", "cat-transport")}))}});
  auto dec = ok("get_budgets", {{"month", "2025-12"}});
  ASSERT_EQ(dec["budgets"].size(), 2u);
  EXPECT_EQ(dec["budgets"][0]["name"], "B alfa");  // byte order: upper case first
  EXPECT_EQ(dec["budgets"][1]["name"], "b Zeta");
  const auto& s = dec["summary"];
  EXPECT_EQ(s["month"], "2025-12");
  EXPECT_EQ(s["total_budget_cents"], 4000);
  EXPECT_EQ(s["total_spent_cents"], 1000);
  EXPECT_EQ(s["total_remaining_cents"], 3000);
  EXPECT_DOUBLE_EQ(s["used_percent"].get<double>(), 25.0);
  EXPECT_EQ(s["over_budget_count"], 0);
  // b Zeta stands at exactly 100 %, which is near and not over. B alfa spent nothing and is the
  // healthy one.
  EXPECT_EQ(s["near_limit_count"], 1);
  EXPECT_EQ(s["healthy_count"], 1);

  auto jan = ok("get_budgets", {{"month", "2026-01"}});
  // The window of December has to end where January of the next year begins: x2, dated 2026-01-01,
  // stayed out of the sum above and counts in full here.
  EXPECT_EQ(jan["budgets"][0]["spent_cents"], 5000);
  EXPECT_EQ(jan["summary"]["over_budget_count"], 1);
  // The summary's remaining can go negative as well: 3000 - 5000 = -2000.
  EXPECT_EQ(jan["summary"]["total_remaining_cents"], -2000);
}

}  // namespace
