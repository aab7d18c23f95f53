/*
 * Runs the program's GTK windows and carries traffic between their web pages and the program.
 * `run_shell` creates the Shell, whose `build` sets up the web contexts and event hooks before
 * `create` opens a window and loads its page. A page's message enters at `on_message`, is checked,
 * and goes to a shell service, an automation command or the command table, whose answer returns
 * through the script reply. Events travel the other way, from `emit` to `deliver_event`. Windows
 * and WebKit objects belong to the main loop's thread, so workers come in through `on_main_loop`.
 */
#include "shell/shell.hpp"

#include <libsoup/soup.h>

#include <cstdlib>
#include <thread>

#include "config/access.hpp"
#include "shell/bridge_message.hpp"
#include "shell/bridge_reply.hpp"
#include "shell/bridge_scripts.hpp"
#include "shell/desktop_notifications.hpp"
#include "shell/file_dialog.hpp"
#include "shell/free_path.hpp"
#include "shell/notification_service.hpp"
#include "shell/page_script.hpp"
#include "shell/print.hpp"
#include "shell/test_clock.hpp"
#include "shell/windows.hpp"

namespace morva::shell {

// On the thread that owns the default main context `fn` runs at once, before this returns; from
// another thread it is queued. Callers must not count on either order. The heap copy is deleted by
// the destroy callback in both cases.
void on_main_loop(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source makes the function run once; otherwise the loop would call it again
        // and again.
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

namespace {

// Width in pixels of the strip along each side of a frameless window that resizes it.
constexpr int kResizeBorder = 6;

std::string page_url_of_view(WebKitWebView* view) {
  // The address is null until the view has been given something to load.
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

std::string page_url_of(const ShellWindow& w) {
  return page_url_of_view(w.view);
}

// The address a window opens: a path inside the interface, or an absolute one.
std::string address_for(const std::string& url) {
  if (url.find("://") != std::string::npos || url.starts_with("about:") || url.starts_with("data:"))
    return url;
  // Leading slashes are dropped so that "/index.html" and "index.html" both give the origin, one
  // slash and "index.html".
  std::string path = url;
  while (path.starts_with("/")) path.erase(0, 1);
  return std::string(config::kAppOrigin) + "/" + path;
}

// The four kinds of link the opener hands to the system.
bool external_link(const std::string& uri) {
  return uri.starts_with("http:") || uri.starts_with("https:") || uri.starts_with("mailto:") ||
         uri.starts_with("tel:");
}

// Owns the windows and the web contexts. Signal handlers and queued functions keep bare pointers
// to it, so it must outlive them; `run_shell` never deletes it. The command table and context are
// borrowed and must live as long.
class Shell final : public Windows {
 public:
  Shell(StartupContext ctx, const dispatch::CommandTable& table, dispatch::CommandContext& commands,
        const ShellOptions& options)
      : ctx_(std::move(ctx)), table_(table), commands_(commands), options_(options) {}

  // The order matters: the schemes, the signal handlers and both emit functions have to be in
  // place before the windows at the end, since creating one starts loading its page.
  Result<void> build() {
    // The web view's own storage (the interface's display preferences) lives
    // beside the database, not in WebKit's shared default folders.
    const std::string data_dir = std::string(g_get_user_data_dir()) + "/morva/webview";
    const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/morva/webview";
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(data);
    // The context keeps its own reference to the data manager.
    g_object_unref(data);
    serve_app_scheme(web_context_);
    // The sign-in window's pages, cookies and cache live in memory for this
    // run only: the redirect address, which carries the authorization code,
    // never reaches the disk. Its sign-ins share that session, so a renewed
    // sign-in in the same run need not start from nothing.
    sign_in_context_ = webkit_web_context_new_ephemeral();
    // Schemes are registered per context, so the second one needs its own registration to show the
    // program's pages.
    serve_app_scheme(sign_in_context_);
    // The interface's own pages may show desktop notifications; no other page may.
    g_signal_connect(web_context_, "initialize-notification-permissions",
                     G_CALLBACK(+[](WebKitWebContext* c, gpointer) {
                       const std::string origin(config::kAppOrigin);
                       GList* allowed = g_list_append(
                           nullptr, webkit_security_origin_new_for_uri(origin.c_str()));
                       // The second list names refused origins, and there are none to name. The
                       // allowed list and its origin are freed once this call has read them.
                       webkit_web_context_initialize_notification_permissions(c, allowed, nullptr);
                       g_list_free_full(allowed, [](gpointer o) {
                         webkit_security_origin_unref(static_cast<WebKitSecurityOrigin*>(o));
                       });
                     }),
                     nullptr);
    if (options_.automation) {
      // Set before a window exists, so that the first page's notifications are already recorded
      // instead of reaching the desktop.
      if (const char* file = std::getenv("MORVA_NOTIFICATIONS_FILE"); file && *file)
        record_desktop_notifications_to(file);
      webkit_web_context_set_automation_allowed(web_context_, TRUE);
      g_signal_connect(web_context_, "automation-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* s, Shell* self) {
                         self->attach_automation(s);
                       }),
                       this);
    }

    // A download (the CSV export) goes to the user's download folder under a
    // name not yet taken, and the page is told where it went.
    g_signal_connect(web_context_, "download-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, Shell* self) {
                       self->watch_download(d);
                     }),
                     this);

    // Events raised anywhere (worker threads included) reach pages from the main loop.
    commands_.emit = [this](const std::string& event, const dispatch::OutJson& payload) {
      on_main_loop([this, detail = event_detail(event, payload)] { deliver_event(detail); });
    };
    commands_.emit_to = [this](const std::string& window, const std::string& event,
                               const dispatch::OutJson& payload) {
      on_main_loop([this, window, detail = event_detail(event, payload)] {
        deliver_event(detail, &window);
      });
    };

    for (const auto& settings : ctx_.config.description.app.windows) {
      // Windows not marked for creation are left for a later "create" call from the interface. The
      // first one that fails ends the startup.
      if (!settings.create) continue;
      auto w = create(settings);
      if (!w) return fail(w.error());
    }
    // Without a main window nothing would end the main loop, since its destruction is what quits
    // it.
    if (!find(std::string(config::kMainWindow))) return fail("a janela principal não foi criada");
    return {};
  }

  // --- Windows ---------------------------------------------------------------
  ShellWindow* find(const std::string& label) override {
    // An unknown or already closed label gives null. The pointer is borrowed and holds until the
    // window is destroyed.
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  const std::string& product_name() const override { return ctx_.config.description.product_name; }
  const std::string& version() const override { return ctx_.config.description.version; }
  const std::string& identifier() const override { return ctx_.config.description.identifier; }

  // Builds the view, then the window around it, then connects the signals, and loads the page
  // last. The returned pointer is borrowed from `windows_`.
  Result<ShellWindow*> create(const config::WindowSettings& s) override {
    // The label is the key in `windows_`; replacing an entry would free a record that the open
    // window's handlers still point to. Closing a window frees its label again.
    if (windows_.count(s.label))
      return fail("a window with label `" + s.label + "` already exists");
    auto w = std::make_unique<ShellWindow>();
    w->label = s.label;
    w->resizable = s.resizable;
    w->decorated = s.decorations;
    const bool is_main = s.label == config::kMainWindow;
    // Only the main window talks to the program. The others get no message handler, no file drops
    // and no events.
    w->bridge = is_main;

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    // The scripts run at document start, so they have to be in the content manager before the page
    // is loaded.
    if (w->bridge) install_bridge(ucm);
    WebKitWebContext* context = s.label == config::kOAuthWindow ? sign_in_context_ : web_context_;
    // The context, the content manager and the automation flag can be given only at construction,
    // hence g_object_new with properties.
    w->view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm,
        "is-controlled-by-automation", options_.automation && is_main ? TRUE : FALSE, nullptr));
    // The view holds its own reference; `window_of` later compares this same pointer to find the
    // window.
    g_object_unref(ucm);
    WebKitSettings* ws = webkit_web_view_get_settings(w->view);
    webkit_settings_set_enable_javascript(ws, !s.javascript_disabled);
    // An absent user agent or devtools setting leaves WebKit's default in force.
    if (s.user_agent) webkit_settings_set_user_agent(ws, s.user_agent->c_str());
    if (s.devtools) webkit_settings_set_enable_developer_extras(ws, *s.devtools);

    w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(w->window, s.title.c_str());
    gtk_window_set_default_size(w->window, static_cast<int>(s.width), static_cast<int>(s.height));
    gtk_window_set_decorated(w->window, s.decorations);
    gtk_window_set_resizable(w->window, s.resizable);
    gtk_window_set_deletable(w->window, s.closable);
    gtk_window_set_keep_above(w->window, s.always_on_top);
    gtk_window_set_keep_below(w->window, s.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(w->window, s.skip_taskbar);
    gtk_window_set_accept_focus(w->window, s.focusable);
    gtk_window_set_focus_on_map(w->window, s.focus);
    apply_size_limits(w->window, s.min_width, s.min_height, s.max_width, s.max_height);
    if (s.center) gtk_window_set_position(w->window, GTK_WIN_POS_CENTER);
    // A position needs both coordinates; one alone is ignored.
    if (s.x && s.y) gtk_window_move(w->window, static_cast<int>(*s.x), static_cast<int>(*s.y));
    if (s.maximized) gtk_window_maximize(w->window);
    if (s.fullscreen) gtk_window_fullscreen(w->window);
    set_icon(w->window);
    // The window takes ownership of the view, so destroying the window disposes of the view too.
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));

    ShellWindow* raw = w.get();
    // Connected before the load, so that the policy and permission handlers already see the first
    // navigation.
    connect_window(raw);
    if (is_main) watch_print_requests(*raw);
    // Moving the pointer into the map leaves the record where it is, so `raw` and the pointers
    // given to the handlers stay good. It is stored before the load because `window_of` searches
    // the map when a message comes.
    windows_[s.label] = std::move(w);
    webkit_web_view_load_uri(raw->view, address_for(s.url).c_str());
    gtk_widget_show(GTK_WIDGET(raw->view));
    if (s.visible) gtk_widget_show(GTK_WIDGET(raw->window));
    return raw;
  }

  // Each pair counts when at least one side is given, and the other side gets a neutral value. A
  // minimum width of 900 alone gives 900 by 0, and a maximum width of 1200 alone gives 1200 by
  // 32767. With no limits the mask stays 0 and nothing is restricted.
  static void apply_size_limits(GtkWindow* win, std::optional<double> min_w,
                                std::optional<double> min_h, std::optional<double> max_w,
                                std::optional<double> max_h) {
    GdkGeometry g{};
    int mask = 0;
    if (min_w || min_h) {
      g.min_width = static_cast<int>(min_w.value_or(0));
      g.min_height = static_cast<int>(min_h.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (max_w || max_h) {
      g.max_width = static_cast<int>(max_w.value_or(G_MAXSHORT));
      g.max_height = static_cast<int>(max_h.value_or(G_MAXSHORT));
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(win, nullptr, &g, static_cast<GdkWindowHints>(mask));
  }

 private:
  // The program's own pages, from the in-memory asset table.
  void serve_app_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(
        context, std::string(config::kAppScheme).c_str(),
        [](WebKitURISchemeRequest* req, gpointer self) { static_cast<Shell*>(self)->serve(req); },
        this, nullptr);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context);
    const std::string scheme(config::kAppScheme);
    // Marks the scheme's pages as a secure context, which some web interfaces require; the next
    // call lets requests to the scheme take part in CORS.
    webkit_security_manager_register_uri_scheme_as_secure(sm, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, scheme.c_str());
  }

  void set_icon(GtkWindow* win) {
    const auto& icon = ctx_.config.default_window_icon;
    // An RGBA image needs four bytes a pixel, so 32 by 32 must hold 4096. With another length the
    // window goes without an icon, since GDK would otherwise read past the end.
    if (icon.rgba.size() != static_cast<size_t>(icon.width * icon.height * 4)) return;
    GdkPixbuf* pb =
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(win, pb);
    g_object_unref(pb);
  }

  void install_bridge(WebKitUserContentManager* ucm) {
    // The null ends the list. The same pattern limits every script added below to the program's
    // own pages.
    const char* allow[] = {"morva://localhost/*", nullptr};
    // This script runs in a script world of its own: it shares the document with the page but not
    // its global variables.
    WebKitUserScript* isolated = webkit_user_script_new_for_world(
        std::string(kIsolatedBridgeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow, nullptr);
    webkit_user_content_manager_add_script(ucm, isolated);
    webkit_user_script_unref(isolated);
    add_page_script(ucm, std::string(kPageBridgeScript).c_str(), allow);
    if (options_.automation) add_automation_print_script(ucm, allow);
    if (options_.automation) add_automation_clock_script(ucm, allow);
    // Registered for the bridge's world, so WebKit exposes the handler there and not in the page's
    // own world.
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kBridgeHandler,
                                                                           kBridgeWorld);
    // The part after "::" is the handler's name and has to stay equal to kBridgeHandler. Returning
    // TRUE claims the message, and the reply may follow later.
    g_signal_connect(ucm, "script-message-with-reply-received::morva",
                     G_CALLBACK(+[](WebKitUserContentManager* m, JSCValue* v,
                                    WebKitScriptMessageReply* reply, Shell* self) -> gboolean {
                       self->on_message(m, v, reply);
                       return TRUE;
                     }),
                     this);
  }

  void connect_window(ShellWindow* w) {
    g_object_set_data(G_OBJECT(w->view), "morva-window", w);
    using Closing = std::pair<Shell*, std::string>;
    // The label is copied into the closure because window_destroyed erases the window's record and
    // still compares the label afterwards; a reference into the record would dangle.
    g_signal_connect_data(
        w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
          auto* closing = static_cast<Closing*>(data);
          closing->first->window_destroyed(closing->second);
        }),
        new Closing(this, w->label),
        [](gpointer data, GClosure*) { delete static_cast<Closing*>(data); }, GConnectFlags(0));
    // The asked size is reached (or another size taken, by the user or the
    // window manager): centring goes by the window's own size again.
    g_signal_connect(w->window, "configure-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, ShellWindow* sw) -> gboolean {
                       if (e->width == sw->asked_width && e->height == sw->asked_height)
                         sw->asked_width = sw->asked_height = 0;
                       // FALSE lets GTK's own handler run as well, which keeps track of the
                       // window's new size.
                       return FALSE;
                     }),
                     w);
    // Emitted when the page closes itself from script; the window then takes the same "destroy"
    // path as any other.
    g_signal_connect(w->view, "close", G_CALLBACK(+[](WebKitWebView*, ShellWindow* sw) {
                       gtk_widget_destroy(GTK_WIDGET(sw->window));
                     }),
                     w);
    route_page_notifications(w->view, product_name());
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), this);
    if (w->bridge)
      watch_file_drops(*w, [this, label = w->label](const Json& drop) {
        // The two JSON types are bridged through text. The lambda holds a copy of the label, so
        // the event finds its window by name, or nobody if it has closed.
        commands_.emit_to(label, "morva://drag-drop", dispatch::OutJson::parse(drop.dump()));
      });
    g_signal_connect(w->view, "permission-request",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitPermissionRequest* r) -> gboolean {
                       // The page's notification interface is answered by the
                       // notification service; nothing else is granted.
                       if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(r) &&
                           config::is_local_page(page_url_of_view(v)))
                         webkit_permission_request_allow(r);
                       else
                         webkit_permission_request_deny(r);
                       return TRUE;
                     }),
                     nullptr);
    gtk_widget_add_events(GTK_WIDGET(w->view), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                                   GDK_POINTER_MOTION_MASK);
    // Connected handlers run before the view's own, so returning TRUE from a press or motion on
    // the resize border keeps that event from the page.
    g_signal_connect(w->view, "button-press-event", G_CALLBACK(&Shell::on_press), w);
    g_signal_connect(w->view, "motion-notify-event", G_CALLBACK(&Shell::on_motion), w);
    // A drag may start only while the press that began it is still held.
    g_signal_connect(w->view, "button-release-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton*, ShellWindow* sw) -> gboolean {
                       sw->press.valid = false;
                       return FALSE;
                     }),
                     w);
  }

  void window_destroyed(const std::string& label) {
    // Looked up again because a widget can emit "destroy" more than once; a repeated call finds
    // nothing and stops.
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    windows_.erase(it);
    // Closing the main window ends the process.
    if (label == config::kMainWindow) gtk_main_quit();
  }

  // Links that open in a new window, or any link clicked with Control or
  // Shift, go to the system's default handler once; the page stays.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, Shell*) {
    // Other decisions, such as those on responses, are left to WebKit's default.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
      return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const std::string uri = webkit_uri_request_get_uri(req);
    const guint mods = webkit_navigation_action_get_modifiers(action);
    const guint button = webkit_navigation_action_get_mouse_button(action);
    const bool link =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    const bool modified = link && (mods & (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    // Button 0 means no mouse button was involved, as with the keyboard, and 1 is the left one. A
    // middle click (2), or Alt or Meta held, does not count as plain.
    const bool plain_click = button <= 1 && !(mods & (GDK_MOD1_MASK | GDK_META_MASK));
    // A left click on an https link that asks for a new window goes out, and so does a
    // Control-click on a mailto link. A Control-click on one of the program's own pages matches no
    // external scheme and goes on below.
    if ((new_window || modified) && plain_click && external_link(uri)) {
      // Refusing the navigation first keeps WebKit from opening the link too. A failure to launch
      // is dropped, since a click has no one waiting for an answer.
      webkit_policy_decision_ignore(decision);
      (void)open_with_system(uri);
      return TRUE;
    }
    if (new_window) {
      // No pop-up windows of the page's own.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  // Corners are tested before sides, since a corner satisfies both. In an 800 by 600 view, (3, 2)
  // is the north-west corner and (797, 300) the east side, as 797 is at least 794. Without a hit
  // the returned edge means nothing, so callers must look at `hit` first.
  static GdkWindowEdge edge_at(ShellWindow* w, int x, int y, bool* hit) {
    int width = gtk_widget_get_allocated_width(GTK_WIDGET(w->view));
    int height = gtk_widget_get_allocated_height(GTK_WIDGET(w->view));
    bool l = x < kResizeBorder, r = x >= width - kResizeBorder;
    bool t = y < kResizeBorder, b = y >= height - kResizeBorder;
    *hit = l || r || t || b;
    if (t && l) return GDK_WINDOW_EDGE_NORTH_WEST;
    if (t && r) return GDK_WINDOW_EDGE_NORTH_EAST;
    if (b && l) return GDK_WINDOW_EDGE_SOUTH_WEST;
    if (b && r) return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (t) return GDK_WINDOW_EDGE_NORTH;
    if (b) return GDK_WINDOW_EDGE_SOUTH;
    if (l) return GDK_WINDOW_EDGE_WEST;
    return GDK_WINDOW_EDGE_EAST;
  }

  // A decorated window has the window manager's frame for this, and a maximized or fixed-size one
  // is not to be resized.
  static bool native_edges(ShellWindow* w) {
    return !w->decorated && w->resizable && !gtk_window_is_maximized(w->window);
  }

  // A frameless window's edges resize it natively; every press is also kept
  // for the title bar's start_dragging.
  static gboolean on_press(GtkWidget*, GdkEventButton* e, ShellWindow* w) {
    // GDK sends extra double and triple click events after the plain presses; they are skipped, so
    // each press is recorded once.
    if (e->type != GDK_BUTTON_PRESS) return FALSE;
    // Screen coordinates and the event's time are kept because the window manager asks for both
    // when a drag begins.
    w->press = Press{true, static_cast<int>(e->button), static_cast<int>(e->x_root),
                     static_cast<int>(e->y_root), e->time};
    if (e->button == 1 && native_edges(w)) {
      bool hit = false;
      GdkWindowEdge edge = edge_at(w, static_cast<int>(e->x), static_cast<int>(e->y), &hit);
      if (hit) {
        // From here the window manager follows the pointer. TRUE keeps the page from seeing a
        // press that was meant for the border.
        gtk_window_begin_resize_drag(w->window, edge, 1, static_cast<int>(e->x_root),
                                     static_cast<int>(e->y_root), e->time);
        return TRUE;
      }
    }
    return FALSE;
  }

  static gboolean on_motion(GtkWidget* widget, GdkEventMotion* e, ShellWindow* w) {
    GdkWindow* gw = gtk_widget_get_window(widget);
    if (!gw) return FALSE;
    bool hit = false;
    GdkWindowEdge edge = edge_at(w, static_cast<int>(e->x), static_cast<int>(e->y), &hit);
    hit = hit && native_edges(w);
    // Indexed by GdkWindowEdge, so the order has to follow that enum: north-west is 0, north 1,
    // west 3, east 4 and south-east 7.
    static constexpr const char* kNames[] = {"nw-resize", "n-resize",  "ne-resize", "w-resize",
                                             "e-resize",  "sw-resize", "s-resize",  "se-resize"};
    if (hit) {
      // The cursor is null when the theme lacks the name, which is why the unref is guarded. The
      // GdkWindow keeps its own reference.
      GdkCursor* c = gdk_cursor_new_from_name(gdk_window_get_display(gw), kNames[edge]);
      gdk_window_set_cursor(gw, c);
      if (c) g_object_unref(c);
      w->edge_cursor = true;
      return TRUE;
    }
    // The flag makes the reset happen once on leaving the border; clearing on every motion would
    // wipe the cursor the page has set.
    if (w->edge_cursor) {
      // Back inside: the page's cursor again (WebKit sets it only when it changes).
      gdk_window_set_cursor(gw, nullptr);
      w->edge_cursor = false;
    }
    return FALSE;
  }

  // --- the bridge --------------------------------------------------------------
  ShellWindow* window_of(WebKitUserContentManager* ucm) {
    for (auto& [_, w] : windows_)
      if (webkit_web_view_get_user_content_manager(w->view) == ucm) return w.get();
    return nullptr;
  }

  // Checks a message in order (known window with the bridge, readable message, right to call from
  // the present address) and only then runs it. Each path ends in one call of `answer`, at once or
  // later.
  void on_message(WebKitUserContentManager* ucm, JSCValue* value, WebKitScriptMessageReply* reply) {
    JSCContext* js = jsc_value_get_context(value);
    // Takes references to the reply and the script context, as the answer may come long after this
    // handler returns. Calling it releases both, so it must run exactly once: a second call would
    // use freed objects, and none would leave the page waiting.
    auto answer = [reply = webkit_script_message_reply_ref(reply),
                   js = JSC_CONTEXT(g_object_ref(js))](bool ok, std::string body) {
      const std::string text = reply_text(ok, std::move(body));
      JSCValue* v = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    };

    ShellWindow* w = window_of(ucm);
    BridgeMessage msg;
    {
      gchar* raw = jsc_value_to_string(value);
      msg = read_bridge_message(raw ? raw : "");
      g_free(raw);
    }
    const std::string& cmd = msg.cmd;
    Json& args = msg.args;
    if (!w || !w->bridge) return answer(false, config::acl_refusal(cmd));
    if (msg.refusal) return answer(false, *msg.refusal);
    // The page may have navigated since the script ran: check where it is now.
    if (auto ok = config::authorize_call(w->label, page_url_of(*w), cmd); !ok)
      return answer(false, ok.error().text);

    if (cmd.starts_with("plugin:")) {
      auto bar = cmd.find('|');
      // For "plugin:dialog|open" the bar is at 13, so the service is the 6 characters from 7,
      // "dialog", and the command is "open". Without a bar both are empty and call_service answers
      // that they are not supported.
      std::string service = cmd.substr(7, bar == std::string::npos ? 0 : bar - 7);
      std::string command = bar == std::string::npos ? "" : cmd.substr(bar + 1);
      // Shared between the callback's copies and the catch below, so an exception thrown after the
      // answer was given does not answer again.
      auto answered = std::make_shared<bool>(false);
      try {
        call_service(*this, *w, service, command, args,
                     [answer, answered](ServiceAnswer a) mutable {
                       *answered = true;
                       if (a)
                         answer(true, json_text(*a));
                       else
                         answer(false, a.error().text);
                     });
      } catch (const std::exception& e) {
        // An argument of the wrong kind must not escape into GTK and end the program.
        if (!*answered) answer(false, "invalid args for command `" + command + "`: " + e.what());
      }
      return;
    }
    // Outside automation these names get no special treatment and go on to the command table like
    // any other.
    if (options_.automation && cmd == "automation_emit") return automation_emit(args, answer);
    if (options_.automation && cmd == "automation_dialog_answer")
      return set_dialog_answer_for_automation(args.value("answer", Json())), answer(true, "null");
    if (options_.automation && cmd == "automation_print") return automation_print(*w, answer);

    dispatch::Payload payload;
    // Moves the arguments out, so `args` must not be read below. `cmd` is a separate field and
    // stays valid.
    payload.json = std::move(args);
    // The callback may be copied, and the copies have to share the one answer with the not-found
    // case below.
    auto shared = std::make_shared<decltype(answer)>(std::move(answer));
    // The reply is passed to the main loop's thread because the script value and the WebKit reply
    // belong there.
    bool handled = dispatch::dispatch_command(
        table_, cmd, std::move(payload), commands_, [shared](dispatch::Reply r) {
          // Asynchronous commands answer from a worker.
          on_main_loop(
              [shared, r = std::move(r)]() mutable { (*shared)(r.ok, std::move(r.body)); });
        });
    // Relies on dispatch_command not calling the reply when it returns false; otherwise the answer
    // would be used twice.
    if (!handled) (*shared)(false, dispatch::not_found_text(cmd));
  }

  // Test builds: raises an event from a fresh worker thread, as the
  // asynchronous commands and the sign-in listener do.
  template <class Answer>
  void automation_emit(const Json& args, Answer& answer) {
    std::string event = args.value("event", std::string("morva://automation"));
    // Goes through text to turn one JSON type into the other; a missing payload becomes null.
    dispatch::OutJson payload =
        dispatch::OutJson::parse(args.contains("payload") ? args["payload"].dump() : "null");
    // The thread holds copies because it may outlast this call. The event is queued for the main
    // loop, so it is delivered after this handler has returned.
    std::thread([this, event, payload] { commands_.emit(event, payload); }).detach();
    answer(true, "null");
  }

  // --- downloads -------------------------------------------------------------
  // An earlier export of the same period is never overwritten.
  static std::string free_download_path(const char* suggested) {
    // Null when the user has no download folder configured; the home folder is used then.
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return free_file_path(folder ? folder : g_get_home_dir(), suggested);
  }

  void watch_download(WebKitDownload* d) {
    g_signal_connect(d, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* d, const char* suggested, Shell*) -> gboolean {
                       const std::string path = free_download_path(suggested);
                       gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
                       if (uri) webkit_download_set_destination(d, uri);
                       g_free(uri);
                       return TRUE;
                     }),
                     this);
    g_signal_connect(
        d, "failed", G_CALLBACK(+[](WebKitDownload* d, GError* error, Shell* self) {
          // WebKit emits "finished" after "failed" as well. The mark on the download tells the
          // later handler that the page has already been told of the error.
          g_object_set_data(G_OBJECT(d), "morva-failed", GINT_TO_POINTER(1));
          self->commands_.emit(
              "morva://download-finished",
              dispatch::OutJson{{"error", error ? error->message : "falha no download"}});
        }),
        this);
    g_signal_connect(d, "finished", G_CALLBACK(+[](WebKitDownload* d, Shell* self) {
                       if (g_object_get_data(G_OBJECT(d), "morva-failed")) return;
                       const char* uri = webkit_download_get_destination(d);
                       // Turns the address back into a plain path for the page; when there is none
                       // the event carries an empty path.
                       gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
                       self->commands_.emit("morva://download-finished",
                                            dispatch::OutJson{{"path", path ? path : ""}});
                       g_free(path);
                     }),
                     this);
  }

  // Built by hand so the payload keeps its fields' order.
  static std::string event_detail(const std::string& event, const dispatch::OutJson& payload) {
    // Dumping the name as JSON adds the quotes and escapes: event "a" with a null payload gives
    // {"event":"a","payload":null}.
    return "{\"event\":" + nlohmann::json(event).dump() +
           ",\"payload\":" + dispatch::dump_json(payload) + "}";
  }

  // A window event of the event's own name, its detail the payload; to the
  // window labelled `only` when given, else to every window with the bridge.
  void deliver_event(const std::string& detail, const std::string* only = nullptr) {
    // The detail is JSON, which is also a valid script expression, so it is placed in the source
    // as it is and needs no parsing in the page.
    const std::string script =
        "(() => { const m = " + detail +
        "; window.dispatchEvent(new CustomEvent(m.event, { detail: m.payload })); })();";
    for (auto& [label, w] : windows_) {
      if (only && label != *only) continue;
      // Applies to a named window too. The address is read at delivery, as the page may have
      // navigated since the event was queued.
      if (!w->bridge || !config::is_local_page(page_url_of(*w))) continue;
      // The length -1 marks a null-terminated script. No callback is given, so an error thrown in
      // the page goes unreported here.
      webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    }
  }

  // --- assets --------------------------------------------------------------------
  void serve(WebKitURISchemeRequest* req) {
    const char* uri = webkit_uri_scheme_request_get_uri(req);
    if (!config::is_local_page(uri ? uri : "")) {
      GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
      webkit_uri_scheme_request_finish_error(req, e);
      g_error_free(e);
      return;
    }
    const char* path = webkit_uri_scheme_request_get_path(req);
    auto asset = serve_asset(*ctx_.assets, path ? path : "");
    if (!asset) {
      GError* e = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", path);
      webkit_uri_scheme_request_finish_error(req, e);
      g_error_free(e);
      return;
    }
    const gsize size = asset->bytes.size();
    // Copies the asset's bytes, so the stream can be read after `asset` is gone. Each later object
    // holds its own reference to the one before, which is why they are released along the way.
    GBytes* bytes = g_bytes_new(asset->bytes.data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    std::string type(asset->mime);
    // Names the encoding for textual types so that accented text is read as UTF-8: "text/html"
    // becomes "text/html; charset=utf-8", while "image/png" stays as it is.
    if (type.starts_with("text/") || type == "image/svg+xml" || type == "application/json")
      type += "; charset=utf-8";
    webkit_uri_scheme_response_set_content_type(resp, type.c_str());
    webkit_uri_scheme_response_set_status(resp, 200, "OK");
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", type.c_str());
    soup_message_headers_append(h, "Content-Security-Policy",
                                content_security_policy(*ctx_.assets).c_str());
    soup_message_headers_append(h, "X-Content-Type-Options", "nosniff");
    // The response takes ownership of the headers, so they are not released here.
    webkit_uri_scheme_response_set_http_headers(resp, h);
    webkit_uri_scheme_request_finish_with_response(req, resp);
    g_object_unref(resp);
  }

  // --- automation ----------------------------------------------------------------
  void attach_automation(WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, ctx_.config.description.product_name.c_str());
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session is handed the main window's existing view instead of a new one; WebKit accepts
    // it because the view was created as controlled by automation. After that window closes the
    // answer is null.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, Shell* self) -> WebKitWebView* {
                       ShellWindow* w = self->find(std::string(config::kMainWindow));
                       return w ? w->view : nullptr;
                     }),
                     this);
  }

  StartupContext ctx_;
  // Borrowed from run_shell's caller, as is the command context, whose emit functions `build`
  // fills in.
  const dispatch::CommandTable& table_;
  dispatch::CommandContext& commands_;
  ShellOptions options_;
  // Serves every window but the sign-in one, and is the context whose downloads and automation
  // sessions are watched.
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebContext* sign_in_context_ = nullptr;
  // Windows by label. An entry lives from `create` until its GTK window is destroyed; handlers
  // hold bare pointers to the records.
  std::map<std::string, std::unique_ptr<ShellWindow>> windows_;
};

}  // namespace

Result<void> run_shell(StartupContext context, const dispatch::CommandTable& table,
                       dispatch::CommandContext& commands, const ShellOptions& options) {
  GError* error = nullptr;
  // No command line is passed on to GTK. It fails, for instance, when no display can be opened,
  // and the text for that may be missing.
  if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
    std::string text = error ? error->message : "não foi possível iniciar o GTK";
    if (error) g_error_free(error);
    return fail(text);
  }
  g_set_application_name(context.config.description.product_name.c_str());
  // The shell lives until the process ends, as its windows do.
  auto* shell = new Shell(std::move(context), table, commands, options);
  // A failed startup returns before the main loop begins, leaving the caller to report it.
  if (auto built = shell->build(); !built) return built;
  // Blocks until window_destroyed quits the loop for the main window, so returning success means
  // that the user's session is over.
  gtk_main();
  return {};
}

}  // namespace morva::shell
