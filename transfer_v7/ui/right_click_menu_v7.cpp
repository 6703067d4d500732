/*
 * Builds a one-item context menu whose Print Window Image action re-emits its trigger as the
 * menu's SnapWindow signal.
 */
#include "right_click_menu_v7.h"

namespace kx {

RightClickMenuV7::RightClickMenuV7(QWidget* owner) : QMenu("dummy", owner) {
  setObjectName("RightClickMenuV7");
  QAction* item = addAction("Print Window Image\tCTRL+SHIFT+P");
  item->setObjectName("SnapWindow");
  item->setStatusTip("Print a bitmap image of this window");
  connect(item, &QAction::triggered, this, &RightClickMenuV7::SnapWindow);
}

}  // namespace kx
