#pragma once
// Internal to the shell: its windows, the hop onto the GTK main loop and the
// service calls. GTK objects are touched on the main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "config/window_settings.hpp"
#include "shell/asset_table.hpp"
#include "support/error.hpp"

namespace morva::shell {

using Json = nlohmann::json;

// Runs `fn` on the GTK main loop: at once when already there, else queued.
void on_main_loop(std::function<void()> fn);

// The last primary-button press on a window's page, for moving and resizing.
struct Press {
  bool valid = false;
  int button = 1;
  int root_x = 0;
  int root_y = 0;
  guint32 time = 0;
};

struct ShellWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool bridge = false;  // only the main window's own pages get the bridge
  bool resizable = true;
  bool decorated = true;
  Press press;
  bool edge_cursor = false;  // a resize cursor is showing at a frameless edge
  // The size last asked for, until the window has it: a resize reaches the
  // window later, and centring meanwhile must place the new size, not the old.
  int asked_width = 0;
  int asked_height = 0;
};

// The answer of a service call: a JSON value, or an error text.
using ServiceAnswer = Result<Json>;
using ServiceDone = std::function<void(ServiceAnswer)>;

class Windows {
 public:
  virtual ~Windows() = default;
  virtual ShellWindow* find(const std::string& label) = 0;
  virtual Result<ShellWindow*> create(const config::WindowSettings& settings) = 0;
  virtual const std::string& product_name() const = 0;
  virtual const std::string& version() const = 0;
  virtual const std::string& identifier() const = 0;
};

// "plugin:<service>|<command>" from the window `caller`, already allowed by
// the grant check. Answers exactly once, maybe later (dialogs).
void call_service(Windows& windows, ShellWindow& caller, const std::string& service,
                  const std::string& command, const Json& args, ServiceDone done);

// Opens an address with the system's default handler when the opener's scope
// allows it.
Result<void> open_with_system(const std::string& url);

}  // namespace morva::shell
