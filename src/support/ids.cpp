#include "support/ids.hpp"

#include <uuid/uuid.h>

namespace morva::ids {

std::string uuid_v4() {
  uuid_t raw;
  uuid_generate_random(raw);
  char out[37];
  uuid_unparse_lower(raw, out);
  return out;
}

}  // namespace morva::ids
