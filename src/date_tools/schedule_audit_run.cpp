#include "date_tools/schedule_audit_run.h"

#include "accounts/kinds/calendar_kind_facts.h"
#include "date_tools/schedule_audit_rules.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/item_zones.h"
#include "calendar/event/series_changes.h"
#include "calendar/month_view/event.h"
#include "engine/engine.h"
#include "utils/log.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {

DateTime auditLocalDate(const DateTime& d) { return DateTime::local(d.year(), d.month(), d.day()); }

bool isCalDavComponent(const CalendarAccount* account, const QString& remoteId) {
  return account && calendarKindFacts(account->type).keepsComponentResources &&
         remoteId.contains(QStringLiteral("#tavuri-component="));
}

// Whether a single event or a series may still go in bulk, looked up afresh.
bool safeForBulk(const CalendarAccount* account, const QString& remoteId) {
  if (!account) return false;
  return calendarKindFacts(account->type).takesBulkChanges && !isCalDavComponent(account, remoteId);
}

}  // namespace

bool ScheduleAuditPolicy::isCustomRangeAllowed(const DateTime& start, const DateTime& end) {
  const DateTime first = auditLocalDate(start);
  const DateTime last = auditLocalDate(end);
  if (last.isBefore(first)) return false;
  return first.calendarDaysTo(last) + 1 <= 366;
}

AuditRange ScheduleAuditRun::rangeForPreset(AuditRangePreset preset, const DateTime& now) {
  const DateTime today = auditLocalDate(now.toLocal());
  const DateTime monday = today.addDays(-(today.weekday() - 1));
  switch (preset) {
    case AuditRangePreset::thisWeek: return {monday, monday.addDays(6)};
    case AuditRangePreset::nextWeek: return {monday.addDays(7), monday.addDays(13)};
    case AuditRangePreset::nextMonth: {
      const DateTime first = DateTime::local(today.year(), today.month() + 1, 1);
      return {first, DateTime::local(first.year(), first.month(), DateTime::daysInMonth(first.year(), first.month()))};
    }
    case AuditRangePreset::future30Days: return {today, today.addDays(29)};
    case AuditRangePreset::thisMonth:
    case AuditRangePreset::custom: break;
  }
  return {DateTime::local(today.year(), today.month(), 1),
          DateTime::local(today.year(), today.month(), DateTime::daysInMonth(today.year(), today.month()))};
}

DateTime ScheduleAuditRun::inclusiveRangeEnd(const AuditRange& range) {
  const DateTime& d = range.end;
  return DateTime::local(d.year(), d.month(), d.day(), 23, 59, 59, 999);
}

QSize ScheduleAuditRun::resolveDialogSize(QSize window) {
  return {std::clamp(window.width() - 64, 0, 800), std::clamp(window.height() - 64, 0, 660)};
}

QList<ScheduleAuditOccurrence> ScheduleAuditRun::gather(Engine& engine, EventManager& events,
                                                         const AuditRange& range) {
  auto& accounts = calendarRegistry(engine);
  const auto auditedCalendar = [&](const QString& categoryId) -> std::optional<CalendarCategory> {
    auto category = accounts.getCategory(categoryId);
    if (!category || !category->isEnabled) return std::nullopt;
    return *category;
  };
  QList<EventPtr> kept;
  for (const EventPtr& e : events.getAllEvents()) {
    if (e->isDraft || e->deletedAt() || !e->start) continue;
    if (e->specialData && e->specialData->type != SpecialEventType::none) continue;
    const auto category = auditedCalendar(e->categoryId);
    if (!category || category->accountId == CalendarRegistry::specialAccountId) continue;
    kept.append(e);
  }

  EventManager expansion(engine, EventManager::Options{.isTemp = true});
  expansion.applySearchAndCategoryFilter = false;
  expansion.setEventList(kept);
  const ItemList items = expansion.computeEventsInRange(range.start, inclusiveRangeEnd(range));

  QList<ScheduleAuditOccurrence> out;
  out.reserve(items.size());
  QHash<QString, std::optional<CalendarCategory>> calendars;
  for (const ItemPtr& item : items) {
    auto event = std::dynamic_pointer_cast<const CalendarEvent>(item);
    if (!event) continue;
    const QString seriesId = item->id.section(QStringLiteral("__"), 0, 0);
    const EventPtr master = events.storedEvent(seriesId);
    if (!master) continue;
    auto found = calendars.constFind(item->categoryId);
    if (found == calendars.constEnd()) found = calendars.insert(item->categoryId, auditedCalendar(item->categoryId));
    if (!*found) continue;
    const CalendarCategory& calendar = **found;
    const auto account = accounts.getAccount(calendar.accountId);
    const Event shown = EventConverter::toEvent(engine, *item);

    ScheduleAuditOccurrence o;
    o.event = event;
    o.seriesId = seriesId;
    o.start = shown.start;
    o.end = shown.end.value_or(shown.start);
    o.isRecurring = bool(master->recurrence);
    o.calendarName = calendar.name;
    o.sourceName = account ? account->displayName : QStringLiteral("日历");
    o.isWritable = calendar.isWritable;
    const auto rule = ScheduleAuditRules::deletability(account ? std::optional(account->type) : std::nullopt,
                                                       calendar.isWritable, o.isRecurring, master->remoteId);
    o.canDelete = rule.canDelete;
    o.deletionRestriction = rule.restriction;
    out.append(std::move(o));
  }
  return out;
}

QString ScheduleAuditDeletion::Outcome::message() const {
  if (!error.isEmpty()) return QStringLiteral("删除失败：") + error;
  if (deleted == 0) return QStringLiteral("没有日程被删除，请刷新后重试");
  if (unprocessed > 0)
    return QStringLiteral("已删除 %1 个，另有 %2 个未处理").arg(deleted).arg(unprocessed);
  return QStringLiteral("已删除 %1 个重复日程").arg(deleted);
}

namespace {

// One series of the selection and its occurrences, in order of appearance.
struct AuditSeriesWork {
  QString seriesId;
  QList<ScheduleAuditOccurrence> occurrences;
};

// Runs the deletion's steps one after another; each store write answers
// before the next step starts. Holds itself until `finish`.
class AuditDeletionJob final : public std::enable_shared_from_this<AuditDeletionJob> {
 public:
  AuditDeletionJob(Engine& engine, EventManager& events, std::function<void(const ScheduleAuditDeletion::Outcome&)> done)
      : _engine(engine), _events(&events), _done(std::move(done)) {}

  void start(const QList<ScheduleAuditOccurrence>& occurrences) {
    auto& accounts = calendarRegistry(_engine);
    QHash<QString, qsizetype> seriesIndex;
    for (const ScheduleAuditOccurrence& o : occurrences) {
      if (o.isRecurring) {
        auto it = seriesIndex.constFind(o.seriesId);
        if (it == seriesIndex.constEnd()) {
          it = seriesIndex.insert(o.seriesId, _series.size());
          _series.append({o.seriesId, {}});
        }
        _series[*it].occurrences.append(o);
        continue;
      }
      const EventPtr stored = _events->storedEvent(o.seriesId);
      const auto calendar = stored ? accounts.getCategory(stored->categoryId) : nullptr;
      const auto account = calendar ? accounts.getAccount(calendar->accountId) : nullptr;
      if (!stored || !calendar || !calendar->isWritable || !safeForBulk(account.get(), stored->remoteId)) {
        ++_outcome.unprocessed;
        continue;
      }
      if (!_toDelete.contains(o.seriesId)) _toDelete.append(o.seriesId);
    }
    nextSeries();
  }

 private:
  void nextSeries() {
    if (!_events) return finish();
    if (_seriesAt >= _series.size()) return deleteSingles();
    const AuditSeriesWork& work = _series[_seriesAt++];
    auto& accounts = calendarRegistry(_engine);
    const EventPtr master = _events->storedEvent(work.seriesId);
    const auto calendar = master && master->start ? accounts.getCategory(master->categoryId) : nullptr;
    const auto account = calendar ? accounts.getAccount(calendar->accountId) : nullptr;
    bool allowed = calendar && account && calendar->isWritable;
    const bool system = allowed && calendarKindFacts(account->type).desktopStore;
    if (allowed) {
      if (system)
        allowed = !master->remoteId.trimmed().isEmpty();
      else
        allowed = calendarKindFacts(account->type).excludesOccurrencesInBulk &&
                  !isCalDavComponent(account.get(), master->remoteId);
    }
    if (!allowed) {
      _outcome.unprocessed += int(work.occurrences.size());
      return nextSeries();
    }
    if (!system) return excludeFromSeries(master, work.occurrences, true);
    _systemPending = work.occurrences;
    _systemExcluded.clear();
    _systemMaster = master;
    _systemCalendarId = calendar->id;
    nextSystemInstance();
  }

  // The system calendar deletes its instances one at a time, each awaited.
  void nextSystemInstance() {
    if (!_events) return finish();
    if (_systemPending.isEmpty()) return excludeFromSeries(_systemMaster, _systemExcluded, false);
    const ScheduleAuditOccurrence o = _systemPending.takeFirst();
    DateTime end = o.end;
    if (!end.isAfter(o.start)) end = _systemMaster->allDay ? o.start.addDays(1) : o.start.addSeconds(60);
    const auto& port = _engine.get<ScheduleAuditPorts>().deleteSystemInstance;
    if (!port) {
      ++_outcome.unprocessed;
      return nextSystemInstance();
    }
    auto self = shared_from_this();
    port({_systemCalendarId, _systemMaster->remoteId, o.start.millisecondsSinceEpoch(), end.millisecondsSinceEpoch()},
         [self, o](bool deleted, const QString& error) {
           if (deleted) {
             self->_systemExcluded.append(o);
           } else {
             ++self->_outcome.unprocessed;
             if (!error.isEmpty())
               logLine(QStringLiteral("Delete system calendar occurrence failed: ") + o.occurrenceKey() +
                       QStringLiteral(", ") + error);
           }
           self->nextSystemInstance();
         });
  }

  void excludeFromSeries(const EventPtr& master, const QList<ScheduleAuditOccurrence>& occurrences, bool sync) {
    if (occurrences.isEmpty()) return nextSeries();
    auto copy = std::make_shared<CalendarEvent>(*master);
    for (const ScheduleAuditOccurrence& o : occurrences) {
      const DateTime stored = o.event->start.value_or(o.start);
      const DateTime wall =
          copy->allDay ? stored : itemzones::wallClock(stored, copy->startTimezone, copy->startTimezoneDefinition);
      SeriesChanges::excludeDay(*copy, wall);
    }
    const int count = int(occurrences.size());
    auto self = shared_from_this();
    _events->updateEvent(copy, EventManager::UpdateOptions{.syncToServer = sync}, [self, count](const QString& error) {
      if (!error.isEmpty()) return self->fail(error);
      self->_outcome.deleted += count;
      self->nextSeries();
    });
  }

  void deleteSingles() {
    if (_toDelete.isEmpty()) return finish();
    const int count = int(_toDelete.size());
    auto self = shared_from_this();
    _events->deleteEventList(_toDelete, EventManager::DeleteListOptions{}, [self, count](const QString& error) {
      if (!error.isEmpty()) return self->fail(error);
      self->_outcome.deleted += count;
      self->finish();
    });
  }

  void fail(const QString& error) {
    _outcome.error = error;
    finish();
  }

  void finish() {
    if (auto done = std::exchange(_done, {})) done(_outcome);
  }

  Engine& _engine;
  QPointer<EventManager> _events;
  std::function<void(const ScheduleAuditDeletion::Outcome&)> _done;
  ScheduleAuditDeletion::Outcome _outcome;
  QList<AuditSeriesWork> _series;
  qsizetype _seriesAt = 0;
  QStringList _toDelete;
  QList<ScheduleAuditOccurrence> _systemPending, _systemExcluded;
  EventPtr _systemMaster;
  QString _systemCalendarId;
};

}  // namespace

void ScheduleAuditDeletion::run(Engine& engine, EventManager& events, const QList<ScheduleAuditOccurrence>& occurrences,
                                std::function<void(const Outcome&)> done) {
  auto job = std::make_shared<AuditDeletionJob>(engine, events, std::move(done));
  job->start(occurrences);
}

namespace {
QString auditClock(const DateTime& t) {
  return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}
QString auditMonthDay(const DateTime& t) { return QStringLiteral("%1月%2日").arg(t.month()).arg(t.day()); }
}  // namespace

QString ScheduleAuditText::occurrenceRange(const ScheduleAuditOccurrence& o) {
  const QString day = auditMonthDay(o.start);
  if (o.event && o.event->allDay) return day + QStringLiteral(" · 全天");
  return day + QLatin1Char(' ') + auditClock(o.start) + QChar(0x2013) + auditClock(o.end);
}

QString ScheduleAuditText::conflictRange(const ScheduleConflictGroup& group, const DateTime& today) {
  const DateTime start = group.start();
  const QString day = start.isSameDate(today) ? QStringLiteral("今天") : auditMonthDay(start);
  return day + QLatin1Char(' ') + auditClock(start) + QChar(0x2013) + auditClock(group.end());
}

QString ScheduleAuditText::deleteStatement(int count, int recurring, int series) {
  if (recurring == 0) return QStringLiteral("将删除 %1 个重复日程。").arg(count);
  return QStringLiteral("将删除 %1 个重复日程，其中 %2 个实例来自 %3 个循环系列。").arg(count).arg(recurring).arg(series);
}

QString ScheduleAuditText::deleteScope(const AuditRange& range) {
  return QStringLiteral("仅影响 %1年%2月%3日").arg(range.start.year()).arg(range.start.month()).arg(range.start.day()) +
         QChar(0x2013) + auditMonthDay(range.end) + QStringLiteral("，循环系列将在其他日期继续。");
}

QString ScheduleAuditText::customChipLabel(const AuditRange& range) {
  return QStringLiteral("%1.%2").arg(range.start.month()).arg(range.start.day()) + QChar(0x2013) +
         QStringLiteral("%1.%2").arg(range.end.month()).arg(range.end.day());
}

QString ScheduleAuditText::rangeLine(const AuditRange& range) {
  const auto text = [](const DateTime& d) { return QStringLiteral("%1.%2.%3").arg(d.year()).arg(d.month()).arg(d.day()); };
  return text(range.start) + QStringLiteral(" — ") + text(range.end);
}

QList<QRectF> conflictTimelineBars(const ScheduleConflictGroup& group, double width) {
  const qint64 minute = 60'000'000;
  const qint64 origin = group.start().microsecondsSinceEpoch();
  const qint64 total = std::max<qint64>(1, (group.end().microsecondsSinceEpoch() - origin) / minute);
  QList<QRectF> bars;
  for (qsizetype i = 0; i < group.occurrences.size(); ++i) {
    const auto& o = group.occurrences[i];
    const qint64 offset = (o.start.microsecondsSinceEpoch() - origin) / minute;
    const qint64 length = std::max<qint64>(1, (o.end.microsecondsSinceEpoch() - o.start.microsecondsSinceEpoch()) / minute);
    const double left = double(offset) * width / double(total);
    const double w = std::min(width - left, std::max(70.0, double(length) * width / double(total)));
    bars.append(QRectF(left, 30.0 * double(i), std::max(0.0, w), 24));
  }
  return bars;
}
