#include "app/theme/theme_provider.h"
#include "calendar/built_in_calendar_fixture.h"
#include "calendar/event/event_manager.h"
#include "calendar/month_view/month_grid_layout.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/ui/month_view/single_week_widget.h"
#include "common/ui/ui_test_support.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/maker_services/weather.h"
#include "calendar/weather_tip_check.h"
#include "common/ui/ov_tooltip.h"

#include <QApplication>
#include <QHelpEvent>

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
DateTime swAt(int y, int m, int d, int h = 0) { return DateTime::local(y, m, d, h); }
}  // namespace

TEST(SingleWeekStrip, WeekStartFollowsTheFirstWeekday) {
  struct Case {
    DateTime date;
    int weekStart;
    DateTime start;
  } cases[] = {
      {swAt(2025, 10, 19), 1, swAt(2025, 10, 13)},  // a Sunday, weeks from Monday
      {swAt(2025, 10, 13), 7, swAt(2025, 10, 12)},  // a Monday, weeks from Sunday
      {swAt(2025, 10, 13), 0, swAt(2025, 10, 12)},  // 0 is Sunday too
      {swAt(2025, 10, 13), 1, swAt(2025, 10, 13)},
      {swAt(2025, 10, 18), 6, swAt(2025, 10, 18)},
  };
  for (const auto& c : cases) EXPECT_EQ(singleWeekStartDate(c.date, c.weekStart), c.start) << c.weekStart;
}

TEST(SingleWeekStrip, MarksDaysWithItemsSelectsAndGlides) {
  BuiltInCalendar cal;
  auto& themes = cal.engine.get<ThemeProvider>();
  themes.setAnimationsEnabled(true);
  themes.setChoice(1, "default");
  auto add = [&](const QString& id, DateTime start, std::optional<DateTime> end, bool allDay) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = id;
    e->title = id;
    e->categoryId = "default_category_work";
    e->start = start;
    e->end = end;
    e->allDay = allDay;
    cal.events().addEvent(e);
  };
  add("three", swAt(2025, 10, 14), swAt(2025, 10, 16), true);
  add("open", swAt(2025, 10, 18, 9), std::nullopt, false);
  cal.engine.get<SettingsManager>().set(Setting::weekStart, 1);
  auto& shared = cal.engine.get<MonthGridNotifiers>();
  shared.setSelectedDay(swAt(2025, 10, 13));
  SingleWeekWidget strip(cal.engine, cal.events(), swAt(2025, 10, 13), 64, 14, 10);
  strip.resize(700, 64);
  strip.show();
  QTest::qWait(20);
  EXPECT_EQ(strip.eventDays(), (QSet<QString>{"20251014", "20251015", "20251016", "20251018"}));
  EXPECT_TRUE(strip.indicatorVisible());
  EXPECT_EQ(strip.indicatorPosition(), QPointF(8, 2));
  // Tapping Thursday selects it and the mark glides there.
  QSignalSpy selected(&strip, &SingleWeekWidget::daySelected);
  QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(350, 30));
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0][2].toInt(), 16);
  EXPECT_TRUE(strip.isIndicatorMoving());
  QTest::qWait(150);
  saveScreenshot(&strip, "single_week_strip_moving", themes.scheme().surface);
  ASSERT_TRUE(waitUntil([&] { return !strip.isIndicatorMoving(); }));
  EXPECT_EQ(strip.indicatorPosition(), QPointF(300 + 8, 2));
  // A day of another week hides the mark but keeps its place.
  shared.setSelectedDay(swAt(2025, 10, 30));
  EXPECT_FALSE(strip.indicatorVisible());
  EXPECT_EQ(strip.indicatorPosition(), QPointF(308, 2));
}

// The owner's store is the one marked: a strip over another store (as a
// preview's) shows that store's days, not the engine's.
TEST(SingleWeekStrip, MarksTheDaysOfTheOwnersStore) {
  BuiltInCalendar cal;
  cal.engine.get<SettingsManager>().set(Setting::weekStart, 1);
  const auto event = [](const QString& id, const DateTime& start) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = id;
    e->title = id;
    e->categoryId = "default_category_work";
    e->start = start;
    e->end = start.addHours(1);
    return e;
  };
  cal.events().addEvent(event("engine", swAt(2025, 10, 14, 9)));
  EventManager own(cal.engine, EventManager::Options{.isTemp = true});
  own.applySearchAndCategoryFilter = false;
  own.setEventList({event("own", swAt(2025, 10, 17, 9))});
  SingleWeekWidget strip(cal.engine, own, swAt(2025, 10, 13), 64, 14, 10);
  EXPECT_EQ(strip.eventDays(), QSet<QString>{"20251017"});
}

// The selected day's weather icon in the strip explains itself in the dark
// weather tip, as it does in the month grid; the rest of the strip has none.
TEST(SingleWeekStrip, TheSelectedDaysWeatherIconShowsTheDarkWeatherTip) {
  BuiltInCalendar cal;
  cal.engine.get<SettingsManager>().set(Setting::showWeatherInCalendar, true);
  cal.engine.get<SettingsManager>().set(Setting::weekStart, 1);
  showTestForecast(cal.engine, {testWeatherDay(swAt(2025, 10, 15), "小雨", "yu", 13, 19)});
  cal.engine.get<MonthGridNotifiers>().setSelectedDay(swAt(2025, 10, 15));
  QWidget window;
  window.resize(700, 400);
  SingleWeekWidget strip(cal.engine, cal.events(), swAt(2025, 10, 15), 64, 14, 10, &window);
  strip.setGeometry(0, 200, 700, 64);
  window.show();
  QTest::qWait(20);
  strip.repaint();
  const auto icon = strip.weatherIconRect();
  ASSERT_TRUE(icon) << "the selected day shows its weather icon";
  const auto hover = [&](QPoint p) {
    QHelpEvent help(QEvent::ToolTip, p, strip.mapToGlobal(p));
    QApplication::sendEvent(&strip, &help);
    return OvTooltip::shownText(&strip);
  };
  const QRect box = icon->toAlignedRect();
  calendar_test::expectDarkWeatherTip(cal.engine, hover(box.center()), QStringLiteral("小雨 13° ~ 19°"),
                                      QRect(strip.mapToGlobal(box.topLeft()), box.size()));
  EXPECT_FALSE(hover(QPoint(650, 50))) << "no weather tip away from the icon";
}
