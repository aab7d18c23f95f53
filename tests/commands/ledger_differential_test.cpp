// The fast repair and recomputation against a plain row-by-row rendering of
// the same rules, on randomized ledgers full of broken pairs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <random>

#include "command_calls.hpp"
#include "commands/transactions/ledger.hpp"
#include "commands/transactions/queries.hpp"
#include "commands/transactions/rules.hpp"
#include "db/schema.hpp"
#include "dispatch/app_state.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"
#include "table_rows.hpp"

namespace morva::testing {
namespace {

using db::Connection;

// Runs body in one unit of work, rolled back when it fails.
template <class F>
Result<void> in_unit(Connection& c, F body) {
  MORVA_CHECK(c.batch("BEGIN"));
  auto r = body();
  // The body's own error is what the caller gets; the result of the rollback is dropped so it
  // cannot hide it. A failed run thus leaves the rows as they were, and the tests compare rows
  // after failures too.
  if (!r) {
    (void)c.batch("ROLLBACK");
    return r;
  }
  // A commit that fails is reported as the failure of the whole run.
  return c.batch("COMMIT");
}

// Row by row, in storage order, each statement on its own, the whole run in
// one unit; a row already holding the receiving id is taken over unless it is
// a sending row, whose mirror then gets a new id.
Result<void> reference_repair(Connection& c, const std::function<std::string()>& new_id) {
  return in_unit(c, [&]() -> Result<void> {
    // All sending rows are read before the first write, so mirrors written by the loop are not
    // visited. A sending row is a transfer with role out or none and a destination that is set and
    // is not its own account. Storage order matters: it decides which row draws the next new id
    // and which of several senders on one link writes last.
    auto outs = MORVA_TRY(c.query_all(
        "SELECT id, account_id, transfer_destination_account_id, amount_cents, date, "
        "description, category, created_at, notes, recurrence_type, recurrence_interval, "
        "recurrence_count, recurrence_current, recurrence_group_id, status, transfer_link_id "
        "FROM transactions WHERE type = 'transfer' AND COALESCE(transfer_role, 'out') = 'out' "
        "AND transfer_destination_account_id IS NOT NULL AND transfer_destination_account_id <> "
        "'' AND transfer_destination_account_id <> account_id ORDER BY rowid",
        transactions::map_transfer_out_leg_row));
    for (const auto& s : outs) {
      std::string link =
          transactions::has_link(s.transfer_link_id) ? *s.transfer_link_id : new_id();
      // The receiving id is derived from the link: a row without a link that draws new-1 gets a
      // mirror called new-1__in.
      std::string r = link + "__in";
      // Written even when nothing differs, which also turns a missing role into an explicit 'out'
      // and stores a link that was just drawn.
      MORVA_CHECK(c.execute(
          "UPDATE transactions SET transfer_link_id = ?1, transfer_role = 'out' WHERE id = ?2",
          link, s.id));
      // The mirror's notes are not always a plain copy. As the exact pairs in generate() show, a
      // CARD_INVOICE_PAYMENT tag on the sending side becomes CARD_INVOICE_CREDIT on the receiving
      // side.
      auto notes = transactions::receiving_notes(s.notes);
      // Looks for a receiving row already on this link: the one with the derived id first, then
      // the oldest, then the smallest id. Two senders sharing a link find the same row, so the
      // later one in storage order overwrites what the earlier one wrote.
      auto p = c.query_one(
          "SELECT id FROM transactions WHERE transfer_link_id = ?1 AND id <> ?2 AND type = "
          "'transfer' AND transfer_role = 'in' ORDER BY CASE WHEN id = ?3 THEN 0 ELSE 1 END, "
          "created_at ASC, id ASC LIMIT 1",
          [](const db::Row& row) { return row.text(0); }, link, s.id, r);
      // Rewrites every mirrored field but leaves id and created_at alone. That is why a pair whose
      // stamps differ still counts as exact. A sender without a status leaves the target's status
      // in place.
      auto update = [&](const std::string& target) {
        return c.execute(
            "UPDATE transactions SET account_id = ?1, type = 'transfer', amount_cents = ?2, "
            "description = ?3, category = ?4, date = ?5, notes = ?6, "
            "transfer_destination_account_id = ?7, transfer_link_id = ?8, transfer_role = 'in', "
            "recurrence_type = ?9, recurrence_interval = ?10, recurrence_count = ?11, "
            "recurrence_current = ?12, recurrence_group_id = ?13, status = COALESCE(?14, "
            "status) WHERE id = ?15",
            s.transfer_destination_account_id, s.amount_cents, s.description, s.category, s.date,
            notes, s.account_id, link, s.recurrence_type, s.recurrence_interval, s.recurrence_count,
            s.recurrence_current, s.recurrence_group_id, s.status, target);
      };
      // An existing receiving row is brought into line under its own id, even when that is not the
      // derived one. Without a match the mirror still has to be created.
      if (p) {
        MORVA_CHECK(update(*p));
        continue;
      }
      // A new mirror takes the sender's created_at, unlike an updated one, and becomes confirmed
      // if the sender has no status.
      auto insert = [&](const std::string& id) {
        return c.execute(
            "INSERT INTO transactions (id, account_id, type, amount_cents, description, "
            "category, date, notes, created_at, recurrence_type, recurrence_interval, "
            "recurrence_count, recurrence_current, recurrence_group_id, status, "
            "transfer_destination_account_id, transfer_link_id, transfer_role) VALUES "
            "(?1,?2,'transfer',?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,COALESCE(?14,'confirmed'),"
            "?15,?16,'in')",
            id, s.transfer_destination_account_id, s.amount_cents, s.description, s.category,
            s.date, notes, s.created_at, s.recurrence_type, s.recurrence_interval,
            s.recurrence_count, s.recurrence_current, s.recurrence_group_id, s.status, s.account_id,
            link);
      };
      auto first = insert(r);
      if (first) continue;
      // Only a clash on the id has a way out. Any other error, such as a receiving account that
      // does not exist, ends the run and undoes all its earlier changes.
      if (first.error().sqlite_extended != SQLITE_CONSTRAINT_PRIMARYKEY) return fail(first.error());
      // Asks whether the row holding the derived id is itself a sending row, by the same
      // conditions as the first query. Overwriting a sender with a mirror would destroy a
      // transfer.
      auto sending = MORVA_TRY(c.query_one(
          "SELECT type = 'transfer' AND COALESCE(transfer_role, 'out') = 'out' AND "
          "transfer_destination_account_id IS NOT NULL AND transfer_destination_account_id <> '' "
          "AND transfer_destination_account_id <> account_id FROM transactions WHERE id = ?1",
          [](const db::Row& row) { return row.i64(0) != 0; }, r));
      // Kind 6 in generate() gets here: a sending row with id L3__in and link L3 holds the id its
      // own mirror would need, so the mirror gets a drawn id. A plain expense under L3__in would
      // be turned into the mirror instead.
      if (sending)
        MORVA_CHECK(insert(new_id()));
      else
        MORVA_CHECK(update(r));
    }
    // Receiving rows without a link are removed only if the ledger has at least one sending row;
    // without any, the strays stay. The fast repair has to match this too.
    if (!outs.empty())
      MORVA_CHECK(
          c.execute("DELETE FROM transactions WHERE type = 'transfer' AND transfer_role = 'in' AND "
                    "(transfer_link_id IS NULL OR transfer_link_id = '')"));
    // Leaves one receiving row per link, chosen in the same order of preference as the lookup in
    // the loop, so the row that was just brought into line survives and its duplicates go. This
    // step runs even when there are no sending rows.
    MORVA_CHECK(c.execute(
        "DELETE FROM transactions WHERE rowid IN (SELECT rowid FROM (SELECT rowid, ROW_NUMBER() "
        "OVER (PARTITION BY transfer_link_id ORDER BY CASE WHEN id = transfer_link_id || '__in' "
        "THEN 0 ELSE 1 END, created_at ASC, id ASC) AS rn FROM transactions WHERE type = "
        "'transfer' AND transfer_role = 'in' AND transfer_link_id IS NOT NULL AND "
        "transfer_link_id <> '') WHERE rn > 1)"));
    return {};
  });
}

// Zero, one sum query, one update per account with counted rows.
Result<void> reference_recompute(Connection& c) {
  return in_unit(c, [&]() -> Result<void> {
    std::string now = clock::now_rfc3339();
    // Every account starts from zero, because the sum query returns nothing for an account without
    // counted rows and an old balance would otherwise remain.
    MORVA_CHECK(c.execute("UPDATE accounts SET balance_cents = 0, updated_at = ?1", now));
    // Only confirmed rows dated up to today count. Income and the receiving side of a transfer
    // add; everything else subtracts, including a transfer with no role. A transfer of 500 from A
    // to B therefore gives -500 on A and +500 on B.
    auto sums = MORVA_TRY(c.query_all(
        "SELECT account_id, SUM(CASE WHEN type = 'income' THEN amount_cents WHEN type = "
        "'expense' THEN -amount_cents WHEN type = 'transfer' AND transfer_role = 'in' THEN "
        "amount_cents ELSE -amount_cents END) AS delta FROM transactions WHERE date <= ?1 AND "
        "status = 'confirmed' GROUP BY account_id",
        [](const db::Row& row) {
          return std::pair{row.text(0), row.i64(1)};
        },
        clock::today()));
    for (const auto& [account, delta] : sums)
      MORVA_CHECK(c.execute("UPDATE accounts SET balance_cents = ?1, updated_at = ?2 WHERE id = ?3",
                            delta, now, account));
    return {};
  });
}

// Deterministic ids, the same sequence for both runs.
struct Counter {
  // Raised before use, so the first id is new-1. The tests pass the counter by std::ref, so the
  // count carries on into a second repair and no id is handed out twice on one ledger.
  int n = 0;
  std::string operator()() { return "new-" + std::to_string(++n); }
};

// A ledger of sound and broken pairs, plain rows and oddities, from a seed.
void generate(Connection& c, unsigned seed, int link_pool = 12) {
  // The engine's sequence is fixed by the C++ standard, and the plain remainder in pick() avoids
  // library distributions, whose results may vary. Each call to pick() moves the sequence on, so
  // adding or removing one changes every ledger from there on.
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const char* accounts[] = {"A", "B", "C", "D"};
  for (auto a : accounts)
    ASSERT_TRUE(
        c.execute("INSERT INTO accounts (id, name, type, created_at, updated_at) VALUES "
                  "(?1, ?1, 'checking', 't', 't')",
                  std::string(a)));
  // Confirmed appears twice, so about half the rows can count towards a balance.
  const char* statuses[] = {"confirmed", "confirmed", "pending", "scheduled"};
  // The fixture's today is 2025-03-10, so these are yesterday, today, tomorrow and a month end
  // well in the past. Rows dated tomorrow must stay out of the balances.
  const char* dates[] = {"2025-03-09", "2025-03-10", "2025-03-11", "2025-01-31"};
  // The second and third stamps are equal on purpose: receiving rows that tie on created_at must
  // then be ordered by id.
  const char* stamps[] = {"2025-01-01T00:00:00+00:00", "2025-01-02T00:00:00+00:00",
                          "2025-01-02T00:00:00+00:00", "2025-02-01T00:00:00.5+00:00"};
  int next = 0;
  // Inserts one row and skips it silently when the id is taken. If kind 3 draws link L5 twice, the
  // second L5__in is dropped and two sending rows share one receiving row.
  auto row = [&](std::string id, const std::string& account, const std::string& type,
                 std::optional<std::string> dest, std::optional<std::string> link,
                 std::optional<std::string> role, int64_t amount) {
    std::optional<std::string> notes;
    // One row in four has notes, half of them an invoice payment tag for inv0 to inv8, so that the
    // change of tag on the mirror is exercised.
    if (pick(4) == 0) notes = pick(2) ? "CARD_INVOICE_PAYMENT:inv" + std::to_string(pick(9)) : "n";
    std::optional<std::string> group;
    if (pick(5) == 0) group = "g" + std::to_string(pick(3));
    auto r = c.execute(
        "INSERT OR IGNORE INTO transactions (id, account_id, type, amount_cents, description, "
        "category, "
        "date, notes, created_at, status, transfer_destination_account_id, transfer_link_id, "
        "transfer_role, recurrence_group_id, recurrence_current) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 'cat-other', ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
        id, account, type, amount, "d" + std::to_string(pick(3)), std::string(dates[pick(4)]),
        notes, std::string(stamps[pick(4)]), std::string(statuses[pick(4)]), dest, link, role,
        group, group ? std::optional<int64_t>(pick(4)) : std::nullopt);
    ASSERT_TRUE(r) << r.error().text;
  };
  // Between 10 and 39 items; an item may add two rows, or none.
  int items = 10 + pick(30);
  for (int k = 0; k < items; ++k) {
    // Both accounts are drawn from the same four, so a quarter of the draws name the same account
    // twice. Kinds that need a real transfer replace the destination themselves.
    std::string from = accounts[pick(4)], to = accounts[pick(4)];
    // The pool size sets how often links collide. With 12 links many items share one, while 1000
    // keeps most pairs to themselves.
    std::string link = "L" + std::to_string(pick(link_pool));
    std::string id = "t" + std::to_string(next++);
    int64_t amount = 100 * (1 + pick(5));
    switch (int kind = pick(17); kind) {
      case 0:
      case 1:
        row(id, from, pick(2) ? "income" : "expense", std::nullopt, std::nullopt, std::nullopt,
            amount);
        break;
      case 2:  // sending row, maybe without link or role
        row(id, from, "transfer", to, pick(3) ? std::optional(link) : std::nullopt,
            pick(3) ? std::optional<std::string>("out") : std::nullopt, amount);
        break;
      case 3:  // a sound pair
        row(id, from, "transfer", to, link, "out", amount);
        row(link + "__in", to, "transfer", from, link, "in", amount);
        break;
      case 4:  // receiving row with another id, or a stray one
        // A quarter of these have no usable link, either empty or null, and half are one cent off,
        // so the repair has strays to delete and amounts to correct.
        row(id, to, "transfer", from,
            pick(4) ? std::optional(link)
                    : (pick(2) ? std::optional<std::string>("") : std::nullopt),
            "in", amount + pick(2));
        break;
      case 5:  // receiving id held by another row
        // Without a destination this row can never be a sending row, so a repair that needs its id
        // takes it over, whatever it was before.
        row(link + "__in", from, pick(2) ? "expense" : "transfer", std::nullopt,
            pick(2) ? std::optional("L" + std::to_string(pick(link_pool))) : std::nullopt,
            pick(2) ? std::optional<std::string>("in") : std::nullopt, amount);
        break;
      case 6:  // a sending row that holds its own receiving id
        // The destination must differ from the sender, or the row would not count as sending. When
        // both draws are B, index 1, the expression gives (0 to 2) + 1 + 1 modulo 4, that is C, D
        // or A, never B.
        row(link + "__in", from, "transfer",
            to == from ? std::string(accounts[(pick(3) + 1 + (from[0] - 'A')) % 4]) : to, link,
            "out", amount);
        break;
      case 7:  // transfer to itself or nowhere
        // Neither form is a sending row, so the repair creates no mirror for it and leaves it
        // alone.
        row(id, from, "transfer", pick(2) ? std::optional(from) : std::nullopt, std::nullopt,
            pick(2) ? std::optional<std::string>("out") : std::nullopt, amount);
        break;
      case 8:  // a destination with no account behind it
        // About one item in 51. The link is built from the row's own id, so no other row is on it;
        // the mirror has to be inserted for an account that is missing, which fails the whole run.
        if (pick(3) == 0) row(id, from, "transfer", "ghost", "G" + id, "out", amount);
        break;
      case 9:  // an exact pair, which the repair must leave as it is
      case 10:
      case 11: {  // the same with a receiving id of its own, as invoice payments have
        // Falls back to B for a sender in A and to A for the others, so the transfer always has
        // two different accounts.
        row(id, from, "transfer", to == from ? std::string(from == "A" ? "B" : "A") : to, link,
            "out", amount);
        // Builds the mirror from the row just stored, so both sides agree field by field. The
        // prefix CARD_INVOICE_PAYMENT: is 21 characters long, so substr from 22 keeps what
        // follows: CARD_INVOICE_PAYMENT:inv4 becomes CARD_INVOICE_CREDIT:inv4. The stamp is drawn
        // anew, since created_at is not part of a sound pair. Kind 11 names the mirror after the
        // sender, t7x for t7, instead of after the link.
        auto r = c.execute(
            "INSERT OR IGNORE INTO transactions (id, account_id, type, amount_cents, description, "
            "category, date, notes, created_at, status, transfer_destination_account_id, "
            "transfer_link_id, transfer_role, recurrence_group_id, recurrence_current) "
            "SELECT CASE WHEN ?3 THEN id || 'x' ELSE transfer_link_id || '__in' END, "
            "transfer_destination_account_id, 'transfer', "
            "amount_cents, description, category, date, CASE WHEN substr(notes, 1, 21) = "
            "'CARD_INVOICE_PAYMENT:' THEN 'CARD_INVOICE_CREDIT:' || substr(notes, 22) ELSE notes "
            "END, ?2, status, account_id, transfer_link_id, 'in', recurrence_group_id, "
            "recurrence_current FROM transactions WHERE id = ?1",
            id, std::string(stamps[pick(4)]), kind == 11);
        ASSERT_TRUE(r) << r.error().text;
        break;
      }
      default:
        // Five kinds in 17 end here. Half get a receiving row under an id that is not the derived
        // one, and the other half must have their mirror created.
        row(id, from, "transfer", to, link, "out", amount);
        if (pick(2)) row(id + "r", to, "transfer", from, link, "in", amount);
        break;
    }
    // A fatal assertion inside the row lambda leaves only that lambda, so the loop has to look at
    // the flag itself. The tests do the same after calling generate().
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Gives each test its own directory for the database files and a clock set to 10 March 2025, on
// which the dates in generate() depend.
class LedgerDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // created.
    char tmpl[] = "/tmp/morva-ledger-diff-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    clock::set_start(*clock::parse_rfc3339("2025-03-10T12:00:00-03:00"));
  }
  void TearDown() override {
    // The clock is shared by the whole process, so it is put back before another test runs.
    clock::reset();
    std::filesystem::remove_all(dir_);
  }
  // Opens a new file under the test's directory and creates the schema. It returns a value, where
  // gtest's ASSERT macros cannot be used, hence EXPECT.
  Connection fresh(const std::string& name) {
    auto c = Connection::open_path((dir_ / name).string());
    EXPECT_TRUE(c);
    EXPECT_TRUE(db::initialize_database(*c));
    // Speed only: these files are thrown away.
    (void)c->batch("PRAGMA synchronous=OFF;");
    return std::move(*c);
  }
  std::filesystem::path dir_;
};

// Gives each account as text such as A=-100, in id order. The updated_at stamps are left out,
// since the two ways of recomputing may write different ones.
std::vector<std::string> balances(Connection& c) {
  return *c.query_all("SELECT id || '=' || balance_cents FROM accounts ORDER BY id",
                      [](const db::Row& r) { return r.text(0); });
}

TEST_F(LedgerDifferential, FastRunsMatchRowByRowRuns) {
  int failures_seen = 0;
  auto fast = fresh("fast.db");
  auto slow = fresh("slow.db");
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The files are reused for every seed. Rows that refer to accounts are deleted before the
    // accounts themselves.
    for (auto* c : {&fast, &slow})
      ASSERT_TRUE(c->batch("DELETE FROM cards; DELETE FROM transactions; DELETE FROM accounts;"));
    generate(fast, seed);
    generate(slow, seed);
    if (HasFatalFailure()) return;
    Counter a, b;
    auto rf = transactions::repair_transfer_pairs_with(fast, std::ref(a));
    auto rs = reference_repair(slow, std::ref(b));
    // Both must succeed or both must fail; on a mismatch the message shows the error of the side
    // that failed.
    ASSERT_EQ(bool(rf), bool(rs)) << (rf ? rs.error().text : rf.error().text);
    if (!rf) {
      ++failures_seen;
      EXPECT_EQ(rf.error().text, rs.error().text);
    }
    // Checked after failures as well: a failed repair has to leave its file exactly as it found
    // it.
    ASSERT_EQ(rows_sorted(fast, "transactions"), rows_sorted(slow, "transactions"));
    if (rf) {
      // A second run finds nothing to do.
      auto before = rows_sorted(fast, "transactions");
      // Uses the same counter as the first run, so if this run did draw an id it would be a new
      // one and the comparison below would show the added change.
      ASSERT_TRUE(transactions::repair_transfer_pairs_with(fast, std::ref(a)));
      ASSERT_EQ(rows_sorted(fast, "transactions"), before);
    }
    // Runs whether or not the repair succeeded, so balances are compared on broken ledgers too.
    ASSERT_TRUE(transactions::recompute_account_balances(fast));
    ASSERT_TRUE(reference_recompute(slow));
    ASSERT_EQ(balances(fast), balances(slow));
  }
  // The generator must also reach the failing path (a missing receiving account).
  EXPECT_GT(failures_seen, 0);
}

// One small change to a repaired ledger, the same on both files; most leave
// the ledger sound or break it in a single field, kind or row.
void perturb(Connection& c, unsigned seed) {
  // Seeded differently from generate(), so the choice of change does not simply repeat the draws
  // that built the ledger. Both files get the same seed and so the same change.
  std::mt19937 rng(seed * 7919u);
  const int offset = int(rng() % 5);
  // Picks one of the first five receiving rows by id, an order both files share. On a ledger with
  // fewer rows than the offset needs, the update matches nothing and the ledger stays as it was.
  auto in_row = [&](const std::string& set) {
    return "UPDATE transactions SET " + set +
           " WHERE rowid = (SELECT rowid FROM transactions WHERE type = 'transfer' AND "
           "transfer_role = 'in' ORDER BY id LIMIT 1 OFFSET " +
           std::to_string(offset) + ")";
  };
  // The same selection among the sending rows. Rows whose role was cleared are not found here, but
  // the ledger has just been repaired, so its senders carry 'out'.
  auto out_row = [&](const std::string& set) {
    return "UPDATE transactions SET " + set +
           " WHERE rowid = (SELECT rowid FROM transactions WHERE type = 'transfer' AND "
           "transfer_role = 'out' ORDER BY id LIMIT 1 OFFSET " +
           std::to_string(offset) + ")";
  };
  // Each entry is one statement, applied at random. They go through the mirrored fields, the
  // links, the roles and the stored kinds one at a time, so a check that overlooks one of them
  // calls a broken ledger sound and fails the test.
  const std::vector<std::string> changes = {
      "",  // left sound
      "",
      in_row("amount_cents = amount_cents + 1"),
      in_row("description = description || 'x'"),
      in_row("date = '2025-03-12'"),
      in_row("notes = CASE WHEN notes IS NULL THEN 'n' ELSE NULL END"),
      in_row("status = CASE status WHEN 'confirmed' THEN 'pending' ELSE 'confirmed' END"),
      in_row("recurrence_current = COALESCE(recurrence_current, 0) + 1"),
      in_row("recurrence_type = NULL"),
      in_row("account_id = 'D'"),
      in_row("transfer_destination_account_id = 'D'"),
      in_row("description = CAST(description AS BLOB)"),  // same bytes, another kind
      in_row("transfer_role = CAST('in' AS BLOB)"),
      in_row("transfer_link_id = NULL"),
      in_row("id = id || '-moved'"),
      out_row("transfer_role = NULL"),
      out_row("transfer_link_id = NULL"),
      out_row("transfer_link_id = ''"),
      out_row("status = 'pending'"),
      out_row("notes = 'CARD_INVOICE_PAYMENT:inv1'"),
      out_row("transfer_destination_account_id = account_id"),
      out_row("amount_cents = amount_cents * 2"),
      out_row("description = CAST(x'41c328' AS TEXT)"),  // not UTF-8
      out_row("recurrence_interval = '2'"),
      // A second receiving row for a link, and a stray one without a link.
      "INSERT OR IGNORE INTO transactions (id, account_id, type, amount_cents, description, "
      "category, date, notes, created_at, status, transfer_destination_account_id, "
      "transfer_link_id, transfer_role) SELECT id || '-copy', account_id, type, amount_cents, "
      "description, category, date, notes, created_at, status, transfer_destination_account_id, "
      "transfer_link_id, 'in' FROM transactions WHERE type = 'transfer' AND transfer_role = 'in' "
      "ORDER BY id LIMIT 1",
      "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
      "date, created_at, status, transfer_link_id, transfer_role) VALUES ('stray', 'A', "
      "'transfer', 5, 's', 'cat-other', '2025-03-09', '2025-01-01T00:00:00+00:00', 'confirmed', "
      "NULL, 'in')",
      "DELETE FROM transactions WHERE rowid = (SELECT rowid FROM transactions WHERE type = "
      "'transfer' AND transfer_role = 'in' ORDER BY id LIMIT 1)",
  };
  const std::string& sql = changes[rng() % changes.size()];
  if (!sql.empty()) {
    auto r = c.batch(sql);
    ASSERT_TRUE(r) << r.error().text;
  }
}

// Repaired ledgers, then one small change: the check that lets the repair
// skip its writes says so only when a row-by-row pass changes nothing, and the
// repair ends exactly as that pass does either way.
TEST_F(LedgerDifferential, NothingToDoOnlyWhenRowByRowChangesNothing) {
  int quiet_seen = 0, busy_seen = 0;
  auto fast = fresh("fast.db");
  auto slow = fresh("slow.db");
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (auto* c : {&fast, &slow})
      ASSERT_TRUE(c->batch("DELETE FROM cards; DELETE FROM transactions; DELETE FROM accounts;"));
    // Few shared links, so most repaired ledgers are sound as they stand.
    generate(fast, seed, 1000);
    generate(slow, seed, 1000);
    if (HasFatalFailure()) return;
    Counter a, b;
    // Both files are first repaired with the plain version, so the starting ledger does not depend
    // on the fast code being tested.
    auto ra = reference_repair(fast, std::ref(a));
    auto rb = reference_repair(slow, std::ref(b));
    // A ledger with a transfer to the missing account fails here on both sides and stays as
    // generated. It still goes through the change and the comparison.
    ASSERT_EQ(bool(ra), bool(rb));
    perturb(fast, seed);
    perturb(slow, seed);
    if (HasFatalFailure()) return;
    // Confirms that both files start from the same rows, so that any later difference comes from
    // the repairs.
    ASSERT_EQ(rows_sorted(fast, "transactions"), rows_sorted(slow, "transactions"));

    // Asked before the repair, whose writes would change the answer.
    auto quiet = transactions::transfer_pairs_need_no_repair(fast);
    ASSERT_TRUE(quiet) << quiet.error().text;
    const auto before = rows_sorted(slow, "transactions");
    auto rf = transactions::repair_transfer_pairs_with(fast, std::ref(a));
    auto rs = reference_repair(slow, std::ref(b));
    ASSERT_EQ(bool(rf), bool(rs)) << (rf ? rs.error().text : rf.error().text);
    if (!rf) {
      EXPECT_EQ(rf.error().text, rs.error().text);
    }
    const auto after = rows_sorted(slow, "transactions");
    ASSERT_EQ(rows_sorted(fast, "transactions"), after);
    // The check is held to one direction: if it reports nothing to do, the plain pass must succeed
    // and change no row. Reporting work where there is none costs only time, so that case passes
    // and is counted on neither side.
    if (*quiet) {
      ASSERT_TRUE(rs);
      ASSERT_EQ(after, before) << "the check saw nothing to do, the plain pass changed rows";
      ++quiet_seen;
    } else if (rs && after != before) {
      ++busy_seen;
    }
  }
  // Both sides of the check are reached often.
  EXPECT_GT(quiet_seen, 30);
  EXPECT_GT(busy_seen, 30);
}

// The check reads the transfer-pair index; a file without it (its creation
// failed) still gets the full repair.
TEST_F(LedgerDifferential, WithoutThePairIndexTheFullPassRuns) {
  auto fast = fresh("fast.db");
  auto slow = fresh("slow.db");
  // Dropped only in the file the fast repair uses; the reference needs no index.
  ASSERT_TRUE(fast.batch("DROP INDEX idx_transactions_transfer_pairs"));
  for (unsigned seed : {3u, 17u, 41u}) {
    for (auto* c : {&fast, &slow})
      ASSERT_TRUE(c->batch("DELETE FROM cards; DELETE FROM transactions; DELETE FROM accounts;"));
    generate(fast, seed);
    generate(slow, seed);
    if (HasFatalFailure()) return;
    // The result itself is a failure here, not a successful answer of false. The repair must treat
    // that as not knowing and do the full work, which the comparison with the reference shows.
    EXPECT_FALSE(transactions::transfer_pairs_need_no_repair(fast));
    Counter a, b;
    auto rf = transactions::repair_transfer_pairs_with(fast, std::ref(a));
    auto rs = reference_repair(slow, std::ref(b));
    ASSERT_EQ(bool(rf), bool(rs));
    ASSERT_EQ(rows_sorted(fast, "transactions"), rows_sorted(slow, "transactions"));
  }
}

// A ledger whose sending row holds text that is not UTF-8 fails the repair
// with the row reader's text, however sound its pair looks.
TEST_F(LedgerDifferential, TextThatIsNotUtf8FailsLikeRowByRow) {
  auto fast = fresh("fast.db");
  auto slow = fresh("slow.db");
  for (auto* c : {&fast, &slow}) {
    // The bytes are the letter A, then c3, which opens a two-byte UTF-8 sequence, then 28, which
    // cannot continue it. Both sides hold the same bytes, so the pair looks sound to a comparison
    // in SQL and only reading the text reveals the problem.
    ASSERT_TRUE(c->batch(
        "INSERT INTO accounts (id, name, type, created_at, updated_at) VALUES "
        "('A', 'A', 'checking', 't', 't'), ('B', 'B', 'checking', 't', 't');"
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
        "date, created_at, status, transfer_destination_account_id, transfer_link_id, "
        "transfer_role) VALUES ('s', 'A', 'transfer', 5, CAST(x'41c328' AS TEXT), 'cat-other', "
        "'2025-03-09', '2025-01-01T00:00:00+00:00', 'confirmed', 'B', 'L', 'out'), "
        "('L__in', 'B', 'transfer', 5, CAST(x'41c328' AS TEXT), 'cat-other', '2025-03-09', "
        "'2025-01-01T00:00:00+00:00', 'confirmed', 'A', 'L', 'in');"));
  }
  Counter a, b;
  auto rf = transactions::repair_transfer_pairs_with(fast, std::ref(a));
  auto rs = reference_repair(slow, std::ref(b));
  ASSERT_FALSE(rs);
  ASSERT_FALSE(rf);
  EXPECT_EQ(rf.error().text, rs.error().text);
  // Neither side may have written anything before it failed, or must have undone it.
  EXPECT_EQ(rows_sorted(fast, "transactions"), rows_sorted(slow, "transactions"));
}

// Command streams through the dispatcher on two files: one settles what each
// command touched, the other is made to run the full pass every time. The
// clock stands still during a command and moves 10 to 50 minutes between
// commands, across midnight, with rows dated around today.
class LedgerStreams : public LedgerDifferential, protected CommandCalls {
 protected:
  void SetUp() override {
    LedgerDifferential::SetUp();
    int n = 0;
    for (const char* name : {"touched", "full"}) {
      // The data directory is a process-wide setting that decides which file open_connection()
      // opens, so each name gets a database in a directory of its own.
      db::set_data_dir(dir_ / name);
      auto c = db::open_connection();
      ASSERT_TRUE(c);
      ASSERT_TRUE(db::initialize_database(*c));
      // A card paid from A into its own account K, with a closed and an
      // open invoice for the payment commands to settle.
      ASSERT_TRUE(
          c->batch("INSERT INTO accounts (id, name, type, created_at, updated_at) VALUES "
                   "('A', 'A', 'checking', 't', 't'), ('B', 'B', 'checking', 't', 't'), "
                   "('C', 'C', 'savings', 't', 't'), ('K', 'K', 'credit_card', 't', 't');"
                   "INSERT INTO cards (id, name, color, credit_limit_cents, closing_day, due_day, "
                   "created_at, linked_account_id, credit_card_account_id) VALUES "
                   "('visa', 'K', '#fff', 500000, 5, 15, 't', 'A', 'K');"
                   "INSERT INTO card_invoices (id, card_id, reference_month, status, total_cents, "
                   "due_date, closed_at, created_at) VALUES "
                   "('v2', 'visa', '2025-02', 'closed', 3000, '2025-02-15', 't', 't'),"
                   "('v3', 'visa', '2025-03', 'open', 5000, '2025-03-15', NULL, 't');"
                   "INSERT INTO card_transactions (id, card_id, invoice_id, description, "
                   "amount_cents, date, status, created_at) VALUES "
                   "('p2', 'visa', 'v2', 'Compra', 3000, '2025-02-10', 'reconciled', 't'),"
                   "('p3', 'visa', 'v3', 'Compra', 5000, '2025-03-09', 'pending', 't');"));
      // Both files begin with balances from a full recomputation, before the first command is run.
      ASSERT_TRUE(transactions::recompute_account_balances(*c));
      // The asynchronous payment commands work on a connection of their own.
      states_[n++].connection = std::move(*c);
    }
  }
  void TearDown() override {
    app_state = nullptr;
    // The connections are closed before the base class deletes the directory that holds their
    // files.
    for (auto& state : states_) state.connection = Connection();
    // The id source installed by the stream test captures locals of that test by reference, so it
    // must not outlive it.
    ids::set_source({});
    db::set_data_dir({});
    LedgerDifferential::TearDown();
  }
  // Besides opening the file this leaves the data directory pointing at it, so a command called
  // afterwards works on the same file. The order of open() and call() in the tests relies on that.
  Connection open(const char* name) {
    db::set_data_dir(dir_ / name);
    return std::move(*db::open_connection());
  }
  // Index 0 belongs to the touched file and index 1 to the full one, matching the order in SetUp
  // and the side number in the stream test.
  AppState states_[2];
};

TEST_F(LedgerStreams, TouchedSettlingMatchesTheFullPassAfterEveryCommand) {
  int scoped_seen = 0, midnights = 0, upserts_applied = 0, payments_made = 0;
  for (unsigned seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char* accounts[] = {"A", "B", "C", "K"};
    const char* statuses[] = {"confirmed", "confirmed", "pending", "scheduled"};
    // Starts four hours before midnight. Forty steps of at least 10 minutes make 400 minutes, more
    // than the 240 needed, so every seed crosses midnight at least once. The files are not emptied
    // between seeds, so each seed continues on the ledger the previous one left.
    auto t = *clock::parse_rfc3339("2025-03-10T20:00:00-03:00");
    for (int step = 0; step < 40; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      // Puts the clock at the time of the previous step to read its date, before the time moves
      // on.
      const std::string day_before = (clock::hold(t), clock::today());
      t += std::chrono::minutes(10 + pick(41));
      clock::hold(t);
      if (clock::today() != day_before) ++midnights;
      // Ids are read from one file only. The comparisons at the end of the previous step proved
      // both files equal, so an id chosen here exists in both.
      auto probe = open("touched");
      auto ids_now = *probe.query_all("SELECT id FROM transactions ORDER BY id",
                                      [](const db::Row& r) { return r.text(0); });
      auto groups = *probe.query_all(
          "SELECT id, recurrence_group_id FROM transactions WHERE recurrence_group_id IS NOT "
          "NULL ORDER BY id",
          [](const db::Row& r) {
            return std::pair{r.text(0), r.text(1)};
          });
      auto date = [&] {
        // The time point is in UTC and São Paulo is three hours behind. At 23:30 on 10 March it is
        // already 02:30 on the 11th in UTC, and taking off three hours gives back the 10th. The
        // date then lies up to two days before or after the local day.
        auto d = std::chrono::floor<std::chrono::days>(t - std::chrono::hours(3)) +
                 std::chrono::days(pick(5) - 2);
        std::chrono::year_month_day ymd(d);
        char out[16];
        std::snprintf(out, sizeof out, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                      unsigned(ymd.day()));
        return std::string(out);
      };
      // Rows start in A, B or C, while the destination may also be the card's account K, or the
      // starting account itself, which the commands may refuse.
      const std::string from = accounts[pick(3)], to = accounts[pick(4)];
      const std::string type = pick(3) == 0 ? "income" : pick(2) ? "expense" : "transfer";
      const std::string status = statuses[pick(4)];
      // From 1.0 to 90.9 in steps of a tenth. Both files get the same number, so any rounding
      // applies to both alike.
      const double amount = 1 + pick(900) / 10.0;
      std::string name;
      Json args;
      const char* invoices[] = {"v2", "v3"};
      // With no rows stored only a creation is possible, because most other commands need an
      // existing id. Values without a case of their own, 7 and 8, go to the recurring group
      // commands.
      switch (ids_now.empty() ? 0 : pick(17)) {
        case 0:
        case 1:
        case 2:
          name = "create_transaction";
          args = {{"input",
                   {{"account_id", from},
                    {"transaction_type", type},
                    {"amount_cents", int64_t(amount * 100)},
                    {"description", "d"},
                    {"category", "cat-other"},
                    {"date", date()},
                    {"status", status},
                    {"transfer_destination_account_id", to}}}};
          break;
        case 3:
        case 4:
          name = "update_transaction";
          args = {{"input",
                   {{"id", ids_now[pick(int(ids_now.size()))]},
                    {"account_id", from},
                    {"type", type},
                    {"amount", amount},
                    {"date", date()},
                    {"description", "e"},
                    {"transfer_destination_account_id", to},
                    {"status", status}}}};
          break;
        case 5:
          name = "delete_transaction";
          args = {{"id", ids_now[pick(int(ids_now.size()))]}};
          break;
        case 6:
          name = "create_transaction_recurrent";
          args = {{"input",
                   {{"account_id", from},
                    {"type", type},
                    {"amount", amount},
                    {"date", date()},
                    {"description", "s"},
                    {"recurrence_type", "installment"},
                    {"recurrence_count", 2 + pick(3)},
                    {"transfer_destination_account_id", to},
                    {"status", status}}}};
          break;
        case 9: {
          name = "update_transactions_status_batch";
          Json ids = Json::array();
          // One to three ids, and the same id may be drawn twice, so repeated ids in a batch are
          // covered too.
          for (int k = 1 + pick(3); k > 0; --k) ids.push_back(ids_now[pick(int(ids_now.size()))]);
          args = {{"ids", ids}, {"status", status}};
          break;
        }
        case 10:
          name = "import_ofx_transactions";
          args = {{"transactions", Json::array()}};
          for (int k = 1 + pick(3); k > 0; --k)
            args["transactions"].push_back(
                {{"account_id", from},
                 {"type", pick(2) ? "income" : "expense"},
                 {"amount", amount + k},
                 {"date", date()},
                 {"description", "ofx " + std::to_string(step)},
                 {"fitid", "F" + std::to_string(step) + "-" + std::to_string(k)},
                 {"status", status},
                 {"transfer_destination_account_id",
                  pick(3) == 0 && to != from ? Json(to) : Json(nullptr)}});
          break;
        case 11: {
          // A synced row: a new one, or a stored one rewritten, maybe its
          // link and role kept or dropped.
          name = "apply_synced_transaction";
          // Half the time the id of a stored row is used, so the sync rewrites that row and may
          // change its account, type or date.
          const bool stored = pick(2);
          args = {{"input",
                   {{"id", stored ? ids_now[pick(int(ids_now.size()))]
                                  : "sync-" + std::to_string(seed) + "-" + std::to_string(step)},
                    {"account_id", from},
                    {"type", type},
                    {"amount_cents", int64_t(amount * 100)},
                    {"description", "sync"},
                    {"date", date()},
                    {"status", status},
                    {"transfer_destination_account_id", to}}}};
          // Only four links exist for synced rows, so different records often meet on one link and
          // have to be sorted out by the repair.
          if (pick(2)) args["input"]["transfer_link_id"] = "SL" + std::to_string(pick(4));
          // The same record through the other applying command.
          if (pick(2)) {
            name = "upsert_transaction";
            args = {{"payload", args["input"]}};
            if (pick(2)) args["payload"]["transfer_role"] = pick(2) ? "in" : "out";
          }
          break;
        }
        case 13:
          name = "pay_invoice";
          // Amounts run from 100 to 4099 against invoice totals of 3000 and 5000, so payments can
          // fall short of the first invoice, match it or exceed it. The same range is used for
          // create_invoice_payment.
          args = {{"input",
                   {{"invoice_id", invoices[pick(2)]},
                    {"account_id", from},
                    {"amount_cents", 100 + pick(4000)}}}};
          break;
        case 14:
          name = "create_invoice_payment";
          args = {{"invoiceId", invoices[pick(2)]},
                  {"accountId", from},
                  {"amountCents", 100 + pick(4000)},
                  {"date", date()}};
          break;
        case 15:
        case 16:
          // A recorded row taken as the payment, either way.
          name = pick(2) ? "link_invoice_payment" : "reconcile_invoice_payment_transaction";
          // Any stored row may be picked, suitable or not. A refusal is as good a result as a
          // success, as long as both files give it.
          args = {{"invoiceId", invoices[pick(2)]},
                  {"transactionId", ids_now[pick(int(ids_now.size()))]}};
          break;
        case 12:
          name = "apply_synced_delete";
          args = {{"collection", "transactions"}, {"id", ids_now[pick(int(ids_now.size()))]}};
          break;
        default: {
          // Without a recurring series there is nothing to choose, so the step ends here with the
          // clock already moved on.
          if (groups.empty()) continue;
          // The id and its group come from the same row, so the pair is always consistent.
          const auto& [id, group] = groups[pick(int(groups.size()))];
          const char* modes[] = {"single", "future", "all"};
          if (pick(2)) {
            name = "delete_transaction_group";
            args = {{"id", id}, {"groupId", group}, {"mode", modes[pick(3)]}};
          } else {
            name = "update_recurrent_transaction";
            args = {{"input",
                     {{"id", id},
                      {"group_id", group},
                      {"mode", modes[pick(3)]},
                      {"account_id", from},
                      {"type", type},
                      {"amount", amount},
                      {"date", date()},
                      {"description", "u"},
                      {"transfer_destination_account_id", to},
                      {"status", status}}}};
          }
        }
      }
      SCOPED_TRACE(name + " " + args.dump());
      dispatch::Reply replies[2];
      for (int side = 0; side < 2; ++side) {
        auto c = open(side ? "full" : "touched");
        if (side) {
          // Clearing user_version before each command is what keeps this file on the full pass.
          ASSERT_TRUE(c.batch("PRAGMA user_version = 0"));
        }
        app_state = &states_[side];
        int n = 0;
        // The count starts again at 1 for each side, so both files get the same ids, such as
        // 3-12-1 for seed 3 and step 12. The seed and step in the prefix keep ids from repeating
        // between commands. Without this the replies and rows could not be compared literally.
        ids::set_source([&, prefix = std::to_string(seed) + "-" + std::to_string(step) + "-"] {
          return prefix + std::to_string(++n);
        });
        replies[side] = call(name, args);
      }
      // Compared before the bodies, so a command that fails on one side only shows both replies.
      ASSERT_EQ(replies[0].ok, replies[1].ok) << replies[0].body << " / " << replies[1].body;
      ASSERT_EQ(replies[0].body, replies[1].body);
      auto touched = open("touched"), full = open("full");
      // Checked after each command, not just at the end, so the trace names the first command
      // after which the files differ.
      ASSERT_EQ(rows_sorted(touched, "transactions"), rows_sorted(full, "transactions"));
      ASSERT_EQ(balances(touched), balances(full));
      for (const char* table : {"card_invoices", "card_transactions", "invoice_payments"})
        ASSERT_EQ(rows_sorted(touched, table), rows_sorted(full, table)) << table;
      // Untouched accounts keep their stamp only on the touched side.
      if (rows_sorted(touched, "accounts") != rows_sorted(full, "accounts")) ++scoped_seen;
      if (name == "upsert_transaction" && replies[0].ok) ++upserts_applied;
      if (name.find("invoice") != std::string::npos && replies[0].ok) ++payments_made;
    }
  }
  // These floors show that the stream really covered its cases. The first matters most: if the
  // touched side also ran the full pass, everything above would still agree while testing nothing.
  EXPECT_GT(scoped_seen, 100);
  EXPECT_GT(upserts_applied, 20);
  EXPECT_GT(midnights, 10);
  EXPECT_GT(payments_made, 40);
}

// A write on a later local date recomputes every account, so a row dated in
// the future counts from its day on even in an account the write did not touch.
TEST_F(LedgerStreams, AWriteOnANewDayCountsRowsThatHaveComeDue) {
  // Ten minutes before midnight in São Paulo, so the row dated 2025-03-11 is still in the future
  // when it is written.
  clock::hold(*clock::parse_rfc3339("2025-03-10T23:50:00-03:00"));
  // SetUp leaves the data directory at the full file, so it has to be moved before the first
  // command.
  db::set_data_dir(dir_ / "touched");
  ok("create_transaction", {{"input",
                             {{"account_id", "B"},
                              {"transaction_type", "income"},
                              {"amount_cents", 700},
                              {"description", "amanha"},
                              {"category", "cat-other"},
                              {"date", "2025-03-11"},
                              {"status", "confirmed"}}}});
  // Dated 10 March, so it counts on both days: each call lowers A by 100, and no call touches B.
  auto write_on_a = [&] {
    ok("create_transaction", {{"input",
                               {{"account_id", "A"},
                                {"transaction_type", "expense"},
                                {"amount_cents", 100},
                                {"description", "x"},
                                {"category", "cat-other"},
                                {"date", "2025-03-10"},
                                {"status", "confirmed"}}}});
  };
  db::set_data_dir(dir_ / "touched");
  write_on_a();
  auto c = open("touched");
  // B holds a confirmed 700, but it is dated tomorrow and does not count yet.
  EXPECT_EQ(balances(c), (std::vector<std::string>{"A=-100", "B=0", "C=0", "K=0"}));
  clock::hold(*clock::parse_rfc3339("2025-03-11T00:10:00-03:00"));
  db::set_data_dir(dir_ / "touched");
  write_on_a();
  // The second write touched only A, which goes from -100 to -200. B reaches 700 because the date
  // changed between the two writes, and recomputing just the touched account would have left it at
  // 0.
  EXPECT_EQ(balances(c), (std::vector<std::string>{"A=-200", "B=700", "C=0", "K=0"}));
}

}  // namespace
}  // namespace morva::testing
