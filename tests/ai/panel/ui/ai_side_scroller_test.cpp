// The sideways scroller of the welcome cards and chips (offscreen): its edge
// arrows follow the scrolling, and an arrow's step stops at the end.

#include "ai/panel/ui/ai_side_scroller.h"
#include "ai/panel/ui/ai_panel_screen_world.h"
#include "support/event_loop.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

struct SideScrollerCase : AiPanelScreenWorld {
  // A 300 px row over content `contentWidth` wide (8 px inset at its right).
  AiSideScroller* make(int contentWidth) {
    auto* content = new QWidget;
    content->setFixedSize(contentWidth, 40);
    holder = std::make_unique<QWidget>();
    auto* scroller = new AiSideScroller(*engine, content, QMargins(0, 0, 8, 0), 28, holder.get());
    scroller->resize(300, scroller->sizeHint().height());
    holder->resize(300, 60);
    holder->show();
    drainEvents(50);
    return scroller;
  }
  static QWidget* arrow(AiSideScroller* scroller, const char* name) {
    return scroller->findChild<QWidget*>(QString::fromLatin1(name));
  }
  static bool shows(QWidget* w) { return w && w->isVisibleTo(w->window()); }

  std::unique_ptr<QWidget> holder;
};

}  // namespace

TEST(AiSideScrollerTest, ArrowsShowWhereMoreLiesAndFollowTheScrolling) {
  SideScrollerCase world;
  AiSideScroller* fits = world.make(250);
  EXPECT_FALSE(fits->canScrollLeft());
  EXPECT_FALSE(fits->canScrollRight());

  AiSideScroller* wide = world.make(1000);
  QScrollBar* bar = wide->area()->horizontalScrollBar();
  ASSERT_EQ(bar->maximum(), 1008 - 300);
  EXPECT_FALSE(wide->canScrollLeft());
  EXPECT_TRUE(wide->canScrollRight());
  EXPECT_FALSE(SideScrollerCase::shows(SideScrollerCase::arrow(wide, "ai_scroll_left")));
  EXPECT_TRUE(SideScrollerCase::shows(SideScrollerCase::arrow(wide, "ai_scroll_right")));
  const struct {
    int offset;
    bool left, right;
  } cases[] = {{1, true, true}, {707, true, false}, {706, true, true}, {708, true, false}, {0, false, true}};
  for (const auto& c : cases) {
    bar->setValue(c.offset);
    EXPECT_EQ(wide->canScrollLeft(), c.left) << c.offset;
    EXPECT_EQ(wide->canScrollRight(), c.right) << c.offset;
    EXPECT_EQ(SideScrollerCase::shows(SideScrollerCase::arrow(wide, "ai_scroll_right")), c.right) << c.offset;
  }
}

TEST(AiSideScrollerTest, AnArrowPressStepsTwoHundredAndStopsAtTheEnd) {
  SideScrollerCase world;
  AiSideScroller* wide = world.make(1000);
  QScrollBar* bar = wide->area()->horizontalScrollBar();
  QWidget* right = SideScrollerCase::arrow(wide, "ai_scroll_right");
  ASSERT_NE(right, nullptr);
  const auto press = [](QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  };
  press(right);
  ASSERT_TRUE(waitUntil([&] { return bar->value() == 200; }, 5000)) << bar->value();
  bar->setValue(650);
  press(right);
  ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }, 5000)) << bar->value();
  EXPECT_FALSE(wide->canScrollRight());
  // The strip around the left button scrolls too.
  QWidget* leftStrip = SideScrollerCase::arrow(wide, "ai_scroll_left")->parentWidget();
  press(leftStrip);
  ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum() - 200; }, 5000)) << bar->value();
}

// A mouse without a tilt wheel reaches the row's far end too: a plain wheel turn
// moves it sideways, and the right arrow goes once the end is in view.
TEST(AiSideScrollerTest, APlainWheelTurnScrollsTheRow) {
  SideScrollerCase world;
  AiSideScroller* wide = world.make(1000);
  QScrollBar* bar = wide->area()->horizontalScrollBar();
  QWidget* viewport = wide->area()->viewport();
  const auto turn = [&](int dy) {
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &e);
    return bar->value();
  };
  EXPECT_GT(turn(-120), 0);
  EXPECT_TRUE(wide->canScrollLeft());
  while (bar->value() < bar->maximum() && turn(-120) > 0) {}
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_FALSE(wide->canScrollRight());
  EXPECT_LT(turn(120), bar->maximum());
}
