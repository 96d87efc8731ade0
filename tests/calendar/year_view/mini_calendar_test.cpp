#include "calendar/year_view/mini_calendar_model.h"
#include "calendar/calendar_manager.h"
#include "calendar/ui/year_view/mini_calendar.h"
#include "calendar/year_view/year_card_rules.h"
#include "../calendar_world.h"

#include <gtest/gtest.h>

using calendar_test::at;
using calendar_test::CalendarWorld;
namespace mc = mini_calendar;

TEST(MiniCalendarModel, CellsOfAMonthStartingOnMonday) {
  // June 2026 begins on a Monday: no leading cells, still six rows.
  const auto cells = mc::cells(2026, 6, true);
  EXPECT_TRUE(cells[0].day->isSameDate(at(2026, 6, 1)));
  EXPECT_TRUE(cells[0].inMonth);
  EXPECT_TRUE(cells[30].day->isSameDate(at(2026, 7, 1)));
  EXPECT_FALSE(cells[30].inMonth);
  EXPECT_TRUE(cells[41].day->isSameDate(at(2026, 7, 12)));
  // Without neighbouring days the other cells are blank.
  const auto blank = mc::cells(2026, 3, false);  // March 2026 begins on a Sunday
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(blank[size_t(i)].day.has_value());
  EXPECT_TRUE(blank[6].day->isSameDate(at(2026, 3, 1)));
  EXPECT_FALSE(blank[37].day.has_value());
}

// The rows count the calendar's own weeks, as the month view numbers them (they
// were ISO weeks, which call the row of 4 January 2027 week 1 where the month
// view says 2).
TEST(MiniCalendarModel, WeekNumbersAreTheCalendarsWeeks) {
  CalendarWorld w(at(2026, 3, 18, 9));
  struct Case {
    DateTime monday;
    QString week;
  } const cases[] = {
      {at(2025, 12, 29), "1"}, {at(2026, 1, 5), "2"},    {at(2026, 12, 28), "53"},
      {at(2027, 1, 4), "2"},   {at(2026, 3, 16), "12"},  {at(2020, 12, 28), "53"},
  };
  auto& calendar = w.engine->get<CalendarManager>();
  for (const Case& c : cases) {
    EXPECT_EQ(mc::weekNumberOfRow(*w.engine, c.monday), c.week) << c.monday.toIso8601().toStdString();
    // The month view's number of the row's Sunday, within the year the row is read in.
    const DateTime sunday = c.monday.addDays(6);
    if (sunday.year() == c.monday.year())
      EXPECT_EQ(calendar.getWeekNumberForDate(sunday.year(), sunday.month(), sunday.day()).value_or(QString()), c.week);
  }
}

TEST(MiniCalendarModel, BandCornersAndCountTints) {
  EXPECT_EQ(mc::bandCorners(true, true, false), (mc::BandCorners{0, 0}));
  EXPECT_EQ(mc::bandCorners(true, false, false), (mc::BandCorners{0, 12}));
  EXPECT_EQ(mc::bandCorners(false, true, false), (mc::BandCorners{12, 0}));
  EXPECT_EQ(mc::bandCorners(false, false, false), (mc::BandCorners{999, 999}));
  EXPECT_EQ(mc::bandCorners(false, false, true), (mc::BandCorners{8, 8}));
  EXPECT_EQ(mc::countTintOpacity(1), 0.2);
  EXPECT_NEAR(*mc::countTintOpacity(3), 0.6, 1e-9);
  EXPECT_EQ(mc::countTintOpacity(7), 0.8);
  EXPECT_EQ(mc::countTintOpacity(0), std::nullopt);
  EXPECT_EQ(mc::countTintOpacity(std::nullopt), std::nullopt);
}

TEST(MiniCalendarModel, ParentRebuildRules) {
  const DateTime march = at(2026, 3, 1);
  // Only the date changes, with a selection given: the shown month stays.
  auto kept = mc::afterParentUpdate(march, {at(2026, 3, 18)}, at(2026, 3, 18), QList<DateTime>{at(2026, 3, 18)},
                                    at(2026, 5, 1), QList<DateTime>{at(2026, 3, 18)});
  EXPECT_TRUE(kept.shownMonth.isSameDate(march));
  // No selection and another month: the new date's month.
  auto moved = mc::afterParentUpdate(march, {}, at(2026, 3, 18), std::nullopt, at(2026, 5, 9), std::nullopt);
  EXPECT_TRUE(moved.shownMonth.isSameDate(at(2026, 5, 1)));
  // A selection in another month: that month, and the selection is taken over.
  auto week = mc::afterParentUpdate(march, {}, at(2026, 3, 18), QList<DateTime>{}, at(2026, 3, 18),
                                    QList<DateTime>{at(2026, 4, 27), at(2026, 4, 28)});
  EXPECT_TRUE(week.shownMonth.isSameDate(at(2026, 4, 1)));
  EXPECT_EQ(week.selected.size(), 2);
  EXPECT_TRUE(mc::initialShownMonth({at(2026, 9, 3)}, at(2026, 1, 5)).isSameDate(at(2026, 9, 1)));
  EXPECT_TRUE(mc::initialShownMonth({}, at(2026, 1, 5)).isSameDate(at(2026, 1, 1)));
}

TEST(MiniCalendar, TapOnATrailingDayShowsItsMonthAndSelectsIt) {
  CalendarWorld w(at(2026, 3, 18, 9));
  MiniCalendar::Options o;
  o.date = at(2026, 3, 1);
  QList<DateTime> reported;
  o.onSelectionChanged = [&](const QList<DateTime>& days) { reported = days; };
  MiniCalendar mini(*w.engine, o);
  mini.resize(220, mini.sizeHint().height());
  mini.show();
  const auto center = mini.cellCenter(at(2026, 4, 2));
  ASSERT_TRUE(center.has_value());
  QTest::mouseClick(&mini, Qt::LeftButton, {}, center->toPoint());
  EXPECT_EQ(mini.month(), 4);
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported[0].isSameDate(at(2026, 4, 2)));
  // A calendar that is not interactive ignores taps.
  o.interactive = false;
  o.onSelectionChanged = [&](const QList<DateTime>&) { FAIL(); };
  MiniCalendar still(*w.engine, o);
  still.resize(220, still.sizeHint().height());
  still.show();
  QTest::mouseClick(&still, Qt::LeftButton, {}, still.cellCenter(at(2026, 3, 10))->toPoint());
  EXPECT_TRUE(still.selected().isEmpty());
}

TEST(MiniCalendar, Screenshots) {
  for (bool dark : {false, true}) {
    CalendarWorld w(at(2026, 3, 18, 9), dark);
    QWidget frame;
    frame.resize(480, 220);
    // The sidebar's week band.
    MiniCalendar::Options week;
    week.date = at(2026, 3, 1);
    week.showWeekNumbers = true;
    for (int i = 0; i < 7; ++i) week.selectedDates = week.selectedDates.value_or(QList<DateTime>()) << at(2026, 3, 23 + i);
    auto* band = new MiniCalendar(*w.engine, week, &frame);
    band->setGeometry(0, 0, 230, band->sizeHint().height());
    // A record card's count tints.
    MiniCalendar::Options counts;
    counts.date = at(2026, 3, 1);
    counts.showHeader = false;
    counts.showOtherMonthDays = false;
    counts.cellSize = 18;
    counts.weekdayTextSize = 9;
    counts.dayTextSize = 9;
    counts.interactive = false;
    counts.countColor = QColor(0xFF4CAF50);
    QHash<qint64, int> perDay;
    for (int d : {2, 3, 5, 9, 12, 20}) perDay.insert(DateTime::daysFromCivil(2026, 3, d), d % 5);
    counts.dayCounts = perDay;
    auto* tinted = new MiniCalendar(*w.engine, counts, &frame);
    tinted->setGeometry(250, 10, 200, tinted->sizeHint().height());
    frame.show();
    QTest::qWait(20);
    saveScreenshot(&frame, QStringLiteral("mini_calendar_%1").arg(dark ? "dark" : "light"), w.surface());
  }
}

TEST(YearCardRules, NumberInkMarkersAndBadges) {
  auto day = [](int y, int m, int d, QString work = {}, bool monthStart = false, bool newYear = false) {
    YearCalendarDay out;
    out.date = at(y, m, d);
    out.workState = std::move(work);
    out.isLunarMonthStart = monthStart;
    out.isLunarNewYear = newYear;
    return out;
  };
  using year_cards::NumberInk;
  // 2026-02-14 is a Saturday marked 班; 2026-10-01 a Thursday marked 休.
  EXPECT_EQ(year_cards::numberInk(day(2026, 2, 14, QStringLiteral("班")), false), NumberInk::onSurface);
  EXPECT_EQ(year_cards::numberInk(day(2026, 10, 1, QStringLiteral("休")), false), NumberInk::red);
  EXPECT_EQ(year_cards::numberInk(day(2026, 3, 21), false), NumberInk::red);  // Saturday
  EXPECT_EQ(year_cards::numberInk(day(2026, 3, 18), false), NumberInk::onSurface);
  EXPECT_EQ(year_cards::numberInk(day(2026, 3, 21), true), NumberInk::onPrimary);

  EXPECT_EQ(year_cards::lunarMarker(day(2026, 2, 17, {}, true, true), false), year_cards::LunarMarker::diamond);
  EXPECT_EQ(year_cards::lunarMarker(day(2026, 3, 19, {}, true), false), year_cards::LunarMarker::dot);
  EXPECT_EQ(year_cards::lunarMarker(day(2026, 3, 19, {}, true), true), year_cards::LunarMarker::none);

  EXPECT_EQ(year_cards::cardBadgeMetrics(40).size, 14);
  EXPECT_EQ(year_cards::cardBadgeMetrics(39.9).size, 13);
  EXPECT_EQ(year_cards::cardBadgeMetrics(39.9).fontSize, 10);
  EXPECT_EQ(year_cards::cardBadgeLeft(16, 50), 16 / 2 + 25 + 1);
  EXPECT_EQ(year_cards::cardBadgeLeft(40, 30), 26);

  year_cards::Badge badge;
  badge.text = QStringLiteral("休");
  EXPECT_EQ(year_cards::badgeColors(badge, false), (year_cards::BadgeColors{QColor(0xFFDFEDFE), QColor(0xFF2586F7), {}}));
  EXPECT_EQ(year_cards::badgeColors(badge, true).fill, QColor(0xFF1F3654));
  badge.text = QStringLiteral("班");
  badge.tinted = false;
  EXPECT_EQ(year_cards::badgeColors(badge, false), (year_cards::BadgeColors{QColor(0xFFC04F1B), Qt::white, {}}));
  badge.monochrome = true;
  badge.text = QStringLiteral("休");
  EXPECT_EQ(year_cards::badgeColors(badge, false),
            (year_cards::BadgeColors{Qt::white, QColor(0xFF262A2E), QColor(0xFF262A2E)}));
}

TEST(YearCardRules, AccessibleLabel) {
  YearCalendarDay d;
  d.date = at(2026, 10, 1);
  d.label = QStringLiteral("国庆节");
  d.workState = QStringLiteral("休");
  EXPECT_EQ(year_cards::cellAccessibleLabel(d, true, true), QStringLiteral("2026年10月1日，国庆节，休"));
  EXPECT_EQ(year_cards::cellAccessibleLabel(d, false, true), QStringLiteral("2026年10月1日，休"));
  EXPECT_EQ(year_cards::cellAccessibleLabel(d, true, false), QStringLiteral("2026年10月1日，国庆节"));
}
