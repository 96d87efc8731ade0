#include "app/theme/theme_provider.h"
#include "calendar/built_in_calendar_sources.h"
#include "calendar/calendar_view_names.h"
#include "calendar/calendar_world.h"
#include "calendar/create_schedule_port.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_fakes.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/show_date_change_notifier.h"
#include "calendar/titlebar/ui/date_selector_buttons.h"
#include "calendar/titlebar/ui/view_mode_selector.h"
#include "calendar/ui/calendar_page.h"
#include "calendar/ui/popup_event_info.h"
#include "calendar/ui/popup_event_list.h"
#include "calendar/ui/week_view/week_header.h"
#include "calendar/ui/week_view/week_page.h"
#include "calendar/ui/week_view/week_view.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_nav_bar_selector.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "platform/json_file_preferences_store.h"
#include "support/event_loop.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

DateTime wcpAt(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

// The calendar page on Wednesday 18 March 2026, 09:00, recording the
// creation sheets it opens.
struct WeekCalendarWorld : calendar_test::CalendarPageWorld {
  QList<CreateScheduleOptions> sheets;

  // The base's start ran before this world existed.
  WeekCalendarWorld() { configure(); }
  // The page may still open a sheet into `sheets` as it goes.
  ~WeekCalendarWorld() override { window.reset(); }
  WeekPage* weekPage() const { return qobject_cast<WeekPage*>(page->currentViewWidget()); }

 protected:
  void configure() override {
    engine->get<CreateSchedulePort>().open = [this](QWidget*, CreateScheduleOptions o) { sheets << std::move(o); };
  }
};

TEST(WeekCalendarPage, TheTimeGridViewsShowTheirPagesAndTheWeekSurvivesRestart) {
  WeekCalendarWorld w;
  auto& page = w.make();
  const struct {
    const char* label;
    CalendarView view;
    int days;
    const char* objectName;
  } cases[] = {{"日", CalendarView::day, 1, "days1_page"},
               {"3日", CalendarView::days3, 3, "days3_page"},
               {"周", CalendarView::week, 7, "week_page"}};
  for (const auto& c : cases) {
    w.clickSegment(QString::fromUtf8(c.label));
    EXPECT_EQ(page.currentView(), c.view) << c.label;
    WeekPage* grid = w.weekPage();
    ASSERT_NE(grid, nullptr) << c.label;
    EXPECT_EQ(grid->objectName(), QString::fromUtf8(c.objectName));
    EXPECT_EQ(grid->view().dayCount(), c.days);
    EXPECT_EQ(grid->header() != nullptr, c.days != 7);
    // The shown date is in view.
    ASSERT_TRUE(waitUntil([&] { return grid->view().pageWidth() > 0; }));
    const DateTime first = grid->view().firstVisibleDay();
    EXPECT_FALSE(first.isAfter(wcpAt(2026, 3, 18))) << c.label;
    EXPECT_TRUE(first.addDays(c.days).isAfter(wcpAt(2026, 3, 18))) << c.label;
  }
  // The week grid reports the first day in view, the week's Monday, as the shown date.
  ASSERT_TRUE(waitUntil([&] { return page.showDateChangeNotifier().value() == wcpAt(2026, 3, 16); }));
  EXPECT_EQ(w.engine->preferences().getString(CalendarViewMemory::key), QStringLiteral("week"));

  w.restart();
  auto& again = w.make();
  ASSERT_TRUE(waitUntil([&] { return again.currentView() == CalendarView::week; }));
  ASSERT_NE(w.weekPage(), nullptr);
  EXPECT_EQ(w.weekPage()->view().dayCount(), 7);
}

TEST(WeekCalendarPageScreenshot, WeekAndDayInThePageLightAndDark) {
  for (bool dark : {false, true}) {
    WeekCalendarWorld w;
    w.restart(dark);
    w.add("standup", "站会", wcpAt(2026, 3, 16, 9, 30), wcpAt(2026, 3, 16, 10));
    w.add("review", "需求评审", wcpAt(2026, 3, 18, 10), wcpAt(2026, 3, 18, 11, 30));
    w.add("lunch", "午餐", wcpAt(2026, 3, 18, 11), wcpAt(2026, 3, 18, 12));
    w.add("flight", "航班 CA1501", wcpAt(2026, 3, 19, 20), wcpAt(2026, 3, 20, 1));
    auto& page = w.make();
    for (const char* label : {"周", "日"}) {
      w.clickSegment(QString::fromUtf8(label));
      WeekPage* grid = w.weekPage();
      ASSERT_NE(grid, nullptr);
      // The week grid made the week's Monday the shown date: the day grid goes back to the Wednesday.
      if (grid->view().dayCount() == 1) page.navigateTo(wcpAt(2026, 3, 18));
      grid->view().setVerticalOffset(8 * grid->view().cellHeight());
      ASSERT_TRUE(waitUntil([&] { return grid->view().blockRect("review").has_value(); }));
      QTest::qWait(20);
      const QString name = QStringLiteral("calendar_page_%1_%2")
                               .arg(page.currentView() == CalendarView::week ? "week" : "day", dark ? "dark" : "light");
      EXPECT_GT(QFileInfo(saveScreenshot(w.window.get(), name, w.engine->get<ThemeProvider>().scheme().surface,
                                          ScreenshotFile::always)).size(), 0);
    }
  }
}

TEST(WeekCalendarPage, ToolbarPagesTheGridAndTheGridWritesTheShownDate) {
  WeekCalendarWorld w;
  auto& page = w.make();
  w.clickSegment(QStringLiteral("3日"));
  WeekPage* grid = w.weekPage();
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(waitUntil([&] { return grid->view().pageWidth() > 0; }));
  EXPECT_EQ(grid->view().firstVisibleDay(), wcpAt(2026, 3, 18));
  auto* dates = page.toolbar()->findChild<DateSelectorButtons*>();
  ASSERT_NE(dates, nullptr);
  QTest::mouseClick(dates->nextButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return grid->view().firstVisibleDay() == wcpAt(2026, 3, 21); }));
  ASSERT_TRUE(waitUntil([&] { return page.showDateChangeNotifier().value() == wcpAt(2026, 3, 21); }));
  // The strip above follows the shown date.
  EXPECT_EQ(grid->header()->selectedDays().first(), wcpAt(2026, 3, 21));
  // Another screen's navigation request moves the grid.
  page.navigateTo(wcpAt(2026, 5, 4));
  ASSERT_TRUE(waitUntil([&] { return grid->view().firstVisibleDay() == wcpAt(2026, 5, 4); }));
  EXPECT_EQ(grid->header()->selectedDays().first(), wcpAt(2026, 5, 4));
  // Today returns to the clock's day.
  page.onToday();
  ASSERT_TRUE(waitUntil([&] { return grid->view().firstVisibleDay() == wcpAt(2026, 3, 18); }));
  EXPECT_EQ(page.showDateChangeNotifier().value(), wcpAt(2026, 3, 18));
}

TEST(WeekCalendarPage, BlocksOpenTheirPopoverAndMenuAndADragOpensTheSheet) {
  WeekCalendarWorld w;
  w.add("review", "需求评审", wcpAt(2026, 3, 18, 10), wcpAt(2026, 3, 18, 11));
  auto& page = w.make();
  w.clickSegment(QStringLiteral("周"));
  WeekPage* grid = w.weekPage();
  ASSERT_NE(grid, nullptr);
  WeekView& view = grid->view();
  view.setVerticalOffset(8 * view.cellHeight());
  std::optional<QRectF> block;
  ASSERT_TRUE(waitUntil([&] { return (block = view.blockRect("review")).has_value(); }));

  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, block->center().toPoint());
  PopupEventInfo* info = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (info = w.shown<PopupEventInfo>()) != nullptr; }));
  EXPECT_EQ(info->repeatText(), QStringLiteral("单次"));
  EXPECT_FALSE(info->timeText().isEmpty());
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<OvModalDialog*>(top); d && d->isVisible()) d->closeWith(std::nullopt);
  QTest::qWait(20);

  // A secondary click opens the entry's menu at the pointer.
  QTest::mouseClick(view.viewport(), Qt::RightButton, {}, block->center().toPoint());
  OvStyledMenu* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<OvStyledMenu*>(top); m && m->isVisible()) menu = m;
    return menu != nullptr;
  }));
  EXPECT_GT(menu->entries().size(), 0);
  menu->dismiss();
  QTest::qWait(20);

  // Dragging over free time drafts an entry and opens the sheet on it.
  const auto at = [&](int hour) {
    const auto p = view.pointAt(wcpAt(2026, 3, 19, hour));
    EXPECT_TRUE(p.has_value());
    return QPoint(int(p->x() + view.pageWidth() / 14), int(p->y()) + 3);
  };
  const QPoint from = at(13), to = at(15);
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
  for (int i = 1; i <= 6; ++i) QTest::mouseMove(view.viewport(), from + (to - from) * i / 6);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
  ASSERT_EQ(w.sheets.size(), 1);
  ASSERT_TRUE(w.sheets[0].initEvent);
  EXPECT_TRUE(w.sheets[0].initEvent->isDraft);
  EXPECT_EQ(*w.sheets[0].initEvent->start, wcpAt(2026, 3, 19, 13));
  EXPECT_EQ(*w.sheets[0].initEvent->end, wcpAt(2026, 3, 19, 15));
  // Leaving the view drops the unsaved draft.
  page.selectView(CalendarView::month);
  QTest::qWait(20);
  EXPECT_FALSE(w.events().storedEvent(w.sheets[0].initEvent->id));
}

TEST(WeekCalendarPage, WeekHeaderTapOpensTheDayPopover) {
  WeekCalendarWorld w;
  auto& page = w.make();
  w.clickSegment(QStringLiteral("周"));
  WeekPage* grid = w.weekPage();
  ASSERT_NE(grid, nullptr);
  WeekView& view = grid->view();
  ASSERT_TRUE(waitUntil([&] { return view.pageWidth() > 0; }));
  const DateTime first = view.firstVisibleDay();
  const double column = view.pageWidth() / 7;
  // The header of the first day after the hour timeline.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(int(view.viewport()->width() - view.pageWidth() + column / 2), 30));
  PopupEventList* list = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (list = w.shown<PopupEventList>()) != nullptr; }));
  EXPECT_EQ(page.showDateChangeNotifier().value(), first);
}

}  // namespace

namespace {

// The days the grid's secondary clicks name for their menus.
struct MenuDays final : CalendarEntryHandler {
  QList<std::optional<DateTime>> days;
  void openEntry(const Event&, QWidget*, QPoint) override {}
  void openEntryMenu(const Event&, QWidget*, QPoint, std::optional<DateTime> day) override { days << day; }
  void deleteEntry(const Event&, QWidget*, std::optional<DateTime>) override {}
  void openDay(const DateTime&, QWidget*, QPoint) override {}
  void createEntry(const std::shared_ptr<CalendarEvent>&, const DateTime&, QWidget*, QPoint, bool, double) override {}
};

TEST(WeekCalendarPage, TheMenuOfAnOvernightEventsSecondBlockIsForItsOwnDay) {
  calendar_test::CalendarWorld w(wcpAt(2026, 3, 18, 9));
  w.add("late", "夜班", wcpAt(2026, 3, 18, 22), wcpAt(2026, 3, 19, 2));
  ShowDateChangeNotifier showDate{wcpAt(2026, 3, 18)};
  MenuDays entries;
  CalendarViewContext context{*w.engine, w.events(), showDate, entries, wcpAt(2026, 3, 18)};
  WeekPage page(context);
  page.resize(1000, 700);
  page.show();
  WeekView& view = page.view();
  ASSERT_TRUE(waitUntil([&] { return view.pageWidth() > 0; }));
  ASSERT_TRUE(waitUntil([&] { return view.blockRect(QStringLiteral("late")).has_value(); }));
  view.setVerticalOffset(0);
  const auto clickAt = [&](const DateTime& moment) {
    std::optional<QPointF> p;
    ASSERT_TRUE(waitUntil([&] { return (p = view.pointAt(moment)).has_value(); }));
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, QPoint(int(p->x() + view.pageWidth() / 14), int(p->y()) + 3));
  };
  clickAt(wcpAt(2026, 3, 19, 1));
  view.setVerticalOffset(20 * view.cellHeight());
  clickAt(wcpAt(2026, 3, 18, 22));
  ASSERT_EQ(entries.days.size(), 2);
  EXPECT_EQ(entries.days[0], wcpAt(2026, 3, 19));
  EXPECT_EQ(entries.days[1], wcpAt(2026, 3, 18));
}

}  // namespace
