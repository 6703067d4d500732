// The file a user names is the file the run reads and writes: names in
// other cases, the installation's own files, files that are no KRV database
// or no regular file, a condition that cannot run, links at the log's name
// and control characters in paths. Each case compares the SHA-256 of every
// file of the data folder and of the reference folder before and after the
// run: only the intended target may change, and it is then a complete
// conversion.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include "batch_run.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

const fs::path kAccessData = KX_ACCESS_TESTDATA;
const std::string kStopped = "kestrin: conversion stopped: ";

// The data folder and the reference folder of a scratch, hashed file by file.
struct Snapshot {
  std::map<std::string, std::string> data;
  std::map<std::string, std::string> reference;
};

class PathFault : public ::testing::Test {
 protected:
  PathFault() : m_reference(m_scratch.ownReference()) {}

  Snapshot snapshot() const { return {folderHashes(m_scratch.data("")), folderHashes(m_reference)}; }

  // Every file but `changed` (a name under data/) kept its bytes, and no
  // file came or went but `changed` and its log.
  void expectOnlyChanged(const Snapshot& before, const std::string& changed = {}) const {
    const auto after = snapshot();
    EXPECT_EQ(after.reference, before.reference) << "the reference folder was changed";
    auto data = after.data;
    auto expected = before.data;
    for (const auto& name : {changed, fs::path(changed).replace_extension(".log").string()}) {
      if (name.empty()) continue;
      data.erase(name);
      expected.erase(name);
    }
    EXPECT_EQ(data, expected) << "a file other than the target was changed";
  }

  // A complete conversion of the sample: every notice, the history row 'Y'.
  void expectConverted(const fs::path& target, std::int64_t notices) const {
    EXPECT_EQ(historyFlags(target), "Y") << target;
    EXPECT_EQ(dataCounts(target).at("com_el"), notices) << target;
  }

  // A copy of the sample database with only its first `notices` notices.
  fs::path sampleWith(const std::string& name, int notices) {
    const auto path = m_scratch.data(name);
    fs::create_directories(path.parent_path());
    fs::copy_file(m_scratch.sampleV6(), path);
    if (notices < 40)
      sqliteExec(path,
                 "delete from com_el where ntc_id not in (select ntc_id from com_el order by ntc_id limit " +
                     std::to_string(notices) + ")");
    return path;
  }

  BatchScratch m_scratch;
  fs::path m_reference;
};

// With Data.mdb (40 notices) and data.mdb (10) side by side, the name as
// typed is the file read and written; a name that exists only in several
// other cases is refused, for folders as for files.
TEST_F(PathFault, TheNameAsTypedWinsAndSeveralOtherCasesAreRefused) {
  const auto upper = sampleWith("Data.mdb", 40);
  sampleWith("data.mdb", 10);
  const auto original = fileHash(upper);

  // Into itself: the typed file is renamed intact and converted in its place.
  auto before = snapshot();
  auto result = m_scratch.convert(upper, upper);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(fileHash(m_scratch.data("Data.v06")), original);
  expectConverted(upper, 40);
  before.data.erase("Data.mdb");
  before.data["Data.v06"] = original;
  expectOnlyChanged(before, "Data.mdb");
  EXPECT_EQ(sqliteRows(upper, "select upd_db from upd_hist"),
            std::vector<std::string>{m_scratch.data("Data.v06").string()});

  // Into another file: the typed source is the one read.
  before = snapshot();
  result = m_scratch.convert(m_scratch.data("data.mdb"), m_scratch.data("out.mdb"));
  EXPECT_EQ(result.status, 0) << result.errors;
  expectConverted(m_scratch.data("out.mdb"), 10);
  expectOnlyChanged(before, "out.mdb");

  // Several files in other cases, and none as typed: refused, nothing written.
  fs::rename(m_scratch.data("Data.v06"), m_scratch.data("DATA.mdb"));
  fs::create_directories(m_scratch.data("Sub"));
  fs::create_directories(m_scratch.data("sub"));
  fs::copy_file(m_scratch.sampleV6(), m_scratch.data("Sub/v6.mdb"));
  fs::copy_file(m_scratch.sampleV6(), m_scratch.data("sub/v6.mdb"));
  struct Case {
    fs::path source, target;
    std::string message;
  } const cases[] = {
      {m_scratch.data("dATA.mdb"), m_scratch.data("new.mdb"),
       "The source database <" + m_scratch.data("dATA.mdb").string() +
           "> is ambiguous: " + m_scratch.data("dATA.mdb").string() +
           " exists only in other cases, as DATA.mdb, Data.mdb, data.mdb."},
      {m_scratch.data("SUB/v6.mdb"), m_scratch.data("new.mdb"),
       "> is ambiguous: " + m_scratch.data("SUB").string() + " exists only in other cases, as Sub, sub."},
      {m_scratch.sampleV6(), m_scratch.data("dAtA.mdb"), "The target database <"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.string() + " -> " + c.target.string());
    before = snapshot();
    result = m_scratch.convert(c.source, c.target);
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find(kStopped), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    expectOnlyChanged(before);
  }
}

// A target typed in another case than its one file on disk is that file:
// converted in place, and the run says which file it took.
TEST_F(PathFault, ATargetInAnotherCaseIsItsOneFileAndTheRunSaysSo) {
  const auto existing = m_scratch.data("Out.mdb");
  ASSERT_EQ(m_scratch.convert(m_scratch.sampleV6(), existing).status, 0);
  const auto before = snapshot();

  const auto result = m_scratch.convert(m_scratch.sampleV6(), m_scratch.data("out.mdb"));

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(result.errors.find("kestrin: the target database " + m_scratch.data("out.mdb").string() +
                               " is taken as " + existing.string()),
            std::string::npos)
      << result.errors;
  EXPECT_FALSE(fs::exists(m_scratch.data("out.mdb")));
  expectConverted(existing, 40);
  expectOnlyChanged(before, "Out.mdb");
}

// The containers, the templates and the reference database the settings
// name, and anything in the reference folder, are never a target.
TEST_F(PathFault, TheInstallationsOwnFilesAreNeverATarget) {
  const auto elsewhere = m_scratch.data("lists/brell.mdb");
  fs::create_directories(elsewhere.parent_path());
  fs::copy_file(m_reference / "Brellowick.mdb", elsewhere);
  m_scratch.useReference(m_reference, elsewhere);
  struct Case {
    fs::path target;
    std::string message;
  } const cases[] = {
      {m_reference / "ap4_v7.mdb", "> lies in the reference folder " + m_reference.string()},
      {m_reference / "Brellowick.mdb", "> lies in the reference folder"},
      {m_reference / "new.mdb", "> lies in the reference folder"},
      {m_reference / "../refdata/AP4_V7.MDB", "> lies in the reference folder"},
      {elsewhere, "that Brellowick in kx_soft.ini names"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.string());
    const auto before = snapshot();
    const auto result = m_scratch.convert(m_scratch.sampleV6(), c.target);
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find(kStopped + "The target database <"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    expectOnlyChanged(before);
  }
  // A later run of the installation starts from the empty container.
  const auto result = m_scratch.convert(m_scratch.sampleV6(), m_scratch.data("out.mdb"));
  EXPECT_EQ(result.status, 0) << result.errors;
  expectConverted(m_scratch.data("out.mdb"), 40);
}

// A batch run replaces only a KRV database; nobody is there to be asked.
TEST_F(PathFault, ABatchRunReplacesNoFileThatIsNotAKrvDatabase) {
  std::ofstream(m_scratch.data("notes.mdb")) << "notes of the week\n";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_scratch.data("other.mdb").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "create table orders(id integer); insert into orders values (7);", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
  }
  std::vector<std::string> targets = {"notes.mdb", "other.mdb"};
  if (fs::exists(kAccessData / "nwind.mdb")) {
    fs::copy_file(kAccessData / "nwind.mdb", m_scratch.data("nwind.mdb"));
    fs::permissions(m_scratch.data("nwind.mdb"), fs::perms::owner_write, fs::perm_options::add);
    targets.push_back("nwind.mdb");
  }
  for (const auto& name : targets) {
    SCOPED_TRACE(name);
    const auto before = snapshot();
    const auto result = m_scratch.convert(m_scratch.sampleV6(), m_scratch.data(name));
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find(kStopped + "The target database <" + m_scratch.data(name).string() +
                                 "> exists and a batch run replaces only a KRV database: it is not a KRV "
                                 "database"),
              std::string::npos)
        << result.errors;
    expectOnlyChanged(before);
  }
}

// A condition that cannot run stops the run before the finished target is
// touched: it keeps every byte, and its history row.
TEST_F(PathFault, AConditionThatCannotRunLeavesTheFinishedTargetAlone) {
  const auto target = m_scratch.data("out.mdb");
  ASSERT_EQ(m_scratch.convert(m_scratch.sampleV6(), target).status, 0);
  const auto before = snapshot();

  const auto result = m_scratch.convert(m_scratch.sampleV6(), target, "select ntc_id frm com_el");

  EXPECT_EQ(result.status, 2) << result.errors;
  EXPECT_NE(result.errors.find(kStopped + "The limiting condition cannot be run on the source database"),
            std::string::npos)
      << result.errors;
  expectOnlyChanged(before);
  expectConverted(target, 40);
}

// Only regular files are sources and targets: a named pipe is refused at
// once (a run that opened it would wait for a writer until the batch run's
// safety stop), and no lock file stays behind.
TEST_F(PathFault, ANamedPipeIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(m_scratch.data("pipe.mdb").c_str(), 0644), 0);
  struct Case {
    fs::path source, target;
    std::string message;
  } const cases[] = {
      {m_scratch.data("pipe.mdb"), m_scratch.data("out.mdb"), "The source database <"},
      {m_scratch.sampleV6(), m_scratch.data("pipe.mdb"), "The target database <"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.string() + " -> " + c.target.string());
    const auto before = snapshot();
    const auto result = m_scratch.convert(c.source, c.target);
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find(kStopped + c.message), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("it is a named pipe (FIFO), not a database file"), std::string::npos)
        << result.errors;
    expectOnlyChanged(before);
  }
}

// The log is never appended through a name the file shares with another.
TEST_F(PathFault, ALogWithAHardLinkIsNotWrittenThrough) {
  const auto victim = m_scratch.data("victim.txt");
  std::ofstream(victim) << "keep me\n";
  fs::create_hard_link(victim, m_scratch.data("out.log"));

  const auto result = m_scratch.convert(m_scratch.sampleV6(), m_scratch.data("out.mdb"));

  EXPECT_NE(result.errors.find("FYI: Cannot create/open log file: " + m_scratch.data("out.log").string() +
                               "\n(it has 1 other name(s) (a hard link); the log is written only into a "
                               "file of its own)"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(TempEnv::readFile(victim), "keep me\n");
  expectConverted(m_scratch.data("out.mdb"), 40);
}

// A line break in a path is written out in every message that quotes it: no
// line of its own can be forged on standard error.
TEST_F(PathFault, ALineBreakInAPathCannotForgeALine) {
  const std::string forged = "kestrin: The database was converted successfully.";
  const auto odd = m_scratch.data("odd\n" + forged);
  fs::create_directories(odd);
  fs::copy_file(m_scratch.sampleV6(), odd / "v6.mdb");
  struct Case {
    fs::path source, target;
  } const cases[] = {
      {m_scratch.sampleV6(), odd / "out.mdb"},
      {odd / "v6.mdb", m_scratch.data("out.mdb")},
      {odd / "none.mdb", m_scratch.data("out.mdb")},
      {m_scratch.sampleV6(), odd / "missing/out.mdb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.string() + " -> " + c.target.string());
    const auto before = snapshot();
    const auto result = m_scratch.convert(c.source, c.target);
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_EQ(result.errors.find("\n" + forged), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("odd\\n" + forged), std::string::npos) << result.errors;
    expectOnlyChanged(before);
  }
}

// The name the program gives a source converted into itself is a source like
// any other: judged by its header, with one outcome.
TEST_F(PathFault, ASourceNamedAfterItsVersionIsJudgedByItsHeader) {
  fs::copy_file(m_scratch.sampleV6(), m_scratch.data("old.v06"));
  auto before = snapshot();
  auto result = m_scratch.convert(m_scratch.data("old.v06"), m_scratch.data("out.mdb"));
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors.find("Selection Error"), std::string::npos) << result.errors;
  expectConverted(m_scratch.data("out.mdb"), 40);
  expectOnlyChanged(before, "out.mdb");

  std::ofstream(m_scratch.data("notes.v06")) << "not a database\n";
  before = snapshot();
  result = m_scratch.convert(m_scratch.data("notes.v06"), m_scratch.data("two.mdb"));
  EXPECT_EQ(result.status, 2) << result.errors;
  EXPECT_NE(result.errors.find(kStopped), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find("neither an Access database (Jet or ACE) nor a SQLite database"),
            std::string::npos)
      << result.errors;
  expectOnlyChanged(before);
}

// A batch run never needs a display: one that cannot be reached leaves the
// run off the screen.
TEST_F(PathFault, ABatchRunConvertsWhenTheDisplayCannotBeReached) {
  m_scratch.setEnv("QT_QPA_PLATFORM", "");
  m_scratch.setEnv("WAYLAND_DISPLAY", "");
  m_scratch.setEnv("DISPLAY", ":97");
  const auto before = snapshot();

  const auto result = m_scratch.convert(m_scratch.sampleV6(), m_scratch.data("out.mdb"));

  EXPECT_EQ(result.status, 0) << result.errors;
  expectConverted(m_scratch.data("out.mdb"), 40);
  expectOnlyChanged(before, "out.mdb");
}

}  // namespace
}  // namespace kx::test
