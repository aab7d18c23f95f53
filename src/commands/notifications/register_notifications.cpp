/*
 * Adds the settings, scan and event commands through add_db, naming the payload key behind each
 * handler argument that follows the connection.
 */
#include "commands/notifications/register_notifications.hpp"

#include "commands/notifications/scan.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::notifications {

void register_notification_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using std::string;

  table.add_db("get_notification_preferences", get_notification_preferences);
  // All changed settings travel as one record under a single key; its optional fields tell which
  // ones were given.
  table.add_db("update_notification_preferences", update_notification_preferences,
               arg<UpdateNotificationPreferencesInput>("input"));
  table.add_db("run_notification_scan", run_notification_scan);
  table.add_db("get_notifications", get_notifications);
  table.add_db("mark_notification_read", mark_notification_read, arg<string>("id"));
  table.add_db("mark_notification_delivered", mark_notification_delivered, arg<string>("id"));
  table.add_db("dismiss_notification", dismiss_notification, arg<string>("id"));
  // The keys stand in the order of the handler's parameters after the connection: id, then hours.
  table.add_db("snooze_notification", snooze_notification, arg<string>("id"),
               arg<int64_t>("hours"));
}

}  // namespace morva::notifications
