// Accounts, cards and card invoices from the cloud copy through the real
// dispatcher: defaults and limits, what an update keeps, the card that comes
// with a card account (all or nothing), and invoice due dates.
#include <gtest/gtest.h>

#include "commands/sync/card_sync.hpp"
#include "sync_fixture.hpp"

namespace morva::testing {
namespace {

using Json = dispatch::Json;

// Every column of a card, in the order the documents give them.
const std::string kCardColumns =
    "id || '|' || name || '|' || ifnull(last_four, '-') || '|' || brand || '|' || color || '|' "
    "|| credit_limit_cents || '|' || closing_day || '|' || due_day || '|' || created_at || '|' "
    "|| ifnull(linked_account_id, '-') || '|' || ifnull(bank_slug, '-') || '|' || "
    "ifnull(credit_account_id, '-') || '|' || ifnull(credit_card_account_id, '-')";

// Sends documents to the account, card and invoice commands and reads the stored columns back.
// Small builders give the least a document needs, and each test adds the fields it is about, so
// whatever is left out shows the default or what an update keeps. Refused documents are checked
// with a snapshot taken just before the call. Sending the same id twice turns the second call into
// an update, which several tests rely on. The due date rule is also tested on its own, without a
// database.
Json account(const std::string& id, Json type = "checking") {
  return {{"id", id}, {"name", "Conta " + id}, {"type", std::move(type)}};
}

TEST_F(SyncTest, AccountDefaultsAndWhitelistedType) {
  // The type is matched exactly: a capital letter, a leading space or an empty text is enough to
  // fall back to checking, and nothing is refused.
  const std::pair<Json, std::string> types[] = {
      {"credit", "credit"},    {"credit_card", "credit_card"},
      {"Savings", "checking"}, {" cash", "checking"},
      {"", "checking"},        {"investment", "investment"},
  };
  // The id stays the same, so after the first pass these are updates, and the type is replaced
  // each time.
  for (const auto& [type, stored] : types) {
    ok("upsert_account", {{"payload", account("n", type)}});
    EXPECT_EQ(cell("accounts", "n", "type"), stored) << type;
  }
  // The last type stored was investment, yet account_subtype reads checking: the subtype does not
  // follow the type.
  EXPECT_EQ(cell("accounts", "n",
                 "balance_cents || '|' || color || '|' || ifnull(icon, '-') || '|' || is_active "
                 "|| '|' || ifnull(bank_slug, '-') || '|' || ifnull(balance_reference_cents, '-') "
                 "|| '|' || counts_as_patrimony || '|' || account_subtype"),
            "0|#a3e635|-|1|-|-|0|checking");
  // An explicit null counts as a missing flag and gives an active account; only false switches it
  // off.
  const std::pair<Json, int> active[] = {{false, 0}, {true, 1}, {nullptr, 1}};
  for (const auto& [flag, stored] : active) {
    Json doc = account("n");
    doc["is_active"] = flag;
    ok("upsert_account", {{"payload", doc}});
    EXPECT_EQ(count("SELECT is_active FROM accounts WHERE id = 'n'"), stored) << flag;
  }
}

TEST_F(SyncTest, AccountUpdateKeepsCreationAndParentButNotIcon) {
  Json doc = account("sub");
  // Icon and color come with spaces around them to show that they are trimmed. The patrimony value
  // 2 is stored as it is, not reduced to 0 or 1.
  doc.update({{"created_at", "2025-01-01T00:00:00Z"},
              {"updated_at", "2025-01-01T00:00:00Z"},
              {"icon", " bank "},
              {"color", " #111111 "},
              {"parent_account_id", "A"},
              {"counts_as_patrimony", 2},
              {"balance_cents", 777},
              {"bank_slug", "nubank"}});
  ok("upsert_account", {{"payload", doc}});
  EXPECT_EQ(cell("accounts", "sub", "icon || color || parent_account_id || counts_as_patrimony"),
            "bank#111111A2");
  // Stored as sent, though no row backs it, until something recomputes.
  EXPECT_EQ(balance("sub"), 777);

  // This update leaves out icon, bank and patrimony and sends a blank parent and a newer creation
  // time, so one call shows which fields are reset and which are kept.
  ok("upsert_account", {{"payload",
                         {{"id", "sub"},
                          {"name", "Nova"},
                          {"type", "savings"},
                          {"parent_account_id", "  "},
                          {"created_at", "2025-02-01T00:00:00Z"},
                          {"updated_at", "2025-02-01T00:00:00Z"}}}});
  // The omitted icon and bank become NULL and patrimony returns to 0. The blank parent does not
  // clear A, and the first creation time stays while updated_at moves on.
  EXPECT_EQ(cell("accounts", "sub",
                 "name || '|' || created_at || '|' || updated_at || '|' || ifnull(icon, '-') || "
                 "'|' || parent_account_id || '|' || counts_as_patrimony || '|' || "
                 "ifnull(bank_slug, '-')"),
            "Nova|2025-01-01T00:00:00Z|2025-02-01T00:00:00Z|-|A|0|-");

  // A parent that is not stored yet is refused by the foreign key, so a parent account has to
  // arrive before its children.
  Json orphan = account("o");
  orphan["parent_account_id"] = "ghost";
  const auto before = snapshot();
  EXPECT_EQ(error("upsert_account", {{"payload", orphan}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(SyncTest, AccountDecodingErrorsNameTheRecord) {
  // Each document breaks one rule of decoding: a missing field, a list that is too short, a number
  // where a boolean is expected, and the reverse. The flag is_active takes a boolean while
  // counts_as_patrimony takes an integer, so the two cannot be swapped.
  const std::pair<Json, std::string> cases[] = {
      {{{"id", "x"}, {"name", "X"}}, "missing field `type`"},
      {Json::array({"x", "X", "checking"}),
       "invalid length 3, expected struct UpsertAccountPayload with 14 elements"},
      {{{"id", "x"}, {"name", "X"}, {"type", "cash"}, {"is_active", 1}},
       "invalid type: integer `1`, expected a boolean"},
      {{{"id", "x"}, {"name", "X"}, {"type", "cash"}, {"counts_as_patrimony", true}},
       "invalid type: boolean `true`, expected i32"},
  };
  for (const auto& [doc, reason] : cases)
    EXPECT_EQ(error("upsert_account", {{"payload", doc}}),
              "invalid args `payload` for command `upsert_account`: " + reason);
  // This command reads a different structure, with 19 elements instead of 14, under the key input
  // instead of payload.
  EXPECT_EQ(error("apply_synced_account", {{"input", Json::array({"x", "X", "cash"})}}),
            "invalid args `input` for command `apply_synced_account`: invalid length 3, expected "
            "struct SyncedAccountInput with 19 elements");
}

// A document's balance is its device's figure at upload time: both forms
// leave the balance of an account with rows to its rows.
TEST_F(SyncTest, SyncedAccountRecomputesOnlyWhenItHasRows) {
  add_bank_row("r1", "A", "income", 300, "2025-03-01", std::nullopt, "pending");
  add_bank_row("r2", "B", "income", 450, "2025-03-01", std::nullopt);
  // The two commands take the same document under different keys, so the loop runs the same checks
  // on both.
  for (const auto& [command, key] :
       {std::pair{"apply_synced_account", "input"}, std::pair{"upsert_account", "payload"}}) {
    // A has just a pending row, which counts 0, and B has 450 confirmed; in neither case may the
    // 999 of the document remain.
    for (const auto& [id, kept] : {std::pair{"A", 0}, std::pair{"B", 450}}) {
      Json doc = account(id);
      doc["balance_cents"] = 999;
      ok(command, {{key, doc}});
      // Any row at all (here a pending one for A) means the ledger decides.
      EXPECT_EQ(balance(id), kept) << command << " " << id;
    }
    // Each command gets an id of its own, so the account is new and has no rows. With nothing to
    // recompute from, the 999 stays.
    Json fresh = account(std::string("F-") + command);
    fresh["balance_cents"] = 999;
    ok(command, {{key, fresh}});
    EXPECT_EQ(balance(std::string("F-") + command), 999) << command;
  }

  Json fresh = account("F");
  fresh["balance_cents"] = 999;
  ok("apply_synced_account", {{"input", fresh}});
  EXPECT_EQ(balance("F"), 999);

  // Parent and patrimony are not this form's to change.
  exec("UPDATE accounts SET parent_account_id = 'B', counts_as_patrimony = 1 WHERE id = 'F'");
  // The document names neither field and both survive, unlike upsert_account, which sets an
  // omitted patrimony back to 0.
  ok("apply_synced_account", {{"input", fresh}});
  EXPECT_EQ(cell("accounts", "F", "parent_account_id || counts_as_patrimony"), "B1");
}

// Describes an account and its card in one document. The closing day 40 is out of range on
// purpose, and the card id is Json so that tests can pass it with spaces or blank.
Json card_account(Json card_id, Json linked = nullptr) {
  return {{"id", "K"},
          {"name", "Visa"},
          {"type", "credit_card"},
          {"color", " #222222 "},
          {"created_at", "2025-01-01T00:00:00Z"},
          {"bank_slug", "itau"},
          {"card_id", std::move(card_id)},
          {"card_last_four", "4321"},
          {"card_brand", "master"},
          {"credit_limit_cents", 300000},
          {"closing_day", 40},
          {"due_day", 12},
          {"linked_account_id", std::move(linked)}};
}

TEST_F(SyncTest, CardAccountBringsItsCardOrNothingAtAll) {
  ok("apply_synced_account", {{"input", card_account(" visa ", "A")}});
  // The card takes name, color, bank and creation time from the account's document. Its id is
  // trimmed, closing day 40 becomes 31, and the last column points back to account K.
  EXPECT_EQ(cell("cards", "visa", kCardColumns),
            "visa|Visa|4321|master|#222222|300000|31|12|2025-01-01T00:00:00Z|A|itau|-|K");

  // Its card fails (a linked account not here yet): the account is not left.
  Json other = card_account("amex", "ghost");
  // A new account id is needed here: with K, already stored, the snapshot could not show that a
  // new account is undone together with its card.
  other["id"] = "K2";
  const auto before = snapshot();
  EXPECT_EQ(error("apply_synced_account", {{"input", other}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(snapshot(), before);

  // No card without a usable card id or with another type.
  Json blank = card_account("  ");
  blank["id"] = "K3";
  Json credit = card_account("c4");
  // The type credit is close to credit_card but brings no card, even with a usable card id.
  credit.update({{"id", "K4"}, {"type", "credit"}});
  ok("apply_synced_account", {{"input", blank}});
  ok("apply_synced_account", {{"input", credit}});
  // Only visa from the first call is there; the next check shows that both accounts were still
  // stored without a card.
  EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE id IN ('K3', 'K4')"), 2);
}

Json card(const std::string& id) {
  return {{"id", id}, {"name", "Cartao " + id}};
}

TEST_F(SyncTest, CardDefaultsAndLimits) {
  ok("apply_synced_card", {{"input", card("c")}});
  // Ends at the minute of the creation time, and just that many characters are compared, so
  // seconds and the columns after them are left open. The defaults seen are brand other, limit 0,
  // closing day 1 and due day 10.
  const std::string defaults = "c|Cartao c|-|other|#a3e635|0|1|10|2025-03-10T15:00";
  EXPECT_EQ(cell("cards", "c", kCardColumns).substr(0, defaults.size()), defaults);
  // Days are held between 1 and 31, so -3 becomes 1 and 45 becomes 31; a negative limit becomes 0
  // and a blank brand becomes other.
  const struct {
    Json fields;
    std::string stored;  // limit closing due brand
  } cases[] = {
      {{{"closing_day", 0}, {"due_day", -3}}, "0 1 1 other"},
      {{{"closing_day", 45}, {"due_day", 40}}, "0 31 31 other"},
      {{{"credit_limit_cents", -500}, {"brand", "   "}}, "0 1 10 other"},
      {{{"credit_limit_cents", 800}, {"brand", " elo "}}, "800 1 10 elo"},
  };
  // All cases update the same card, and fields a case leaves out return to their defaults: after
  // 31 and 31 in the second case, the third reads 1 and 10.
  for (const auto& c : cases) {
    Json doc = card("c");
    doc.update(c.fields);
    ok("apply_synced_card", {{"input", doc}});
    EXPECT_EQ(cell("cards", "c",
                   "credit_limit_cents || ' ' || closing_day || ' ' || due_day || ' ' || brand"),
              c.stored)
        << c.fields;
  }
  EXPECT_EQ(error("apply_synced_card", {{"input", Json::array({"c", "C"})}}),
            "invalid args `input` for command `apply_synced_card`: invalid length 2, expected "
            "struct SyncedCardInput with 13 elements");
}

TEST_F(SyncTest, CardUpdateKeepsItsAccountsButNotItsLinkOrBank) {
  add_account("K", "Visa", "credit_card");
  Json doc = card("c");
  // Fills all the links at once, so that the second, nearly empty document can show which of them
  // an update clears.
  doc.update({{"created_at", "2025-01-01T00:00:00Z"},
              {"linked_account_id", "A"},
              {"bank_slug", "itau"},
              {"credit_account_id", "B"},
              {"credit_card_account_id", "K"}});
  ok("apply_synced_card", {{"input", doc}});
  Json later = card("c");
  later["created_at"] = "2030-01-01T00:00:00Z";
  ok("apply_synced_card", {{"input", later}});
  // An omitted linked account and bank are cleared, while both credit accounts stay. The 2030
  // creation time is ignored because the card already has one.
  EXPECT_EQ(cell("cards", "c",
                 "created_at || '|' || ifnull(linked_account_id, '-') || '|' || "
                 "ifnull(bank_slug, '-') || '|' || credit_account_id || '|' || "
                 "credit_card_account_id"),
            "2025-01-01T00:00:00Z|-|-|B|K");

  Json stray = card("d");
  stray["credit_account_id"] = "ghost";
  const auto before = snapshot();
  EXPECT_EQ(error("apply_synced_card", {{"input", stray}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(SyncTest, CardRedatesEveryInvoiceNotPaid) {
  // The due day starts at 10, matching the dates of the invoices below, so a changed date can only
  // come from the update to 31.
  add_card("c", "Visa", 5, 10);
  add_invoice("feb26", "c", "2026-02", "open", 0, "2026-02-10");
  add_invoice("feb28", "c", "2028-02", "closed", 0, "2028-02-10");
  add_invoice("odd", "c", "2026-04", "Paid", 0, "2026-04-10");
  add_invoice("paid", "c", "2026-04", "paid", 0, "2026-04-10");
  Json doc = card("c");
  doc["due_day"] = 31;
  ok("apply_synced_card", {{"input", doc}});
  // Day 31 is cut to the length of each invoice's own month: 28 in February 2026, 29 in the leap
  // year 2028 and 30 in April.
  EXPECT_EQ(cell("card_invoices", "feb26", "due_date"), "2026-02-28");
  EXPECT_EQ(cell("card_invoices", "feb28", "due_date"), "2028-02-29");
  // The status is compared exactly, so "Paid" is not taken as paid and this invoice is moved,
  // while the lowercase one keeps its date.
  EXPECT_EQ(cell("card_invoices", "odd", "due_date"), "2026-04-30");
  EXPECT_EQ(cell("card_invoices", "paid", "due_date"), "2026-04-10");
}

// The year is read from the first four characters and the month from the two after the separator,
// which may be any character. A part that is not a number falls back to 2026 or 01, so "2026-5"
// gives January. Signs are accepted, as in "+999". Month 13 is kept but its day is cut to 28. Day
// 0 becomes 1 and a very large day becomes the month's last. 2100 is not a leap year, 2000 is.
TEST(SyncInvoiceDueDate, FromMonthTextAndDay) {
  const struct {
    const char* month;
    uint32_t day;
    const char* date;
  } cases[] = {
      {"2100-02", 29, "2100-02-28"}, {"2000-02", 30, "2000-02-29"},
      {"2026-13", 31, "2026-13-28"}, {"2026-00", 5, "2026-00-05"},
      {"abcd-ef", 15, "2026-01-15"}, {"2026", 31, "2026-01-31"},
      {"2026-5", 10, "2026-01-10"},  {"2026/07", 9, "2026-07-09"},
      {"2026-04", 0, "2026-04-01"},  {"2026-04", 4294967295u, "2026-04-30"},
      {"-005-03", 2, "-005-03-02"},  {"+999-03", 2, "0999-03-02"},
      {"2026-+3", 2, "2026-03-02"},  {"2026-é1", 2, "2026-01-02"},
  };
  for (const auto& c : cases) EXPECT_EQ(sync::invoice_due_date(c.month, c.day), c.date) << c.month;
}

// Leaves out due_date and status, so the stored values come from the card and the defaults. The
// card is c in each document and must be added first.
Json invoice(const std::string& id, const std::string& month) {
  return {{"id", id}, {"card_id", "c"}, {"reference_month", month}};
}

TEST_F(SyncTest, InvoiceWithoutDueDateTakesItFromItsCard) {
  add_card("c", "Visa", 5, 15);
  // The card's due day 15 and the month 2026-06 give 2026-06-15.
  ok("apply_synced_card_invoice", {{"input", invoice("i1", "2026-06")}});
  EXPECT_EQ(cell("card_invoices", "i1",
                 "due_date || '|' || status || '|' || total_cents || '|' || ifnull(closed_at, "
                 "'-') || '|' || amount_paid_cents || '|' || advance_payment_cents"),
            "2026-06-15|open|0|-|0|0");
  // A stored negative day reads as a very large one: the month's last day.
  exec("UPDATE cards SET due_day = -1 WHERE id = 'c'");
  ok("apply_synced_card_invoice", {{"input", invoice("i1", "2026-06")}});
  // Read as an unsigned 32-bit number, -1 is 4294967295, the same large day as in the due date
  // table above, and June ends on the 30th.
  EXPECT_EQ(cell("card_invoices", "i1", "due_date"), "2026-06-30");

  // Everything the document says wins, also over a paid invoice.
  exec("UPDATE card_invoices SET status = 'paid', total_cents = 5000, amount_paid_cents = 5000");
  // Sends no status, total or paid amount over an invoice where all three are set, to show how
  // each omitted field is treated.
  Json doc = invoice("i1", "2026-06");
  doc.update({{"due_date", " 2026-06-20 "}, {"closed_at", "  "}, {"paid_at", "2026-06-21"}});
  ok("apply_synced_card_invoice", {{"input", doc}});
  // The omitted status and total go back to open and 0, but the paid amount keeps its 5000. The
  // due date is trimmed, and a blank closed_at is stored as NULL.
  EXPECT_EQ(cell("card_invoices", "i1",
                 "due_date || '|' || status || '|' || total_cents || '|' || ifnull(closed_at, "
                 "'-') || '|' || paid_at || '|' || amount_paid_cents"),
            "2026-06-20|open|0|-|2026-06-21|5000");

  // A second document for the same month is a second invoice.
  ok("apply_synced_card_invoice", {{"input", invoice("i2", "2026-06")}});
  // Invoices are told apart by id alone; card and month together are not unique.
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_invoices WHERE reference_month = '2026-06'"), 2);

  // An invoice cannot arrive before its card: the foreign key refuses it and nothing is written.
  Json stray = invoice("i3", "2026-06");
  stray["card_id"] = "ghost";
  const auto before = snapshot();
  EXPECT_EQ(error("apply_synced_card_invoice", {{"input", stray}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(snapshot(), before);
  // Unlike the due date, the reference month has no fallback when it is missing; the document is
  // refused while it is being decoded.
  EXPECT_EQ(error("apply_synced_card_invoice", {{"input", {{"id", "i4"}, {"card_id", "c"}}}}),
            "invalid args `input` for command `apply_synced_card_invoice`: missing field "
            "`reference_month`");
}

}  // namespace
}  // namespace morva::testing
