// The group-key repair on a real version-4 target: the keys from 200000000
// to 400000000 lose their leading 2; a change that would duplicate a key is
// asked about (go on without it, or cancel the production); any other
// failure cancels the production; without a window nothing is asked and the
// result says whether the keys changed.

#include <optional>
#include <string>
#include <vector>

#include "download_fixture.h"

namespace kx::test {
namespace {

using AlterGroupID = DownloadTest;

// Must equal the engine's question character for character, including the trailing spaces before
// the line breaks.
constexpr const char* kDuplicationQuestion =
    "Stripping the '2' from the century flag of the group ID will\n"
    "cause duplication errors in this database.  Do you wish to \n"
    "continue creating the Vostrane without stripping the '2' from\n"
    "the Group IDs?  (NB., This will require manual treatment later).";

// Each case resets the grp table, optionally queues an answer, and checks four things: the result,
// the box titles in order, the keys left behind, and the window's cancel state.
TEST_F(AlterGroupID, EveryRoadOnARealTarget) {
  prepare(3);
  using Keys = std::vector<std::string>;
  const Keys keys = {"110000001", "200000000", "210000001", "399999999", "400000001"};
  // Traced from keys and sorted by grp_id: 110000001 is below the range and stays; 200000000
  // becomes 0; 210000001 becomes 10000001; 399999999 becomes 199999999; 400000001 is above the
  // range and stays.
  const Keys stripped = {"0", "10000001", "110000001", "199999999", "400000001"};
  // 310000001 would become 110000001, which already exists, so the update is refused as a
  // duplicate.
  const Keys colliding = {"110000001", "310000001"};
  struct Case {
    const char* road;
    Keys keys;          // grp_id of the target's groups before
    std::string table;  // the table repaired
    bool withWindow;
    std::optional<int> answer;  // to the duplication question
    bool result;
    Keys keysAfter;
    std::vector<std::string> boxes;
    bool cancelled;
  };
  const Case cases[] = {
      {"keys stripped", keys, "grp", true, std::nullopt, true, stripped, {}, false},
      {"duplicates, go on without",
       colliding,
       "grp",
       true,
       kAnswerYes,
       false,
       colliding,
       {"Group ID Duplication Error!!!"},
       false},
      {"duplicates, cancel",
       colliding,
       "grp",
       true,
       kAnswerNo,
       true,
       colliding,
       {"Group ID Duplication Error!!!", "Vostrane Production"},
       true},
      {"duplicates without a window", colliding, "grp", false, std::nullopt, false, colliding, {}, false},
      {"keys stripped without a window", keys, "grp", false, std::nullopt, true, stripped, {}, false},
      {"statement fails",
       keys,
       "com_el",
       true,
       std::nullopt,
       true,
       keys,
       {"SQL Execution Error", "SQL Error", "Vostrane Production"},
       true},
      {"statement fails without a window", keys, "com_el", false, std::nullopt, false, keys, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    // Every key row points at the same ntc_id; only grp_id matters here.
    sqliteExec(targetPath, "delete from grp");
    for (const std::string& key : c.keys)
      sqliteExec(targetPath, "insert into grp (grp_id, ntc_id) values (" + key + ", 90000001)");
    // The answer is queued only for cases that ask. The pending() check later proves that it was
    // consumed.
    if (c.answer) prompter.answer(*c.answer);

    RecordingDownloadWindow w;
    // The windowless pair is built directly in batch mode, with no settings and a plain select, so
    // that construction succeeds.
    std::unique_ptr<SpaceDatabasePair> p =
        c.withWindow ? pair("", 0, &w)
                     : std::make_unique<SpaceDatabasePair>(nullptr, &source, &target, "select * from com_el",
                                                           0, targetPath.string(), nullptr);
    ASSERT_FALSE(p->InitializationError());
    // Boxes shown during construction are left out of the comparison.
    const std::size_t before = prompter.boxes().size();
    // Set after construction, so the debug lines hold only this call's statement.
    w.debug = true;  // the statement on the debug line
    EXPECT_EQ(p->AlterGroupID(c.table, "Frequency Groups"), c.result);

    std::vector<std::string> titles;
    for (std::size_t i = before; i < prompter.boxes().size(); ++i)
      titles.push_back(prompter.boxes()[i].title);
    EXPECT_EQ(titles, c.boxes);
    for (std::size_t i = before; i < prompter.boxes().size(); ++i) {
      const BoxRequest& box = prompter.boxes()[i];
      if (box.title == "Group ID Duplication Error!!!") {
        EXPECT_EQ(box.kind, BoxKind::YesNo);
        EXPECT_EQ(box.text, kDuplicationQuestion);
        // The question is owned by the engine's window, seen as a DownloadWindow.
        EXPECT_EQ(box.owner, static_cast<const void*>(static_cast<DownloadWindow*>(&w)));
      }
      if (box.title == "Vostrane Production") {
        EXPECT_EQ(box.text, "Cancelling this process!");
      }
      if (box.title == "SQL Execution Error") {
        EXPECT_EQ(box.text,
                  "A problem has occurred while attempting to execute:\nupdate com_el set grp_id = "
                  "(grp_id-200000000) where grp_id between 200000000 and 400000000");
      }
    }
    EXPECT_EQ(prompter.pending(), 0u);

    // A failed statement leaves every key as it was, so these cases expect the original keys.
    EXPECT_EQ(targetRows("select grp_id from grp order by grp_id"), c.keysAfter);

    EXPECT_EQ(w.cancelled, c.cancelled);
    // A cancel ends the window with result 0; otherwise the window is never ended.
    EXPECT_EQ(w.endResult, c.cancelled ? std::optional<int>(0) : std::nullopt);
    if (c.withWindow) {
      EXPECT_EQ(w.messages, std::vector<std::string>{"Updating grp_id values for Frequency Groups ..."});
      EXPECT_EQ(w.debugLines,
                std::vector<std::string>{"update " + c.table +
                                         " set grp_id = (grp_id-200000000) where grp_id between "
                                         "200000000 and 400000000"});
    }
  }
}

}  // namespace
}  // namespace kx::test
