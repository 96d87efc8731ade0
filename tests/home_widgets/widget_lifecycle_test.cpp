#include "home_widgets/widget_test_support.h"

#include "arrange/arrange_manager.h"
#include "calendar/event/calendar_item.h"
#include "home_widgets/widget_sections.h"
#include "support/stdout_capture.h"

#include <gtest/gtest.h>

#include <QDate>

namespace {

QStringList aggregateNames() { return refreshNamesOf({"InfoWidget", "OverviewWidget"}); }

bool wait(FunctionRef<void(WidgetManager::Done)> call) {
  bool done = false;
  call([&](const QString&) { done = true; });
  return waitUntil([&] { return done; }, 10000);
}

// The day keys of `count` calendar days from the date of `from`, by the calendar alone.
QStringList calendarDayKeys(const DateTime& from, int count, const QString& suffix = {}) {
  QStringList keys;
  QDate day(from.year(), from.month(), from.day());
  for (int i = 0; i < count; ++i, day = day.addDays(1)) keys << day.toString(QStringLiteral("yyyyMMdd")) + suffix;
  return keys;
}

}  // namespace

TEST(WidgetLifecycle, ResumingWithinFifteenMinutesReloadsTheAggregatesOnce) {
  WidgetFixture f(DateTime::local(2025, 3, 15, 10));
  f.widgets.updateWidgetNow();
  ASSERT_TRUE(f.settle());
  ASSERT_TRUE(f.widgets.lastFullUpdateDay());
  const struct {
    qint64 advanceMs;
    QStringList names;
  } steps[] = {
      {100'000, {}},                  // the full update's own reload counts
      {900'000, aggregateNames()},    // 1000 s after it
      {899'000, {}},                  // within 900 s of that
      {1'000, aggregateNames()},      // exactly 900 s
  };
  for (const auto& s : steps) {
    f.host.clear();
    f.clock->advanceMillis(s.advanceMs);
    ASSERT_TRUE(wait([&](auto done) { f.widgets.updateWidgetOnResume(done); }));
    EXPECT_EQ(f.host.refreshes, s.names) << s.advanceMs;
    EXPECT_EQ(f.host.savesOf("widgetSnapshotRevision"), 0);
  }
}

TEST(WidgetLifecycle, ResumingAfterMidnightOrAFailedWriteOrWithADebounceRunsAFullUpdate) {
  const struct {
    const char* name;
    std::function<void(WidgetFixture&)> between;
  } cases[] = {
      {"after midnight", [](WidgetFixture& f) { f.clock->advanceMillis(5 * 60'000); }},
      {"debounce waiting", [](WidgetFixture& f) { f.widgets.updateWidget(widgetKindSet({"TodayWidget"})); }},
      {"failed write", [](WidgetFixture& f) {
         f.host.rejectKeys.insert("config");
         f.widgets.updateWidgetNow(widgetKindSet({"TodayWidget"}));
         ASSERT_TRUE(f.settle());
         f.host.rejectKeys.clear();
         f.clock->advanceMillis(1000);
       }},
  };
  for (const auto& c : cases) {
    WidgetFixture f(DateTime::local(2025, 3, 15, 23, 58));
    f.widgets.updateWidgetNow();
    ASSERT_TRUE(f.settle());
    c.between(f);
    f.host.clear();
    ASSERT_TRUE(wait([&](auto done) { f.widgets.updateWidgetOnResume(done); })) << c.name;
    EXPECT_EQ(f.host.savesOf("widgetSnapshotRevision"), 1) << c.name;
    EXPECT_EQ(f.host.refreshes, allRefreshNames()) << c.name;
    EXPECT_TRUE(f.widgets.lastFullUpdateDay()) << c.name;
  }
}

TEST(WidgetLifecycle, GoingToTheBackgroundReloadsWhatChangedSinceTheLastTime) {
  WidgetFixture f;
  f.widgets.updateWidgetNow(widgetKindSet({"TodayWidget", "CourseWidget"}));
  ASSERT_TRUE(f.settle());
  f.host.clear();
  StdoutCapture out;
  ASSERT_TRUE(wait([&](auto done) { f.widgets.updateWidgetOnBackground(done); }));
  EXPECT_EQ(f.host.refreshes, refreshNamesOf({"TodayWidget", "CourseWidget"}));
  EXPECT_TRUE(out.text().contains("WidgetRefresh background revision=" + *f.widgets.lastSnapshotRevision() + " at="));
  EXPECT_TRUE(out.text().contains(" kinds={CourseWidget, TodayWidget}"));
  f.host.clear();
  ASSERT_TRUE(wait([&](auto done) { f.widgets.updateWidgetOnBackground(done); }));
  EXPECT_TRUE(f.host.refreshes.isEmpty());

  // Deferred: nothing now, and the noted kinds wait for the next pass.
  f.widgets.updateWidgetNow(widgetKindSet({"InfoWidget"}));
  ASSERT_TRUE(f.settle());
  f.widgets.setWidgetRefreshDeferred(true);
  f.host.clear();
  ASSERT_TRUE(wait([&](auto done) { f.widgets.updateWidgetOnBackground(done); }));
  EXPECT_TRUE(f.host.refreshes.isEmpty());
  f.widgets.setWidgetRefreshDeferred(false);
  ASSERT_TRUE(wait([&](auto done) { f.widgets.updateWidgetOnBackground(done); }));
  EXPECT_EQ(f.host.refreshes, QStringList{"InfoWidget"});
}

TEST(WidgetLifecycle, SignOutEmptiesTheUsersKeysAndDropsWhatWasAskedMeanwhile) {
  WidgetFixture f(DateTime::local(2025, 3, 15, 10));
  bool loggingOut = false;
  f.widgets.isLoggingOut = [&] { return loggingOut; };
  f.widgets.updateWidgetNow();
  ASSERT_TRUE(f.settle());
  f.host.clear();
  // What an earlier run left: an old day's list and a day beyond the window.
  f.host.store.insert("20250101-eventInfo", Json("[{\"title\":\"旧用户的会\"}]"));
  f.host.store.insert("20250501-eventInfo", Json("[{\"title\":\"旧用户的课\"}]"));
  f.host.store.insert("almanacWidgetData", Json("{}"));

  f.widgets.setWidgetRefreshDeferred(true);
  loggingOut = true;
  f.widgets.updateWidget(widgetKindSet({"TodayWidget"}));
  f.widgets.updateCourseWidgetNow();
  ASSERT_TRUE(wait([&](auto done) { f.widgets.clearUserEventData(done); }));
  ASSERT_TRUE(wait([&](auto done) { f.widgets.triggerWidgetRefresh(std::nullopt, done); }));
  f.widgets.discardPendingUpdatesForLogout();
  loggingOut = false;
  f.widgets.setWidgetRefreshDeferred(false);
  ASSERT_TRUE(f.settle());

  EXPECT_EQ(f.host.refreshes, allRefreshNames());  // the sign-out's own reload, nothing replayed
  EXPECT_EQ(f.host.savesOf("widgetSnapshotRevision"), 0);
  EXPECT_EQ(f.host.text("userInfo"), QStringLiteral("{\"userId\":-1}"));
  EXPECT_EQ(f.host.text("todoQuadrants"), QStringLiteral("{\"q0\":[],\"q1\":[],\"q2\":[],\"q3\":[]}"));
  EXPECT_EQ(f.host.text("scheduleWidgetData"), QString());
  EXPECT_TRUE(f.host.text("courseWidgetData").contains("\"has_timetable\":false")) << f.host.text("courseWidgetData").toStdString();
  QStringList eventInfo;
  for (const auto& [key, value] : f.host.saves)
    if (key.endsWith("-eventInfo")) eventInfo << key;
  QStringList expected = calendarDayKeys(f.widgets.now(), 30, "-eventInfo");
  expected << "20250101-eventInfo" << "20250501-eventInfo";
  EXPECT_EQ(eventInfo, expected);
  for (const QString& key : f.host.store.keys())
    if (key.endsWith("-eventInfo")) { EXPECT_EQ(f.host.text(key), QStringLiteral("[]")) << key.toStdString(); }
  EXPECT_EQ(f.host.text("almanacWidgetData"), QStringLiteral("{}"));  // not the user's
  // The order of the table, the day lists last.
  const QStringList keys = f.host.savedKeys();
  EXPECT_EQ(keys.mid(0, 5), (QStringList{"scheduleWidgetData", "arrangeWidgetData", "courseWidgetData", "todayTodoInfo", "userInfo"}));
}

TEST(WidgetLifecycle, ACourseRequestDuringACloudPullIsReplayedAsAFullUpdate) {
  WidgetFixture f;
  f.widgets.setWidgetRefreshDeferred(true);
  f.widgets.updateCourseWidgetNow();
  drainEvents(50);
  EXPECT_FALSE(f.widgets.updateRunning());
  f.widgets.setWidgetRefreshDeferred(false);
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.host.refreshes, QStringList{"CourseWidget"});
  EXPECT_EQ(f.host.savesOf("widgetTheme"), 1);  // written by the full pass only
}

// The sign-out's day lists are calendar days, also across a clock change
// (run under America/New_York as well).
TEST(WidgetLifecycle, SignOutDayKeysAreConsecutiveAcrossClockChanges) {
  for (const DateTime& now : {DateTime::local(2025, 3, 8, 23, 30), DateTime::local(2025, 10, 20, 0, 10),
                              DateTime::local(2025, 11, 1, 23, 59)}) {
    WidgetFixture f(now);
    ASSERT_TRUE(wait([&](auto done) { f.widgets.clearUserEventData(done); }));
    QStringList eventInfo;
    for (const auto& [key, value] : f.host.saves)
      if (key.endsWith("-eventInfo")) eventInfo << key;
    EXPECT_EQ(eventInfo, calendarDayKeys(now, 30, "-eventInfo")) << now.toIso8601().toStdString();
  }
}

// The upcoming lists of a full update are calendar days too: under
// America/New_York the night of a clock change neither repeats nor skips a day,
// and there are exactly upcomingWidgetDays + 2 of them.
TEST(WidgetLifecycle, UpcomingDayKeysAreConsecutiveAcrossClockChanges) {
  for (const DateTime& now : {DateTime::local(2025, 3, 8, 23, 30), DateTime::local(2025, 11, 1, 23, 59),
                              DateTime::local(2025, 10, 20, 0, 10)}) {
    WidgetFixture f(now);
    addHomeWidgetSections(f.engine, f.widgets);
    f.widgets.eventsInRangeProvider = [](const DateTime&, const DateTime&) { return QList<std::shared_ptr<CalendarItem>>(); };
    f.widgets.updateWidgetNow();
    ASSERT_TRUE(f.settle(20000));
    QStringList eventInfo;
    for (const auto& [key, value] : f.host.saves)
      if (key.endsWith("-eventInfo")) eventInfo << key;
    EXPECT_EQ(eventInfo, calendarDayKeys(now, 14 + 2, "-eventInfo")) << now.toIso8601().toStdString();
  }
}

// The almanac is built once a day (off the main loop), the shift plan only when
// its signature changed; a sign-out makes the next update write the plan again.
TEST(WidgetLifecycle, TheAlmanacOnceADayAndTheShiftPlanOnChange) {
  WidgetFixture f(DateTime::local(2025, 3, 15, 10));
  addHomeWidgetSections(f.engine, f.widgets);
  bool plansLoaded = false;
  f.engine.get<ArrangeManager>().init([&](const QString&) { plansLoaded = true; });
  ASSERT_TRUE(waitUntil([&] { return plansLoaded; }, 20000));
  auto pass = [&] {
    f.host.clear();
    f.widgets.updateWidgetNow();
    return f.settle(20000);
  };
  ASSERT_TRUE(pass());
  EXPECT_EQ(f.host.savesOf("almanacWidgetData"), 1);
  EXPECT_EQ(f.host.savesOf("arrangeWidgetData"), 1);
  EXPECT_TRUE(f.host.text("almanacWidgetData").contains("\"20250315\""));
  ASSERT_TRUE(pass());
  EXPECT_EQ(f.host.savesOf("almanacWidgetData"), 0);
  EXPECT_EQ(f.host.savesOf("arrangeWidgetData"), 0);
  f.setNow(DateTime::local(2025, 3, 16, 8));  // a new day, the same month
  ASSERT_TRUE(pass());
  EXPECT_EQ(f.host.savesOf("almanacWidgetData"), 1);
  EXPECT_EQ(f.host.savesOf("arrangeWidgetData"), 0);
  ASSERT_TRUE(wait([&](auto done) { f.widgets.clearUserEventData(done); }));
  EXPECT_EQ(f.host.text("arrangeWidgetData"), QString());
  ASSERT_TRUE(pass());
  EXPECT_EQ(f.host.savesOf("arrangeWidgetData"), 1);
  EXPECT_TRUE(f.host.text("arrangeWidgetData").startsWith("{"));
  f.setNow(DateTime::local(2025, 4, 1, 8));  // a new month
  ASSERT_TRUE(pass());
  EXPECT_EQ(f.host.savesOf("arrangeWidgetData"), 1);
}
