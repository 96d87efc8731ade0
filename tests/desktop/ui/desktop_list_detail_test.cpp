#include "common/ui/ui_test_support.h"
#include "desktop/ui/desktop_list_detail.h"
#include "common/ui/sidebar_resize_handle.h"
#include "support/event_loop.h"
#include "support/text.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A handle over a 600-high sidebar that records what it reports.
struct HandleRun {
  explicit HandleRun(SidebarResizeHandle::Config config) : engine(makeUiEngine()) {
    config.onWidthChanged = [this](double w) {
      reports << QStringLiteral("width %1").arg(w);
      handle->setCurrentWidth(w);  // as an owner that stores it
    };
    config.onDragStateChanged = [this](bool d) { reports << (d ? q("drag") : q("done")); };
    handle = new SidebarResizeHandle(*engine, std::move(config), &host);
    handle->setGeometry(200, 0, int(handle->config().hitWidth), 600);
    host.resize(800, 600);
    host.show();
  }
  std::unique_ptr<Engine> engine;
  QWidget host;
  SidebarResizeHandle* handle = nullptr;
  QStringList reports;
};

SidebarResizeHandle::Config calendarSidebar(double width) {
  return {.width = width, .minWidth = 200, .maxWidth = 320, .hitWidth = 26, .semanticLabel = q("调整日程侧栏宽度")};
}

TEST(SidebarResizeHandle, ADragPastTheMaximumKeepsReportingItAndStaysHighlightedUntilItEnds) {
  HandleRun run(calendarSidebar(260));
  QTest::mousePress(run.handle, Qt::LeftButton, {}, QPoint(13, 300));
  EXPECT_TRUE(run.handle->isHighlighted());
  QTest::mouseMove(run.handle, QPoint(13 + 40, 300));
  QTest::mouseMove(run.handle, QPoint(13 + 200, 300));
  EXPECT_TRUE(run.handle->isDragging());
  QTest::mouseRelease(run.handle, Qt::LeftButton, {}, QPoint(13 + 200, 300));
  EXPECT_EQ(run.reports, (QStringList{q("drag"), q("width 300"), q("width 320"), q("done")}));
  EXPECT_FALSE(run.handle->isDragging());
}

TEST(SidebarResizeHandle, ArrowKeysStepTwentyAndEndTheStepAtOnce) {
  HandleRun run(calendarSidebar(310));
  run.handle->setFocus();
  QTest::keyClick(run.handle, Qt::Key_Right);
  EXPECT_EQ(run.reports, (QStringList{q("width 320"), q("done")}));
  EXPECT_EQ(run.handle->increasedValueText(), q("320 像素"));
  EXPECT_EQ(run.handle->decreasedValueText(), q("300 像素"));
  run.reports.clear();
  QTest::keyClick(run.handle, Qt::Key_Left);
  EXPECT_EQ(run.reports, (QStringList{q("width 300"), q("done")}));
  run.reports.clear();
  QTest::keyClick(run.handle, Qt::Key_Up);  // not the handle's: passed on
  EXPECT_TRUE(run.reports.isEmpty());
}

TEST(SidebarResizeHandle, DoubleClickRestoresTheDefaultOnlyWhenThereIsOne) {
  HandleRun note({.width = 260, .minWidth = 180, .maxWidth = 400, .hitWidth = 12,
                  .semanticLabel = q("调整分组导航宽度"), .defaultWidth = 220});
  QTest::mouseDClick(note.handle, Qt::LeftButton, {}, QPoint(6, 100));
  EXPECT_EQ(note.reports.filter(q("width")), QStringList{q("width 220")});
  HandleRun calendar(calendarSidebar(260));
  QTest::mouseDClick(calendar.handle, Qt::LeftButton, {}, QPoint(6, 100));
  EXPECT_TRUE(calendar.reports.filter(q("width")).isEmpty());
}

TEST(SidebarResizeHandle, AccessibilityReadsTheWidthAndOffersTheArrowSteps) {
  HandleRun run(calendarSidebar(249.6));
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(run.handle);
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->text(QAccessible::Name), q("调整日程侧栏宽度"));
  EXPECT_EQ(a11y->text(QAccessible::Value), q("250 像素"));
  ASSERT_NE(a11y->actionInterface(), nullptr);
  a11y->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(run.reports, (QStringList{q("width 269.6"), q("done")}));
}

// ---- The list beside the detail ----------------------------------------------------------

struct ListDetailRun {
  explicit ListDetailRun(DesktopListDetail::Config config = {}) : engine(makeUiEngine()) {
    list = new QWidget;
    detail = new QLineEdit;  // state that must survive hiding
    config.onListWidthChanged = [this](double w) { reported << w; };
    view = new DesktopListDetail(*engine, list, detail, std::move(config), &host);
    host.show();
  }
  void resize(int w) {
    host.resize(w, 700);
    view->setGeometry(0, 0, w, 700);
  }
  std::unique_ptr<Engine> engine;
  QWidget host;
  QWidget* list = nullptr;
  QLineEdit* detail = nullptr;
  DesktopListDetail* view = nullptr;
  QList<double> reported;
};

TEST(DesktopListDetail, TheListWidthIsClampedByTheSharedWidth) {
  const struct {
    int available;
    double min, max;
  } cases[] = {{1200, 200, 800}, {900, 200, 500}, {500, 200, 200}, {300, 120, 120}};
  for (const auto& c : cases) {
    const auto b = DesktopListWidthBounds::forWidth(c.available);
    EXPECT_DOUBLE_EQ(b.min, c.min) << c.available;
    EXPECT_DOUBLE_EQ(b.max, c.max) << c.available;
    ListDetailRun run({.listWidth = 1000});
    run.resize(c.available);
    EXPECT_EQ(run.list->width(), int(c.max)) << c.available;
    EXPECT_EQ(run.detail->x(), int(c.max));
    EXPECT_EQ(run.detail->width(), c.available - int(c.max));
  }
}

TEST(DesktopListDetail, TheHandleSitsOnTheBoundaryAndReportsClampedWidths) {
  ListDetailRun run({.listWidth = 150});
  run.resize(1200);
  EXPECT_EQ(run.list->width(), 200);
  SidebarResizeHandle* handle = run.view->handle();
  ASSERT_TRUE(handle->isVisible());
  EXPECT_EQ(handle->geometry(), QRect(194, 0, 12, 700));
  EXPECT_EQ(handle->config().semanticLabel, q("调整列表宽度"));
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(6, 300));
  QTest::mouseMove(handle, QPoint(6 + 800, 300));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(6 + 800, 300));
  EXPECT_EQ(run.reported, QList<double>{800});
  run.reported.clear();
  QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(6, 300));
  EXPECT_EQ(run.reported.value(run.reported.size() - 1), 320);
  run.view->setListWidth(320);
  EXPECT_EQ(run.list->width(), 320);
  EXPECT_EQ(handle->x(), 314);
}

TEST(DesktopListDetail, AHiddenDetailLetsTheListFillTheRowAndKeepsItsState) {
  ListDetailRun run({.listWidth = 300});
  run.resize(1000);
  run.detail->setText(q("未保存的便签"));
  run.view->setDetailHidden(true);
  EXPECT_EQ(run.list->width(), 1000);
  EXPECT_FALSE(run.detail->isVisible());
  EXPECT_EQ(run.detail->width(), 400);
  EXPECT_FALSE(run.view->handle()->isVisible());
  run.view->setDetailHidden(false);
  EXPECT_EQ(run.detail->text(), q("未保存的便签"));
  EXPECT_EQ(run.list->width(), 300);
  EXPECT_TRUE(run.view->handle()->isVisible());

  run.view->setListCollapsed(true);
  EXPECT_FALSE(run.list->isVisible());
  EXPECT_EQ(run.detail->geometry(), QRect(0, 0, 1000, 700));
  EXPECT_FALSE(run.view->handle()->isVisible());
}

}  // namespace
