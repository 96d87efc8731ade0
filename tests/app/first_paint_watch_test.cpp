#include "app/ui/first_paint_watch.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Counts the paint events a widget itself receives.
struct PaintCounter final : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A page made of opaque children gets no paint of its own: its first frame is
// the first frame of anything inside it.
TEST(FirstPaintWatch, APageCoveredByItsChildrenCountsAsPaintedWhenTheyAre) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  auto* child = new QWidget;
  child->setAutoFillBackground(true);
  child->setAttribute(Qt::WA_OpaquePaintEvent);
  pageLayout->addWidget(child);
  layout->addWidget(page);
  PaintCounter own;
  page->installEventFilter(&own);
  FirstPaintWatch watch(page);
  QSignalSpy painted(&watch, &FirstPaintWatch::painted);
  window.resize(300, 200);
  window.show();
  ASSERT_TRUE(painted.wait(5000));
  EXPECT_EQ(own.paints, 0);
  // Once: later frames are not told.
  child->repaint();
  QTest::qWait(50);
  EXPECT_EQ(painted.count(), 1);
}

TEST(FirstPaintWatch, FramesOfOtherWidgetsDoNotCount) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* shown = new QWidget;
  auto* hidden = new QWidget;
  shown->setAutoFillBackground(true);
  hidden->setAutoFillBackground(true);
  layout->addWidget(shown);
  layout->addWidget(hidden);
  hidden->hide();
  FirstPaintWatch watchShown(shown);
  FirstPaintWatch watchHidden(hidden);
  QSignalSpy shownPainted(&watchShown, &FirstPaintWatch::painted);
  QSignalSpy hiddenPainted(&watchHidden, &FirstPaintWatch::painted);
  window.resize(300, 200);
  window.show();
  ASSERT_TRUE(shownPainted.wait(5000));
  QTest::qWait(50);
  EXPECT_EQ(hiddenPainted.count(), 0);
  hidden->show();
  EXPECT_TRUE(hiddenPainted.wait(5000));
}

// The start-up trace watches only when asked to by the environment.
TEST(FirstPaintWatch, TheStartupTraceWatchesOnlyWhenTheEnvironmentAsks) {
  QWidget quiet;
  qunsetenv("ORUVELIA_STARTUP_TRACE");
  traceFirstPaint(&quiet, QStringLiteral("quiet"));
  EXPECT_TRUE(quiet.findChildren<FirstPaintWatch*>().isEmpty());

  QWidget traced;
  qputenv("ORUVELIA_STARTUP_TRACE", "1");
  traceFirstPaint(&traced, QStringLiteral("traced"));
  qunsetenv("ORUVELIA_STARTUP_TRACE");
  const auto watches = traced.findChildren<FirstPaintWatch*>();
  ASSERT_EQ(watches.size(), 1);
  traced.show();
  // The watch goes once it has told.
  QSignalSpy painted(watches.first(), &FirstPaintWatch::painted);
  ASSERT_TRUE(painted.wait(5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return traced.findChildren<FirstPaintWatch*>().isEmpty(); }, 2000));
}

}  // namespace
