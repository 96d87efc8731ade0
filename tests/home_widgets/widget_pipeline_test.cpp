#include "home_widgets/widget_test_support.h"

#include "app/home_page_hooks.h"
#include "app/root_app_state.h"
#include "app/ui/shell_window.h"
#include "arrange/arrange_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "course/course_manager.h"
#include "platform/store_changes.h"
#include "home_widgets/appearance/widget_appearance_manager.h"
#include "home_widgets/widget_sections.h"
#include "settings/settings_manager.h"
#include "support/stdout_capture.h"
#include "todo/todo_store_ports.h"
#include "user/user_manager.h"
#include "wiring/home_widgets_install.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

namespace {

// A store's change as the stores announce it after a commit.
void widgetPipelineAnnounce(Engine& engine, StoreKind store) {
  engine.get<StoreChanges>().announce(StoreChange::of(store, StoreChange::Kind::saved, {QStringLiteral("x")}));
}

QSet<QString> kindsOf(std::initializer_list<const char*> names) {
  QSet<QString> set;
  for (const char* n : names) set.insert(QString::fromLatin1(n));
  return set;
}

// A section that writes one key per build and counts its builds.
struct CountingSection {
  int builds = 0;
  std::function<void(int build)> onBuild;
  WidgetSection section(const QString& name = QStringLiteral("probe")) {
    WidgetSection s;
    s.name = name;
    s.step = WidgetSection::Step::today;
    s.prepare = [this, name](WidgetManager&) -> WidgetBuild {
      const int n = ++builds;
      if (onBuild) onBuild(n);
      return [name, n] { return WidgetKeyValues{{name, Json(json::toStd(QString::number(n)))}}; };
    };
    return s;
  }
};

}  // namespace

TEST(WidgetPipeline, DebouncedRequestsEndInOneUpdateForTheUnionOfTheirKinds) {
  const struct {
    QList<WidgetKinds> calls;
    QStringList refreshed;
  } cases[] = {
      {{kindsOf({"CourseWidget"}), kindsOf({"TodayWidget"})}, refreshNamesOf({"CourseWidget", "TodayWidget"})},
      {{kindsOf({"CourseWidget"}), kindsOf({"TodayWidget"}), std::nullopt}, allRefreshNames()},
  };
  for (const auto& c : cases) {
    WidgetFixture f;
    CountingSection probe;
    f.widgets.addSection(probe.section());
    for (const auto& kinds : c.calls) f.widgets.updateWidget(kinds);
    EXPECT_TRUE(f.widgets.debouncePending());
    EXPECT_FALSE(f.widgets.updateRunning());
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(probe.builds, 1);
    EXPECT_EQ(f.host.refreshes, c.refreshed);
    EXPECT_EQ(f.host.savesOf("widgetSnapshotRevision"), 1);
  }
  EXPECT_EQ(allRefreshNames().size(), 19);
}

TEST(WidgetPipeline, AnImmediateRequestWithoutTriggerStillSendsTheDebouncedRefresh) {
  WidgetFixture f;
  f.widgets.updateWidget(kindsOf({"InfoWidget"}));
  f.widgets.updateWidgetNow(std::nullopt, false);
  EXPECT_FALSE(f.widgets.debouncePending());
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.host.refreshes, QStringList{"InfoWidget"});

  f.host.clear();
  f.widgets.updateWidgetNow(std::nullopt, false);
  ASSERT_TRUE(f.settle());
  EXPECT_TRUE(f.host.refreshes.isEmpty());
  EXPECT_EQ(f.host.savesOf("widgetSnapshotRevision"), 1);
}

TEST(WidgetPipeline, ARequestDuringAPassRunsASecondPassBeforeTheOneStamp) {
  WidgetFixture f;
  CountingSection probe;
  probe.onBuild = [&](int n) {
    if (n == 1) f.widgets.updateWidgetNow(kindsOf({"TodayWidget"}));
  };
  f.widgets.addSection(probe.section());
  f.widgets.updateWidgetNow(kindsOf({"InfoWidget"}));
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(probe.builds, 2);
  EXPECT_EQ(f.host.savesOf("widgetSnapshotRevision"), 1);
  EXPECT_TRUE(f.widgets.lastSnapshotRevision()->endsWith("#1"));
  // The revision is written after every other key of its cycle.
  EXPECT_EQ(f.host.savedKeys().last(), QStringLiteral("widgetSnapshotRevision"));
  EXPECT_EQ(f.host.refreshes, refreshNamesOf({"InfoWidget", "TodayWidget"}));

  f.widgets.updateWidgetNow();
  ASSERT_TRUE(f.settle());
  EXPECT_TRUE(f.widgets.lastSnapshotRevision()->endsWith("#2"));
  // yyyy-MM-ddTHH:mm:ss.mmmZ#n, in UTC.
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?Z#2$")
                  .match(f.host.text("widgetSnapshotRevision"))
                  .hasMatch())
      << f.host.text("widgetSnapshotRevision").toStdString();
}

TEST(WidgetPipeline, AFailedWriteOrBuilderLeavesNoStampButStillRefreshes) {
  for (const bool builderThrows : {false, true}) {
    WidgetFixture f;
    WidgetSection broken;
    broken.name = QStringLiteral("broken");
    broken.prepare = [builderThrows](WidgetManager&) -> WidgetBuild {
      return [builderThrows]() -> WidgetKeyValues {
        if (builderThrows) throw std::runtime_error("no lunar data");
        return {{QStringLiteral("holidayInfo"), Json("[]")}};
      };
    };
    f.widgets.addSection(broken);
    f.host.rejectKeys.insert(QStringLiteral("holidayInfo"));
    StdoutCapture out;
    f.widgets.updateWidgetNow(kindsOf({"HolidayWidget"}));
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.host.savesOf("widgetSnapshotRevision"), 0);
    EXPECT_FALSE(f.widgets.lastSnapshotRevision());
    EXPECT_FALSE(f.widgets.lastFullUpdateDay());
    EXPECT_EQ(f.host.refreshes, QStringList{"HolidayWidget"});
    const QString log = out.text();
    EXPECT_TRUE(log.contains("WidgetRefresh snapshot failed writeFailures=1 at=")) << log.toStdString();
    EXPECT_TRUE(log.contains(builderThrows ? "WidgetManager broken error: no lunar data" : "WidgetManager save holidayInfo was rejected"))
        << log.toStdString();
  }
}

// A builder's failure line names the builder the way the log is searched for.
TEST(WidgetPipeline, TheBuildersFailureLinesNameTheirBuilders) {
  WidgetFixture f;
  addHomeWidgetSections(f.engine, f.widgets);
  QStringList names;
  for (const WidgetSection& s : f.widgets.sections()) names << s.name;
  for (const char* builder : {"_updateCalendarMonthDataForWidget", "updateTodayInfo", "updateUserInfoForWidget",
                              "_updateBirthdayForWidget", "_updateAnniversaryForWidget", "_updateCountdownForWidget",
                              "_updateHolidayForWidget", "_updateTermForWidget", "_updateInfoSummaryForWidget",
                              "schedule snapshot"})
    EXPECT_TRUE(names.contains(QString::fromLatin1(builder))) << builder << " not among " << names.join(", ").toStdString();

  // A throwing builder of that name logs the line with it.
  const auto& all = f.widgets.sections();
  const auto found = std::find_if(all.begin(), all.end(), [](const WidgetSection& s) { return s.name == "_updateTermForWidget"; });
  ASSERT_NE(found, all.end());
  WidgetSection terms = *found;
  terms.prepare = [](WidgetManager&) -> WidgetBuild {
    return []() -> WidgetKeyValues { throw std::runtime_error("no term table"); };
  };
  f.widgets.addSection(terms);
  StdoutCapture out;
  f.widgets.updateWidgetNow(kindsOf({"HolidayWidget"}));
  ASSERT_TRUE(f.settle());
  EXPECT_TRUE(out.text().contains("WidgetManager _updateTermForWidget error: no term table")) << out.text().toStdString();
}

// The app group is set up once per process: a refused set-up is logged once and
// not asked again, and every cycle still writes its keys and sends its refresh.
TEST(WidgetPipeline, AFailedAppGroupSetUpIsNotTriedAgainAndTheWritesStillRun) {
  WidgetFixture f;
  CountingSection probe;
  f.widgets.addSection(probe.section());
  f.host.appGroupAnswer = false;
  StdoutCapture out;
  for (int cycle = 1; cycle <= 3; ++cycle) {
    f.host.clear();
    f.widgets.updateWidgetNow();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.host.appGroupCalls, 1) << "cycle " << cycle;
    EXPECT_EQ(f.host.savesOf("probe"), 1) << "cycle " << cycle;
    EXPECT_EQ(f.host.refreshes, allRefreshNames()) << "cycle " << cycle;
    f.host.appGroupAnswer = true;  // a later answer would be good, but none is asked
  }
  EXPECT_EQ(probe.builds, 3);
  EXPECT_EQ(out.text().count("HomeWidget Init Failed/NA"), 1) << out.text().toStdString();
  EXPECT_FALSE(out.text().contains("HomeWidget Init OK"));
}

TEST(WidgetPipeline, DeferredRequestsAreRecordedAndReplayedOnce) {
  WidgetFixture f;
  CountingSection probe;
  f.widgets.addSection(probe.section());
  f.widgets.setWidgetRefreshDeferred(true);
  f.widgets.updateWidget(kindsOf({"TodayWidget"}));
  EXPECT_FALSE(f.widgets.debouncePending());
  drainEvents(50);
  EXPECT_FALSE(f.widgets.updateRunning());
  EXPECT_EQ(probe.builds, 0);
  f.widgets.setWidgetRefreshDeferred(false);
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(probe.builds, 1);
  EXPECT_EQ(f.host.refreshes, QStringList{"TodayWidget"});

  // Switched on while a debounce waits: the timer goes; switched off, the update runs at once.
  f.host.clear();
  f.widgets.updateWidget(kindsOf({"InfoWidget"}));
  f.widgets.setWidgetRefreshDeferred(true);
  EXPECT_FALSE(f.widgets.debouncePending());
  f.widgets.setWidgetRefreshDeferred(false);
  EXPECT_TRUE(f.widgets.updateRunning());
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.host.refreshes, QStringList{"InfoWidget"});
}

TEST(WidgetPipeline, NestedBatchesReplayOnlyWhenTheOutermostEnds) {
  WidgetFixture f;
  CountingSection probe;
  f.widgets.addSection(probe.section());
  WidgetManager::Done endOuter, endInner;
  bool outerDone = false;
  f.widgets.runBatchedWidgetUpdates([&](WidgetManager::Done finished) { endOuter = finished; },
                                    [&](const QString&) { outerDone = true; });
  f.widgets.runBatchedWidgetUpdates([&](WidgetManager::Done finished) { endInner = finished; });
  f.widgets.updateWidgetNow(kindsOf({"CalendarWidget"}));
  f.widgets.updateWidget(kindsOf({"TodayWidget"}));
  endInner({});
  drainEvents(50);
  EXPECT_TRUE(f.widgets.isWidgetRefreshDeferred());
  EXPECT_EQ(probe.builds, 0);
  endOuter({});
  EXPECT_TRUE(waitUntil([&] { return outerDone; }));
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(probe.builds, 1);
  EXPECT_EQ(f.host.refreshes, refreshNamesOf({"CalendarWidget", "TodayWidget"}));

  // With the explicit flag set, ending a batch replays nothing.
  f.host.clear();
  f.widgets.setWidgetRefreshDeferred(true);
  f.widgets.runBatchedWidgetUpdates([&](WidgetManager::Done finished) { finished({}); });
  drainEvents(50);
  EXPECT_TRUE(f.widgets.isWidgetRefreshDeferred());
  EXPECT_EQ(probe.builds, 1);
  EXPECT_TRUE(f.host.refreshes.isEmpty());
}

TEST(WidgetPipeline, ReloadRequestsGoByTheHostsKindOncePerKind) {
  const struct {
    WidgetKinds kinds;
    QStringList names;
  } cases[] = {
      {kindsOf({"ArrangeWidgetLarge"}), {}},
      {kindsOf({"ArrangeWidget"}), {"ArrangeWidgetMedium"}},
      {kindsOf({"CalendarWidget", "CalendarWidgetMedium"}), {"CalendarWidget"}},
      {std::nullopt, allRefreshNames()},
  };
  for (const auto& c : cases) {
    WidgetFixture f;
    bool done = false;
    f.widgets.triggerWidgetRefresh(c.kinds, [&](const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(f.host.refreshes, c.names);
  }
  const QStringList all = allRefreshNames();
  EXPECT_FALSE(all.contains("ArrangeWidgetLarge"));
  EXPECT_FALSE(all.contains("CalendarWidgetMedium"));
}

TEST(WidgetPipeline, SettingsAndAppearanceChangesRefreshTheirKinds) {
  WidgetFixture f;
  f.widgets.startObservingChanges();
  auto& settings = f.engine.get<SettingsManager>();
  const struct {
    std::function<void()> change;
    QStringList names;
  } cases[] = {
      {[&] { settings.set(Setting::upcomingWidgetDays, 7); }, {"UpcomingEventWidget"}},
      {[&] { settings.set(Setting::widgetShowSeconds, true); }, {"OverviewWidget", "InfoWidget"}},
      {[&] { settings.set(Setting::infoWidgetShowQuickActions, false); }, {"InfoWidget"}},
      {[&] { f.engine.get<WidgetAppearanceManager>().setTheme(WidgetTheme::mint); settings.notifyChanged(); }, allRefreshNames()},
  };
  for (const auto& c : cases) {
    f.host.clear();
    c.change();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.host.refreshes, c.names);
  }
}

TEST(WidgetPipeline, TheStoresPortsFeedThePipeline) {
  WidgetFixture f;
  // As the install wires them: immediate for events, debounced for to-dos.
  f.widgets.updateWidgetNow(widgetKindSet(EventManager::eventWidgetKinds()));
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.host.refreshes,
            refreshNamesOf({"CalendarWidget", "TodayCalendarWidget", "MiniCalendarWidget", "ThreeDayScheduleWidget",
                            "WeekScheduleWidget", "MonthAgendaWidget", "MonthScheduleWidget", "OverviewWidget",
                            "UpcomingEventWidget", "TodayWidget", "InfoWidget", "RememberWidget", "BirthdayWidget",
                            "CountdownWidget", "HolidayWidget"}));
  f.host.clear();
  f.widgets.updateWidget(widgetKindSet(todoWidgetKinds()));
  ASSERT_TRUE(f.settle());
  EXPECT_TRUE(f.host.refreshes.contains("TodoQuadrantWidget"));
  EXPECT_FALSE(f.host.refreshes.contains("HolidayWidget"));
}

TEST(WidgetPipeline, ASecondInitDoesNothing) {
  WidgetFixture f;
  StdoutCapture out;
  f.widgets.init();
  f.widgets.init();
  // The first update follows the app group's set-up.
  const bool stamped = waitUntil([&] { return f.host.savesOf("widgetSnapshotRevision") == 1; });
  const bool settled = f.settle();
  const QString log = out.text();
  ASSERT_TRUE(stamped && settled);
  EXPECT_EQ(log.count("WidgetManager init"), 1);
  EXPECT_EQ(f.host.appGroupCalls, 1);
  EXPECT_EQ(f.host.savesOf("widgetSnapshotRevision"), 1);
  EXPECT_EQ(f.host.refreshes, allRefreshNames());
}

TEST(WidgetPipeline, AFullPassRemovesDayKeysItNoLongerWrites) {
  WidgetFixture f(DateTime::local(2025, 3, 15, 10));
  WidgetSection days;
  days.name = QStringLiteral("days");
  days.prepare = [](WidgetManager& w) -> WidgetBuild {
    const DateTime today = w.now().startOfDay();
    return [today] {
      WidgetKeyValues out{{today.toIso8601().left(7).remove('-'), Json("[]")}};
      for (int i = 0; i < 3; ++i)
        out.append({today.addDays(i).toIso8601().left(10).remove('-') + "-eventInfo", Json("[]")});
      return out;
    };
  };
  f.widgets.addSection(days);
  for (const char* stale : {"20250314-eventInfo", "20250301", "202411", "20250320-eventInfo"}) f.host.store.insert(stale, Json("x"));
  f.host.store.insert("config", Json("{}"));
  f.widgets.updateWidgetNow();
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.host.store.keys(), (QStringList{"202503", "20250315-eventInfo", "20250316-eventInfo", "20250317-eventInfo",
                                              "config", "widgetSnapshotRevision", "widgetTheme"}));
}

// The stored look read member by member in its order: one of the wrong type
// stops the reading (what was read stays, the rest keeps the reset values),
// a present "showOtherMonth" is set only by true, an opacity outside 0 to 1
// is kept within them.
TEST(WidgetPipeline, TheStoredLookReadsUpToAMemberOfTheWrongType) {
  struct Case {
    const char* stored;
    bool otherMonthDefault;
    WidgetTheme theme;
    double opacity;
    bool showOtherMonth;
  };
  const Case cases[] = {
      {nullptr, true, WidgetTheme::system, 1.0, true},
      {"", false, WidgetTheme::system, 1.0, false},
      {"not json", true, WidgetTheme::system, 1.0, true},
      {"[1]", true, WidgetTheme::system, 1.0, true},
      {R"({"theme":"frost","opacity":0.5,"showOtherMonth":true})", false, WidgetTheme::frost, 0.5, true},
      {R"({"theme":"frost"})", true, WidgetTheme::frost, 0.75, true},
      {R"({"theme":"dark"})", false, WidgetTheme::dark, 1.0, false},
      {R"({"theme":"mint","showOtherMonth":false})", true, WidgetTheme::mint, 1.0, false},
      // A wrong-typed opacity stops the reading: 1.0, not the frost default, and the flag's default.
      {R"({"theme":"frost","opacity":"x","showOtherMonth":false})", true, WidgetTheme::frost, 1.0, true},
      // A wrong-typed theme stops it before the opacity.
      {R"({"theme":5,"opacity":0.5,"showOtherMonth":true})", false, WidgetTheme::system, 1.0, false},
      // A flag of another kind is false.
      {R"({"theme":"dark","opacity":0.4,"showOtherMonth":"yes"})", true, WidgetTheme::dark, 0.4, false},
      {R"({"theme":"dark","opacity":0.4,"showOtherMonth":1})", true, WidgetTheme::dark, 0.4, false},
      {R"({"theme":"light","opacity":1.5})", false, WidgetTheme::light, 1.0, false},
      {R"({"theme":"light","opacity":-2})", false, WidgetTheme::light, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    WidgetFixture f;
    auto& appearance = f.engine.get<WidgetAppearanceManager>();
    appearance.setTheme(WidgetTheme::nightBlue);
    appearance.setOpacity(0.3);
    appearance.fromJsonString(c.stored ? std::optional(QString::fromUtf8(c.stored)) : std::nullopt, c.otherMonthDefault);
    EXPECT_EQ(appearance.theme(), c.theme);
    EXPECT_DOUBLE_EQ(appearance.opacity(), c.opacity);
    EXPECT_EQ(appearance.showOtherMonth, c.showOtherMonth);
  }
}

TEST(WidgetPipeline, ConfigAndThemeCarryTheSettingsInTheirOrder) {
  WidgetFixture f;
  auto& appearance = f.engine.get<WidgetAppearanceManager>();
  appearance.setTheme(WidgetTheme::light);
  appearance.setOpacity(0.75);
  f.widgets.updateWidgetNow();
  ASSERT_TRUE(f.settle());
  const Json theme = *json::parse(f.host.text("widgetTheme"));
  EXPECT_EQ(theme.at("lightBg").get<qint64>(), 3220896506LL);
  EXPECT_EQ(theme.at("lightPrimary").get<qint64>(), 4279900698LL);
  QStringList members;
  for (auto it = theme.begin(); it != theme.end(); ++it) members << json::toQ(it.key());
  EXPECT_EQ(members, (QStringList{"theme", "opacity", "showOtherMonth", "lightBg", "darkBg", "lightPrimary", "darkPrimary",
                                  "lightSecondary", "darkSecondary"}));
  const Json config = *json::parse(f.host.text("config"));
  members.clear();
  for (auto it = config.begin(); it != config.end(); ++it) members << json::toQ(it.key());
  EXPECT_EQ(members, (QStringList{"showOtherMonth", "weekStart", "showWeeks", "customWeekStartDate", "customWeekEndDate",
                                  "infoShowQuickActions", "widgetShowSeconds", "showWeather", "upcomingDays",
                                  "daySelectionShape", "enableMultiEventDots", "dimExpiredEvents", "showSanfuShujiu",
                                  "weekendRestShowTypes", "weekendRestBigSmallWeekStartDate"}));
  EXPECT_TRUE(config.at("customWeekStartDate").is_null());
  EXPECT_EQ(config.at("showWeather"), Json(true));
}

// The stores the app shell follows, as the install wires them.
TEST(WidgetPipeline, TimetableShiftAndUserChangesRefreshTheirKinds) {
  WidgetFixture f;
  installHomeWidgets(f.engine);
  f.widgets.init();
  ASSERT_TRUE(waitUntil([&] { return f.host.savesOf("widgetSnapshotRevision") == 1; }, 20000));
  ASSERT_TRUE(f.settle());
  QStringList eventAndCourse = EventManager::eventWidgetKinds();
  eventAndCourse << courseWidgetKinds();
  const struct {
    std::function<void()> change;
    QStringList names;
  } cases[] = {
      {[&] { widgetPipelineAnnounce(f.engine, StoreKind::courses); }, refreshNamesOf(eventAndCourse)},
      {[&] { widgetPipelineAnnounce(f.engine, StoreKind::shiftPlans); }, {"ArrangeWidgetMedium"}},
      {[&] { widgetPipelineAnnounce(f.engine, StoreKind::holidays); }, allRefreshNames()},
      {[&] { f.engine.get<UserManager>().notifyAuthStateChanged(); }, allRefreshNames()},
  };
  for (const auto& c : cases) {
    f.host.clear();
    c.change();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.host.refreshes, c.names);
  }
  // The to-do store's changes reach the pipeline after its debounce.
  f.host.clear();
  widgetPipelineAnnounce(f.engine, StoreKind::todos);
  EXPECT_TRUE(f.widgets.debouncePending());
  ASSERT_TRUE(f.settle());
  EXPECT_TRUE(f.host.refreshes.contains("TodoQuadrantWidget"));
}

// The home page starts the pipeline after its first frame with the stores'
// data, and hiding the main window (to the tray) is going to the background.
TEST(WidgetPipeline, TheHomePageStartsItAndHidingTheWindowIsTheBackground) {
  WidgetFixture f;
  installHomeWidgets(f.engine);
  QWidget window;
  auto* page = new QWidget(&window);
  window.show();
  f.engine.get<HomePageHooks>().homePage = page;
  Q_EMIT f.engine.get<RootAppState>().homePageRequested();
  ASSERT_TRUE(waitUntil([&] { return f.host.savesOf("widgetSnapshotRevision") == 1; }, 20000));
  ASSERT_TRUE(f.settle());
  EXPECT_TRUE(f.widgets.eventsInRangeProvider && f.widgets.allEventsProvider && f.widgets.mainTodosProvider);
  EXPECT_TRUE(f.host.store.contains("scheduleWidgetData"));
  f.host.clear();
  window.hide();
  ASSERT_TRUE(waitUntil([&] { return f.host.refreshes.size() == allRefreshNames().size(); }));
  drainEvents(50);
  EXPECT_EQ(f.host.refreshes, allRefreshNames());
}

namespace {

// Before the home page starts the pipeline the stores' changes ask for nothing:
// the data sources are not set yet, and the start's full update covers them.
TEST(WidgetPipeline, StoreChangesBeforeTheStartRunNoPass) {
  WidgetFixture f;
  installHomeWidgets(f.engine);
  widgetPipelineAnnounce(f.engine, StoreKind::events);
  widgetPipelineAnnounce(f.engine, StoreKind::todos);
  EXPECT_FALSE(f.widgets.debouncePending());
  drainEvents(50);
  ASSERT_TRUE(f.settle());
  EXPECT_TRUE(f.host.saves.empty());
  EXPECT_TRUE(f.host.refreshes.isEmpty());
  f.widgets.init();
  ASSERT_TRUE(waitUntil([&] { return f.host.savesOf("widgetSnapshotRevision") == 1; }, 20000));
}

// The special days are read through the home page's all-events source: a pass
// before it is set leaves their keys as they are, while the terms and holidays,
// which need no source, are written; once it is set the pass writes them all.
TEST(WidgetPipeline, SpecialDayKeysWaitForTheAllEventsSource) {
  WidgetFixture f;
  installHomeWidgets(f.engine);
  const QStringList special = {"birthdayInfo", "rememberInfo", "countdownInfo", "nearestCountdownText",
                               "nearestCountdownInfo"};
  const QStringList sourceless = {"termInfo", "holidayInfo", "nextHolidayText"};
  for (const bool sourceSet : {false, true}) {
    SCOPED_TRACE(sourceSet ? "source set" : "no source");
    if (sourceSet) f.widgets.allEventsProvider = [] { return QList<EventPtr>(); };
    f.host.clear();
    f.widgets.updateWidgetNow();
    ASSERT_TRUE(f.settle());
    for (const QString& key : special) EXPECT_EQ(f.host.savesOf(key), sourceSet ? 1 : 0) << key.toStdString();
    for (const QString& key : sourceless) EXPECT_EQ(f.host.savesOf(key), 1) << key.toStdString();
  }
  EXPECT_EQ(f.host.text("countdownInfo"), QStringLiteral("[]"));
}

// With the main window on screen, the start waits for the frame that shows the
// home page; with the window hidden (a launch as login item), a turn of the loop.
TEST(WidgetPipeline, TheStartWaitsForTheHomePagesFirstFrame) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "window shown" : "window hidden");
    WidgetFixture f;
    installHomeWidgets(f.engine);
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(200, 100);
    f.engine.get<ShellWindow>().root = &window;
    if (shown) {
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      drainEvents(50);  // the window's own first frames are past
    }
    Q_EMIT f.engine.get<RootAppState>().homePageRequested();
    if (shown) {
      drainEvents(50);
      EXPECT_FALSE(f.widgets.initialized());  // nothing painted since the home page was asked for
      window.update();  // the home page's first frame
    }
    ASSERT_TRUE(waitUntil([&] { return f.widgets.initialized(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return f.host.savesOf("widgetSnapshotRevision") == 1; }, 20000));
    ASSERT_TRUE(f.settle());
  }
}

// Under the splash's fade the start waits past the home page's first frame for
// the fade's end, and then starts at once.
TEST(WidgetPipeline, TheStartWaitsForTheSplashToFade) {
  WidgetFixture f;
  installHomeWidgets(f.engine);
  auto& root = f.engine.get<RootAppState>();
  QWidget window;
  window.setAutoFillBackground(true);
  window.resize(200, 100);
  f.engine.get<ShellWindow>().root = &window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  drainEvents(50);
  root.setSplashFading(true);
  Q_EMIT root.homePageRequested();
  window.update();  // the home page's first frame, under the splash
  drainEvents(200);
  EXPECT_FALSE(f.widgets.initialized());
  root.setSplashFading(false);
  ASSERT_TRUE(waitUntil([&] { return f.widgets.initialized(); }, 5000));
  ASSERT_TRUE(waitUntil([&] { return f.host.savesOf("widgetSnapshotRevision") == 1; }, 20000));
  ASSERT_TRUE(f.settle());
}

}  // namespace
