#pragma once
// The desktop shell on GTK 3 + WebKitGTK 4.1: windows from their settings,
// the "morva" scheme serving the asset table, the script bridge, events and
// the shell services the interface calls as "plugin:<service>|<command>".
#include <string>

#include "config/app_config.hpp"
#include "dispatch/dispatcher.hpp"
#include "shell/asset_table.hpp"
#include "support/error.hpp"

namespace morva::shell {

// What the shell is run with: the configuration and the embedded interface.
struct StartupContext {
  config::AppConfig config;
  const AssetBundle* assets = nullptr;
};

struct ShellOptions {
  // Lets WebKitWebDriver drive the main window (test builds only).
  bool automation = false;
};

// The shell's own name, as start-up reports its failures.
inline constexpr const char* kShellName = "WebKitGTK";

// Builds the application (GTK, the web context, the main window from the
// configuration) and runs the event loop until the main window closes.
// `commands` receives the shell's event emitter and must outlive the loop.
// Fails only when the application cannot be built.
Result<void> run_shell(StartupContext context, const dispatch::CommandTable& table,
                       dispatch::CommandContext& commands, const ShellOptions& options);

}  // namespace morva::shell
