/*
 * Checks the rules behind card invoices: due dates, allowed status changes, creation, totals,
 * credits and the account that stands for a card. The date and transition tests run tables of
 * inputs through functions that take no connection. The others seed rows with the fixture's
 * helpers, call a rule on the shared conn and read the tables back as SQL text. Totals are
 * compared after an explicit recompute_invoice_totals call, made after the writes it has to
 * reflect. The same call brings the invoice's scheduled payment into line, a row in transactions
 * tied to it by the tag in notes.
 */
#include <gtest/gtest.h>

#include "commands/card_fixture.hpp"
#include "commands/cards/card_account.hpp"
#include "commands/invoice_rules/invoice_rules.hpp"

namespace morva::cards {
namespace {

using morva::testing::CardDbTest;

// The day is unsigned, so a stored -1 is held as a very large number and ends up as the month's
// last day, like any other day past the end.
struct DateCase {
  const char* month;
  uint32_t day;
  const char* expected;
};

TEST(BuildInvoiceDate, MonthsDaysAndUnreadableTexts) {
  // Year and month fall back separately: an unreadable year becomes 2026 and an unreadable month
  // 01, so "20x5-03" gives 2026-03 while "2025-1x" gives 2025-01. A month that reads as a number
  // but does not exist is kept, with 28 as its last day: "2025-13" with day 31 gives 2025-13-28. A
  // plus sign is accepted in either part, a minus sign in the year but not in the month.
  const DateCase cases[] = {
      // closing and due days inside ordinary months
      {"2025-03", 10, "2025-03-10"},
      {"2025-03", 1, "2025-03-01"},
      {"2025-01", 31, "2025-01-31"},
      // month ends
      {"2025-04", 31, "2025-04-30"},
      {"2025-06", 31, "2025-06-30"},
      {"2025-03", 40, "2025-03-31"},
      {"2025-03", 0, "2025-03-01"},
      {"2025-06", uint32_t(-1), "2025-06-30"},  // a negative stored day
      // February, leap rules
      {"2024-02", 31, "2024-02-29"},
      {"2023-02", 30, "2023-02-28"},
      {"2100-02", 29, "2100-02-28"},
      {"2000-02", 30, "2000-02-29"},
      {"2024-02", 29, "2024-02-29"},
      // year end
      {"2025-12", 31, "2025-12-31"},
      {"2025-12", 25, "2025-12-25"},
      {"2026-01", 5, "2026-01-05"},
      // texts the rules read in their own way
      {"abcd-xy", 10, "2026-01-10"},
      {"2025-13", 10, "2025-13-10"},
      {"2025-13", 31, "2025-13-28"},
      {"2025-00", 31, "2025-00-28"},
      {"2025-1x", 31, "2025-01-31"},
      {"20x5-03", 10, "2026-03-10"},
      {"2025-3", 15, "2025-01-15"},
      {"2025-+4", 5, "2025-04-05"},
      {"2025--4", 5, "2025-01-05"},
      {"2025-0\xc3\xa9", 9, "2025-01-09"},
      {"202\xc3\xa9-05", 9, "2026-01-09"},
      {"0999-05", 3, "0999-05-03"},
      {"+123-04", 5, "0123-04-05"},
      {"-123-04", 5, "-0123-04-05"},
      {"", 7, "2026-01-07"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(build_invoice_date(c.month, c.day), c.expected) << c.month << " day " << c.day;
}

TEST(ValidateInvoiceTransition, AllowedPairsAndMessage) {
  EXPECT_TRUE(validate_invoice_transition("open", "closed"));
  EXPECT_TRUE(validate_invoice_transition("closed", "open"));
  EXPECT_TRUE(validate_invoice_transition("closed", "paid"));
  EXPECT_TRUE(validate_invoice_transition("paid", "paid"));

  // An open invoice has to be closed before it can be paid, and a paid one goes back to neither
  // open nor closed. Statuses match by exact text, so "Open" is refused just as an unknown word
  // is.
  const std::pair<const char*, const char*> refused[] = {
      {"open", "open"},     {"open", "paid"},   {"paid", "open"}, {"paid", "closed"},
      {"closed", "closed"}, {"Open", "closed"}, {"x", "y"}};
  for (auto [from, to] : refused) {
    auto r = validate_invoice_transition(from, to);
    // The assertion has to stop the test here, because the next line reads the error, which exists
    // only in a failed result.
    ASSERT_FALSE(r) << from << " -> " << to;
    EXPECT_EQ(r.error().text, std::string("Transição inválida: ") + from + " → " + to);
  }
}

class InvoiceRulesTest : public CardDbTest {};

TEST_F(InvoiceRulesTest, FindOrCreateMakesOneInvoicePerCardAndMonth) {
  add_card("card-1", "Nubank", 3, 31);
  // The stored due day 31 is cut to the reference month's length, and 2024 is a leap year, hence
  // 2024-02-29 below.
  auto first = find_or_create_invoice(conn, "card-1", "2024-02", "2025-03-10T15:00:00+00:00");
  ASSERT_TRUE(first) << first.error().text;
  // The later timestamp must leave no trace: the row read below still has the created_at of the
  // first call.
  auto again = find_or_create_invoice(conn, "card-1", "2024-02", "2025-03-11T15:00:00+00:00");
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(*first, *again);
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_invoices"), 1);
  EXPECT_EQ(dump("card_invoices").size(), 1u);
  // COALESCE is needed because in SQLite joining a NULL with || makes the whole text NULL, and a
  // new invoice has neither closed_at nor paid_at.
  EXPECT_EQ(text("SELECT status || ' ' || total_cents || ' ' || due_date || ' ' || created_at || "
                 "' ' || COALESCE(closed_at, '-') || ' ' || COALESCE(paid_at, '-') || ' ' || "
                 "advance_payment_cents FROM card_invoices"),
            "open 0 2024-02-29 2025-03-10T15:00:00+00:00 - - 0");

  // "2024-2" is another month to it (no normalising).
  auto other = find_or_create_invoice(conn, "card-1", "2024-2", "2025-03-10T15:00:00+00:00");
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *first);
  // The year of "2024-2" is readable but its one-digit month is not, so the due date falls in
  // January 2024, on day 31.
  EXPECT_EQ(text("SELECT due_date FROM card_invoices WHERE reference_month = '2024-2'"),
            "2024-01-31");
  // No total or scheduled payment for a new invoice.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

TEST_F(InvoiceRulesTest, FindOrCreateUsesStoredNegativeDueDayAsLastDay) {
  add_card("card-1", "Nubank", 3, -1);
  auto id = find_or_create_invoice(conn, "card-1", "2025-04", "2025-03-10T15:00:00+00:00");
  ASSERT_TRUE(id) << id.error().text;
  EXPECT_EQ(text("SELECT due_date FROM card_invoices"), "2025-04-30");
}

TEST_F(InvoiceRulesTest, FindOrCreateForMissingCard) {
  auto r = find_or_create_invoice(conn, "ghost", "2025-03", "2025-03-10T15:00:00+00:00");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Query returned no rows");
  // The failed card lookup must not leave an invoice behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_invoices"), 0);

  // An invoice that already stands for that card id and month is returned.
  add_card("card-1", "Nubank", 3, 10);
  add_invoice("inv-1", "card-1", "2025-03", "open", 0, "2025-03-10");
  // Foreign keys have to be off while the invoice is pointed at a card that does not exist. They
  // are switched on again so that the call below runs under the normal constraints.
  exec(
      "PRAGMA foreign_keys = OFF; UPDATE card_invoices SET card_id = 'ghost';"
      "PRAGMA foreign_keys = ON;");
  auto found = find_or_create_invoice(conn, "ghost", "2025-03", "2025-03-10T15:00:00+00:00");
  ASSERT_TRUE(found) << found.error().text;
  EXPECT_EQ(*found, "inv-1");
}

TEST_F(InvoiceRulesTest, TotalsFollowPurchaseInsertsEditsAndDeletes) {
  add_card("card-1", "Nubank", 3, 10);
  add_invoice("inv-1", "card-1", "2025-03", "open", 0, "2025-03-10");
  // Gives "total/advance". The total is the signed sum of the purchases, and the advance is the
  // sum of the negative ones with the sign turned round.
  auto totals = [&] {
    return text(
        "SELECT total_cents || '/' || advance_payment_cents FROM card_invoices "
        "WHERE id = 'inv-1'");
  };

  // With no purchases the sums must come out as 0, not NULL.
  ASSERT_TRUE(recompute_invoice_totals(conn, "inv-1"));
  EXPECT_EQ(totals(), "0/0");

  add_purchase("p1", "card-1", "inv-1", 10000, "2025-03-01");
  add_purchase("p2", "card-1", "inv-1", -3000, "2025-03-02");
  ASSERT_TRUE(recompute_invoice_totals(conn, "inv-1"));
  // 10000 - 3000 = 7000. The credit lowers the total and also shows as 3000 in the advance figure.
  EXPECT_EQ(totals(), "7000/3000");

  add_purchase("p3", "card-1", "inv-1", -1500, "2025-03-03");
  add_purchase("p4", "card-1", "inv-1", 2500, "2025-03-04");
  ASSERT_TRUE(recompute_invoice_totals(conn, "inv-1"));
  // 10000 - 3000 - 1500 + 2500 = 8000, with advances of 3000 + 1500 = 4500.
  EXPECT_EQ(totals(), "8000/4500");

  exec("UPDATE card_transactions SET amount_cents = 12000 WHERE id = 'p1'");
  ASSERT_TRUE(recompute_invoice_totals(conn, "inv-1"));
  EXPECT_EQ(totals(), "10000/4500");

  // Moving a purchase to another invoice takes it out of this total.
  add_invoice("inv-2", "card-1", "2025-04", "open", 0, "2025-04-10");
  exec("UPDATE card_transactions SET invoice_id = 'inv-2' WHERE id = 'p4'");
  ASSERT_TRUE(recompute_invoice_totals(conn, "inv-1"));
  EXPECT_EQ(totals(), "7500/4500");

  // Credits beyond the purchases leave a negative total.
  exec("DELETE FROM card_transactions WHERE id = 'p1'");
  ASSERT_TRUE(recompute_invoice_totals(conn, "inv-1"));
  EXPECT_EQ(totals(), "-4500/4500");

  // Takes out p2 and p3, the last rows of this invoice. p4 now belongs to inv-2 and is not
  // touched.
  exec("DELETE FROM card_transactions WHERE invoice_id = 'inv-1'");
  ASSERT_TRUE(recompute_invoice_totals(conn, "inv-1"));
  EXPECT_EQ(totals(), "0/0");
}

TEST_F(InvoiceRulesTest, TotalsKeepTheScheduledPaymentInStep) {
  add_account("acc-1", "Conta");
  // The linked account given last is what the scheduled payment is booked on. The cards in the
  // tests above have none.
  add_card("card-1", "Nubank", 3, 10, "acc-1");
  add_invoice("inv-1", "card-1", "2025-03", "open", 0, "2025-03-10");
  add_purchase("p1", "card-1", "inv-1", 10000, "2025-03-01");
  ASSERT_TRUE(recompute_invoice_totals(conn, "inv-1"));
  EXPECT_EQ(text("SELECT amount_cents || ' ' || status || ' ' || date FROM transactions "
                 "WHERE notes = 'CARD_INVOICE_PAYMENT:inv-1'"),
            "10000 pending 2025-03-10");

  add_purchase("p2", "card-1", "inv-1", 2345, "2025-03-02");
  ASSERT_TRUE(recompute_invoice_totals(conn, "inv-1"));
  // The second recompute must bring the existing payment to 10000 + 2345 = 12345, not put another
  // one beside it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
  EXPECT_EQ(count("SELECT amount_cents FROM transactions"), 12345);

  exec("DELETE FROM card_transactions");
  ASSERT_TRUE(recompute_invoice_totals(conn, "inv-1"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

TEST_F(InvoiceRulesTest, TotalsForUnknownInvoiceDropTheTaggedRows) {
  add_account("acc-1", "Conta");
  // The row is confirmed, not pending, and still goes: for an unknown invoice the tag alone
  // decides.
  add_bank_row("t1", "acc-1", "expense", 5000, "2025-03-10", "CARD_INVOICE_PAYMENT:gone",
               "confirmed");
  ASSERT_TRUE(recompute_invoice_totals(conn, "gone"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

// c1, c2 and c3 count, whatever their account or type, and keep their sign: 4000 + 1000 - 250 =
// 4750. The others fail on status, on spaces around the tag, on letter case, on a longer id or on
// the payment tag. Each of those is worth 9000, so a single one let in would show in the sum.
TEST_F(InvoiceRulesTest, CreditSumCountsOnlyConfirmedExactTags) {
  add_account("acc-1", "Conta");
  add_account("cc-1", "Nubank", "credit_card");
  add_bank_row("c1", "cc-1", "income", 4000, "2025-03-01", "CARD_INVOICE_CREDIT:inv-1");
  add_bank_row("c2", "acc-1", "transfer", 1000, "2025-03-02", "CARD_INVOICE_CREDIT:inv-1");
  add_bank_row("c3", "cc-1", "expense", -250, "2025-03-02", "CARD_INVOICE_CREDIT:inv-1");
  add_bank_row("c4", "cc-1", "income", 9000, "2025-03-03", "CARD_INVOICE_CREDIT:inv-1", "pending");
  add_bank_row("c5", "cc-1", "income", 9000, "2025-03-03", "CARD_INVOICE_CREDIT:inv-1",
               "scheduled");
  add_bank_row("c6", "cc-1", "income", 9000, "2025-03-03", " CARD_INVOICE_CREDIT:inv-1");
  add_bank_row("c7", "cc-1", "income", 9000, "2025-03-03", "CARD_INVOICE_CREDIT:inv-1 ");
  add_bank_row("c8", "cc-1", "income", 9000, "2025-03-03", "card_invoice_credit:inv-1");
  add_bank_row("c9", "cc-1", "income", 9000, "2025-03-03", "CARD_INVOICE_CREDIT:inv-10");
  add_bank_row("c10", "cc-1", "income", 9000, "2025-03-03", "CARD_INVOICE_PAYMENT:inv-1");

  auto sum = sum_invoice_credits(conn, "inv-1");
  ASSERT_TRUE(sum) << sum.error().text;
  EXPECT_EQ(*sum, 4750);
  auto none = sum_invoice_credits(conn, "inv-2");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0);
}

// Cards of the same name share one account: card-1 and card-2 both end up on "old". A match has to
// be of type credit_card and active, or a new account is made.
TEST_F(InvoiceRulesTest, CardAccountIsReusedByNameOrCreated) {
  add_account("old", "Nubank", "credit_card");
  add_account("inactive", "Inter", "credit_card", false);
  add_account("bank", "Itau", "checking");
  add_card("card-1", "Nubank", 3, 10);
  add_card("card-2", "Nubank", 3, 10);
  add_card("card-3", "Inter", 3, 10);
  add_card("card-4", "Itau", 3, 10);

  auto a1 = ensure_card_account(conn, "card-1", "Nubank");
  auto a2 = ensure_card_account(conn, "card-2", "Nubank");
  ASSERT_TRUE(a1 && a2);
  EXPECT_EQ(*a1, "old");
  EXPECT_EQ(*a2, "old");

  // Neither an inactive card account nor a bank account of that name is taken.
  auto a3 = ensure_card_account(conn, "card-3", "Inter");
  auto a4 = ensure_card_account(conn, "card-4", "Itau");
  ASSERT_TRUE(a3 && a4);
  EXPECT_NE(*a3, "inactive");
  EXPECT_NE(*a4, "bank");
  // The timestamp is cut to 16 characters, down to the minute, so the seconds do not matter.
  EXPECT_EQ(
      text("SELECT name || ' ' || type || ' ' || balance_cents || ' ' || color || ' ' || "
           "is_active || ' ' || (created_at = updated_at) || ' ' || substr(created_at, 1, 16) "
           "FROM accounts WHERE id = '" +
           *a3 + "'"),
      "Inter credit_card 0 #a3e635 1 1 2025-03-10T15:00");
  // The subquery puts the cards in id order before group_concat joins them. The text also shows
  // that the account id was written to each card's row, not just returned.
  EXPECT_EQ(text("SELECT group_concat(id || '=' || credit_card_account_id, ',') FROM "
                 "(SELECT * FROM cards ORDER BY id)"),
            "card-1=old,card-2=old,card-3=" + *a3 + ",card-4=" + *a4);

  // A second call finds the account it made.
  auto again = ensure_card_account(conn, "card-3", "Inter");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *a3);
  // One is the inactive account seeded above and the other the one created, so the repeated call
  // added none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE name = 'Inter'"), 2);
}

}  // namespace
}  // namespace morva::cards
