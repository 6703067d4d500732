#pragma once
// The context menu of the transfer window: one item that prints the window's
// image (also reached with Ctrl+Shift+P).

#include <QMenu>

namespace kx {

class RightClickMenuV7 : public QMenu {
  Q_OBJECT

 public:
  explicit RightClickMenuV7(QWidget* owner);

 signals:
  void SnapWindow();
};

}  // namespace kx
