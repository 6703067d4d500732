#pragma once
// Test doubles for the conversion utility: data sources over plain SQLite
// files, transfer windows that record their creation, and a harness that wires
// them into a main dialog inside a scratch environment.

#include <QApplication>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/prompt.h"
#include "convert/my_sdi_window.h"
#include "convert/services.h"
#include "convert/transfer_window.h"
#include "kx/content_check.h"
#include "kx/temp_env.h"

namespace kx::test {

QApplication& application();

// Writes a SQLite database with a one-row version table (no table when the
// version is nothing; a NULL version_no when version is -1).
void makeKrvDatabase(const std::filesystem::path& path, std::optional<int> version, int subVersion = 0);
// The version stored in a database file, or -1.
int storedVersion(const std::filesystem::path& path);

// The tables each version step changes on purpose, for the content checks of
// the whole-run tests (every other copied table must equal its source).
const std::vector<Reshaped>& reshapedByVersionSeven();  // version 6 into 7
const std::vector<Reshaped>& reshapedByVersionSix();    // version 4 into 6
// The tables a network download into version 4 does not carry.
const std::set<std::string>& leftByNetworkDownload();

class FakeDatabases final : public DatabaseServices {
 public:
  bool addDataSource(const DataSourceSpec& spec) override;
  bool updateDataSource(const DataSourceSpec& spec) override;
  bool hasDataSource(const std::string& name) override { return sources.count(name) > 0; }
  std::unique_ptr<Database> connect(const std::string& dsn, const std::string& user,
                                    const std::string& password, std::string& error) override;

  struct Login {
    std::string dsn, user, password;
    bool operator==(const Login&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Login& l) {
      return out << l.dsn << " " << l.user << " " << l.password;
    }
  };

  std::map<std::string, DataSourceSpec> sources;
  std::vector<std::string> added;
  std::vector<Login> logins;  // every connect, in order
  bool failUpdates = false;
  int openConnections = 0;
};

struct FakeWindowLog {
  std::vector<std::string> created;  // class names
  std::vector<TransferWindowArgs> args;
  int hides = 0;
  int starts = 0;
  bool lastPause = true;
  bool lastNoCondition = false;
};

// A transfer window that records what it is told; StartXfer ends at once and,
// when wakeOnStart is set, the window closes and wakes its owner.
class FakeTransferWindow final : public TransferWindowHandle {
 public:
  FakeTransferWindow(FakeWindowLog& log, bool cancelled, TransferOutcome outcome, bool wakeOnStart,
                     MySDIWindow* owner)
      : m_log(log),
        m_cancelled(cancelled),
        m_outcome(std::move(outcome)),
        m_wake(wakeOnStart),
        m_owner(owner) {}
  bool lCancelled() const override { return m_cancelled; }
  void Hide() override { ++m_log.hides; }
  void StartXfer(bool pause, bool noCondition) override;
  TransferOutcome Outcome() const override { return m_outcome; }

 private:
  FakeWindowLog& m_log;
  bool m_cancelled;
  TransferOutcome m_outcome;
  bool m_wake;
  MySDIWindow* m_owner;
};

class Harness {
 public:
  explicit Harness(const std::string& extraSettings = {});

  std::unique_ptr<MySDIWindow> dialog(bool pause = true);
  // Registers the version-7 window: cancelled or not, its outcome, and
  // whether it wakes the dialog as soon as the transfer ends.
  void registerV7(bool cancelled = false, TransferOutcome outcome = {true, ""}, bool wakeOnStart = true);
  std::filesystem::path path(const std::string& relative) const { return env.root() / relative; }
  std::string ini(const std::string& file, const std::string& section, const std::string& key) const;
  // Titles of the boxes shown so far.
  std::vector<std::string> titles() const;
  const BoxRequest* box(const std::string& title) const;

  TempEnv env;
  ScriptedPrompter prompter;
  FakeDatabases databases;
  TransferWindowRegistry registry;
  FakeWindowLog windows;
  std::vector<Beep> beeps;
  std::vector<int> exitCodes;
  std::vector<std::string> reports;
  std::vector<std::string> documents;
  bool openFails = false;  // the document opener finds no program
  // Documents go to the opener the program uses (xdg-open), as they do in
  // the program, instead of being only recorded.
  bool programsOpener = false;
  std::string helpDocument;  // the help document shipped with the program
  std::filesystem::path queryIni;
};

}  // namespace kx::test
