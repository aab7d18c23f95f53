/*
 * Answers the interface's notification calls and takes over the notifications a page raises
 * itself. Both ways meet in `show`, which either records the notification or sends it to the
 * session bus. The service way turns the outcome into an answer through `done`, while the page way
 * drops it. For an unknown command `done` stays untouched, so the caller still has to answer.
 */
#include "shell/notification_service.hpp"

#include "config/access.hpp"
#include "shell/desktop_notifications.hpp"

namespace morva::shell {
namespace {

void show(const std::string& product, const DesktopNotification& n, NotificationSent done) {
  if (recording_desktop_notifications()) return done(record_desktop_notification(n));
  send_to_session_bus(product, n, std::move(done));
}

}  // namespace

bool call_notification_service(const std::string& product, const std::string& command,
                               const Json& args, ServiceDone& done) {
  // The app's own pages are the only callers the grants let through, and
  // they may always notify.
  if (command == "is_permission_granted") return done(Json(true)), true;
  if (command == "request_permission" || command == "permission_state")
    return done(Json("granted")), true;
  if (command != "notify" && command != "show") return false;
  auto n = read_desktop_notification(args, product);
  if (!n) return done(fail(n.error())), true;
  // `done` came by reference, so the callback takes a copy that stays usable after this function
  // returns.
  show(product, *n, [done](Result<void> r) {
    if (r)
      done(Json(nullptr));
    else
      done(fail(r.error()));
  });
  return true;
}

void route_page_notifications(WebKitWebView* view, const std::string& product) {
  // The handler gets its own heap copy of the product name, freed with the connection, so
  // `product` need not outlive this call.
  g_signal_connect_data(
      view, "show-notification",
      G_CALLBACK(+[](WebKitWebView* v, WebKitNotification* wn, std::string* product) -> gboolean {
        const char* uri = webkit_web_view_get_uri(v);
        // Only the interface's own pages reach the desktop.
        if (!config::is_local_page(uri ? uri : "")) return TRUE;
        const char* title = webkit_notification_get_title(wn);
        const char* body = webkit_notification_get_body(wn);
        show(*product, {title ? title : *product, body ? body : ""}, [](Result<void>) {});
        return TRUE;
      }),
      new std::string(product), [](gpointer p, GClosure*) { delete static_cast<std::string*>(p); },
      GConnectFlags(0));
}

}  // namespace morva::shell
