#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morva::text {

// Trims Unicode White_Space (not only ASCII blanks) from the ends.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
bool is_blank(std::string_view s);  // empty after trim
// The text as given, or none when it is absent or blank.
inline std::optional<std::string> unless_blank(const std::optional<std::string>& s) {
  if (!s || is_blank(*s)) return std::nullopt;
  return s;
}
// Unicode White_Space.
bool is_ws(char32_t c);
// Decodes the code point at s[i] into `out` and returns its length; a bad
// byte gives U+FFFD and length 1.
size_t decode(std::string_view s, size_t i, char32_t& out);

// An ASCII digit, 0 to 9.
inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool starts_with(std::string_view s, std::string_view prefix);
// The pieces of `s` between runs of Unicode White_Space; no empty pieces.
std::vector<std::string_view> split_whitespace(std::string_view s);
// `bytes` as UTF-8, each invalid sequence (its maximal subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view s);
// The words of `s` for matching by hand-typed text: letters lower-cased and
// Latin accents dropped ("Cartão" -> "cartao"), every run of anything that
// is neither a letter nor a digit one blank, with a blank at each end
// (" pagamento fatura visa "), so " word " finds whole words only.
std::string match_words(std::string_view s);

}  // namespace morva::text
