// Screenshots of the transfer window for a person to look at: a version-6
// fixture converted into a fresh version-7 container, the window grabbed at
// the start and after the run. Run under xvfb-run; writes to the folder given
// as the first argument (default /tmp).

#include <QApplication>
#include <QPixmap>
#include <filesystem>
#include <iostream>
#include <memory>

#include "common/ini_file_spec.h"
#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/roles.h"
#include "kx/temp_env.h"
#include "layout/database.h"
#include "layout/fixture_builder.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/profile.h"
#include "platform/win/sound.h"
#include "transfer_v7/xfer_window_v7.h"

namespace fs = std::filesystem;

namespace {
// An owner that derives only from the base Owner, with none of the extra roles the tests' owners
// take on.
class ShotOwner final : public kx::Owner {};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // With no argument the pictures go to /tmp.
  const fs::path out = argc > 1 ? argv[1] : "/tmp";
  kx::test::TempEnv env;
  kx::ScriptedPrompter prompter;
  kx::win::RecordingSound sound;

  const fs::path data = env.root() / "Data";
  fs::create_directories(data);
  const fs::path source = data / "Source_v6.mdb";
  const fs::path target = data / "AP4_V7.mdb";
  const fs::path reference = data / "brellowick.mdb";
  kx::layout::writeReferenceDatabase(reference);
  // The reference database's path is recorded under GLOBAL, Brellowick in KX_SOFT.INI.
  kx::win::writeProfileString("GLOBAL", "Brellowick", reference.string(), "KX_SOFT.INI");
  kx::layout::FixtureOptions options;
  // 200 notices, where the window tests build theirs with 20.
  options.notices = 200;
  kx::layout::FixtureBuilder(options).build(source);
  kx::layout::writeContainer("7", target);
  const fs::path settingsPath = data / "kxquery.ini";
  // An empty CriticalDBSize, as the tests' settings file has.
  kx::win::writeProfileString("Update", "CriticalDBSize", "", settingsPath.string());
  kx::IniFileSpec settings(settingsPath.string());

  kx::sql::ensureDriverRegistered();
  kx::sql::registerSqliteDataSource("KRV-UPD-FROM", source.string(), true);
  kx::sql::registerSqliteDataSource("KRV-UPD-TO", target.string());
  kx::sql::Connection src, tgt;
  // Either connection failing ends the program with status 1 before any picture is taken.
  if (!src.connect("KRV-UPD-FROM", "Admin", "", false) || !tgt.connect("KRV-UPD-TO", "Admin", "", false)) {
    std::cerr << "cannot connect\n";
    return 1;
  }
  // The source is only read, and is rolled back at the end.
  src.setReadOnly();

  ShotOwner owner;
  kx::XferWindowV7 window(&owner, &src, &tgt, "", 0, target.string(), false, "KRV Conversion", &settings);
  // Lets the window's pending events run before the first grab.
  QApplication::processEvents();
  window.grab().save(QString::fromStdString((out / "xfer_window_v7_start.png").string()));
  {
    // One picture while the group tables are being copied.
    int drains = 0;
    // The callback runs each time the window drains its events during the run. Only the 40th drain
    // saves the running picture, so a run with fewer drains writes none.
    kx::ScopedMessagePump pump([&](QObject*) {
      QApplication::processEvents();
      if (++drains == 40)
        window.grab().save(QString::fromStdString((out / "xfer_window_v7_running.png").string()));
    });
    // The pump stays in place only for this call, until the block closes.
    window.StartXfer(false, true, true, false);
  }
  QApplication::processEvents();
  window.grab().save(QString::fromStdString((out / "xfer_window_v7_end.png").string()));
  // The exit status stays 0 whether or not the transfer failed.
  std::cout << "outcome: " << window.outcomeTitle() << (window.transferFailed() ? " (failed)" : "") << "\n";
  window.EndDialog(1);
  tgt.commit();
  tgt.disconnect();
  src.rollback();
  src.disconnect();
  return 0;
}
