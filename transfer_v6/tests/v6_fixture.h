#pragma once
// The set-up of the version-6 engine tests: the core's engine fixture with a
// version-6 container as the empty target and a version-6 engine whose clock
// moves one second per stamp.

#include "engine_fixture.h"
#include "transfer_v6/krv_v6_database_pair.h"

namespace kx::test {

class V6Pair final : public KRVv6DatabasePair {
 public:
  using KRVv6DatabasePair::groupSequence;
  using KRVv6DatabasePair::KRVv6DatabasePair;
  using KRVv6DatabasePair::lLookForDeletes;
  using KRVv6DatabasePair::lWholeTables;
  using KRVv6DatabasePair::networkSequence;
  using KRVv6DatabasePair::nSourceVersion;
  using KRVv6DatabasePair::sFailedTables;
  using KRVv6DatabasePair::subVersion;

 protected:
  std::string nowStamp() const override {
    const int n = ++m_tick;
    char buf[32];
    std::snprintf(buf, sizeof buf, "2026/12/12 11:%02d:%02d", n / 60 % 60, n % 60);
    return buf;
  }
  void pause(int) const override {}

 private:
  mutable int m_tick = 0;
};

// The recording window of a run that does not pause at its end (batch
// mode): everything else goes to the recording window.
class BatchWindow final : public TransferWindow {
 public:
  explicit BatchWindow(RecordingWindow& inner) : m_inner(inner) {}
  void WriteLine2Log(const std::string& text, bool blankAfter) override {
    m_inner.WriteLine2Log(text, blankAfter);
  }
  void ResetMessage(const std::string& text, bool sound) override { m_inner.ResetMessage(text, sound); }
  void ResetDbugMsg(const std::string& text) override { m_inner.ResetDbugMsg(text); }
  void RecordTableCount(const std::string& table, std::int64_t count, const std::string& note) override {
    m_inner.RecordTableCount(table, count, note);
  }
  void NotifyUpdateInterrupt(const std::string& table) override { m_inner.NotifyUpdateInterrupt(table); }
  void WrapUp(const std::string& title, const std::string& message, const std::string& database) override {
    m_inner.WrapUp(title, message, database);
  }
  bool lCancelled() const override { return m_inner.lCancelled(); }
  bool lNormalPause() const override { return false; }
  bool debugTurnedOn() const override { return m_inner.debugTurnedOn(); }
  void OwnerSetPointer(std::optional<int> pointer) override { m_inner.OwnerSetPointer(pointer); }
  std::optional<std::string> OwnerMnemonic() const override { return m_inner.OwnerMnemonic(); }

 private:
  RecordingWindow& m_inner;
};

class V6EngineTest : public EngineTest {
 protected:
  fs::path v6Container = data / "refdata" / "ap4_v6.mdb";
  BatchWindow batchWindow{window};

  void SetUp() override {
    EngineTest::SetUp();
    layout::writeContainer("6", v6Container);
    win::writeProfileString("GLOBAL", "EmptyDBV6", v6Container.string(), "KX_SOFT.INI");
  }

  // A fresh container of the given layout ("6" is 6.1) as target.
  void makeV6Target(const std::string& version = "6") {
    if (version == "6") {
      fs::copy_file(v6Container, targetPath, fs::copy_options::overwrite_existing);
    } else {
      layout::writeContainer(version, targetPath);
    }
  }

  std::unique_ptr<V6Pair> pair6(const std::string& condition = "", std::int16_t mode = 0,
                                TransferWindow* w = nullptr) {
    return std::make_unique<V6Pair>(w ? w : &window, &source, &target, condition, mode, targetPath.string(),
                                    settings.get());
  }

  // Runs statements directly on the files (for crafted rows); the target's
  // open transaction is committed first.
  void onTarget(const std::string& sql) {
    settle();
    sqliteExec(targetPath, sql);
  }
  void onSource(const std::string& sql) { sqliteExec(sourcePath, sql); }

  // A version-4 source and a version-6 target emptied of the rows of the
  // named tables, for steps run on crafted rows; both are connected.
  void crafted(const std::vector<std::string>& sourceSql, const std::vector<std::string>& targetSql,
               const std::string& sourceVersion = "4") {
    makeSource(sourceVersion, 1);
    makeV6Target();
    for (const fs::path& path : {sourcePath, targetPath}) {
      for (const auto& row : sqliteRows(path,
                                        "select name from sqlite_master where type='table' and name not in "
                                        "('krv_ooak','ant_type')"))
        sqliteExec(path, "delete from \"" + row + "\"");
    }
    sqliteExec(targetPath, "delete from ant_type");
    for (const auto& sql : sourceSql) sqliteExec(sourcePath, sql);
    for (const auto& sql : targetSql) sqliteExec(targetPath, sql);
    connect();
  }

  // Log lines that start with the text.
  std::vector<std::string> logLinesStarting(const std::string& text) const {
    std::vector<std::string> out;
    for (const auto& line : window.log)
      if (line.rfind(text, 0) == 0) out.push_back(line);
    return out;
  }
};

}  // namespace kx::test
