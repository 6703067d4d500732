#pragma once
// Status-reporting controls: each hands its hyper label to its owner's
// UpdateStatus when it gains the keyboard focus and, for the clickable ones,
// on every mouse move over it; a label with a description gives the control
// its tooltip. The owner receives the reports without a test, so it is a
// required constructor argument.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <optional>

#include "common/hyper_label.h"
#include "common/roles.h"

namespace kx {

// The part every status-reporting control shares: its owner and its label.
class StatusReporting {
 public:
  const std::optional<HyperLabel>& hyperLabel() const { return m_label; }
  UpdateStatusRole& statusOwner() const { return m_owner; }

 protected:
  explicit StatusReporting(UpdateStatusRole& owner) : m_owner(owner) {}
  ~StatusReporting() = default;
  // Sends the label, or nothing when the control has none.
  void reportStatus() const;
  // Stores the label; a non-empty description becomes the tooltip first.
  void assignLabel(QWidget& control, const HyperLabel& label, bool setsToolTip);

 private:
  UpdateStatusRole& m_owner;
  std::optional<HyperLabel> m_label;
};

class BetterSingleLineEdit final : public QLineEdit, public StatusReporting {
 public:
  BetterSingleLineEdit(QWidget* parent, UpdateStatusRole& owner);
  void setHyperLabel(const HyperLabel& label) { assignLabel(*this, label, true); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

class BetterPushButton final : public QPushButton, public StatusReporting {
 public:
  BetterPushButton(QWidget* parent, UpdateStatusRole& owner, const QString& text = {});
  void setHyperLabel(const HyperLabel& label) { assignLabel(*this, label, true); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
};

class BetterCheckBox final : public QCheckBox, public StatusReporting {
 public:
  BetterCheckBox(QWidget* parent, UpdateStatusRole& owner, const QString& text = {});
  void setHyperLabel(const HyperLabel& label) { assignLabel(*this, label, true); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
};

class BetterRadioButton final : public QRadioButton, public StatusReporting {
 public:
  BetterRadioButton(QWidget* parent, UpdateStatusRole& owner, const QString& text = {});
  void setHyperLabel(const HyperLabel& label) { assignLabel(*this, label, true); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
};

// An icon that reports on focus only; its label never becomes a tooltip.
class BetterFixedIcon final : public QLabel, public StatusReporting {
 public:
  BetterFixedIcon(QWidget* parent, UpdateStatusRole& owner, const QPixmap& icon = {});
  void setHyperLabel(const HyperLabel& label) { assignLabel(*this, label, false); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

// Whether a point (in the coordinates of the control's parent) lies inside the
// control's rectangle; the far edges, origin plus width or height, count as inside.
bool PointInControlArea(const QPoint& point, const QWidget& control);

}  // namespace kx
