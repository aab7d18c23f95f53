// Balance recomputation and transfer-pair repair on real database files.
#include "commands/transactions/ledger.hpp"

#include <gtest/gtest.h>

#include "ledger_fixture.hpp"

namespace morva::testing {
namespace {

using transactions::recompute_account_balances;
using transactions::repair_transfer_pairs;

// Rows are stored with put(), so no command touches a balance before recompute() runs. Whatever
// balance() reads afterwards was either set by the test itself or derived from the rows.
class RecomputeTest : public LedgerDbTest {
 protected:
  // The ASSERT ends only this helper, not the calling test, so the balance checks after it still
  // run and report. The overflow test calls the function directly because it needs the error.
  void recompute() {
    auto r = recompute_account_balances(conn);
    ASSERT_TRUE(r) << r.error().text;
  }
};

// Worked totals: A loses 1000 by the expense and 500 by the transfer it sends, B keeps its single
// 70, and C gains 500 and loses 40.
TEST_F(RecomputeTest, CountsConfirmedRowsUpToTodayWithTheSignRule) {
  // A: expense yesterday counts, income tomorrow does not.
  put({.id = "a1", .type = "expense", .amount = 1000, .date = "2025-03-09"});
  put({.id = "a2", .type = "income", .amount = 300, .date = "2025-03-11"});
  // B: pending, scheduled and a differently spelled status never count.
  put({.id = "b1", .account = "B", .type = "income", .amount = 70, .date = "2025-03-10"});
  // These three rows take the default date 2025-03-01, which is already past, so status alone
  // keeps them out. Their amounts differ so that a wrong total names the culprit: 72 would mean
  // that b3 was counted.
  put({.id = "b2", .account = "B", .type = "income", .amount = 1, .status = "pending"});
  put({.id = "b3", .account = "B", .type = "income", .amount = 2, .status = "scheduled"});
  put({.id = "b4", .account = "B", .type = "income", .amount = 4, .status = "Confirmed"});
  // A transfer pair of 500 today (A -> C) and a one-sided transfer in C.
  put({.id = "p1",
       .account = "A",
       .type = "transfer",
       .amount = 500,
       .date = "2025-03-10",
       .destination = "C",
       .link = "L1",
       .role = "out"});
  // The receiving row carries its own amount, and that is what credits C. If p1 also credited its
  // destination, the 500 would count twice and C would end at 960.
  put({.id = "L1__in",
       .account = "C",
       .type = "transfer",
       .amount = 500,
       .date = "2025-03-10",
       .destination = "A",
       .link = "L1",
       .role = "in"});
  // With neither role nor destination, a transfer counts as money leaving the account.
  put({.id = "c1", .account = "C", .type = "transfer", .amount = 40, .date = "2025-03-01"});
  recompute();
  EXPECT_EQ(balance("A"), -1500);
  EXPECT_EQ(balance("B"), 70);
  EXPECT_EQ(balance("C"), 460);
}

TEST_F(RecomputeTest, AccountWithoutRowsEndsAtZeroAndEveryAccountIsStamped) {
  // No row backs the 777, so it must give way to zero. An update that visited only accounts with
  // rows would leave both this value and the old stamp behind.
  exec("UPDATE accounts SET balance_cents = 777, updated_at = 'old'");
  recompute();
  EXPECT_EQ(balance("A"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE updated_at = 'old'"), 0);
  // The pattern leaves the seconds open. Comparing with the size of the whole table also covers
  // accounts other than A, B and C.
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE updated_at LIKE '2025-03-10T15:00:%'"),
            count("SELECT COUNT(*) FROM accounts"));
}

TEST_F(RecomputeTest, OpeningBalanceRowsKeepTheOpeningValue) {
  // The stored balance equals the row below. Adding rows on top of the stored value would give
  // 24690, while summing from zero gives 12345 again.
  exec("UPDATE accounts SET balance_cents = 12345 WHERE id = 'A'");
  put({.id = "o1",
       .type = "income",
       .amount = 12345,
       .date = "2025-03-10",
       .description = "Saldo anterior"});
  // The same description on an expense still subtracts: the sign follows the type, not the text.
  put({.id = "o2",
       .account = "B",
       .type = "expense",
       .amount = 250,
       .date = "2025-03-10",
       .description = "Saldo anterior"});
  recompute();
  EXPECT_EQ(balance("A"), 12345);
  EXPECT_EQ(balance("B"), -250);
}

// Row dates are plain local days, so the cut-off must be a local day too. At UTC-3 the first
// instant is 22:30 on the 10th, which leaves x2 out. The second is 00:30 on the 11th, so 5 + 50 =
// 55.
TEST_F(RecomputeTest, TodayIsTheClocksLocalDate) {
  // 01:30 UTC on the 11th is still the 10th in Sao Paulo.
  clock::set_start(*clock::parse_rfc3339("2025-03-11T01:30:00Z"));
  put({.id = "x1", .type = "income", .amount = 5, .date = "2025-03-10"});
  put({.id = "x2", .type = "income", .amount = 50, .date = "2025-03-11"});
  recompute();
  EXPECT_EQ(balance("A"), 5);
  clock::set_start(*clock::parse_rfc3339("2025-03-11T03:30:00Z"));
  recompute();
  EXPECT_EQ(balance("A"), 55);
}

TEST_F(RecomputeTest, FailureLeavesEveryBalanceUnchanged) {
  exec("UPDATE accounts SET balance_cents = 11, updated_at = 'before'");
  // Taken alone, A would come out as 5. Finding 11 there afterwards shows that trouble in B also
  // holds back accounts that could have been computed.
  put({.id = "ok", .account = "A", .type = "income", .amount = 5});
  put({.id = "big1", .account = "B", .type = "income", .amount = INT64_MAX});
  put({.id = "big2", .account = "B", .type = "income", .amount = INT64_MAX});
  auto r = recompute_account_balances(conn);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "integer overflow");
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE balance_cents = 11 AND "
                  "updated_at = 'before'"),
            count("SELECT COUNT(*) FROM accounts"));
  // The failed call has to end the transaction it worked in. Left open, it would make the next
  // BEGIN on this connection fail.
  EXPECT_FALSE(conn.in_transaction());
}

TEST_F(RecomputeTest, NestsInsideACallersTransaction) {
  put({.id = "i1", .type = "income", .amount = 900});
  // SQLite refuses a BEGIN inside an open transaction, so the recomputation must cope with one
  // already running and must not commit it. Row i1 was stored earlier and survives the ROLLBACK;
  // only the new balance is lost.
  exec("BEGIN");
  recompute();
  EXPECT_TRUE(conn.in_transaction());
  exec("ROLLBACK");
  EXPECT_EQ(balance("A"), 0);
}

// out() and in() describe two halves that agree: 500 from A to B on 2025-03-05. A test changes
// just the field it is about, and the receiving half is normally expected under the link followed
// by __in.
class RepairTest : public LedgerDbTest {
 protected:
  void repair() {
    auto r = repair_transfer_pairs(conn);
    ASSERT_TRUE(r) << r.error().text;
  }
  // Repairs, then checks that a second run changes no stored value.
  void repair_twice() {
    // The comparison uses dump() because ledger() leaves out the description, category and
    // recurrence columns. A repair that made a fresh link or another mirror on each run would be
    // caught here.
    repair();
    auto first = dump("transactions");
    repair();
    EXPECT_EQ(dump("transactions"), first);
  }
  // Designated initializers must follow the field order of LedgerRow, so reordering that struct
  // breaks these builders. A link of nullopt is stored as NULL, which is not the same row as one
  // with an empty link.
  static LedgerRow out(const std::string& id, std::optional<std::string> link,
                       const std::string& from = "A", const std::string& to = "B") {
    return {.id = id,
            .account = from,
            .type = "transfer",
            .amount = 500,
            .date = "2025-03-05",
            .destination = to,
            .link = std::move(link),
            .role = "out"};
  }
  // The creation time is a parameter because age decides which of several duplicate receiving rows
  // survives.
  static LedgerRow in(const std::string& id, std::optional<std::string> link,
                      const std::string& created = "2025-03-01T10:00:00+00:00") {
    return {.id = id,
            .account = "B",
            .type = "transfer",
            .amount = 500,
            .date = "2025-03-05",
            .destination = "A",
            .link = std::move(link),
            .role = "in",
            .created_at = created};
  }
};

TEST_F(RepairTest, SendingRowWithoutLinkGetsAMirroredReceivingRow) {
  auto s = out("s1", std::nullopt);
  s.role = std::nullopt;  // a NULL role counts as sending
  s.status = "pending";
  // The receiving side gets the credit tag with the same invoice id, while the sending row keeps
  // its payment tag.
  s.notes = "CARD_INVOICE_PAYMENT:inv-9";
  s.created_at = "2025-02-02T08:00:00+00:00";
  s.recurrence_group = "g1";
  s.recurrence_current = 3;
  put(s);
  repair_twice();
  // The repair generates the link, so the test reads it back and builds the expected receiving id
  // from it. The length check is an ASSERT because everything below depends on that value.
  auto link = text("SELECT transfer_link_id FROM transactions WHERE id = 's1'");
  ASSERT_EQ(link.size(), 36u);
  EXPECT_EQ(text("SELECT transfer_role FROM transactions WHERE id = 's1'"), "out");
  // ledger() sorts by id, so this order relies on the generated link sorting before s1, as
  // hexadecimal digits do.
  EXPECT_EQ(ledger(), (std::vector<std::string>{
                          link + "__in B transfer 500 2025-03-05 pending A " + link +
                              " in CARD_INVOICE_CREDIT:inv-9 2025-02-02T08:00:00+00:00",
                          "s1 A transfer 500 2025-03-05 pending B " + link +
                              " out CARD_INVOICE_PAYMENT:inv-9 2025-02-02T08:00:00+00:00",
                      }));
  // These columns are missing from ledger(), yet the mirror must copy them too.
  EXPECT_EQ(text("SELECT recurrence_group_id || '/' || recurrence_current || '/' || "
                 "description || '/' || category FROM transactions WHERE id = '" +
                 link + "__in'"),
            "g1/3/Linha/cat-other");
}

TEST_F(RepairTest, CasesTable) {
  struct Case {
    const char* name;
    std::vector<LedgerRow> rows;
    std::vector<std::string> expected;  // ledger() after the repair
  };
  const std::string t0 = "2025-03-01T10:00:00+00:00";
  // Amount, date and status all disagree with the sending row. The sending row is the one
  // believed, so the 9 becomes 500 again.
  auto edited = in("L1__in", "L1");
  edited.amount = 9;
  edited.date = "2025-01-01";
  edited.status = "pending";
  // Only the id and the creation time of this row outlast the takeover; account, type, amount and
  // date come from the sending row.
  auto holder = LedgerRow{.id = "L1__in",
                          .account = "C",
                          .type = "expense",
                          .amount = 7,
                          .created_at = "2024-12-31T00:00:00+00:00"};
  auto self_held = out("L1__in", "L1");
  auto other_in = in("L2__in", "L9");
  // An unlinked receiving row goes when the table also holds a sending row, and stays when it is
  // alone. The surviving duplicate keeps its id and creation time, so d3 is not renamed to L1__in.
  // The double space expected for s2 is its empty destination, since ledger() prints a dash only
  // for NULL.
  const std::vector<Case> cases = {
      {"healthy pair stays",
       {out("s1", "L1"), in("L1__in", "L1")},
       {"L1__in B transfer 500 2025-03-05 confirmed A L1 in - " + t0,
        "s1 A transfer 500 2025-03-05 confirmed B L1 out - " + t0}},
      {"edited receiving row is set back",
       {out("s1", "L1"), edited},
       {"L1__in B transfer 500 2025-03-05 confirmed A L1 in - " + t0,
        "s1 A transfer 500 2025-03-05 confirmed B L1 out - " + t0}},
      {"missing receiving row is inserted",
       {out("s1", "L1")},
       {"L1__in B transfer 500 2025-03-05 confirmed A L1 in - " + t0,
        "s1 A transfer 500 2025-03-05 confirmed B L1 out - " + t0}},
      {"orphan receiving rows go, the unknown link stays",
       {out("s1", "L1"), in("L1__in", "L1"), in("o1", std::nullopt), in("o2", ""), in("o3", "L7")},
       {"L1__in B transfer 500 2025-03-05 confirmed A L1 in - " + t0,
        "o3 B transfer 500 2025-03-05 confirmed A L7 in - " + t0,
        "s1 A transfer 500 2025-03-05 confirmed B L1 out - " + t0}},
      {"unlinked receiving rows stay when nothing is sent",
       {in("o1", std::nullopt)},
       {"o1 B transfer 500 2025-03-05 confirmed A - in - " + t0}},
      {"duplicates: the link's own id wins even when newer",
       {out("s1", "L1"), in("d1", "L1", "2025-01-01T00:00:00+00:00"),
        in("L1__in", "L1", "2025-03-09T00:00:00+00:00"),
        in("d0", "L1", "2025-01-01T00:00:00+00:00")},
       {"L1__in B transfer 500 2025-03-05 confirmed A L1 in - 2025-03-09T00:00:00+00:00",
        "s1 A transfer 500 2025-03-05 confirmed B L1 out - " + t0}},
      {"duplicates without the link's id: the oldest, then the smallest id, stays",
       {out("s1", "L1"), in("d2", "L1", "2025-02-01T00:00:00+00:00"),
        in("d1", "L1", "2025-02-01T00:00:00+00:00"), in("d3", "L1", "2025-01-01T00:00:01+00:00")},
       {"d3 B transfer 500 2025-03-05 confirmed A L1 in - 2025-01-01T00:00:01+00:00",
        "s1 A transfer 500 2025-03-05 confirmed B L1 out - " + t0}},
      {"a plain row holding the receiving id is taken over as the receiving row",
       {out("s1", "L1"), holder},
       {"L1__in B transfer 500 2025-03-05 confirmed A L1 in - 2024-12-31T00:00:00+00:00",
        "s1 A transfer 500 2025-03-05 confirmed B L1 out - " + t0}},
      {"a receiving row of another link holding the id is taken over as the receiving row",
       {out("s2", "L2"), other_in},
       {"L2__in B transfer 500 2025-03-05 confirmed A L2 in - " + t0,
        "s2 A transfer 500 2025-03-05 confirmed B L2 out - " + t0}},
      {"transfers to their own account or nowhere are left alone",
       {out("s1", std::nullopt, "A", "A"),
        LedgerRow{.id = "s2", .type = "transfer", .destination = ""},
        LedgerRow{.id = "s3", .type = "transfer"}},
       {"s1 A transfer 500 2025-03-05 confirmed A - out - " + t0,
        "s2 A transfer 1000 2025-03-01 confirmed  - - - " + t0,
        "s3 A transfer 1000 2025-03-01 confirmed - - - - " + t0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM transactions");
    for (const auto& r : c.rows) put(r);
    repair_twice();
    EXPECT_EQ(ledger(), c.expected);
  }
  // A sending row that itself holds its link's receiving id: the mirror gets
  // an id of its own instead of stopping the repair.
  exec("DELETE FROM transactions");
  // The mirror's id is generated here and cannot be spelled out in the table, so counts are used.
  // The length of 36 tells it from L1__in, which has six characters.
  put(self_held);
  repair_twice();
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE transfer_link_id = 'L1' AND "
                  "transfer_role = 'in' AND account_id = 'B' AND length(id) = 36"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
}

TEST_F(RepairTest, TwoSendingRowsOfOneLinkKeepOneReceivingRow) {
  auto a = out("s1", "L1");
  auto b = out("s2", "L1");
  // Both rows share date and creation time, so s2 is the later one by id and by insertion. Running
  // the repair twice also shows that the mirror does not swing between 500 and 800.
  b.amount = 800;
  put(a);
  put(b);
  repair_twice();
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE transfer_role = 'in'"), 1);
  // The later sending row is the one mirrored.
  EXPECT_EQ(count("SELECT amount_cents FROM transactions WHERE id = 'L1__in'"), 800);
}

TEST_F(RepairTest, FailureChangesNothing) {
  // One row needs a link and a mirror, the other needs deleting, so there is work on both sides of
  // the failure. RAISE(ABORT) undoes only the statement that hit it; the repair itself must roll
  // back the rest.
  put(out("s1", std::nullopt));
  put(in("o1", std::nullopt));
  auto before = dump("transactions");
  exec(
      "CREATE TEMP TRIGGER no_delete BEFORE DELETE ON transactions "
      "BEGIN SELECT RAISE(ABORT, 'apagar bloqueado'); END");
  auto r = repair_transfer_pairs(conn);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "apagar bloqueado");
  EXPECT_EQ(dump("transactions"), before);
  EXPECT_FALSE(conn.in_transaction());
}

TEST_F(RepairTest, NestsInsideACallersTransaction) {
  put(out("s1", "L1"));
  exec("BEGIN");
  repair();
  EXPECT_TRUE(conn.in_transaction());
  // The mirror is already visible inside the caller's transaction, and the ROLLBACK takes it away
  // again.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
  exec("ROLLBACK");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
}

TEST_F(RepairTest, UnreadableSendingRowEndsTheRepair) {
  // SQLite keeps text that is not a number as text even in an integer column. Skipping the row or
  // reading it as zero would hide the damage, so the repair must stop with an error.
  exec(
      "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
      "date, created_at, transfer_destination_account_id) "
      "VALUES ('s1', 'A', 'transfer', 'muito', 'x', 'c', '2025-03-01', 't', 'B')");
  auto r = repair_transfer_pairs(conn);
  ASSERT_FALSE(r);
  // rfind with position 0 is a prefix test: the message may go on after the column name.
  EXPECT_EQ(r.error().text.rfind("Invalid column type Text at index: 3, name: amount_cents", 0), 0u)
      << r.error().text;
}

}  // namespace
}  // namespace morva::testing
