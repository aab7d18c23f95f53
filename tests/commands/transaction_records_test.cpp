// The transaction records through the real codec: both input forms, their
// defaults and refusals, and the JSON form of the result records.
#include <gtest/gtest.h>

#include "commands/transactions/records.hpp"
#include "commands/transactions/rules.hpp"
#include "dispatch/codec.hpp"
#include "support/clock.hpp"

namespace morva::transactions {
namespace {

using dispatch::from_json;
using dispatch::Json;

// Decodes JSON into the transaction input records and compares the exact refusal texts, then turns
// result records back into JSON and runs the sign, balance, date and notes rules directly. The
// decoding tests start from a valid value and change one thing at a time, so a refusal can be put
// down to that change; this helper returns the refusal text, or an empty string after marking the
// test failed if the value decoded. The rules test pins the shared clock first, since balance
// deltas depend on today, and resets it at the end.
template <class T>
std::string reason(const Json& j) {
  auto r = from_json<T>(j);
  EXPECT_FALSE(r) << "decoded";
  return r ? std::string() : r.error();
}

// Holds just the six required fields, so a test that decodes it unchanged sees the default of each
// field left out. Callers get a fresh object and may alter it freely.
Json create_object() {
  return {{"account_id", "A"},        {"transaction_type", "expense"}, {"amount_cents", 1250},
          {"description", "Mercado"}, {"category", "cat-other"},       {"date", "2025-03-10"}};
}

TEST(TransactionRecords, CreateInputObjectForm) {
  auto r = from_json<CreateTransactionInput>(create_object());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->amount_cents, 1250);
  EXPECT_FALSE(r->notes);
  EXPECT_FALSE(r->transfer_destination_account_id);
  EXPECT_FALSE(r->reconcile_transaction_id);
  EXPECT_EQ(r->status, "confirmed");

  auto neg = create_object();
  neg["amount_cents"] = -1250;
  // The decoder lets a negative amount through; it checks the kind and range of the number, not
  // its sign.
  EXPECT_EQ(from_json<CreateTransactionInput>(neg)->amount_cents, -1250);

  struct Bad {
    const char* key;
    Json value;
    const char* reason;
  };
  // 1250.0 is refused although it is whole, because an integer field takes no floating point
  // number. 9223372036854775808 is one more than the largest int64_t. A null status is refused
  // too: the default "confirmed" stands in for an absent key, not for a null one.
  const Bad bad[] = {
      {"amount_cents", 1250.0, "invalid type: floating point `1250.0`, expected i64"},
      {"amount_cents", 1250.5, "invalid type: floating point `1250.5`, expected i64"},
      {"amount_cents", "1250", "invalid type: string \"1250\", expected i64"},
      {"amount_cents", 9223372036854775808ull,
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"status", nullptr, "invalid type: null, expected a string"},
      {"notes", 5, "invalid type: integer `5`, expected a string"},
  };
  for (const auto& b : bad) {
    auto j = create_object();
    j[b.key] = b.value;
    EXPECT_EQ(reason<CreateTransactionInput>(j), b.reason) << b.key;
  }

  // The key `type`, which other inputs use, is not an alias here: it is passed over and the real
  // field is reported as missing.
  auto wrong_name = create_object();
  wrong_name.erase("transaction_type");
  wrong_name["type"] = "expense";
  EXPECT_EQ(reason<CreateTransactionInput>(wrong_name), "missing field `transaction_type`");
  auto camel = Json{{"accountId", "A"}};
  // Each required field is absent here, and account_id is the one named.
  EXPECT_EQ(reason<CreateTransactionInput>(camel), "missing field `account_id`");
  // Keys are read in byte order: the first bad value wins over a missing field.
  auto both = create_object();
  both.erase("category");
  both["amount_cents"] = "x";
  EXPECT_EQ(reason<CreateTransactionInput>(both), "invalid type: string \"x\", expected i64");
  // With the amount readable again, the same object gets as far as the missing field.
  both["amount_cents"] = 1;
  EXPECT_EQ(reason<CreateTransactionInput>(both), "missing field `category`");
}

TEST(TransactionRecords, CreateInputArrayFormAndOtherKinds) {
  // In the array form the position decides the field. Six required values and three nulls fill
  // nine of the ten places, leaving out the last one, status, which falls back to its default.
  Json nine = Json::array(
      {"A", "expense", 1250, "Mercado", "cat-other", "2025-03-10", nullptr, nullptr, nullptr});
  auto r = from_json<CreateTransactionInput>(nine);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, "confirmed");
  auto ten = nine;
  ten.push_back("pending");
  EXPECT_EQ(from_json<CreateTransactionInput>(ten)->status, "pending");
  auto eight = nine;
  // Dropping the ninth value is refused although it was only a null: in the array form an optional
  // field must still have its place filled. The message gives the length received and the full
  // ten.
  eight.erase(eight.end() - 1);
  EXPECT_EQ(reason<CreateTransactionInput>(eight),
            "invalid length 8, expected struct CreateTransactionInput with 10 elements");
  // Too many values get a different text, which names neither the record nor its size.
  auto eleven = ten;
  eleven.push_back(nullptr);
  EXPECT_EQ(reason<CreateTransactionInput>(eleven),
            "invalid length 11, expected fewer elements in array");
  EXPECT_EQ(reason<CreateTransactionInput>(nullptr),
            "invalid type: null, expected struct CreateTransactionInput");
  EXPECT_EQ(reason<CreateTransactionInput>("x"),
            "invalid type: string \"x\", expected struct CreateTransactionInput");
  EXPECT_EQ(reason<UpdateTransactionInput>(true),
            "invalid type: boolean `true`, expected struct UpdateTransactionInput");
}

TEST(TransactionRecords, UpdateInput) {
  // The integer 12 is accepted for amount because this field is a floating point number, unlike
  // amount_cents in the create input.
  Json j = {{"id", "t1"},           {"account_id", "A"},  {"type", "income"}, {"amount", 12},
            {"date", "2025-03-10"}, {"description", "x"}, {"category", "c"}};
  auto r = from_json<UpdateTransactionInput>(j);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->category_id);  // `category` is not this record's name
  EXPECT_EQ(r->amount, 12.0);
  EXPECT_EQ(r->status, "confirmed");
  j["amount"] = 12.5;
  EXPECT_EQ(from_json<UpdateTransactionInput>(j)->amount, 12.5);
  j["amount"] = "12";
  EXPECT_EQ(reason<UpdateTransactionInput>(j), "invalid type: string \"12\", expected f64");
  // Eight of the nine places are enough, seven are not, so just one trailing value may be left
  // out.
  Json eight = Json::array({"t1", "A", nullptr, "income", 1.5, "2025-03-10", "x", nullptr});
  ASSERT_TRUE(from_json<UpdateTransactionInput>(eight));
  eight.erase(eight.end() - 1);
  EXPECT_EQ(reason<UpdateTransactionInput>(eight),
            "invalid length 7, expected struct UpdateTransactionInput with 9 elements");
}

TEST(TransactionRecords, RecurrenceInputs) {
  // Six required fields plus the unknown key `account`, which is ignored and does not cause a
  // refusal.
  Json seven = {{"account_id", "A"},    {"type", "expense"},  {"amount", 10},
                {"date", "2025-03-10"}, {"description", "x"}, {"recurrence_type", "fixed"},
                {"account", "ignored"}};
  auto r = from_json<RecurrentTransactionInput>(seven);
  ASSERT_TRUE(r) << r.error();
  // The fields are joined with ||, so a single one that came out filled fails the check.
  EXPECT_FALSE(r->category_id || r->recurrence_frequency || r->recurrence_interval ||
               r->recurrence_count || r->recurrence_adjust_weekend ||
               r->transfer_destination_account_id);
  EXPECT_EQ(r->status, "confirmed");
  // Whole-valued 12.0 is refused for the integer fields, and the text "true" is no boolean. Only
  // the start of the message is looked for, since the rest differs by field.
  const std::pair<const char*, Json> bad[] = {
      {"recurrence_count", 12.0},
      {"recurrence_interval", 12.0},
      {"recurrence_adjust_weekend", "true"},
  };
  for (const auto& [key, value] : bad) {
    auto j = seven;
    j[key] = value;
    EXPECT_NE(reason<RecurrentTransactionInput>(j).find("invalid type"), std::string::npos) << key;
  }
  // A null in these optional fields is accepted, in contrast to the null status refused for the
  // create input.
  auto nulls = seven;
  nulls["recurrence_count"] = nullptr;
  nulls["recurrence_adjust_weekend"] = nullptr;
  ASSERT_TRUE(from_json<RecurrentTransactionInput>(nulls));

  // The extra account_id does not stop this input from decoding.
  Json convert = {{"id", "t1"},           {"type", "expense"},  {"amount", 10},
                  {"date", "2025-03-10"}, {"description", "x"}, {"recurrence_type", "fixed"},
                  {"account_id", "A"},    {"status", "pending"}};
  ASSERT_TRUE(from_json<ConvertTransactionToRecurrentInput>(convert));
  // One value short is already refused here: eleven of twelve. The other four inputs accept an
  // array that lacks just its last value, so their array rules can't be carried over to this one.
  Json eleven = Json::array({"t1", nullptr, "expense", 10, "2025-03-10", "x", "fixed", nullptr,
                             nullptr, nullptr, nullptr});
  EXPECT_EQ(reason<ConvertTransactionToRecurrentInput>(eleven),
            "invalid length 11, expected struct ConvertTransactionToRecurrentInput with 12 "
            "elements");
  // Eleven of twelve places: the missing last one is status, which becomes "confirmed". Ten are
  // refused.
  Json update11 = Json::array(
      {"t1", "g1", "future", "A", nullptr, "expense", 10, "2025-03-10", "x", nullptr, nullptr});
  auto u = from_json<UpdateRecurrentTransactionInput>(update11);
  ASSERT_TRUE(u) << u.error();
  EXPECT_EQ(u->status, "confirmed");
  update11.erase(update11.end() - 1);
  EXPECT_EQ(reason<UpdateRecurrentTransactionInput>(update11),
            "invalid length 10, expected struct UpdateRecurrentTransactionInput with 12 elements");
  Json rec12 = Json::array({"A", nullptr, "expense", 10, "2025-03-10", "x", "fixed", nullptr,
                            nullptr, nullptr, nullptr, nullptr});
  ASSERT_TRUE(from_json<RecurrentTransactionInput>(rec12));
  rec12.erase(rec12.end() - 1);
  EXPECT_EQ(reason<RecurrentTransactionInput>(rec12),
            "invalid length 11, expected struct RecurrentTransactionInput with 13 elements");
}

TEST(TransactionRecords, TransactionJsonFormHasAllMembersInOrder) {
  Transaction t;
  t.id = "t1";
  t.date = "2024-03-05";
  t.created_at = "2024-03-05T14:07:09.123+00:00";
  // The key joins date, creation time and id with '|', so rows of the same day are told apart by
  // creation time and then by id.
  t.display_order_key = format_display_order_key(t.date, t.created_at, t.id);
  EXPECT_EQ(t.display_order_key, "2024-03-05|2024-03-05T14:07:09.123+00:00|t1");
  auto j = dispatch::to_json(t);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // Comparing whole vectors pins the order of the 21 names as well as their presence; adding,
  // renaming or moving a member fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                            "account_id",
                                            "transaction_type",
                                            "amount_cents",
                                            "description",
                                            "category",
                                            "date",
                                            "notes",
                                            "created_at",
                                            "account_name",
                                            "account_color",
                                            "recurrence_type",
                                            "recurrence_interval",
                                            "recurrence_count",
                                            "recurrence_current",
                                            "recurrence_group_id",
                                            "status",
                                            "transfer_destination_account_id",
                                            "transfer_link_id",
                                            "transfer_role",
                                            "display_order_key"}));
  // An empty optional is written as null and its key stays in the object.
  EXPECT_TRUE(j["notes"].is_null());
  EXPECT_TRUE(j["recurrence_count"].is_null());

  TransferCandidate c;
  auto cj = dispatch::to_json(c);
  EXPECT_EQ(cj.size(), 9u);
  // The candidate record writes its kind as `type`, while Transaction writes `transaction_type`.
  EXPECT_TRUE(cj.contains("type"));
}

TEST(TransactionRules, SignsDeltasTodayAndWeekends) {
  // Today becomes 2025-03-10 for the checks below; without this the results for 10 and 11 March
  // would change with the real date.
  clock::set_start(*clock::parse_rfc3339("2025-03-10T12:00:00-03:00"));
  EXPECT_EQ(*signed_amount_for_type("transfer", 500), -500);
  EXPECT_EQ(*signed_amount_for_type("income", 500), 500);
  // Type names are matched with their case, so "Income" is unknown.
  EXPECT_EQ(signed_amount_for_type("Income", 500).error().text, "Tipo inválido");

  BalanceDeltas d;
  ASSERT_TRUE(add_balance_delta(d, "A", "transfer", 1000, "2025-03-10", "B", false));
  EXPECT_EQ(d, (BalanceDeltas{{"A", -1000}, {"B", 1000}}));
  d.clear();
  // The four calls leave -2300 on A. A transfer to itself takes 1000 and gives nothing back, a
  // transfer to an empty destination takes another 1000, the expense of 11 March lies after today
  // and adds nothing, and the income of 300 is reversed by the last argument, giving -300.
  ASSERT_TRUE(add_balance_delta(d, "A", "transfer", 1000, "2025-03-10", "A", false));
  ASSERT_TRUE(add_balance_delta(d, "A", "transfer", 1000, "2025-03-10", "", false));
  ASSERT_TRUE(add_balance_delta(d, "A", "expense", 1000, "2025-03-11", std::nullopt, false));
  ASSERT_TRUE(add_balance_delta(d, "A", "income", 300, "2025-03-01", std::nullopt, true));
  EXPECT_EQ(d, (BalanceDeltas{{"A", -2300}}));
  EXPECT_EQ(add_balance_delta(d, "A", "x", 1, "2025-03-01", std::nullopt, false).error().text,
            "Tipo invalido");
  // The unknown type passes here because the date lies after today and is looked at before the
  // type.
  EXPECT_TRUE(add_balance_delta(d, "A", "x", 1, "2025-03-11", std::nullopt, false));

  EXPECT_TRUE(is_on_or_before_today("2025-03-10"));
  // The bare year passes, as it does when texts are compared: "2025" sorts before "2025-03-10".
  EXPECT_TRUE(is_on_or_before_today("2025"));
  EXPECT_FALSE(is_on_or_before_today("2025-03-11"));

  auto sat = *dates::parse("2025-03-15");
  auto sun = *dates::parse("2025-03-16");
  // Saturday goes back one day and Sunday two, so both land on Friday the 14th; with the flag off
  // the date stays.
  EXPECT_EQ(dates::format(adjust_weekend_date(sat, true)), "2025-03-14");
  EXPECT_EQ(dates::format(adjust_weekend_date(sun, true)), "2025-03-14");
  EXPECT_EQ(dates::format(adjust_weekend_date(sun, false)), "2025-03-16");
  // Only the payment prefix is exchanged for the credit one; the invoice id after it is kept, and
  // other notes pass unchanged.
  EXPECT_EQ(receiving_notes(std::string("CARD_INVOICE_PAYMENT:inv1")), "CARD_INVOICE_CREDIT:inv1");
  EXPECT_EQ(receiving_notes(std::string("outra")), "outra");
  // The clock is shared state, so the pinned day must not outlast this test.
  clock::reset();
}

}  // namespace
}  // namespace morva::transactions
