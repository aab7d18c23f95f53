// The installment tables on their own: worked values, where each table puts
// its remainder cents, and the error texts.
#include "commands/loans/amortization.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace morva::loans {
namespace {

using Table = std::vector<ScheduleEntry>;

// One worked row. The rate is in basis points per installment: 200 is 2 %, so 100000 cents owe
// 2000 of interest in the first one. No rate is a separate input from rate 0. An expected entry
// reads amount, principal, interest.
struct Case {
  const char* what;
  std::string method;
  int64_t basis;
  int64_t total;
  int32_t count;
  std::optional<int32_t> rate;
  Table expected;
};

TEST(AmortizationSchedule, WorkedTables) {
  // The spv rows split total and basis separately and take interest as the difference, floored at
  // 0: 1000 / 3 gives 334, 333, 333 against a principal of 300. One installment of 7 on a basis of
  // 100 is 7, 100, 0, so there the amount is not principal plus interest. The sac and price rows
  // charge interest on the falling balance: 100000 at 2 % owes 2000, then 75000 owes 1500. In
  // price the payment stays at 26262 and the last entry pays the 25749 still open plus 515, which
  // makes 26264.
  const std::vector<Case> cases = {
      {"spv: remainder cents first, interest is amount less principal",
       "spv",
       900,
       1000,
       3,
       std::nullopt,
       {{334, 300, 34}, {333, 300, 33}, {333, 300, 33}}},
      {"spv without basis", "spv", 0, 5, 3, std::nullopt, {{2, 0, 2}, {2, 0, 2}, {1, 0, 1}}},
      {"spv: total below the count leaves trailing zeros",
       "spv",
       0,
       3,
       5,
       std::nullopt,
       {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}}},
      {"spv ignores the rate", "spv", 0, 4, 2, 500, {{2, 0, 2}, {2, 0, 2}}},
      {"count 0 gives one installment; interest floored at 0",
       "spv",
       100,
       7,
       0,
       std::nullopt,
       {{7, 100, 0}}},
      {"negative count gives one installment", "spv", 100, 7, -3, std::nullopt, {{7, 100, 0}}},
      {"sac",
       "sac",
       100000,
       0,
       4,
       200,
       {{27000, 25000, 2000}, {26500, 25000, 1500}, {26000, 25000, 1000}, {25500, 25000, 500}}},
      {"sac: uneven parts, remainder first",
       "sac",
       100001,
       0,
       4,
       150,
       {{26501, 25001, 1500}, {26125, 25000, 1125}, {25750, 25000, 750}, {25375, 25000, 375}}},
      {"sac: half a cent of interest goes up", "sac", 1250, 0, 1, 100, {{1263, 1250, 13}}},
      {"sac without a rate", "sac", 1001, 0, 2, std::nullopt, {{501, 501, 0}, {500, 500, 0}}},
      {"sac: a negative rate counts as 0", "sac", 10, 0, 2, -50, {{5, 5, 0}, {5, 5, 0}}},
      {"price: the last absorbs rounding",
       "price",
       100000,
       0,
       4,
       200,
       {{26262, 24262, 2000}, {26262, 24747, 1515}, {26262, 25242, 1020}, {26264, 25749, 515}}},
      {"price without a rate",
       "price",
       1000,
       0,
       3,
       std::nullopt,
       {{333, 333, 0}, {333, 333, 0}, {334, 334, 0}}},
      {"price with rate 0", "price", 1000, 0, 3, 0, {{333, 333, 0}, {333, 333, 0}, {334, 334, 0}}},
      {"price: one basis point", "price", 1000000, 0, 1, 1, {{1000100, 1000000, 100}}},
  };
  for (const auto& c : cases) {
    auto r = build_amortization_schedule(c.method, c.basis, c.total, c.count, c.rate);
    // A refusal ends the test here, because the line below needs a table to read. The error text
    // is read only when the check fails.
    ASSERT_TRUE(r) << c.what << ": " << r.error().text;
    EXPECT_EQ(*r, c.expected) << c.what;
  }
}

TEST(AmortizationSchedule, PriceOnATinyBasisReachesZeroBeforeTheEnd) {
  auto r = build_amortization_schedule("price", 7, 0, 10, std::nullopt);
  ASSERT_TRUE(r);
  // 7 / 10 is 0.7 of a cent, which rounds to a payment of 1. The last entry takes what is left of
  // the balance, 0 by then, and stays in the table, so the length is still the count asked for.
  Table expected(9, ScheduleEntry{1, 1, 0});
  expected.push_back({0, 0, 0});
  EXPECT_EQ(*r, expected);
}

// Twelve installments at 2% a month on R$ 10.000,00, worked by hand: the
// Price payment is 10000 * 0.02 / (1 - 1.02^-12) = 945.5960 -> 94560 cents.
TEST(AmortizationSchedule, TwelveMonthsAtTwoPercent) {
  auto price = build_amortization_schedule("price", 1000000, 0, 12, 200);
  ASSERT_TRUE(price);
  // Interest is rounded first and the principal is the rest of the payment. In the second row
  // 925440 owes 18508.8, so 18509, and 94560 - 18509 = 76051. The last row pays the remaining
  // 92701 plus 1854, 5 cents less than the others.
  const Table price_table = {{94560, 74560, 20000}, {94560, 76051, 18509}, {94560, 77572, 16988},
                             {94560, 79124, 15436}, {94560, 80706, 13854}, {94560, 82320, 12240},
                             {94560, 83967, 10593}, {94560, 85646, 8914},  {94560, 87359, 7201},
                             {94560, 89106, 5454},  {94560, 90888, 3672},  {94555, 92701, 1854}};
  EXPECT_EQ(*price, price_table);

  // 1000000 / 12 = 83333 remainder 4: the first four parts carry a cent more.
  auto sac = build_amortization_schedule("sac", 1000000, 0, 12, 200);
  ASSERT_TRUE(sac);
  const Table sac_table = {{103334, 83334, 20000}, {101667, 83334, 18333}, {100001, 83334, 16667},
                           {98334, 83334, 15000},  {96666, 83333, 13333},  {95000, 83333, 11667},
                           {93333, 83333, 10000},  {91666, 83333, 8333},   {90000, 83333, 6667},
                           {88333, 83333, 5000},   {86666, 83333, 3333},   {85000, 83333, 1667}};
  EXPECT_EQ(*sac, sac_table);

  // Whatever the rounding of interest did, the principal parts must add up to the basis to the
  // cent.
  for (const Table* t : {&*price, &*sac}) {
    int64_t principal = 0;
    for (const auto& e : *t) {
      principal += e.principal_cents;
      EXPECT_EQ(e.amount_cents, e.principal_cents + e.interest_cents);
    }
    EXPECT_EQ(principal, 1000000);
  }
}

TEST(AmortizationSchedule, Refusals) {
  struct Refusal {
    std::string method;
    int64_t basis;
    int64_t total;
    const char* text;
  };
  // Method names are matched exactly, case and blanks included. spv needs a total above 0, sac and
  // price a basis above 0. The other amount is valid in those rows, which shows that it does not
  // stand in for the bad one.
  const std::vector<Refusal> cases = {
      {"SAC", 100, 100, "Tabela de amortizacao invalida"},
      {"Spv", 100, 100, "Tabela de amortizacao invalida"},
      {" price", 100, 100, "Tabela de amortizacao invalida"},
      // The method is looked at before the amounts.
      {"", 0, 0, "Tabela de amortizacao invalida"},
      {"spv", 100, 0, "Valor total financiado invalido"},
      {"spv", 100, -5, "Valor total financiado invalido"},
      {"sac", 0, 100, "Informe o principal para calcular SAC"},
      {"price", -1, 100, "Informe o principal para calcular Price"},
  };
  for (const auto& c : cases) {
    // Count 3 and rate 100 are good values, so the refusal has to come from the method or the
    // amounts.
    auto r = build_amortization_schedule(c.method, c.basis, c.total, 3, 100);
    ASSERT_FALSE(r) << c.method;
    EXPECT_EQ(r.error().text, c.text) << c.method;
  }
}

TEST(AmortizationSchedule, EnormousRateSaturatesInsteadOfOverflowing) {
  const int32_t rate = std::numeric_limits<int32_t>::max();
  // This rate is about 214748 times the balance, so the interest leaves the int64 range and is
  // held at its maximum. Adding the principal, about half the basis, would overflow again, so the
  // amount is held there too.
  auto r = build_amortization_schedule("sac", std::numeric_limits<int64_t>::max(), 0, 2, rate);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].interest_cents, std::numeric_limits<int64_t>::max());
  EXPECT_EQ((*r)[0].amount_cents, std::numeric_limits<int64_t>::max());
}

}  // namespace
}  // namespace morva::loans
