// The event list and the actions on single events, through the dispatcher:
// order, the 50-event cap, snoozes compared as moments, and what each action
// changes and leaves alone.
#include "notification_fixture.hpp"

namespace morva::testing {
namespace {

// Checks how stored notification events are listed, counted and changed by the commands that act
// on one event. Rows are written straight into the table, so a test controls due date, status,
// snooze and change time without running a scan. The clock starts at 12:00 local time, which is
// 15:00 UTC, and tests move it to let a snooze run out. Results are read back through the feed for
// visibility and through SQL for the exact columns.
class NotificationEventsTest : public NotificationTest {
 protected:
  // Inserts one event whose source key is derived from its id, so distinct ids give distinct keys.
  // The bound values follow the placeholder numbers, not the parameter order: the change time
  // comes last, as ?6. Read and delivery times are not set, even for status 'read'.
  void event(const std::string& id, const std::string& due, const std::string& status = "unread",
             const std::string& updated = "2025-03-01T00:00:00+00:00",
             std::optional<std::string> snoozed = std::nullopt,
             std::optional<std::string> dismissed = std::nullopt) {
    auto r = conn.execute(
        "INSERT INTO notification_events (id, source_key, source_type, source_id, kind, title, "
        "body, amount_cents, due_date, status, snoozed_until, dismissed_at, created_at, "
        "updated_at) VALUES (?1, 'key:' || ?1, 'transaction', ?1, 'upcoming_expense', 'T', 'B', "
        "NULL, ?2, ?3, ?4, ?5, '2025-03-01T00:00:00+00:00', ?6)",
        id, due, status, snoozed, dismissed, updated);
    ASSERT_TRUE(r) << r.error().text;
  }
  std::vector<std::string> ids(const Json& feed) {
    std::vector<std::string> out;
    for (const auto& e : feed["events"]) out.push_back(e["id"]);
    return out;
  }
};

// Listing is a pure read: it must not run the scan or insert rows.
TEST_F(NotificationEventsTest, EmptyFeedCreatesNothing) {
  auto feed = ok("get_notifications");
  EXPECT_EQ(feed.dump(), R"({"events":[],"native_candidates":[],"unread_count":0})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_events"), 0);
}

TEST_F(NotificationEventsTest, OrderUnreadFirstThenDueDateThenNewestChange) {
  // Has an earlier due date than the unread events yet must come last, so status outranks the
  // date.
  event("read-early", "2025-03-01", "read");
  event("unread-late", "2025-03-20");
  // The two events due on the 12th differ only in change time; the one changed on the 5th goes
  // before the one changed on the 2nd.
  event("same-day-old", "2025-03-12", "unread", "2025-03-02T00:00:00+00:00");
  event("same-day-new", "2025-03-12", "unread", "2025-03-05T00:00:00+00:00");
  // Dismissed events are left out of the list altogether; only four of the five rows come back.
  event("dismissed", "2025-03-01", "read", "2025-03-01T00:00:00+00:00", std::nullopt,
        "2025-03-02T00:00:00+00:00");
  auto feed = ok("get_notifications");
  EXPECT_EQ(ids(feed), (std::vector<std::string>{"same-day-new", "same-day-old", "unread-late",
                                                 "read-early"}));
  EXPECT_EQ(feed["unread_count"], 3);
  // Every key is present, null where there is no value.
  const auto& e = feed["events"][3];
  // Index 3 is 'read-early', the last in the order; its read time is null because the insert never
  // set one.
  EXPECT_EQ(e.size(), 17u);
  EXPECT_TRUE(e["amount_cents"].is_null());
  EXPECT_TRUE(e["read_at"].is_null());
}

TEST_F(NotificationEventsTest, ListHoldsFiftyButCountCoversAll) {
  // Five read and 55 unread events, due from the 10th to the 24th. The read ones fall on the 10th
  // to the 14th, so a list sorted or cut by date alone would let them in. The count of 55 shows
  // that the cap of 50 does not apply to it.
  for (int i = 0; i < 60; ++i) {
    std::string n = std::to_string(100 + i);
    event("e" + n, "2025-03-" + std::to_string(10 + i % 15), i < 5 ? "read" : "unread");
  }
  auto feed = ok("get_notifications");
  ASSERT_EQ(feed["events"].size(), 50u);
  for (const auto& e : feed["events"]) EXPECT_EQ(e["status"], "unread");
  EXPECT_EQ(feed["unread_count"], 55);
}

TEST_F(NotificationEventsTest, SnoozeIsComparedAsAMoment) {
  // Now is 15:00:00 UTC; an offset and a fraction do not make texts comparable.
  event("past", "2025-03-10", "unread", "2025-03-01T00:00:00+00:00", "2025-03-10T14:59:00Z");
  event("future", "2025-03-10", "unread", "2025-03-01T00:00:00+00:00",
        "2025-03-10T15:01:00.250+00:00");
  // 12:01 at UTC-3 is 15:01 UTC, one minute ahead, so the event stays hidden. Compared as text,
  // 12:01 would sort before 15:00 and show it too early.
  event("offset", "2025-03-10", "unread", "2025-03-01T00:00:00+00:00", "2025-03-10T12:01:00-03:00");
  auto feed = ok("get_notifications");
  EXPECT_EQ(ids(feed), (std::vector<std::string>{"past"}));
  EXPECT_EQ(feed["unread_count"], 1);
}

TEST_F(NotificationEventsTest, SnoozeClampsHoursAndComesBackOnTime) {
  struct Case {
    int64_t hours;
    std::string until;
  };
  // Hours are held between 1 and 72: 0 and -5 both become 1, giving 16:00 UTC, and 100 becomes 72,
  // giving the same time three days later.
  for (const auto& c : std::vector<Case>{{0, "2025-03-10T16:00:00+00:00"},
                                         {-5, "2025-03-10T16:00:00+00:00"},
                                         {6, "2025-03-10T21:00:00+00:00"},
                                         {100, "2025-03-13T15:00:00+00:00"}}) {
    set_local("2025-03-10T12:00:00");
    event("s", "2025-03-10");
    EXPECT_TRUE(ok("snooze_notification", {{"id", "s"}, {"hours", c.hours}}).is_null());
    // Nineteen characters cover the date and time down to the second and leave out the fraction
    // and the offset.
    EXPECT_EQ(text("SELECT snoozed_until FROM notification_events WHERE id = 's'").substr(0, 19),
              c.until.substr(0, 19))
        << c.hours;
    EXPECT_EQ(text("SELECT status FROM notification_events WHERE id = 's'"), "unread");
    // Frees the id 's' for the next round.
    exec("DELETE FROM notification_events");
  }
  event("s", "2025-03-10");
  ok("snooze_notification", {{"id", "s"}, {"hours", 1}});
  EXPECT_EQ(ok("get_notifications")["unread_count"], 0);
  // The snooze ends at 13:00 local time; one second later the event is back without any other
  // command.
  set_local("2025-03-10T13:00:01");
  EXPECT_EQ(ids(ok("get_notifications")), (std::vector<std::string>{"s"}));
  EXPECT_NE(error("snooze_notification", {{"id", "s"}, {"hours", 1.5}}).find("invalid args"),
            std::string::npos);
}

TEST_F(NotificationEventsTest, ActionsChangeOnlyTheirColumns) {
  event("a", "2025-03-10");
  event("b", "2025-03-11");
  EXPECT_TRUE(ok("mark_notification_read", {{"id", "a"}}).is_null());
  EXPECT_EQ(
      text("SELECT status || ' ' || read_at FROM notification_events WHERE id = 'a'").substr(0, 21),
      "read 2025-03-10T15:00");

  ok("mark_notification_delivered", {{"id", "b"}});
  const std::string first = text("SELECT delivered_at FROM notification_events WHERE id = 'b'");
  // An hour later a second delivery report must keep the first time, or 15:00 UTC would turn into
  // 16:00.
  set_local("2025-03-10T13:00:00");
  ok("mark_notification_delivered", {{"id", "b"}});
  EXPECT_EQ(text("SELECT delivered_at FROM notification_events WHERE id = 'b'"), first);
  EXPECT_EQ(text("SELECT status FROM notification_events WHERE id = 'b'"), "unread");

  // A snoozed event dismissed stays away after the snooze; a dismissed one snoozed stays dismissed.
  ok("snooze_notification", {{"id", "b"}, {"hours", 1}});
  ok("dismiss_notification", {{"id", "b"}});
  ok("snooze_notification", {{"id", "b"}, {"hours", 1}});
  // A day on, the second snooze has long run out, so only the dismissal can still be hiding 'b'.
  set_local("2025-03-11T13:00:00");
  auto feed = ok("get_notifications");
  EXPECT_EQ(ids(feed), (std::vector<std::string>{"a"}));
  EXPECT_EQ(feed["unread_count"], 0);
  // Dismissing marked it read, and the later snooze did not turn it back to unread.
  EXPECT_EQ(text("SELECT status FROM notification_events WHERE id = 'b'"), "read");

  // Unknown ids change nothing and still answer null.
  const auto before = dump("notification_events");
  for (const char* cmd :
       {"mark_notification_read", "mark_notification_delivered", "dismiss_notification"})
    EXPECT_TRUE(ok(cmd, {{"id", "nope"}}).is_null()) << cmd;
  EXPECT_EQ(dump("notification_events"), before);
  // A missing id is refused while decoding, unlike an unknown one, which is accepted and matches
  // no row.
  EXPECT_NE(error("dismiss_notification").find("missing required key id"), std::string::npos);
}

}  // namespace
}  // namespace morva::testing
