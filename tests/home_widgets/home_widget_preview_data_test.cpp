// The real calendar behind the widget previews: which text a day shows, the
// upcoming highlights, the weekday order and the month grid's dates.
#include "home_widgets/home_widget_preview_data.h"

#include "engine/clock.h"
#include "engine/engine.h"
#include "lunar/calendar/lunar.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "time/date_time.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// A main engine over a fresh data directory (holiday.db from the built-in list),
// its clock at noon on the given local day.
struct PreviewDataWorld {
  explicit PreviewDataWorld(QDate today = QDate(2026, 3, 10))
      : clock(std::make_shared<ManualClock>(
            DateTime::local(today.year(), today.month(), today.day(), 12).microsecondsSinceEpoch())),
        engine(Engine::Options{.kind = EngineKind::main, .windowId = {}, .dataDir = dir.path(),
                               .preferences = std::make_shared<MemoryPreferencesStore>(Json::object()),
                               .clock = clock, .messenger = nullptr, .launchArgs = Json::object()}) {}
  HomeWidgetPreviewData& data() { return engine.get<HomeWidgetPreviewData>(); }
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock;
  Engine engine;
};

QDate previewSolarOfLunar(int year, int month, int day) {
  const Solar s = Lunar::fromYmd(year, month, day).getSolar();
  return QDate(s.getYear(), s.getMonth(), s.getDay());
}

TEST(HomeWidgetPreviewData, TodayComesFromTheEngineClock) {
  PreviewDataWorld w(QDate(2027, 1, 31));
  EXPECT_EQ(w.data().today(), QDate(2027, 1, 31));
}

TEST(HomeWidgetPreviewData, AHolidayNameWinsOverTheLunarFestivalAndTheTerm) {
  PreviewDataWorld w;
  // 二月初二 of 2026 is both the holiday list's 龙抬头 and the engine's festival 龙头节.
  const QDate date = previewSolarOfLunar(2026, 2, 2);
  const HomeWidgetPreviewDay day = w.data().day(date);
  EXPECT_EQ(day.label, QStringLiteral("龙抬头"));
  EXPECT_TRUE(day.isFestival);
  EXPECT_EQ(day.lunarMonth, QStringLiteral("二"));
  EXPECT_EQ(day.lunarDay, QStringLiteral("初二"));
  EXPECT_EQ(day.calendarDetail(), QStringLiteral("龙抬头"));
}

TEST(HomeWidgetPreviewData, ASolarTermAloneIsALabelButNoFestival) {
  PreviewDataWorld w;
  const HomeWidgetPreviewDay day = w.data().day(QDate(2026, 4, 20));  // 谷雨
  EXPECT_EQ(day.label, QStringLiteral("谷雨"));
  EXPECT_FALSE(day.isFestival);
  EXPECT_EQ(day.calendarDetail(), QStringLiteral("谷雨"));
}

TEST(HomeWidgetPreviewData, ALunarFirstDayWithoutLabelShowsTheMonthName) {
  PreviewDataWorld w;
  const QDate date = previewSolarOfLunar(2026, 11, 1);
  const HomeWidgetPreviewDay day = w.data().day(date);
  ASSERT_TRUE(day.label.isEmpty()) << day.label.toStdString();
  EXPECT_EQ(day.lunarDay, QStringLiteral("初一"));
  EXPECT_EQ(day.calendarDetail(), QStringLiteral("冬月"));
  // Any other plain day shows its lunar day.
  EXPECT_EQ(w.data().day(date.addDays(1)).calendarDetail(), QStringLiteral("初二"));
}

TEST(HomeWidgetPreviewData, WorkStateMarksRestAndAdjustedDays) {
  PreviewDataWorld w;
  EXPECT_EQ(w.data().day(QDate(2026, 10, 1)).workState, QStringLiteral("休"));
  EXPECT_EQ(w.data().day(QDate(2026, 3, 11)).workState, QString());
}

TEST(HomeWidgetPreviewData, TheLunarPartIsCachedOncePerDate) {
  PreviewDataWorld w;
  (void)w.data().day(QDate(2026, 3, 1));
  (void)w.data().day(QDate(2026, 3, 1));
  (void)w.data().day(QDate(2026, 3, 2));
  EXPECT_EQ(w.data().lunarCacheSize(), 2);
}

TEST(HomeWidgetPreviewData, HighlightsPassOverTermsUntilTwoFestivalsAreListed) {
  PreviewDataWorld w;
  // 谷雨 (4/20) comes first and is passed over; 立夏 (5/5) follows two festivals.
  const auto list = w.data().upcomingHighlights(QDate(2026, 4, 15), 3);
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0], (HomeWidgetPreviewHighlight{QDate(2026, 5, 1), QStringLiteral("劳动节"), true, 16}));
  EXPECT_EQ(list[1], (HomeWidgetPreviewHighlight{QDate(2026, 5, 4), QStringLiteral("青年节"), true, 19}));
  EXPECT_EQ(list[2], (HomeWidgetPreviewHighlight{QDate(2026, 5, 5), QStringLiteral("立夏"), false, 20}));
  // The start date itself counts, as day 0.
  EXPECT_EQ(w.data().upcomingHighlights(QDate(2026, 5, 1), 1).value(0).daysAway, 0);
  EXPECT_TRUE(w.data().upcomingHighlights(QDate(2026, 5, 1), 0).isEmpty());
}

TEST(HomeWidgetPreviewData, WeekdaysFollowTheWeekStart) {
  EXPECT_EQ(HomeWidgetPreviewData::weekdaysFrom(1).join(QString()), QStringLiteral("一二三四五六日"));
  EXPECT_EQ(HomeWidgetPreviewData::weekdaysFrom(7).join(QString()), QStringLiteral("日一二三四五六"));
  EXPECT_EQ(HomeWidgetPreviewData::weekdaysFrom(0).join(QString()), QStringLiteral("日一二三四五六"));
  PreviewDataWorld w;
  w.engine.get<SettingsManager>().set(Setting::weekStart, 7);
  EXPECT_EQ(w.data().weekdays().first(), QStringLiteral("日"));
}

TEST(HomeWidgetPreviewData, MonthDatesAreWholeWeeks) {
  struct Case {
    QDate date;
    int weekStart;
    int count;
    QDate first;
  };
  const Case cases[] = {
      {QDate(2027, 2, 14), 1, 28, QDate(2027, 2, 1)},   // February from a Monday, 28 days
      {QDate(2026, 4, 10), 1, 35, QDate(2026, 3, 30)},  // a Wednesday start
      {QDate(2026, 3, 31), 1, 42, QDate(2026, 2, 23)},  // 31 days from a Sunday
      {QDate(2026, 3, 31), 7, 35, QDate(2026, 3, 1)},   // the same month from Sunday
      {QDate(2026, 3, 31), 0, 35, QDate(2026, 3, 1)},   // 0 counts as Sunday
  };
  for (const auto& c : cases) {
    const auto dates = HomeWidgetPreviewData::monthDatesFrom(c.date, c.weekStart);
    EXPECT_EQ(dates.size(), c.count) << c.date.toString().toStdString();
    EXPECT_EQ(dates.first(), c.first);
    EXPECT_EQ(dates.first().daysTo(dates.last()), c.count - 1);
  }
}

}  // namespace
