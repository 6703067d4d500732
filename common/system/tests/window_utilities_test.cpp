/*
 * Checks the window helpers on real widgets under one QApplication, which app() creates on its
 * first call and keeps for the rest of the run, because Qt allows only one application object per
 * process.
 */
#include "common/window_utilities.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace kx {
namespace {

// argc and argv are static because the application keeps referring to them, so they must outlive
// it.
QApplication& app() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

TEST(CenterForm, CentresInTheAreaWithoutMoving) {
  app();
  QWidget window;
  window.resize(200, 100);
  window.move(5, 7);
  struct Case {
    QSize area;
    QPoint origin;
  } cases[] = {
      {{800, 600}, {300, 250}},
      {{201, 101}, {0, 0}},     // halves cut to whole numbers
      {{100, 50}, {-50, -25}},  // larger than the area
      {{99, 49}, {-50, -25}},
  };
  // The origin is (area - window) / 2 with integer division: 201 - 200 = 1 halves to 0, and a
  // smaller area gives negative origins, e.g. (100 - 200) / 2 = -50.
  for (const auto& c : cases) EXPECT_EQ(CenterForm(window, c.area), c.origin) << c.area.width();
  const QSize screen = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(CenterForm(window), QPoint((screen.width() - 200) / 2, (screen.height() - 100) / 2));
  // CenterForm only computes the origin; the window stays where it was put.
  EXPECT_EQ(window.pos(), QPoint(5, 7));
}

TEST(StayOnTop, SetsAndClearsTheFlagKeepingTheWindowShown) {
  app();
  QWidget window;
  window.show();
  EXPECT_EQ(StayOnTop(window, true), 1);
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window.isVisible());
  StayOnTop(window, false);
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(DesktopSound, BeepsOnlyWithAnApplication) {
  app();
  DesktopSound sound;
  EXPECT_TRUE(sound.beep(win::kBeepSimple));
  EXPECT_FALSE(sound.playWave("x.wav", false));
}

}  // namespace
}  // namespace kx
