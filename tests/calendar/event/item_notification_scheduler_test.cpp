#include "reminders/notifications/item_notification_scheduler.h"
#include "support/text.h"

#include "calendar/event/notification_fakes.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "reminders/notifications/reminder_operation_queue.h"
#include "support/event_loop.h"
#include "time/time_zone_helper.h"
#include "time/utils_zones.h"

#include <gtest/gtest.h>

namespace {


struct Calendars final : CalendarDirectory {
  std::optional<CalendarCategoryInfo> getCategory(const QString& id) const override {
    if (id == QStringLiteral("off")) return CalendarCategoryInfo{.id = id, .isEnabled = false};
    if (id == QStringLiteral("on")) return CalendarCategoryInfo{.id = id};
    return std::nullopt;
  }
  void setCategoryEnabled(const QString&, bool) override {}
};

// A to-do-like item: done as a whole, or up to a date.
class Task final : public CalendarItem {
 public:
  explicit Task(CalendarItemFields f) : CalendarItem(std::move(f)) {}
  bool completed = false;
  std::optional<DateTime> doneThrough;
  bool isItemCompleted() const override { return completed; }
  bool isCompletedInstance(const std::optional<DateTime>& date) const override {
    return doneThrough && date && date->startOfDay() <= doneThrough->startOfDay();
  }
  std::shared_ptr<CalendarItem> copyItemWith(const OccurrenceChanges& c) const override {
    auto copy = std::make_shared<Task>(*this);
    if (c.id) copy->id = *c.id;
    if (c.start) copy->start = c.start;
    if (c.end) copy->end = c.end;
    if (c.startTimezone) copy->startTimezone = c.startTimezone;
    if (c.endTimezone) copy->endTimezone = c.endTimezone;
    return copy;
  }
};

EventReminder before(Duration offset, bool continuous = false) {
  EventReminder r(ReminderTrigger::relative(offset, ReminderTriggerType::beforeStart), ReminderAction::notification);
  r.continuous = continuous;
  return r;
}
EventReminder after(Duration offset) {
  return EventReminder(ReminderTrigger::relative(offset, ReminderTriggerType::afterStart), ReminderAction::notification);
}
EventReminder atMoment(DateTime moment) {
  return EventReminder(ReminderTrigger::absolute(moment), ReminderAction::notification);
}
constexpr Duration minutes(qint64 n) { return Duration(n * 60'000'000LL); }
constexpr Duration hours(qint64 n) { return minutes(n * 60); }

CalendarItemFields fieldsOf(const QString& id, DateTime start, QList<EventReminder> reminders) {
  CalendarItemFields f;
  f.id = id;
  f.title = QStringLiteral("Meet");
  f.start = start;
  f.end = start.addHours(1);
  f.reminders = std::move(reminders);
  return f;
}

CalendarEvent eventOf(const QString& id, DateTime start, QList<EventReminder> reminders,
                      std::optional<EventRecurrence> rule = std::nullopt) {
  CalendarEventFields f;
  static_cast<CalendarItemFields&>(f) = fieldsOf(id, start, std::move(reminders));
  f.recurrence = std::move(rule);
  return CalendarEvent(f);
}

class ItemNotificationSchedulerTest : public ::testing::Test {
 protected:
  // Now: Saturday 1 March 2025, 08:00 in Shanghai.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 1, 8).microsecondsSinceEpoch());
  Engine engine{Engine::Options{.clock = clock}};
  std::shared_ptr<FakeNotifications> fake = std::make_shared<FakeNotifications>();
  std::shared_ptr<ItemNotificationScheduler> scheduler = std::make_shared<ItemNotificationScheduler>(engine, fake);

  DateTime now() const { return DateTime::now(*clock); }
  void schedule(const CalendarItem& item, bool reset = true) {
    bool done = false;
    scheduler->createNotification(item, reset, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
};

TEST_F(ItemNotificationSchedulerTest, SingleItemsWithinAYear) {
  struct Case {
    const char* name;
    DateTime start;
    EventReminder reminder;
    bool scheduled;
  };
  const DateTime today = DateTime::local(2025, 3, 1);
  const Case cases[] = {
      {"in 300 days", today.addDays(300).withTime(9), before(minutes(0)), true},
      {"in 400 days", today.addDays(400).withTime(9), before(minutes(0)), false},
      {"fired already", DateTime::local(2025, 3, 1, 8, 10), before(minutes(15)), false},
      {"fires later today", DateTime::local(2025, 3, 1, 8, 10), before(minutes(5)), true},
      {"after the start", DateTime::local(2025, 2, 28, 9), after(hours(24)), true},
      {"absolute in the past", DateTime::local(2025, 3, 9), atMoment(DateTime::local(2025, 2, 1)), false},
      {"absolute without a moment", DateTime::local(2025, 3, 9), EventReminder(ReminderTrigger::absolute(std::nullopt), ReminderAction::notification), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake->scheduled.clear();
    const CalendarEvent event = eventOf(QStringLiteral("e"), c.start, {c.reminder});
    schedule(event);
    EXPECT_EQ(fake->scheduled.size(), c.scheduled ? 1 : 0);
    EXPECT_EQ(scheduler->hasSchedulableNotification(event, now()), c.scheduled);
  }
}

TEST_F(ItemNotificationSchedulerTest, SingleItemRequest) {
  CalendarEvent event = eventOf(QStringLiteral("e"), DateTime::local(2025, 3, 5, 10), {before(minutes(15), true)});
  event.location = QStringLiteral("Room 4");
  event.description = QStringLiteral("Bring slides");
  schedule(event);
  ASSERT_EQ(fake->scheduled.size(), 1);
  const NotificationRequest& r = fake->scheduled.first();
  EXPECT_EQ(r.ownerId, QStringLiteral("e"));
  EXPECT_EQ(r.title, QStringLiteral("Meet"));
  EXPECT_TRUE(r.continuous);
  EXPECT_TRUE(r.fireTime.isAtSameMomentAs(DateTime::local(2025, 3, 5, 9, 45)));
  EXPECT_EQ(r.body, q("时间: 03-05 09:45  ") + before(minutes(15)).trigger.describe(false) +
                        q(" *\n地点: Room 4\n备注: Bring slides"));

  // Next year's item shows the year; blank texts add no lines.
  CalendarEvent later = eventOf(QStringLiteral("f"), DateTime::local(2026, 1, 5, 10), {before(minutes(15))});
  later.location = QStringLiteral("  ");
  fake->scheduled.clear();
  schedule(later);
  ASSERT_EQ(fake->scheduled.size(), 1);
  EXPECT_EQ(fake->scheduled.first().body,
            q("时间: 2026-01-05 09:45  ") + before(minutes(15)).trigger.describe(false) + q(" *"));
}

TEST_F(ItemNotificationSchedulerTest, DailySeriesNextTenDaysAndTheFirst) {
  // Occurrences that start within the ten days after now (1 March 08:00),
  // the same whether the walk starts at the series' start or skips ahead.
  EventRecurrence daily(FrequencyType::daily);
  CalendarEvent series = eventOf(QStringLiteral("m"), DateTime::local(2025, 3, 3, 9), {before(minutes(10))}, daily);
  series.description = QStringLiteral("notes");
  series.location = QStringLiteral("somewhere");
  series.exDates = QList<DateTime>{DateTime::local(2025, 3, 6, 23)};  // matched by day
  schedule(series);
  EXPECT_EQ(fake->owners(), (QStringList{"m__2025-03-04", "m__2025-03-05", "m__2025-03-07", "m__2025-03-08",
                                         "m__2025-03-09", "m__2025-03-10", "m"}));
  for (const NotificationRequest& r : fake->scheduled) {
    EXPECT_EQ(r.body, QStringLiteral("notes"));  // the occurrences and the first carry only the notes
    EXPECT_EQ(r.fireTime.toLocal().hour() * 60 + r.fireTime.toLocal().minute(), 8 * 60 + 50);
  }
  EXPECT_TRUE(fake->scheduled.last().fireTime.isAtSameMomentAs(DateTime::local(2025, 3, 3, 8, 50)));
}

TEST_F(ItemNotificationSchedulerTest, SeriesFirstOccurrenceInThePastIsLeftOut) {
  EventRecurrence daily(FrequencyType::daily);
  schedule(eventOf(QStringLiteral("m"), DateTime::local(2025, 2, 20, 9), {before(minutes(10))}, daily));
  EXPECT_EQ(fake->scheduled.size(), 10);
  EXPECT_EQ(fake->scheduled.first().ownerId, QStringLiteral("m__2025-03-01"));
  EXPECT_EQ(fake->scheduled.last().ownerId, QStringLiteral("m__2025-03-10"));
}

TEST_F(ItemNotificationSchedulerTest, AbsoluteReminderOfASeriesOnce) {
  EventRecurrence daily(FrequencyType::daily);
  schedule(eventOf(QStringLiteral("m"), DateTime::local(2025, 3, 2, 9),
                   {atMoment(DateTime::local(2025, 3, 4, 7)), before(minutes(0))}, daily));
  int absolute = 0;
  for (const NotificationRequest& r : fake->scheduled)
    if (r.fireTime.isAtSameMomentAs(DateTime::local(2025, 3, 4, 7))) ++absolute;
  EXPECT_EQ(absolute, 1);
  EXPECT_EQ(fake->scheduled.size(), 1 + 9);  // 2 to 10 March at 09:00
}

TEST_F(ItemNotificationSchedulerTest, SkipFlagsRemoveHolidayOccurrences) {
  // 1 to 8 October 2025 are statutory rest days.
  clock->setMicros(DateTime::local(2025, 9, 30, 8).microsecondsSinceEpoch());
  EventRecurrence rule(FrequencyType::daily, {.skipHolidays = true});
  schedule(eventOf(QStringLiteral("m"), DateTime::local(2025, 9, 1, 9), {before(minutes(0))}, rule));
  EXPECT_EQ(fake->owners(), (QStringList{"m__2025-09-30", "m__2025-10-09"}));
}

TEST_F(ItemNotificationSchedulerTest, NothingForDisabledCalendarsOrDoneTasks) {
  engine.get<EventStorePorts>().calendars = std::make_shared<Calendars>();
  const DateTime start = DateTime::local(2025, 3, 5, 9);
  CalendarEvent off = eventOf(QStringLiteral("e"), start, {before(minutes(5))});
  off.categoryId = QStringLiteral("off");
  CalendarEvent on = off;
  on.categoryId = QStringLiteral("on");
  Task done(fieldsOf(QStringLiteral("t"), start, {before(minutes(5))}));
  done.completed = true;
  Task open(fieldsOf(QStringLiteral("u"), start, {before(minutes(5))}));
  for (const CalendarItem* item : {static_cast<const CalendarItem*>(&off), static_cast<const CalendarItem*>(&on),
                                   static_cast<const CalendarItem*>(&done), static_cast<const CalendarItem*>(&open)}) {
    schedule(*item);
  }
  EXPECT_EQ(fake->owners(), (QStringList{"e", "u"}));
  EXPECT_FALSE(scheduler->hasSchedulableNotification(off, now()));
  EXPECT_FALSE(scheduler->hasSchedulableNotification(done, now()));
  EXPECT_TRUE(scheduler->hasSchedulableNotification(open, now()));
}

TEST_F(ItemNotificationSchedulerTest, DoneTaskOccurrencesAreLeftOut) {
  CalendarItemFields f = fieldsOf(QStringLiteral("t"), DateTime::local(2025, 3, 2, 9), {before(minutes(0))});
  f.recurrence = EventRecurrence(FrequencyType::daily);
  Task task(f);
  task.doneThrough = DateTime::local(2025, 3, 4, 12);
  schedule(task);
  // Now is 1 March 08:00: the occurrences that start within ten days; 11
  // March 09:00 starts after the window.
  EXPECT_EQ(fake->owners(), (QStringList{"t__2025-03-05", "t__2025-03-06", "t__2025-03-07", "t__2025-03-08",
                                         "t__2025-03-09", "t__2025-03-10"}));
}

// Clocks of another zone across the change to summer time (New York, 9 March 2025).
TEST_F(ItemNotificationSchedulerTest, ZonedRemindersAcrossDaylightSaving) {
  struct Case {
    const char* name;
    DateTime start;  // New York wall clock
    EventReminder reminder;
    DateTime fires;  // UTC
  };
  const Case cases[] = {
      {"a day before keeps the clock", DateTime::local(2025, 3, 9, 9), before(hours(24)), DateTime::utc(2025, 3, 8, 14)},
      {"half an hour before", DateTime::local(2025, 3, 9, 9), before(minutes(30)), DateTime::utc(2025, 3, 9, 12, 30)},
      {"a day and an hour before", DateTime::local(2025, 3, 10, 9), before(hours(25)), DateTime::utc(2025, 3, 9, 12)},
      {"hours across the gap are elapsed", DateTime::local(2025, 3, 9, 4), before(hours(3)), DateTime::utc(2025, 3, 9, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalendarEvent event = eventOf(QStringLiteral("e"), c.start, {c.reminder});
    event.startTimezone = QStringLiteral("America/New_York");
    const auto fire = scheduler->reminderNotifyTime(event, c.reminder, *event.start, event.end);
    ASSERT_TRUE(fire);
    EXPECT_TRUE(fire->isAtSameMomentAs(c.fires)) << fire->toUtc().toIso8601().toStdString();
  }
}

// All-day dates are read in the engine's local zone, here New York.
TEST_F(ItemNotificationSchedulerTest, AllDayRemindersOnADaylightSavingDay) {
  engine.get<TimeZoneHelper>().setLocalZone(Utils::databaseTimezone(QStringLiteral("America/New_York")));
  CalendarItemFields f = fieldsOf(QStringLiteral("d"), DateTime::local(2025, 3, 9), {});
  f.allDay = true;
  CalendarEvent day{CalendarEventFields{f}};
  struct Case {
    EventReminder reminder;
    DateTime fires;
  };
  const Case cases[] = {
      {after(hours(9)), DateTime::utc(2025, 3, 9, 13)},    // 09:00 EDT on the day
      {before(hours(15)), DateTime::utc(2025, 3, 8, 14)},  // 09:00 EST the day before
      {before(hours(0)), DateTime::utc(2025, 3, 9, 5)},    // midnight EST
  };
  for (const Case& c : cases) {
    const auto fire = scheduler->reminderNotifyTime(day, c.reminder, *day.start, day.end);
    ASSERT_TRUE(fire);
    EXPECT_TRUE(fire->isAtSameMomentAs(c.fires)) << fire->toUtc().toIso8601().toStdString();
  }
  // The request shows the local clock.
  day.reminders = QList<EventReminder>{after(hours(9))};
  schedule(day);
  ASSERT_EQ(fake->scheduled.size(), 1);
  EXPECT_TRUE(fake->scheduled.first().body.startsWith(q("时间: 03-09 09:00  ")));
}

TEST_F(ItemNotificationSchedulerTest, RunsForOneItemDoNotInterleave) {
  fake->answerLater = true;
  const CalendarEvent event =
      eventOf(QStringLiteral("e"), DateTime::local(2025, 3, 5, 9), {before(minutes(5)), before(minutes(10))});
  int done = 0;
  scheduler->createNotification(event, true, [&] { ++done; });
  scheduler->createNotification(event, true, [&] { ++done; });
  scheduler->cancelNotifications(QStringLiteral("e"), [&] { ++done; });
  ASSERT_TRUE(waitUntil([&] { return done == 3; }));
  EXPECT_EQ(fake->calls, (QStringList{"cancel e", "schedule e", "schedule e", "cancel e", "schedule e", "schedule e",
                                      "cancel e"}));
}

TEST_F(ItemNotificationSchedulerTest, WithoutResetNothingIsCancelled) {
  schedule(eventOf(QStringLiteral("e"), DateTime::local(2025, 3, 5, 9), {before(minutes(5))}), false);
  EXPECT_EQ(fake->calls, (QStringList{"schedule e"}));
}

TEST_F(ItemNotificationSchedulerTest, SignOutStopsARun) {
  EventRecurrence daily(FrequencyType::daily);
  const CalendarEvent series = eventOf(QStringLiteral("m"), DateTime::local(2025, 3, 2, 9), {before(minutes(0))}, daily);
  fake->afterSchedule = [this] { fake->signingOut = true; };
  schedule(series);
  EXPECT_EQ(fake->scheduled.size(), 1);

  // A rebuild that starts while the reset runs stops the run before any request.
  fake->signingOut = false;
  fake->afterSchedule = {};
  fake->calls.clear();
  fake->answerLater = true;
  bool done = false;
  scheduler->createNotification(series, true, [&] { done = true; });
  ++fake->generation;
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(fake->calls, (QStringList{"cancel m"}));

  // A stale generation at the call does nothing at all.
  fake->calls.clear();
  fake->signingOut = true;
  done = false;
  scheduler->createNotification(series, true, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_TRUE(fake->calls.isEmpty());
}

TEST_F(ItemNotificationSchedulerTest, IterationLimitEndsTheRun) {
  // A counted walk always begins at the start: thirty years of days is too many.
  EventRecurrence rule(FrequencyType::daily, {.count = 20000});
  const CalendarEvent series =
      eventOf(QStringLiteral("m"), DateTime::local(1995, 3, 1, 9), {before(minutes(0))}, rule);
  const auto plan = scheduler->plan(series, now());
  ASSERT_TRUE(plan.error);
  EXPECT_TRUE(plan.requests.isEmpty());
  schedule(series);  // completes, having handed over nothing
  EXPECT_EQ(fake->calls, (QStringList{"cancel m"}));
  EXPECT_TRUE(scheduler->hasSchedulableNotification(series, now()));
}

TEST_F(ItemNotificationSchedulerTest, BatchCancelQueuesBehindTheMasters) {
  fake->answerLater = true;
  const CalendarEvent event = eventOf(QStringLiteral("a"), DateTime::local(2025, 3, 5, 9), {before(minutes(5))});
  bool scheduled = false;
  bool cancelled = false;
  scheduler->createNotification(event, false, [&] { scheduled = true; });
  scheduler->cancelNotificationBatch({QStringLiteral("a__2025-03-01"), QStringLiteral("a"), QStringLiteral("b"),
                                      QStringLiteral("a")},
                                     [&] { cancelled = true; });
  ASSERT_TRUE(waitUntil([&] { return cancelled; }));
  EXPECT_TRUE(scheduled);
  EXPECT_EQ(fake->calls, (QStringList{"schedule a", "cancel a__2025-03-01,a,b"}));
}

}  // namespace

namespace {

// An anniversary from 10 March 2025 with a 100-day milestone on 18 June.
CalendarEvent anniversaryOf(bool enabled, bool annual) {
  CalendarEvent event = eventOf(QStringLiteral("a"), DateTime::local(2025, 3, 10, 9), {before(minutes(0))});
  AnniversarySettings settings;
  settings.enabled = enabled;
  settings.annual = annual;
  settings.reminder = 2;
  settings.nodes = {AnniversaryNode{100, QStringLiteral("百日")}};
  SpecialEventData data(SpecialEventType::anniversary);
  data.anniversary = settings.toJson();
  event.specialData = data;
  return event;
}

TEST_F(ItemNotificationSchedulerTest, AnniversaryMilestonesFirst) {
  struct Case {
    const char* name;
    bool enabled, annual;
    QStringList owners;
    bool schedulable;
  };
  const QString milestone = QStringLiteral("a__2025-06-18__milestone_100");
  const Case cases[] = {
      {"milestones and the yearly day", true, true, {milestone, milestone, QStringLiteral("a")}, true},
      {"milestones only", true, false, {milestone, milestone}, true},
      {"no milestones", false, true, {QStringLiteral("a")}, true},
      {"nothing", false, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake->scheduled.clear();
    const CalendarEvent event = anniversaryOf(c.enabled, c.annual);
    schedule(event);
    EXPECT_EQ(fake->owners(), c.owners);
    EXPECT_EQ(scheduler->hasSchedulableNotification(event, now()), c.schedulable);
  }
  // The milestone's reminders: 09:00 on the day, then 09:00 the day before.
  fake->scheduled.clear();
  schedule(anniversaryOf(true, false));
  ASSERT_EQ(fake->scheduled.size(), 2);
  EXPECT_TRUE(fake->scheduled[0].fireTime.isAtSameMomentAs(DateTime::local(2025, 6, 18, 9)));
  EXPECT_TRUE(fake->scheduled[1].fireTime.isAtSameMomentAs(DateTime::local(2025, 6, 17, 9)));
  EXPECT_TRUE(fake->scheduled[0].title.startsWith(QStringLiteral("Meet · 百日")));
}

}  // namespace
