#include "importers/ofx.hpp"

#include <glib.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include "importers/file_bytes.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::importers {

bool is_utf8(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    char32_t c;
    if ((b & 0xE0) == 0xC0)
      len = 2, c = b & 0x1F;
    else if ((b & 0xF0) == 0xE0)
      len = 3, c = b & 0x0F;
    else if ((b & 0xF8) == 0xF0)
      len = 4, c = b & 0x07;
    else
      return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && c < 0x10000) ||
        (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

std::string windows1252_to_utf8(std::string_view bytes) {
  // 0x80..0x9F; the five unassigned bytes keep their C1 code points.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    char32_t c = b < 0x80 ? b : b < 0xA0 ? kHigh[b - 0x80] : b;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string unicode_upper(std::string_view s) {
  bool ascii = true;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    return out;
  }
  // Full Unicode mapping (one character may become several, as ß gives SS),
  // piece by piece around NUL bytes, which glib's strings cannot hold.
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  size_t i = 0;
  while (i <= s.size()) {
    size_t nul = s.find('\0', i);
    if (nul == std::string_view::npos) nul = s.size();
    std::unique_ptr<gchar, decltype(&g_free)> up(g_utf8_strup(s.data() + i, gssize(nul - i)),
                                                 &g_free);
    if (up) out += up.get();
    if (nul == s.size()) break;
    out += '\0';
    i = nul + 1;
  }
  return out;
}

std::optional<std::string_view> read_ofx_tag(std::string_view text, std::string_view tag) {
  std::string open;
  open.reserve(tag.size() + 2);
  open += '<';
  open += tag;
  open += '>';
  size_t at = text.find(open);
  if (at == std::string_view::npos) return std::nullopt;
  size_t start = at + open.size();
  size_t end = text.find('<', start);
  if (end == std::string_view::npos) {
    end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
  }
  std::string_view v = text::trim(text.substr(start, end - start));
  if (v.empty()) return std::nullopt;
  return v;
}

std::string_view take_leading_digits(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return text.substr(0, n);
}

namespace {

// The plain reading: "," as the decimal point, the whole text one decimal
// number. Hexadecimal, infinities and NaN are not statement amounts.
std::optional<double> plain_amount(std::string_view raw) {
  std::string t(raw);
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E'))
      return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return std::nullopt;
  return v;
}

int64_t abs_cents(double amount) {
  return money::reais_to_cents_unbounded(amount);
}

std::string slug(std::string_view memo) {
  std::string out;
  for (size_t i = 0; i < memo.size() && out.size() < 48;) {
    auto b = static_cast<unsigned char>(memo[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (len == 1 && ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')))
      out += char(b | 0x20);
    else if (len == 1 && b >= '0' && b <= '9')
      out += char(b);
    else if (out.empty() || out.back() != '-')
      out += '-';
    i += len;
  }
  size_t a = out.find_first_not_of('-');
  if (a == std::string::npos) return "";
  size_t z = out.find_last_not_of('-');
  return out.substr(a, z - a + 1);
}

// Bank code 0033 repeats or zeroes its FITIDs: such rows get an identity
// composed from their content and their order among equal rows.
void rewrite_santander_ids(std::vector<OfxTransaction>& rows, std::string_view bank,
                           std::string_view account) {
  std::map<std::string, int> count;
  for (const auto& r : rows) ++count[r.fitid];
  std::map<std::string, int> seen;
  std::string prefix = "santander-money:" + std::string(bank) + ":" + std::string(account) + ":";
  for (auto& r : rows) {
    std::string f(text::trim(r.fitid));
    bool composed = f == "0" || f == "000000" || f.empty() || count[r.fitid] >= 2;
    if (!composed) {
      r.fitid = prefix + f;
      continue;
    }
    int64_t cents = abs_cents(r.amount);
    const char* sign = r.amount < 0 ? "d" : "c";
    std::string memo(text::trim(r.memo));
    std::string key = r.date + "|" + std::to_string(cents) + "|" + sign + "|" + memo;
    int n = ++seen[key];
    r.fitid = prefix + r.date + ":" + sign + std::to_string(cents) + ":" + slug(memo) + ":" +
              std::to_string(n);
  }
}

}  // namespace

Result<std::vector<OfxTransaction>> parse_ofx_bytes(std::string_view bytes) {
  // Statements saved in a Windows code page (CHARSET:1252, or no charset
  // named) are decoded rather than refused.
  std::string upper =
      is_utf8(bytes) ? unicode_upper(bytes) : unicode_upper(windows1252_to_utf8(bytes));
  std::string_view text = upper;
  std::string_view bank = read_ofx_tag(text, "BANKID").value_or("");
  std::string_view account = read_ofx_tag(text, "ACCTID").value_or("");

  static constexpr std::string_view kOpen = "<STMTTRN>", kClose = "</STMTTRN>";
  std::vector<OfxTransaction> rows;
  size_t pos = 0;
  for (;;) {
    size_t at = text.find(kOpen, pos);
    if (at == std::string_view::npos) break;
    size_t start = at + kOpen.size();
    // A block ends at its close tag or where the next block opens, whichever
    // comes first: an unclosed block never swallows the next one.
    size_t end = std::min(text.find(kClose, start), text.find(kOpen, start));
    if (end == std::string_view::npos) end = text.size();
    std::string_view block = text.substr(start, end - start);
    pos = std::max(end, start);

    auto fitid = read_ofx_tag(block, "FITID");
    if (!fitid) continue;
    OfxTransaction row;
    row.fitid = std::string(*fitid);
    std::string_view posted = read_ofx_tag(block, "DTPOSTED").value_or("");
    std::string_view digits = take_leading_digits(posted);
    if (digits.size() >= 8) {
      row.date = std::string(digits.substr(0, 4)) + "-" + std::string(digits.substr(4, 2)) + "-" +
                 std::string(digits.substr(6, 2));
    } else {
      row.date = std::string(posted);
    }
    std::string_view raw_amount = read_ofx_tag(block, "TRNAMT").value_or("");
    if (auto v = plain_amount(raw_amount); v && std::isfinite(*v)) {
      row.amount = *v;
    } else if (auto cents = money::parse_typed_cents(raw_amount)) {
      row.amount = double(*cents) / 100.0;
    } else {
      return fail("Valor invalido no lancamento OFX " + row.fitid + ": \"" +
                  std::string(raw_amount) + "\"");
    }
    if (auto memo = read_ofx_tag(block, "MEMO"))
      row.memo = std::string(*memo);
    else if (auto name = read_ofx_tag(block, "NAME"))
      row.memo = std::string(*name);
    row.trntype = std::string(read_ofx_tag(block, "TRNTYPE").value_or(""));
    rows.push_back(std::move(row));
  }
  if (bank == "0033") rewrite_santander_ids(rows, bank, account);
  return rows;
}

Result<std::vector<OfxTransaction>> parse_ofx(const std::string& path) {
  auto bytes = MORVA_TRY(read_file_bytes(path));
  return parse_ofx_bytes(bytes);
}

}  // namespace morva::importers
