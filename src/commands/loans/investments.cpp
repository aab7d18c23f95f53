#include "commands/loans/investments.hpp"

#include <array>
#include <string_view>

#include "support/clock.hpp"
#include "support/dates.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::loans {
namespace {

constexpr std::array<std::string_view, 7> kTypes = {"fixed_income", "treasury", "fund", "stock",
                                                    "crypto",       "savings",  "other"};

constexpr const char* kInvestmentSelect = R"sql(
SELECT v.id, v.investment_type, v.institution, v.name, v.linked_account_id, a.name,
       v.invested_cents, v.current_value_cents, v.annual_rate_bps, v.start_date,
       v.maturity_date, v.liquidity, v.status, v.notes, v.created_at, v.updated_at
FROM investments v
LEFT JOIN accounts a ON a.id = v.linked_account_id
)sql";

InvestmentRow read_investment(const db::Row& r) {
  InvestmentRow v{r.text(0),     r.text(1),      r.text(2),      r.text(3),  r.text(4),
                  r.opt_text(5), r.i64(6),       r.i64(7),       0,          r.opt_i32(8),
                  r.text(9),     r.opt_text(10), r.opt_text(11), r.text(12), r.opt_text(13),
                  r.text(14),    r.text(15)};
  // Wraps rather than traps on values no command writes.
  v.yield_cents = int64_t(uint64_t(v.current_value_cents) - uint64_t(v.invested_cents));
  return v;
}

Result<InvestmentRow> load_investment(db::Connection& c, const std::string& id,
                                      const char* missing) {
  auto row = MORVA_TRY(
      c.query_opt(std::string(kInvestmentSelect) + "WHERE v.id = ?1", read_investment, id));
  if (!row) return fail(missing);
  return std::move(*row);
}

Result<void> check_date(const std::string& value, const std::string& label) {
  if (!dates::parse(value)) return fail(label + " invalida");
  return {};
}

}  // namespace

Result<std::vector<InvestmentRow>> get_investments(db::Connection& c) {
  return c.query_all(std::string(kInvestmentSelect) +
                         "ORDER BY CASE WHEN v.status = 'active' THEN 0 ELSE 1 END, "
                         "v.current_value_cents DESC, v.created_at DESC",
                     read_investment);
}

Result<InvestmentRow> create_investment(CreateInvestmentInput in) {
  bool known = false;
  for (auto t : kTypes) known = known || in.investment_type == t;
  if (!known) return fail("Tipo de investimento invalido");
  if (text::is_blank(in.institution) || text::is_blank(in.name))
    return fail("Instituicao e nome sao obrigatorios");
  if (text::is_blank(in.linked_account_id)) return fail("Conta vinculada obrigatoria");
  if (in.invested_cents <= 0) return fail("Valor aplicado invalido");
  MORVA_CHECK(check_date(in.start_date, "Data de aplicacao"));
  if (text::unless_blank(in.maturity_date))
    MORVA_CHECK(check_date(*in.maturity_date, "Data de vencimento"));
  MORVA_CHECK(money::checked_abs_cents(in.invested_cents));
  if (in.current_value_cents) MORVA_CHECK(money::checked_abs_cents(*in.current_value_cents));

  auto c = MORVA_TRY(db::open_connection());
  const std::string id = ids::uuid_v4();
  const std::string now = clock::now_rfc3339();
  const int64_t current = std::max<int64_t>(in.current_value_cents.value_or(in.invested_cents), 0);
  MORVA_CHECK(c.execute(
      "INSERT INTO investments (id, investment_type, institution, name, linked_account_id, "
      "invested_cents, current_value_cents, annual_rate_bps, start_date, maturity_date, "
      "liquidity, status, notes, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
      "?9, ?10, ?11, 'active', ?12, ?13, ?13)",
      id, in.investment_type, text::trim(in.institution), text::trim(in.name), in.linked_account_id,
      in.invested_cents, current, in.annual_rate_bps, in.start_date,
      text::unless_blank(in.maturity_date), text::unless_blank(in.liquidity),
      text::unless_blank(in.notes), now));
  return load_investment(c, id, "Investimento criado, mas nao encontrado");
}

Result<InvestmentRow> update_investment_value(UpdateInvestmentValueInput in) {
  if (in.current_value_cents < 0) return fail("Valor atual invalido");
  const std::string status = in.status.value_or("active");
  if (status != "active" && status != "redeemed") return fail("Status invalido");
  MORVA_CHECK(money::checked_abs_cents(in.current_value_cents));

  auto c = MORVA_TRY(db::open_connection());
  MORVA_CHECK(c.execute(
      "UPDATE investments SET current_value_cents = ?1, status = ?2, updated_at = ?3 WHERE id = ?4",
      in.current_value_cents, status, clock::now_rfc3339(), in.id));
  return load_investment(c, in.id, "Investimento nao encontrado");
}

Result<void> delete_investment(db::Connection& c, std::string investment_id) {
  MORVA_CHECK(c.execute("DELETE FROM investments WHERE id = ?1", investment_id));
  return {};
}

}  // namespace morva::loans
