#include "app/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/database_startup.hpp"
#include "commands/register.hpp"
#include "dispatch/app_state.hpp"
#include "dispatch/dispatcher.hpp"
#include "shell/shell.hpp"

namespace morva::app {
namespace {

struct ConfigJob {
  std::optional<config::AppConfig> result;
};

void* build_config_thread(void* arg) {
  auto* job = static_cast<ConfigJob*>(arg);
  try {
    job->result = config::build_app_config();
  } catch (...) {
    job->result.reset();
  }
  return nullptr;
}

}  // namespace

void startup_failure(const std::string& report) {
  std::fprintf(stderr, "%s\n", report.c_str());
  std::fflush(stderr);
  std::exit(kStartupFailureStatus);
}

config::AppConfig build_config_on_startup_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kConfigThreadStack);
  ConfigJob job;
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, build_config_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    startup_failure(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc) +
                    " (os error " + std::to_string(rc) + ")");
  pthread_setname_np(thread, "morva-config");
  pthread_join(thread, nullptr);
  if (!job.result) startup_failure(kConfigFailedLine);
  return std::move(*job.result);
}

int run(const StartupOptions& options) {
  // The database steps: data folder, start-up connection, schema, transfer-pair
  // repair, balance recomputation. Each failure carries its report line.
  auto connection = prepare_startup_database();
  if (!connection) startup_failure(connection.error().text);

  // The shell's settings start at their defaults.
  shell::ShellOptions shell_options;
  shell_options.automation = options.automation;

  // The shared state holds the start-up connection for the rest of the
  // process; it is never released, so the connection is never closed.
  auto* state = new AppState();
  state->connection = std::move(*connection);

  // The shell registers its services (opener, dialog, shell, notification)
  // as it builds; every other call goes to the dispatcher.
  auto* commands = new dispatch::CommandContext();
  commands->state = state;
  const dispatch::CommandTable& table = commands::command_table();

  config::AppConfig configuration = build_config_on_startup_thread();

  shell::StartupContext context{std::move(configuration), &shell::embedded_asset_bundle()};
  if (auto ran = shell::run_shell(std::move(context), table, *commands, shell_options); !ran)
    startup_failure(std::string("Erro ao executar ") + shell::kShellName + ": " + ran.error().text);
  return 0;
}

}  // namespace morva::app
