// The phases of a run as the engine reports it to its window: each closing
// event takes the time since the previous one, events that close nothing
// leave their time to the next one.

#include "bench/timing_window.h"

#include <gmock/gmock.h>

#include "bench/phase_ledger.h"

namespace kx::bench {
namespace {

using Clock = PhaseLedger::Clock;

// One input line and the phase it should close; a kind of nullopt with an empty name means the
// line closes nothing.
struct Closing {
  const char* text;
  std::optional<PhaseKind> kind;
  const char* name;
};

TEST(PhaseLabels, EngineLinesThatCloseAPhase) {
  // A date/time stamp line closes key lists whether it succeeded or failed, and a history line
  // closes history. "Special processing for table X completed" closes an adjustment named X with
  // its trailing spaces trimmed, while the bare prefix with no table closes nothing.
  const Closing logLines[] = {
      {"Date/time stamp inserted into database: 2026/12/12 10:00:00", PhaseKind::KeyLists, "key lists"},
      {"Date/time stamp insertion failed. (2026/12/12 10:00:00)", PhaseKind::KeyLists, "key lists"},
      {"Update History record inserted into database: 2026/12/12 10:00:01", PhaseKind::History, "history"},
      {"Update History record insertion failed. (2026/12/12 10:00:01)", PhaseKind::History, "history"},
      {"Special processing for table fdg_ref     completed @10:00:02", PhaseKind::Adjustment, "fdg_ref"},
      {"Special processing for table ap30b_tr_res completed @10:00:02", PhaseKind::Adjustment,
       "ap30b_tr_res"},
      {"fnx = Copying ", std::nullopt, ""},
      {"Updated by user: operator", std::nullopt, ""},
      {"Special processing for table ", std::nullopt, ""},
  };
  for (const Closing& c : logLines) {
    const auto label = phaseOfLogLine(c.text);
    ASSERT_EQ(label.has_value(), c.kind.has_value()) << c.text;
    if (!label) continue;
    EXPECT_EQ(label->kind, *c.kind) << c.text;
    EXPECT_EQ(label->name, c.name) << c.text;
  }

  // Only the first three messages close key lists; the Common Elements and group publication
  // messages close nothing.
  const Closing messages[] = {
      {"Executing SQL statement...", PhaseKind::KeyLists, "key lists"},
      {"Copying Comel Table...", PhaseKind::KeyLists, "key lists"},
      {"Updating Comel Table...", PhaseKind::KeyLists, "key lists"},
      {"Copying Common Elements data ...", std::nullopt, ""},
      {"Counting updated rows in Common Elements table...", std::nullopt, ""},
      {"Expanding Group Publication ...", std::nullopt, ""},
  };
  for (const Closing& c : messages) {
    const auto label = phaseOfMessage(c.text);
    ASSERT_EQ(label.has_value(), c.kind.has_value()) << c.text;
    // For messages only the kind is checked, not the name.
    if (label) {
      EXPECT_EQ(label->kind, *c.kind) << c.text;
    }
  }
}

class TimingWindowTest : public ::testing::Test {
 protected:
  PhaseLedger ledger;
  double now = 0;
  // The window reads the time from now, so each step sets now before its call.
  TimingWindow window{ledger, [this] { return at(now); }};

  static Clock::time_point at(double seconds) {
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
  }
  // The ledger starts at 0, so the first phase counts from 0.
  void SetUp() override { ledger.start(at(0)); }

  // Returns -1 and records a failure when no phase has that kind and name.
  double phaseSeconds(PhaseKind kind, const std::string& name) const {
    for (const Phase& p : ledger.phases())
      if (p.kind == kind && p.name == name) return p.seconds;
    ADD_FAILURE() << "no phase " << name;
    return -1;
  }
};

// A conversion's calls in the order the engine makes them.
TEST_F(TimingWindowTest, ChargesEachStepOfARunToItsPhase) {
  now = 0.5;
  // Closes engine set-up at 0.5, giving it 0.5 s.
  window.engineConstructed();
  now = 0.6;
  window.WriteLine2Log("fnx = Copying ", true);
  now = 1.0;
  window.ResetMessage("Executing SQL statement...");
  now = 1.5;
  window.ResetMessage("Copying Comel Table...");
  now = 3.0;
  // Closes key lists at 3.0: 3.0 − 0.5 = 2.5 s, including the non-closing lines at 0.6, 1.0 and
  // 1.5.
  window.WriteLine2Log("Date/time stamp inserted into database: 2026/12/12 10:00:00", true);
  now = 3.1;
  window.WriteLine2Log("Updated by user: operator", true);
  now = 4.1;
  // Closes history: 4.1 − 3.0 = 1.1 s; the user line at 3.1 closed nothing.
  window.WriteLine2Log("Update History record inserted into database: 2026/12/12 10:00:01", true);
  // The column comparison before the message and the count after it belong
  // to the table.
  now = 4.3;
  window.ResetMessage("Copying Common Elements data ...");
  now = 4.6;
  window.ResetMessage("Counting updated rows in Common Elements table...");
  now = 4.8;
  // Closes com_el at 4.8: 4.8 − 4.1 = 0.7 s, with 20 rows.
  window.RecordTableCount("com_el", 20);
  now = 5.0;
  window.ResetMessage("Provision ajustment ...");
  window.WriteLine2Log(std::string(60, '-'));
  now = 5.5;
  // Closes the notice adjustment: 5.5 − 4.8 = 0.7 s; the "Provision" message and the dashed
  // separator closed nothing.
  window.WriteLine2Log("Special processing for table notice      completed @10:00:02", true);
  now = 6.0;
  // Closes grp at 6.0, so s_beam's time starts counting from here.
  window.RecordTableCount("grp", 5);
  // A failed adjustment closes nothing: its time goes to the next one.
  now = 6.2;
  window.ResetMessage("Expanding Group Publication ...");
  // The error and the SQL line after it end up in a single problem, as the checks below show.
  window.WriteLine2Log("AdjustPubs4GPub Error: Cannot execute deletion.", true);
  now = 7.0;
  window.WriteLine2Log("SQL= delete from gpub where pub_ref='xxx' ", true);
  now = 8.0;
  // Closes s_beam: 8.0 − 6.0 = 2.0 s, which includes the failed adjustment's time.
  window.WriteLine2Log("Special processing for table s_beam      completed @10:00:04", true);
  now = 8.5;
  // Closes wrap-up at 8.5, bringing the ledger total to 8.5 s, and keeps the title.
  window.WrapUp("KRV Conversion Completed", "done", "target.mdb");

  std::vector<std::string> names;
  for (const Phase& p : ledger.phases()) names.push_back(p.name);
  EXPECT_THAT(names, ::testing::ElementsAre("engine set-up", "key lists", "history", "com_el", "notice",
                                            "grp", "s_beam", "wrap-up"));
  EXPECT_NEAR(phaseSeconds(PhaseKind::SetUp, "engine set-up"), 0.5, 1e-6);
  EXPECT_NEAR(phaseSeconds(PhaseKind::KeyLists, "key lists"), 2.5, 1e-6);
  EXPECT_NEAR(phaseSeconds(PhaseKind::History, "history"), 1.1, 1e-6);
  EXPECT_NEAR(phaseSeconds(PhaseKind::Table, "com_el"), 0.7, 1e-6);
  EXPECT_NEAR(phaseSeconds(PhaseKind::Adjustment, "notice"), 0.7, 1e-6);
  EXPECT_NEAR(phaseSeconds(PhaseKind::Adjustment, "s_beam"), 2.0, 1e-6);
  EXPECT_NEAR(ledger.total(), 8.5, 1e-6);
  // Index 3 is com_el with its 20 rows; engine set-up had no count and holds -1.
  EXPECT_EQ(ledger.phases()[3].rows, 20);
  EXPECT_EQ(ledger.phases()[0].rows, -1);

  // Exactly one problem: the error and its SQL line, joined.
  ASSERT_EQ(window.problems().size(), 1u);
  EXPECT_THAT(window.problems()[0], ::testing::HasSubstr("Cannot execute deletion"));
  EXPECT_THAT(window.problems()[0], ::testing::HasSubstr("delete from gpub"));
  EXPECT_EQ(window.wrapUpTitle(), "KRV Conversion Completed");
}

TEST_F(TimingWindowTest, SizePausesAndNotesAreReported) {
  now = 1;
  // The size warning and the interrupt each add a problem, and the second one names grp.
  window.WriteLine2Log("DB approaching the 2GByte limit. After table  grp: 2100000000Bytes");
  window.NotifyUpdateInterrupt("grp");
  // A count given as a note has no rows.
  now = 2;
  // A count given with a note closes a table phase with rows -1, covering 0 to 2 s, because the
  // lines at 1 s closed no phase.
  window.RecordTableCount("freq", 0, "ok");
  ASSERT_EQ(window.problems().size(), 2u);
  EXPECT_THAT(window.problems()[1], ::testing::HasSubstr("grp"));
  ASSERT_EQ(ledger.phases().size(), 1u);
  EXPECT_EQ(ledger.phases()[0].rows, -1);
  // Sums every table phase; the only one here is the 2.0 s phase closed by the note.
  EXPECT_NEAR(ledger.seconds(PhaseKind::Table), 2.0, 1e-6);
}

}  // namespace
}  // namespace kx::bench
