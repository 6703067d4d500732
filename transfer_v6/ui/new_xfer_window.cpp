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

// Position and size of a control in dialog units.
struct ControlPlace {
  const char* objectName;
  int x, y, w, h;
};

// The controls of the dialog resource "_NewXferWindow" (333 x 188). The
// banner ends above the title line.
constexpr ControlPlace kPlaces[] = {
    {"banner", 0, 0, 334, 20},          {"AnimationText", 141, 35, 175, 29},
    {"ViewButton", 270, 165, 19, 18},   {"OKButton", 290, 165, 19, 18},
    {"TitleText", 44, 21, 285, 11},     {"EndIcon", 302, 38, 27, 24},
    {"VariableText", 11, 66, 309, 31},  {"DbugText", 11, 113, 309, 45},
    {"CancelButton", 310, 165, 19, 18}, {"StartedText", 10, 169, 253, 11},
    {"OKBtnBack", 288, 163, 24, 22},
};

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
    : XferWindowV7(owner, source, target, std::move(sqlText), mode, std::move(targetPath), soundFlag, subject,
                   settings, factory ? std::move(factory) : versionSixEngine()) {
  setObjectName("NewXferWindow");
  applyNewLayout();
  // Shown by the version-7 window at its own size: centred again at this one.
  if (isVisible()) centreOverOwner();
  // A conversion keeps the caller's subject word ("KRV Conversion" from the
  // conversion utility) where the version-7 window says "database".
  if (engine() && !engine()->InitializationError() && engine()->ConvertingDatabase())
    showTitleLine(*TitleText, "Converting  " + subject + "  '", engine()->databaseName(),
                  "'.  One moment please...");
}

void NewXferWindow::applyNewLayout() {
  setFixedSize(dialogRect(0, 0, 333, 188).size());
  for (const ControlPlace& place : kPlaces) {
    if (auto* control = findChild<QWidget*>(place.objectName))
      control->setGeometry(dialogRect(place.x, place.y, place.w, place.h));
  }
  m_startFrame->setGeometry(dialogRect(6, 160, 259, 24));
  m_banner->setPixmap(bannerPixmap(m_banner->size(), kBanner, _XferWindowV7::kCaption));
  if (auto* animation = findChild<QProgressBar*>("Animation"))
    animation->setGeometry(AnimationText->geometry());
}

void NewXferWindow::contextMenuEvent(QContextMenuEvent* event) {
  // The version-7 window's menu under this window's resource name.
  RightClickMenuV7 menu(this);
  menu.setObjectName("RightClickMenu");
  connect(&menu, &RightClickMenuV7::SnapWindow, this, [this] { SnapWindow(); });
  runMenu(menu, event->globalPos());
}

}  // namespace kx
