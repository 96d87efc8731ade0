#include "accounts/desktop/desktop_calendar_provider.h"

#include "accounts/desktop/system_calendar_manager.h"
#include "accounts/event_write_back.h"
#include "accounts/desktop/system_calendar_pull.h"
#include "engine/engine.h"
#include "utils/log.h"

QCoro::Task<CalendarRefreshOutcome> DesktopCalendarProvider::listCalendars(EventManager&, const CalendarAccount&,
                                                                           bool forceRefresh,
                                                                           std::function<bool()> shouldAbort) {
  return _engine.get<SystemCalendarSync>().refreshAccount(forceRefresh, std::move(shouldAbort));
}

QCoro::Task<CalendarProvider::PullOutcome> DesktopCalendarProvider::pullCalendar(EventManager& events,
                                                                                 const CalendarCategory& category,
                                                                                 const CalendarAccount& account,
                                                                                 PullOptions options) {
  QCoro::Task<bool> pulled = SystemCalendarPull::handleDeviceCalendarListEvent(
      _engine, events, category, account, SystemCalendarRefreshMode::full, options.shouldAbort);
  const bool upToDate = co_await pulled;
  co_return PullOutcome{upToDate, {}};
}

QCoro::Task<CalendarProvider::WriteResult> DesktopCalendarProvider::write(WriteRequest request) {
  if (request.operation == Operation::remove) {
    QCoro::Task<WriteResult> removing = _remove(request.event, request.category);
    co_return co_await removing;
  }
  QCoro::Task<WriteResult> saving = _save(request.event, request.category);
  co_return co_await saving;
}

QCoro::Task<CalendarProvider::WriteResult> DesktopCalendarProvider::_save(CalendarEvent& event,
                                                                         CalendarCategory category) {
  const std::function<bool()> gone = goneTest();
  const std::shared_ptr<DeviceEventWriter> device = _engine.get<EventWriteBack>().device;
  if (!device) co_return WriteResult::unrouted();
  const CalendarEvent record = deviceEventOf(_engine, category.id, event);
  const auto text = [](const OptionalDateTime& value) {
    return value ? value->toIso8601() : QStringLiteral("null");
  };
  logLine(QStringLiteral("deviceEvent 日志："));
  logLine(QStringLiteral("  calendarId: ") + category.id);
  logLine(QStringLiteral("  start: ") + text(record.start) + QStringLiteral(" startTimezone: ") +
          record.startTimezone.value_or(QString()));
  logLine(QStringLiteral("  end: ") + text(record.end) + QStringLiteral(" endTimezone: ") +
          record.endTimezone.value_or(QString()));
  logLine(QStringLiteral("  allDay: ") + (record.allDay ? QStringLiteral("true") : QStringLiteral("false")) +
          QStringLiteral(" remoteId: ") + QString(record.remoteId));
  logLine(QStringLiteral("  rule: ") +
          eventRecurrenceToDeviceRule(record.recurrence ? std::optional<EventRecurrence>(*record.recurrence)
                                                        : std::nullopt)
              .value_or(QStringLiteral("none")));
  if (!record.start || !record.end) logLine(QStringLiteral("  start 或 end 为空"));
  else logLine(QStringLiteral("  start < end: ") + (record.start->isBefore(*record.end) ? QStringLiteral("true") : QStringLiteral("false")));
  QCoro::Task<DeviceEventWriter::Written> writing = device->createOrUpdate(category.id, record);
  const DeviceEventWriter::Written written = co_await writing;
  if (gone()) co_return WriteResult::stopped();
  if (written.ok && !written.eventId.isEmpty()) {
    event.remoteId = written.eventId;
    logLine(QStringLiteral("系统日历创建成功: ") + event.id + QStringLiteral(" remoteId: ") + written.eventId);
    co_return WriteResult::ok(true);
  }
  logLine(QStringLiteral("系统日历创建失败: ") + event.title);
  for (const QString& error : written.errors) logLine(QStringLiteral("系统日历错误: ") + error);
  co_return WriteResult::failed(WriteOutcome::retryLater, written.errors.join(u';'));
}

QCoro::Task<CalendarProvider::WriteResult> DesktopCalendarProvider::_remove(CalendarEvent& event,
                                                                           CalendarCategory category) {
  const std::function<bool()> gone = goneTest();
  const std::shared_ptr<DeviceEventWriter> device = _engine.get<EventWriteBack>().device;
  if (!device) co_return WriteResult::unrouted();
  QCoro::Task<DeviceEventWriter::Written> removing = device->remove(category.id, event.remoteId);
  const DeviceEventWriter::Written written = co_await removing;
  if (gone()) co_return WriteResult::stopped();
  if (written.ok) {
    logLine(QStringLiteral("系统日历删除成功: ") + event.id);
    co_return WriteResult::ok();
  }
  logLine(QStringLiteral("系统日历删除失败: ") + event.id);
  logLine(QStringLiteral("同步删除失败: ") + event.id);
  const QString errors = written.errors.join(u';');
  co_return WriteResult::failed(WriteOutcome::retryLater, errors.isEmpty() ? QStringLiteral("未知错误") : errors);
}
