#include "importers/bank_statement.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "importers/ofx.hpp"
#include "importers/sicredi_x_pdf/statement.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::importers {
namespace {

using namespace std::chrono;

std::optional<std::string> iso(year_month_day d) {
  if (!d.ok()) return std::nullopt;
  int y = int(d.year());
  if (y < 1 || y > 9999) return std::nullopt;  // out of what "%Y-%m-%d" stores
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, unsigned(d.month()), unsigned(d.day()));
  return std::string(buf);
}

std::optional<std::string> from_serial(double days) {
  if (!std::isfinite(days)) return std::nullopt;
  double whole = std::trunc(days);
  if (std::fabs(whole) > 4'000'000) return std::nullopt;
  return iso(year_month_day(sys_days(1899y / December / 30) + std::chrono::days(long(whole))));
}

// One of "%Y-%m-%d", "%d/%m/%Y", "%d-%m-%Y", "%Y/%m/%d" over the whole text;
// the result is always written zero-padded.
std::optional<std::string> from_text(std::string_view t) {
  auto fields = [&](char sep) -> std::optional<std::array<std::string_view, 3>> {
    std::array<std::string_view, 3> out;
    size_t a = t.find(sep);
    if (a == std::string_view::npos) return std::nullopt;
    size_t b = t.find(sep, a + 1);
    if (b == std::string_view::npos || t.find(sep, b + 1) != std::string_view::npos)
      return std::nullopt;
    out = {t.substr(0, a), t.substr(a + 1, b - a - 1), t.substr(b + 1)};
    return out;
  };
  auto num = [](std::string_view s, size_t max) -> std::optional<int> {
    if (s.empty() || s.size() > max) return std::nullopt;
    int v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  auto make = [&](std::string_view y, std::string_view m,
                  std::string_view d) -> std::optional<std::string> {
    auto yy = num(y, 4), mm = num(m, 2), dd = num(d, 2);
    if (!yy || !mm || !dd) return std::nullopt;
    return iso(year_month_day(year(*yy), month(unsigned(*mm)), day(unsigned(*dd))));
  };
  if (auto f = fields('-')) {
    if (auto r = make((*f)[0], (*f)[1], (*f)[2])) return r;
    if (auto r = make((*f)[2], (*f)[1], (*f)[0])) return r;
  }
  if (auto f = fields('/')) {
    if (auto r = make((*f)[2], (*f)[1], (*f)[0])) return r;
    if (auto r = make((*f)[0], (*f)[1], (*f)[2])) return r;
  }
  return std::nullopt;
}

std::string header_name(std::string_view display) {
  std::string out(text::trim(display));
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c == ' ' || c == '-') c = '_';
  }
  return out;
}

// A money cell: its number, or a text read the way statements write money
// ("R$ 1.234,56", "1,234.56", "1234.56" alike).
std::optional<double> money_cell(const Cell& c) {
  if (c.kind == CellKind::integer) return double(c.integer);
  if (c.kind == CellKind::floating) return c.number;
  auto cents = money::parse_statement_cents(display_text(c));
  if (!cents) return std::nullopt;
  return double(*cents) / 100.0;
}

OfxTransaction from_pdf(const importers::sicredi::StatementTransaction& t, bool future) {
  OfxTransaction r;
  r.fitid = future ? t.fitid + ":future" : t.fitid;
  r.date = t.date;
  r.amount = t.amount;
  r.memo = t.description;
  r.trntype = t.amount >= 0 ? "CREDIT" : "DEBIT";
  r.status = future ? "scheduled" : "confirmed";
  return r;
}

}  // namespace

std::optional<double> parse_brl_number(std::string_view text) {
  std::string t;
  for (char c : text::trim(text)) {
    if (c == '.') continue;
    t += c == ',' ? '.' : c;
  }
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return std::nullopt;
  return v;
}

std::optional<std::string> workbook_date(const Cell& c) {
  switch (c.kind) {
    case CellKind::integer:
      return from_serial(double(c.integer));
    case CellKind::floating:
    case CellKind::date_time:
      return from_serial(c.number);
    case CellKind::text: {
      std::string_view t = text::trim(c.text);
      if (t.empty()) return std::nullopt;
      if (auto d = from_text(t)) return d;
      if (auto n = parse_brl_number(t)) return from_serial(*n);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

Result<std::vector<OfxTransaction>> parse_mercado_pago_workbook(const std::string& path) {
  auto wb = MORVA_TRY(open_workbook(path));
  if (wb->sheet_names().empty()) return fail("Planilha sem abas");
  Sheet sheet = MORVA_TRY(wb->read_sheet(0));

  static constexpr const char* kColumns[] = {"RELEASE_DATE", "TRANSACTION_TYPE", "REFERENCE_ID",
                                             "TRANSACTION_NET_AMOUNT"};
  size_t header = sheet.rows.size();
  std::map<std::string, uint32_t> col;
  for (size_t i = 0; i < sheet.rows.size() && header == sheet.rows.size(); ++i) {
    std::map<std::string, uint32_t> names;
    for (const auto& [c, cell] : sheet.rows[i].cells) {
      std::string n = header_name(display_text(cell));
      if (!n.empty()) names[n] = c;
    }
    bool all = true;
    for (const char* k : kColumns) all = all && names.count(k);
    if (all) {
      header = i;
      col = std::move(names);
    }
  }
  if (header == sheet.rows.size())
    return fail("Contrato XLSX nao identificado (cabecalho nao encontrado)");

  std::vector<OfxTransaction> rows;
  for (size_t i = header + 1; i < sheet.rows.size(); ++i) {
    const SheetRow& row = sheet.rows[i];
    bool blank = true;
    for (const auto& [c, cell] : row.cells)
      if (!text::trim(display_text(cell)).empty()) blank = false;
    if (blank) continue;
    auto date = workbook_date(row.at(col["RELEASE_DATE"]));
    std::string type(text::trim(display_text(row.at(col["TRANSACTION_TYPE"]))));
    std::string reference(text::trim(display_text(row.at(col["REFERENCE_ID"]))));
    auto amount = money_cell(row.at(col["TRANSACTION_NET_AMOUNT"]));
    if (!date || type.empty() || reference.empty() || !amount) continue;
    OfxTransaction r;
    r.fitid = "mercadopago:" + reference;
    r.date = *date;
    r.amount = *amount;
    r.memo = type;
    r.trntype = *amount >= 0 ? "CREDIT" : "DEBIT";
    rows.push_back(std::move(r));
  }
  return rows;
}

Result<std::vector<OfxTransaction>> parse_bank_statement(const std::string& path) {
  std::string lower = text::ascii_lower(path);
  if (lower.size() > 3 && (lower.ends_with(".ofx") || lower.ends_with(".qfx")))
    return parse_ofx(path);
  if (lower.ends_with(".xlsx") || lower.ends_with(".xls")) return parse_mercado_pago_workbook(path);
  if (lower.ends_with(".pdf")) {
    auto st = MORVA_TRY(sicredi::read_sicredi_pdf_statement(path));
    std::vector<OfxTransaction> rows;
    rows.reserve(st.transactions.size() + st.future_transactions.size());
    for (const auto& t : st.transactions) rows.push_back(from_pdf(t, false));
    for (const auto& t : st.future_transactions) rows.push_back(from_pdf(t, true));
    return rows;
  }
  return fail("Formato nao suportado. Use OFX/QFX/XLSX/XLS/PDF");
}

}  // namespace morva::importers
