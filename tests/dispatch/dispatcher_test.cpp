// The real dispatcher with JSON in and out, on a table of test-only commands.
#include "dispatch/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>

using namespace morva;
using dispatch::Json;
using dispatch::Payload;
using dispatch::Reply;

namespace dtest {

// Drives dispatch_command with JSON going in and reply text coming out, over two command tables
// built for these tests. The synchronous table covers argument decoding, handler outcomes, result
// encoding and a database command; the call helpers send payloads through it and check how many
// replies come back. The asynchronous table has one handler that can be held at a gate, which lets
// a test tell whether dispatch returned before the answer came. The tests share the run counters,
// the probe and the process-wide data folder, so those that set a gate or a folder put it back.
struct Leg {
  std::string account_id;
  int64_t amount_cents = 0;
};
MORVA_RECORD(Leg, "Leg", MORVA_F(account_id), MORVA_F(amount_cents))

// Declared in an order unlike the alphabetical one, with a trailing default.
struct Entry {
  std::string name;
  int64_t amount_cents = 0;
  std::optional<std::string> notes;
  double amount = 0;
  bool is_paid = false;
  std::vector<std::string> tags;
  std::optional<Leg> leg;
  std::string status;
};
// The second argument, EntryInput, is the name that error texts use, as in "expected struct
// EntryInput". With a default on the last field alone, a record given as an array may have 8
// elements or 7, but no fewer.
MORVA_RECORD(Entry, "EntryInput", MORVA_F(name), MORVA_F(amount_cents), MORVA_F(notes),
             MORVA_F(amount), MORVA_F(is_paid), MORVA_F(tags), MORVA_F(leg),
             MORVA_FD(status, "confirmed"))

struct Single {
  std::string id;
};
// Having a single field lets the length error be checked in its singular form, "with 1 element".
MORVA_RECORD(Single, "Single", MORVA_F(id))

struct Shape {
  std::string id;
  std::optional<std::string> note;
  double ratio = 0;
  std::optional<double> maybe;
  std::vector<Leg> legs;
  int64_t big = 0;
  bool flag = false;
  std::optional<int64_t> absent_count;
  std::string type_name;  // under another JSON name
};
// MORVA_FN gives the field another JSON name, so type_name is written as "type". The rest keep
// their C++ names, and the output follows the order of this list.
MORVA_RECORD(Shape, "Shape", MORVA_F(id), MORVA_F(note), MORVA_F(ratio), MORVA_F(maybe),
             MORVA_F(legs), MORVA_F(big), MORVA_F(flag), MORVA_F(absent_count),
             MORVA_FN(type_name, "type"))

}  // namespace dtest

namespace {

using dispatch::arg;

// Counts runs of the no_args handler, so a test can show that an unknown name did not end up
// there.
std::atomic<int> no_args_runs{0};

// Built once, on first use, and shared by the synchronous tests. The handlers keep no state
// between calls apart from the no_args counter, so the order of tests does not affect their
// answers.
const dispatch::CommandTable& table() {
  static dispatch::CommandTable t = [] {
    dispatch::CommandTable t;
    t.add(
        "echo_entry", [](dtest::Entry e) -> Result<dtest::Entry> { return e; },
        arg<dtest::Entry>("input"));
    t.add(
        "count_entries",
        [](std::vector<dtest::Entry> es) -> Result<int64_t> { return int64_t(es.size()); },
        arg<std::vector<dtest::Entry>>("inputs"));
    t.add(
        "single", [](dtest::Single s) -> Result<std::string> { return s.id; },
        arg<dtest::Single>("input"));
    // One command takes the plain argument types together: required and optional text, integers of
    // three widths, a double and two lists. A test case can then spoil one argument while the
    // others stay valid, so the error must come from the spoilt one.
    t.add(
        "kinds",
        [](std::string id, std::optional<std::string> month, int64_t amount,
           std::optional<int64_t> limit, std::optional<int32_t> days, double balance, uint16_t port,
           std::vector<std::string> ids, std::vector<uint16_t> ports) -> Result<Json> {
          // Members of this generic object come out sorted by key, which is why the expected
          // bodies start with amountCents although id is set first. Records are different and keep
          // their declared order.
          Json j;
          j["id"] = id;
          // An absent optional is written as an explicit null, so the reply shows the same members
          // whether or not the argument was given.
          j["month"] = month ? Json(*month) : Json(nullptr);
          j["amountCents"] = amount;
          j["limit"] = limit ? Json(*limit) : Json(nullptr);
          j["days"] = days ? Json(*days) : Json(nullptr);
          j["initialBalance"] = balance;
          j["port"] = port;
          j["ids"] = ids;
          j["ports"] = ports;
          return j;
        },
        arg<std::string>("id"), arg<std::optional<std::string>>("month"),
        arg<int64_t>("amountCents"), arg<std::optional<int64_t>>("limit"),
        arg<std::optional<int32_t>>("days"), arg<double>("initialBalance"), arg<uint16_t>("port"),
        arg<std::vector<std::string>>("ids"), arg<std::vector<uint16_t>>("ports"));
    // The keys are registered against alphabetical order on purpose: with both values wrong, an
    // error about zeta shows that the table order decides, not the order of the JSON members.
    t.add(
        "ordered", [](std::string, int64_t) -> Result<void> { return {}; },
        arg<std::string>("zeta"), arg<int64_t>("alpha"));
    t.add(
        "optional_only",
        [](std::optional<std::string> m) -> Result<std::optional<std::string>> { return m; },
        arg<std::optional<std::string>>("referenceMonth"));
    t.add("no_args", []() -> Result<std::string> {
      ++no_args_runs;
      return std::string("ran");
    });
    // The text has to reach the reply as it stands, without the "invalid args" prefix that
    // decoding errors carry.
    t.add("fails", []() -> Result<int64_t> { return fail("Conta não encontrada"); });
    t.add("nothing", []() -> Result<void> { return {}; });
    t.add("absent_record", []() -> Result<std::optional<dtest::Leg>> { return std::nullopt; });
    t.add("present_record", []() -> Result<std::optional<dtest::Leg>> {
      return dtest::Leg{"c", 3};
    });
    t.add("yes", []() -> Result<bool> { return true; });
    t.add("port", []() -> Result<uint16_t> { return uint16_t(8080); });
    // The exception must not escape from dispatch_command; the expected reply is an error with the
    // body "erro interno: boom".
    t.add("throws", []() -> Result<int64_t> { throw std::runtime_error("boom"); });
    t.add("shape", []() -> Result<dtest::Shape> {
      dtest::Shape s;
      s.id = "s1";
      s.ratio = 0.1;
      // A value that is present but not a number. JSON has no form for it, so it has to come out
      // as null, just like an absent optional.
      s.maybe = std::nan("");
      s.legs = {{"a", 1}, {"b", -2}};
      // This is 2^53 + 1, the first positive integer a double can't hold. If the encoder went
      // through a double, the reply would show 9007199254740992.
      s.big = 9007199254740993;
      s.flag = true;
      s.type_name = "income";
      return s;
    });
    // The values sit on both sides of the points where the notation changes: 1e15 is written out
    // in full but 1e16 is not, and 0.00001 stays decimal while 0.000001 becomes 1e-6. The others
    // cover the sign of negative zero, the largest and smallest doubles, and values that are not
    // finite.
    t.add("doubles", []() -> Result<std::vector<double>> {
      return std::vector<double>{0.1,
                                 100.0,
                                 1e21,
                                 1e15,
                                 1e16,
                                 0.00001,
                                 0.000001,
                                 5.9502150500617226e-99,
                                 -0.0,
                                 std::nan(""),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 2.0 / 3,
                                 1.7976931348623157e308,
                                 5e-324,
                                 -123456.789,
                                 1e-5 * 3};
    });
    // The first text needs each kind of escape: quotes, a backslash, the short forms for newline
    // and tab, and a control character without a short form. The second holds the byte 0xFF, which
    // can't occur in valid UTF-8.
    t.add("texts", []() -> Result<std::vector<std::string>> {
      return std::vector<std::string>{"Olá \"aspas\" \\ barra\n\t\x01", std::string("in\xff"
                                                                                    "valid")};
    });
    // The connection comes from the dispatcher and is not an argument. The handler ignores it, so
    // any database error in the reply comes from opening the database and not from a query.
    t.add_db(
        "db_echo", [](db::Connection&, std::string id) -> Result<std::string> { return id; },
        arg<std::string>("id"));
    return t;
  }();
  return t;
}

// Runs one synchronous call: nullopt when the name is not a command.
std::optional<Reply> call(const std::string& name, const Payload& payload) {
  dispatch::CommandContext ctx;
  int replies = 0;
  Reply got;
  // The callback writes to locals by reference. That works because a synchronous command replies
  // before dispatch_command returns; an asynchronous one could reply after these locals are gone,
  // so those tests do not use this helper.
  bool handled = dispatch::dispatch_command(table(), name, payload, ctx, [&](Reply r) {
    ++replies;
    got = std::move(r);
  });
  if (!handled) {
    // A refused name must leave the callback alone. A caller that adds its own "not found" answer
    // would otherwise reply twice.
    EXPECT_EQ(replies, 0) << name;
    return std::nullopt;
  }
  EXPECT_EQ(replies, 1) << name;
  return got;
}

// Takes the payload as JSON text, so a case can state exactly what arrives, including the
// difference between 1250 and 1250.0. Text that is not valid JSON throws here, before the
// dispatcher is reached.
std::optional<Reply> call(const std::string& name, const std::string& json) {
  Payload p;
  p.json = Json::parse(json);
  return call(name, p);
}

// The valid arguments of "kinds", with one member replaced or removed.
std::string kinds(const std::string& key, const std::optional<std::string>& value) {
  // The optional arguments month, limit and days are left out of the base, so they come back as
  // null unless a case sets them.
  Json j = Json::parse(
      R"({"id":"x","amountCents":5,"initialBalance":1.5,"port":8080,"ids":[],"ports":[]})");
  // The value is itself JSON text: "\"x\"" puts in a string and "null" puts in an explicit null,
  // while nullopt removes the member. The last two must stay apart, since a null and a missing key
  // give different errors for a required argument.
  if (value)
    j[key] = Json::parse(*value);
  else
    j.erase(key);
  return j.dump();
}

// The same record in both accepted forms, an object here and an array in declaration order below.
// Both leave out status, so the expected output ends with its default, "confirmed".
const std::string kEntry =
    R"({"name":"Mercado","amount_cents":1250,"notes":null,"amount":12.5,"is_paid":false,"tags":["a"],"leg":null})";
const std::string kEntryArray = R"(["Mercado",1250,null,12.5,false,["a"],null])";
const std::string kEntryOut =
    R"({"name":"Mercado","amount_cents":1250,"notes":null,"amount":12.5,"is_paid":false,"tags":["a"],"leg":null,"status":"confirmed"})";

// Does for any base object what kinds does for its fixed one, and likewise treats "null" and
// nullopt as different requests.
std::string with(const std::string& base, const std::string& key,
                 const std::optional<std::string>& value) {
  Json j = Json::parse(base);
  if (value)
    j[key] = Json::parse(*value);
  else
    j.erase(key);
  return j.dump();
}

}  // namespace

// Sends each case through the dispatcher and compares the reply as exact text, so member order,
// number format and the wording of errors are all part of what is fixed here.
TEST(Dispatcher, DecodingCases) {
  struct Case {
    const char* what;
    std::string cmd;
    std::string payload;
    bool ok;
    std::string body;  // JSON text when ok, else the error text
  };
  // These prefixes name the argument and the command. What follows them in each case comes from
  // decoding the value, or from finding the key missing.
  const std::string K = "invalid args `id` for command `kinds`: ";
  const std::string A = "invalid args `amountCents` for command `kinds`: ";
  // Record members given in an object are decoded first, in ascending key order, and missing
  // fields are looked for afterwards in declaration order. So {"tags":"x"} fails on tags although
  // name is missing too, and wrong values for name, is_paid and amount are reported for amount.
  // With name and amount given correctly, the first gap is amount_cents.
  const std::string E = "invalid args `input` for command `echo_entry`: ";
  // List elements are decoded in order and the first failure ends the list: given a valid entry,
  // "x" and {}, the error is about "x" and the empty object is never mentioned.
  const std::string L = "invalid args `inputs` for command `count_entries`: ";
  // Integer limits fail in two ways. 9223372036854775808 is one above the i64 range but still an
  // integer to the JSON parser, so it is an invalid value. -9223372036854775809 fits no integer
  // type there and becomes a double, so it is an invalid type. For the same reason 1250.0 and 1e3
  // are refused for an integer although their values are whole, while 100 is accepted for a double
  // and comes back as 100.0.
  const Case cases[] = {
      // Plain values.
      {"all valid", "kinds", kinds("id", "\"x\""), true,
       R"({"amountCents":5,"days":null,"id":"x","ids":[],"initialBalance":1.5,"limit":null,"month":null,"port":8080,"ports":[]})"},
      {"missing key", "kinds", kinds("id", std::nullopt), false,
       K + "command kinds missing required key id"},
      {"null for a required value", "kinds", kinds("id", "null"), false,
       K + "invalid type: null, expected a string"},
      {"string wanted, bool found", "kinds", kinds("id", "true"), false,
       K + "invalid type: boolean `true`, expected a string"},
      {"string wanted, integer found", "kinds", kinds("id", "12"), false,
       K + "invalid type: integer `12`, expected a string"},
      {"string wanted, float found", "kinds", kinds("id", "1.5"), false,
       K + "invalid type: floating point `1.5`, expected a string"},
      {"string wanted, array found", "kinds", kinds("id", "[1]"), false,
       K + "invalid type: sequence, expected a string"},
      {"string wanted, object found", "kinds", kinds("id", "{}"), false,
       K + "invalid type: map, expected a string"},
      {"integer wanted, string found (quoted and escaped)", "kinds",
       kinds("amountCents", R"("a\"b\\c\n")"), false,
       A + R"(invalid type: string "a\"b\\c\n", expected i64)"},
      {"i64 above range", "kinds", kinds("amountCents", "9223372036854775808"), false,
       A + "invalid value: integer `9223372036854775808`, expected i64"},
      {"i64 at its limits", "kinds", kinds("amountCents", "-9223372036854775808"), true,
       R"({"amountCents":-9223372036854775808,"days":null,"id":"x","ids":[],"initialBalance":1.5,"limit":null,"month":null,"port":8080,"ports":[]})"},
      {"below i64 is a float to JSON", "kinds", kinds("amountCents", "-9223372036854775809"), false,
       A + "invalid type: floating point `-9.223372036854776e18`, expected i64"},
      {"fraction for an integer", "kinds", kinds("amountCents", "1250.5"), false,
       A + "invalid type: floating point `1250.5`, expected i64"},
      {"integral fraction for an integer", "kinds", kinds("amountCents", "1250.0"), false,
       A + "invalid type: floating point `1250.0`, expected i64"},
      {"exponent for an integer", "kinds", kinds("amountCents", "1e3"), false,
       A + "invalid type: floating point `1000.0`, expected i64"},
      {"small exponent", "kinds", kinds("amountCents", "1.5E-7"), false,
       A + "invalid type: floating point `1.5e-7`, expected i64"},
      {"optional integer null", "kinds", kinds("limit", "null"), true,
       R"({"amountCents":5,"days":null,"id":"x","ids":[],"initialBalance":1.5,"limit":null,"month":null,"port":8080,"ports":[]})"},
      {"optional integer with a fraction", "kinds", kinds("limit", "2.5"), false,
       "invalid args `limit` for command `kinds`: invalid type: floating point `2.5`, expected "
       "i64"},
      {"optional text given", "kinds", kinds("month", "\"2025-03\""), true,
       R"({"amountCents":5,"days":null,"id":"x","ids":[],"initialBalance":1.5,"limit":null,"month":"2025-03","port":8080,"ports":[]})"},
      {"optional text of a wrong kind", "kinds", kinds("month", "202503"), false,
       "invalid args `month` for command `kinds`: invalid type: integer `202503`, expected a "
       "string"},
      {"i32 above range", "kinds", kinds("days", "2147483648"), false,
       "invalid args `days` for command `kinds`: invalid value: integer `2147483648`, expected "
       "i32"},
      {"i32 below range", "kinds", kinds("days", "-2147483649"), false,
       "invalid args `days` for command `kinds`: invalid value: integer `-2147483649`, expected "
       "i32"},
      {"f64 from an integer", "kinds", kinds("initialBalance", "100"), true,
       R"({"amountCents":5,"days":null,"id":"x","ids":[],"initialBalance":100.0,"limit":null,"month":null,"port":8080,"ports":[]})"},
      {"f64 wanted, string found", "kinds", kinds("initialBalance", "\"10\""), false,
       "invalid args `initialBalance` for command `kinds`: invalid type: string \"10\", expected "
       "f64"},
      {"u16 70000", "kinds", kinds("port", "70000"), false,
       "invalid args `port` for command `kinds`: invalid value: integer `70000`, expected u16"},
      {"u16 -1", "kinds", kinds("port", "-1"), false,
       "invalid args `port` for command `kinds`: invalid value: integer `-1`, expected u16"},
      {"u16 with a fraction", "kinds", kinds("port", "80.5"), false,
       "invalid args `port` for command `kinds`: invalid type: floating point `80.5`, expected "
       "u16"},
      {"list wanted, string found", "kinds", kinds("ids", "\"a\""), false,
       "invalid args `ids` for command `kinds`: invalid type: string \"a\", expected a sequence"},
      {"list element of a wrong kind", "kinds", kinds("ids", "[\"a\", 1]"), false,
       "invalid args `ids` for command `kinds`: invalid type: integer `1`, expected a string"},
      {"port list element out of range", "kinds", kinds("ports", "[80, 70000]"), false,
       "invalid args `ports` for command `kinds`: invalid value: integer `70000`, expected u16"},
      {"members not read are ignored", "kinds", kinds("somethingElse", "[1,2]"), true,
       R"({"amountCents":5,"days":null,"id":"x","ids":[],"initialBalance":1.5,"limit":null,"month":null,"port":8080,"ports":[]})"},
      {"first failing argument in table order", "ordered", R"({"alpha":"x","zeta":5})", false,
       "invalid args `zeta` for command `ordered`: invalid type: integer `5`, expected a string"},
      {"second argument fails alone", "ordered", R"({"zeta":"z","alpha":"x"})", false,
       "invalid args `alpha` for command `ordered`: invalid type: string \"x\", expected i64"},
      {"payload that is not an object has no keys", "ordered", "[1,2]", false,
       "invalid args `zeta` for command `ordered`: command ordered missing required key zeta"},
      {"optional argument absent", "optional_only", "{}", true, "null"},
      {"optional argument null", "optional_only", R"({"referenceMonth":null})", true, "null"},
      {"optional argument given", "optional_only", R"({"referenceMonth":"2025-01"})", true,
       "\"2025-01\""},
      {"optional argument in a non-object payload", "optional_only", "\"x\"", true, "null"},
      // Records.
      {"record object", "echo_entry", R"({"input":)" + kEntry + "}", true, kEntryOut},
      {"record array, trailing default left off", "echo_entry", R"({"input":)" + kEntryArray + "}",
       true, kEntryOut},
      {"record array, every field", "echo_entry",
       R"({"input":["Mercado",1250,"obs",12.5,true,[],["acc",5],"pending"]})", true,
       R"({"name":"Mercado","amount_cents":1250,"notes":"obs","amount":12.5,"is_paid":true,"tags":[],"leg":{"account_id":"acc","amount_cents":5},"status":"pending"})"},
      {"record array too short", "echo_entry", R"({"input":["Mercado",1250]})", false,
       E + "invalid length 2, expected struct EntryInput with 8 elements"},
      {"optional field without a default cannot be left off an array", "echo_entry",
       R"({"input":["Mercado",1250,null,12.5,false,["a"]]})", false,
       E + "invalid length 6, expected struct EntryInput with 8 elements"},
      {"record array too long", "echo_entry",
       R"({"input":["Mercado",1250,null,12.5,false,["a"],null,"x","y"]})", false,
       E + "invalid length 9, expected fewer elements in array"},
      {"record array element of a wrong kind", "echo_entry",
       R"({"input":["Mercado","1250",null,12.5,false,[],null]})", false,
       E + "invalid type: string \"1250\", expected i64"},
      {"one-field record array empty", "single", R"({"input":[]})", false,
       "invalid args `input` for command `single`: invalid length 0, expected struct Single with 1 "
       "element"},
      {"one-field record array", "single", R"({"input":["abc"]})", true, "\"abc\""},
      {"record given as a string", "echo_entry", R"({"input":"abc"})", false,
       E + "invalid type: string \"abc\", expected struct EntryInput"},
      {"record given as a number", "echo_entry", R"({"input":5})", false,
       E + "invalid type: integer `5`, expected struct EntryInput"},
      {"record null", "echo_entry", R"({"input":null})", false,
       E + "invalid type: null, expected struct EntryInput"},
      {"record missing", "echo_entry", "{}", false,
       "invalid args `input` for command `echo_entry`: command echo_entry missing required key "
       "input"},
      {"missing fields reported in declaration order", "echo_entry", R"({"input":{}})", false,
       E + "missing field `name`"},
      {"next missing field", "echo_entry", R"({"input":{"name":"x","amount":1}})", false,
       E + "missing field `amount_cents`"},
      {"wrong kind wins over a missing field", "echo_entry", R"({"input":{"tags":"x"}})", false,
       E + "invalid type: string \"x\", expected a sequence"},
      {"first wrong kind in ascending key order", "echo_entry",
       R"({"input":{"name":5,"is_paid":"no","amount":"12"}})", false,
       E + "invalid type: string \"12\", expected f64"},
      {"null for a required field", "echo_entry",
       "{\"input\":" + with(kEntry, "name", "null") + "}", false,
       E + "invalid type: null, expected a string"},
      {"optional field absent", "echo_entry",
       "{\"input\":" + with(kEntry, "notes", std::nullopt) + "}", true, kEntryOut},
      {"null for a defaulted field", "echo_entry",
       "{\"input\":" + with(kEntry, "status", "null") + "}", false,
       E + "invalid type: null, expected a string"},
      {"bool wanted, integer found", "echo_entry",
       "{\"input\":" + with(kEntry, "is_paid", "1") + "}", false,
       E + "invalid type: integer `1`, expected a boolean"},
      {"unknown record members ignored", "echo_entry",
       "{\"input\":" + with(kEntry, "zzz", "[1]") + "}", true, kEntryOut},
      {"nested record missing a field", "echo_entry",
       "{\"input\":" + with(kEntry, "leg", R"({"account_id":"a"})") + "}", false,
       E + "missing field `amount_cents`"},
      {"nested record array too short", "echo_entry",
       "{\"input\":" + with(kEntry, "leg", R"(["a"])") + "}", false,
       E + "invalid length 1, expected struct Leg with 2 elements"},
      // Lists of records.
      {"list of records in both forms", "count_entries",
       R"({"inputs":[)" + kEntry + "," + kEntryArray + "]}", true, "2"},
      {"empty list of records", "count_entries", R"({"inputs":[]})", true, "0"},
      {"list of records given an object", "count_entries", R"({"inputs":{}})", false,
       L + "invalid type: map, expected a sequence"},
      {"first failing element", "count_entries", R"({"inputs":[)" + kEntry + R"(,"x",{}]})", false,
       L + "invalid type: string \"x\", expected struct EntryInput"},
      {"failing element object", "count_entries", R"({"inputs":[)" + kEntry + R"(,{}]})", false,
       L + "missing field `name`"},
      // Commands without arguments ignore whatever payload.
      {"no arguments, empty object", "no_args", "{}", true, "\"ran\""},
      {"no arguments, stray members", "no_args", R"({"id":5,"input":null})", true, "\"ran\""},
      {"no arguments, array payload", "no_args", "[1]", true, "\"ran\""},
      // Handler outcomes.
      {"handler error passed on unchanged", "fails", "{}", false, "Conta não encontrada"},
      {"nothing is null", "nothing", "{}", true, "null"},
      {"absent optional record is null", "absent_record", "{}", true, "null"},
      {"present optional record", "present_record", "{}", true,
       R"({"account_id":"c","amount_cents":3})"},
      {"yes/no", "yes", "{}", true, "true"},
      {"port number", "port", "{}", true, "8080"},
      {"unexpected exception becomes an error text", "throws", "{}", false, "erro interno: boom"},
  };
  for (const auto& c : cases) {
    auto r = call(c.cmd, c.payload);
    // An unhandled name leaves nothing to dereference, so the test ends there. The checks below
    // only record a failure, and one run can report several wrong cases.
    ASSERT_TRUE(r.has_value()) << c.what;
    EXPECT_EQ(r->ok, c.ok) << c.what << ": " << r->body;
    EXPECT_EQ(r->body, c.body) << c.what;
  }
}

// Calls from_json directly, without a command around it, so a failure here lies in record decoding
// and not in argument lookup.
TEST(Dispatcher, BothRecordFormsDecodeToTheSameRecord) {
  auto from_object = dispatch::from_json<dtest::Entry>(Json::parse(kEntry));
  auto from_array = dispatch::from_json<dtest::Entry>(Json::parse(kEntryArray));
  ASSERT_TRUE(from_object.has_value()) << from_object.error();
  ASSERT_TRUE(from_array.has_value()) << from_array.error();
  // Entry defines no equality operator, so the two records are compared through their encoded
  // text.
  EXPECT_EQ(dispatch::dump_json(dispatch::to_json(*from_object)),
            dispatch::dump_json(dispatch::to_json(*from_array)));
  // Equal text alone would also result if both forms were decoded wrongly in the same way, so a
  // few fields are checked against known values.
  EXPECT_EQ(from_array->status, "confirmed");
  EXPECT_EQ(from_array->amount_cents, 1250);
  EXPECT_EQ(from_array->tags, std::vector<std::string>{"a"});
  EXPECT_FALSE(from_array->notes.has_value());
}

// A bytes payload is an error for any argument that is read, whereas a JSON payload that is not an
// object just counts as having no keys.
TEST(Dispatcher, BytesPayloadFailsEveryReader) {
  Payload bytes;
  bytes.bytes = true;
  auto r = call("kinds", bytes);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->body,
            "invalid args `id` for command `kinds`: command kinds expected a value for key id but "
            "the IPC call used "
            "a bytes payload");
  // Even an optional argument fails here. With the JSON payload "x" the same command answers null,
  // so a bytes payload must not be treated as a missing key.
  r = call("optional_only", bytes);
  EXPECT_EQ(r->body,
            "invalid args `referenceMonth` for command `optional_only`: command optional_only "
            "expected a value for "
            "key referenceMonth but the IPC call used a bytes payload");
  // A command without arguments never looks at the payload.
  r = call("no_args", bytes);
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->body, "\"ran\"");
}

TEST(Dispatcher, UnknownNamesAreNotHandled) {
  // Names must match exactly: other case, added spaces or a newline, and a shorter or longer name
  // are all refused. get_accounts belongs to the application's own table and is unknown to this
  // one.
  for (const char* name :
       {"get_accounts", "KINDS", "Kinds", " kinds", "kinds ", "kinds\n", "kind", "kindss", ""}) {
    int before = no_args_runs;
    EXPECT_FALSE(call(name, "{}").has_value()) << "[" << name << "]";
    EXPECT_EQ(no_args_runs, before);
  }
  // The dispatcher just returns false for an unknown name; this function supplies the text. The
  // name is quoted untrimmed, so " kinds " leaves two spaces on each side.
  EXPECT_EQ(dispatch::not_found_text("Get_Accounts"), "Command Get_Accounts not found");
  EXPECT_EQ(dispatch::not_found_text(" kinds "), "Command  kinds  not found");
}

// Compares replies as raw text, because parsing them first would hide differences in member order,
// escapes and number format.
TEST(Dispatcher, ResultEncoding) {
  auto shape = call("shape", "{}");
  ASSERT_TRUE(shape && shape->ok);
  EXPECT_EQ(
      shape->body,
      R"({"id":"s1","note":null,"ratio":0.1,"maybe":null,"legs":[{"account_id":"a","amount_cents":1},)"
      R"({"account_id":"b","amount_cents":-2}],"big":9007199254740993,"flag":true,"absent_count":null,)"
      R"("type":"income"})");

  auto doubles = call("doubles", "{}");
  ASSERT_TRUE(doubles && doubles->ok);
  // Shortest digits are expected, so 5.9502150500617226e-99 loses its last digit and ends in 723.
  // Whole numbers keep ".0" unless they are written with an exponent, and the three values that
  // are not finite become null.
  EXPECT_EQ(
      doubles->body,
      "[0.1,100.0,1e21,1000000000000000.0,1e16,0.00001,1e-6,5.950215050061723e-99,-0.0,null,null,"
      "null,"
      "0.6666666666666666,1.7976931348623157e308,5e-324,-123456.789,0.000030000000000000004]");
  // Every finite value reads back to the same double.
  auto parsed = Json::parse(doubles->body);
  // The nulls stand for the NaN and the two infinities, which can't be recovered from the text, so
  // they are passed over.
  for (const auto& v : parsed)
    if (!v.is_null()) {
      EXPECT_EQ(Json::parse(dispatch::float_text(v.get<double>())).get<double>(), v.get<double>());
    }

  auto texts = call("texts", "{}");
  ASSERT_TRUE(texts && texts->ok);
  EXPECT_EQ(texts->body, "[\"Olá \\\"aspas\\\" \\\\ barra\\n\\t\\u0001\",\"in\xEF\xBF\xBDvalid\"]");
  EXPECT_EQ(Json::parse(texts->body)[0], "Olá \"aspas\" \\ barra\n\t\x01");
}

TEST(Dispatcher, ShortestDigitsForRandomDoubles) {
  // A fixed seed makes each run test the same bit patterns, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng();
    double d;
    // Copying random bits into the double reaches the full range of exponents, including subnormal
    // numbers. Drawing from a numeric range would rarely produce the very small ones.
    std::memcpy(&d, &bits, sizeof d);
    // Patterns with the highest exponent are infinities or NaN, which have no digits to compare.
    if (!std::isfinite(d)) continue;
    std::string text = dispatch::float_text(d);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
    // No shorter digit string would do: the digits are those of the shortest form.
    char buf[64];
    // Without a precision argument, to_chars gives the fewest digits that read back to the same
    // value, so it serves as the reference.
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    std::string want_digits, got_digits;
    // Cutting at the e keeps exponent digits out of the comparison: 1.25e+01 gives 125. The sign
    // and the decimal point are dropped by the digit test.
    for (char c : sci.substr(0, sci.find('e')))
      if (std::isdigit(static_cast<unsigned char>(c))) want_digits += c;
    for (char c : text.substr(0, text.find('e')))
      if (std::isdigit(static_cast<unsigned char>(c))) got_digits += c;
    // Decimal notation adds zeros that carry no precision. For 0.00125 the collected digits are
    // 000125, and removing the leading zeros leaves 125.
    got_digits.erase(0, got_digits.find_first_not_of('0'));
    // Removes the zeros that fill up a whole number: 100.0 gives 1000 against a wanted 1 and is
    // cut back to 1. The length test stops the cutting there, so a text with too many nonzero
    // digits still fails.
    while (got_digits.size() > want_digits.size() && got_digits.back() == '0')
      got_digits.pop_back();
    ASSERT_EQ(got_digits, want_digits) << text;
  }
}

TEST(Dispatcher, DatabaseCommandDecodesBeforeOpening) {
  // A file where the data folder should be: any open fails.
  char tmpl[] = "/tmp/morva-dispatch-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
  // array and not a pointer to a literal.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::filesystem::path dir = tmpl;
  std::ofstream(dir / "morva") << "x";
  db::set_data_dir(dir);
  // Opening can't succeed at this point, so getting the argument error instead of the database
  // error shows that decoding comes first.
  auto bad_arg = call("db_echo", R"({"id":5})");
  EXPECT_EQ(
      bad_arg->body,
      "invalid args `id` for command `db_echo`: invalid type: integer `5`, expected a string");
  // The same command with a valid argument gets as far as opening the database, and the failure
  // comes back as a reply that names the path.
  auto cannot_open = call("db_echo", R"({"id":"a"})");
  EXPECT_FALSE(cannot_open->ok);
  EXPECT_EQ(cannot_open->body,
            "unable to open database file: " + (dir / "morva" / "morva.db").string());
  // With the blocking file gone, the same call must succeed in the same process, so an earlier
  // failure to open must not be remembered.
  std::filesystem::remove(dir / "morva");
  auto fine = call("db_echo", R"({"id":"a"})");
  EXPECT_TRUE(fine->ok) << fine->body;
  EXPECT_EQ(fine->body, "\"a\"");
  // The setting outlives this test, so it is cleared before the folder is deleted; later tests
  // would otherwise use a path that no longer exists.
  db::set_data_dir({});
  std::filesystem::remove_all(dir);
}

// --- asynchronous commands ----------------------------------------------------------------

namespace {

// Lets a test watch and hold the asynchronous handler. The thread id is not atomic, so it should
// be read only after the reply has arrived through a future, which orders the read after the
// handler's write. A gate without a future behind it means the handler does not wait.
struct AsyncProbe {
  std::atomic<int> runs{0};
  std::thread::id handler_thread;
  std::shared_future<void> gate;
};
AsyncProbe probe;

const dispatch::CommandTable& async_table() {
  static dispatch::CommandTable t = [] {
    dispatch::CommandTable t;
    t.add_async(
        "async_echo",
        [](dispatch::CommandContext& ctx, std::string id, int64_t n) -> Result<std::string> {
          // Recorded before the wait at the gate, so the thread and the run count are already set
          // while the handler is being held.
          probe.handler_thread = std::this_thread::get_id();
          ++probe.runs;
          if (probe.gate.valid()) probe.gate.wait();
          // Gives the handler a reason to use the context: the echo succeeds only if the state
          // pointer set by the caller reaches the worker thread.
          if (!ctx.state) return fail("sem estado");
          return id + ":" + std::to_string(n);
        },
        arg<std::string>("invoiceId"), arg<int64_t>("amountCents"));
    return t;
  }();
  return t;
}

}  // namespace

TEST(AsyncCommands, AnsweredOnceFromAWorkerAfterDispatchReturns) {
  // The context holds a plain pointer to this local state, which the handler reads on another
  // thread, so it has to live until the work has finished.
  AppState state;
  dispatch::CommandContext ctx;
  ctx.state = &state;
  std::promise<void> open_gate;
  // Set before the dispatch, since the worker may reach its gate check as soon as the command has
  // been handed over.
  probe.gate = open_gate.get_future().share();

  std::atomic<int> replies{0};
  std::promise<Reply> done;
  std::thread::id reply_thread;
  Payload p;
  p.json = Json::parse(R"({"invoiceId":"inv-1","amountCents":1250})");
  bool handled = dispatch::dispatch_command(async_table(), "async_echo", p, ctx, [&](Reply r) {
    reply_thread = std::this_thread::get_id();
    // Setting a promise twice throws, so only the first reply goes through it. Later replies would
    // just raise the count, which is checked at the end.
    if (++replies == 1) done.set_value(std::move(r));
  });
  ASSERT_TRUE(handled);
  // The handler is held at the gate, so dispatch returned before any answer.
  EXPECT_EQ(replies, 0);
  // Nothing before this line may wait for the reply: the handler is still held, and the test would
  // hang.
  open_gate.set_value();
  auto r = done.get_future().get();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "\"inv-1:1250\"");
  // A second reply could arrive after the first, so the count is final only once the workers are
  // idle. Waiting also keeps the locals captured by the callback alive until nothing uses them.
  dispatch::wait_async_idle();
  EXPECT_EQ(replies, 1);
  EXPECT_NE(reply_thread, std::this_thread::get_id());
  EXPECT_NE(probe.handler_thread, std::this_thread::get_id());
  // The probe is global, so the gate is removed to keep it from affecting a handler started by
  // another test.
  probe.gate = {};
}

TEST(AsyncCommands, ArgumentErrorArrivesAfterDispatchReturned) {
  dispatch::CommandContext ctx;
  // The counter carries over from other tests, so the check has to compare with its value at the
  // start and not with zero.
  int runs_before = probe.runs;
  std::promise<void> returned;
  // Becomes ready once dispatch_command has returned, which lets the callback find out on which
  // side of that moment it is running.
  std::shared_future<void> returned_f = returned.get_future().share();
  std::promise<std::pair<Reply, bool>> done;
  std::atomic<int> replies{0};
  std::thread::id reply_thread;
  Payload p;
  p.json = Json::parse(R"({"invoiceId":7,"amountCents":"x"})");
  bool handled = dispatch::dispatch_command(async_table(), "async_echo", p, ctx, [&](Reply r) {
    reply_thread = std::this_thread::get_id();
    // Answered inside dispatch_command this would time out and report false.
    bool after = returned_f.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (++replies == 1) done.set_value({std::move(r), after});
  });
  // Has to come before waiting for the reply. The callback itself waits for this signal, so in the
  // other order it would time out after three seconds and report false.
  returned.set_value();
  ASSERT_TRUE(handled);
  auto [r, after] = done.get_future().get();
  EXPECT_TRUE(after);
  EXPECT_FALSE(r.ok);
  // Both arguments are wrong, but just the first in table order is reported, as for synchronous
  // commands.
  EXPECT_EQ(r.body,
            "invalid args `invoiceId` for command `async_echo`: invalid type: integer `7`, "
            "expected a string");
  dispatch::wait_async_idle();
  EXPECT_EQ(replies, 1);
  EXPECT_EQ(probe.runs, runs_before);  // the handler never ran
  // A bad argument needs no handler, yet its reply must still come from another thread, so callers
  // see the same behaviour for errors and for results.
  EXPECT_NE(reply_thread, std::this_thread::get_id());

  // Lookup is settled during the call even for asynchronous commands: a name in the wrong case
  // returns false and queues no reply, so the count stays at 1 after the second wait.
  EXPECT_FALSE(
      dispatch::dispatch_command(async_table(), "Async_echo", p, ctx, [&](Reply) { ++replies; }));
  dispatch::wait_async_idle();
  EXPECT_EQ(replies, 1);
}
