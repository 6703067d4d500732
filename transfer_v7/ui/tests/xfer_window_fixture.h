#pragma once
// The transfer window's test world: a version-6 fixture converted into a
// fresh version-7 container, offscreen, the owner as the conversion utility
// is one, and engines that fail or skip their pauses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>

#include "common/ini_file_spec.h"
#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/roles.h"
#include "kx/drain_gaps.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "kx/text_fit.h"
#include "layout/database.h"
#include "layout/fixture_builder.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/sql/progress.h"
#include "platform/win/document.h"
#include "platform/win/profile.h"
#include "platform/win/sound.h"
#include "transfer_v7/krv_database_pair.h"
#include "transfer_v7/transfer_window_support.h"
#include "transfer_v7/xfer_window_v7.h"
#include "window_test_support.h"

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

namespace {

// The owner as the conversion utility is one: it answers SetPointer and
// WakeUp and has a debug switch.
class Owner final : public kx::test::RecordingOwner, public kx::DebugTurnedOnRole {
 public:
  bool DebugTurnedOn() const override { return false; }
};

// An engine whose construction failed.
class BrokenPair final : public kx::KRVDatabasePair {
 public:
  BrokenPair(kx::TransferWindow* w, kx::sql::Connection* s, kx::sql::Connection* t, const std::string& q,
             std::int16_t mode, const std::string& path, kx::IniFileSpec* ini)
      : KRVDatabasePair(w, s, t, q, mode, path, ini) {
    lInitializationError = true;
  }
};

// The engine without its pauses, so a run is quick. Its clock moves a
// second per reading, as the skipped pause would: two runs into one target
// keep history rows of their own.
class QuickPair final : public kx::KRVDatabasePair {
 public:
  using KRVDatabasePair::KRVDatabasePair;

 protected:
  void pause(int) const override {}
  std::string nowStamp() const override {
    const int n = ++s_tick;
    char buf[32];
    std::snprintf(buf, sizeof buf, "2026/12/12 11:%02d:%02d", n / 60 % 60, n % 60);
    return buf;
  }

 private:
  static inline int s_tick = 0;
};

class XferWindowTest : public kx::test::TransferWindowWorld {
 protected:
  XferWindowTest() : TransferWindowWorld("6", 20, "Source_v6.mdb", "AP4_V7.mdb") {}

  Owner owner;
  fs::path logPath = data / "AP4_V7.log";  // named as the target is on disk

  void connect(const fs::path& targetFile) { TransferWindowWorld::connect("7", targetFile); }

  std::unique_ptr<kx::XferWindowV7> window(const fs::path& targetFile, const std::string& sqlText = "",
                                           bool soundFlag = false) {
    return std::make_unique<kx::XferWindowV7>(
        &owner, &source, &target, sqlText, 0, targetFile.string(), soundFlag, "KRV Conversion",
        settings.get(),
        [](kx::TransferWindow* w, kx::sql::Connection* s, kx::sql::Connection* t, const std::string& q,
           std::int16_t mode, const std::string& path,
           kx::IniFileSpec* ini) { return std::make_unique<QuickPair>(w, s, t, q, mode, path, ini); });
  }

  static std::string text(const QWidget* w, const char* name) { return kx::test::labelText(w, name); }
  static QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }
};

}  // namespace
