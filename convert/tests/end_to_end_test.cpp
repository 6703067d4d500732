// The Convert button's road with the real pieces: data sources and
// connections through the driver manager, the version-7 transfer window and
// its engine, on the generated sample version-6 database.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <filesystem>

#include "convert/odbc_databases.h"
#include "harness.h"
#include "kx/sqlite_file.h"
#include "platform/sql/driver_setup.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "tools/adhoc_sql_window.h"
#include "transfer_v7/xfer_window_v7.h"

namespace kx {
void registerXferWindowV7(TransferWindowRegistry& registry);
void registerAdHocSQLWindow(TransferWindowRegistry& registry);
}  // namespace kx

namespace kx::test {
namespace {

namespace fs = std::filesystem;

const fs::path kRefData = fs::path(KX_BINARY_DIR) / "refdata";

struct RealRoad {
  TempEnv env;
  ScriptedPrompter prompter;
  OdbcDatabases databases;
  TransferWindowRegistry registry;
  std::vector<int> exitCodes;
  fs::path source, target;
  std::unique_ptr<MySDIWindow> dlg;

  RealRoad() {
    application();
    sql::ensureDriverRegistered();
    registerXferWindowV7(registry);
    registerAdHocSQLWindow(registry);
    env.writeFile("windows/kx_soft.ini",
                  "[Global]\nRefDir=" + kRefData.string() +
                      "\nBrellowick=" + (kRefData / "Brellowick.mdb").string() +
                      "\n[TELVARIS70]\nININame=" + (env.root() / "telvaris.ini").string() + "\n");
    env.writeFile("telvaris.ini", "[KXInternal]\nVersionOverride=Yes\nManualUpdate=No\n");
    source = env.root() / "data" / "v6.mdb";
    target = env.root() / "data" / "v7.mdb";
    fs::create_directories(source.parent_path());
    fs::copy_file(kRefData / "sample_v6.mdb", source);

    KestrinServices services;
    services.resolvePath = [](const std::string& p) { return win::resolvePath(p); };
    services.databases = &databases;
    services.windows = &registry;
    services.beep = [](Beep) {};
    services.endProgram = [this](int code) { exitCodes.push_back(code); };
    services.report = [](const std::string&) {};
    dlg = std::make_unique<MySDIWindow>(services, true);
    dlg->SetupParams(source.string(), target.string(), "");
  }

  // The person closes the transfer window after reading its outcome; the
  // follow-up runs on the dialog's timer.
  void closeTransferWindowAndWait() {
    auto* window = dlg->findChild<XferWindowV7*>();
    ASSERT_NE(window, nullptr);
    window->OKButton();
    QElapsedTimer clock;
    clock.start();
    while (dlg->isWaitingForFollowUp() && clock.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(dlg->isWaitingForFollowUp());
  }
};

TEST(EndToEnd, FreshTargetFromTheConvertButton) {
  RealRoad r;
  r.dlg->ConvertBtn();
  EXPECT_EQ(sqliteScalar(r.target, "select version_no from krv_ooak"), 7);
  EXPECT_EQ(sqliteScalar(r.target, "select count(*) from com_el"),
            sqliteScalar(r.source, "select count(*) from com_el"));
  EXPECT_EQ(sqliteScalar(r.target, "select count(*) from upd_hist where f_success = 'Y'"), 1);
  EXPECT_TRUE(fs::exists(r.env.root() / "data" / "v7.log"));
  r.closeTransferWindowAndWait();
  // Values came from the command line: the success box, then the end.
  ASSERT_NE(r.prompter.boxes().size(), 0u);
  EXPECT_EQ(r.prompter.boxes().back().title, "KRV Database Conversion");
  EXPECT_EQ(r.prompter.boxes().back().text, "The database has been successfully converted.");
  EXPECT_EQ(r.exitCodes, std::vector<int>{0});
}

// One run per process: the driver manager keeps the ODBC folders it saw first.
class ExistingTarget : public testing::TestWithParam<int> {};

TEST_P(ExistingTarget, ReplacedOrConvertedInto) {
  const int answer = GetParam();  // 1 Replace, 3 Override
  RealRoad r;
  fs::copy_file(kRefData / "ap4_v7.mdb", r.target);
  r.prompter.answer(answer);
  r.dlg->ConvertBtn();
  EXPECT_EQ(r.prompter.boxes().at(0).title, "Conversion Warning!!!");
  EXPECT_EQ(sqliteScalar(r.target, "select count(*) from com_el"),
            sqliteScalar(r.source, "select count(*) from com_el"));
  r.closeTransferWindowAndWait();
  EXPECT_EQ(r.exitCodes, std::vector<int>{0});
  EXPECT_EQ(
      win::getProfileString("KXInternal", "VersionOverride", "", (r.env.root() / "telvaris.ini").string()),
      "No");
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ExistingTarget, testing::Values(1, 3));

TEST(EndToEnd, CancelledQuestionLeavesTheTargetAlone) {
  RealRoad r;
  fs::copy_file(kRefData / "ap4_v6.mdb", r.target);
  r.prompter.answer(2);
  r.dlg->ConvertBtn();
  EXPECT_EQ(sqliteScalar(r.target, "select version_no from krv_ooak"), 6);
  EXPECT_EQ(r.dlg->findChild<XferWindowV7*>(), nullptr);
}

TEST(EndToEnd, FailedRunIsReportedAsFailed) {
  RealRoad r;
  r.dlg->SetupParams(r.source.string(), r.target.string(), "select * from nosuch");
  r.dlg->ConvertBtn();
  r.closeTransferWindowAndWait();
  EXPECT_EQ(r.prompter.boxes().back().title, "KRV Database Conversion");
  EXPECT_EQ(r.prompter.boxes().back().text.rfind("The database has not been converted successfully.", 0), 0u);
  EXPECT_EQ(r.exitCodes, std::vector<int>{1});
}

TEST(EndToEnd, LimitingConditionBuiltInTheSqlWindow) {
  RealRoad r;
  // Before any Convert the window works on its own data source.
  sql::registerSqliteDataSource("KRV-CD32", r.source.string(), true);
  const auto first = sqliteScalar(r.source, "select min(ntc_id) from com_el");
  const auto condition = "select * from com_el where ntc_id < " + std::to_string(first + 5);
  QTimer::singleShot(0, [&] {
    auto* window = dynamic_cast<AdHocSQLWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statementText(), "select * \nfrom com_el \nwhere");
    window->statementArea()->setPlainText(QString::fromStdString(condition));
    window->ExecuteButton();
  });
  r.dlg->ConstructSQL();
  EXPECT_EQ(r.dlg->cSQL(), condition);
  EXPECT_EQ(r.prompter.boxes().at(0).title, "AdHocSQL Request");

  r.dlg->ConvertBtn();
  EXPECT_EQ(
      sqliteScalar(r.target, "select count(*) from com_el"),
      sqliteScalar(r.source, "select count(*) from com_el where ntc_id < " + std::to_string(first + 5)));
  r.closeTransferWindowAndWait();
  EXPECT_EQ(r.exitCodes, std::vector<int>{0});
}

}  // namespace
}  // namespace kx::test
