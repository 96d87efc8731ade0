#include "app/main_window_control.h"
#include "app/ui/widget_window_control.h"

#include "support/event_loop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Where the main window (1024 × 768, at least 900 × 620) opens on screens of every
// size: inside the free area, frame and all, centred, never below the area's size.
TEST(MainWindowFit, TheWindowAndItsFrameLieInsideTheFreeArea) {
  const QSize wanted(1024, 768), minimum(900, 620);
  const QMargins titleBar(1, 19, 1, 1);
  struct Row {
    const char* screen;
    QRect area;
    QMargins frame;
    MainWindowFit fit;
  };
  const Row rows[] = {
      // Room to spare: as asked, centred.
      {"1920x1080", QRect(0, 0, 1920, 1080), titleBar, {QRect(448, 165, 1024, 768), minimum}},
      // A panel across the top: centred in what is left below it.
      {"1920x1080 under a panel", QRect(0, 32, 1920, 1048), titleBar, {QRect(448, 181, 1024, 768), minimum}},
      // As large as the screen: the title bar stays on it.
      {"1024x768", QRect(0, 0, 1024, 768), titleBar, {QRect(1, 19, 1022, 748), minimum}},
      // Twice the scale on full HD: 960 × 540 to lay out in, under the window's minimum.
      {"1920x1080 at 2x", QRect(0, 0, 960, 540), titleBar, {QRect(1, 19, 958, 520), QSize(900, 520)}},
      // No frame known yet.
      {"800x600", QRect(0, 0, 800, 600), QMargins(), {QRect(0, 0, 800, 600), QSize(800, 600)}},
  };
  for (const Row& row : rows) {
    const MainWindowFit fit = fitMainWindow(wanted, minimum, row.area, row.frame);
    EXPECT_EQ(fit.content, row.fit.content) << row.screen;
    EXPECT_EQ(fit.minimum, row.fit.minimum) << row.screen;
    EXPECT_TRUE(row.area.contains(fit.content.marginsAdded(row.frame))) << row.screen;
  }
}

// The real window on this test's screen (the page-walk runs give it a 1024 × 768
// one and full HD at twice the scale): the start-up's options leave it, frame and
// all, on the screen's free area.
TEST(MainWindowFit, AShownWindowTakesTheOptionsWithinItsScreen) {
  QWidget window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  WidgetWindowControl control(&window);
  control.applyOptions(QSize(1024, 768), QSize(900, 620));
  drainEvents(300);
  const QRect area = window.screen()->availableGeometry();
  EXPECT_TRUE(area.contains(window.frameGeometry()))
      << "frame " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
      << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " on " << area.width() << "x"
      << area.height();
  EXPECT_LE(window.minimumWidth(), area.width());
  EXPECT_LE(window.minimumHeight(), area.height());
  if (area.width() >= 1100 && area.height() >= 850) EXPECT_EQ(window.size(), QSize(1024, 768));
}

}  // namespace
