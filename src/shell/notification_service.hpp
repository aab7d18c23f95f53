#pragma once
// The shell's notification service: what the interface's
// "plugin:notification|..." calls and the page's own Notification interface
// come to. Notifications go to the desktop's notification service.
#include <string>

#include "shell/windows.hpp"

namespace morva::shell {

// Answers a call of the notification service; false when `command` is not
// one of its own (nothing is answered then).
bool call_notification_service(const std::string& product, const std::string& command,
                               const Json& args, ServiceDone& done);

// Notifications the page shows with `new Notification(...)` take the same way.
void route_page_notifications(WebKitWebView* view, const std::string& product);

}  // namespace morva::shell
