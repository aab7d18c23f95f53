#pragma once
// Printing a page to a PDF file: the reports screen's "Salvar PDF" calls the
// page's print function; the shell answers with GTK's print dialog already set
// to "Print to File", PDF, A4 with 12 mm margins, and a file in the user's
// documents folder that does not overwrite an earlier one.
#include <functional>
#include <string>

#include "shell/windows.hpp"

namespace morva::shell {

// Answers the page's print requests in `w` with the print dialog.
void watch_print_requests(ShellWindow& w);

// Test builds: WebKit ignores window.print() in a web view driven by
// WebDriver, so there the page's print function becomes the bridge call
// "automation_print" (this script, added to the page's user content), which
// writes the PDF without the dialog to the file MORVA_PRINT_PDF names.
void add_automation_print_script(WebKitUserContentManager* ucm, const char* const* allow);
void automation_print(ShellWindow& w, std::function<void(bool ok, const std::string& text)> done);

}  // namespace morva::shell
