#pragma once
// The right-aligned title line of a transfer window ends as far from the
// window's right edge as the version-7 window's (23 dialog units: its line
// ends at 328 of 351), not against the frame. Header only, for any window
// that measures in dialog units and names its title label "TitleText".

#include <gtest/gtest.h>

#include <QLabel>
#include <QRect>

namespace kx::test {

template <typename Form>
void expectTitleLineEndsAsTheVersionSevenWindows(const Form& w) {
  const QRect sevens = w.dialogRect(12, 55, 316, 10);
  const int sevensGap = w.dialogRect(0, 0, 351, 222).width() - (sevens.x() + sevens.width());
  auto* title = w.template findChild<QLabel*>("TitleText");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->alignment() & Qt::AlignRight);
  const int gap = w.width() - (title->x() + title->width());
  EXPECT_NEAR(gap, sevensGap, 1);
  EXPECT_GE(gap, 20);
}

}  // namespace kx::test
