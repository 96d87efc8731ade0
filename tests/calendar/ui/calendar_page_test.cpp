#include "app/theme/theme_provider.h"
#include "calendar/calendar_view_notifiers.h"
#include "calendar/built_in_calendar_sources.h"
#include "calendar/calendar_view_names.h"
#include "calendar/ui/calendar_view_registry.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_fakes.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/ui/month_view/month_page.h"
#include "calendar/month_grid/ui/month_view.h"
#include "calendar/show_date_change_notifier.h"
#include "calendar/titlebar/ui/calendar_title_bar.h"
#include "calendar/titlebar/ui/date_selector_buttons.h"
#include "calendar/titlebar/ui/view_mode_selector.h"
#include "calendar/titlebar/view_model.h"
#include "calendar/ui/calendar_page.h"
#include "common/ui/ov_nav_bar_selector.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "platform/json_file_preferences_store.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"
#include "calendar/calendar_world.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

DateTime cpAt(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

using calendar_test::CalendarPageWorld;

TEST(ShowDateChangeNotifier, NotifiesOnlyOnRealChange) {
  ShowDateChangeNotifier n(cpAt(2026, 1, 5, 10));
  QSignalSpy spy(&n, &ShowDateChangeNotifier::changed);
  n.update(cpAt(2026, 1, 5, 10));
  EXPECT_EQ(spy.count(), 0);
  // The same instant given as UTC is another value.
  n.update(cpAt(2026, 1, 5, 10).toUtc());
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(n.value().isUtc());
  n.update(cpAt(2026, 1, 6));
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(n.value(), cpAt(2026, 1, 6));
}

TEST(CalendarViewNames, StoredNamesMatchExactly) {
  const struct {
    const char* text;
    std::optional<CalendarView> view;
  } cases[] = {{"day", CalendarView::day},     {"days3", CalendarView::days3}, {"week", CalendarView::week},
               {"month", CalendarView::month}, {"year", CalendarView::year},   {"list", CalendarView::list},
               {"", std::nullopt},             {"Week", std::nullopt},         {"CalendarView.week", std::nullopt},
               {" week", std::nullopt},        {"周", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(calendarViewFromName(QString::fromUtf8(c.text)), c.view) << c.text;
  for (CalendarView v : allCalendarViews()) EXPECT_EQ(calendarViewFromName(calendarViewName(v)), v);
}

TEST(CalendarTitle, YearAndMonthWithoutLeadingZeros) {
  EXPECT_EQ(calendarTitleText(CalendarView::week, cpAt(2026, 1, 5)), QStringLiteral("2026年1月"));
  EXPECT_EQ(calendarTitleText(CalendarView::month, cpAt(2026, 3, 1)), QStringLiteral("2026年3月"));
  EXPECT_EQ(calendarTitleText(CalendarView::list, cpAt(2026, 12, 31)), QStringLiteral("2026年12月"));
  EXPECT_EQ(calendarTitleText(CalendarView::year, cpAt(2026, 1, 5)), QStringLiteral("2026年"));
  EXPECT_EQ(viewsList(CalendarView::days3).label, QStringLiteral("3日"));
  EXPECT_EQ(viewsList(CalendarView::list).label, QStringLiteral("日程"));
}

TEST(CalendarPage, FirstLaunchShowsMonthAndTheChosenWeekSurvivesRestart) {
  CalendarPageWorld w;
  auto& page = w.make();
  QTest::qWait(10);
  EXPECT_EQ(page.currentView(), CalendarView::month);
  EXPECT_NE(qobject_cast<MonthPage*>(page.currentViewWidget()), nullptr);
  EXPECT_FALSE(w.engine->preferences().containsKey("calendar_view_cache"));

  w.clickSegment(QStringLiteral("周"));
  EXPECT_EQ(page.currentView(), CalendarView::week);
  EXPECT_EQ(CalendarViewNotifiers::of(w.events()).calendarView(), CalendarView::week);
  EXPECT_EQ(w.fakes.usage->events, QStringList{"switch_calendar_view"});
  EXPECT_EQ(w.engine->preferences().getString("calendar_view_cache"), QStringLiteral("week"));

  w.restart();
  auto& again = w.make();
  EXPECT_TRUE(waitUntil([&] { return again.currentView() == CalendarView::week; }));
  EXPECT_EQ(CalendarViewNotifiers::of(w.events()).calendarView(), CalendarView::week);
  EXPECT_EQ(w.selector()->current(), CalendarView::week);
}

TEST(CalendarPage, UnknownRememberedViewGivesMonth) {
  for (const char* stored : {"", "bogus", "Month", "CalendarView.year"}) {
    CalendarPageWorld w;
    w.engine->preferences().setString("calendar_view_cache", QString::fromUtf8(stored));
    auto& page = w.make();
    QTest::qWait(10);
    EXPECT_EQ(page.currentView(), CalendarView::month) << stored;
    EXPECT_EQ(CalendarViewNotifiers::of(w.events()).calendarView(), CalendarView::month) << stored;
  }
}

// The remembered view arrives after the first frame; it must not undo a view
// the user picked meanwhile.
TEST(CalendarPage, LateRememberedViewKeepsTheUsersChoice) {
  CalendarPageWorld w;
  w.engine->preferences().setString("calendar_view_cache", "year");
  w.window = std::make_unique<QWidget>();
  w.window->resize(1180, 760);
  CalendarPageOptions o;
  o.initDate = cpAt(2026, 3, 18);
  w.page = new CalendarPage(*w.engine, w.events(), o, w.window.get());
  w.page->selectView(CalendarView::day);
  QTest::qWait(20);
  EXPECT_EQ(w.page->currentView(), CalendarView::day);
  EXPECT_EQ(CalendarViewNotifiers::of(w.events()).calendarView(), CalendarView::day);
}

// "CalendarPage build" came once, at construction: it is logged for every
// rebuild of the page (once, however many of its parts the rebuild replaced).
TEST(CalendarPage, EveryRebuildLogsOneBuildLine) {
  CalendarPageWorld w;
  StdoutCapture out;
  auto& page = w.make();
  QTest::qWait(10);
  EXPECT_EQ(out.count("CalendarPage initState"), 1);
  const int first = out.count("CalendarPage build");
  EXPECT_GE(first, 1);
  page.selectView(CalendarView::week);
  QTest::qWait(10);
  EXPECT_EQ(out.count("CalendarPage build"), first + 1);
  page.setSidebarCollapsed(true);
  QTest::qWait(10);
  EXPECT_EQ(out.count("CalendarPage build"), first + 2);
}

TEST(CalendarPage, PreviewReportsSelectionsButNeverStoresThem) {
  CalendarPageWorld w;
  QList<CalendarView> reported;
  CalendarPageOptions o;
  o.isPreview = true;
  o.initView = CalendarView::list;
  o.showViews = {CalendarView::days3, CalendarView::week, CalendarView::month, CalendarView::list};
  o.onSelectCalendarViewCallback = [&](CalendarView v) { reported << v; };
  auto& page = w.make(o);
  EXPECT_EQ(page.currentView(), CalendarView::list);
  // The initial view is not reported.
  EXPECT_TRUE(reported.isEmpty());
  const auto layout = w.selector()->segments()->layoutFor(w.selector()->segments()->width());
  QStringList labels;
  for (const auto& item : layout.items) labels << item.label;
  EXPECT_EQ(labels, (QStringList{"3日", "周", "月", "日程"}));
  w.clickSegment(QStringLiteral("月"));
  w.clickSegment(QStringLiteral("月"));  // the current view's segment reports again
  EXPECT_EQ(reported, (QList<CalendarView>{CalendarView::month, CalendarView::month}));
  EXPECT_EQ(w.fakes.usage->events.count("switch_calendar_view"), 2);
  EXPECT_FALSE(w.engine->preferences().containsKey("calendar_view_cache"));
  EXPECT_EQ(page.toolbar()->height(), 44);
  EXPECT_EQ(page.toolbar()->findChild<QAbstractButton*>("sidebar_menu_icon"), nullptr);
}

// Views whose page is not built yet show an empty body; the selector still
// switches and remembers them, and the date commands do nothing.
TEST(CalendarPage, ViewWithoutPageShowsEmptyBody) {
  CalendarPageWorld w;
  auto& page = w.make();
  w.engine->get<CalendarViewRegistry>().setFactory(CalendarView::day, {});
  page.selectView(CalendarView::day);
  ASSERT_NE(page.currentViewWidget(), nullptr);
  EXPECT_EQ(page.currentViewWidget()->objectName(), QStringLiteral("calendar_view_empty"));
  const DateTime before = page.showDateChangeNotifier().value();
  page.onNext();
  page.onPrevious();
  page.onToday();
  EXPECT_EQ(page.showDateChangeNotifier().value(), before);
  EXPECT_EQ(w.engine->preferences().getString("calendar_view_cache"), QStringLiteral("day"));
  page.selectView(CalendarView::month);
  EXPECT_NE(qobject_cast<MonthPage*>(page.currentViewWidget()), nullptr);
}

// A view page plugged in by another feature gets the page's commands.
struct RecordingViewPage final : QWidget, CalendarViewPage {
  QStringList* calls;
  explicit RecordingViewPage(QStringList* c, QWidget* parent) : QWidget(parent), calls(c) {}
  void onToday() override { *calls << "today"; }
  void onPrevious() override { *calls << "previous"; }
  void onNext() override { *calls << "next"; }
  void navigateToDate(const DateTime& d) override { *calls << "navigate " + d.toIso8601().left(10); }
};

TEST(CalendarPage, PluggedViewReceivesDateCommandsAndNavigation) {
  CalendarPageWorld w;
  QStringList calls;
  w.engine->get<CalendarViewRegistry>().setFactory(
      CalendarView::week, [&](const CalendarViewContext&, QWidget* parent) -> QWidget* {
        return new RecordingViewPage(&calls, parent);
      });
  auto& page = w.make();
  page.selectView(CalendarView::week);
  DateSelectorButtons* dates = page.toolbar()->findChild<DateSelectorButtons*>();
  ASSERT_NE(dates, nullptr);
  QTest::mouseClick(dates->nextButton(), Qt::LeftButton);
  QTest::mouseClick(dates->previousButton(), Qt::LeftButton);
  QTest::mouseClick(dates->todayButton(), Qt::LeftButton);
  CalendarViewNotifiers::of(w.events()).navigateToDate(cpAt(2026, 7, 1, 8));
  EXPECT_EQ(calls, (QStringList{"next", "previous", "today", "navigate 2026-07-01"}));
  // The navigation request writes the shown date.
  EXPECT_EQ(page.showDateChangeNotifier().value(), cpAt(2026, 7, 1, 8));
}

TEST(CalendarPage, MonthTitleOpensYearViewAndFollowsTheShownDate) {
  CalendarPageWorld w;
  auto& page = w.make();
  auto* title = page.toolbar()->findChild<CalendarTitleBar*>();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("2026年3月"));
  page.showDateChangeNotifier().update(cpAt(2027, 1, 5));
  title = page.toolbar()->findChild<CalendarTitleBar*>();
  EXPECT_EQ(title->text(), QStringLiteral("2027年1月"));
  QTest::mouseClick(title, Qt::LeftButton);
  EXPECT_EQ(page.currentView(), CalendarView::year);
  EXPECT_EQ(w.engine->preferences().getString("calendar_view_cache"), QStringLiteral("year"));
  title = page.toolbar()->findChild<CalendarTitleBar*>();
  EXPECT_EQ(title->text(), QStringLiteral("2027年"));
  EXPECT_FALSE(title->isClickable());
}

TEST(CalendarPage, MonthViewWritesTheShownMonth) {
  CalendarPageWorld w;
  auto& page = w.make();
  ASSERT_NE(qobject_cast<MonthPage*>(page.currentViewWidget()), nullptr);
  page.onNext();
  EXPECT_TRUE(waitUntil([&] { return page.showDateChangeNotifier().value().month() == 4; }, 3000));
  CalendarViewNotifiers::of(w.events()).navigateToDate(cpAt(2025, 11, 20));
  EXPECT_TRUE(waitUntil([&] {
    auto* mv = qobject_cast<MonthPage*>(page.currentViewWidget())->monthView();
    return mv->primaryVisibleMonthIndex() == (2025 - 1900) * 12 + 10;
  }, 3000));
}

TEST(CalendarPage, CalendarDisplayChangeReplacesTheViewPage) {
  CalendarPageWorld w;
  auto& page = w.make();
  QPointer<QWidget> first = page.currentViewWidget();
  auto& settings = w.engine->get<SettingsManager>();
  settings.notifyChanged();  // not a calendar display change
  EXPECT_EQ(page.currentViewWidget(), first.data());
  settings.notifyCalendarChanged();
  EXPECT_NE(page.currentViewWidget(), first.data());
  EXPECT_NE(qobject_cast<MonthPage*>(page.currentViewWidget()), nullptr);
}

TEST(CalendarPageScreenshot, MonthViewLightAndDark) {
  for (bool dark : {false, true}) {
    CalendarPageWorld w(dark);
    auto e = std::make_shared<CalendarEvent>();
    e->id = "standup";
    e->title = "站会";
    e->categoryId = "default_category_work";
    e->start = cpAt(2026, 3, 18, 9, 30);
    e->end = cpAt(2026, 3, 18, 10);
    w.events().addEvent(e);
    w.make({}, {1180, 760});
    QTest::qWait(150);
    const QString path = w.shot(dark ? "calendar_page_month_dark" : "calendar_page_month_light");
    EXPECT_FALSE(path.isEmpty());
  }
}

}  // namespace
