#pragma once
#include <string>

namespace morva::ids {

// Random version-4 UUID, lower-case hyphenated.
std::string uuid_v4();

}  // namespace morva::ids
