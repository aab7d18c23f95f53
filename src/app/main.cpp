// The process entry: hands start-up to `run`; an abnormal end of it is a
// start-up failure too (status 101).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "app/startup.hpp"

int main(int argc, char** argv) {
  std::set_terminate([] {
    std::fputs("morva: ended abnormally\n", stderr);
    std::_Exit(morva::app::kStartupFailureStatus);
  });
  morva::app::StartupOptions options;
#ifdef MORVA_AUTOMATION
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
#else
  (void)argc;
  (void)argv;
#endif
  try {
    return morva::app::run(options);
  } catch (const std::exception& e) {
    morva::app::startup_failure(std::string("morva: ") + e.what());
  } catch (...) {
    morva::app::startup_failure("morva: ended abnormally");
  }
}
