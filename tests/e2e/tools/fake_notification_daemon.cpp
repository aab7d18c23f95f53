// A stand-in desktop notification service for the end-to-end tests: owns
// org.freedesktop.Notifications on the session bus it is given and appends
// each Notify call to a file as a JSON line {app_name, summary, body}.
// Prints "ready" once it owns the name; ends on SIGTERM.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/notification_service_xml.hpp"

namespace {

// Serves one D-Bus interface from a GLib main loop. main stores the record path and claims the bus
// name; once the bus is reached the object is exported, and on_call then writes each notification
// down and replies with a fresh id. Losing the name or receiving SIGTERM quits the loop, and main
// then releases the node and the loop.
std::string record_file;
guint32 next_id = 1;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* params, GDBusMethodInvocation* inv, gpointer) {
  // An unanswered call would leave its sender waiting for a timeout, so other methods get an error
  // reply.
  if (std::string(method) != "Notify") {
    g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownMethod",
                                               method);
    return;
  }
  const gchar *app, *icon, *summary, *body;
  guint32 replaces;
  GVariantIter *actions, *hints;
  gint32 timeout;
  // Strings fetched with & still belong to params and must not be freed; the two iterators are new
  // allocations and must be.
  g_variant_get(params, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                &hints, &timeout);
  g_variant_iter_free(actions);
  g_variant_iter_free(hints);
  // The temporary stream closes at the end of this statement, so the line is written out before
  // the caller gets its reply.
  std::ofstream(record_file, std::ios::app)
      << nlohmann::json{{"app_name", app}, {"summary", summary}, {"body", body}}.dump() << '\n';
  g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", next_id++));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s RECORD_FILE\n", argv[0]);
    return 2;
  }
  record_file = argv[1];
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GDBusNodeInfo* node =
      g_dbus_node_info_new_for_xml(morva::testing::kNotificationServiceXml, nullptr);
  static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
  struct Ctx {
    GDBusNodeInfo* node;
    GMainLoop* loop;
  } ctx{node, loop};
  // The first callback runs before the name is requested, so a client that sees the name owned
  // also finds the object.
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* c, const gchar*, gpointer data) {
        auto* ctx = static_cast<Ctx*>(data);
        g_dbus_connection_register_object(c, "/org/freedesktop/Notifications",
                                          ctx->node->interfaces[0], &vtable, nullptr, nullptr,
                                          nullptr);
      },
      [](GDBusConnection*, const gchar*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        std::fprintf(stderr, "could not own the notification service name\n");
        g_main_loop_quit(static_cast<Ctx*>(data)->loop);
      },
      &ctx, nullptr);
  g_unix_signal_add(
      SIGTERM,
      [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_dbus_node_info_unref(node);
  g_main_loop_unref(loop);
  return 0;
}
