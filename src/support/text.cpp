/*
 * Trims, splits, repairs and normalizes UTF-8 text. Trimming, splitting and word matching step
 * through the text with one lenient decoder, which turns bytes it cannot start a sequence with
 * into U+FFFD and moves on. The repair function does its own strict validation instead. Trimming
 * and splitting return views into the caller's text, which must outlive them.
 */
#include "support/text.hpp"

#include <cstdint>

namespace morva::text {

bool is_ws(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes the code point starting at s[i]; returns its length (1 on bad bytes).
size_t decode(std::string_view s, size_t i, char32_t& out) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the text counts as one bad byte, which keeps the reads below
  // in bounds.
  if (i + len > s.size()) len = 1;
  if (len == 1) {
    out = b < 0x80 ? b : 0xFFFD;
    return 1;
  }
  // The mask keeps the payload bits of the lead byte, five for length 2. C3 A9 gives 3, then 3 *
  // 64 + 0x29 = 0xE9. Continuation bytes are not checked here.
  char32_t c = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  out = c;
  return len;
}

std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    char32_t c;
    size_t n = decode(s, i, c);
    if (!is_ws(c)) break;
    i += n;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    char32_t c;
    // Only the code point matters here; the cut is made at its first byte, so a multi-byte blank
    // goes whole.
    decode(s, start, c);
    if (!is_ws(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
  return trim_end(trim_start(s));
}
bool is_blank(std::string_view s) {
  return trim(s).empty();
}
bool starts_with(std::string_view s, std::string_view p) {
  // substr stops at the end of s, so a text shorter than the prefix simply compares unequal.
  return s.substr(0, p.size()) == p;
}

std::vector<std::string_view> split_whitespace(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    char32_t c;
    size_t n = decode(s, i, c);
    if (is_ws(c)) {
      // A word is pushed only if one was open, so runs of blanks yield no empty words.
      if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += n;
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

std::string utf8_lossy(std::string_view b) {
  std::string out;
  out.reserve(b.size());
  auto at = [&](size_t k) { return static_cast<unsigned char>(b[k]); };
  size_t i = 0;
  while (i < b.size()) {
    unsigned char c = at(i);
    if (c < 0x80) {
      out.push_back(char(c));
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte (no overlongs, no
    // surrogates, nothing above U+10FFFF).
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      lo = c == 0xE0 ? 0xA0 : 0x80;
      hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      lo = c == 0xF0 ? 0x90 : 0x80;
      hi = c == 0xF4 ? 0x8F : 0xBF;
    }
    // k counts the bytes that form a valid start of the sequence, the lead byte included.
    size_t k = 1;
    if (len > 0) {
      for (; k < len && i + k < b.size(); ++k) {
        unsigned char t = at(i + k);
        if (k == 1 ? (t < lo || t > hi) : (t < 0x80 || t > 0xBF)) break;
      }
    }
    if (len > 0 && k == len) {
      out.append(b.substr(i, len));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    // Skips only the valid start, so the byte that broke the sequence is read afresh: E2 82 41
    // becomes one U+FFFD followed by "A".
    i += len > 0 ? k : 1;
  }
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  // Bytes of multi-byte characters lie outside A..Z, so they and the text's length stay unchanged.
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

namespace {

// The plain lower-case letter of a Latin-1 letter (accented or not), 0 for
// anything else.
char latin_letter(char32_t c) {
  if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
  // Digits are returned as they are, so numbers stay part of the words in match_words.
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return char(c);
  if (c == 0xDF) return 's';
  if (c == 0xFF) return 'y';
  // Lower-case accented letters sit 0x20 above their capitals: 0xE9 becomes 0xC9 and falls in the
  // 'e' range below.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 0x20;  // to the upper-case block
  if (c >= 0xC0 && c <= 0xC5) return 'a';
  if (c == 0xC7) return 'c';
  if (c >= 0xC8 && c <= 0xCB) return 'e';
  if (c >= 0xCC && c <= 0xCF) return 'i';
  if (c == 0xD1) return 'n';
  if ((c >= 0xD2 && c <= 0xD6) || c == 0xD8) return 'o';
  if (c >= 0xD9 && c <= 0xDC) return 'u';
  if (c == 0xDD) return 'y';
  return 0;
}

}  // namespace

std::string match_words(std::string_view s) {
  // Words end up with one space on either side, so a search for " word " finds whole words only.
  // "São-Paulo 2" becomes " sao paulo 2 ", and empty text a single space.
  std::string out = " ";
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    size_t n = decode(s, i, c);
    if (char plain = latin_letter(c)) {
      out += plain;
    } else if (c >= 0x300 && c <= 0x36F) {
      // a combining accent of a decomposed letter: dropped with the others
    } else if (c >= 0x100 && c != 0xFFFD && !is_ws(c)) {
      // Kept byte for byte, with no change of case.
      out.append(s.substr(i, n));  // a letter of another script stays a letter
    } else if (out.back() != ' ') {
      // Everything else separates words; testing the last character folds a run of separators into
      // one space.
      out += ' ';
    }
    i += n;
  }
  if (out.back() != ' ') out += ' ';
  return out;
}

}  // namespace morva::text
