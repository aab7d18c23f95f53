/*
 * Prepares print operations that write an A4 PDF and runs them in one of two ways. A print request
 * from the page opens GTK's dialog with a free file name in the documents folder filled in; the
 * automation call prints straight to a file named by the environment and reports the outcome
 * through a callback. Both go through `prepare`, so paper, margins and output format stay the
 * same.
 */
#include "shell/print.hpp"

#include "shell/free_path.hpp"
#include "shell/page_script.hpp"

namespace morva::shell {
namespace {

constexpr double kMarginMm = 12;
constexpr const char* kFileName = "Relatorio Morva.pdf";

// The caller owns the returned setup and must unref it, as `prepare` does.
GtkPageSetup* a4_page_setup() {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size(setup, a4);
  gtk_paper_size_free(a4);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, kMarginMm, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, kMarginMm, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, kMarginMm, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, kMarginMm, GTK_UNIT_MM);
  return setup;
}

// GTK's own file printer, under the name its backend gives it in this locale.
GtkPrintSettings* pdf_file_settings(const std::string& path) {
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  // The conversion gives null for a path that is not absolute; the output address is then left
  // unset.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_print_settings_set_paper_size(settings, a4);
  gtk_paper_size_free(a4);
  return settings;
}

// The operation holds its own references to the setup and the settings, so the ones made here are
// dropped at once.
void prepare(WebKitPrintOperation* op, const std::string& path) {
  GtkPageSetup* setup = a4_page_setup();
  webkit_print_operation_set_page_setup(op, setup);
  g_object_unref(setup);
  GtkPrintSettings* settings = pdf_file_settings(path);
  webkit_print_operation_set_print_settings(op, settings);
  g_object_unref(settings);
}

// GLib answers null when the user has no documents folder configured; the home folder takes its
// place.
std::string documents_folder() {
  const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  return docs ? docs : g_get_home_dir();
}

}  // namespace

void watch_print_requests(ShellWindow& w) {
  g_signal_connect(
      w.view, "print",
      G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation* op, ShellWindow* sw) -> gboolean {
        // The dialog proposes a new file; the user may still pick a printer.
        prepare(op, free_file_path(documents_folder(), kFileName));
        // A print that fails after the dialog is said, not dropped.
        g_signal_connect(
            op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, ShellWindow* sw) {
              GtkWidget* msg = gtk_message_dialog_new(sw->window, GTK_DIALOG_MODAL,
                                                      GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                                      "Nao foi possivel imprimir o relatorio: %s",
                                                      error ? error->message : "erro desconhecido");
              // The message is shown without a nested loop, so it has to destroy itself when the
              // user answers it.
              g_signal_connect(msg, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
              gtk_widget_show(msg);
            }),
            sw);
        // TRUE after the dialog tells WebKit that the request was handled, so it does not open a
        // print dialog of its own.
        webkit_print_operation_run_dialog(op, sw->window);
        return TRUE;
      }),
      &w);
}

void add_automation_print_script(WebKitUserContentManager* ucm, const char* const* allow) {
  static constexpr const char* kScript = R"JS((() => {
  if (window.top !== window || location.protocol !== 'morva:') return;
  window.print = () => {
    window.webkit.messageHandlers.morva.postMessage({ cmd: 'automation_print', args: {} });
  };
})();)JS";
  add_page_script(ucm, kScript, allow);
}

void automation_print(ShellWindow& w, std::function<void(bool ok, const std::string& text)> done) {
  // The test names the file; the page cannot.
  const char* path = g_getenv("MORVA_PRINT_PDF");
  if (!path || !*path) return done(false, "MORVA_PRINT_PDF is not set");
  WebKitPrintOperation* op = webkit_print_operation_new(w.view);
  prepare(op, path);
  // Carries the callback across the asynchronous print. It has to outlive this function, so it
  // lives on the heap and the "finished" handler deletes it.
  struct Pending {
    std::function<void(bool, const std::string&)> done;
    std::string path;
    bool failed = false;
  };
  auto* pending = new Pending{std::move(done), std::string(path)};
  // Marks the failure before reporting it, so that the "finished" handler does not call `done` a
  // second time with success.
  g_signal_connect(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, Pending* p) {
                     p->failed = true;
                     p->done(false, error ? error->message : "falha ao imprimir");
                   }),
                   pending);
  // "finished" comes after "failed" too; it ends the operation either way.
  g_signal_connect(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, Pending* p) {
                     if (!p->failed) p->done(true, p->path);
                     delete p;
                     g_object_unref(op);
                   }),
                   pending);
  // Returns before the file is written; the operation's own reference is held until "finished"
  // releases it.
  webkit_print_operation_print(op);
}

}  // namespace morva::shell
