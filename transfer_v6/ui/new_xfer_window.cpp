#include "transfer_v6/new_xfer_window.h"

#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "right_click_menu_v7.h"
#include "transfer_v6/krv_v6_database_pair.h"
#include "transfer_v7/transfer_window_support.h"

namespace kx {

namespace {

// The banner of the version-6 window: a green band with the caption.
const BannerStyle kBanner{QColor(10, 70, 50), QColor(60, 150, 110), 12, 14};

// The dialog resource "_NewXferWindow" (333 x 188): the places of the
// controls every transfer window has, in the order of
// TransferForm::SharedControl. The banner ends above the title line, which
// ends as far from the window's right edge as the version-7 window's does.
constexpr TransferForm::Place kPlaces[] = {
    {0, 0, 334, 20},   {141, 35, 175, 29}, {290, 165, 19, 18}, {12, 21, 298, 11},  {302, 38, 27, 24},
    {11, 66, 309, 31}, {11, 113, 309, 45}, {6, 160, 259, 24},  {310, 165, 19, 18}, {10, 169, 253, 11}};

}  // namespace

NewXferWindow::EngineFactory NewXferWindow::versionSixEngine() {
  return
      [](TransferWindow* window, sql::Connection* source, sql::Connection* target, const std::string& sqlText,
         std::int16_t mode, const std::string& targetPath, IniFileSpec* settings) {
        return std::unique_ptr<KRVDatabasePair>(
            std::make_unique<KRVv6DatabasePair>(window, source, target, sqlText, mode, targetPath, settings));
      };
}

NewXferWindow::NewXferWindow(Owner* owner, sql::Connection* source, sql::Connection* target,
                             std::string sqlText, std::int16_t mode, std::string targetPath, bool soundFlag,
                             std::string subject, IniFileSpec* settings, EngineFactory factory)
    : XferWindowV7(Form{{"_XferWindowV7", _XferWindowV7::kCaption, 333, 188, kBanner, _XferWindowV7::kCaption,
                         QStyle::SP_DialogApplyButton},
                        kPlaces},
                   owner, source, target, std::move(sqlText), mode, std::move(targetPath), soundFlag, subject,
                   settings, factory ? std::move(factory) : versionSixEngine()) {
  setObjectName("NewXferWindow");
  ViewButtonControl->setGeometry(dialogRect(270, 165, 19, 18));
  OKBtnBack->setGeometry(dialogRect(288, 163, 24, 22));
  // A conversion keeps the caller's subject word ("KRV Conversion" from the
  // conversion utility) where the version-7 window says "database".
  if (engine() && !engine()->InitializationError() && engine()->ConvertingDatabase())
    showTitleLine(*TitleText, "Converting  " + subject + "  '", engine()->databaseName(),
                  "'.  One moment please...");
}

void NewXferWindow::contextMenuEvent(QContextMenuEvent* event) {
  // The version-7 window's menu under this window's resource name.
  RightClickMenuV7 menu(this);
  menu.setObjectName("RightClickMenu");
  connect(&menu, &RightClickMenuV7::SnapWindow, this, [this] { SnapWindow(); });
  runMenu(menu, event->globalPos());
}

}  // namespace kx
