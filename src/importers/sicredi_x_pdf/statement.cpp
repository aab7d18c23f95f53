#include "importers/sicredi_x_pdf/statement.hpp"

#include <map>

#include "importers/pattern.hpp"
#include "support/dates.hpp"
#include "support/text.hpp"

namespace morva::importers::sicredi {
namespace {

constexpr const char* kLayoutError = "PDF bancario ainda nao suportado ou layout nao reconhecido.";
constexpr const char* kNoText = "PDF sem texto extraivel. OCR ainda nao esta implementado.";

// Lines split at "\n", a "\r" before it dropped with it; no line after a final "\n".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line =
        text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    pos = next;
  }
  return lines;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t at = s.find(from, pos);
    if (at == std::string_view::npos) break;
    out.append(s.substr(pos, at - pos));
    out.append(to);
    pos = at + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::optional<std::string> emission_moment(std::string_view date, std::string_view time) {
  auto day = convert_br_date(date);
  if (!day) return std::nullopt;
  // "%H:%M:%S" as the pattern captured it: two digits each.
  auto two = [](std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
  if (time.size() != 8) return std::nullopt;
  for (size_t i : {0, 1, 3, 4, 6, 7})
    if (time[i] < '0' || time[i] > '9') return std::nullopt;
  int h = two(time, 0), m = two(time, 3), s = two(time, 6);
  // A leap second (:60) reads as the date library reads it.
  if (h > 23 || m > 59 || s > 60) return std::nullopt;
  return *day + "T" + std::string(time);
}

using dates::day_number;

// Identical entries of one day share the hash of their content; from the
// second on, the occurrence number keeps each one's id distinct and stable.
void number_repeated_entries(std::vector<StatementTransaction>& list) {
  std::map<std::string, int> seen;
  for (auto& t : list) {
    int n = ++seen[t.fitid];
    if (n > 1) t.fitid += ":" + std::to_string(n);
  }
}

}  // namespace

std::optional<double> find_labeled_amount(std::string_view text, std::string_view label) {
  Pattern p(Pattern::escape(label) + R"(\s+R\$\s*([\d\.]+,\d{2}))");
  auto m = p.find(text);
  if (!m) return std::nullopt;
  return parse_br_amount((*m)[1], 1);
}

Result<SicrediStatement> parse_sicredi_statement_text(std::string_view text) {
  static constexpr const char* kMarkers[] = {"Extrato de conta corrente",
                                             "Momento de emissao",
                                             "Periodo das movimentacoes",
                                             "Titular - CPF",
                                             "Dados da conta",
                                             "Saldo em conta",
                                             "Lancamentos futuros",
                                             "Movimentacoes de",
                                             "Fim desse extrato."};
  std::string plain = strip_accents(text);
  int found = 0;
  for (const char* marker : kMarkers)
    if (plain.find(strip_accents(marker)) != std::string::npos) ++found;
  if (found < 7) return fail(kLayoutError);

  std::string work = replace_all(text, "\u00BF", "\u00C9");
  auto lines = split_lines(work);
  std::string flat;
  flat.reserve(work.size());
  for (auto line : lines) {
    auto t = text::trim(line);
    if (t.empty()) continue;
    if (!flat.empty()) flat += ' ';
    flat.append(t);
  }
  std::string header = strip_accents(flat);

  SicrediStatement st;
  static const Pattern kPeriod(
      R"((?P<emission_date>\d{2}/\d{2}/\d{4})\s+as\s+(?P<emission_time>\d{2}:\d{2}:\d{2})\s+De\s+(?P<period_start>\d{2}/\d{2}/\d{4})\s+a\s+(?P<period_end>\d{2}/\d{2}/\d{4}))");
  if (auto m = kPeriod.find(header)) {
    st.metadata.emitted_at = emission_moment(m->named("emission_date"), m->named("emission_time"));
    st.metadata.period_start = convert_br_date(m->named("period_start"));
    st.metadata.period_end = convert_br_date(m->named("period_end"));
    if (st.metadata.period_start && st.metadata.period_end) {
      auto a = day_number(*st.metadata.period_start), b = day_number(*st.metadata.period_end);
      if (a && b) st.metadata.period_days = *b - *a + 1;
    }
  }

  static const Pattern kHolder(
      R"((?P<holder_name>[A-ZÀ-Ú\s]+)\s*-\s*(?P<cpf>\d{3}\.\d{3}\.\d{3}-\d{2})\s+Cooperativa:\s*(?P<cooperative>\d+)\s+Conta:\s*(?P<account>[\d-]+))");
  if (auto m = kHolder.find(flat)) {
    std::string name = collapse_whitespace(m->named("holder_name"));
    std::string_view rest = name;
    while (rest.starts_with("CPF ")) rest.remove_prefix(4);
    st.account_holder =
        StatementAccountHolder{std::string(rest), "CPF", std::string(m->named("cpf"))};
    st.account =
        StatementAccount{std::string(m->named("cooperative")), std::string(m->named("account"))};
  }

  st.balances.account_balance = find_labeled_amount(header, "Saldo em conta");
  st.balances.blocked_balance = find_labeled_amount(header, "Saldo bloqueado");
  st.balances.pending_balance = find_labeled_amount(header, "Lancamento a conferir");
  st.balances.judicial_block = find_labeled_amount(header, "Bloqueio judicial");
  st.balances.previous_balance = find_labeled_amount(header, "Saldo Anterior");

  static const Pattern kDailyBalance(
      R"(^Saldo do dia\s+(?P<date>\d{2}/\d{2}/\d{4})\s+R\$\s*(?P<amount>[\d\.]+,\d{2}))");
  static const Pattern kAmount(R"(R\$\s*([\d\.]+,\d{2}))");
  static const Pattern kDateStart(R"(^\d{2}/\d{2}/\d{4}\b)");
  static const Pattern kAmountEnd(R"([+-]\s+R\$\s*[\d\.]+,\d{2}$)");
  // A whole word: "SACOLAO" is a shop, not the bank's service line.
  static const Pattern kSac(R"(\bSAC\b)");

  enum class Section { none, movements, future } section = Section::none;
  std::string pending;
  auto flush = [&]() -> Result<void> {
    if (pending.empty()) return {};
    auto r = parse_sicredi_transaction_line(pending, section == Section::future, st.transactions,
                                            st.future_transactions);
    pending.clear();
    return r;
  };

  for (auto raw : lines) {
    std::string line = collapse_whitespace(raw);
    if (line.empty()) continue;
    std::string norm = strip_accents(line);
    if (norm.find("Lancamentos futuros") != std::string::npos) {
      MORVA_CHECK(flush());
      section = Section::future;
      continue;
    }
    if (norm.find("Movimentacoes de") != std::string::npos) {
      MORVA_CHECK(flush());
      section = Section::movements;
      continue;
    }
    if (norm.find("Central de atendimento") != std::string::npos || kSac.test(norm) ||
        norm.find("Ouvidoria") != std::string::npos ||
        norm.find("Fim desse extrato") != std::string::npos ||
        norm.find("@sicredi") != std::string::npos) {
      MORVA_CHECK(flush());
      continue;
    }
    if (auto m = kDailyBalance.find(line)) {
      MORVA_CHECK(flush());
      auto date = convert_br_date(m->named("date"));
      auto balance = parse_br_amount(m->named("amount"), 1);
      if (date && balance) st.daily_balances.push_back({*date, *balance});
      continue;
    }
    if (norm.starts_with("Saldo Anterior")) {
      if (!st.balances.previous_balance)
        if (auto m = kAmount.find(line)) st.balances.previous_balance = parse_br_amount((*m)[1], 1);
      continue;
    }
    if (norm.starts_with("Saldo em conta") || norm.starts_with("Saldo bloqueado") ||
        norm.starts_with("Lancamento a conferir") || norm.starts_with("Bloqueio judicial"))
      continue;
    if (kDateStart.test(line)) {
      MORVA_CHECK(flush());
      pending = line;
    } else if (!pending.empty() && section != Section::none) {
      pending += ' ';
      pending += line;
    } else {
      continue;
    }
    if (kAmountEnd.test(pending)) MORVA_CHECK(flush());
  }
  MORVA_CHECK(flush());

  number_repeated_entries(st.transactions);
  number_repeated_entries(st.future_transactions);
  return st;
}

Result<SicrediStatement> read_sicredi_pdf_statement(const std::string& path) {
  auto text = MORVA_TRY(extract_pdf_text(path));
  if (text::trim(text).empty()) return fail(kNoText);
  return parse_sicredi_statement_text(text);
}

}  // namespace morva::importers::sicredi
