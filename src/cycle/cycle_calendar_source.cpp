#include "cycle/cycle_calendar_source.h"

#include "calendar/event/calendar_event.h"
#include "cycle/cycle_manager.h"

namespace {

CalendarEvent cycleEntry(const QString& idSuffix, bool recorded, const QDate& first, const QDate& last) {
  CalendarEventFields f;
  f.id = QStringLiteral("private_cycle:") + idSuffix;
  f.categoryId = cycleCalendarCategoryId;
  f.title = recorded ? QStringLiteral("已记录经期") : QStringLiteral("预计经期");
  f.allDay = true;
  f.start = DateTime::local(first.year(), first.month(), first.day());
  f.end = DateTime::local(last.year(), last.month(), last.day());
  f.color = recorded ? 0xFFB62D54u : 0xFFB8788Bu;
  f.description = recorded ? QStringLiteral("打开生理周期修改实际记录。")
                           : QStringLiteral("根据个人记录估计，打开生理周期查看预计范围。");
  return CalendarEvent(std::move(f));
}

}  // namespace

QList<CalendarEvent> cycleCalendarItems(const CycleManager& manager, const DateTime& start, const DateTime& end) {
  QList<CalendarEvent> out;
  if (!manager.options().showInCalendar || manager.loadError()) return out;
  const QDate today = manager.today();
  const QDate from = cycleDateOnly(start);
  const QDate to = cycleDateOnly(end);
  auto offer = [&](const QString& id, bool recorded, const QDate& first, const QDate& last) {
    if (from > last || to < first) return;
    out << cycleEntry(id, recorded, first, last);
  };
  for (const CyclePeriod& p : manager.periods()) offer(p.id, true, p.start, p.endOr(today));
  for (const CyclePeriodEstimate& e : manager.prediction().periodEstimates())
    offer(e.index == 0 ? QStringLiteral("estimated") : QStringLiteral("estimated:%1").arg(e.index + 1), false, e.start,
          e.end);
  return out;
}

CycleCalendarSource::CycleCalendarSource(CycleManager& manager) : _manager(&manager) {}

QList<std::shared_ptr<CalendarItem>> CycleCalendarSource::itemsInRange(const DateTime& start, const DateTime& end) {
  QList<std::shared_ptr<CalendarItem>> out;
  if (!_manager) return out;
  for (CalendarEvent& e : cycleCalendarItems(*_manager, start, end)) out << std::make_shared<CalendarEvent>(std::move(e));
  return out;
}

std::optional<qint64> CycleCalendarSource::revision() const {
  if (!_manager) return std::nullopt;
  return _manager->revision();
}

CycleManagerReminderSource::CycleManagerReminderSource(CycleManager& manager, CyclePeriodReminder& reminder)
    : _manager(&manager), _reminder(&reminder) {}

std::optional<QString> CycleManagerReminderSource::localReminderEventId() const {
  return _manager ? _manager->localReminderEventId() : std::nullopt;
}

void CycleManagerReminderSource::refreshReminder(std::function<void()> done) {
  if (!_reminder) return done();
  _reminder->refresh(std::move(done));
}
