#include "importers/ofx.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "importers/file_bytes.hpp"
#include "importers/siphash.hpp"
#include "support/dates.hpp"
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
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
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

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// One reference at the start of `s` (an upper-case text): its character and
// its length, or nothing when `s` does not start with one.
std::optional<std::pair<char32_t, size_t>> reference_at(std::string_view s) {
  static constexpr std::pair<std::string_view, char32_t> kNamed[] = {
      {"&AMP;", U'&'}, {"&LT;", U'<'}, {"&GT;", U'>'}, {"&QUOT;", U'"'}, {"&APOS;", U'\''}};
  for (auto [name, c] : kNamed)
    if (s.starts_with(name)) return std::pair{c, name.size()};
  if (!s.starts_with("&#")) return std::nullopt;
  const bool hex = s.size() > 2 && s[2] == 'X';
  size_t i = hex ? 3 : 2;
  uint32_t value = 0;
  const size_t first = i;
  for (; i < s.size() && i - first < 8; ++i) {
    const char c = s[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) break;
    value = value * (hex ? 16 : 10) + uint32_t(digit);
  }
  if (i == first || i >= s.size() || s[i] != ';') return std::nullopt;
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return std::pair{char32_t(value), i + 1};
}

// Account number of each statement (BANKACCTFROM or CCACCTFROM), by where
// the statement's account block starts.
struct StatementAccount {
  size_t at;
  std::string acctid;
};

// A forward search over one text whose callers only move forward: an answer
// still ahead of the caller is given again, so no byte is searched twice.
class ForwardFind {
 public:
  ForwardFind(std::string_view text, std::string_view what) : text_(text), what_(what) {}
  size_t from(size_t pos) {
    if (!searched_ || (found_ != std::string_view::npos && found_ < pos)) {
      found_ = text_.find(what_, pos);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_, what_;
  size_t found_ = std::string_view::npos;
  bool searched_ = false;
};

std::vector<StatementAccount> statement_accounts(std::string_view text) {
  std::vector<size_t> starts;
  for (std::string_view open : {"<BANKACCTFROM>", "<CCACCTFROM>"})
    for (size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1))
      starts.push_back(at);
  std::sort(starts.begin(), starts.end());
  ForwardFind bank_close(text, "</BANKACCTFROM>"), card_close(text, "</CCACCTFROM>"),
      next_line(text, "<STMTTRN>");
  std::vector<StatementAccount> out;
  for (size_t i = 0; i < starts.size(); ++i) {
    // The account block ends at its close tag, the next account block or the
    // first line, whichever comes first.
    size_t end =
        std::min({i + 1 < starts.size() ? starts[i + 1] : text.size(), bank_close.from(starts[i]),
                  card_close.from(starts[i]), next_line.from(starts[i])});
    end = std::min(end, text.size());
    auto id = read_ofx_tag(text.substr(starts[i], end - starts[i]), "ACCTID");
    out.push_back({starts[i], std::string(id.value_or(""))});
  }
  return out;
}

// Bank codes are numbers: "033" and "0033" are one bank.
bool is_santander(std::string_view bank) {
  size_t z = 0;
  while (z < bank.size() && bank[z] == '0') ++z;
  return bank.substr(z) == "33";
}

// A line as read, before its identity is settled.
struct ReadLine {
  OfxTransaction row;
  std::string memo_as_written;  // the identity is built from the file's own text
};

// Bank code 0033 repeats or zeroes its FITIDs: such rows get an identity
// composed from their content and their order among equal rows.
void rewrite_santander_ids(std::vector<ReadLine>& lines) {
  std::map<std::string, int> count;
  for (const auto& l : lines) ++count[l.row.fitid];
  std::map<std::string, int> seen;
  for (auto& l : lines) {
    OfxTransaction& r = l.row;
    const std::string prefix = "santander-money:0033:" + r.acctid + ":";
    std::string f(text::trim(r.fitid));
    bool composed = f == "0" || f == "000000" || f.empty() || count[r.fitid] >= 2;
    if (!composed) {
      r.fitid = prefix + f;
      continue;
    }
    int64_t cents = abs_cents(r.amount);
    const char* sign = r.amount < 0 ? "d" : "c";
    std::string memo(text::trim(l.memo_as_written));
    std::string key =
        r.acctid + "|" + r.date + "|" + std::to_string(cents) + "|" + sign + "|" + memo;
    int n = ++seen[key];
    r.fitid = prefix + r.date + ":" + sign + std::to_string(cents) + ":" + slug(memo) + ":" +
              std::to_string(n);
  }
}

std::string hash_hex(std::string_view text) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(siphash13(text)));
  return hex;
}

// Every other bank: a line without FITID gets one from its content, equal
// lines told apart by their order; a FITID that a statement repeats for a
// line that differs stays with its first line, and each other line gets one
// made from the FITID and its own content.
void settle_ids(std::vector<ReadLine>& lines) {
  std::map<std::pair<std::string, std::string>, std::string> first_content;
  std::map<std::string, int> seen;
  for (auto& l : lines) {
    OfxTransaction& r = l.row;
    const std::string f(text::trim(r.fitid));
    const std::string content = r.date + ":" + (r.amount < 0 ? "d" : "c") +
                                std::to_string(abs_cents(r.amount)) + ":" +
                                hash_hex(text::trim(l.memo_as_written));
    if (f.empty()) {
      const int n = ++seen[r.acctid + "|" + content];
      r.fitid = "ofx:" + r.acctid + ":" + content + ":" + std::to_string(n);
      continue;
    }
    auto [it, fresh] = first_content.emplace(std::pair{r.acctid, f}, content);
    if (!fresh && it->second != content) r.fitid = f + ":" + content;
  }
}

// "R$ 1.234,56", "1,234.56", "-10,00": currency marks and blanks dropped,
// then the plain reading, then the statement rules for marks.
std::optional<double> read_amount(std::string_view raw) {
  if (auto v = plain_amount(money::strip_amount_marks(raw))) return v;
  if (auto cents = money::parse_statement_cents(raw)) return double(*cents) / 100.0;
  return std::nullopt;
}

void add_problem(OfxTransaction& row, const std::string& text) {
  row.problem = row.problem ? *row.problem + "; " + text : text;
}

OfxTransaction read_line(std::string_view block) {
  OfxTransaction row;
  row.fitid = std::string(read_ofx_tag(block, "FITID").value_or(""));

  auto posted = read_ofx_tag(block, "DTPOSTED");
  std::string_view digits = take_leading_digits(posted.value_or(""));
  if (digits.size() >= 8)
    row.date = std::string(digits.substr(0, 4)) + "-" + std::string(digits.substr(4, 2)) + "-" +
               std::string(digits.substr(6, 2));
  else
    row.date = std::string(posted.value_or(""));
  if (!posted) {
    add_problem(row, "Data ausente");
  } else if (!dates::is_calendar_day(row.date)) {
    row.date = std::string(*posted);
    add_problem(row, "Data invalida: " + std::string(*posted));
  }

  auto raw_amount = read_ofx_tag(block, "TRNAMT");
  if (!raw_amount)
    add_problem(row, "Valor ausente");
  else if (auto v = read_amount(*raw_amount))
    row.amount = *v;
  else
    add_problem(row, "Valor invalido: \"" + std::string(*raw_amount) + "\"");

  if (auto memo = read_ofx_tag(block, "MEMO"))
    row.memo = std::string(*memo);
  else if (auto name = read_ofx_tag(block, "NAME"))
    row.memo = std::string(*name);
  row.trntype = std::string(read_ofx_tag(block, "TRNTYPE").value_or(""));
  return row;
}

}  // namespace

std::string decode_ofx_references(std::string_view upper) {
  if (upper.find('&') == std::string_view::npos) return std::string(upper);
  std::string out;
  out.reserve(upper.size());
  for (size_t i = 0; i < upper.size();) {
    if (upper[i] == '&') {
      if (auto ref = reference_at(upper.substr(i))) {
        std::string one;
        append_utf8(one, ref->first);
        out += unicode_upper(one);  // values read upper case, decoded ones too
        i += ref->second;
        continue;
      }
    }
    out += upper[i++];
  }
  return out;
}

Result<std::vector<OfxTransaction>> parse_ofx_bytes(std::string_view bytes) {
  // Statements saved in a Windows code page (CHARSET:1252, or no charset
  // named) are decoded rather than refused.
  std::string upper =
      is_utf8(bytes) ? unicode_upper(bytes) : unicode_upper(windows1252_to_utf8(bytes));
  std::string_view text = upper;
  std::string_view bank = read_ofx_tag(text, "BANKID").value_or("");
  std::string_view first_account = read_ofx_tag(text, "ACCTID").value_or("");
  const auto accounts = statement_accounts(text);

  static constexpr std::string_view kOpen = "<STMTTRN>", kClose = "</STMTTRN>";
  ForwardFind next_open(text, kOpen), next_close(text, kClose);
  std::vector<ReadLine> lines;
  size_t statement = 0;
  size_t pos = 0;
  for (;;) {
    size_t at = next_open.from(pos);
    if (at == std::string_view::npos) break;
    size_t start = at + kOpen.size();
    // A block ends at its close tag or where the next block opens, whichever
    // comes first: an unclosed block never swallows the next one.
    size_t end = std::min(next_close.from(start), next_open.from(start));
    if (end == std::string_view::npos) end = text.size();
    std::string_view block = text.substr(start, end - start);
    pos = std::max(end, start);

    ReadLine line;
    line.row = read_line(block);
    while (statement < accounts.size() && accounts[statement].at < at) ++statement;
    line.row.acctid = statement > 0 ? accounts[statement - 1].acctid : std::string(first_account);
    line.memo_as_written = line.row.memo;
    line.row.memo = decode_ofx_references(line.row.memo);
    lines.push_back(std::move(line));
  }
  if (is_santander(bank))
    rewrite_santander_ids(lines);
  else
    settle_ids(lines);
  std::vector<OfxTransaction> rows;
  rows.reserve(lines.size());
  for (auto& l : lines) rows.push_back(std::move(l.row));
  return rows;
}

Result<std::vector<OfxTransaction>> parse_ofx(const std::string& path) {
  auto bytes = MORVA_TRY(read_file_bytes(path));
  return parse_ofx_bytes(bytes);
}

}  // namespace morva::importers
