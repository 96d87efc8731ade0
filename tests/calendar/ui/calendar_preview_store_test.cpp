#include "calendar/calendar_world.h"
#include "calendar/ui/list_view/event_list_page.h"
#include "calendar/ui/list_view/event_list_view.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/ui/month_view/month_page.h"
#include "calendar/month_grid/ui/month_view.h"
#include "calendar/ui/week_view/week_page.h"
#include "calendar/ui/week_view/week_view.h"
#include "common/ui/common_dialog.h"
#include "calendar/ui/event_import_dialog.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using calendar_test::at;

// The import dialog of a file over a calendar that already holds the user's
// own entries on the same days: its preview is a calendar page of its own.
struct ImportPreviewWorld : calendar_test::CalendarWorld {
  std::unique_ptr<QWidget> host;
  OvModalDialog* dialog = nullptr;
  EventImportWidget* body = nullptr;

  ImportPreviewWorld() : CalendarWorld(at(2026, 3, 18, 9)) {
    useAccounts({CalendarAccount{"default_account", "本地",
                                 {CalendarCategory{"default_category_work", "default_account", "工作"}}}});
    add("mine", "我的例会", at(2026, 3, 18, 10), at(2026, 3, 18, 11));
    add("mine-day", "我的假期", at(2026, 3, 19), at(2026, 3, 19), true);
    flush();
    host = std::make_unique<QWidget>();
    host->resize(1100, 800);
    host->show();
    CalendarEvent timed;
    timed.id = "file";
    timed.title = "文件里的评审";
    timed.start = at(2026, 3, 18, 14);
    timed.end = at(2026, 3, 18, 15);
    CalendarEvent allDay;
    allDay.id = "file-day";
    allDay.title = "文件里的展会";
    allDay.start = at(2026, 3, 18);
    allDay.end = at(2026, 3, 18);
    allDay.allDay = true;
    dialog = EventImportDialog::show(*engine, host.get(), {timed, allDay}, QStringLiteral("default_category_work"));
    body = dialog->findChild<EventImportWidget*>();
  }
  ~ImportPreviewWorld() override {
    if (dialog) dialog->closeWith(std::nullopt);
    drainEvents(50);
    host.reset();
  }
  CalendarPage& preview() { return *body->preview(); }
  EventManager& previewStore() { return preview().eventManager(); }
  WeekView* grid(CalendarView view) {
    preview().selectView(view);
    auto* page = qobject_cast<WeekPage*>(preview().currentViewWidget());
    if (!page) return nullptr;
    WeekView& v = page->view();
    v.setVerticalOffset(13 * v.cellHeight());  // 13:00 at the top: the file's 14:00 in view
    return &v;
  }
  // The main store, in memory and on disk, still holds the user's entries as they were.
  void expectMainStoreUntouched() {
    flush();
    EXPECT_EQ(events().eventCount(), 2);
    const auto rows = calendar_test::storedEventRows(*engine);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(*rows.value("mine").start, at(2026, 3, 18, 10));
    EXPECT_EQ(*rows.value("mine").end, at(2026, 3, 18, 11));
    EXPECT_EQ(*rows.value("mine-day").start, at(2026, 3, 19));
    EXPECT_EQ(*events().storedEvent("mine")->start, at(2026, 3, 18, 10));
    EXPECT_FALSE(rows.contains("file"));
  }
};

void dragOn(QWidget* surface, QPoint from, QPoint to, int steps = 6) {
  QTest::mouseMove(surface, from);
  QTest::mousePress(surface, Qt::LeftButton, {}, from);
  for (int i = 1; i <= steps; ++i) QTest::mouseMove(surface, from + (to - from) * i / steps);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
}

}  // namespace

// Every view of the preview reads the file's events alone, never the user's calendar.
TEST(CalendarPreviewStore, EveryViewShowsTheFilesEventsOnly) {
  ImportPreviewWorld w;
  ASSERT_TRUE(w.body && w.body->preview());
  for (CalendarView view : {CalendarView::days3, CalendarView::week}) {
    WeekView* grid = w.grid(view);
    ASSERT_NE(grid, nullptr) << int(view);
    ASSERT_TRUE(waitUntil([&] {
      grid->viewport()->repaint();
      return grid->blockRect("file").has_value();
    })) << int(view);
    EXPECT_TRUE(grid->allDayBarRect("file-day").has_value()) << int(view);  // the all-day row
    EXPECT_FALSE(grid->blockRect("mine").has_value()) << int(view);
    EXPECT_FALSE(grid->allDayBarRect("mine-day").has_value()) << int(view);
    saveScreenshot(w.dialog, QStringLiteral("import_preview_%1").arg(view == CalendarView::week ? "week" : "days3"),
                   w.surface());
  }
  w.preview().selectView(CalendarView::month);
  auto* month = qobject_cast<MonthPage*>(w.preview().currentViewWidget());
  ASSERT_NE(month, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    month->monthView()->viewport()->repaint();
    return month->monthView()->barRect("file").has_value();
  }));
  EXPECT_TRUE(month->monthView()->barRect("file-day").has_value());
  EXPECT_FALSE(month->monthView()->barRect("mine").has_value());
  EXPECT_FALSE(month->monthView()->barRect("mine-day").has_value());
  saveScreenshot(w.dialog, QStringLiteral("import_preview_month"), w.surface());
  w.preview().selectView(CalendarView::list);
  auto* list = qobject_cast<EventListPage*>(w.preview().currentViewWidget());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitUntil([&] { return list->listView()->controller().windowReady(); }));
  EXPECT_TRUE(list->listView()->rowRect("file"));
  EXPECT_FALSE(list->listView()->rowRect("mine"));
}

// A move or a resize in the preview changes the file's event there (what is
// imported) and nothing of the user's calendar.
TEST(CalendarPreviewStore, DragsAndResizesChangeThePreviewAndNotTheMainStore) {
  ImportPreviewWorld w;
  ASSERT_TRUE(w.body && w.body->preview());

  // Week view: the timed block one hour down.
  WeekView* week = w.grid(CalendarView::week);
  ASSERT_NE(week, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    week->viewport()->repaint();
    return week->blockRect("file").has_value();
  }));
  const QRectF block = *week->blockRect("file");
  const QPoint grab = block.topLeft().toPoint() + QPoint(8, 20);
  dragOn(week->viewport(), grab, grab + QPoint(0, int(week->cellHeight())));
  ASSERT_TRUE(waitUntil([&] { return *w.previewStore().storedEvent("file")->start == at(2026, 3, 18, 15); }))
      << w.previewStore().storedEvent("file")->start->toIso8601().toStdString();
  EXPECT_EQ(*w.previewStore().storedEvent("file")->end, at(2026, 3, 18, 16));
  w.expectMainStoreUntouched();

  // The all-day row: the bar one day on.
  week->viewport()->repaint();
  const auto bar = week->allDayBarRect("file-day");
  ASSERT_TRUE(bar.has_value());
  const QPoint barGrab = bar->center().toPoint();
  dragOn(week->viewport(), barGrab, barGrab + QPoint(int(week->pageWidth() / 7), 0));
  ASSERT_TRUE(waitUntil([&] { return *w.previewStore().storedEvent("file-day")->start == at(2026, 3, 19); }));
  w.expectMainStoreUntouched();

  // 3-day view: the block's bottom edge half an hour lower.
  WeekView* days3 = w.grid(CalendarView::days3);
  ASSERT_NE(days3, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    days3->viewport()->repaint();
    return days3->blockRect("file").has_value();
  }));
  const QRectF r = *days3->blockRect("file");
  const QPoint edge(int(r.center().x()), int(r.bottom()) - 3);
  QTest::mouseMove(days3->viewport(), edge);
  days3->viewport()->repaint();
  dragOn(days3->viewport(), edge, edge + QPoint(0, int(days3->cellHeight() / 2) + 7), 3);
  ASSERT_TRUE(waitUntil([&] { return *w.previewStore().storedEvent("file")->end == at(2026, 3, 18, 16, 30); }));
  EXPECT_EQ(*w.previewStore().storedEvent("file")->start, at(2026, 3, 18, 15));
  w.expectMainStoreUntouched();

  // Month view: the all-day bar back by a day.
  w.preview().selectView(CalendarView::month);
  auto* page = qobject_cast<MonthPage*>(w.preview().currentViewWidget());
  ASSERT_NE(page, nullptr);
  MonthView* month = page->monthView();
  ASSERT_TRUE(waitUntil([&] {
    month->viewport()->repaint();
    return month->barRect("file-day").has_value() && month->cellCenter(at(2026, 3, 18)).has_value();
  }));
  const QPoint monthGrab = month->barRect("file-day")->center().toPoint();
  const QPoint drop = month->cellCenter(at(2026, 3, 18))->toPoint();
  QTest::mousePress(month->viewport(), Qt::LeftButton, {}, monthGrab);
  QTest::mouseMove(month->viewport(), monthGrab + QPoint(-12, 0));
  QTest::mouseMove(month->viewport(), QPoint(drop.x(), monthGrab.y()));
  QTest::mouseRelease(month->viewport(), Qt::LeftButton, {}, QPoint(drop.x(), monthGrab.y()));
  ASSERT_TRUE(waitUntil([&] { return *w.previewStore().storedEvent("file-day")->start == at(2026, 3, 18); }));
  w.expectMainStoreUntouched();
}
