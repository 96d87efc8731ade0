#include "accounts/desktop/system_calendar_pull.h"

#include "accounts/desktop/system_calendar_import.h"
#include "calendar/event/account_category_list_notifier.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "accounts/external_calendar_pull.h"
#include "calendar/event/item_zones.h"
#include "accounts/desktop/system_calendar_exclusions.h"
#include "accounts/desktop/system_calendar_sync_worker.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "net/coro.h"
#include "utils/log.h"
#include "time/time_zone_database.h"
#include "time/time_zone_helper.h"

#include <QPointer>
#include <QSet>

namespace system_pull_detail {

QString trimmedId(const Json& record, const char* key) { return json::getString(record, key).trimmed(); }

bool repeats(const Json& device) {
  const auto it = device.find("recurrenceRule");
  return it != device.end() && it->is_object();
}

std::optional<qint64> startOf(const Json& device) { return json::optInt(device, "eventStartDate"); }

Weekday weekdayOfIso(const Json& v) {
  const qint64 n = v.is_number() ? qint64(v.get<double>()) : 0;
  return n >= 1 && n <= 7 ? weekdayFromIso(int(n)) : Weekday::mo;
}

// A set position over several weekdays ("the last weekday of the month":
// BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1) is no N-th weekday the fields can hold:
// the rule is kept as the desktop states it, its dates expanded from it.
std::optional<EventRecurrence> keptSetPositionRule(const Json& r, FrequencyType frequency, const Json& byDay,
                                                   const DateTime& start, bool allDay, const QString& zone) {
  const Json positions = r.value("bySetPositions", Json::array());
  if ((frequency != FrequencyType::monthly && frequency != FrequencyType::yearly) || !positions.is_array() ||
      positions.empty() || !byDay.is_array() || byDay.size() < 2 || !r.value("byMonthDays", Json::array()).empty())
    return std::nullopt;
  QStringList days, setPositions;
  for (const Json& e : byDay) {
    if (e.is_object() && e.contains("occurrence") && !e["occurrence"].is_null()) return std::nullopt;
    days << WeekdayIcs::icsCode(weekdayOfIso(e.is_object() ? e.value("day", Json(1)) : e));
  }
  for (const Json& p : positions)
    if (p.is_number_integer()) setPositions << QString::number(p.get<int>());
  if (setPositions.isEmpty()) return std::nullopt;
  QStringList parts{QStringLiteral("FREQ=") +
                    (frequency == FrequencyType::yearly ? QStringLiteral("YEARLY") : QStringLiteral("MONTHLY"))};
  if (const qint64 interval = json::optInt(r, "interval").value_or(1); interval > 1)
    parts << QStringLiteral("INTERVAL=") + QString::number(interval);
  parts << QStringLiteral("BYDAY=") + days.join(u',') << QStringLiteral("BYSETPOS=") + setPositions.join(u',');
  QStringList months;
  for (const Json& m : r.value("byMonths", Json::array()))
    if (m.is_number_integer() && m.get<int>() >= 1 && m.get<int>() <= 12) months << QString::number(m.get<int>());
  if (!months.isEmpty()) parts << QStringLiteral("BYMONTH=") + months.join(u',');
  if (const qint64 ws = json::optInt(r, "weekStart").value_or(1); ws >= 2 && ws <= 7)
    parts << QStringLiteral("WKST=") + WeekdayIcs::icsCode(weekdayFromIso(int(ws)));
  if (const auto count = json::optInt(r, "count")) parts << QStringLiteral("COUNT=") + QString::number(*count);
  if (const auto until = json::optString(r, "until"))
    if (const auto at = DateTime::parseIso8601(*until))
      parts << QStringLiteral("UNTIL=") + at->toUtc().toIso8601().left(19).remove(u'-').remove(u':') + u'Z';
  IcsRuleSource source;
  source.rrule = parts.join(u';');
  source.start = start;
  source.allDay = allDay;
  if (!zone.isEmpty()) source.zone = zone;
  return EventRecurrence::fromIcsRule(source).rule;
}

std::optional<EventRecurrence> recurrenceOf(const Json& device, const std::optional<DateTime>& start, bool allDay,
                                            const QString& zone) {
  if (!repeats(device)) return std::nullopt;
  const Json& r = device["recurrenceRule"];
  const qint64 f = json::optInt(r, "frequency").value_or(0);
  const FrequencyType frequency = f == 3 ? FrequencyType::yearly : f == 2 ? FrequencyType::monthly
                                  : f == 1 ? FrequencyType::weekly : FrequencyType::daily;
  const Json byDay = r.value("byWeekDays", Json::array());
  if (start)
    if (auto kept = keptSetPositionRule(r, frequency, byDay, *start, allDay, zone)) return kept;
  EventRecurrence::Options o;
  o.interval = int(json::optInt(r, "interval").value_or(1));
  const auto dayOf = [](const Json& entry) { return weekdayOfIso(entry.is_object() ? entry.value("day", Json(1)) : entry); };
  const qint64 ws = json::optInt(r, "weekStart").value_or(1);
  o.weekStart = ws >= 2 && ws <= 7 ? weekdayFromIso(int(ws)) : Weekday::mo;
  QList<int> monthDays;
  for (const Json& d : r.value("byMonthDays", Json::array()))
    if (d.is_number_integer()) monthDays << d.get<int>();
  if (!monthDays.isEmpty()) {
    QList<int> valid;
    for (int d : monthDays)
      if ((d >= 1 && d <= 31) || (d <= -1 && d >= -31)) valid << d;
    if (!valid.isEmpty()) o.monthlyType = MonthlyDay::multiple(valid);
  } else if ((frequency == FrequencyType::monthly || frequency == FrequencyType::yearly) && byDay.is_array() &&
             !byDay.empty()) {
    const Json* chosen = &byDay[0];
    for (const Json& e : byDay)
      if (e.is_object() && e.contains("occurrence") && e["occurrence"].is_number()) {
        chosen = &e;
        break;
      }
    std::optional<int> number;
    if (chosen->is_object() && chosen->contains("occurrence") && (*chosen)["occurrence"].is_number())
      number = (*chosen)["occurrence"].get<int>();
    else if (const Json positions = r.value("bySetPositions", Json::array()); positions.is_array() && !positions.empty() &&
                                                                            positions[0].is_number())
      number = positions[0].get<int>();
    if (number) o.monthlyType = MonthlyWeekday{*number, dayOf(*chosen)};
  }
  // On the N-th weekday the weekday belongs to the monthly type: a weekday
  // list beside it would also mean every such weekday of the month.
  const bool positional = o.monthlyType && std::holds_alternative<MonthlyWeekday>(*o.monthlyType);
  if (byDay.is_array() && !byDay.empty() && !positional) {
    QList<Weekday> days;
    for (const Json& e : byDay) days << dayOf(e);
    o.byWeekdays = days;
  }
  QList<Month> months;
  for (const Json& m : r.value("byMonths", Json::array()))
    if (m.is_number_integer() && m.get<int>() >= 1 && m.get<int>() <= 12) months << Month(m.get<int>() - 1);
  if (!months.isEmpty()) o.byMonths = months;
  if (const auto until = json::optString(r, "until")) o.until = DateTime::parseIso8601(*until);
  if (const auto count = json::optInt(r, "count")) o.count = int(*count);
  return EventRecurrence(frequency, o);
}

// A device time as the app keeps it: a date for all-day events, else the wall
// clock of its zone (the device's clock when it names none).
std::optional<DateTime> timeOf(const Json& device, const char* msKey, const QString& zone, bool allDay) {
  const auto ms = json::optInt(device, msKey);
  if (!ms) return std::nullopt;
  const DateTime instant = DateTime::fromMillis(*ms, DateTimeKind::utc);
  if (allDay) {
    const DateTime local = instant.toLocal();
    return DateTime::local(local.year(), local.month(), local.day());
  }
  if (!zone.isEmpty() && TimeZoneDatabase::instance().find(zone)) return itemzones::wallClock(instant, zone);
  return instant.toLocal();
}

}  // namespace system_pull_detail

using system_pull_detail::recurrenceOf;
using system_pull_detail::repeats;
using system_pull_detail::startOf;
using system_pull_detail::timeOf;
using system_pull_detail::trimmedId;

EventReminder _deviceReminderTriggerFromMinutes(std::optional<qint64> minutes) {
  const qint64 m = minutes.value_or(0);
  const ReminderTrigger trigger = m >= 0 ? ReminderTrigger::relative(Duration(m * 60'000'000), ReminderTriggerType::beforeStart)
                                         : ReminderTrigger::relative(Duration(-m * 60'000'000), ReminderTriggerType::afterStart);
  return EventReminder(trigger, ReminderAction::notification);
}

CalendarEvent convertSystemDeviceEventToCalendarEvent(const QString& categoryId, quint32 color, const Json& device,
                                                      const CalendarEvent* previousEvent,
                                                      const std::optional<QList<DateTime>>& systemExDates) {
  const bool allDay = json::optBool(device, "eventAllDay").value_or(false);
  const QString startZone = json::getString(device, "eventStartTimeZone").trimmed();
  const QString endZone = json::getString(device, "eventEndTimeZone").trimmed();
  const std::optional<DateTime> start = timeOf(device, "eventStartDate", startZone, allDay);
  const std::optional<DateTime> end = timeOf(device, "eventEndDate", endZone.isEmpty() ? startZone : endZone, allDay);
  QList<EventReminder> reminders;
  for (const Json& r : device.value("reminders", Json::array()))
    if (r.is_object()) reminders << _deviceReminderTriggerFromMinutes(json::optInt(r, "minutes"));
  CalendarEventFields f;
  if (previousEvent) {
    // An update keeps the stored event's identity and what the desktop does not hold.
    const CalendarEvent& p = *previousEvent;
    f.id = p.id;
    f.star = p.star;
    if (p.specialData) f.specialData = *p.specialData;
    f.createdAt = p.createdAt;
    f.updatedAt = p.updatedAt;
    f.syncStatus = p.syncStatus;
    f.syncRetryCount = p.syncRetryCount;
    f.icsUid = p.icsUid();
    f.etag = p.etag();
    f.hasLocalReminderOverride = p.hasLocalReminderOverride();
    if (p.exDates) f.exDates = *p.exDates;
    if (p.startTimezone && *p.startTimezone == startZone && p.startTimezoneDefinition)
      f.startTimezoneDefinition = *p.startTimezoneDefinition;
    if (p.endTimezone && *p.endTimezone == endZone && p.endTimezoneDefinition)
      f.endTimezoneDefinition = *p.endTimezoneDefinition;
  }
  f.categoryId = categoryId;
  f.remoteId = json::getString(device, "eventId");
  f.title = json::getString(device, "eventTitle");
  f.description = json::optString(device, "eventDescription");
  f.location = json::optString(device, "eventLocation");
  f.start = start;
  f.startTimezone = start && !startZone.isEmpty() && !allDay ? std::optional<QString>(startZone) : std::nullopt;
  f.end = end;
  f.endTimezone = end && !endZone.isEmpty() && !allDay ? std::optional<QString>(endZone) : std::nullopt;
  f.allDay = allDay;
  f.color = color;
  if (systemExDates) {
    if (systemExDates->isEmpty()) f.exDates = std::nullopt;
    else f.exDates = *systemExDates;
  }
  f.recurrence = recurrenceOf(device, start, allDay, startZone);
  f.reminders = reminders;
  return CalendarEvent(std::move(f));
}

SystemDeviceIndex SystemCalendarPull::_indexSystemDeviceEvents(const Json& events) {
  SystemDeviceIndex index;
  if (!events.is_array()) return index;
  for (const Json& e : events) {
    const QString id = trimmedId(e, "eventId");
    if (id.isEmpty()) continue;
    const auto held = index.byId.constFind(id);
    if (held == index.byId.constEnd()) {
      index.take(id, e);
      continue;
    }
    const bool heldRepeats = repeats(*held), incomingRepeats = repeats(e);
    if (!incomingRepeats) continue;  // a single event never replaces anything
    if (!heldRepeats) {
      index.take(id, e);
      continue;
    }
    const auto heldStart = startOf(*held), incomingStart = startOf(e);
    if (incomingStart && (!heldStart || *incomingStart < *heldStart)) index.take(id, e);
  }
  return index;
}

bool SystemCalendarPull::_shouldTrackForAutomaticSystemSync(const CalendarEvent& event,
                                                            const std::optional<DateTime>& windowStart,
                                                            const std::optional<DateTime>& windowEnd) {
  if (event.remoteId.trimmed().isEmpty()) return false;
  if (event.recurrence || !windowStart || !windowEnd) return true;
  if (!event.start) return false;
  const DateTime last = event.end ? *event.end : *event.start;
  return !last.isBefore(*windowStart) && !event.start->isAfter(*windowEnd);
}

bool SystemCalendarPull::_canDeleteInAutomaticSystemSync(const CalendarEvent& event,
                                                         const std::optional<DateTime>& windowStart,
                                                         const std::optional<DateTime>& windowEnd) {
  return !event.recurrence && _shouldTrackForAutomaticSystemSync(event, windowStart, windowEnd);
}

QCoro::Task<bool> SystemCalendarPull::handleDeviceCalendarListEvent(Engine& engine, EventManager& eventsIn,
                                                                   const CalendarCategory& categoryIn,
                                                                   const CalendarAccount& accountIn,
                                                                   SystemCalendarRefreshMode mode,
                                                                   std::function<bool()> shouldAbort) {
  const CalendarCategory category = categoryIn;
  const CalendarAccount account = accountIn;
  QPointer<EventManager> events(&eventsIn);
  auto& manager = engine.get<SystemCalendarManager>();
  const bool automatic = mode == SystemCalendarRefreshMode::automatic;
  const auto check = [&engine, &category, &account, &shouldAbort, &events] {
    return !events || ExternalCalendarPull::_shouldAbortExternalEventApply(engine, category, account, false, shouldAbort);
  };
  if (check()) co_return false;
  logLine(QStringLiteral("SystemCalendarManager.fetchSystemEvents id: ") + category.id);
  QCoro::Task<SystemCalendarManager::EventsRead> reading = manager.fetchSystemEvents(category.id, mode);
  const SystemCalendarManager::EventsRead read = co_await reading;
  // A failed read is no empty calendar: nothing is applied, above all no deletion.
  if (!read.ok) co_return false;
  if (check()) co_return false;
  SystemDeviceIndex index = _indexSystemDeviceEvents(read.events);
  QList<EventPtr> local = events->getEventsByCategoryId(category.id);
  // (No structured binding: GCC 12 mishandles them in coroutines.)
  const std::pair<DateTime, DateTime> window = manager.buildRetrieveEventsParams(mode);
  const DateTime windowStart = window.first, windowEnd = window.second;
  if (automatic) {
    QList<EventPtr> tracked;
    for (const EventPtr& e : std::as_const(local))
      if (_shouldTrackForAutomaticSystemSync(*e, windowStart, windowEnd)) tracked << e;
    local = tracked;
    QStringList missing;
    for (const EventPtr& e : std::as_const(local)) {
      const QString remote = e->remoteId.trimmed();
      if (remote.isEmpty()) continue;
      const auto held = index.byId.constFind(remote);
      if (held == index.byId.constEnd() || (e->recurrence && !repeats(*held))) missing << remote;
    }
    if (!missing.isEmpty()) {
      QCoro::Task<SystemCalendarManager::EventsRead> byIds = manager.fetchSystemEventsByIds(category.id, missing);
      const SystemCalendarManager::EventsRead fetched = co_await byIds;
      if (!fetched.ok) co_return false;
      if (check()) co_return false;
      const SystemDeviceIndex more = _indexSystemDeviceEvents(fetched.events);
      for (const QString& id : more.order) {
        const auto held = index.byId.constFind(id);
        if (held == index.byId.constEnd() || (!repeats(*held) && repeats(more.byId[id]))) index.take(id, more.byId[id]);
      }
    }
  }
  Json indexed = Json::array();
  for (const QString& id : std::as_const(index.order)) indexed.push_back(index.byId[id]);
  const Json records = SystemCalendarManager::fetchSystemExclusions(category.id, indexed);
  if (check()) co_return false;
  QHash<QString, QList<DateTime>> exclusions;
  Json deviceExDates = Json::object();
  const QString localZone = engine.get<TimeZoneHelper>().getLocalTimezone();
  for (const QString& id : std::as_const(index.order)) {
    const auto it = records.find(json::toStd(id));
    if (it == records.end()) continue;
    QString zone = json::getString(index.byId[id], "eventStartTimeZone").trimmed();
    TimeZoneRulesPtr rules = zone.isEmpty() ? nullptr : TimeZoneDatabase::instance().find(zone);
    if (!rules) rules = TimeZoneDatabase::instance().find(localZone);
    if (!rules) rules = TimeZoneDatabase::deviceZoneRules();
    const auto days = parseSystemCalendarExclusions(*it, *rules);
    if (!days) {
      logLine(QStringLiteral("[SystemCalendar] 排除日期无法读取: ") + id);
      co_return false;
    }
    exclusions.insert(id, *days);
    Json texts = Json::array();
    for (const DateTime& d : *days) texts.push_back(d.toIso8601());
    deviceExDates[json::toStd(id)] = texts;
  }
  Json message = Json::object();
  message["categoryId"] = category.id;
  message["colorValue"] = qint64(category.color);
  Json localRows = Json::array();
  for (const EventPtr& e : std::as_const(local)) localRows.push_back(e->toJsonFull());
  message["localEvents"] = std::move(localRows);
  message["deviceEvents"] = std::move(indexed);
  message["deviceExDates"] = std::move(deviceExDates);
  if (check()) co_return false;
  net::Await<SystemCalendarSyncPlan> planned([&manager, message](std::function<void(SystemCalendarSyncPlan)> answer) {
    runInBackground(&manager, [message] { return buildSystemCalendarSyncPlan(message); },
                    [answer](SystemCalendarSyncPlan plan) { answer(std::move(plan)); });
  });
  const SystemCalendarSyncPlan result = co_await planned;
  if (!result.error.isEmpty()) {
    logLine(QStringLiteral("[SystemCalendar] 同步计划失败: ") + result.error);
    co_return false;
  }
  if (check()) co_return false;
  QHash<QString, EventPtr> byRemote, byId;
  for (const EventPtr& e : std::as_const(local)) {
    if (const QString remote = e->remoteId.trimmed(); !remote.isEmpty()) byRemote.insert(remote, e);
    byId.insert(e->id, e);
  }
  const auto exclusionsOf = [&exclusions](const QString& id) -> std::optional<QList<DateTime>> {
    const auto it = exclusions.constFind(id);
    return it == exclusions.constEnd() ? std::nullopt : std::optional<QList<DateTime>>(*it);
  };
  QList<EventPtr> inserts, updates;
  for (const Json& entry : result.plan.value("insertEvents", Json::array())) {
    const QString id = trimmedId(entry, "eventId");
    if (!index.byId.contains(id)) continue;
    inserts << std::make_shared<CalendarEvent>(
        convertSystemDeviceEventToCalendarEvent(category.id, category.color, index.byId[id], nullptr, exclusionsOf(id)));
  }
  for (const Json& entry : result.plan.value("updateEvents", Json::array())) {
    const QString id = trimmedId(entry, "eventId");
    if (!index.byId.contains(id)) continue;
    const Json& device = index.byId[id];
    const EventPtr previous = byRemote.value(id);
    if (automatic && previous && previous->recurrence && !repeats(device)) continue;
    updates << std::make_shared<CalendarEvent>(convertSystemDeviceEventToCalendarEvent(
        category.id, category.color, device, previous.get(), exclusionsOf(id)));
  }
  QStringList deletes;
  for (const Json& id : result.plan.value("deleteIds", Json::array())) {
    const QString text = id.is_string() ? id.get<QString>() : json::toQ(id.dump());
    if (automatic) {
      const EventPtr e = byId.value(text);
      if (!e || !_canDeleteInAutomaticSystemSync(*e, windowStart, windowEnd)) continue;
    }
    deletes << text;
  }
  if (inserts.isEmpty() && updates.isEmpty() && deletes.isEmpty()) co_return true;
  if (check()) co_return false;
  net::Await<QString> applied([events, deletes, inserts, updates](std::function<void(QString)> answer) {
    if (!events) return answer(QStringLiteral("event store gone"));
    events->applyExternalCalendarChanges(deletes, inserts, updates, [answer](const QString& e) { answer(e); });
  });
  const QString error = co_await applied;
  if (!error.isEmpty()) {
    logLine(QStringLiteral("[SystemCalendar] 写入事件失败: ") + error);
    co_return false;
  }
  co_return true;
}

SystemCalendarSync::SystemCalendarSync(Engine& engine) : _engine(engine) {}

QCoro::Task<QString> SystemCalendarSync::listDeviceCalendars(Progress progress, bool fullRefresh,
                                                            std::function<bool()> shouldAbort) {
  const QPointer<SystemCalendarSync> self(this);
  const WidgetUpdateHold widgets(_engine);  // one widget update, after the refresh
  while (_running) {
    const std::shared_ptr<Run> running = _running;
    const bool covered = !fullRefresh || running->full;
    logLine(covered ? QStringLiteral("[SystemCalendar] listDeviceCalendars: await in-flight sync")
                    : QStringLiteral("[SystemCalendar] listDeviceCalendars: await in-flight incremental sync before full refresh"));
    net::Await<bool> ended([running](std::function<void(bool)> answer) { running->waiting.push_back([answer] { answer(true); }); });
    co_await ended;
    if (!self) co_return QString();
    if (covered) co_return QString();
  }
  auto run = std::make_shared<Run>();
  run->full = fullRefresh;
  _running = run;
  QCoro::Task<QString> work = refresh(std::move(progress), fullRefresh, std::move(shouldAbort));
  const QString error = co_await work;
  if (!self) co_return error;
  if (_running == run) _running = nullptr;
  for (auto& answer : std::exchange(run->waiting, {})) answer();
  co_return error;
}

QCoro::Task<CalendarRefreshOutcome> SystemCalendarSync::refreshAccount(bool forceRefresh,
                                                                       std::function<bool()> shouldAbort) {
  QCoro::Task<QString> refreshing = listDeviceCalendars({}, forceRefresh, std::move(shouldAbort));
  const QString error = co_await refreshing;
  if (error.isEmpty()) co_return std::nullopt;
  logLine(QStringLiteral("[SystemCalendar] 刷新失败: ") + error);
  co_return CalendarRefreshFailure{error, {}};
}

QCoro::Task<QString> SystemCalendarSync::refresh(Progress progress, bool full, std::function<bool()> shouldAbort) {
  const QPointer<SystemCalendarSync> self(this);
  const auto report = [&progress](double fraction, const QString& text) {
    if (progress) progress(fraction, text);
  };
  const auto aborted = [&shouldAbort] { return shouldAbort && shouldAbort(); };
  report(0.02, full ? QStringLiteral("正在读取系统日历...") : QStringLiteral("正在检查系统日历..."));
  QCoro::Task<SystemCalendarManager::AccountResult> fetching = _engine.get<SystemCalendarManager>().fetchSystemAccount();
  SystemCalendarManager::AccountResult fetched = co_await fetching;
  if (!self) co_return QString();
  if (!fetched.account) co_return fetched.error;
  if (aborted()) co_return QString();
  auto& registry = _engine.get<CalendarAccountManager>();
  CalendarAccount account = *fetched.account;
  const std::shared_ptr<const CalendarAccount> stored = registry.getAccount(SystemCalendarManager::systemAccountId);
  if (stored) {
    // Only the user's switch of each calendar survives; the rest is the desktop's.
    QHash<QString, bool> enabled;
    for (const CalendarCategory& c : stored->calendars) enabled.insert(c.id, c.isEnabled);
    QList<CalendarCategory> calendars;
    for (CalendarCategory c : account.calendars) {
      c.isEnabled = enabled.value(c.id, true);
      calendars << c;
    }
    CalendarAccount updated = *stored;
    updated.displayName = account.displayName;
    updated.calendars = calendars;
    account = updated;
  }
  net::Await<QString> saved([&registry, account, stored](std::function<void(QString)> answer) {
    if (stored) registry.updateAccount(account, answer);
    else registry.addAccount(account, answer);
  });
  const QString storeError = co_await saved;
  if (!self) co_return QString();
  if (!storeError.isEmpty()) co_return storeError;
  if (aborted()) co_return QString();
  _engine.get<AccountCategoryListNotifier>().update();
  QList<CalendarCategory> targets;
  for (const CalendarCategory& c : account.calendars)
    if (full || c.isEnabled) targets << c;
  if (targets.isEmpty()) {
    logLine(QStringLiteral("系统日历自动刷新跳过：没有启用的日历"));
    report(1.0, QStringLiteral("没有启用的系统日历"));
    co_return QString();
  }
  report(0.08, full ? QStringLiteral("正在导入系统日历 0%") : QStringLiteral("正在同步系统日历 0%"));
  const SystemCalendarRefreshMode mode = full ? SystemCalendarRefreshMode::full : SystemCalendarRefreshMode::automatic;
  const int n = int(targets.size());
  for (int i = 0; i < n; ++i) {
    if (aborted()) co_return QString();
    const CalendarCategory& c = targets[i];
    report(0.08 + 0.9 * i / n, (full ? QStringLiteral("正在导入 ") : QStringLiteral("正在同步 ")) + c.name +
                                   QStringLiteral(" (%1/%2)").arg(i + 1).arg(n));
    const std::function<bool()> pullAbort = ExternalCalendarPull::pullAbortTest(_engine, c.id, shouldAbort);
    QCoro::Task<bool> pulled = SystemCalendarPull::handleDeviceCalendarListEvent(
        _engine, _engine.get<EventManager>(), c, account, mode, pullAbort);
    co_await pulled;
    if (!self) co_return QString();
    if (aborted()) co_return QString();
    report(0.08 + 0.9 * (i + 1) / n, (full ? QStringLiteral("已导入 ") : QStringLiteral("已同步 ")) +
                                         QStringLiteral("%1/%2").arg(i + 1).arg(n));
  }
  report(1.0, full ? QStringLiteral("系统日历导入完成") : QStringLiteral("系统日历同步完成"));
  co_return QString();
}

bool systemCalendarReachable(Engine& engine) { return engine.get<SystemCalendarManager>().isReachable(); }

QCoro::Task<QString> importSystemCalendars(Engine& engine,
                                           std::function<void(double fraction, const QString& text)> progress) {
  return engine.get<SystemCalendarSync>().listDeviceCalendars(std::move(progress), true);
}
