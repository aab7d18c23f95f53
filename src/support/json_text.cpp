/*
 * Writes strings and doubles as text: strings are quoted with control characters escaped, and
 * doubles are rebuilt from their shortest digits and exponent.
 */
#include "support/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace morva::json_text {

std::string quoted(std::string_view s) {
  std::string out = "\"";
  // Read as unsigned so that bytes from 0x80 up do not compare below 0x20; UTF-8 sequences pass
  // through unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  // Shortest round-trip digits: plain decimals for magnitudes from 1e-5
  // below 1e16 (always with a fraction), an exponent otherwise ("1e16",
  // "1.5e-7").
  char buf[64];
  // Without a precision argument, to_chars gives the fewest digits that read back as the same
  // double.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, size_t(res.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  auto epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, epos))
    if (c != '.') digits += c;
  int exp = 0;
  // from_chars accepts no leading '+', so it is stepped over.
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+'), sci.data() + sci.size(), exp);
  const int length = int(digits.size());
  const int kk = exp + 1;  // 10^(kk-1) <= |v| < 10^kk
  // k counts the zeros to append. 1250 arrives as "1.25e+03": digits "125", kk 4, k 1, giving
  // "1250.0". For 12.5, kk is 2 and k is -1, so the point falls inside the digits.
  const int k = kk - length;
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(size_t(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, size_t(kk));
    out += '.';
    out += digits.substr(size_t(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    // 0.001 has digits "1" and kk -2, so two zeros go between the point and the digit.
    out.append(size_t(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

}  // namespace morva::json_text
