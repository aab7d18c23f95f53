// A picture of the test's X screen, as a person would see it (the program's
// window with what the desktop draws over it, such as tooltips), cut to a
// rectangle and written as PNG, for the screenshots the tests keep.
//   screen-grab OUT.png [X Y WIDTH HEIGHT]
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: screen-grab OUT.png [X Y WIDTH HEIGHT]\n");
    return 2;
  }
  GdkWindow* root = gdk_get_default_root_window();
  int x = 0, y = 0;
  int w = gdk_window_get_width(root), h = gdk_window_get_height(root);
  if (argc == 6) {
    x = std::atoi(argv[2]);
    y = std::atoi(argv[3]);
    w = std::atoi(argv[4]);
    h = std::atoi(argv[5]);
  }
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, x, y, w, h);
  if (!shot) {
    std::fprintf(stderr, "screen-grab: nothing to read at %d,%d %dx%d\n", x, y, w, h);
    return 1;
  }
  GError* err = nullptr;
  const bool saved = gdk_pixbuf_save(shot, argv[1], "png", &err, nullptr);
  if (!saved) std::fprintf(stderr, "screen-grab: %s\n", err ? err->message : "not written");
  if (err) g_error_free(err);
  g_object_unref(shot);
  return saved ? 0 : 1;
}
