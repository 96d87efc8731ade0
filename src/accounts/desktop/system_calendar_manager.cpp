#include "accounts/desktop/system_calendar_manager.h"

#include "calendar/event/calendar_event.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "platform/device_calendar.h"
#include "utils/log.h"
#include "time/time_zone_helper.h"

#include <QPointer>
#include <QSet>

namespace system_calendar_manager_detail {

using Result = DeviceCalendar::Result;

QCoro::Task<Result> ask(std::function<void(QObject*, DeviceCalendar::Done)> call, QObject* context) {
  net::Await<Result> answered([call, context](std::function<void(Result)> answer) { call(context, answer); });
  co_return co_await answered;
}

}  // namespace system_calendar_manager_detail

using system_calendar_manager_detail::ask;

SystemCalendarManager::SystemCalendarManager(Engine& engine) : _engine(engine) {}

void SystemCalendarManager::setReachable(bool reachable) {
  if (reachable == _reachable) return;
  _reachable = reachable;
  Q_EMIT reachableChanged(reachable);
}

void SystemCalendarManager::probe() {
  QPointer<SystemCalendarManager> self(this);
  _engine.get<DeviceCalendar>().listCalendars(this, [self](const DeviceCalendar::Result& r) {
    if (self) self->setReachable(r.success);
  });
}

std::pair<DateTime, DateTime> SystemCalendarManager::buildRetrieveEventsParams(SystemCalendarRefreshMode) const {
  const DateTime now = DateTime::now(_engine.clock());
  return {now.addSeconds(-windowSeconds), now.addSeconds(windowSeconds)};
}

QCoro::Task<SystemCalendarManager::AccountResult> SystemCalendarManager::fetchSystemAccount() {
  auto& device = _engine.get<DeviceCalendar>();
  // A context that outlives the call: the manager lives as long as the engine.
  QCoro::Task<system_calendar_manager_detail::Result> listing =
      ask([&device](QObject* c, DeviceCalendar::Done d) { device.listCalendars(c, std::move(d)); }, this);
  const auto listed = co_await listing;
  setReachable(listed.success);
  AccountResult out;
  // The desktop's store grants access by answering at all: there is no prompt to
  // ask, so an unreachable store is a failed read.
  if (!listed.success || !listed.value.is_array()) {
    logLine(QStringLiteral("[SystemCalendar] 读取系统日历失败: ") + listed.error);
    out.error = readFailedError;
    co_return out;
  }
  CalendarAccount account;
  account.id = systemAccountId;
  account.displayName = systemAccountName;
  account.type = CalendarAccountType::system;
  for (const Json& c : listed.value) {
    const QString name = json::getString(c, "name");
    logLine(QStringLiteral("系统日历: ") + name);
    CalendarCategory category(json::getString(c, "id"), systemAccountId, name);
    category.subscriptionReminderMode = SubscriptionReminderMode::source;
    // A calendar the desktop keeps read-only cannot take the app's changes.
    category.isWritable = !json::optBool(c, "readOnly").value_or(false);
    category.isEnabled = true;
    category.isDeletable = false;
    category.isSystem = false;
    category.color = quint32(json::optInt(c, "color").value_or(CalendarCategory::defaultColor));
    account.calendars << category;
  }
  out.account = std::move(account);
  co_return out;
}

QCoro::Task<SystemCalendarManager::EventsRead> SystemCalendarManager::fetchSystemEvents(QString calendarId,
                                                                                        SystemCalendarRefreshMode mode) {
  const std::pair<DateTime, DateTime> window = buildRetrieveEventsParams(mode);
  auto& device = _engine.get<DeviceCalendar>();
  const qint64 from = window.first.millisecondsSinceEpoch(), to = window.second.millisecondsSinceEpoch();
  QCoro::Task<system_calendar_manager_detail::Result> reading = ask(
      [&device, calendarId, from, to](QObject* c, DeviceCalendar::Done d) {
        device.listEvents(calendarId, from, to, c, std::move(d));
      },
      this);
  const auto read = co_await reading;
  EventsRead out;
  if (!read.success) {
    logLine(QStringLiteral("[SystemCalendar] 读取系统日历事件失败 id: ") + calendarId + QStringLiteral(" ") + read.error);
    co_return out;
  }
  out.ok = true;
  if (read.value.is_array()) out.events = read.value;
  co_return out;
}

QCoro::Task<SystemCalendarManager::EventsRead> SystemCalendarManager::fetchSystemEventsByIds(QString calendarId,
                                                                                             QStringList ids) {
  QStringList wanted;
  QSet<QString> seen;
  for (const QString& raw : std::as_const(ids)) {
    const QString id = raw.trimmed();
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    wanted << id;
  }
  EventsRead out;
  if (wanted.isEmpty()) {
    out.ok = true;
    co_return out;
  }
  auto& device = _engine.get<DeviceCalendar>();
  QCoro::Task<system_calendar_manager_detail::Result> reading = ask(
      [&device, calendarId, wanted](QObject* c, DeviceCalendar::Done d) {
        device.listEventsByIds(calendarId, wanted, c, std::move(d));
      },
      this);
  const auto read = co_await reading;
  if (!read.success) {
    logLine(QStringLiteral("[SystemCalendar] 按 id 读取系统日历事件失败 id: ") + calendarId + QStringLiteral(" ") + read.error);
    co_return out;
  }
  out.ok = true;
  if (read.value.is_array()) out.events = read.value;
  co_return out;
}

Json SystemCalendarManager::fetchSystemExclusions(const QString&, const Json& events) {
  // The data server hands a series' exclusions with the series: the reads keep them on each record.
  Json out = Json::object();
  if (!events.is_array()) return out;
  for (const Json& e : events) {
    // Every event gets its record, an empty one too: a series whose exclusions
    // were all taken back on the desktop loses them here as well.
    if (!e.is_object()) continue;
    Json record = Json::object();
    if (e.contains("exdate")) record["exdate"] = e["exdate"];
    if (e.contains("exceptionStartsMs")) record["exceptionStartsMs"] = e["exceptionStartsMs"];
    out[json::toStd(json::getString(e, "eventId").trimmed())] = record;
  }
  return out;
}

QCoro::Task<SystemCalendarManager::WriteResult> SystemCalendarManager::createOrUpdateDeviceEvent(CalendarEvent event) {
  // The desktop knows the event by its UID: a new one takes the app's own id.
  CalendarEvent::Changes uid;
  uid.icsUid = event.remoteId.trimmed().isEmpty() ? event.id : event.remoteId.trimmed();
  const CalendarEvent outgoing = event.copyWith(uid);
  const QString calendarId = event.categoryId;
  const QString text = outgoing.calendarEvent2Ics();
  auto& device = _engine.get<DeviceCalendar>();
  QCoro::Task<system_calendar_manager_detail::Result> writing = ask(
      [&device, calendarId, text](QObject* c, DeviceCalendar::Done d) { device.saveEvent(calendarId, text, c, std::move(d)); },
      this);
  const auto written = co_await writing;
  WriteResult out;
  out.ok = written.success;
  out.error = written.error;
  if (written.value.is_string()) out.eventId = written.value.get<QString>();
  co_return out;
}

QCoro::Task<SystemCalendarManager::WriteResult> SystemCalendarManager::deleteDeviceEvent(QString calendarId, QString eventId) {
  auto& device = _engine.get<DeviceCalendar>();
  QCoro::Task<system_calendar_manager_detail::Result> removing = ask(
      [&device, calendarId, eventId](QObject* c, DeviceCalendar::Done d) {
        device.deleteEvent(calendarId, eventId, c, std::move(d));
      },
      this);
  const auto removed = co_await removing;
  WriteResult out;
  out.ok = removed.success;
  out.error = removed.error;
  out.eventId = eventId;
  co_return out;
}
