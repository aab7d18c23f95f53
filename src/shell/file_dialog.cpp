// The system's file chooser for the open-file service, and the local files
// dropped on a window from outside the program.
#include "shell/file_dialog.hpp"

#include <cctype>
#include <optional>

namespace morva::shell {
namespace {

// While set, dialog_open gives this answer at once and shows no chooser. It is not used up by a
// call: it serves later calls too, until a null answer clears it.
std::optional<Json> automation_answer;

// Carries one drop from on_drag_drop, which notes the position and sets pending, to on_drag_data,
// which clears pending and delivers the paths.
struct DropWatch {
  std::function<void(const Json&)> deliver;
  bool pending = false;
  int x = 0;
  int y = 0;
};

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time,
                      DropWatch* watch) {
  // A source widget is known only for drags that began inside this program; those are left to the
  // view's own handling.
  if (gtk_drag_get_source_widget(ctx)) return FALSE;
  const GdkAtom uris = gdk_atom_intern_static_string("text/uri-list");
  bool offered = false;
  // Atoms are interned, so comparing them by value is enough to find the type.
  for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next)
    offered = offered || GDK_POINTER_TO_ATOM(t->data) == uris;
  if (!offered) return FALSE;
  // The page never sees the drop: WebKit would open the file in place of
  // the interface.
  watch->pending = true;
  watch->x = x;
  watch->y = y;
  // The data arrives later through "drag-data-received"; returning TRUE claims the drop until
  // then.
  gtk_drag_get_data(widget, ctx, uris, time);
  return TRUE;
}

void on_drag_data(GtkWidget* widget, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                  guint time, DropWatch* watch) {
  // Data that no claimed drop asked for goes on to the view's own handler. For a claimed one, the
  // flag is cleared first and the emission stopped, so the view does not handle the same data as
  // well.
  if (!watch->pending) return;
  watch->pending = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  Json paths = Json::array();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u) {
      // Local files only, and only names the page can be handed as text.
      gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
      if (path && g_utf8_validate(path, -1, nullptr)) paths.push_back(path);
      g_free(path);
    }
    g_strfreev(uris);
  }
  // Every claimed drop has to be finished, even with no usable path, when it is reported as
  // failed. The FALSE tells the source not to delete its files.
  gtk_drag_finish(ctx, !paths.empty(), FALSE, time);
  if (!paths.empty())
    watch->deliver(Json{{"paths", paths}, {"position", Json{{"x", watch->x}, {"y", watch->y}}}});
}

}  // namespace

void set_dialog_answer_for_automation(Json answer) {
  if (answer.is_null())
    automation_answer.reset();
  else
    automation_answer = std::move(answer);
}

void watch_file_drops(ShellWindow& w, std::function<void(const Json&)> deliver) {
  auto* watch = new DropWatch{std::move(deliver)};
  // The view owns the watch and frees it at the end of its own life, so the handlers below can use
  // the bare pointer. The key holds a single watch, which makes this one call per view.
  g_object_set_data_full(G_OBJECT(w.view), "morva-file-drops", watch,
                         [](gpointer p) { delete static_cast<DropWatch*>(p); });
  g_signal_connect(w.view, "drag-drop", G_CALLBACK(on_drag_drop), watch);
  g_signal_connect(w.view, "drag-data-received", G_CALLBACK(on_drag_data), watch);
}

// Builds the chooser from the options, shows it and returns; the answer reaches done later, from
// the "response" handler. That answer is null when nothing was chosen, an array of paths when
// multiple is set, and otherwise a single path.
void dialog_open(ShellWindow& caller, const Json& args, ServiceDone done) {
  if (automation_answer) return done(*automation_answer);
  Json o = args.value("options", Json::object());
  if (!o.is_object()) o = Json::object();
  const bool directory = o.value("directory", false);
  const bool multiple = o.value("multiple", false);
  std::string title = o.contains("title") && o["title"].is_string()
                          ? o["title"].get<std::string>()
                          : std::string(directory ? "Selecionar pasta" : "Abrir arquivo");
  GtkFileChooserNative* dlg = gtk_file_chooser_native_new(
      title.c_str(), caller.window,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (o.contains("defaultPath") && o["defaultPath"].is_string())
    gtk_file_chooser_set_current_folder(chooser, o["defaultPath"].get<std::string>().c_str());
  if (o.contains("filters") && o["filters"].is_array()) {
    for (const auto& f : o["filters"]) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.value("name", std::string()).c_str());
      for (const auto& ext : f.value("extensions", Json::array())) {
        if (!ext.is_string()) continue;
        // Extensions match in any case: "extrato.OFX" is a statement too.
        std::string pattern = "*.";
        // Each letter becomes a two-case set and other characters stay: "ofx" gives
        // "*.[oO][fF][xX]" and "mp3" gives "*.[mM][pP]3". The unsigned char casts matter because
        // the cctype functions are undefined for negative values.
        for (char c : ext.get<std::string>()) {
          if (std::isalpha(static_cast<unsigned char>(c))) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            pattern += ']';
          } else {
            pattern += c;
          }
        }
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      }
      // The chooser takes over the new filter, so it is not released here.
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }
  auto* pending = new ServiceDone(std::move(done));
  g_signal_connect(dlg, "response",
                   G_CALLBACK(+[](GtkNativeDialog* d, int response, ServiceDone* cb) {
                     Json out = nullptr;
                     GtkFileChooser* ch = GTK_FILE_CHOOSER(d);
                     // Cancelling or closing the chooser gives another response and leaves the
                     // answer null.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(ch);
                       Json paths = Json::array();
                       for (GSList* it = files; it; it = it->next) {
                         paths.push_back(static_cast<char*>(it->data));
                         // The names and the list are both ours to free. The JSON array already
                         // holds its own copy of the name, and g_slist_free releases only the list
                         // cells.
                         g_free(it->data);
                       }
                       g_slist_free(files);
                       if (gtk_file_chooser_get_select_multiple(ch))
                         out = paths;
                       else if (!paths.empty())
                         out = paths[0];
                     }
                     (*cb)(out);
                     delete cb;
                     // Releases the reference from gtk_file_chooser_native_new. It comes last
                     // because the handler still reads the chooser above.
                     g_object_unref(d);
                   }),
                   pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dlg), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dlg));
}

}  // namespace morva::shell
