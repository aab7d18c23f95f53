/*
 * Parses a page's notification request and either sends it over D-Bus or appends it to a file.
 * Sending is asynchronous: send_to_session_bus first obtains the bus, then hands over to
 * send_desktop_notification, which makes the call and reports through the callback. The recording
 * path is the one piece of shared state; the send functions do not look at it, so a caller has to
 * ask recording_desktop_notifications first.
 */
#include "shell/desktop_notifications.hpp"

#include <fstream>
#include <memory>

namespace morva::shell {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// A notification service answers at once; a stuck one must not hold the
// caller's promise for long.
constexpr int kCallTimeoutMs = 5000;

std::string& record_path() {
  static std::string path;
  return path;
}

// Takes ownership of the error: the message is copied before the error is freed, so callers must
// not use it afterwards.
std::string error_text(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

}  // namespace

Result<DesktopNotification> read_desktop_notification(const nlohmann::json& args,
                                                      const std::string& fallback_title) {
  const nlohmann::json& o = args.is_object() && args.contains("options") ? args["options"] : args;
  if (!o.is_object()) return fail("invalid args `options` for command `notify`");
  auto text = [&](const char* key, const std::string& fallback) -> Result<std::string> {
    // An explicit null counts as missing and takes the fallback, but an empty text is kept. A
    // value such as {"title": 5} fails the whole request.
    if (!o.contains(key) || o[key].is_null()) return fallback;
    if (!o[key].is_string())
      return fail(std::string("invalid args `options` for command `notify`: `") + key +
                  "` is not a text");
    return o[key].get<std::string>();
  };
  DesktopNotification n;
  n.title = MORVA_TRY(text("title", fallback_title));
  n.body = MORVA_TRY(text("body", std::string()));
  return n;
}

void send_desktop_notification(GDBusConnection* bus, const std::string& app_name,
                               const DesktopNotification& n, NotificationSent done) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // The service expects its text as markup where it supports bodies with it;
  // reminders are plain text, so their characters are escaped.
  gchar* body = g_markup_escape_text(n.body.c_str(), -1);
  // Copies the strings and consumes both builders, which is why body can be freed next. The 0
  // replaces no earlier notification, and -1 leaves the display time to the service.
  GVariant* params = g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", n.title.c_str(),
                                   body, &actions, &hints, -1);
  g_free(body);
  // The callback must outlive this function, so it moves to the heap; the reply handler takes it
  // back and frees it on success and failure alike.
  auto* pending = new NotificationSent(std::move(done));
  g_dbus_connection_call(
      bus, kService, kPath, kInterface, "Notify", params, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<NotificationSent> cb(static_cast<NotificationSent*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
        if (!reply) return (*cb)(fail(error_text(error, "notification not shown")));
        g_variant_unref(reply);
        (*cb)(Result<void>{});
      },
      pending);
}

void send_to_session_bus(const std::string& app_name, const DesktopNotification& n,
                         NotificationSent done) {
  struct Pending {
    std::string app_name;
    DesktopNotification n;
    NotificationSent done;
  };
  // Holds copies because the caller's references may be gone by the time the bus is ready.
  auto* pending = new Pending{app_name, n, std::move(done)};
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(res, &error);
        if (!bus) return p->done(fail(error_text(error, "no session bus")));
        send_desktop_notification(bus, p->app_name, p->n, std::move(p->done));
        // Drops only our own reference; the call in progress keeps the connection alive.
        g_object_unref(bus);
      },
      pending);
}

void record_desktop_notifications_to(std::string path) {
  record_path() = std::move(path);
}

bool recording_desktop_notifications() {
  return !record_path().empty();
}

Result<void> record_desktop_notification(const DesktopNotification& n) {
  std::ofstream out(record_path(), std::ios::app);
  // The dump has no indentation and escapes line breaks inside texts, so each notification stays
  // on one line.
  out << nlohmann::json{{"title", n.title}, {"body", n.body}}.dump() << '\n';
  // Flushing before the check lets a failed write, not only a failed open, show up in the stream
  // state.
  out.flush();
  if (!out) return fail("notification not recorded: " + record_path());
  return {};
}

}  // namespace morva::shell
