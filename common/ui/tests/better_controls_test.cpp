/*
 * Checks the Better controls as their owner sees them: given a HyperLabel, each kind reports the
 * label's name to a StatusRecorder owner on gaining focus, and some kinds also report on each
 * mouse move. The parameterised test runs one scenario per kind, with ControlCase stating what
 * that kind is expected to do. A live test tabs through a shown dialog, and a table test pins the
 * edges of PointInControlArea.
 */
#include "common/better_controls.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QTest>
#include <functional>
#include <memory>

#include "kx/safety_stop.h"
#include "ui_test_support.h"

namespace kx {
namespace {

using test::StatusRecorder;

// One control kind and the behaviour expected of it: whether mouse moves report and whether a
// label's description becomes the tooltip.
struct ControlCase {
  const char* kind;
  bool reportsMouseMoves;
  bool labelGivesToolTip;
};

// Lets gtest print a case by its kind.
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.kind; }

// Builds one control of each kind on a dialog, with the recorder as owner.
std::function<void(const HyperLabel&)> makeControl(const std::string& kind, QWidget* parent,
                                                   StatusRecorder& owner, QWidget*& control) {
  // Returns a label setter because each kind has its own setHyperLabel. The control comes back
  // through control and is owned by parent. An unknown kind builds a BetterFixedIcon.
  if (kind == "edit") {
    auto* c = new BetterSingleLineEdit(parent, owner);
    control = c;
    return [c](const HyperLabel& l) { c->setHyperLabel(l); };
  }
  if (kind == "button") {
    auto* c = new BetterPushButton(parent, owner, "Convert");
    control = c;
    return [c](const HyperLabel& l) { c->setHyperLabel(l); };
  }
  if (kind == "check") {
    auto* c = new BetterCheckBox(parent, owner, "Include deletes");
    control = c;
    return [c](const HyperLabel& l) { c->setHyperLabel(l); };
  }
  if (kind == "radio") {
    auto* c = new BetterRadioButton(parent, owner, "Version 7");
    control = c;
    return [c](const HyperLabel& l) { c->setHyperLabel(l); };
  }
  auto* c = new BetterFixedIcon(parent, owner);
  control = c;
  return [c](const HyperLabel& l) { c->setHyperLabel(l); };
}

// Events are sent directly, so the control sees focus change without a window being shown or focus
// really moving.
void sendFocus(QWidget* w, QEvent::Type type) {
  QFocusEvent event(type, Qt::TabFocusReason);
  QCoreApplication::sendEvent(w, &event);
}

// A move with no button pressed, the kind mouse tracking has to let through.
void sendMouseMove(QWidget* w, QPoint at) {
  QMouseEvent event(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
}

class BetterControls : public testing::TestWithParam<ControlCase> {
 protected:
  void SetUp() override { test::app(); }
};

TEST_P(BetterControls, ReportTheirLabelOnFocusAndMouseMovesAsTheirKindSays) {
  const ControlCase c = GetParam();
  QDialog dialog;
  StatusRecorder owner;
  QWidget* control = nullptr;
  auto setLabel = makeControl(c.kind, &dialog, owner, control);
  control->setToolTip("before");

  // Without a label the control still reports, with nothing.
  sendFocus(control, QEvent::FocusIn);
  // Without a label, focus still reports, as NIL.
  EXPECT_EQ(owner.reports, (std::vector<std::string>{"NIL"}));

  setLabel(HyperLabel{"ConvertBtn", "Convert", "Start the conversion"});
  // The edit, button, check box and radio button take the description as their tooltip; the icon
  // keeps the tooltip it had.
  EXPECT_EQ(control->toolTip(), c.labelGivesToolTip ? "Start the conversion" : "before");
  owner.reports.clear();

  sendFocus(control, QEvent::FocusIn);
  sendFocus(control, QEvent::FocusOut);  // losing the focus reports nothing
  sendMouseMove(control, {2, 2});
  sendMouseMove(control, {3, 2});
  sendMouseMove(control, {3, 2});  // the same place reports again

  std::vector<std::string> expected{"ConvertBtn"};
  // Focus-in gives one report. Kinds that report moves add one per move, three here, even for the
  // repeated point.
  if (c.reportsMouseMoves) expected.insert(expected.end(), 3, "ConvertBtn");
  EXPECT_EQ(owner.reports, expected);
  // The last recorded item carries the whole label, description included.
  const auto& label = std::get<HyperLabel>(owner.items.back());
  EXPECT_EQ(label.description, "Start the conversion");

  // An empty description keeps the tooltip the control had.
  setLabel(HyperLabel{"Other", "Other", ""});
  EXPECT_EQ(control->toolTip(), c.labelGivesToolTip ? "Start the conversion" : "before");
}

INSTANTIATE_TEST_SUITE_P(AllKinds, BetterControls,
                         testing::Values(ControlCase{"edit", false, true}, ControlCase{"button", true, true},
                                         ControlCase{"check", true, true}, ControlCase{"radio", true, true},
                                         ControlCase{"icon", false, false}),
                         [](const auto& info) { return std::string(info.param.kind); });

TEST(BetterControlsLive, TabbingThroughAShownDialogReportsEachControlOnce) {
  test::app();
  QDialog dialog;
  StatusRecorder owner;
  auto* edit = new BetterSingleLineEdit(&dialog, owner);
  edit->setHyperLabel({"SourceSLE", "Source", "The source database"});
  auto* button = new BetterPushButton(&dialog, owner, "Browse");
  button->setHyperLabel({"BrowseBtn", "Browse", "Choose a file"});
  // Moved below the edit so the two controls don't overlap.
  button->move(0, 40);
  // Strong focus lets Tab reach the button whatever the style's default focus policy.
  button->setFocusPolicy(Qt::StrongFocus);
  dialog.show();
  edit->setFocus();
  // Focus reaches a shown window through the event loop, so the test waits for it, at most for the
  // safety stop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == edit; }, kx::test::kSafetyStopMs))
      << kx::test::safetyStopped("what it waited for did not come");
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == button; }, kx::test::kSafetyStopMs))
      << kx::test::safetyStopped("what it waited for did not come");
  // Exactly one report per control; leaving the edit adds none.
  EXPECT_EQ(owner.reports, (std::vector<std::string>{"SourceSLE", "BrowseBtn"}));
  EXPECT_TRUE(button->hasMouseTracking());  // moves without a pressed button arrive too
}

TEST(PointInControlArea, FarEdgesAreInsideOneFurtherIsOutside) {
  test::app();
  QWidget parent;
  QWidget control(&parent);
  control.setGeometry(10, 20, 30, 40);  // x 10..40, y 20..60
  struct Case {
    QPoint p;
    bool inside;
  } cases[] = {
      {{10, 20}, true}, {{40, 60}, true},  {{40, 30}, true},  {{41, 30}, false},
      {{9, 30}, false}, {{25, 61}, false}, {{25, 19}, false}, {{25, 40}, true},
  };
  // Both far edges, x + width and y + height, count as inside; one pixel further out does not.
  for (const auto& c : cases) {
    EXPECT_EQ(PointInControlArea(c.p, control), c.inside) << c.p.x() << "," << c.p.y();
  }
}

}  // namespace
}  // namespace kx
