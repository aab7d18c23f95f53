/*
 * Hands out UUID text from libuuid's random generator, or from a process-wide replacement function
 * while one is set; setting an empty function restores the generator.
 */
#include "support/ids.hpp"

#include <uuid/uuid.h>

namespace morva::ids {

namespace {
std::function<std::string()>& source() {
  static std::function<std::string()> s;
  return s;
}
}  // namespace

void set_source(std::function<std::string()> s) {
  source() = std::move(s);
}

std::string uuid_v4() {
  if (source()) return source()();
  uuid_t raw;
  uuid_generate_random(raw);
  char out[37];
  uuid_unparse_lower(raw, out);
  return out;
}

}  // namespace morva::ids
