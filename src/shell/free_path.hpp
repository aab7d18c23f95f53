#pragma once
#include <string>

namespace morva::shell {

// A path in `dir` (created when missing) for a file called like `suggested`
// (its last component only, "download" when it has none) that no file takes
// yet: "nome (1).ext", "nome (2).ext"... An earlier file is never overwritten.
std::string free_file_path(const std::string& dir, const char* suggested);

}  // namespace morva::shell
