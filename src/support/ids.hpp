#pragma once
#include <functional>
#include <string>

namespace morva::ids {

// Random version-4 UUID, lower-case hyphenated.
std::string uuid_v4();
// Tests comparing two runs: ids from `source` until it is cleared.
void set_source(std::function<std::string()> source);

}  // namespace morva::ids
