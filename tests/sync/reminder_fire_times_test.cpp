// The fire times of events and to-dos in the coming week and the server
// reminder rows built from them. Run under Asia/Shanghai and America/New_York
// as the device zone: timed items fire at instants of their own zones, all-day
// ones at the local clock.

#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "sync/push/reminder_fire_times.h"
#include "time/time_zone_helper.h"
#include "time/utils_zones.h"
#include "wiring/calendar_accounts_install.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using std::chrono::hours;
using std::chrono::minutes;

EventReminder fireBefore(Duration offset, ReminderTriggerType type = ReminderTriggerType::beforeStart) {
  return EventReminder(ReminderTrigger::relative(offset, type), ReminderAction::notification);
}
EventReminder fireAt(const DateTime& at) {
  return EventReminder(ReminderTrigger::absolute(at), ReminderAction::notification);
}

qint64 utcMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return DateTime::utc(y, mo, d, h, mi, s).millisecondsSinceEpoch();
}

struct FireWorld {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};
  FireWorld() {
    installCalendarAccountPorts(engine);
    // Two calendars of the app's own cloud, one of them switched off.
    QList<CalendarAccount> accounts = CalendarAccountManager::builtInAccounts();
    for (CalendarAccount& a : accounts) {
      if (a.id != QLatin1String("default_account")) continue;
      a.calendars << CalendarCategory(QStringLiteral("work"), a.id, QStringLiteral("工作"));
      a.calendars << CalendarCategory(QStringLiteral("off"), a.id, QStringLiteral("停用"), false);
    }
    engine.get<CalendarAccountManager>().setAccounts(accounts);
  }
  // The instant of a wall clock of the engine's local zone.
  qint64 localMs(int y, int mo, int d, int h, int mi = 0) {
    const auto& zone = engine.get<TimeZoneHelper>().localZone();
    return DateTime::local(y, mo, d, h, mi).wallClockToUtc(*zone)->millisecondsSinceEpoch();
  }
};

CalendarEvent fireEvent(const QString& zone, const DateTime& start, QList<EventReminder> reminders) {
  CalendarEventFields f;
  f.id = QStringLiteral("e1");
  f.title = QStringLiteral("周会");
  f.categoryId = QStringLiteral("work");
  f.start = start;
  f.end = start.addHours(1);
  if (!zone.isEmpty()) {
    f.startTimezone = zone;
    f.endTimezone = zone;
  }
  f.reminders = std::move(reminders);
  return CalendarEvent(std::move(f));
}

}  // namespace

TEST(ReminderFireTimes, TheWindowKeepsFiveMinutesBackAndDropsExactlySevenDaysAhead) {
  FireWorld w;
  const DateTime clock = DateTime::utc(2026, 3, 5, 4, 0);
  // 13:00 in Shanghai is 05:00Z, an hour after the clock.
  const CalendarEvent soon = fireEvent(QStringLiteral("Asia/Shanghai"), DateTime::local(2026, 3, 5, 13, 0),
                                       {fireBefore(minutes(65)), fireBefore(minutes(66)), fireBefore(minutes(64))});
  EXPECT_EQ(buildEventReminderUtcMs(w.engine, soon, clock),
            (QList<qint64>{utcMs(2026, 3, 5, 3, 55), utcMs(2026, 3, 5, 3, 56)}))
      << "300 s back is kept, 360 s back is not";
  const CalendarEvent week = fireEvent(QStringLiteral("Asia/Shanghai"), DateTime::local(2026, 3, 12, 12, 0),
                                       {fireBefore(minutes(0)), fireBefore(minutes(1))});
  EXPECT_EQ(buildEventReminderUtcMs(w.engine, week, clock), (QList<qint64>{utcMs(2026, 3, 12, 3, 59)}))
      << "exactly seven days ahead is out";
}

TEST(ReminderFireTimes, AWeeklySeriesAcrossTheClockChangeFiresAtItsZonesWallClock) {
  FireWorld w;
  // New York moves to daylight time on 8 March 2026: 09:00 is 14:00Z before, 13:00Z after.
  CalendarEvent event = fireEvent(QStringLiteral("America/New_York"), DateTime::local(2026, 2, 23, 9, 0),
                                  {fireBefore(minutes(15))});
  event.recurrence = EventRecurrence(FrequencyType::weekly, {.byWeekdays = QList<Weekday>{Weekday::mo}});
  const DateTime clock = DateTime::utc(2026, 3, 1, 0, 0);
  EXPECT_EQ(buildEventReminderUtcMs(w.engine, event, clock),
            (QList<qint64>{utcMs(2026, 3, 2, 13, 45)}));
  EXPECT_EQ(buildEventReminderUtcMs(w.engine, event, DateTime::utc(2026, 3, 5, 0, 0)),
            (QList<qint64>{utcMs(2026, 3, 9, 12, 45)}));
}

TEST(ReminderFireTimes, AnExcludedDateAndADisabledCalendarFireNothing) {
  FireWorld w;
  CalendarEvent event = fireEvent(QStringLiteral("Asia/Shanghai"), DateTime::local(2026, 3, 1, 8, 0),
                                  {fireBefore(minutes(10))});
  event.recurrence = EventRecurrence(FrequencyType::daily);
  event.exDates = QList<DateTime>{DateTime::local(2026, 3, 7)};
  const DateTime clock = DateTime::utc(2026, 3, 5, 0, 0);
  // 07:50 in Shanghai is 23:50Z the day before; the 5th's is before the window.
  QList<qint64> expected;
  for (const int day : {6, 8, 9, 10, 11, 12}) expected << utcMs(2026, 3, day - 1, 23, 50);
  EXPECT_EQ(buildEventReminderUtcMs(w.engine, event, clock), expected);
  event.categoryId = QStringLiteral("off");
  EXPECT_TRUE(buildEventReminderUtcMs(w.engine, event, clock).isEmpty());
  // An unknown calendar does not switch reminders off.
  event.categoryId = QStringLiteral("nobody-knows");
  EXPECT_EQ(buildEventReminderUtcMs(w.engine, event, clock).size(), 6);
}

TEST(ReminderFireTimes, AllDayItemsFireAtTheLocalClockAndBeforeEndNeedsAnEnd) {
  FireWorld w;
  CalendarEvent allDay = fireEvent({}, DateTime::local(2026, 3, 8), {fireBefore(hours(15))});
  allDay.allDay = true;
  allDay.end = DateTime::local(2026, 3, 9);
  EXPECT_EQ(buildEventReminderUtcMs(w.engine, allDay, DateTime::utc(2026, 3, 5)),
            (QList<qint64>{w.localMs(2026, 3, 7, 9, 0)}));
  CalendarEvent open = fireEvent(QStringLiteral("Asia/Shanghai"), DateTime::local(2026, 3, 6, 9, 0),
                                 {fireBefore(minutes(10), ReminderTriggerType::beforeEnd)});
  open.end = std::nullopt;
  EXPECT_TRUE(buildEventReminderUtcMs(w.engine, open, DateTime::utc(2026, 3, 5)).isEmpty());
  open.end = DateTime::local(2026, 3, 6, 10, 0);
  EXPECT_EQ(buildEventReminderUtcMs(w.engine, open, DateTime::utc(2026, 3, 5)),
            (QList<qint64>{utcMs(2026, 3, 6, 1, 50)}));
  // An absolute reminder is a local wall clock, whatever the item's zone.
  CalendarEvent absolute = fireEvent(QStringLiteral("Europe/London"), DateTime::local(2026, 3, 10, 9, 0),
                                     {fireAt(DateTime::local(2026, 3, 6, 10, 0))});
  EXPECT_EQ(buildEventReminderUtcMs(w.engine, absolute, DateTime::utc(2026, 3, 5)),
            (QList<qint64>{w.localMs(2026, 3, 6, 10, 0)}));
}

TEST(ReminderRows, AMilestoneFiringWithTheEventMergesTheTitles) {
  FireWorld w;
  // A yearly anniversary from 10 March 2025; its 365-day milestone is 10 March 2026.
  CalendarEvent event = fireEvent({}, DateTime::local(2025, 3, 10), {fireBefore(hours(9), ReminderTriggerType::afterStart)});
  event.allDay = true;
  event.end = DateTime::local(2025, 3, 10);
  event.title = QStringLiteral("在一起");
  event.recurrence = EventRecurrence(FrequencyType::yearly);
  SpecialEventData data(SpecialEventType::anniversary);
  data.originYear = 2025;
  AnniversarySettings settings;
  settings.enabled = true;
  settings.reminder = 1;
  settings.nodes = {AnniversaryNode{365, QStringLiteral("一周年")}};
  data.anniversary = settings.toJson();
  event.specialData = data;
  const DateTime clock = DateTime::utc(2026, 3, 8);
  const QList<CalendarEvent> milestones = event.anniversaryMilestones(clock);
  ASSERT_EQ(milestones.size(), 1);
  ASSERT_TRUE(milestones[0].start->isSameDate(DateTime::local(2026, 3, 10)));

  const QList<Json> rows = buildEventReminderItems(w.engine, event, clock);
  ASSERT_EQ(rows.size(), 1) << json::toQ(Json(rows).dump()).toStdString();
  EXPECT_EQ(rows[0]["trigger_time"], w.localMs(2026, 3, 10, 9, 0));
  EXPECT_EQ(json::toQ(rows[0]["title"].get<std::string>()),
            event.getDynamicTitle(2026) + QStringLiteral(" / ") + milestones[0].title);
  EXPECT_EQ(rows[0]["client_id"], "e1");
  // The fire times of the whole are those of the rows.
  EXPECT_EQ(buildEventReminderUtcMs(w.engine, event, clock), (QList<qint64>{w.localMs(2026, 3, 10, 9, 0)}));
}

TEST(ReminderRows, ABirthdayTitleCountsTheYearTheReminderFiresIn) {
  FireWorld w;
  CalendarEvent event = fireEvent({}, DateTime::local(1990, 1, 2), {fireBefore(hours(15))});
  event.allDay = true;
  event.end = DateTime::local(1990, 1, 2);
  event.recurrence = EventRecurrence(FrequencyType::yearly);
  SpecialEventData data(SpecialEventType::birthday);
  data.originYear = 1990;
  event.specialData = data;
  const QList<Json> rows = buildEventReminderItems(w.engine, event, DateTime::utc(2026, 12, 30));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(json::toQ(rows[0]["title"].get<std::string>()), event.getDynamicTitle(2027));
  EXPECT_NE(event.getDynamicTitle(2027), event.getDynamicTitle(2026));
}

TEST(ReminderRows, SourceFieldsOnlyWithAServerIdAndZonesAsTheServiceReadsThem) {
  FireWorld w;
  CalendarEvent event = fireEvent(QStringLiteral("China Standard Time"), DateTime::local(2026, 3, 6, 9, 0),
                                  {fireBefore(minutes(30))});
  event.description = QStringLiteral("带电脑");
  const DateTime clock = DateTime::utc(2026, 3, 5);
  QList<Json> rows = buildEventReminderItems(w.engine, event, clock);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_FALSE(rows[0].contains("source_id"));
  EXPECT_FALSE(rows[0].contains("source_cursor"));
  EXPECT_EQ(rows[0]["timezone"], "Asia/Shanghai") << "a Windows zone name travels as its IANA id";
  EXPECT_EQ(rows[0]["desc"], "带电脑");
  EXPECT_EQ(rows[0]["location"], "");
  EXPECT_EQ(rows[0]["trigger_time"], utcMs(2026, 3, 6, 0, 30));
  Json keys = Json::array();
  event.remoteId = QStringLiteral("123");
  rows = buildEventReminderItems(w.engine, event, clock);
  for (auto it = rows[0].begin(); it != rows[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, Json::parse(R"(["client_id","item_type","source_id","source_cursor","title","desc","location",)"
                              R"("timezone","trigger_time"])"));
  EXPECT_EQ(rows[0]["source_id"], 123);
  EXPECT_EQ(reminderDisplayTimezone(w.engine, QStringLiteral("  ")),
            w.engine.get<TimeZoneHelper>().getReliableLocalTimezoneForReminder());
  EXPECT_EQ(reminderDisplayTimezone(w.engine, QStringLiteral(" Mars/Olympus ")), "Mars/Olympus");
}

TEST(ReminderFireTimes, AForeignZoneTodoFiresAtItsZonesInstantAndAnAbsoluteOneAtTheLocalClock) {
  FireWorld w;
  TodoItemFields f;
  f.id = QStringLiteral("t1");
  f.title = QStringLiteral("给洛杉矶回电话");
  f.start = DateTime::local(2026, 3, 6, 9, 0);
  f.startTimezone = QStringLiteral("America/Los_Angeles");
  f.reminders = QList<EventReminder>{fireBefore(minutes(30)), fireAt(DateTime::local(2026, 3, 6, 10, 0))};
  const TodoItem todo(std::move(f));
  const DateTime clock = DateTime::utc(2026, 3, 5);
  // 08:30 in Los Angeles (standard time) is 16:30Z.
  QList<qint64> expected{utcMs(2026, 3, 6, 16, 30), w.localMs(2026, 3, 6, 10, 0)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(buildTodoReminderUtcMs(w.engine, todo, clock), expected);
  EXPECT_EQ(reminderDisplayTimezoneForTodo(w.engine, todo), "America/Los_Angeles");
  TodoItem done = todo;
  done.isCompleted = true;
  EXPECT_TRUE(buildTodoReminderUtcMs(w.engine, done, clock).isEmpty());
  TodoItem excluded = todo;
  excluded.exDates = QList<DateTime>{DateTime::local(2026, 3, 6)};
  EXPECT_TRUE(buildTodoReminderUtcMs(w.engine, excluded, clock).isEmpty());
}

TEST(ReminderFireTimes, ARepeatingTodoFiresForItsNextOpenOccurrenceOnly) {
  FireWorld w;
  TodoItemFields f;
  f.id = QStringLiteral("t2");
  f.title = QStringLiteral("打卡");
  f.start = DateTime::local(2026, 3, 1, 8, 0);
  f.startTimezone = QStringLiteral("Asia/Shanghai");
  f.recurrence = EventRecurrence(FrequencyType::daily);
  f.repeatOffsetDate = DateTime::local(2026, 3, 5);
  f.reminders = QList<EventReminder>{fireBefore(minutes(0))};
  const DateTime clock = DateTime::utc(2026, 3, 5, 12, 0);
  TodoItem todo(std::move(f), TodoSeriesContext{clock, {}});
  ASSERT_TRUE(todo.cachedNextOccurrence.has_value());
  EXPECT_EQ(buildTodoReminderUtcMs(w.engine, todo, clock), (QList<qint64>{utcMs(2026, 3, 6, 0, 0)}));
  // A finished series has no open occurrence.
  todo.recurrence = EventRecurrence(FrequencyType::daily, {.count = 3});
  todo.updateCachedFields(TodoSeriesContext{clock, {}});
  EXPECT_TRUE(buildTodoReminderUtcMs(w.engine, todo, clock).isEmpty());
}
