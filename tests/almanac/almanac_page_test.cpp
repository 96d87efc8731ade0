// The popup's almanac screen with a host that records what it is asked.

#include "almanac/almanac_card_manager.h"
#include "almanac/ui/almanac_month_grid.h"
#include "almanac/ui/almanac_page.h"
#include "app/theme/theme_provider.h"
#include "common/ui/ov_pager.h"
#include "calendar/calendar_world.h"
#include "calendar/create_schedule_port.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/ui/year_view/year_view.h"
#include "common/ui/ov_navigator.h"

#include <cmath>
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

namespace {

using calendar_test::at;
using calendar_test::CalendarWorld;

// What the page asked of its window.
struct RecordingHost {
  QList<double> heights;
  QList<bool> weekViews;
  QStringList calls;
  AlmanacPageHost host() {
    AlmanacPageHost h;
    h.onOpenMainCalendar = [this] { calls << QStringLiteral("openMainCalendar"); };
    h.onNotifyMainRefresh = [this] { calls << QStringLiteral("notifyMainRefresh"); };
    h.onOpenMainCalendarThenCreate = [this] { calls << QStringLiteral("openMainCalendarThenCreate"); };
    h.onPopupCardHeightChanged = [this](double v) { heights << v; };
    h.onPopupWeekViewChanged = [this](bool v) { weekViews << v; };
    h.onOpenUserPanel = [this] { calls << QStringLiteral("openUserPanel"); };
    h.onShowEventInMainWindow = [this](const QString& id, int y, int m, int d) {
      calls << QStringLiteral("showEvent %1 %2-%3-%4").arg(id).arg(y).arg(m).arg(d);
    };
    h.onShowTodoInMainWindow = [this](const QString& id) { calls << QStringLiteral("showTodo ") + id; };
    h.onNeedOpenToolPage = [this](const QString& key) { calls << QStringLiteral("tool ") + key; };
    h.onWeatherLogin = [this] { calls << QStringLiteral("weatherLogin"); };
    h.onWeatherRequestLocation = [this] { calls << QStringLiteral("weatherRequestLocation"); };
    return h;
  }
};

struct PageWorld : CalendarWorld {
  RecordingHost recorder;
  std::unique_ptr<OvNavigator> nav;
  AlmanacPage* page = nullptr;

  explicit PageWorld(DateTime now = at(2025, 3, 8, 10), bool dark = false) : CalendarWorld(now, dark) {}
  ~PageWorld() override { nav.reset(); }

  AlmanacPage& make(QSize size = {360, 800}) {
    page = new AlmanacPage(*engine, events(), todos(), recorder.host());
    nav = std::make_unique<OvNavigator>(page);
    nav->resize(size);
    nav->show();
    QTest::qWait(10);
    return *page;
  }
  AlmanacCardManager& cards() { return engine->get<AlmanacCardManager>(); }
  void onlyCards(QList<AlmanacCardType> types) {
    QList<AlmanacCardConfig> list;
    for (AlmanacCardType t : kAlmanacCardTypes) list << AlmanacCardConfig{t, types.contains(t), 0};
    (void)cards().applySnapshot([&] {
      Json out = Json::array();
      for (int i = 0; i < list.size(); ++i) out.push_back(list[i].copyWith(std::nullopt, std::nullopt, i).toJson());
      return out;
    }());
  }
};

QStringList cardNames(QWidget* column) {
  QStringList names;
  for (QWidget* w : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!w->objectName().isEmpty()) names << w->objectName();
  return names;
}

TEST(AlmanacPage, ReportsTheCardHeightOnceAfterTheFrame) {
  PageWorld w;
  w.onlyCards({AlmanacCardType::date, AlmanacCardType::schedule});
  auto& page = w.make();
  // Nothing during the build: the report follows on a later turn.
  ASSERT_TRUE(waitUntil([&] { return !w.recorder.heights.isEmpty(); }));
  const double h = page.cardPageHeight({2025, 3, 8});
  EXPECT_EQ(w.recorder.heights, QList<double>{h});
  // Rebuilding with the same day sends nothing new.
  w.events().queryInputsChanged();
  QTest::qWait(100);
  EXPECT_EQ(w.recorder.heights.size(), 1);
  // A day with three items needs a taller schedule card.
  w.add("a", QStringLiteral("晨会"), at(2025, 3, 10, 9), at(2025, 3, 10, 10));
  w.add("b", QStringLiteral("午餐"), at(2025, 3, 10, 12), at(2025, 3, 10, 13));
  w.add("c", QStringLiteral("复盘"), at(2025, 3, 10, 17), at(2025, 3, 10, 18));
  w.flush();
  page.navigateToDate({2025, 3, 10});
  ASSERT_TRUE(waitUntil([&] { return w.recorder.heights.size() == 2; }));
  EXPECT_DOUBLE_EQ(w.recorder.heights.last(), page.cardPageHeight({2025, 3, 10}));
  EXPECT_GE(page.cardPageHeight({2025, 3, 10}) - page.cardPageHeight({2025, 3, 9}), 310 - 116 - 1e-9);
  EXPECT_EQ(cardNames(page.dayColumn(1)), (QStringList{QStringLiteral("date_info_card"), QStringLiteral("schedule_card")}));
}

TEST(AlmanacPage, PureCalendarModeReportsZeroOnce) {
  PageWorld w;
  auto& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return !w.recorder.heights.isEmpty(); }));
  w.onlyCards({});
  ASSERT_TRUE(waitUntil([&] { return page.isPureCalendarMode(); }));
  ASSERT_TRUE(waitUntil([&] { return w.recorder.heights.size() == 2; }));
  EXPECT_EQ(w.recorder.heights.last(), 0);
  w.events().queryInputsChanged();
  QTest::qWait(100);
  EXPECT_EQ(w.recorder.heights.size(), 2);
  // The new-event button hands over to the main window in this mode.
  page.createEvent();
  EXPECT_EQ(w.recorder.calls, QStringList{QStringLiteral("openMainCalendarThenCreate")});
  // Back to cards: the new height.
  w.onlyCards({AlmanacCardType::almanac});
  ASSERT_TRUE(waitUntil([&] { return w.recorder.heights.size() == 3; }));
  EXPECT_DOUBLE_EQ(w.recorder.heights.last(), 200 + 12 + 64);
}

TEST(AlmanacPage, PagersMoveByDayMonthAndWeek) {
  PageWorld w(at(2025, 1, 31, 10));
  auto& page = w.make();
  // The day pager's next page is the day after.
  page.dayPager()->animateTo(2, 1);
  ASSERT_TRUE(waitUntil([&] { return page.selectedDate() == DateTriple{2025, 2, 1}; }));
  EXPECT_EQ(page.dayPager()->pageIndex(), 1);
  page.navigateToDate({2025, 1, 31});
  page.monthPager()->animateTo(2, 1);
  ASSERT_TRUE(waitUntil([&] { return page.selectedDate() == DateTriple{2025, 2, 28}; }));
  page.monthPager()->animateTo(0, 1);
  ASSERT_TRUE(waitUntil([&] { return page.selectedDate() == DateTriple{2025, 1, 28}; }));
  // A header arrow during the month animation does nothing more.
  page.jumpMonth(-1);
  page.jumpMonth(-1);
  ASSERT_TRUE(waitUntil([&] { return page.selectedDate() == DateTriple{2024, 12, 28}; }));
  QTest::qWait(50);
  EXPECT_EQ(page.selectedDate(), (DateTriple{2024, 12, 28}));
  // The week pager goes to the first day of the next week (Monday start).
  page.navigateToDate({2025, 3, 6});
  page.weekPager()->animateTo(2, 1);
  ASSERT_TRUE(waitUntil([&] { return page.selectedDate() == DateTriple{2025, 3, 10}; }));
  EXPECT_TRUE(w.engine->get<MonthGridNotifiers>().selectedDay().isSameDate(at(2025, 3, 10)));
  // Back to today: the date and every pager on its centre page.
  page.returnToToday();
  EXPECT_EQ(page.selectedDate(), (DateTriple{2025, 1, 31}));
  EXPECT_EQ(page.monthPager()->pageIndex(), 1);
  // The month cache keeps the selected month and its neighbours only.
  EXPECT_LE(page.cachedMonthCount(), 3);
}

TEST(AlmanacPage, AnotherMonthsDayAnimatesThenSelectsExactlyIt) {
  PageWorld w(at(2025, 3, 12, 10));
  w.engine->get<SettingsManager>().set(Setting::showOtherMonthDates, true);
  auto& page = w.make();
  page.onMonthDayTapped(2025, 3, 2025, 2, 24);
  // A second such tap during the animation is ignored.
  page.onMonthDayTapped(2025, 3, 2025, 4, 2);
  ASSERT_TRUE(waitUntil([&] { return page.selectedDate() == DateTriple{2025, 2, 24}; }));
  QTest::qWait(50);
  EXPECT_EQ(page.selectedDate(), (DateTriple{2025, 2, 24}));
  // A tap in the grid itself selects through the grid's callback.
  AlmanacMonthGrid* grid = page.monthGrid(1);
  ASSERT_NE(grid, nullptr);
  const auto centre = grid->cellCenter({2025, 2, 11});
  ASSERT_TRUE(centre);
  leftClick(grid, *centre);
  EXPECT_EQ(page.selectedDate(), (DateTriple{2025, 2, 11}));
}

// The selected day wears the selection mark of the month grid: a tap on another
// day of the month makes it glide there (the cells paint no selected fill of
// their own under it); a day of another month gets it at once in that month's
// grid, and the old grid gives it up.
TEST(AlmanacPage, TheSelectionMarkGlidesWithinTheMonthAndMovesAtOnceToAnother) {
  PageWorld w(at(2025, 3, 12, 10));
  auto& page = w.make();
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  AlmanacMonthGrid* march = page.monthGrid(1);
  ASSERT_NE(march, nullptr);
  ASSERT_TRUE(waitUntil([&] { return march->selectionMarkRect().has_value(); }));
  const auto onCell = [](AlmanacMonthGrid* grid, const DateTriple& day) {
    const auto mark = grid->selectionMarkRect();
    const auto centre = grid->cellCenter(day);
    return mark && centre && std::abs(mark->center().x() - centre->x()) < 1 &&
           std::abs(mark->center().y() - centre->y()) < grid->height() / 12.0;
  };
  EXPECT_TRUE(onCell(march, {2025, 3, 12}));
  const QRectF from = *march->selectionMarkRect();

  leftClick(march, *march->cellCenter({2025, 3, 27}));
  EXPECT_EQ(page.selectedDate(), (DateTriple{2025, 3, 27}));
  EXPECT_TRUE(march->selectionMarkMoving());
  QTest::qWait(120);
  const QRectF midway = *march->selectionMarkRect();
  EXPECT_GT(midway.top(), from.top() + 1) << "on its way down to the 27th";
  EXPECT_FALSE(onCell(march, {2025, 3, 27}));
  saveScreenshot(w.nav.get(), QStringLiteral("almanac_page_mark_gliding"), w.surface());
  ASSERT_TRUE(waitUntil([&] { return !march->selectionMarkMoving(); }));
  EXPECT_TRUE(onCell(march, {2025, 3, 27}));
  // No cell paints the selected fill: the 12th's cell, left behind, shows none.
  march->repaint();
  const QImage image = march->grab().toImage();
  const QColor primary = w.engine->get<ThemeProvider>().scheme().primary;
  // Every pixel within the mark's size around the 12th's centre: a mark of its
  // own would be the primary nearly throughout; the day's own texts in the
  // primary (today's number and festival) cover only their strokes.
  const double radius = 0.8 * std::min(march->selectionMarkRect()->width(), march->selectionMarkRect()->height()) / 2;
  const double k = image.devicePixelRatio();
  const auto markShare = [&](const QPointF& centre) {
    int filled = 0, sampled = 0;
    for (int y = int((centre.y() - radius) * k); y <= int((centre.y() + radius) * k); ++y)
      for (int x = int((centre.x() - radius) * k); x <= int((centre.x() + radius) * k); ++x) {
        if (std::hypot(x / k - centre.x(), y / k - centre.y()) > radius) continue;
        ++sampled;
        const QColor c = image.pixelColor(x, y);
        // The mark's full primary, not today's pale tint.
        if (std::abs(c.hslHue() - primary.hslHue()) < 12 && c.hslSaturation() > 120 && c.lightness() < 200) ++filled;
      }
    return sampled > 100 ? double(filled) / sampled : -1.0;
  };
  EXPECT_GT(markShare(*march->cellCenter({2025, 3, 27})), 0.6) << "the mark itself, on the 27th";
  const double left = markShare(*march->cellCenter({2025, 3, 12}));
  EXPECT_GE(left, 0.0);
  EXPECT_LT(left, 1.0 / 3) << "the cell left behind paints no mark of its own";
  saveScreenshot(w.nav.get(), QStringLiteral("almanac_page_mark_settled"), w.surface());

  // Another month: its grid holds the mark at once, without a glide.
  page.jumpMonth(1);
  ASSERT_TRUE(waitUntil([&] { return page.selectedDate() == DateTriple{2025, 4, 27}; }));
  AlmanacMonthGrid* april = page.monthGrid(1);
  ASSERT_NE(april, nullptr);
  ASSERT_EQ(april->month(), 4);
  ASSERT_TRUE(waitUntil([&] { return april->selectionMarkRect().has_value(); }));
  EXPECT_FALSE(april->selectionMarkMoving());
  EXPECT_TRUE(onCell(april, {2025, 4, 27}));
  EXPECT_FALSE(march->selectionMarkRect().has_value());
  w.engine->get<ThemeProvider>().setAnimationsEnabled(false);
}

TEST(AlmanacPage, YearViewFadesInAndOut) {
  PageWorld w(at(2025, 1, 31, 10));
  auto& page = w.make();
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  page.toggleYearView();
  ASSERT_TRUE(page.isYearViewOpen());
  // Its picture fades in first; the view itself shows when that is done.
  ASSERT_TRUE(waitUntil([&] { return page.yearViewFade() != nullptr; }, 2000));
  EXPECT_FALSE(page.yearView()->isVisible());
  QTest::qWait(120);
  saveScreenshot(w.nav.get(), QStringLiteral("almanac_page_year_view_fading"), w.surface());
  ASSERT_TRUE(waitUntil([&] { return !page.yearViewFade(); }, 2000));
  EXPECT_TRUE(page.yearView()->isVisible());
  // Closing: the view is gone at once and its picture fades out.
  page.toggleYearView();
  EXPECT_FALSE(page.isYearViewOpen());
  ASSERT_TRUE(page.yearViewFade());
  EXPECT_TRUE(waitUntil([&] { return !page.yearViewFade(); }, 2000));
  // Opening and choosing a month at once: no picture is left behind.
  page.toggleYearView();
  page.selectYearViewMonth(2025, 3);
  EXPECT_FALSE(page.isYearViewOpen());
  EXPECT_TRUE(waitUntil([&] { return !page.yearViewFade(); }, 2000));
  // Without animations there is nothing to fade.
  w.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  page.toggleYearView();
  EXPECT_FALSE(page.yearViewFade());
  EXPECT_TRUE(page.yearView()->isVisible());
}

TEST(AlmanacPage, YearViewTitleAndMonthChoice) {
  PageWorld w(at(2025, 1, 31, 10));
  auto& page = w.make();
  EXPECT_EQ(page.title(), QStringLiteral("2025年1月"));
  page.toggleYearView();
  ASSERT_TRUE(page.isYearViewOpen());
  EXPECT_EQ(page.title(), QStringLiteral("2025年"));
  page.selectYearViewMonth(2025, 3);
  EXPECT_FALSE(page.isYearViewOpen());
  EXPECT_EQ(page.selectedDate(), (DateTriple{2025, 3, 31}));
  page.toggleYearView();
  page.selectYearViewMonth(2024, 2);
  EXPECT_EQ(page.selectedDate(), (DateTriple{2024, 2, 29}));
  // The return-to-today button shows only away from today.
  auto* today = page.findChild<QWidget*>(QStringLiteral("almanac_return_today"));
  ASSERT_NE(today, nullptr);
  EXPECT_TRUE(today->isVisible());
  page.returnToToday();
  EXPECT_FALSE(today->isVisible());
  EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("almanac_new_event"))->isVisible());
}

TEST(AlmanacPage, ScrollingRevealsTheWeekStripAndSnaps) {
  PageWorld w(at(2025, 4, 16, 10));
  auto& page = w.make({360, 620});
  QScrollBar* bar = page.outerScroll()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 300);
  const double row = page.selectedRowPosition();
  bar->setValue(int(row) - 6);
  EXPECT_NEAR(page.weekStripProgress(), 0.5, 1e-9);
  EXPECT_TRUE(w.recorder.weekViews.isEmpty());
  bar->setValue(int(row));
  EXPECT_EQ(w.recorder.weekViews, QList<bool>{true});
  bar->setValue(int(row) + 2);
  EXPECT_EQ(w.recorder.weekViews, QList<bool>{true});
  // Let go after a forward move: the scroll settles on the collapsed offset.
  bar->setValue(100);  // a backward move
  page.snapCalendarScrollIfNeeded();
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(w.recorder.weekViews, (QList<bool>{true, false}));
  bar->setValue(100);  // forward
  page.snapCalendarScrollIfNeeded();
  EXPECT_EQ(bar->value(), int(std::lround(page.collapsedOffset())));
  // Outside (8, 342) nothing moves.
  bar->setValue(0);
  bar->setValue(8);
  page.snapCalendarScrollIfNeeded();
  EXPECT_EQ(bar->value(), 8);
  // Going pure while the strip shows hides it and tells the host once.
  bar->setValue(int(row) + 2);
  ASSERT_TRUE(page.isWeekStripVisible());
  w.onlyCards({});
  ASSERT_TRUE(waitUntil([&] { return !page.isWeekStripVisible(); }));
  EXPECT_EQ(w.recorder.weekViews.last(), false);
}

TEST(AlmanacPage, NewEventOpensTheSheetAndRefreshesTheMainWindowAfter) {
  PageWorld w(at(2025, 3, 8, 10, 20));
  std::optional<CreateScheduleOptions> opened;
  w.engine->get<CreateSchedulePort>().open = [&](QWidget*, CreateScheduleOptions options) { opened = options; };
  auto& page = w.make();
  page.navigateToDate({2025, 3, 12});
  page.createEvent();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->style, ShowStyle::bottom);
  EXPECT_TRUE(opened->showSpecialTabs);
  EXPECT_EQ(opened->initTime, at(2025, 3, 12, 11));
  opened->onClosed();
  EXPECT_EQ(w.recorder.calls, QStringList{QStringLiteral("notifyMainRefresh")});
}

TEST(AlmanacPage, Screenshots) {
  for (bool dark : {false, true}) {
    PageWorld w(at(2025, 3, 8, 10), dark);
    w.add("a", QStringLiteral("产品评审会"), at(2025, 3, 8, 9, 30), at(2025, 3, 8, 11), false);
    w.add("b", QStringLiteral("妈妈生日聚餐"), at(2025, 3, 10, 18), at(2025, 3, 10, 20), false, "default_category_personal");
    w.addTodo(calendar_test::todoAt("t1", QStringLiteral("交季度报告"), at(2025, 3, 8, 14), at(2025, 3, 8, 15)));
    w.flush();
    auto& page = w.make({360, 900});
    QTest::qWait(200);
    const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    saveScreenshot(w.nav.get(), QStringLiteral("almanac_page") + suffix, w.surface());
    page.outerScroll()->verticalScrollBar()->setValue(int(page.selectedRowPosition()) + 60);
    QTest::qWait(50);
    saveScreenshot(w.nav.get(), QStringLiteral("almanac_page_week_strip") + suffix, w.surface());
    page.outerScroll()->verticalScrollBar()->setValue(600);
    QTest::qWait(50);
    saveScreenshot(w.nav.get(), QStringLiteral("almanac_page_cards_below") + suffix, w.surface());
    page.toggleYearView();
    QTest::qWait(100);
    saveScreenshot(w.nav.get(), QStringLiteral("almanac_page_year_view") + suffix, w.surface());
    page.toggleYearView();
    w.onlyCards({});
    QTest::qWait(100);
    w.nav->resize(360, 460);
    QTest::qWait(50);
    saveScreenshot(w.nav.get(), QStringLiteral("almanac_page_pure") + suffix, w.surface());
  }
}

}  // namespace
