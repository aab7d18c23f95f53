// A small window at a given place on the test's screen that lets a file be
// dragged out of it, as a file manager would: the end-to-end tests drag it
// onto the program's window with the X test pointer.
//   drag-source FILE X Y
// Prints "ready" once its window is on screen.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uri) {
  gchar* uris[] = {static_cast<gchar*>(uri), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  std::puts("ready");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: drag-source FILE X Y\n");
    return 2;
  }
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  if (!uri) return 2;
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(win), 60, 30);
  gtk_window_move(GTK_WINDOW(win), std::atoi(argv[2]), std::atoi(argv[3]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(win), box);
  GtkTargetEntry target = {const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), uri);
  g_signal_connect(win, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
