#include "importers/sicredi_x_pdf/line_parser.hpp"

#include <chrono>
#include <cstdio>

#include "importers/pattern.hpp"
#include "importers/siphash.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::importers::sicredi {
namespace {

char plain_letter(char32_t c) {
  switch (c) {
    case 0xBF:
    case 0xC9:
    case 0xCA:
      return 'E';  // ¿ stands for a misprinted É
    case 0xC0:
    case 0xC1:
    case 0xC2:
    case 0xC3:
    case 0xC4:
      return 'A';
    case 0xC7:
      return 'C';
    case 0xCD:
      return 'I';
    case 0xD3:
    case 0xD4:
    case 0xD5:
      return 'O';
    case 0xDA:
      return 'U';
    case 0xE0:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xE4:
      return 'a';
    case 0xE7:
      return 'c';
    case 0xE9:
    case 0xEA:
      return 'e';
    case 0xED:
      return 'i';
    case 0xF3:
    case 0xF4:
    case 0xF5:
      return 'o';
    case 0xFA:
      return 'u';
    default:
      return 0;
  }
}

}  // namespace

std::string strip_accents(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += char(b);
      ++i;
      continue;
    }
    char32_t c;
    size_t n = text::decode(s, i, c);
    if (char p = plain_letter(c); p && n > 1)
      out += p;
    else
      out.append(s.substr(i, n));  // bytes kept as they were
    i += n;
  }
  return out;
}

std::string collapse_whitespace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool gap = false;
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    size_t n = text::decode(s, i, c);
    if (text::is_ws(c) && !(c == 0xFFFD && n == 1)) {
      gap = true;
    } else {
      if (gap && !out.empty()) out += ' ';
      gap = false;
      out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::optional<std::string> convert_br_date(std::string_view s) {
  // %d and %m take one or two digits, %Y an optionally signed year.
  auto number = [&](size_t max_digits, bool allow_sign) -> std::optional<long long> {
    bool neg = false;
    if (allow_sign && !s.empty() && (s[0] == '-' || s[0] == '+')) {
      neg = s[0] == '-';
      s.remove_prefix(1);
    }
    size_t n = 0;
    long long v = 0;
    while (n < s.size() && n < max_digits && s[n] >= '0' && s[n] <= '9')
      v = v * 10 + (s[n++] - '0');
    if (n == 0) return std::nullopt;
    s.remove_prefix(n);
    return neg ? -v : v;
  };
  auto slash = [&] {
    if (s.empty() || s[0] != '/') return false;
    s.remove_prefix(1);
    return true;
  };
  auto d = number(2, false);
  if (!d || !slash()) return std::nullopt;
  auto m = number(2, false);
  if (!m || !slash()) return std::nullopt;
  auto y = number(6, true);
  if (!y || !s.empty()) return std::nullopt;
  if (*y < -9999 || *y > 9999) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year(int(*y)), std::chrono::month(unsigned(*m)),
                                  std::chrono::day(unsigned(*d))};
  if (!ymd.ok()) return std::nullopt;
  char buf[32];
  if (*y < 0)
    std::snprintf(buf, sizeof buf, "-%04lld-%02lld-%02lld", -*y, *m, *d);
  else
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", *y, *m, *d);
  return std::string(buf);
}

std::optional<double> parse_br_amount(std::string_view text, int sign) {
  std::string t;
  for (char c : text::trim(text))
    if (c != '.') t += c;
  size_t comma = t.find(',');
  if (comma == std::string::npos) return std::nullopt;
  std::string_view whole = std::string_view(t).substr(0, comma);
  std::string_view frac = std::string_view(t).substr(comma + 1);
  auto digits = [](std::string_view p) {
    if (p.empty()) return false;
    for (char c : p)
      if (c < '0' || c > '9') return false;
    return true;
  };
  if (!digits(whole) || !digits(frac)) return std::nullopt;
  int64_t cents = 0, f = 0;
  for (char c : whole)
    if (__builtin_mul_overflow(cents, int64_t{10}, &cents) ||
        __builtin_add_overflow(cents, int64_t(c - '0'), &cents))
      return std::nullopt;
  for (char c : frac)
    if (__builtin_mul_overflow(f, int64_t{10}, &f) ||
        __builtin_add_overflow(f, int64_t(c - '0'), &f))
      return std::nullopt;
  if (__builtin_mul_overflow(cents, int64_t{100}, &cents) ||
      __builtin_add_overflow(cents, f, &cents))
    return std::nullopt;
  return double(cents) / 100.0 * sign;
}

std::string entry_fitid(std::string_view date, double amount, std::string_view description) {
  std::string msg(date);
  msg += '\xFF';
  auto cents = uint64_t(money::reais_to_cents_unbounded(amount));
  for (int i = 0; i < 8; ++i) msg += char((cents >> (8 * i)) & 0xFF);
  msg += strip_accents(description);
  msg += '\xFF';
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(siphash13(msg)));
  return std::string("sicredi-x-pdf:") + hex;
}

Result<void> parse_sicredi_transaction_line(std::string_view entry, bool future_section,
                                            std::vector<StatementTransaction>& posted,
                                            std::vector<StatementTransaction>& future) {
  static const Pattern kEntry(
      R"(^(?P<date>\d{2}/\d{2}/\d{4})\s+(?P<description>.+?)\s+(?P<sign>[+-])\s+R\$\s*(?P<amount>[\d\.]+,\d{2})$)");
  static const Pattern kCounterparty(
      R"(^(?P<operation>.+?)\s+-\s+(?P<document>\d{11}|\d{14})\s+(?P<counterparty>.+)$)");
  struct Keyword {
    const char* key;
    const char* value;
  };
  static constexpr Keyword kCategories[] = {
      {"PAGAMENTO PIX", "pix_payment"},
      {"RECEBIMENTO PIX", "pix_received"},
      {"PAGAMENTO BOLETO", "boleto_payment"},
      {"TED", "ted"},
      {"PAGAMENTO DE FATURA CARTAO CREDITO VIA DEBITO", "credit_card_bill_payment"},
      {"PAGAMENTO DE CREDITO", "loan_or_credit_payment"},
      {"PAGAMENTO DE CR?DITO", "loan_or_credit_payment"},
      {"Debito Automatico previsto", "scheduled_automatic_debit"},
  };
  static constexpr Keyword kMethods[] = {{"PIX", "PIX"}, {"BOLETO", "BOLETO"}, {"TED", "TED"}};

  std::string line = collapse_whitespace(entry);
  if (line.empty()) return {};
  auto m = kEntry.find(line);
  if (!m) return {};
  std::string_view printed_date = m->named("date");
  auto date = convert_br_date(printed_date);
  if (!date) return fail("Data invalida no lancamento Sicredi X: " + std::string(printed_date));
  std::string_view sign = m->named("sign");
  std::string_view printed_amount = m->named("amount");
  auto amount = parse_br_amount(printed_amount, sign == "-" ? -1 : 1);
  if (!amount)
    return fail("Valor invalido no lancamento Sicredi X: " + std::string(printed_amount));

  StatementTransaction t;
  t.date = *date;
  t.description = collapse_whitespace(m->named("description"));
  t.amount = *amount;
  t.raw_amount = std::string(sign) + " R$ " + std::string(printed_amount);
  std::string key = strip_accents(t.description);
  for (const auto& k : kCategories)
    if (key.find(k.key) != std::string::npos) {
      t.category_hint = k.value;
      break;
    }
  for (const auto& k : kMethods)
    if (key.find(k.key) != std::string::npos) {
      t.method = k.value;
      break;
    }
  if (auto c = kCounterparty.find(t.description)) {
    t.operation = collapse_whitespace(c->named("operation"));
    t.counterparty_document = std::string(c->named("document"));
    t.counterparty_name = collapse_whitespace(c->named("counterparty"));
  }
  t.type = t.amount < 0 ? "debit" : "credit";
  t.raw_description = line;
  t.fitid = entry_fitid(t.date, t.amount, t.description);
  (future_section ? future : posted).push_back(std::move(t));
  return {};
}

}  // namespace morva::importers::sicredi
