/*
 * Gives dialog controls a shared StatusReporting part that sends their assigned HyperLabel to the
 * owning UpdateStatusRole through UpdateStatus. Every control reports when it gains focus; push
 * buttons, check boxes and radio buttons also report as the mouse moves over them, which needs
 * mouse tracking so moves arrive without a pressed button.
 */
#include "common/better_controls.h"

namespace kx {

void StatusReporting::reportStatus() const {
  // A control with no label sends an empty StatusItem.
  m_owner.UpdateStatus(m_label ? StatusItem{*m_label} : StatusItem{});
}

void StatusReporting::assignLabel(QWidget& control, const HyperLabel& label, bool setsToolTip) {
  // The tooltip is set only when asked and the description is not empty, so an earlier tooltip
  // otherwise stays; the label always replaces the previous one.
  if (setsToolTip && !label.description.empty())
    control.setToolTip(QString::fromStdString(label.description));
  m_label = label;
}

BetterSingleLineEdit::BetterSingleLineEdit(QWidget* parent, UpdateStatusRole& owner)
    : QLineEdit(parent), StatusReporting(owner) {}

void BetterSingleLineEdit::focusInEvent(QFocusEvent* event) {
  // The status is reported before the base class handles the focus.
  reportStatus();
  QLineEdit::focusInEvent(event);
}

BetterPushButton::BetterPushButton(QWidget* parent, UpdateStatusRole& owner, const QString& text)
    : QPushButton(text, parent), StatusReporting(owner) {
  // Mouse tracking makes move events arrive without a pressed button, so the status follows the
  // pointer.
  setMouseTracking(true);
}

void BetterPushButton::focusInEvent(QFocusEvent* event) {
  reportStatus();
  QPushButton::focusInEvent(event);
}

void BetterPushButton::mouseMoveEvent(QMouseEvent* event) {
  // Every move event reports again, even while the pointer stays over the same control.
  QPushButton::mouseMoveEvent(event);
  reportStatus();
}

BetterCheckBox::BetterCheckBox(QWidget* parent, UpdateStatusRole& owner, const QString& text)
    : QCheckBox(text, parent), StatusReporting(owner) {
  setMouseTracking(true);
}

void BetterCheckBox::focusInEvent(QFocusEvent* event) {
  reportStatus();
  QCheckBox::focusInEvent(event);
}

void BetterCheckBox::mouseMoveEvent(QMouseEvent* event) {
  QCheckBox::mouseMoveEvent(event);
  reportStatus();
}

BetterRadioButton::BetterRadioButton(QWidget* parent, UpdateStatusRole& owner, const QString& text)
    : QRadioButton(text, parent), StatusReporting(owner) {
  setMouseTracking(true);
}

void BetterRadioButton::focusInEvent(QFocusEvent* event) {
  reportStatus();
  QRadioButton::focusInEvent(event);
}

void BetterRadioButton::mouseMoveEvent(QMouseEvent* event) {
  QRadioButton::mouseMoveEvent(event);
  reportStatus();
}

BetterFixedIcon::BetterFixedIcon(QWidget* parent, UpdateStatusRole& owner, const QPixmap& icon)
    : QLabel(parent), StatusReporting(owner) {
  // The icon has no mouse handler, so it reports only when it gains focus.
  setPixmap(icon);
  setAlignment(Qt::AlignCenter);
}

void BetterFixedIcon::focusInEvent(QFocusEvent* event) {
  reportStatus();
  QLabel::focusInEvent(event);
}

// The point must be in the parent's coordinates, as pos() is; edges are inclusive, so a control at
// x = 10 that is 100 wide accepts x from 10 through 110.
bool PointInControlArea(const QPoint& point, const QWidget& control) {
  const QPoint origin = control.pos();
  const QSize size = control.size();
  if (point.x() < origin.x() || point.x() > origin.x() + size.width()) return false;
  return point.y() >= origin.y() && point.y() <= origin.y() + size.height();
}

}  // namespace kx
