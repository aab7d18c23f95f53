/*
 * Finds a path in a folder that nothing occupies at the moment of the check, trying numbered names
 * in turn; it creates the folder but not the file.
 */
#include "shell/free_path.hpp"

#include <glib.h>

namespace morva::shell {

std::string free_file_path(const std::string& dir, const char* suggested) {
  g_mkdir_with_parents(dir.c_str(), 0755);
  gchar* base = g_path_get_basename(suggested && *suggested ? suggested : "download");
  std::string name = base;
  g_free(base);
  if (name == "." || name == "/" || name.empty()) name = "download";
  const auto dot = name.rfind('.');
  // A leading dot starts no extension: ".profile" stays whole, while "a.tar.gz" splits into
  // "a.tar" and ".gz".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  std::string path = dir + "/" + name;
  for (int n = 1; g_file_test(path.c_str(), G_FILE_TEST_EXISTS); ++n)
    path = dir + "/" + stem + " (" + std::to_string(n) + ")" + ext;
  return path;
}

}  // namespace morva::shell
