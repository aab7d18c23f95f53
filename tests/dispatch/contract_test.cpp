// The command table described for the interface: every argument and answer
// read off the same types the dispatcher decodes and encodes, records named
// by their type and described once.
#include "dispatch/contract.hpp"

#include <gtest/gtest.h>

#include "commands/register.hpp"

using namespace morva;
using dispatch::arg;
using dispatch::OutJson;

namespace ctest {

// Checks the JSON that describe_commands derives from a command table, first on a small table with
// made-up records and then on the real one. The sample is compared whole with a literal, which
// fixes how each C++ type maps to a shape. The real table is checked for consistency: argument
// keys agree with the table, record names do not clash, and each record that a shape refers to has
// a description.
struct Leg {
  std::string account_id;
  int64_t amount_cents = 0;
};
// The registered name is LegInput, yet the description expected below says Leg: records are
// described under their type's name, not under this string.
MORVA_RECORD(Leg, "LegInput", MORVA_F(account_id), MORVA_F(amount_cents))

struct Entry {
  std::string name;
  std::optional<std::string> notes;
  std::vector<Leg> legs;
  std::optional<Leg> main_leg;
  double ratio = 0;
  int32_t day = 0;
  bool paid = false;
  std::string status;
};
// The field marked MORVA_FD is the one described with "default": true. Optional fields such as
// notes still say false, since being optional is already part of their shape.
MORVA_RECORD(Entry, "EntryInput", MORVA_F(name), MORVA_F(notes), MORVA_F(legs), MORVA_F(main_leg),
             MORVA_F(ratio), MORVA_F(day), MORVA_F(paid), MORVA_FD(status, "confirmed"))

struct Page {
  std::vector<Leg> items;
  int64_t total = 0;
};
MORVA_RECORD(Page, "Page", MORVA_F(items), MORVA_F(total))

}  // namespace ctest

namespace {

// The handlers are never called here; their signatures and the arg lists supply what gets
// described.
dispatch::CommandTable sample_table() {
  dispatch::CommandTable t;
  t.add(
      "save_entry", [](ctest::Entry) -> Result<void> { return {}; }, arg<ctest::Entry>("input"));
  t.add(
      "list_legs",
      [](std::optional<std::string>, std::vector<uint16_t>) -> Result<std::vector<ctest::Leg>> {
        return std::vector<ctest::Leg>{};
      },
      arg<std::optional<std::string>>("accountId"), arg<std::vector<uint16_t>>("ports"));
  // Although rows are streamed as Leg, the answer is described by the second type, Page.
  t.add("page_of_legs", []() -> Result<dispatch::RowStream<ctest::Leg, ctest::Page>> {
    return dispatch::RowStream<ctest::Leg, ctest::Page>{};
  });
  // The context parameter is supplied by the dispatcher, so it must not show up among the
  // described arguments.
  t.add_async("count_async", [](dispatch::CommandContext&) -> Result<int64_t> { return 0; });
  return t;
}

TEST(CommandContract, DescribesArgumentsAnswersAndRecordsFromTheirTypes) {
  const OutJson d = dispatch::describe_commands(sample_table());
  const OutJson want = OutJson::parse(R"({
    "commands": {
      "count_async": {"args": [], "result": "integer", "async": true},
      "list_legs": {"args": [{"key": "accountId", "shape": {"optional": "string"}},
                             {"key": "ports", "shape": {"list": "integer"}}],
                    "result": {"list": {"record": "Leg"}}, "async": false},
      "page_of_legs": {"args": [], "result": {"record": "Page"}, "async": false},
      "save_entry": {"args": [{"key": "input", "shape": {"record": "Entry"}}],
                     "result": "null", "async": false}
    },
    "records": {
      "Entry": [
        {"name": "name", "shape": "string", "default": false},
        {"name": "notes", "shape": {"optional": "string"}, "default": false},
        {"name": "legs", "shape": {"list": {"record": "Leg"}}, "default": false},
        {"name": "main_leg", "shape": {"optional": {"record": "Leg"}}, "default": false},
        {"name": "ratio", "shape": "number", "default": false},
        {"name": "day", "shape": "integer", "default": false},
        {"name": "paid", "shape": "boolean", "default": false},
        {"name": "status", "shape": "string", "default": true}
      ],
      "Leg": [
        {"name": "account_id", "shape": "string", "default": false},
        {"name": "amount_cents", "shape": "integer", "default": false}
      ],
      "Page": [
        {"name": "items", "shape": {"list": {"record": "Leg"}}, "default": false},
        {"name": "total", "shape": "integer", "default": false}
      ]
    },
    "clashes": []
  })");
  EXPECT_EQ(d, want) << d.dump(2);
}

TEST(CommandContract, EveryServedCommandIsDescribedWholeAndNoTwoRecordsShareAName) {
  const auto& table = commands::command_table();
  const OutJson d = dispatch::describe_commands(table);
  EXPECT_TRUE(d["clashes"].empty()) << d["clashes"].dump();
  ASSERT_EQ(d["commands"].size(), table.size());
  for (const auto& name : table.names()) {
    const auto& c = d["commands"][name];
    // Stops the test on a mismatch, which keeps the index into keys below within range.
    ASSERT_EQ(c["args"].size(), table.find(name)->keys.size()) << name;
    for (size_t k = 0; k < c["args"].size(); ++k)
      EXPECT_EQ(c["args"][k]["key"], table.find(name)->keys[k]) << name;
  }
  // Every record a shape names is described.
  std::function<void(const OutJson&)> named = [&](const OutJson& shape) {
    // Plain shapes such as "string" are bare strings and end the descent. For {"optional":
    // {"record": "Leg"}} the walk goes through optional and then finds the record name to look up.
    if (!shape.is_object()) return;
    if (shape.contains("record")) {
      EXPECT_TRUE(d["records"].contains(shape["record"].get<std::string>())) << shape.dump();
      return;
    }
    for (const auto& [_, inner] : shape.items()) named(inner);
  };
  for (const auto& [_, c] : d["commands"].items()) {
    for (const auto& a : c["args"]) named(a["shape"]);
    named(c["result"]);
  }
  // Fields are walked from this flat list instead of being followed from record to record, so a
  // record that refers to itself can't cause endless recursion.
  for (const auto& [_, fields] : d["records"].items())
    for (const auto& f : fields) named(f["shape"]);
}

}  // namespace
