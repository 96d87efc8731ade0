#include "calendar/event/event_manager.h"
#include "calendar/event/optional_zone.h"
#include "settings/settings_manager.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/event_database.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "platform/heap_release.h"
#include "utils/log.h"
#include "time/time_zone_helper.h"
#include "time/utils_wall_clock.h"

#include <QRegularExpression>
#include <QThreadPool>

namespace {

constexpr int kNotifyDelayMs = 300;
constexpr int kRefreshViewsDelayMs = 50;
constexpr int kTodoRefreshDelayMs = 120;
constexpr int kVirtualRefreshDelayMs = 500;
constexpr int kDropLoadAnswerDelayMs = 2000;
constexpr qint64 kDayMicros = 86'400'000'000LL;


QList<Json> rowsOf(const QList<EventPtr>& events) {
  QList<Json> rows;
  rows.reserve(events.size());
  for (const EventPtr& e : events) rows << e->toJsonFull();
  return rows;
}

void indexRemoteIdOf(EventManager::EventIndex& index, const EventPtr& event) {
  if (const QString remoteId = event->remoteId.trimmed(); !remoteId.isEmpty()) {
    QStringList& holders = index.remoteIds[remoteId];
    holders.removeOne(event->id);
    holders << event->id;
  }
}

// Files an event as the store's tables file one new to the store (see
// storeEvent and indexRemoteId).
void addToIndex(EventManager::EventIndex& index, const EventPtr& event) {
  index.time.insert(index.byId.insert(event->id, event), *event);
  indexRemoteIdOf(index, event);
}

// About what the first month's query after a load fills on the asking thread.
constexpr size_t kFirstMonthHeapRoom = 768 * 1024;

// The tables of a load, filed as its events come in, and the events whose
// stored end was mended on the way.
struct LoadFiling {
  EventManager::EventIndex index;
  QList<EventPtr> repaired;
  qsizetype reserved = 0;  // the rows the id map has room for
  // The time index's share, filed once the load is whole (see finish()).
  std::vector<EventTimeIndex::Filing> timeFilings;
  std::vector<size_t> idHashes;  // of the run being filed

  void reserve(qsizetype rows) {
    reserved = rows;
    index.byId.reserve(int(rows));
    timeFilings.reserve(size_t(rows));
  }

  // A run of events as the load hands it over, filed while the events are
  // at hand: each id lands anywhere in the id map, so the slots of the whole
  // run are read first, all at once (see OrderedMap::touchSlots).
  void file(const QList<EventPtr>& events) {
    idHashes.clear();
    for (const EventPtr& event : events) idHashes.push_back(OrderedMap<EventPtr>::hashOf(event->id));
    index.byId.touchSlots(idHashes);
    for (qsizetype i = 0; i < events.size(); ++i) file(events[i], idHashes[size_t(i)]);
  }

  // The time index, once every event is filed.
  void finish() {
    index.time.fileAll(timeFilings);
    timeFilings = {};
  }

 private:
  void file(const EventPtr& event, size_t idHash) {
    const auto end = Utils::normalizeLoadedRangeEnd(
        event->allDay, event->end, zoneText(event->endTimezone), zoneText(event->endTimezoneDefinition),
        event->isLunar(), event->start, zoneText(event->startTimezone), zoneText(event->startTimezoneDefinition));
    if (end && event->end && !(*end == *event->end)) {
      event->end = *end;
      repaired << event;
    }
    event->updateCachedFields();
    const int place = index.byId.insert(event->id, idHash, event);
    timeFilings.push_back({place, EventTimeIndex::bucketOf(*event)});
    indexRemoteIdOf(index, event);
  }
};

}  // namespace

QString calendarViewText(CalendarView view) {
  static const char* names[] = {"day", "days3", "week", "month", "year", "list"};
  return QStringLiteral("CalendarView.") + QString::fromLatin1(names[int(view)]);
}

QString CalendarItemSource::categoryIdOf(const CalendarItem& item) const { return item.categoryId; }

EventManager::EventManager(Engine& engine) : EventManager(engine, Options{}) {}

EventManager::EventManager(Engine& engine, Options options)
    : isTemp(options.isTemp), _engine(engine) {
  for (QTimer* t : {&_notifyTimer, &_refreshViewsTimer, &_todoRefreshTimer, &_virtualRefreshTimer})
    t->setSingleShot(true);
  _notifyTimer.setInterval(kNotifyDelayMs);
  _refreshViewsTimer.setInterval(kRefreshViewsDelayMs);
  _todoRefreshTimer.setInterval(kTodoRefreshDelayMs);
  _virtualRefreshTimer.setInterval(kVirtualRefreshDelayMs);
  connect(&_notifyTimer, &QTimer::timeout, this, [this] {
    ++_changeCounter;
    Q_EMIT changeCounterChanged(_changeCounter);
  });
  connect(&_refreshViewsTimer, &QTimer::timeout, this, [this] { fireViewRefresh(); });
  connect(&_todoRefreshTimer, &QTimer::timeout, this, [this] {
    const auto hint = std::exchange(_todoHint, {});
    if (hint.fullRefresh)
      announceAll();
    else
      announce(ItemsChange{.ranges = hint.ranges});
  });
  connect(&_virtualRefreshTimer, &QTimer::timeout, this, [this] { announceAll(); });
  installDefaultHooks();
  // Days and local times move with the device zone: nothing cached survives it.
  connect(&engine.get<TimeZoneHelper>(), &TimeZoneHelper::localZoneChanged, this, [this] {
    queryInputsChanged();
    notifyChange();
  });
}

void EventManager::installDefaultHooks() {
  milestoneProvider = [this](const CalendarEvent& event) {
    ItemList out;
    for (CalendarEvent& milestone : event.anniversaryMilestones(now()))
      out << std::make_shared<CalendarEvent>(std::move(milestone));
    return out;
  };
  milestoneRemover = [](CalendarEvent& anniversary, int days) { return anniversary.removeAnniversaryMilestone(days); };
  // The engine's statutory table as it stands, which a range query's
  // expansion threads may read at once. A query asks for it only where a
  // series' rule reads the table (most never do: it need not make the
  // calendar service).
  workStateProvider = [&engine = _engine]() -> WorkStateLookup {
    return engine.get<CalendarManager>().workStateLookup();
  };
}

EventManager::~EventManager() = default;

DateTime EventManager::now() const { return DateTime::now(_engine.clock()); }

bool EventManager::showCompletedTodos() const {
  return _engine.get<SettingsManager>().get(Setting::showCompletedTodosInCalendar);
}

EventDatabase* EventManager::database() { return isTemp ? nullptr : &_engine.get<EventDatabase>(); }

EventStorePorts& EventManager::ports() const { return _engine.get<EventStorePorts>(); }

// ---------------------------------------------------------------------------
// Loading and the index

void EventManager::init(std::shared_ptr<CalendarItemSource> todoSource, InitOptions options, Done done) {
  if (!options.skipNotification)
    logLine(QStringLiteral("[EventManager] NotificationManager 初始化改由应用启动阶段统一触发"));
  _todoSource = std::move(todoSource);
  if (isTemp) {
    if (done) done({});
    return;
  }
  loadFromDatabase(options.deferNotificationScheduling, std::move(done));
}

void EventManager::loadFromDatabase(bool deferNotificationScheduling, Done done) {
  logLine(QStringLiteral("EventManager loadFromDatabase"));
  if (isTemp) {
    if (done) done({});
    return;
  }
  EventDatabase* db = database();
  // The month the home page asks for once the events are in expands its
  // series on helper threads: they are made while the load reads, rather
  // than when that first query waits for them. So are the settings its
  // cache keys read (whether completed to-dos show).
  prepareRangeQueryThreads();
  (void)showCompletedTodos();
  QPointer<EventManager> self(this);
  // The events are filed on the load's threads as they are decoded, while
  // the worker reads on; the tables are taken over once the load is whole.
  auto filing = std::make_shared<LoadFiling>();
  db->selectAllEvents([this, self, db, deferNotificationScheduling, done, filing](EventDatabase::LoadedEvents loaded,
                                                                                  const QString& error) {
    if (!self) return;
    if (loaded.busy) {
      // Locked by another program: "could not read" is not "no events".
      // Try again until it lets go; the start-up goes on meanwhile.
      logLine(QStringLiteral("loadFromDatabase error: ") + error + u'\n');
      _loadState = LoadState::unavailable;
      if (!_loadRetryPending) _engine.get<DataAlerts>().raise(QString::fromUtf8(busyMessage));
      _loadRetryPending = true;
      QTimer::singleShot(loadRetryMs, this, [this, deferNotificationScheduling] {
        loadFromDatabase(deferNotificationScheduling);
      });
      if (done) done(error);
      return;
    }
    if (!error.isEmpty()) {
      logLine(QStringLiteral("loadFromDatabase error: ") + error + u'\n');
      _loadState = LoadState::unavailable;
      _engine.get<DataAlerts>().raise(QStringLiteral("日程数据无法读取：") + error);
      _engine.get<StoreChanges>().announceUnread(StoreKind::events);
      if (done) done(error);
      return;
    }
    if (const auto& r = loaded.recovery) {
      QString message = QStringLiteral("日程数据库已损坏，已读取其中 %1 条日程").arg(r->rowsRecovered) +
                        DataAlerts::keptAsideText(r->backupPath, r->rowsDropped);
      if (!r->error.isEmpty()) message += QStringLiteral("；文件未能修复，更改将不会保存：") + r->error;
      _engine.get<DataAlerts>().raise(message);
    }
    const bool wasRetry = std::exchange(_loadRetryPending, false);
    _loadState = LoadState::loaded;
    // One unreadable row must not empty the calendar: the database left it
    // out and in the file as it is.
    for (const QString& why : std::as_const(loaded.unreadable))
      logLine(QStringLiteral("EventManager: 跳过无法读取的事件 ") + why);
    // Each event was filed as its run came in; should the runs not add up to
    // the answer, it is filed from the answer. A stored end before its start
    // (an old editor wrote only the end's time of day) was mended on the way
    // and is written back.
    if (filing->index.byId.size() != loaded.events.size()) {
      // The repairs found so far stay: those events hold their mended end now.
      filing->index = {};
      filing->timeFilings.clear();
      filing->file(loaded.events);
    }
    filing->finish();
    if (!filing->repaired.isEmpty()) db->updateRows(rowsOf(filing->repaired));
    setEventList(std::move(filing->index));
    announceLoaded(loaded.events, !startupLoading && !deferNotificationScheduling);
    // The answer's own references to every event: dropped on the pool, not
    // in this turn of the loop (the tables hold the events), and once the
    // first queries after the load have run: dropping each steps a count
    // kept beside its event, which those queries' threads read at the same
    // time.
    QTimer::singleShot(kDropLoadAnswerDelayMs, this, [doomed = std::move(loaded.events)]() mutable {
      QThreadPool::globalInstance()->start([doomed = std::move(doomed)] {});
    });
    if (wasRetry) {
      logLine(QStringLiteral("EventManager: 日程数据库已可读取"));
      queryInputsChanged();
      notifyChange();
    }
    // The month the home page asks for next fills fresh memory on this
    // thread (its answer, its order and its days): room for it, its pages
    // made here in one call rather than a page fault at a time in the query.
    openHeapRoom(kFirstMonthHeapRoom);
    if (done) done({});
  }, [filing](const QList<EventPtr>& events, bool restart) {
    if (restart) {
      // The new pass's count came before its first run.
      const qsizetype rows = filing->reserved;
      *filing = {};
      filing->reserve(rows);
    }
    filing->file(events);
  }, [filing](qsizetype rows) { filing->reserve(rows); });
}

void EventManager::announceLoaded(const QList<EventPtr>& loaded, bool scheduleNotifications) {
  // The reminders follow the loaded events: the server's set collects them all,
  // and the local ones are scheduled when the load asks it.
  StoreChange change = StoreChange::of(StoreKind::events, StoreChange::Kind::reloaded);
  change.reminders = scheduleNotifications ? StoreChange::Reminders::load : StoreChange::Reminders::keep;
  change.serverReminders = StoreChange::ServerReminders::collect;
  change.versions = loaded;
  announceStored(change);
}

void EventManager::loadFromList(const QList<EventPtr>& events) {
  _eventsById.clear();
  _timeIndex.clear();
  _remoteIdIndex.clear();
  _rangeCache.clear();
  _eventsById.reserve(int(events.size()));
  _timeIndex.reserve(events);
  for (const EventPtr& event : events) {
    event->updateCachedFields();
    _timeIndex.insert(_eventsById.insert(event->id, event), *event);
    indexRemoteId(*event, QString());
  }
  announceAll();
}

EventManager::EventIndex EventManager::EventIndex::of(const QList<EventPtr>& events) {
  // As indexRemoteId fills them for events new to the store; sized once, so a
  // large list does not grow (and for a moment double) the tables step by step.
  EventIndex index;
  index.byId.reserve(int(events.size()));
  index.time.reserve(events);
  for (const EventPtr& event : events) addToIndex(index, event);
  return index;
}

void EventManager::setEventList(const QList<EventPtr>& events) { setEventList(EventIndex::of(events)); }

void EventManager::setEventList(EventIndex index) {
  _eventsById = std::move(index.byId);
  _timeIndex = std::move(index.time);
  _remoteIdIndex = std::move(index.remoteIds);
  _rangeCache.clear();
  announceAll();
}

void EventManager::indexRemoteId(const CalendarEvent& event, const QString& previousRemoteId) {
  const QString previous = previousRemoteId.trimmed();
  const QString current = event.remoteId.trimmed();
  if (!previous.isEmpty() && previous != current) unindexRemoteId(previous, event.id);
  if (current.isEmpty()) return;
  QStringList& holders = _remoteIdIndex[current];
  holders.removeOne(event.id);
  holders << event.id;
}

void EventManager::unindexRemoteId(const QString& remoteId, const QString& id) {
  const auto it = _remoteIdIndex.find(remoteId);
  if (it == _remoteIdIndex.end()) return;
  it->removeOne(id);
  if (it->isEmpty()) _remoteIdIndex.erase(it);
}

void EventManager::removeRemoteIdIndex(const CalendarEvent* event, const QString& id) {
  if (event) {
    const QString key = event->remoteId.trimmed();
    if (!key.isEmpty()) unindexRemoteId(key, event->id);
    return;
  }
  if (id.isEmpty()) return;
  _remoteIdIndex.removeIf([&](auto& entry) {
    entry.value().removeOne(id);
    return entry.value().isEmpty();
  });
}

void EventManager::storeEvent(const EventPtr& event, const EventPtr& previous) {
  storeEvent(event, previous, OrderedMap<EventPtr>::hashOf(event->id));
}

void EventManager::storeEvent(const EventPtr& event, const EventPtr& previous, size_t idHash) {
  _timeIndex.insert(_eventsById.insert(event->id, idHash, event), *event);
  indexRemoteId(*event, previous ? previous->remoteId.toString() : QString());
}

void EventManager::unstoreEvent(const QString& id, const EventPtr& event) {
  removeRemoteIdIndex(event.get(), id);
  _timeIndex.remove(_eventsById.position(id));
  const int places = _eventsById.placesVersion();
  _eventsById.remove(id);
  if (_eventsById.placesVersion() != places) refileTimeIndex();
}

void EventManager::refileTimeIndex() {
  // Places are dense after a compaction: the n-th stored event is at place n.
  _timeIndex.clear();
  int place = 0;
  _eventsById.forEach([&](const QString&, const EventPtr& event) { _timeIndex.insert(place++, *event); });
}

EventPtr EventManager::getEventByRemoteId(const QString& remoteId) const {
  const auto it = _remoteIdIndex.constFind(remoteId.trimmed());
  return it == _remoteIdIndex.constEnd() ? nullptr : _eventsById.value(it->constLast());
}

EventPtr EventManager::getEventByRemoteIdInCategory(const QString& remoteId, const QString& categoryId) const {
  const QString rid = remoteId.trimmed();
  const QString cid = categoryId.trimmed();
  if (rid.isEmpty() || cid.isEmpty()) return nullptr;
  if (EventPtr direct = getEventByRemoteId(rid); direct && direct->categoryId.trimmed() == cid) return direct;
  return firstWithRemoteId(rid, [&](const CalendarEvent& e) { return e.categoryId.trimmed() == cid; });
}

EventPtr EventManager::firstWithRemoteId(const QString& remoteId,
                                         const std::function<bool(const CalendarEvent&)>& matches) const {
  // The first in the store's order among the events carrying the remote id.
  const QString rid = remoteId.trimmed();
  const auto holders = _remoteIdIndex.constFind(rid);
  if (holders == _remoteIdIndex.constEnd()) return nullptr;
  int first = -1;
  for (const QString& id : *holders) {
    const int place = _eventsById.position(id);
    if (place < 0 || (first >= 0 && place > first)) continue;
    const EventPtr& e = _eventsById.valueAt(place);
    if (e->remoteId.trimmed() == rid && matches(*e)) first = place;
  }
  return first >= 0 ? _eventsById.valueAt(first) : nullptr;
}

bool EventManager::isCloudCategory(const QString& categoryId) const {
  auto calendars = ports().calendars;
  if (!calendars) return false;
  const auto category = calendars->getCategory(categoryId);
  return category && category->isOvCloud;
}

EventPtr EventManager::getCloudEventByRemoteId(const QString& remoteId) const {
  if (EventPtr direct = getEventByRemoteId(remoteId);
      direct && direct->remoteId == remoteId && isCloudCategory(direct->categoryId))
    return direct;
  // Through the index, not a scan: a pull asks once per row.
  return firstWithRemoteId(
      remoteId, [&](const CalendarEvent& e) { return e.remoteId == remoteId && isCloudCategory(e.categoryId); });
}

QList<EventPtr> EventManager::getEventsByCategoryId(const QString& categoryId) const {
  // A scan, not an index: asked when a calendar changes as a whole, while an
  // index would keep an entry per stored event.
  // Calendars are known by their trimmed ids: an id with blanks around it names none.
  QList<EventPtr> out;
  if (categoryId.isEmpty() || categoryId != categoryId.trimmed()) return out;
  _eventsById.forEach([&](const QString&, const EventPtr& e) {
    if (e->categoryId.trimmed() == categoryId) out << e;
  });
  return out;
}

// ---------------------------------------------------------------------------
// Side-effect helpers

bool EventManager::shouldQueue(const CalendarEvent& event) const {
  auto queue = ports().syncQueue;
  return queue && queue->shouldQueueEventSyncTask(event);
}

// ---------------------------------------------------------------------------
// View notification

const QStringList& EventManager::eventWidgetKinds() {
  static const QStringList kinds = {
      "CalendarWidget", "CalendarWidgetMedium", "TodayCalendarWidget", "MiniCalendarWidget",
      "ThreeDayScheduleWidget", "WeekScheduleWidget", "MonthAgendaWidget", "MonthScheduleWidget",
      "OverviewWidget", "UpcomingEventWidget", "UpcomingEventWidgetSmall", "UpcomingEventWidgetMedium",
      "UpcomingEventWidgetLarge", "TodayWidget", "InfoWidget", "RememberWidget", "RememberWidgetSmall",
      "RememberWidgetMedium", "RememberWidgetLarge", "BirthdayWidget", "BirthdayWidgetSmall",
      "BirthdayWidgetMedium", "BirthdayWidgetLarge", "CountdownWidget", "CountdownWidgetSmall",
      "CountdownWidgetMedium", "CountdownWidgetLarge", "HolidayWidget", "HolidayWidgetSmall",
      "HolidayWidgetMedium", "HolidayWidgetLarge"};
  return kinds;
}

void EventManager::notifyChange() { _notifyTimer.start(); }

void EventManager::announceStored(StoreChange change) {
  if (isTemp) return;
  change.store = StoreKind::events;
  _engine.get<StoreChanges>().announce(change);
}

StoreChange EventManager::storeChangeOf(StoreChange::Kind kind, const ItemsChange& change) {
  return {.store = StoreKind::events, .kind = kind, .ids = change.ids, .ranges = change.ranges, .whole = change.whole};
}

void EventManager::announceAll() {
  _pendingChange.whole = true;
  _pendingItemsChanged = true;
  // The views ask every item again: a to-do or virtual refresh still waiting
  // would only have them ask the same once more. At the start, the records'
  // and to-dos' loads had the months of a large store queried twice.
  _todoRefreshTimer.stop();
  _todoHint = {};
  _virtualRefreshTimer.stop();
  _refreshViewsTimer.start();
}

void EventManager::queryInputsChanged(bool resetListToToday) {
  _rangeCache.clear();
  _pendingChange.whole = true;
  if (resetListToToday) _pendingChange.resetListToToday = true;
  _refreshViewsTimer.start();
}

void EventManager::fireViewRefresh() {
  ItemsChange change = std::exchange(_pendingChange, {});
  if (change.whole) change.ranges.clear();
  change.listFirst = std::exchange(_pendingItemsChanged, false);
  _rangeCache.clear();
  Q_EMIT itemsChanged(change);
}

void EventManager::announce(ItemsChange change) {
  _rangeCache.clear();
  // The changes of one moment (a burst of answered writes) fold into one signal.
  _pendingChange.ids << change.ids;
  _pendingChange.ranges << change.ranges;
  if (change.whole) _pendingChange.whole = true;
  _pendingItemsChanged = true;
  _refreshViewsTimer.start();
}

std::optional<DateRange> EventManager::shownSpan(const CalendarEvent* event) {
  if (!event || !event->start || event->recurrence) return std::nullopt;
  // A day on each side: the stored times may be another zone's clock than
  // the days the views show them on.
  return DateRange{event->start->addDays(-1), event->end.value_or(*event->start).addDays(1)};
}

ItemsChange EventManager::changeOf(const QStringList& ids, const QList<const CalendarEvent*>& versions) {
  ItemsChange change{.ids = ids};
  for (const CalendarEvent* v : versions) {
    if (!v) continue;
    const auto span = shownSpan(v);
    if (!span) change.whole = true;
    else change.ranges << *span;
  }
  if (change.ranges.isEmpty()) change.whole = true;
  return change;
}

void EventManager::afterCommit(std::function<void()> step) {
  if (_pendingCommitSteps) *_pendingCommitSteps << std::move(step);
  else step();
}

void EventManager::refreshPrivateProjection() {
  notifyChange();
  queryInputsChanged();
}

void EventManager::refreshCourseProjection() {
  qint64 revision = 0;
  for (const auto& source : _sources)
    if (auto r = source->revision()) revision = revision * 31 + *r;
  _courseRevision = revision;
  notifyChange();
  queryInputsChanged();
}

void EventManager::todoEventsChanged() {
  // The to-do source given at init or joined as an item source.
  CalendarItemSource::RefreshHint hint;
  QList<CalendarItemSource*> asked{_todoSource.get()};
  for (const auto& source : _sources) asked << source.get();
  QSet<CalendarItemSource*> seen;
  for (CalendarItemSource* source : asked) {
    if (!source || seen.contains(source)) continue;
    seen.insert(source);
    const auto h = source->consumeCalendarRefreshHint();
    hint.fullRefresh = hint.fullRefresh || h.fullRefresh;
    hint.ranges << h.ranges;
  }
  if (!hint.fullRefresh && hint.ranges.isEmpty()) return;
  clearDayCache();
  notifyChange();
  // The hints within the debounce add up: none of their days is missed.
  _todoHint.fullRefresh = _todoHint.fullRefresh || hint.fullRefresh;
  _todoHint.ranges << hint.ranges;
  _todoRefreshTimer.start();
}

void EventManager::virtualEventsChanged() {
  clearDayCache();
  notifyChange();
  _virtualRefreshTimer.start();
}
