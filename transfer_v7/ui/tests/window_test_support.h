#pragma once
// What the transfer windows' tests share: the application object, owners as
// the conversion utility and its main dialog are, and a scratch world with a
// generated source, the reference database and a settings file, connected as
// the conversion road connects. Header only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ini_file_spec.h"
#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/roles.h"
#include "kx/temp_env.h"
#include "kx/text_fit.h"
#include "layout/database.h"
#include "layout/fixture_builder.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/document.h"
#include "platform/win/profile.h"
#include "platform/win/sound.h"

namespace kx::test {

// The application object the windows need (one per test program).
inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "transfer_window_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// An owner that answers SetPointer and WakeUp and records both (-1 stands
// for SetPointer without argument).
class RecordingOwner : public Owner, public SetPointerRole, public WakeUpRole {
 public:
  void SetPointer(std::optional<int> pointer) override { pointers.push_back(pointer ? *pointer : -1); }
  void WakeUp(bool flag) override { wakeUps.push_back(flag); }
  std::vector<int> pointers;
  std::vector<bool> wakeUps;
};

// An owner that is a window, as the main dialog is.
class WidgetOwner final : public QWidget,
                          public Owner,
                          public SetPointerRole,
                          public WakeUpRole,
                          public DebugTurnedOnRole {
 public:
  void SetPointer(std::optional<int>) override {}
  void WakeUp(bool) override {}
  bool DebugTurnedOn() const override { return false; }
};

// The text of a label of a window, by its control name.
inline std::string labelText(const QWidget* window, const char* name) {
  return window->findChild<QLabel*>(name)->text().toStdString();
}

// The texts that do not fit their controls while a run goes on (seen when
// the window lets its events run for the drain-th time).
inline std::vector<std::string> textThatDoesNotFitWhileRunning(QWidget& window, int drain,
                                                               const std::function<void()>& run) {
  std::vector<std::string> misfits;
  int drains = 0;
  ScopedMessagePump pump([&](QObject*) {
    if (++drains == drain) misfits = textThatDoesNotFit(window);
  });
  run();
  return misfits;
}

// A scratch world for a window's run: the reference database named in
// KX_SOFT.INI, a settings file without a size limit, and a generated source
// of the given layout version; connect() adds an empty container of the
// target's layout and the two data sources.
class TransferWindowWorld : public ::testing::Test {
 protected:
  TransferWindowWorld(std::string sourceVersion, int notices, const std::string& sourceName,
                      const std::string& targetName)
      : m_sourceVersion(std::move(sourceVersion)),
        m_notices(notices),
        sourcePath(data / sourceName),
        targetPath(data / targetName) {}

  void SetUp() override {
    ensureApplication();
    std::filesystem::create_directories(data / "refdata");
    const std::filesystem::path reference = data / "refdata" / "brellowick.mdb";
    layout::writeReferenceDatabase(reference);
    win::writeProfileString("GLOBAL", "Brellowick", reference.string(), "KX_SOFT.INI");
    win::writeProfileString("Update", "CriticalDBSize", "", settingsPath.string());
    settings = std::make_unique<IniFileSpec>(settingsPath.string());
    rebuildSource(m_sourceVersion, m_notices);
  }

  void TearDown() override {
    for (auto* conn : {&source, &target}) {
      if (conn->isConnected()) {
        conn->commit();
        conn->disconnect();
      }
    }
  }

  // Connects as the conversion road does: the source read-only, the target
  // a fresh copy of the container of the given layout.
  void connect(const std::string& targetVersion, const std::filesystem::path& targetFile) {
    layout::writeContainer(targetVersion, targetFile);
    sql::ensureDriverRegistered();
    sql::registerSqliteDataSource("KRV-UPD-FROM", sourcePath.string(), true);
    sql::registerSqliteDataSource("KRV-UPD-TO", targetFile.string());
    ASSERT_TRUE(source.connect("KRV-UPD-FROM", "Admin", "", false)) << source.status().describe();
    source.setReadOnly();
    ASSERT_TRUE(target.connect("KRV-UPD-TO", "Admin", "", false)) << target.status().describe();
  }

  // Builds the source anew as a fixture of another layout version.
  void rebuildSource(const std::string& version, int notices) {
    layout::FixtureOptions options;
    options.version = version;
    options.notices = notices;
    layout::FixtureBuilder(options).build(sourcePath);
  }

  std::vector<std::string> boxTitles() const {
    std::vector<std::string> out;
    for (const auto& box : prompter.boxes()) out.push_back(box.title);
    return out;
  }

 private:
  std::string m_sourceVersion;
  int m_notices;

 protected:
  TempEnv env;
  ScriptedPrompter prompter;
  win::RecordingSound sound;
  win::RecordingDocumentOpener opener;
  std::filesystem::path data = env.root() / "Data";
  std::filesystem::path sourcePath;
  std::filesystem::path targetPath;
  std::filesystem::path settingsPath = data / "kxquery.ini";
  std::unique_ptr<IniFileSpec> settings;
  sql::Connection source;
  sql::Connection target;
};

}  // namespace kx::test
