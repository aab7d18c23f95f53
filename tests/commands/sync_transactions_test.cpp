// Bank transactions from the cloud copy through the real dispatcher: the
// values each form stores, transfer pairs repaired in the same call without
// ever a second receiving row, balances, refusals that write nothing, and
// amounts that would break a later recomputation.
#include <gtest/gtest.h>

#include <cstdint>

#include "sync_fixture.hpp"

namespace morva::testing {
namespace {

using Json = dispatch::Json;

// upsert_transaction takes its document under payload and apply_synced_transaction under input.
// These two wrappers keep the forms apart in the tests, and a document in the wrong one would lack
// the command's required argument.
Json upsert(Json payload) {
  return {{"payload", std::move(payload)}};
}
Json input(Json doc) {
  return {{"input", std::move(doc)}};
}

// The two ids are the only required fields. Missing text that has a default, such as the category,
// is filled in, the description becomes empty text, and the optional columns listed below stay
// NULL instead of becoming empty.
TEST_F(SyncTest, TransactionWithOnlyItsIdsGetsEveryDefault) {
  EXPECT_EQ(ok("upsert_transaction", upsert({{"id", "t1"}, {"account_id", "A"}})), nullptr);
  EXPECT_EQ(cell("transactions", "t1",
                 "type || '|' || amount_cents || '|' || description || '|' || category || '|' || "
                 "date || '|' || status || '|' || is_invoice_payment"),
            "expense|0||cat-other|2025-03-10|confirmed|0");
  for (const char* column :
       {"notes", "fitid", "recurrence_type", "recurrence_interval", "recurrence_group_id",
        "transfer_destination_account_id", "transfer_link_id", "transfer_role", "transfer_kind",
        "invoice_payment_id"})
    EXPECT_EQ(cell("transactions", "t1", column), "NULL") << column;
  // Cut after the minutes, as the seconds depend on how long the test has been running.
  EXPECT_EQ(cell("transactions", "t1", "substr(created_at, 1, 16)"), "2025-03-10T15:00");
  EXPECT_EQ(cell("transactions", "t1", "substr(updated_at, 1, 16)"), "2025-03-10T15:00");
}

// Spaces around a known type are forgiven but a different case is not: " transfer " is stored as
// transfer, "Transfer" as expense. An unknown type is never an error, so a bad one turns silently
// into an expense. A lone no-break space also ends up as expense.
TEST_F(SyncTest, TransactionTypeIsTrimmedThenTakenOnlyWhenExact) {
  const std::pair<Json, std::string> cases[] = {
      {" transfer ", "transfer"}, {"Transfer", "expense"}, {"gift", "expense"},
      {"income", "income"},       {"\u00a0", "expense"},   {nullptr, "expense"},
  };
  for (const auto& [type, stored] : cases) {
    ok("upsert_transaction", upsert({{"id", "t"}, {"account_id", "A"}, {"type", type}}));
    EXPECT_EQ(cell("transactions", "t", "type"), stored) << type;
  }
}

// The upsert replaces the row and does not merge into it: a field the later document leaves out
// goes back to its default, so notes and fitid are cleared and status returns to confirmed. Only
// created_at is kept from the first write.
TEST_F(SyncTest, LaterDocumentReplacesEveryColumnButCreation) {
  ok("upsert_transaction", upsert({{"id", "t"},
                                   {"account_id", "A"},
                                   {"type", "income"},
                                   {"amount_cents", 100},
                                   {"notes", "  nota  "},
                                   {"fitid", "F1"},
                                   {"status", "pending"},
                                   {"created_at", "2025-01-01T00:00:00Z"},
                                   {"updated_at", "2025-01-02T00:00:00Z"}}));
  EXPECT_EQ(cell("transactions", "t", "notes"), "nota");
  ok("upsert_transaction", upsert({{"id", "t"},
                                   {"account_id", "A"},
                                   {"amount_cents", -2500},
                                   {"created_at", "2025-02-01T00:00:00Z"},
                                   {"updated_at", "2025-02-02T00:00:00Z"}}));
  EXPECT_EQ(cell("transactions", "t",
                 "type || '|' || amount_cents || '|' || ifnull(notes, '-') || '|' || "
                 "ifnull(fitid, '-') || '|' || status || '|' || created_at || '|' || updated_at"),
            "expense|-2500|-|-|confirmed|2025-01-01T00:00:00Z|2025-02-02T00:00:00Z");
  // Counted as sent: an expense of -2500 raises the balance.
  EXPECT_EQ(balance("A"), 2500);
  // A status other than exactly "confirmed" counts nowhere.
  ok("upsert_transaction",
     upsert({{"id", "t"}, {"account_id", "A"}, {"amount_cents", 100}, {"status", "Confirmed"}}));
  // Unlike the type, the status is stored as it came, capital included, and no default replaces
  // it. The row is there but adds nothing, so A's balance drops from 2500 to 0.
  EXPECT_EQ(cell("transactions", "t", "status"), "Confirmed");
  EXPECT_EQ(balance("A"), 0);
}

// Each column of a stored row is replaced by a later document of either form,
// creation time excepted; the columns only the full form carries are left
// out of the narrow one. Neither row is a transfer, so the pair repair leaves
// the transfer columns as written.
TEST_F(SyncTest, LaterDocumentOfEitherFormRewritesEachColumn) {
  // These 21 columns, together with id and created_at, are the 23 fields of the full form. The
  // first and later values differ in each line, so a column missing from the update keeps its
  // first value and fails under its own name. A new column in the upsert belongs in this table
  // too.
  const struct {
    const char* column;
    Json first, later;
    bool full_form_only = false;
  } columns[] = {
      {"account_id", "A", "B"},
      {"type", "income", "expense"},
      {"amount_cents", 100, 2500},
      {"description", "Mercado", "Feira"},
      {"category", "cat-food", "cat-home"},
      {"date", "2025-03-01", "2025-03-05"},
      {"notes", "antes", "depois"},
      {"updated_at", "2025-01-02T00:00:00Z", "2025-02-02T00:00:00Z", true},
      {"fitid", "F1", "F2", true},
      {"status", "pending", "confirmed"},
      {"recurrence_type", "monthly", "weekly"},
      {"recurrence_interval", 1, 2},
      {"recurrence_count", 12, 6},
      {"recurrence_current", 3, 4},
      {"recurrence_group_id", "G1", "G2"},
      {"transfer_destination_account_id", "B", "A"},
      {"transfer_link_id", "L1", "L2"},
      {"transfer_role", "out", "in"},
      {"transfer_kind", "k1", "k2", true},
      {"is_invoice_payment", 0, 1, true},
      {"invoice_payment_id", "P1", "P2", true},
  };
  // cell returns text, so a string is taken without its JSON quotes and a number as its digits:
  // 2500 becomes "2500".
  const auto as_text = [](const Json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
  };
  // Each form writes a row of its own, so what the full form stored cannot hide a column the
  // narrow one misses.
  for (const bool full : {true, false}) {
    const std::string id = full ? "full" : "narrow";
    Json first = {{"id", id}, {"created_at", "2025-01-01T00:00:00Z"}};
    Json later = {{"id", id}, {"created_at", "2025-02-01T00:00:00Z"}};
    for (const auto& c : columns) {
      // The narrow form does not carry these columns, so they are neither sent nor compared for
      // it.
      if (c.full_form_only && !full) continue;
      first[c.column] = c.first;
      later[c.column] = c.later;
    }
    const char* command = full ? "upsert_transaction" : "apply_synced_transaction";
    const auto args = [&](Json doc) {
      return full ? upsert(std::move(doc)) : input(std::move(doc));
    };
    // The first call inserts the row and the second one updates it; the comparisons below are
    // about the update.
    ok(command, args(first));
    ok(command, args(later));
    for (const auto& c : columns) {
      if (c.full_form_only && !full) continue;
      // Joining an empty string turns numbers into text, so that one comparison serves both kinds
      // of column.
      EXPECT_EQ(cell("transactions", id, std::string(c.column) + " || ''"), as_text(c.later))
          << command << " " << c.column;
    }
    EXPECT_EQ(cell("transactions", id, "created_at"), "2025-01-01T00:00:00Z") << command;
  }
}

// The sending leg of a transfer as the other device uploads it.
Json sending_leg(Json link = nullptr) {
  // No role is sent, and the link is null unless a test gives one, so the repair has to fill in
  // both. The times are fixed, so sending the leg again is the same document.
  return {{"id", "s1"},
          {"account_id", "A"},
          {"type", "transfer"},
          {"amount_cents", 5000},
          {"description", "Reserva"},
          {"category", "cat-transfer"},
          {"date", "2025-03-09"},
          {"created_at", "2025-03-09T10:00:00Z"},
          {"updated_at", "2025-03-09T10:00:00Z"},
          {"transfer_destination_account_id", "B"},
          {"transfer_link_id", link}};
}

// Follows one transfer through its life: made, repeated, re-linked, then turned into an expense.
// After each step there may be one receiving row at the most, and B's balance shows at once if a
// second one is counted.
TEST_F(SyncTest, SendingLegGetsOneReceivingRowHoweverOftenItIsApplied) {
  ok("upsert_transaction", upsert(sending_leg()));
  // The document had no link, so one was made and cannot be known beforehand. It is read back
  // because the id of the receiving row is built from it.
  const std::string link = cell("transactions", "s1", "transfer_link_id");
  EXPECT_EQ(link.size(), 36u);
  EXPECT_EQ(cell("transactions", "s1", "transfer_role"), "out");
  // The receiving row is the sender seen from the other side: the two accounts are swapped and the
  // role is in, while amount, description, category, date, status and creation time are copied.
  EXPECT_EQ(cell("transactions", link + "__in",
                 "account_id || '|' || transfer_destination_account_id || '|' || amount_cents || "
                 "'|' || description || '|' || category || '|' || date || '|' || status || '|' || "
                 "transfer_role || '|' || created_at"),
            "B|A|5000|Reserva|cat-transfer|2025-03-09|confirmed|in|2025-03-09T10:00:00Z");
  EXPECT_EQ(balance("A"), -5000);
  EXPECT_EQ(balance("B"), 5000);

  // Applied again without its link: the stored link stays, so the same
  // receiving row serves.
  auto once = snapshot();
  ok("upsert_transaction", upsert(sending_leg()));
  // The narrow form has to keep the stored link too; a cleared link would make the repair invent a
  // new one and with it another receiving row.
  ok("apply_synced_transaction", input(sending_leg()));
  EXPECT_EQ(snapshot(), once);

  // Re-linked on the other device: the old link's receiving row goes.
  ok("upsert_transaction", upsert(sending_leg("L2")));
  // The sender and L2__in. Had the old link's row stayed, there would be 3 rows and B would hold
  // 10000.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
  EXPECT_EQ(cell("transactions", "L2__in", "account_id || ' ' || amount_cents"), "B 5000");
  EXPECT_EQ(balance("B"), 5000);

  // Turned into a plain expense: nothing is left receiving it.
  Json expense = sending_leg();
  expense["type"] = "expense";
  expense["transfer_destination_account_id"] = nullptr;
  ok("upsert_transaction", upsert(expense));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
  // The money still leaves A, now as an expense, so its balance stays at -5000; only B's side is
  // undone.
  EXPECT_EQ(balance("A"), -5000);
  EXPECT_EQ(balance("B"), 0);
  expect_restart_keeps_everything();
}

// Documents may arrive in either order, so a receiving leg has to survive until its sender comes.
// It counts with its own amount until then, and B holds 1 for that while.
TEST_F(SyncTest, ReceivingLegArrivingFirstIsKeptThenMirrorsItsSender) {
  ok("upsert_transaction", upsert({{"id", "X__in"},
                                   {"account_id", "B"},
                                   {"type", "transfer"},
                                   {"amount_cents", 1},
                                   {"date", "2025-03-01"},
                                   {"created_at", "2025-03-01T09:00:00Z"},
                                   {"transfer_destination_account_id", "A"},
                                   {"transfer_link_id", "X"},
                                   {"transfer_role", "in"}}));
  EXPECT_EQ(balance("B"), 1);
  ok("upsert_transaction", upsert({{"id", "sx"},
                                   {"account_id", "A"},
                                   {"type", "transfer"},
                                   {"amount_cents", 700},
                                   {"date", "2025-03-02"},
                                   {"created_at", "2025-03-02T09:00:00Z"},
                                   {"transfer_destination_account_id", "B"},
                                   {"transfer_link_id", "X"},
                                   {"transfer_role", "out"}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
  // The sender decides: the amount goes from 1 to 700 and the date to the 2nd. The receiving row
  // keeps its own creation time, 09:00 on the 1st. B's balance is therefore 700 and not 701.
  EXPECT_EQ(cell("transactions", "X__in", "amount_cents || ' ' || date || ' ' || created_at"),
            "700 2025-03-02 2025-03-01T09:00:00Z");
  EXPECT_EQ(balance("A"), -700);
  EXPECT_EQ(balance("B"), 700);

  // A receiving leg without a link goes in the same call once any sender exists.
  ok("upsert_transaction", upsert({{"id", "lone"},
                                   {"account_id", "B"},
                                   {"type", "transfer"},
                                   {"amount_cents", 50},
                                   {"transfer_role", "in"}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = 'lone'"), 0);
  EXPECT_EQ(balance("B"), 700);
  expect_restart_keeps_everything();
}

// A pair whose receiving row has an id of its own (an invoice payment's), as
// its sending device made it, arriving in either order.
TEST_F(SyncTest, ReceivingRowKeepsTheSendingDevicesIdInEitherOrder) {
  // Both documents carry the same link P and fixed times, so the snapshots of the two orders can
  // be compared as a whole.
  const Json paying = {{"id", "pay"},
                       {"account_id", "A"},
                       {"type", "transfer"},
                       {"amount_cents", 900},
                       {"date", "2025-03-09"},
                       {"transfer_destination_account_id", "B"},
                       {"created_at", "2025-03-09T10:00:00Z"},
                       {"updated_at", "2025-03-09T10:00:00Z"},
                       {"transfer_link_id", "P"},
                       {"transfer_role", "out"}};
  const Json credit = {{"id", "credit"},
                       {"account_id", "B"},
                       {"type", "transfer"},
                       {"amount_cents", 900},
                       {"date", "2025-03-09"},
                       {"transfer_destination_account_id", "A"},
                       {"created_at", "2025-03-09T10:00:00Z"},
                       {"updated_at", "2025-03-09T10:00:00Z"},
                       {"transfer_link_id", "P"},
                       {"transfer_role", "in"}};
  // The ids in sorted order, joined by commas. Capitals sort before small letters here, so "P__in"
  // comes ahead of "pay".
  const auto pair_ids = [&] {
    return text("SELECT group_concat(id, ',') FROM (SELECT id FROM transactions ORDER BY id)");
  };

  // Paying leg first: the repair's stand-in "P__in" gives way to the credit.
  ok("upsert_transaction", upsert(paying));
  EXPECT_EQ(pair_ids(), "P__in,pay");
  ok("upsert_transaction", upsert(credit));
  EXPECT_EQ(pair_ids(), "credit,pay");
  EXPECT_EQ(balance("B"), 900);
  auto sent_first = snapshot();

  // Another device's stand-in arriving later is not kept either.
  Json stand_in = credit;
  stand_in["id"] = "P__in";
  ok("upsert_transaction", upsert(stand_in));
  EXPECT_EQ(pair_ids(), "credit,pay");

  // Credit first, on a fresh ledger: the same rows.
  ok("apply_synced_delete", {{"collection", "transactions"}, {"id", "pay"}});
  ok("apply_synced_delete", {{"collection", "transactions"}, {"id", "credit"}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  ok("upsert_transaction", upsert(credit));
  ok("upsert_transaction", upsert(paying));
  // Both orders must end in identical rows, or two devices that received the documents differently
  // would drift apart.
  EXPECT_EQ(snapshot(), sent_first);
  expect_restart_keeps_everything();
}

// The amount in reais becomes cents by taking its size, multiplying by 100 and rounding halves up:
// 0.125 gives 12.5 and then 13, and -10.5 gives 1050. 1.005 gives 100, because as a double it lies
// slightly below 1.005 and its product stays under 100.5. When amount_cents is present it wins,
// even at 0, and keeps its sign.
TEST_F(SyncTest, ReaisAmountIsRoundedWithoutItsSign) {
  const std::pair<Json, int64_t> cases[] = {
      {{{"amount", 12.345}}, 1235},
      {{{"amount", 0.125}}, 13},
      {{{"amount", 1.005}}, 100},
      {{{"amount", -10.5}}, 1050},
      {{{"amount", 7}}, 700},
      {{{"amount", 1e10}}, 1'000'000'000'000},
      {{{"amount_cents", 0}, {"amount", 5}}, 0},
      {{{"amount_cents", -300}}, -300},
      {Json::object(), 0},
  };
  for (const auto& [amounts, cents] : cases) {
    // Pending rows count in no balance, so the cases are about the conversion alone.
    Json doc = {{"id", "r"}, {"account_id", "A"}, {"status", "pending"}};
    doc.update(amounts);
    EXPECT_EQ(ok("apply_synced_transaction", input(doc)), nullptr) << amounts;
    EXPECT_EQ(count("SELECT amount_cents FROM transactions WHERE id = 'r'"), cents) << amounts;
  }
}

// transaction_type goes before type and category_id before category, and a blank first name passes
// on to the second. The choice is made before the check: "Gift" is not blank, so it is chosen,
// found unknown and stored as expense, and the income in type is not looked at. A date is trimmed,
// but a description keeps its spaces.
TEST_F(SyncTest, AlternativeFieldNamesAndUntouchedTexts) {
  struct Case {
    Json doc;
    std::string stored;  // type|category|description|date
  } cases[] = {
      {{{"transaction_type", "income"}, {"type", "expense"}}, "income|cat-other||2025-03-10"},
      {{{"transaction_type", "Gift"}, {"type", "income"}}, "expense|cat-other||2025-03-10"},
      {{{"transaction_type", "  "}, {"type", " income "}}, "income|cat-other||2025-03-10"},
      {{{"category_id", "   "}, {"category", "cat-food"}}, "expense|cat-food||2025-03-10"},
      {{{"category_id", " cat-home "}, {"category", "cat-food"}}, "expense|cat-home||2025-03-10"},
      {{{"description", "  Padaria  "}}, "expense|cat-other|  Padaria  |2025-03-10"},
      {{{"date", " 2025-03-01 "}}, "expense|cat-other||2025-03-01"},
  };
  for (const auto& c : cases) {
    Json doc = {{"id", "r"}, {"account_id", "A"}};
    doc.update(c.doc);
    ok("apply_synced_transaction", input(doc));
    EXPECT_EQ(
        cell("transactions", "r", "type || '|' || category || '|' || description || '|' || date"),
        c.stored)
        << c.doc;
  }
}

// The full form writes five columns the narrow one does not know: fitid, updated_at,
// transfer_kind, is_invoice_payment and invoice_payment_id. A narrow document must leave them as
// stored, or it would wipe what a full one had written before.
TEST_F(SyncTest, NarrowFormLeavesTheColumnsOnlyTheFullFormWrites) {
  ok("upsert_transaction", upsert({{"id", "p"},
                                   {"account_id", "A"},
                                   {"fitid", "F9"},
                                   {"updated_at", "2025-01-05T00:00:00Z"},
                                   {"transfer_kind", "invoice_payment"},
                                   {"is_invoice_payment", 1},
                                   {"invoice_payment_id", "ip"}}));
  ok("apply_synced_transaction", input({{"id", "p"}, {"account_id", "A"}, {"amount_cents", 10}}));
  EXPECT_EQ(cell("transactions", "p",
                 "fitid || '|' || updated_at || '|' || transfer_kind || '|' || "
                 "is_invoice_payment || '|' || invoice_payment_id || '|' || amount_cents"),
            "F9|2025-01-05T00:00:00Z|invoice_payment|1|ip|10");
  // A new row takes the columns' defaults.
  ok("apply_synced_transaction", input({{"id", "q"}, {"account_id", "A"}}));
  // In order: no update time, no fitid, flag 0 and no recurrence, which gives "--0-". The update
  // time stays NULL here, whereas the full form fills it from the clock.
  EXPECT_EQ(cell("transactions", "q",
                 "ifnull(updated_at, '-') || ifnull(fitid, '-') || is_invoice_payment || "
                 "ifnull(recurrence_type, '-')"),
            "--0-");
}

// Starts from a stored transfer pair, so a refused call that ran the repair or recomputed balances
// halfway would have rows to disturb.
TEST_F(SyncTest, RefusedTransactionsWriteNothing) {
  ok("upsert_transaction", upsert(sending_leg()));
  const auto before = snapshot();
  // Two kinds of refusal: foreign keys that fail while writing, and documents that do not fit the
  // form. The array lengths follow from the fields: the full form has 23, and the narrow one has
  // 21, which is 23 less its five missing columns plus amount, transaction_type and category_id.
  // 4294967296 is 2 to the 32nd; cut down to 32 bits it would pass as 0, so it must be refused and
  // not shortened.
  const struct {
    const char* command;
    Json args;
    std::string text;
  } cases[] = {
      {"upsert_transaction", upsert({{"id", "g"}, {"account_id", "ghost"}}),
       "FOREIGN KEY constraint failed"},
      {"apply_synced_transaction", input({{"id", "g"}, {"account_id", "ghost"}}),
       "FOREIGN KEY constraint failed"},
      // Its receiving row would have no account: kept, it would stop every
      // later repair, start-up's included.
      {"upsert_transaction",
       upsert({{"id", "g"},
               {"account_id", "A"},
               {"type", "transfer"},
               {"amount_cents", 5},
               {"transfer_destination_account_id", "ghost"}}),
       "FOREIGN KEY constraint failed"},
      {"upsert_transaction", upsert({{"id", "g"}}),
       "invalid args `payload` for command `upsert_transaction`: missing field `account_id`"},
      {"upsert_transaction", upsert({{"id", "g"}, {"account_id", nullptr}}),
       "invalid args `payload` for command `upsert_transaction`: invalid type: null, expected a "
       "string"},
      {"upsert_transaction", upsert(Json::array({"g", "A"})),
       "invalid args `payload` for command `upsert_transaction`: invalid length 2, expected "
       "struct UpsertTransactionPayload with 23 elements"},
      {"upsert_transaction", upsert({{"id", "g"}, {"account_id", "A"}, {"amount_cents", 1.5}}),
       "invalid args `payload` for command `upsert_transaction`: invalid type: floating point "
       "`1.5`, expected i64"},
      {"upsert_transaction",
       upsert({{"id", "g"}, {"account_id", "A"}, {"is_invoice_payment", true}}),
       "invalid args `payload` for command `upsert_transaction`: invalid type: boolean `true`, "
       "expected i32"},
      {"upsert_transaction",
       upsert({{"id", "g"}, {"account_id", "A"}, {"is_invoice_payment", 4294967296}}),
       "invalid args `payload` for command `upsert_transaction`: invalid value: integer "
       "`4294967296`, expected i32"},
      {"apply_synced_transaction", input(Json::array({"g", "A"})),
       "invalid args `input` for command `apply_synced_transaction`: invalid length 2, expected "
       "struct SyncedTransactionInput with 21 elements"},
      {"apply_synced_transaction", input({{"id", "g"}, {"account_id", "A"}, {"amount", "1"}}),
       "invalid args `input` for command `apply_synced_transaction`: invalid type: string "
       "\"1\", expected f64"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error(c.command, c.args), c.text) << c.args;
    // Compared after each case, so a write that slipped through is reported with the document that
    // caused it.
    EXPECT_EQ(snapshot(), before) << c.args;
  }
  expect_restart_keeps_everything();
}

TEST_F(SyncTest, ArrayFormTakesEveryFieldInOrder) {
  // Seven values followed by 16 nulls make up the 23 fields in the full form's order. A null in an
  // optional place counts as missing, so the status becomes confirmed and the row is counted in
  // the balance.
  Json full = Json::array({"arr",        "A",     "income", 1200,    "Salario", "cat-salary",
                           "2025-03-05", nullptr, nullptr,  nullptr, nullptr,   nullptr,
                           nullptr,      nullptr, nullptr,  nullptr, nullptr,   nullptr,
                           nullptr,      nullptr, nullptr,  nullptr, nullptr});
  ok("upsert_transaction", upsert(full));
  // One field too many is refused as well, with a message other than the one for too few.
  // Afterwards the row is still as the first call stored it.
  full.push_back(nullptr);
  EXPECT_EQ(error("upsert_transaction", upsert(full)),
            "invalid args `payload` for command `upsert_transaction`: invalid length 24, expected "
            "fewer elements in array");
  EXPECT_EQ(cell("transactions", "arr", "type || ' ' || amount_cents || ' ' || category"),
            "income 1200 cat-salary");
  EXPECT_EQ(balance("A"), 1200);
}

TEST_F(SyncTest, AmountThatWouldOverflowABalanceIsRefused) {
  // Start-up recomputes every balance: a row that overflows the sum would
  // stop the program from starting, whenever its date or status comes due.
  // Each amount is within the bound here; a row an older version stored
  // leaves A no room.
  const int64_t bound = 1'000'000'000'000;
  // Inserted directly, since the command would refuse such an amount. It leaves about
  // 500,000,000,000 before the 64-bit limit, half of the bound used below, so any row of that size
  // no longer fits.
  add_bank_row("big", "A", "expense", 9223371536854775807, "2025-03-01", std::nullopt);
  ASSERT_TRUE(app::prepare_startup_database());  // a restart counts it
  EXPECT_EQ(balance("A"), -9223371536854775807);
  const auto before = snapshot();
  // The check goes by the size of the amount and not by where the balance would end. An expense of
  // -bound and a transfer into A would both raise a balance that is far below zero, yet they are
  // refused. Being pending or dated 2030 does not help either, as both would count one day.
  const Json refused[] = {
      upsert({{"id", "x"}, {"account_id", "A"}, {"amount_cents", bound}, {"date", "2025-03-01"}}),
      upsert({{"id", "x"}, {"account_id", "A"}, {"amount_cents", -bound}, {"status", "pending"}}),
      upsert({{"id", "x"}, {"account_id", "A"}, {"amount_cents", bound}, {"date", "2030-01-01"}}),
      // The receiving row the repair makes lands in A.
      upsert({{"id", "x"},
              {"account_id", "B"},
              {"type", "transfer"},
              {"amount_cents", bound},
              {"transfer_destination_account_id", "A"}}),
  };
  for (const auto& args : refused) {
    EXPECT_EQ(error("upsert_transaction", args), "Valor acima do limite permitido") << args;
    EXPECT_EQ(snapshot(), before) << args;
  }
  // 1e10 reais is 1,000,000,000,000 cents, exactly the bound. The same amount is accepted in the
  // rounding test, where A has room, so it is the account's other row that causes this refusal.
  EXPECT_EQ(error("apply_synced_transaction",
                  input({{"id", "x"}, {"account_id", "A"}, {"amount", 1e10}})),
            "Valor acima do limite permitido");
  // The large row by itself still fits, so start-up must go through and leave the balance as it
  // was.
  expect_restart_keeps_everything();
}

// Two notions of today meet here. The default date is the UTC day, while the balance counts rows
// up to the local day: 22:30 at -03:00 is 01:30 UTC on the 11th, so a row sent without a date in
// the evening is dated tomorrow.
TEST_F(SyncTest, MissingDateIsTheUtcDate) {
  set_late_evening();
  ok("upsert_transaction", upsert({{"id", "u"}, {"account_id", "A"}, {"amount_cents", 10}}));
  ok("apply_synced_transaction", input({{"id", "v"}, {"account_id", "A"}, {"amount_cents", 10}}));
  EXPECT_EQ(cell("transactions", "u", "date"), "2025-03-11");
  EXPECT_EQ(cell("transactions", "v", "date"), "2025-03-11");
  // Not yet counted: the local day is still the 10th.
  EXPECT_EQ(balance("A"), 0);
}

}  // namespace
}  // namespace morva::testing
