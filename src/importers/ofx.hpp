#pragma once
// OFX and QFX statements, SGML (1.x) and XML (2.x) forms alike: the text is
// upper-cased and scanned once for its elements, closed or not. Every
// <STMTTRN> block gives a line: one that cannot be imported as read carries
// its `problem`; each line names the account of its statement.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importers/statement_row.hpp"
#include "support/error.hpp"

namespace morva::importers {

Result<std::vector<OfxTransaction>> parse_ofx(const std::string& path);
// The same from the file's bytes (UTF-8, or Windows-1252 when they are not UTF-8).
Result<std::vector<OfxTransaction>> parse_ofx_bytes(std::string_view bytes);

// Value of the first <TAG> in an upper-case text: up to the next "<" (else the
// line end, else the text end), trimmed; none when absent or empty.
std::optional<std::string_view> read_ofx_tag(std::string_view text, std::string_view tag);
std::string_view take_leading_digits(std::string_view text);

// "&AMP;", "&LT;", "&GT;", "&QUOT;", "&APOS;", "&#NNN;" and "&#XHH;" in an
// upper-case text, decoded (a decoded letter is upper-cased too).
std::string decode_ofx_references(std::string_view upper);

// Text decoding and upper-casing, shared with the tests.
bool is_utf8(std::string_view bytes);
std::string windows1252_to_utf8(std::string_view bytes);
std::string unicode_upper(std::string_view utf8);

}  // namespace morva::importers
