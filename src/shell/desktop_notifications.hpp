#pragma once
// Desktop notifications on Linux: the freedesktop notification service
// (org.freedesktop.Notifications) reached over the session bus with GDBus.
// Needs GIO only, no GTK, so it can be checked against a stand-in daemon.
#include <gio/gio.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "support/error.hpp"

namespace morva::shell {

struct DesktopNotification {
  std::string title;
  std::string body;
};

// {"options": {"title", "body"}} or the options themselves; a missing title
// takes `fallback_title` (the product's name).
Result<DesktopNotification> read_desktop_notification(const nlohmann::json& args,
                                                      const std::string& fallback_title);

using NotificationSent = std::function<void(Result<void>)>;

// Calls Notify on `bus` without blocking the main loop; `done` runs on the
// thread-default main context once the service answered (or did not in time).
void send_desktop_notification(GDBusConnection* bus, const std::string& app_name,
                               const DesktopNotification& n, NotificationSent done);

// The same on the user's session bus.
void send_to_session_bus(const std::string& app_name, const DesktopNotification& n,
                         NotificationSent done);

// Test builds: every notification is appended to `path` as one JSON line
// {"title", "body"} instead of being sent, so a test can read back what the
// user would have seen. An empty path sends again.
void record_desktop_notifications_to(std::string path);
bool recording_desktop_notifications();
Result<void> record_desktop_notification(const DesktopNotification& n);

}  // namespace morva::shell
