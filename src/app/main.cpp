// The process entry: reads the command line, then hands start-up to `run`;
// an abnormal end of it is a start-up failure too (status 101).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "app/startup.hpp"

namespace {

#ifdef MORVA_AUTOMATION
constexpr bool kAutomationBuild = true;
#else
constexpr bool kAutomationBuild = false;
#endif

// Printed before anything is opened or created.
void print_usage(std::FILE* to) {
  std::fputs(
      "Uso: morva [opções]\n"
      "\n"
      "Morva: suas finanças pessoais num banco de dados local, nesta máquina.\n"
      "\n"
      "Opções:\n"
      "  -h, --help      mostra esta ajuda e sai, sem abrir nem criar dados\n",
      to);
  if (kAutomationBuild)
    std::fputs("  --automation    (versão de testes) deixa o WebKitWebDriver conduzir a janela\n",
               to);
  std::fputs(
      "\n"
      "Os dados ficam em $XDG_DATA_HOME/morva/morva.db "
      "(sem XDG_DATA_HOME, em ~/.local/share/morva/morva.db).\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate([] {
    std::fputs("morva: ended abnormally\n", stderr);
    std::_Exit(morva::app::kStartupFailureStatus);
  });
  morva::app::StartupOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "-h" || arg == "--help") {
      print_usage(stdout);
      return 0;
    }
    if (kAutomationBuild && arg == "--automation") {
      options.automation = true;
    } else if (arg.starts_with("-")) {
      // A mistyped option never starts the program on the user's data.
      std::fprintf(stderr, "morva: opção desconhecida: %s\n\n", argv[i]);
      print_usage(stderr);
      return 2;
    }
  }
  try {
    return morva::app::run(options);
  } catch (const std::exception& e) {
    morva::app::startup_failure(std::string("morva: ") + e.what());
  } catch (...) {
    morva::app::startup_failure("morva: ended abnormally");
  }
}
