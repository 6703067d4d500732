/*
 * Exercises ArrayServer, which serves a shared vector of rows as a record set laid out by a struct
 * array. Each test builds a server over a fresh or shared row array, moves or edits it, then
 * checks the record number, the Bof and Eof flags, field values and the caller's array. A
 * registered Recorder captures every notification code in order, so the tests can pin the exact
 * sequence each call emits. The column-lookup tests also check the error boxes recorded by a
 * ScriptedPrompter.
 */
#include "tools/array_server.h"

#include <gtest/gtest.h>

#include "common/prompt.h"

namespace kx {
namespace {

// Keeps each notification's code and description in arrival order; a nil description is stored as
// an empty string.
struct Recorder final : DataServerClient {
  std::vector<int> codes;
  std::vector<std::string> descriptions;
  void Notify(int code, const FieldValue& d) override {
    codes.push_back(code);
    descriptions.push_back(d.isNil() ? "" : d.asString());
  }
};

// Two columns: "name" of type 'C' and "count" of type 'N'.
std::shared_ptr<StructArray> nameAndCount() {
  return std::make_shared<StructArray>(StructArray{{"name", 'C', 10, 0}, {"count", 'N', 5, 0}});
}

// Gives each row its name and a running count from 1, so {"a","b"} becomes ("a",1), ("b",2).
std::shared_ptr<RowArray> rows(std::initializer_list<const char*> names) {
  auto r = std::make_shared<RowArray>();
  std::int64_t n = 1;
  for (const char* name : names) r->push_back({FieldValue::text(name), FieldValue::integer(n++)});
  return r;
}

// With no rows, the server sits at record 1 with both flags set. Reads return a blank of the
// column's type: 0 for count and "" for name. Column names match without regard to case.
TEST(ArrayServer, EmptyRowsStandAtTheEndWithBlankValues) {
  ArrayServer server({"list", "", ""}, std::make_shared<RowArray>(), nameAndCount());
  EXPECT_EQ(server.RecNo(), 1);
  EXPECT_TRUE(server.Bof());
  EXPECT_TRUE(server.Eof());
  EXPECT_EQ(server.RecCount(), 0);
  EXPECT_EQ(server.FieldGet("count"), FieldValue::integer(0));
  EXPECT_EQ(server.FieldGet("NAME"), FieldValue::text(""));
  EXPECT_FALSE(server.Skip(1));
  EXPECT_EQ(server.RecNo(), 1);
  EXPECT_TRUE(server.GoTo(1));
  EXPECT_FALSE(server.GoTo(2));
  EXPECT_FALSE(server.Delete());
  EXPECT_FALSE(server.FieldPut("name", FieldValue::text("x")).has_value());
}

// Skipping past the last row stops at one past it, record 4 of 3, and returns false. Skipping back
// past the first row stops at 1, returns true and sets Bof.
TEST(ArrayServer, SkipClampsAtBothEnds) {
  ArrayServer server({"list", "", ""}, rows({"a", "b", "c"}), nameAndCount());
  server.GoTo(3);
  EXPECT_FALSE(server.Skip(1));
  EXPECT_EQ(server.RecNo(), 4);
  EXPECT_TRUE(server.Eof());

  server.GoTo(1);
  server.Skip(5);
  EXPECT_EQ(server.RecNo(), 4);

  server.GoTo(2);
  EXPECT_TRUE(server.Skip(-5));
  EXPECT_EQ(server.RecNo(), 1);
  EXPECT_TRUE(server.Bof());
  server.GoTo(2);
  EXPECT_TRUE(server.Bof()) << "GoTo leaves the begin flag alone";

  // GoBottom lands on the last row; over no rows it stays at record 1.
  server.GoBottom();
  EXPECT_EQ(server.RecNo(), 3);
  EXPECT_FALSE(server.Eof());
  ArrayServer empty({"e", "", ""}, std::make_shared<RowArray>(), nameAndCount());
  empty.GoBottom();
  EXPECT_EQ(empty.RecNo(), 1);
}

// The row is read before Fetch moves on. Fetch returns false after the last row, so the three rows
// appear once each.
TEST(ArrayServer, FetchWalksEveryRowOnce) {
  ArrayServer server({"list", "", ""}, rows({"a", "b", "c"}), nameAndCount());
  std::string seen;
  server.GoTop();
  do seen += server.FieldGet("name").textValue();
  while (server.Fetch());
  EXPECT_EQ(seen, "abc");
}

// Deleting the last of three rows leaves record 3, now past the two remaining rows, so Eof holds.
TEST(ArrayServer, DeleteKeepsTheRecordNumber) {
  auto data = rows({"a", "b", "c"});
  ArrayServer server({"list", "", ""}, data, nameAndCount());
  server.GoTo(3);
  EXPECT_TRUE(server.Delete());
  EXPECT_EQ(server.RecNo(), 3);
  EXPECT_EQ(server.RecCount(), 2);
  EXPECT_TRUE(server.Eof());

  server.GoTo(1);
  server.Delete();
  EXPECT_EQ(server.FieldGet("name"), FieldValue::text("b"));
  // The server holds the caller's array, not a copy of its rows.
  EXPECT_EQ(data->size(), 1u) << "the caller's array shrinks too";
}

// Only an exact, whole match of a row's first element counts, and the first match wins: row 2, not
// row 4.
TEST(ArrayServer, SeekMatchesTheWholeFirstElementOnly) {
  ArrayServer server({"list", "", ""}, rows({"a", "key", "c", "key"}), nameAndCount());
  EXPECT_TRUE(server.Seek(FieldValue::text("key")));
  EXPECT_EQ(server.RecNo(), 2);

  Recorder recorder;
  server.RegisterClient(&recorder);
  // A failed seek goes to one past the end, record 5 of 4, and emits the four codes checked below.
  EXPECT_FALSE(server.Seek(FieldValue::text("ke")));
  EXPECT_TRUE(server.Eof());
  EXPECT_EQ(server.RecNo(), 5);
  EXPECT_EQ(recorder.codes, (std::vector<int>{2, 4, 2, 3}));
}

TEST(ArrayServer, FieldPutChecksTheTypeAndNotifies) {
  auto data = rows({"a"});
  ArrayServer server({"list", "", ""}, data, nameAndCount());
  Recorder recorder;
  server.RegisterClient(&recorder);

  // A value of the wrong type is refused: the result is empty, no notification is sent and the row
  // keeps "a".
  EXPECT_FALSE(server.FieldPut("name", FieldValue::integer(5)).has_value());
  EXPECT_TRUE(recorder.codes.empty());
  EXPECT_EQ((*data)[0][0], FieldValue::text("a"));

  EXPECT_EQ(server.FieldPut("name", FieldValue::text("z")), FieldValue::text("z"));
  EXPECT_EQ((*data)[0][0], FieldValue::text("z"));
  EXPECT_EQ(recorder.codes, std::vector<int>{-1});
  EXPECT_EQ(recorder.descriptions, std::vector<std::string>{"NAME"});

  // An unknown column still returns the value it was given.
  EXPECT_EQ(server.FieldPut("nosuch", FieldValue::text("v")), FieldValue::text("v")) << "stored nowhere";
  EXPECT_TRUE(server.NoIVarPut("count", FieldValue::integer(9)));
  EXPECT_EQ(server.NoIVarGet("COUNT"), FieldValue::integer(9));
  EXPECT_TRUE(server.FieldGet("nosuch").isNil());
}

// Append adds a row of blanks (count 0) and moves to it.
TEST(ArrayServer, NotificationSequencesOfCompositeMembers) {
  auto data = rows({"a", "b"});
  ArrayServer server({"list", "", ""}, data, nameAndCount());
  Recorder recorder;
  server.RegisterClient(&recorder);

  server.Append();
  EXPECT_EQ(recorder.codes, (std::vector<int>{2, 3}));
  EXPECT_EQ(server.RecNo(), 3);
  EXPECT_EQ((*data)[2][1], FieldValue::integer(0));

  recorder.codes.clear();
  server.Zap();
  EXPECT_EQ(recorder.codes, (std::vector<int>{10, 2, 5}));
  EXPECT_TRUE(data->empty());

  recorder.codes.clear();
  server.ReloadArray(rows({"x"}));
  EXPECT_EQ(recorder.codes, (std::vector<int>{2, 5}));

  recorder.codes.clear();
  // Suspending twice and resetting once is enough to get notifications back.
  server.SuspendNotification();
  server.SuspendNotification();
  server.Skip();
  server.ResetNotification();
  server.GoTop();
  EXPECT_EQ(recorder.codes, (std::vector<int>{2, 5}));

  EXPECT_TRUE(server.Notify(2));
  EXPECT_FALSE(server.Notify(3));
}

// A client registered twice is told everything twice. Each unregister removes one registration and
// returns false once none is left.
TEST(ArrayServer, ClientRegisteredTwiceIsToldTwice) {
  ArrayServer server({"list", "", ""}, rows({"a"}), nameAndCount());
  Recorder recorder;
  server.RegisterClient(&recorder);
  server.RegisterClient(&recorder);
  server.GoTo(1);
  EXPECT_EQ(recorder.codes, (std::vector<int>{2, 2, 3, 3}));
  EXPECT_TRUE(server.UnregisterClient(&recorder));
  EXPECT_TRUE(server.UnregisterClient(&recorder));
  EXPECT_FALSE(server.UnregisterClient(&recorder));
}

// An unknown name or position brings up an error box and falls back to the first column.
TEST(ArrayServer, UnknownColumnShowsTheBoxAndUsesTheFirst) {
  ScriptedPrompter prompter;
  ArrayServer server({"list", "", ""}, rows({"a"}), nameAndCount());
  EXPECT_EQ(server.FieldSym("count"), "COUNT");
  EXPECT_EQ(server.FieldSym("nosuch"), "NAME");
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].title, "ArrayServer Datafield error");
  EXPECT_EQ(prompter.boxes()[0].text,
            "Problem with the supplied string reference: nosuch. No reference found in list!");
  EXPECT_EQ(server.FieldSym(7), "NAME");
  EXPECT_EQ(prompter.boxes()[1].text,
            "Problem with the supplied numeric reference: 7. No reference found in list!");
}

// A ready DataField in the structure gives the column its own name, "freq", in place of the
// entry's "ignored". Formatting follows the field's spec, 'N', 10, 3: 11.7 becomes ten characters
// with three decimals.
TEST(ArrayServer, ReadyDataFieldIsTheColumn) {
  auto field = std::make_shared<DataField>("freq", FieldSpec({"freq", "", ""}, 'N', 10, 3));
  auto structure = std::make_shared<StructArray>(StructArray{{"ignored", field, 0, 0}, {"name", 'C', 10, 0}});
  auto data = std::make_shared<RowArray>(RowArray{{FieldValue::real(11.7), FieldValue::text("sat")}});
  ArrayServer server({"list", "", ""}, data, structure);
  EXPECT_EQ(server.FCount(), 2);
  EXPECT_EQ(server.FieldPos("freq"), 1);
  EXPECT_EQ(server.FieldPos("ignored"), 0);
  EXPECT_EQ(server.FieldGetFormatted("freq"), "    11.700");
}

// A row shorter than the structure reads nil for its missing columns. Positions 9 and -1 are out
// of range and also read nil.
TEST(ArrayServer, ShortRowsAndBadPositionsReadAsNil) {
  auto data = std::make_shared<RowArray>(RowArray{{FieldValue::text("only")}});
  ArrayServer server({"list", "", ""}, data, nameAndCount());
  EXPECT_TRUE(server.FieldGet("count").isNil());
  EXPECT_TRUE(server.FieldGet(FieldRef(std::int32_t{9})).isNil());
  EXPECT_TRUE(server.FieldGet(FieldRef(std::int32_t{-1})).isNil());
}

// Position 2 is counted from 1, so it removes the 2.
TEST(ArrayServer, AKillRemovesOneElement) {
  std::vector<int> v{1, 2, 3};
  EXPECT_EQ(aKill(v, 2), (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace kx
