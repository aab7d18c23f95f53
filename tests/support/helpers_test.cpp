// The shared helpers: clock, dates, money, text, ids.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "support/clock.hpp"
#include "support/dates.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

using namespace morva;
using namespace std::chrono_literals;

namespace {

// Reads a time the test relies on. Bad text records a failure and yields the epoch instead of
// reading an empty optional; EXPECT is used because ASSERT works only in functions returning void.
clock::TimePoint utc(const char* text) {
  auto t = clock::parse_rfc3339(text);
  EXPECT_TRUE(t.has_value()) << text;
  return t.value_or(clock::TimePoint{});
}

// Puts TZ back (and the clock back to real time) when a test ends.
class ClockTest : public ::testing::Test {
 protected:
  // Runs even after a failed ASSERT, so a fixed clock or a changed zone does not leak into later
  // tests. Tests that touch either should therefore use this fixture. tzset makes the C library
  // read TZ again.
  void TearDown() override {
    clock::reset();
    setenv("TZ", "America/Sao_Paulo", 1);
    tzset();
  }
};

}  // namespace

// The fraction takes the shortest of the three widths that loses nothing: 120 ms gives .120, 5 µs
// needs six digits (.000005) and 7 ns needs all nine. A zero fraction leaves out the point as
// well.
TEST(Rfc3339, FractionOnlyWhenNotZeroIn3Or6Or9Digits) {
  const auto base = utc("2026-12-17T10:20:30Z");
  struct Case {
    std::chrono::nanoseconds extra;
    const char* text;
  } cases[] = {
      {0ns, "2026-12-17T10:20:30+00:00"},
      {120ms, "2026-12-17T10:20:30.120+00:00"},
      {1ms, "2026-12-17T10:20:30.001+00:00"},
      {123456us, "2026-12-17T10:20:30.123456+00:00"},
      {5us, "2026-12-17T10:20:30.000005+00:00"},
      {123456789ns, "2026-12-17T10:20:30.123456789+00:00"},
      {7ns, "2026-12-17T10:20:30.000000007+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(clock::format_rfc3339(base + c.extra), c.text);
}

// The offset is folded into UTC: 10:00 at -03:00 is 13:00, and 10:00:00.5 at +01:00 is
// 09:00:00.500. A text without an offset, a bare date or anything after the offset is refused.
TEST(Rfc3339, ParsesOffsetsAndFractions) {
  EXPECT_EQ(clock::format_rfc3339(utc("2026-12-17T10:00:00-03:00")), "2026-12-17T13:00:00+00:00");
  EXPECT_EQ(clock::format_rfc3339(utc("2026-12-17T10:00:00.5+01:00")),
            "2026-12-17T09:00:00.500+00:00");
  EXPECT_FALSE(clock::parse_rfc3339("2026-12-17T10:00:00"));
  EXPECT_FALSE(clock::parse_rfc3339("2026-12-17"));
  EXPECT_FALSE(clock::parse_rfc3339("2026-12-17T10:00:00Zjunk"));
}

// set_start fixes where the clock begins, not a frozen moment: it goes on advancing, so the 20 ms
// sleep must show up in the difference between two readings.
TEST_F(ClockTest, FixedStartRunsForward) {
  const auto start = utc("2026-12-17T12:00:00Z");
  clock::set_start(start);
  const auto a = clock::now();
  EXPECT_GE(a, start);
  EXPECT_LT(a - start, 5s);
  std::this_thread::sleep_for(20ms);
  const auto b = clock::now();
  EXPECT_GE(b - a, 20ms);
  // Successive writes get increasing timestamps.
  const auto t1 = clock::now_rfc3339();
  std::this_thread::sleep_for(2ms);
  // Compared as text. With equal offsets this follows time even when the fractions differ in
  // width, since '+' sorts before '.' and before the digits.
  EXPECT_LT(t1, clock::now_rfc3339());
  // Seconds are written whole, so this holds while less than one second has passed since
  // set_start; the sleeps above take about 22 ms. Longer waits placed before this line would
  // change the expected text.
  EXPECT_EQ(clock::now_sqlite_datetime(), "2026-12-17 12:00:00");

  clock::reset();
  EXPECT_LT(std::chrono::abs(clock::now() - std::chrono::system_clock::now()), 5s);
}

TEST_F(ClockTest, TodayIsTheLocalDateInTz) {
  // 01:30 UTC is still the previous evening in Sao Paulo (UTC-3).
  clock::set_start(utc("2026-12-01T01:30:00Z"));
  EXPECT_EQ(clock::today(), "2026-11-30");
  EXPECT_EQ(clock::current_month(), "2026-11");
  EXPECT_EQ(clock::today_utc(), "2026-12-01");
  EXPECT_EQ(clock::local_time_hhmm(), "22:30");

  // The clock is not restarted, only the zone changes: the same instant, 01:30 UTC, reads 10:30 at
  // UTC+9 and falls on the next local date.
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  EXPECT_EQ(clock::today(), "2026-12-01");
  EXPECT_EQ(clock::local_time_hhmm(), "10:30");

  setenv("TZ", "UTC", 1);
  tzset();
  // With TZ at UTC the last second of December still belongs to 2026; in Tokyo it would already be
  // 1 January.
  clock::set_start(utc("2026-12-31T23:59:59Z"));
  EXPECT_EQ(clock::today(), "2026-12-31");
  EXPECT_EQ(clock::current_month(), "2026-12");
}

// The text is read from left to right and the first problem decides the error. A month of 13 is
// refused before the stray x behind it is seen, while 30 passes as a day number, so "2024-02-30x"
// fails on the x. An unsigned year takes at most four digits, which leaves "20245" with a digit
// where the dash belongs. The day takes at most two, so "011" leaves a trailing 1. The wrap noted
// below is 16-bit: 75535 - 65536 = 9999.
TEST(Dates, ParseErrorsUseTheDateLibraryTexts) {
  struct Case {
    const char* input;
    const char* error;  // nullptr: parses
    const char* formatted;
  } cases[] = {
      {"2024-02-29", nullptr, "2024-02-29"},
      {"2024-1-5", nullptr, "2024-01-05"},
      {" 2024- 01- 05", nullptr, "2024-01-05"},
      {"\u00a02024-01-05", nullptr, "2024-01-05"},  // Unicode blank before a number
      {"0024-01-05", nullptr, "0024-01-05"},
      {"2024-02-30", "input is out of range", nullptr},
      {"2023-02-29", "input is out of range", nullptr},
      {"2024-13-01", "input is out of range", nullptr},
      {"2024-00-10", "input is out of range", nullptr},
      {"2024-01-32", "input is out of range", nullptr},
      {"2024-01-0x", "input is out of range", nullptr},  // day 0 is refused as soon as it is read
      {"2024-13-01x", "input is out of range", nullptr},
      {"2024-02-30x", "trailing input", nullptr},  // a real day number; the date is checked last
      {"2024-01-01T10:00", "trailing input", nullptr},
      {"2024-01-011", "trailing input", nullptr},
      {"2024-01-01 ", "trailing input", nullptr},
      {"2024-01", "premature end of input", nullptr},
      {"2024-01-", "premature end of input", nullptr},
      {"", "premature end of input", nullptr},
      {"   ", "premature end of input", nullptr},
      {"abc", "input contains invalid characters", nullptr},
      {"15/03/2025", "input contains invalid characters", nullptr},
      {"2024/01/01", "input contains invalid characters", nullptr},
      {"20245-01-01", "input contains invalid characters", nullptr},
      {"2024-x1-01", "input contains invalid characters", nullptr},
      {"- 5-01-01", "input contains invalid characters", nullptr},  // no blank after a sign
      {"+99999999999-01-01", "input is out of range", nullptr},
      {"-99999999999999999999-01-01", "input is out of range", nullptr},
      {"+75535-01-01", "input is out of range", nullptr},  // would wrap to 9999
      {"-40000-01-01", "input is out of range", nullptr},
  };
  for (const auto& c : cases) {
    auto r = dates::parse(c.input);
    // A null error marks a text that must parse, and formatted is read only then. The ASSERTs stop
    // the test before a missing error or value is used.
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.input;
      EXPECT_EQ(r.error().text, c.error) << c.input;
    } else {
      ASSERT_TRUE(r.has_value()) << c.input << ": " << r.error().text;
      EXPECT_EQ(dates::format(*r), c.formatted) << c.input;
    }
  }
}

// A month is held as the date of its first day, so "2025-03" formats as 2025-03-01. The same error
// texts apply as for full dates, and a full date is refused for what follows the month.
TEST(Dates, MonthParse) {
  EXPECT_EQ(dates::format(dates::parse_month("2025-03").value()), "2025-03-01");
  EXPECT_EQ(dates::parse_month("2025-13").error().text, "input is out of range");
  EXPECT_EQ(dates::parse_month("05/2025").error().text, "input contains invalid characters");
  EXPECT_EQ(dates::parse_month("2025-03-01").error().text, "trailing input");
  EXPECT_EQ(dates::parse_month("2025").error().text, "premature end of input");
  EXPECT_EQ(dates::format_month(dates::parse("2025-03-09").value()), "2025-03");
}

// The day is kept where the target month has it and otherwise becomes that month's last. The step
// is taken from the starting date in one go: 31 January plus 2 months is 31 March, whereas going
// through 28 February would give the 28th. Negative steps cross years too: 17 months before May
// 2025 is December 2023.
TEST(Dates, MonthStepsClampToTheLastDay) {
  auto d = [](const char* s) { return dates::parse(s).value(); };
  struct Case {
    const char* from;
    long long months;
    const char* to;
  } cases[] = {
      {"2025-01-31", 1, "2025-02-28"},  {"2024-01-31", 1, "2024-02-29"},
      {"2025-01-31", 2, "2025-03-31"},  {"2025-01-31", 3, "2025-04-30"},
      {"2025-03-31", -1, "2025-02-28"}, {"2025-12-31", 1, "2026-01-31"},
      {"2025-01-15", 12, "2026-01-15"}, {"2025-05-31", -17, "2023-12-31"},
      {"2024-02-29", 12, "2025-02-28"}, {"2025-08-30", 6, "2026-02-28"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dates::format(dates::add_months(d(c.from), c.months)), c.to)
        << c.from << " + " << c.months;

  EXPECT_EQ(dates::format(dates::add_days(d("2024-02-28"), 1)), "2024-02-29");
  EXPECT_EQ(dates::format(dates::add_days(d("2024-12-31"), 1)), "2025-01-01");
  EXPECT_EQ(dates::format(dates::add_days(d("2025-03-01"), -1)), "2025-02-28");
  // Counts from the first date to the second: 366 because 2024 is a leap year, and negative when
  // the second date is the earlier one.
  EXPECT_EQ(dates::days_between(d("2024-01-01"), d("2025-01-01")), 366);
  EXPECT_EQ(dates::days_between(d("2025-01-10"), d("2025-01-01")), -9);
  EXPECT_EQ(dates::weekday(d("2026-12-17")), 4u);  // Thursday
  EXPECT_EQ(dates::weekday(d("2026-12-20")), 0u);  // Sunday
  EXPECT_EQ(dates::format(dates::last_day_of_month(d("2024-02-10"))), "2024-02-29");
}

// Readers compare statement days by these numbers: what parse reads, counted
// from 1970-01-01, and nothing for text it refuses.
TEST(Dates, DayNumberCountsFromTheEpoch) {
  // 2025-03-10 checks by hand: 55 years of 365 days are 20075, the leap days from 1972 to 2024 add
  // 14, and January, February and nine days of March add 68, giving 20157. Dates before the epoch
  // are negative.
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"1970-01-01", 0},
      {"2025-03-10", 20157},
      {" 2025-3-10", 20157},
      {"0001-01-01", -719162},
      {"0000-03-01", -719468},
      {"1969-12-31", -1},
      {"2024-02-30", std::nullopt},
      {"2025-03-10x", std::nullopt},
      {"10/03/2025", std::nullopt},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(dates::day_number(text), number) << text;
}

// The sign is dropped, so -42.5 gives 4250 cents. Rounding applies to the double product, not the
// decimal as written: 0.285 times 100 falls just under 28.5 and gives 28, while 0.125 times 100 is
// exactly 12.5 and gives 13.
TEST(Money, ReaisToCentsRoundsHalfAwayFromZeroOnTheMagnitude) {
  struct Case {
    double reais;
    int64_t cents;
  } cases[] = {
      {0.0, 0},
      {0.125, 13},  // 12.5 exactly: away from zero
      {0.285, 28},  // 28.499999999999996 in double arithmetic
      {-42.5, 4250},
      {1.005, 100},  // 100.49999999999999
      {19.99, 1999},
      {-0.004, 0},
      {-0.005, 1},
      {1234.56, 123456},
      {10'000'000'000.0, 1'000'000'000'000},  // exactly the bound: accepted
      {-10'000'000'000.0, 1'000'000'000'000},
  };
  for (const auto& c : cases) {
    auto r = money::reais_to_cents(c.reais);
    ASSERT_TRUE(r.has_value()) << c.reais;
    EXPECT_EQ(*r, c.cents) << c.reais;
  }
  // One cent past the bound is already refused, on both sides of zero, and so is infinity.
  for (double too_big : {10'000'000'000.01, -10'000'000'000.01, 1e300, -1e300,
                         std::numeric_limits<double>::infinity()}) {
    auto r = money::reais_to_cents(too_big);
    ASSERT_FALSE(r.has_value()) << too_big;
    EXPECT_EQ(r.error().text, "Valor acima do limite permitido");
  }
  // Converting a double beyond the int64 range is undefined in C++, so the unbounded form stops at
  // the largest value instead.
  EXPECT_EQ(money::reais_to_cents_unbounded(1e300), std::numeric_limits<int64_t>::max());
}

// A comma starts the cents and takes one or two digits. A dot groups thousands when three digits
// follow, so "1.234" is 1234 reais, but is a decimal point in "1234.56" and "12.5". Unlike
// reais_to_cents, the sign is kept.
TEST(Money, TypedAmountsReadTheBrazilianWays) {
  struct Case {
    const char* text;
    std::optional<int64_t> cents;
  };
  // "92233720368547758,08" would be 9223372036854775808 cents, one more than int64 can hold, so it
  // is refused rather than wrapped.
  for (auto c : {Case{"1.234,56", 123456},
                 Case{"1234,56", 123456},
                 Case{"1234.56", 123456},
                 Case{" -1.234,5 ", -123450},
                 Case{"+12", 1200},
                 Case{"1.234", 123400},
                 Case{"1.234.567", 123456700},
                 Case{"0,01", 1},
                 Case{"12.5", 1250},
                 Case{"", std::nullopt},
                 Case{"abc", std::nullopt},
                 Case{"1,234.56", std::nullopt},
                 Case{"1.2.3", std::nullopt},
                 Case{"12,", std::nullopt},
                 Case{"12,345", std::nullopt},
                 Case{"1..234", std::nullopt},
                 Case{".5", std::nullopt},
                 Case{"R$ 10,00", std::nullopt},
                 Case{"92233720368547758,08", std::nullopt},
                 Case{"--1", std::nullopt}})
    EXPECT_EQ(morva::money::parse_typed_cents(c.text), c.cents) << c.text;
}

// The bound of 1'000'000'000'000 cents is itself accepted, with either sign. The smallest int64
// has no positive counterpart, so it has to be refused without being negated.
TEST(Money, CheckedAbsCents) {
  EXPECT_EQ(money::checked_abs_cents(-1'000'000'000'000).value(), 1'000'000'000'000);
  EXPECT_EQ(money::checked_abs_cents(1'000'000'000'000).value(), 1'000'000'000'000);
  EXPECT_EQ(money::checked_abs_cents(-5).value(), 5);
  for (int64_t v : {int64_t(1'000'000'000'001), int64_t(-1'000'000'000'001),
                    std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()})
    EXPECT_EQ(money::checked_abs_cents(v).error().text, "Valor acima do limite permitido") << v;
  EXPECT_DOUBLE_EQ(money::cents_to_reais(-12345), -123.45);
}

// Blanks are matched as whole characters, not bytes: the no-break space is C2 A0 in UTF-8 and ã is
// C3 A3, so cutting single bytes could break a letter. Blanks inside the text stay.
TEST(Text, TrimRemovesUnicodeWhiteSpace) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Mercado  ", "Mercado"},
      {"\t\r\n Mercado\n", "Mercado"},
      {"\u00a0Padaria\u00a0", "Padaria"},      // no-break space
      {"\u3000Caf\u00e9\u3000", "Caf\u00e9"},  // ideographic space; é kept
      {"\u2003\u2009x y\u202f\u205f", "x y"},  // em, thin, narrow and math spaces
      {"\u0085\u2028\u2029\u1680z", "z"},      // next line, separators, ogham space
      {"\u200bz\u200b", "\u200bz\u200b"},      // zero width space is not white space
      {"\u00e3\u00a0", "\u00e3"},              // multi-byte letter before a trailing blank
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text::trim(c.in), c.out) << c.in;
  EXPECT_EQ(text::trim_start("\u3000a "), "a ");
  EXPECT_EQ(text::trim_end("\u3000a\u00a0"), "\u3000a");
  EXPECT_TRUE(text::is_blank("\u00a0\u3000 \t"));
  EXPECT_FALSE(text::is_blank(" . "));
  // Letters outside ASCII are left alone, hence the capital Á in the result.
  EXPECT_EQ(text::ascii_lower("ÁGUA Luz"), "Água luz");
}

// Words as hand-typed texts are compared: case, accents (composed or not)
// and punctuation aside, blanks around each word.
TEST(Text, MatchWordsFoldsCaseAccentsAndPunctuation) {
  // Punctuation separates words just as blanks do, and a run of either leaves one blank. Since
  // each word has a blank on both sides, looking for " visa " can match only the whole word. A
  // text without words becomes a single blank. Cyrillic passes through with its capitals.
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"Pagamento FATURA", " pagamento fatura "},
           {"Cartão de Crédito", " cartao de credito "},
           {"Pgto. fátura/março!", " pgto fatura marco "},
           {"Ca\u0301rta\u0303o", " cartao "},
           {"  Visa\tAzul  ", " visa azul "},
           {"ÇÀÉÎÕÜÑßÿ",
            " caeiouns"
            "y "},
           {"Banco 123", " banco 123 "},
           {"Кафе Москва", " Кафе Москва "},
           {"", " "},
           {"...", " "},
       })
    EXPECT_EQ(text::match_words(in), out) << in;
}

TEST(Ids, RandomVersion4Uuids) {
  // The fixed 4 is the version digit, and the group after it must start with 8, 9, a or b, the
  // variant bits of a standard UUID.
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto id = ids::uuid_v4();
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
  }
  // A repeated id would leave the set smaller than the number of rounds.
  EXPECT_EQ(seen.size(), 200u);
}

// Bytes that begin a well-formed sequence but are cut off share one mark: E2 82 before z gives
// one, and z is kept. A byte that can neither start nor continue a sequence gets its own, so ED A0
// 80 gives three, because A0 may not follow ED.
TEST(Text, Utf8LossyReplacesEachMaximalInvalidSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain /?a=1", "plain /?a=1"},
      {"ol\xC3\xA1 \xE2\x82\xAC \xF0\x9F\x98\x80", "ol\xC3\xA1 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFF\xFEz", "a" + fffd + fffd + "z"},
      {"\xE2\x82z", fffd + "z"},                        // truncated three-byte sequence: one mark
      {"\xC0\xAF", fffd + fffd},                        // overlong lead
      {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"end\xF0\x9F\x98", "end" + fffd},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(text::utf8_lossy(in), want) << in;
}

// C2 A0 (no-break space) and E3 80 80 (ideographic space) split like ASCII blanks. A text of
// blanks alone gives an empty list.
TEST(Text, SplitWhitespaceSkipsEmptyPiecesAndKnowsUnicodeSpaces) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(text::split_whitespace("GET /x HTTP/1.1"), (V{"GET", "/x", "HTTP/1.1"}));
  EXPECT_EQ(text::split_whitespace("  GET\t\t/x  "), (V{"GET", "/x"}));
  EXPECT_EQ(text::split_whitespace("GET\xC2\xA0/a\xE3\x80\x80z"), (V{"GET", "/a", "z"}));
  EXPECT_EQ(text::split_whitespace(" \t "), V{});
}
