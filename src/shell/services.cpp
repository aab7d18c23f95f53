// The shell services the interface calls: window operations, the open-file
// dialog, desktop notifications, the URL opener and the process shell's open.
#include <algorithm>
#include <cmath>

#include "config/access.hpp"
#include "shell/file_dialog.hpp"
#include "shell/notification_service.hpp"
#include "shell/windows.hpp"

namespace morva::shell {
namespace {

Json size_json(double w, double h) {
  return Json{{"width", w}, {"height", h}};
}

// GTK's scale factor is a whole number, the count of device pixels for each logical one.
double scale_of(ShellWindow& w) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
}

// A window that is not realized has no GdkWindow, so the primary monitor stands in. That one may
// be null too, and callers have to expect it.
GdkMonitor* current_monitor(ShellWindow& w) {
  GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(w.window));
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (gw) return gdk_display_get_monitor_at_window(d, gw);
  return gdk_display_get_primary_monitor(d);
}

// Some displays name no primary monitor; the first one is taken then, which is null only when
// there is none.
GdkMonitor* primary_monitor(ShellWindow& w) {
  GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(w.window));
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  return m ? m : gdk_display_get_monitor(d, 0);
}

// Sizes and positions in physical pixels, with the monitor's scale factor.
Json monitor_json(GdkMonitor* m) {
  // No monitor becomes JSON null, which is how the monitor commands report its absence.
  if (!m) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(m);
  GdkRectangle geo, work;
  gdk_monitor_get_geometry(m, &geo);
  gdk_monitor_get_workarea(m, &work);
  const char* model = gdk_monitor_get_model(m);
  // GDK gives logical pixels, so each value is multiplied: a 1920 by 1080 area at scale 2 is
  // reported as 3840 by 2160.
  return Json{
      {"name", model ? Json(model) : Json(nullptr)},
      {"size", size_json(geo.width * scale, geo.height * scale)},
      {"position", Json{{"x", geo.x * scale}, {"y", geo.y * scale}}},
      {"workArea", Json{{"position", Json{{"x", work.x * scale}, {"y", work.y * scale}}},
                        {"size", size_json(work.width * scale, work.height * scale)}}},
      {"scaleFactor", scale},
  };
}

// A size argument: {"Logical": {w, h}}, {"Physical": {w, h}}, {"type": ..., "data": {w, h}}
// or a plain {width, height} (logical). Answers logical pixels.
std::optional<std::pair<double, double>> read_size(const Json& v, double scale) {
  // Anything without a numeric width and height gives nullopt, which the callers turn into an
  // "invalid args" failure.
  if (!v.is_object()) return std::nullopt;
  const Json* inner = &v;
  bool physical = false;
  if (v.contains("Logical")) {
    inner = &v["Logical"];
  } else if (v.contains("Physical")) {
    inner = &v["Physical"];
    physical = true;
  } else if (v.contains("type") && v.contains("data")) {
    inner = &v["data"];
    // Any other "type" counts as logical, as does a plain object.
    physical = v["type"] == "Physical";
  }
  if (!inner->is_object() || !(*inner).contains("width") || !(*inner).contains("height") ||
      !(*inner)["width"].is_number() || !(*inner)["height"].is_number())
    return std::nullopt;
  double w = (*inner)["width"].get<double>(), h = (*inner)["height"].get<double>();
  // Physical 1600 by 1200 at scale 2 becomes 800 by 600, the unit GTK's window calls take.
  if (physical && scale > 0) w /= scale, h /= scale;
  return std::pair{w, h};
}

// Centred in the work area of the monitor the window is on, by the size it
// is about to have; a window larger than the work area keeps its top left
// corner inside it.
void center_window(ShellWindow& w) {
  GdkMonitor* m = current_monitor(w);
  if (!m) return gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
  GdkRectangle work;
  gdk_monitor_get_workarea(m, &work);
  int width = 0, height = 0;
  gtk_window_get_size(w.window, &width, &height);
  // A resize takes effect later, so GTK may still report the old size here. The size last asked by
  // set_size wins until a configure event shows that it was reached.
  if (w.asked_width > 0 && w.asked_height > 0) width = w.asked_width, height = w.asked_height;
  // With a work area of 1920 by 1040 at (0, 27), an 800 by 600 window goes to x = 0 + 560 and y =
  // 27 + 220. The maximum with 0 stops a larger window from getting a negative offset.
  gtk_window_move(w.window, work.x + std::max(0, (work.width - width) / 2),
                  work.y + std::max(0, (work.height - height) / 2));
}

// Runs one window command and returns its answer at once. "create" and "get_all_windows" come
// first because they need no target; the rest resolve `w` and then compare the name in turn,
// ending in a failure for an unknown one.
ServiceAnswer window_command(Windows& windows, ShellWindow& caller, const std::string& command,
                             const Json& args) {
  if (command == "create") {
    auto s = config::read_window_settings(args.value("options", Json::object()));
    if (!s) return fail(s.error());
    MORVA_TRY(windows.create(*s));
    return Json(nullptr);
  }
  if (command == "get_all_windows") {
    Json labels = Json::array();
    // The labels are looked up one by one, so the order is fixed and a closed window is left out.
    // A further label has to be added here to be listed.
    for (const char* l : {"main", "google-oauth"})
      if (windows.find(l)) labels.push_back(l);
    return labels;
  }
  // Every other command acts on the window named by "label", else the caller.
  ShellWindow* target = &caller;
  if (args.is_object() && args.contains("label") && args["label"].is_string()) {
    target = windows.find(args["label"].get<std::string>());
    // A label that names no open window fails instead of falling back to the caller, so a command
    // cannot hit the wrong window.
    if (!target) return fail("window not found");
  }
  ShellWindow& w = *target;
  GtkWindow* win = w.window;
  const double scale = scale_of(w);

  if (command == "minimize") return gtk_window_iconify(win), Json(nullptr);
  if (command == "unmaximize") return gtk_window_unmaximize(win), Json(nullptr);
  if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
    if (gtk_window_is_maximized(win))
      gtk_window_unmaximize(win);
    else
      gtk_window_maximize(win);
    return Json(nullptr);
  }
  if (command == "is_maximized") return Json(static_cast<bool>(gtk_window_is_maximized(win)));
  if (command == "is_minimized") {
    // Before the window is realized there is no state to read, and the answer is false.
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win));
    return Json(gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED));
  }
  if (command == "is_fullscreen") {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win));
    return Json(gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_FULLSCREEN));
  }
  if (command == "is_visible")
    return Json(static_cast<bool>(gtk_widget_is_visible(GTK_WIDGET(win))));
  if (command == "is_focused") return Json(static_cast<bool>(gtk_window_is_active(win)));
  if (command == "is_decorated") return Json(static_cast<bool>(gtk_window_get_decorated(win)));
  if (command == "is_resizable") return Json(static_cast<bool>(gtk_window_get_resizable(win)));
  if (command == "is_closable") return Json(static_cast<bool>(gtk_window_get_deletable(win)));
  if (command == "is_maximizable" || command == "is_minimizable" || command == "is_enabled")
    return Json(true);
  if (command == "is_always_on_top") return Json(false);
  // GTK returns null when no title was set, and a JSON string cannot be built from a null pointer.
  if (command == "title") return Json(gtk_window_get_title(win) ? gtk_window_get_title(win) : "");
  if (command == "scale_factor") return Json(scale);
  if (command == "inner_size" || command == "outer_size") {
    int width = 0, height = 0;
    gtk_window_get_size(win, &width, &height);
    // Answered in physical pixels: 800 by 600 at scale 2 gives 1600 by 1200, which read_size
    // divides back when the page sends it as "Physical".
    return size_json(width * scale, height * scale);
  }
  if (command == "inner_position" || command == "outer_position") {
    int x = 0, y = 0;
    gtk_window_get_position(win, &x, &y);
    return Json{{"x", x * scale}, {"y", y * scale}};
  }
  if (command == "current_monitor") return monitor_json(current_monitor(w));
  if (command == "primary_monitor") return monitor_json(primary_monitor(w));
  if (command == "available_monitors") {
    GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(win));
    Json out = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(d); ++i)
      out.push_back(monitor_json(gdk_display_get_monitor(d, i)));
    return out;
  }
  if (command == "set_size") {
    auto size = read_size(args.value("value", Json()), scale);
    if (!size) return fail("invalid args `value` for command `set_size`");
    // Remembered before the resize so that a "center" call arriving straight after set_size
    // already uses the new size.
    w.asked_width = static_cast<int>(std::lround(size->first));
    w.asked_height = static_cast<int>(std::lround(size->second));
    gtk_window_resize(win, w.asked_width, w.asked_height);
    return Json(nullptr);
  }
  if (command == "set_min_size") {
    Json v = args.value("value", Json());
    GdkGeometry g{};
    if (v.is_null()) {
      // Null lifts the limits: with an empty mask GTK reads none of the geometry's fields.
      gtk_window_set_geometry_hints(win, nullptr, &g, static_cast<GdkWindowHints>(0));
      return Json(nullptr);
    }
    auto size = read_size(v, scale);
    if (!size) return fail("invalid args `value` for command `set_min_size`");
    g.min_width = static_cast<int>(std::lround(size->first));
    g.min_height = static_cast<int>(std::lround(size->second));
    gtk_window_set_geometry_hints(win, nullptr, &g, GDK_HINT_MIN_SIZE);
    return Json(nullptr);
  }
  if (command == "center") return center_window(w), Json(nullptr);
  // Asks for closing as the title bar's button would; the window goes later, from the main loop.
  if (command == "close") return gtk_window_close(win), Json(nullptr);
  // Takes effect during this call: the "destroy" handler erases the window's record, so `w` must
  // not be used after it.
  if (command == "destroy") return gtk_widget_destroy(GTK_WIDGET(win)), Json(nullptr);
  if (command == "start_dragging") {
    // Moves the window from the press that started the drag on the title bar.
    if (!w.press.valid) return fail("no pointer press to drag from");
    // The window manager takes over the pointer from here, and needs the button, screen position
    // and time of the original press to do so.
    gtk_window_begin_move_drag(win, w.press.button, w.press.root_x, w.press.root_y, w.press.time);
    return Json(nullptr);
  }
  return fail("command " + command + " not supported by the window service");
}

}  // namespace

Result<void> open_with_system(const std::string& url) {
  // Checked here as well because clicked links come straight from the shell's policy handler,
  // without passing through call_service.
  if (!config::opener_url_allowed(url)) return fail("Not allowed to open url " + url);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    // The message is copied before the error that owns it is freed.
    std::string text = error ? error->message : "cannot open " + url;
    if (error) g_error_free(error);
    return fail(text);
  }
  return {};
}

// Routes a call by service and command to the code that answers it through `done`. Window, opener
// and app calls are answered before this returns; the dialog gets `done` to keep, since its answer
// waits for the user.
void call_service(Windows& windows, ShellWindow& caller, const std::string& service,
                  const std::string& command, const Json& args, ServiceDone done) {
  // `value` throws on JSON that is not an object, so other arguments are replaced by an empty
  // object and the commands see their fields as absent.
  const Json a = args.is_object() ? args : Json::object();
  if (service == "window" || (service == "webview" && command == "create_webview_window")) {
    if (service == "webview") {
      Json opts = a.value("options", Json::object());
      // Here the label comes beside the options, while "create" reads the options alone, so it is
      // copied in and replaces a label already there.
      if (a.contains("label") && opts.is_object()) opts["label"] = a["label"];
      return done(window_command(windows, caller, "create", Json{{"options", opts}}));
    }
    return done(window_command(windows, caller, command, a));
  }
  if (service == "dialog" && command == "open") return dialog_open(caller, a, std::move(done));
  // `done` goes by reference and not moved: when the command is not a notification one it is still
  // needed for the failure at the end.
  if (service == "notification" &&
      call_notification_service(windows.product_name(), command, a, done))
    return;
  if ((service == "opener" && command == "open_url") || (service == "shell" && command == "open")) {
    // The two calls carry the same address under different names, "url" for the opener and "path"
    // for the shell.
    const char* key = service == "opener" ? "url" : "path";
    if (!a.contains(key) || !a[key].is_string())
      return done(fail(std::string("invalid args `") + key + "` for command `" + command + "`"));
    std::optional<std::string> with;
    if (a.contains("with") && a["with"].is_string()) with = a["with"].get<std::string>();
    // Both go through the opener's scope; naming an application is refused.
    const std::string url = a[key].get<std::string>();
    // This check sees the application name as well, which open_with_system is not given.
    if (!config::opener_url_allowed(url, with)) return done(fail("Not allowed to open url " + url));
    auto r = open_with_system(url);
    if (!r) return done(fail(r.error()));
    return done(Json(nullptr));
  }
  if (service == "app") {
    if (command == "name") return done(Json(windows.product_name()));
    if (command == "version") return done(Json(windows.version()));
    if (command == "identifier") return done(Json(windows.identifier()));
  }
  // An unknown command of a known service, such as one "app" does not have, falls through to here
  // too, so the page still gets an answer.
  done(fail("command " + command + " not supported by the " + service + " service"));
}

}  // namespace morva::shell
