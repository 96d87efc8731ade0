#include "reminders/notifications/item_notification_scheduler.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/item_zones.h"
#include "reminders/notifications/reminder_operation_queue.h"
#include "engine/engine.h"
#include "utils/log.h"
#include "time/time_zone_helper.h"
#include "utils/digits.h"

#include <QSet>

namespace {

constexpr qint64 kSchedulerDayMicros = 86'400'000'000LL;


QString scheduledMasterIdOf(const QString& id) { return id.section(QStringLiteral("__"), 0, 0); }

}  // namespace

struct ItemNotificationScheduler::Context {
  DateTime now;       // instant
  DateTime nowLocal;  // wall clock of the engine's local zone
  DateTime horizon;   // instant, a year of calendar days after now
  TimeZoneRulesPtr localZone;
  WorkStateLookup workState;

  // The instant of a wall clock of the engine's local zone.
  [[nodiscard]] DateTime instantOfLocal(const DateTime& wall) const {
    if (wall.isUtc() || !localZone) return wall.toUtc();
    return wall.wallClockToUtc(*localZone).value_or(wall.toUtc());
  }
  [[nodiscard]] DateTime localWall(const DateTime& instant) const {
    return localZone ? instant.toWallClockIn(*localZone) : instant.toLocal();
  }
};

ItemNotificationScheduler::ItemNotificationScheduler(Engine& engine,
                                                     std::shared_ptr<NotificationManagerPort> notifications)
    : _engine(engine),
      _notifications(std::move(notifications)),
      _categoryDefaults([&engine](const QString& categoryId) {
        return calendarRegistry(engine).calendarDefaultReminders(categoryId);
      }),
      _queue(engine.get<ReminderOperationQueue>()) {}

ItemNotificationScheduler::Context ItemNotificationScheduler::context(const DateTime& now) const {
  Context ctx;
  ctx.now = now.toUtc();
  ctx.localZone = _engine.get<TimeZoneHelper>().localZone();
  ctx.nowLocal = ctx.localWall(ctx.now);
  ctx.horizon = ctx.instantOfLocal(ctx.nowLocal.addDays(horizonDays));
  CalendarManager& calendar = _engine.get<CalendarManager>();
  ctx.workState = [&calendar](int y, int m, int d) { return calendar.getWorkState(y, m, d); };
  return ctx;
}

std::optional<DateTime> ItemNotificationScheduler::reminderNotifyTime(const CalendarItem& item,
                                                                      const EventReminder& reminder,
                                                                      const DateTime& start,
                                                                      const std::optional<DateTime>& end) const {
  return fireTime(item, reminder, start, end, context(DateTime::now(_engine.clock())));
}

std::optional<DateTime> ItemNotificationScheduler::fireTime(const CalendarItem& item, const EventReminder& reminder,
                                                            const DateTime& start, const std::optional<DateTime>& end,
                                                            const Context& ctx) const {
  const ReminderTrigger& trigger = reminder.trigger;
  if (trigger.type == ReminderTriggerType::absoluteTime) {
    if (!trigger.absoluteTime) return std::nullopt;
    return ctx.instantOfLocal(*trigger.absoluteTime);
  }
  const bool fromEnd = trigger.type == ReminderTriggerType::beforeEnd;
  if (fromEnd && !end) return std::nullopt;
  const DateTime& base = fromEnd ? *end : start;
  const qint64 offset = trigger.type == ReminderTriggerType::afterStart ? trigger.offset.count() : -trigger.offset.count();
  if (item.allDay || item.isLunar()) {
    // Dates and clocks as stored: "09:00 on the day" stays 09:00 on a
    // daylight-saving day.
    const DateTime wall = base.isUtc() ? ctx.localWall(base) : base;
    return ctx.instantOfLocal(DateTime::fromWallMicros(wall.wallMicros() + offset));
  }
  // Whole days of the offset move the clock by calendar days in the item's
  // zone ("a day before" keeps the time of day across a daylight-saving
  // change); the rest is elapsed time.
  const qint64 days = offset / kSchedulerDayMicros;
  const Duration rest(offset - days * kSchedulerDayMicros);
  const std::optional<QString> zone = fromEnd ? item.effectiveEndTimezone() : std::optional<QString>(item.startTimezone);
  if (!zone || zone->isEmpty()) {
    const DateTime wall = base.isUtc() ? ctx.localWall(base) : base;
    return ctx.instantOfLocal(wall.addDays(days)).add(rest);
  }
  const std::optional<QString> definition =
      fromEnd ? item.effectiveEndTimezoneDefinition() : std::optional<QString>(item.startTimezoneDefinition);
  const DateTime wall = itemzones::wallClock(base, zone, definition).addDays(days);
  return itemzones::toUtc(wall, zone, definition).toUtc().add(rest);
}

std::optional<QList<EventReminder>> ItemNotificationScheduler::activeReminders(const CalendarItem& item) const {
  const auto* event = dynamic_cast<const CalendarEvent*>(&item);
  auto list = event ? event->notificationRemindersWith(_categoryDefaults) : item.notificationReminders();
  if (!list || list->isEmpty()) return std::nullopt;
  if (event) {
    // An event of a hidden calendar does not remind.
    const auto category = calendarCategoryInfo(_engine, item.categoryId);
    if (category && !category->isEnabled) return std::nullopt;
  }
  if (item.isItemCompleted()) return std::nullopt;
  return list;
}

ItemNotificationScheduler::Plan ItemNotificationScheduler::plan(const CalendarItem& item, const DateTime& now) const {
  Plan out;
  planInto(item, context(now), out);
  return out;
}

void ItemNotificationScheduler::planInto(const CalendarItem& item, const Context& ctx, Plan& out) const {
  // An anniversary's milestones come first, each as an item of its own; the
  // anniversary itself may be switched off for its yearly repeat.
  if (const auto* event = dynamic_cast<const CalendarEvent*>(&item)) {
    for (const CalendarEvent& milestone : event->anniversaryMilestones(ctx.now)) planInto(milestone, ctx, out);
    if (!event->annualAnniversaryEnabled()) return;
  }
  const auto reminders = activeReminders(item);
  if (!reminders) return;

  // A single item's body: when it fires and which reminder it is, then the place and the
  // notes when it has them. Occurrences of a series carry only their notes.
  auto singleBodyOf = [&](const DateTime& fire, const EventReminder& reminder) {
    const DateTime shown = ctx.localWall(fire);
    const QString monthDayTime = Utils::twoDigits(shown.month()) + u'-' + Utils::twoDigits(shown.day()) + u' ' +
                                 Utils::twoDigits(shown.hour()) + u':' + Utils::twoDigits(shown.minute());
    const bool thisYear = item.start->year() == ctx.nowLocal.year();
    const QString when = thisYear ? monthDayTime : QString::number(shown.year()) + u'-' + monthDayTime;
    QStringList body{QStringLiteral("时间: ") + when + QStringLiteral("  ") + reminder.trigger.describe(item.allDay) +
                     QStringLiteral(" *")};
    if (item.location && !item.location->trimmed().isEmpty()) body << QStringLiteral("地点: ") + *item.location;
    if (item.description && !item.description->trimmed().isEmpty())
      body << QStringLiteral("备注: ") + *item.description;
    return body.join(u'\n');
  };

  if (!item.recurrence || !item.start) {
    if (!item.start) return;
    for (const EventReminder& reminder : *reminders) {
      const auto fire = fireTime(item, reminder, *item.start, item.end, ctx);
      if (!fire || !fire->isAfter(ctx.now) || !fire->isBefore(ctx.horizon)) continue;
      out.requests << NotificationRequest{singleBodyOf(*fire, reminder), item.id, *fire,
                                          item.getDynamicTitle(item.start->year()), reminder.continuous};
    }
    return;
  }

  auto excluded = [&](const DateTime& date) {
    if (!item.matchesRecurrenceDateFilter(date, true, ctx.workState)) return true;
    if (item.exDates) {
      for (const DateTime& ex : *item.exDates)
        if (isSameDay(ex, date)) return true;
    }
    return false;
  };
  // An absolute reminder is the same moment for every occurrence: once only.
  QSet<qint64> absoluteHandedOver;
  auto handOverFor = [&](const CalendarItem& copy, const DateTime& occurrence, int titleYear, bool withinHorizon) {
    const auto* event = dynamic_cast<const CalendarEvent*>(&copy);
    const auto list = event ? event->notificationRemindersWith(_categoryDefaults) : copy.notificationReminders();
    for (const EventReminder& reminder : list.value_or(QList<EventReminder>())) {
      const auto fire = fireTime(item, reminder, occurrence, copy.end, ctx);
      if (!fire) continue;
      const bool absolute = reminder.trigger.type == ReminderTriggerType::absoluteTime;
      if (absolute && absoluteHandedOver.contains(fire->millisecondsSinceEpoch())) continue;
      if (!fire->isAfter(ctx.now)) continue;
      if (withinHorizon && !fire->isBefore(ctx.horizon)) continue;
      if (absolute) absoluteHandedOver.insert(fire->millisecondsSinceEpoch());
      out.requests << NotificationRequest{copy.description.value_or(QString()), copy.id, *fire,
                                          copy.getDynamicTitle(titleYear), reminder.continuous};
    }
  };

  QList<DateTime> occurrences;
  try {
    occurrences = item.generateAllOccurrences(ctx.nowLocal.addDays(seriesWindowDays), ctx.nowLocal, ctx.workState);
  } catch (const RecurrenceLimitError& e) {
    out.error = QString::fromUtf8(e.what());
    return;
  }
  for (const DateTime& occurrence : occurrences) {
    if (excluded(occurrence) || item.isCompletedInstance(occurrence)) continue;
    OccurrenceChanges changes;
    changes.id = item.getEventInstanceId(occurrence);
    changes.start = occurrence;
    changes.end = item.endForOccurrence(occurrence);
    changes.startTimezone = QString();
    changes.endTimezone = QString();
    const auto copy = item.copyItemWith(changes);
    handOverFor(*copy, occurrence, occurrence.year(), false);
  }
  const DateTime& first = *item.start;
  if (excluded(first) || item.isCompletedInstance(first)) return;
  handOverFor(item, first, first.year(), true);
}

bool ItemNotificationScheduler::hasSchedulableNotification(const CalendarItem& item, const DateTime& now) const {
  return hasSchedulable(item, context(now));
}

bool ItemNotificationScheduler::hasSchedulable(const CalendarItem& item, const Context& ctx) const {
  if (const auto* event = dynamic_cast<const CalendarEvent*>(&item)) {
    for (const CalendarEvent& milestone : event->anniversaryMilestones(ctx.now))
      if (hasSchedulable(milestone, ctx)) return true;
    if (!event->annualAnniversaryEnabled()) return false;
  }
  const auto reminders = activeReminders(item);
  if (!reminders) return false;
  if (item.recurrence) return true;  // a series is taken to have a future occurrence
  if (!item.start) return false;
  for (const EventReminder& reminder : *reminders) {
    const auto fire = fireTime(item, reminder, *item.start, item.end, ctx);
    if (fire && fire->isAfter(ctx.now) && fire->isBefore(ctx.horizon)) return true;
  }
  return false;
}

void ItemNotificationScheduler::createNotification(const CalendarItem& item, bool resetExisting, Done done) {
  const int generation = _notifications->scheduleGeneration();
  if (!_notifications->canSchedule(generation)) {
    if (done) done();
    return;
  }
  // The item as it is now; the caller may change or drop its own.
  std::shared_ptr<const CalendarItem> snapshot = item.copyItemWith({});
  std::weak_ptr<ItemNotificationScheduler> weak = weak_from_this();
  _queue.run(
      item.id,
      [weak, snapshot, generation, resetExisting](ReminderOperationQueue::Finished finished) {
        auto self = weak.lock();
        if (!self || !self->_notifications->canSchedule(generation)) return finished();
        auto schedule = [weak, snapshot, generation, finished] {
          auto self = weak.lock();
          if (!self || !self->_notifications->canSchedule(generation)) return finished();
          Plan plan = self->plan(*snapshot, DateTime::now(self->_engine.clock()));
          if (plan.error) {
            logLine(QStringLiteral("createNotification failed for ") + snapshot->id + QStringLiteral(": ") +
                    *plan.error);
          }
          self->handOver(std::move(plan.requests), 0, generation, finished);
        };
        if (resetExisting) self->_notifications->cancelNotificationsForEvent(snapshot->id, schedule);
        else schedule();
      },
      std::move(done));
}

void ItemNotificationScheduler::handOver(QList<NotificationRequest> requests, int index, int generation, Done done) {
  if (index >= requests.size() || !_notifications->canSchedule(generation)) {
    done();
    return;
  }
  const NotificationRequest request = requests.at(index);
  std::weak_ptr<ItemNotificationScheduler> weak = weak_from_this();
  _notifications->scheduleNotification(
      request, [weak, requests = std::move(requests), index, generation, done = std::move(done)]() mutable {
        auto self = weak.lock();
        if (!self) return done();
        self->handOver(std::move(requests), index + 1, generation, std::move(done));
      });
}

void ItemNotificationScheduler::cancelNotifications(const QString& itemId, Done done) {
  auto notifications = _notifications;
  _queue.run(
      itemId,
      [notifications, itemId](ReminderOperationQueue::Finished finished) {
        notifications->cancelNotificationsForEvent(itemId, std::move(finished));
      },
      std::move(done));
}

void ItemNotificationScheduler::cancelNotificationBatch(const QStringList& itemIds, Done done) {
  QStringList ids = itemIds;
  ids.removeDuplicates();
  QStringList keys;
  for (const QString& id : std::as_const(ids)) keys << scheduledMasterIdOf(id);
  keys.removeDuplicates();
  auto notifications = _notifications;
  _queue.runBatch(
      keys,
      [notifications, ids](ReminderOperationQueue::Finished finished) {
        notifications->cancelNotificationsForEvents(ids, std::move(finished));
      },
      std::move(done));
}
