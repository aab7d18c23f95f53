#pragma once
// The command table as the interface sees it: every command's argument keys
// with their shapes, its answer's shape, and every record those name (see
// dispatch/shape.hpp). tools/morva-contract turns it into the interface's
// typed command map.
#include "dispatch/dispatcher.hpp"

namespace morva::dispatch {

// {"commands": {NAME: {"args": [{"key", "shape"}...], "result": SHAPE,
//  "async": BOOL}}, "records": {TYPE: [{"name", "shape", "default"}...]},
//  "clashes": [TYPE...]}; names in byte order.
OutJson describe_commands(const CommandTable& table);

}  // namespace morva::dispatch
