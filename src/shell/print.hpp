#pragma once
// Printing a page to a PDF file: the reports screen's "Salvar PDF" calls the
// page's print function; the shell answers with GTK's print dialog already set
// to "Print to File", PDF, A4 with 12 mm margins, and a file in the user's
// documents folder that does not overwrite an earlier one.
#include <functional>
#include <string>
#include <string_view>

#include "shell/windows.hpp"

namespace morva::shell {

// Answers the page's print requests in `w` with the print dialog.
void watch_print_requests(ShellWindow& w);

// Test builds: WebKit ignores window.print() in a web view driven by
// WebDriver, so there the page's print function is handed to the shell
// through the bridge ("automation_print") and this writes the PDF straight to
// `path`, without the dialog. `done` gets the path, or why it failed.
void print_to_file(ShellWindow& w, const std::string& path,
                   std::function<void(bool ok, const std::string& text)> done);

// Test builds: makes the page's window.print() the bridge call above.
inline constexpr std::string_view kAutomationPrintScript = R"JS((() => {
  if (window.top !== window || location.protocol !== 'morva:') return;
  window.print = () => {
    window.webkit.messageHandlers.morva.postMessage({ cmd: 'automation_print', args: {} });
  };
})();)JS";

}  // namespace morva::shell
