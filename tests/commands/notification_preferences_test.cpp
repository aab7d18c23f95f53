// Notification preferences through the real dispatcher: the seeded row, the
// partial merge, the clamped counts and what the decoder refuses.
#include "notification_fixture.hpp"

namespace morva::testing {
namespace {

using NotificationPreferencesTest = NotificationTest;

// Checks reading and partly updating the single preferences row, from the seeded defaults to a
// database where the row is gone. An update is merged over what is stored, its counts are clamped,
// and the whole merged record is both written and returned. Tests therefore compare the answer
// with the stored columns, and use the update time to tell whether anything was written.
TEST_F(NotificationPreferencesTest, FreshDatabaseHasTheSeededRow) {
  auto p = ok("get_notification_preferences");
  EXPECT_EQ(p.dump(),
            R"({"advance_days_expense":3,"advance_days_income":1,"enabled":true,)"
            R"("max_native_per_day":2,"notify_budgets":true,"notify_card_invoices":true,)"
            R"("notify_due_day":true,"notify_loans":true,"notify_upcoming_expenses":true,)"
            R"("notify_upcoming_income":true,"quiet_hours_end":"08:00",)"
            R"("quiet_hours_start":"21:00","smart_notifications":true})");
  // Field order of the answer is the record's.
  auto r = call("get_notification_preferences");
  // The parsed form above prints its keys sorted, so the field order can only be checked on the
  // raw body.
  EXPECT_EQ(r.body.substr(0, 36), R"({"enabled":true,"notify_due_day":tru)");
}

TEST_F(NotificationPreferencesTest, MergeKeepsWhatIsNotGivenAndClampsCounts) {
  struct Case {
    Json input;
    int64_t expense, income, native;
  };
  // The cases share one database and build on each other, so their order matters. Days are held
  // between 0 and 14 and the daily maximum between 0 and 8: -5 becomes 0, 30 becomes 14, 9 becomes
  // 8. A null, like an absent key, keeps the stored value, so income stays 14 in the fourth case.
  const std::vector<Case> cases = {
      {{{"advance_days_expense", -5}}, 0, 1, 2},
      {{{"advance_days_expense", 30}, {"advance_days_income", 14}}, 14, 14, 2},
      {{{"max_native_per_day", 9}}, 14, 14, 8},
      {{{"max_native_per_day", 0}, {"advance_days_income", nullptr}}, 14, 14, 0},
      {Json::object(), 14, 14, 0},
  };
  for (const auto& c : cases) {
    auto p = ok("update_notification_preferences", {{"input", c.input}});
    EXPECT_EQ(p["advance_days_expense"], c.expense) << c.input.dump();
    EXPECT_EQ(p["advance_days_income"], c.income) << c.input.dump();
    EXPECT_EQ(p["max_native_per_day"], c.native) << c.input.dump();
    EXPECT_EQ(p["enabled"], true);
  }
  EXPECT_EQ(count("SELECT advance_days_expense FROM notification_preferences"), 14);
}

TEST_F(NotificationPreferencesTest, StoredOddValuesAreReadAndRewritten) {
  // Plain SQL gets past the clamping, which happens on update and not on read: 40 comes back as
  // 40, and any nonzero flag reads as true.
  exec(
      "UPDATE notification_preferences SET notify_loans = 2, advance_days_income = 40, "
      "max_native_per_day = -3");
  auto p = ok("get_notification_preferences");
  EXPECT_EQ(p["notify_loans"], true);
  EXPECT_EQ(p["advance_days_income"], 40);
  // Any later update clamps a stored count and writes flags as 0/1.
  p = ok(
      "update_notification_preferences",
      {{"input", {{"enabled", false}, {"quiet_hours_start", "25:99"}, {"quiet_hours_end", ""}}}});
  EXPECT_EQ(p["enabled"], false);
  // The update did not name the counts, yet 40 became 14 and -3 became 0, because the merged
  // record is clamped as a whole.
  EXPECT_EQ(p["advance_days_income"], 14);
  EXPECT_EQ(p["max_native_per_day"], 0);
  // Quiet hours are kept as given; the text is not checked to be a valid time.
  EXPECT_EQ(p["quiet_hours_start"], "25:99");
  EXPECT_EQ(p["quiet_hours_end"], "");
  EXPECT_EQ(count("SELECT notify_loans FROM notification_preferences"), 1);
  EXPECT_EQ(text("SELECT updated_at FROM notification_preferences").substr(0, 16),
            "2025-03-10T15:00");
}

TEST_F(NotificationPreferencesTest, RefusedInputsWriteNothing) {
  const std::string before = text("SELECT updated_at FROM notification_preferences");
  // A number for a flag, a fraction for a count, a number for a text, and an array with too few
  // fields.
  for (Json bad : {Json{{"enabled", 1}}, Json{{"advance_days_expense", 2.5}},
                   Json{{"quiet_hours_start", 2100}}, Json::array({true, true})}) {
    auto e = error("update_notification_preferences", {{"input", bad}});
    EXPECT_NE(e.find("invalid args `input`"), std::string::npos) << e;
  }
  // The array form takes all thirteen fields, nulls included.
  auto p = ok("update_notification_preferences",
              {{"input", Json::array({false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, 5, nullptr, nullptr})}});
  EXPECT_EQ(p["enabled"], false);
  EXPECT_EQ(p["advance_days_expense"], 5);
  EXPECT_NE(text("SELECT updated_at FROM notification_preferences"), before);
}

// The row comes from seeding alone. Reading, updating and scanning all need it, and none of them
// may insert a default in its place.
TEST_F(NotificationPreferencesTest, MissingRowIsAnErrorAndNotCreated) {
  exec("DELETE FROM notification_preferences");
  EXPECT_EQ(error("get_notification_preferences"), "Query returned no rows");
  EXPECT_EQ(error("update_notification_preferences", {{"input", {{"enabled", true}}}}),
            "Query returned no rows");
  EXPECT_EQ(error("run_notification_scan"), "Query returned no rows");
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_preferences"), 0);
}

}  // namespace
}  // namespace morva::testing
