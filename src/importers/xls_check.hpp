#pragma once
// A look at an XLS file before FreeXL opens it. FreeXL 1.0.6 trusts the
// lengths written in the file (directory names, BIFF records, shared strings)
// and reads past its buffers on damaged files; this walks the file the way
// FreeXL will and refuses what would take it out of bounds.
#include <string_view>

#include "support/error.hpp"

namespace morva::importers {

// Who reads a file that is not damaged: FreeXL (which may still refuse it on
// its own grounds), or our own reader, for a sound layout FreeXL would read
// out of bounds (a text going on over more than one CONTINUE record).
enum class XlsRoute { freexl, own_reader };

// The route, or what is damaged, in Portuguese.
Result<XlsRoute> check_xls_bytes(std::string_view file);

}  // namespace morva::importers
