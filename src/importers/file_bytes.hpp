#pragma once
#include <string>

#include "support/error.hpp"

namespace morva::importers {

// The whole file; the operating system's message when it cannot be read.
Result<std::string> read_file_bytes(const std::string& path);

}  // namespace morva::importers
