#pragma once
// The program's start-up: the database steps on the main thread, the shared
// state, the dispatcher, the configuration built on its own 8 MiB thread,
// then the shell's event loop. Every failure ends the process with 101.
#include <string>

#include "config/app_config.hpp"

namespace morva::app {

inline constexpr int kStartupFailureStatus = 101;
inline constexpr size_t kConfigThreadStack = 8u * 1024 * 1024;
inline constexpr const char* kConfigFailedLine =
    "the generated application context failed during its creation";

struct StartupOptions {
  bool automation = false;  // test builds only: WebKitWebDriver may drive the window
};

// Writes the report line to standard error and exits with status 101.
[[noreturn]] void startup_failure(const std::string& report);

// build_app_config on a new thread with an 8 MiB stack, waited for. A thread
// that cannot start, or a build that ends abnormally, is a start-up failure.
config::AppConfig build_config_on_startup_thread();

// Runs start-up and the shell; returns the exit status once the main window
// has closed.
int run(const StartupOptions& options);

}  // namespace morva::app
