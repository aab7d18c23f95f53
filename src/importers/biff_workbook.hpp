#pragma once
// Our own reading of an Excel 97-2003 (BIFF8) workbook, for sound files that
// FreeXL refuses: an empty text in the shared strings or a label (which FreeXL
// takes for a crafted file), cells beyond the sheet's declared dimensions.
// Values only: text, numbers, dates by their number format, booleans, error
// codes and the last results of formulas.
#include <memory>
#include <string>

#include "importers/workbook.hpp"
#include "support/error.hpp"

namespace morva::importers {

// The workbook in the bytes of a compound file. A file this reader cannot
// take although it may be sound (an older BIFF version, a password) answers
// "Planilha XLS nao suportada: ..."; a damaged one "Planilha XLS invalida: ...".
Result<std::unique_ptr<Workbook>> open_biff8_workbook(std::string file);

}  // namespace morva::importers
