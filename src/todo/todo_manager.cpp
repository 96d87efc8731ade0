// The to-do manager's state, loading, queries and change signals.
#include "todo/todo_manager.h"

#include "calendar/event/event_store_ports.h"
#include "calendar/event/item_zones.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_database.h"
#include "todo/todo_schedule_presentation.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>
#include <iterator>

namespace {

constexpr int kTodoNotifyDelayMs = 50;
constexpr int kTodoFilterRefreshDelayMs = 300;
// Past this many to-dos in one change, sorting them all again costs less than moving each.
constexpr int kMovesBeforeResort = 64;
// The changes the log keeps for the views (older ones ask for a full computation).
constexpr int kChangeLogSize = 1024;

}  // namespace

const QStringList& todoWidgetKinds() {
  static const QStringList kinds = {
      "CalendarWidget",           "CalendarWidgetMedium",     "TodayCalendarWidget",     "MiniCalendarWidget",
      "ThreeDayScheduleWidget",   "WeekScheduleWidget",       "MonthAgendaWidget",       "MonthScheduleWidget",
      "OverviewWidget",           "UpcomingEventWidget",      "UpcomingEventWidgetSmall", "UpcomingEventWidgetMedium",
      "UpcomingEventWidgetLarge", "TodayWidget",              "InfoWidget",              "TodoQuadrantWidget"};
  return kinds;
}

TodoManager::TodoManager(Engine& engine)
    : TodoManager(engine, Options{false, engine.isMain() ? &engine.get<TodoTagManager>() : nullptr}) {}

TodoManager::TodoManager(Engine& engine, Options options)
    : isTemp(options.isTemp), todoTagManager(options.todoTagManager), filterNotifier(engine), _engine(engine) {
  for (QTimer* t : {&_notifyTimer, &_refreshTimer}) t->setSingleShot(true);
  _notifyTimer.setInterval(kTodoNotifyDelayMs);
  _refreshTimer.setInterval(kTodoFilterRefreshDelayMs);
  connect(&_notifyTimer, &QTimer::timeout, this, [this] { changeCounter.increment(); });
  connect(&_refreshTimer, &QTimer::timeout, this, [this] { filterNotifier.notifyListeners(); });
}

TodoManager::~TodoManager() = default;

bool TodoManager::isBulkLoading() const { return _engine.get<TodoLoadState>().isBulkLoading; }
void TodoManager::setBulkLoading(bool loading) { _engine.get<TodoLoadState>().isBulkLoading = loading; }

QList<TodoPtr> TodoManager::getAllTodos() const { return _todos.values(); }

DateTime TodoManager::now() const { return DateTime::now(_engine.clock()); }

TodoSeriesContext TodoManager::seriesContext() const {
  return {now(), workStateProvider ? workStateProvider() : WorkStateLookup{}};
}

TodoDatabase* TodoManager::database() { return isTemp ? nullptr : &_engine.get<TodoDatabase>(); }

TodoStorePorts& TodoManager::ports() const { return _engine.get<TodoStorePorts>(); }

bool TodoManager::customSortSetting() const { return _engine.get<SettingsManager>().get(Setting::todoCustomSortEnabled); }

// ---------------------------------------------------------------------------
// Loading

void TodoManager::init(Done done) { loadFromDatabase(true, std::move(done)); }

void TodoManager::loadFromDatabase(bool deferNotificationScheduling, Done done) {
  if (isTemp) {
    _loaded = true;
    if (done) done({});
    return;
  }
  QPointer<TodoManager> self(this);
  database()->getAllTodos(seriesContext(), [this, self, deferNotificationScheduling, done](TodoDatabase::Loaded loaded,
                                                                                           QString error) {
    if (!self) return;
    if (!error.isEmpty()) {
      // The held to-dos stay as they were.
      logLine(QStringLiteral("TodoManager loadFromDatabase error: ") + error + u'\n');
      _engine.get<DataAlerts>().raise(QStringLiteral("待办数据无法读取：") + error);
      QTimer::singleShot(0, this, [this] { _engine.get<StoreChanges>().announceUnread(StoreKind::todos); });
      if (done) done(error);
      return;
    }
    // One unreadable row must not empty the list: it was left out, and in the file.
    for (const QString& why : std::as_const(loaded.unreadable))
      logLine(QStringLiteral("TodoManager: 跳过无法读取的待办 ") + why);
    releaseAll();
    _remoteIdIndex.clear();
    _sorted.clear();
    // The reminders follow the loaded to-dos: the server's set collects them
    // all, and the local ones are scheduled when the load asks it.
    StoreChange change = StoreChange::of(StoreKind::todos, StoreChange::Kind::reloaded);
    change.reminders = !isBulkLoading() && !deferNotificationScheduling ? StoreChange::Reminders::load
                                                                        : StoreChange::Reminders::keep;
    change.serverReminders = StoreChange::ServerReminders::collect;
    // Sized once and filed in one sweep: a load of fifty thousand to-dos grew
    // the map and the days' buckets step by step.
    _todos.reserve(int(loaded.todos.size()));
    for (const TodoPtr& todo : std::as_const(loaded.todos)) {
      _todos.insert(todo->id, todo);
      _indexRemoteId(*todo);
    }
    refileTimeIndex();
    change.versions = loaded.todos;
    _changedAll();
    _loaded = true;
    _notifyDataChanged();
    announceStored(change, {});
    if (done) done({});
  });
}

void TodoManager::loadFromList(const QList<TodoItem>& todos) {
  _loaded = true;
  releaseAll();
  _remoteIdIndex.clear();
  _sorted.clear();
  const TodoSeriesContext context = seriesContext();
  for (const TodoItem& t : todos) {
    auto todo = std::make_shared<TodoItem>(t);
    todo->updateCachedFields(context);
    store(todo);
  }
  _changedAll();
  _notifyDataChanged();
  announceStored(StoreChange::of(StoreKind::todos, StoreChange::Kind::reloaded), {});
}

void TodoManager::store(const TodoPtr& todo) {
  const TodoPtr previous = _todos.value(todo->id);
  hold(todo);
  _indexRemoteId(*todo, previous ? previous->remoteId.toString() : QString());
}

void TodoManager::hold(const TodoPtr& todo) {
  const int place = _todos.insert(todo->id, todo);
  // An undated to-do shows on no day: no range query looks at it.
  if (todo->start) _timeIndex.insert(place, *todo);
  else _timeIndex.remove(place);
}

void TodoManager::release(const QString& id) {
  _timeIndex.remove(_todos.position(id));
  const int places = _todos.placesVersion();
  _todos.remove(id);
  if (_todos.placesVersion() != places) refileTimeIndex();
}

void TodoManager::refileTimeIndex() {
  // Places are dense after a compaction or a fresh load: the n-th held to-do is at place n.
  _timeIndex.clear();
  std::vector<EventTimeIndex::Filing> filings;
  filings.reserve(size_t(_todos.size()));
  int place = 0;
  _todos.forEach([&](const QString&, const TodoPtr& todo) {
    if (todo->start) filings.push_back({place, EventTimeIndex::bucketOf(*todo)});
    ++place;
  });
  _timeIndex.fileAll(filings);
}

void TodoManager::releaseAll() {
  _todos.clear();
  _timeIndex.clear();
}

QList<TodoPtr> TodoManager::todosNear(const DateTime& start, const DateTime& end) const {
  std::vector<int> places;
  _timeIndex.collect(start.wallMicros(), end.wallMicros(), places);
  std::sort(places.begin(), places.end());
  QList<TodoPtr> out;
  out.reserve(qsizetype(places.size()));
  for (const int place : places) out << _todos.valueAt(place);
  return out;
}

void TodoManager::_indexRemoteId(const TodoItem& todo, const QString& previousRemoteId) {
  const QString previous = previousRemoteId.trimmed();
  const QString current = todo.remoteId.trimmed();
  if (!previous.isEmpty() && previous != current && _remoteIdIndex.value(previous) == todo.id)
    _remoteIdIndex.remove(previous);
  if (!current.isEmpty()) _remoteIdIndex.insert(current, todo.id);
}

void TodoManager::removeRemoteIdEntries(const TodoItem* old, const QString& id) {
  if (old) {
    const QString key = old->remoteId.trimmed();
    if (!key.isEmpty() && _remoteIdIndex.value(key) == id) _remoteIdIndex.remove(key);
    return;
  }
  for (auto it = _remoteIdIndex.begin(); it != _remoteIdIndex.end();) {
    if (it.value() == id) it = _remoteIdIndex.erase(it);
    else ++it;
  }
}

TodoPtr TodoManager::getTodoByRemoteId(const QString& remoteId) const {
  const QString key = remoteId.trimmed();
  if (key.isEmpty()) return nullptr;
  const auto it = _remoteIdIndex.constFind(key);
  return it == _remoteIdIndex.constEnd() ? nullptr : _todos.value(*it);
}

// ---------------------------------------------------------------------------
// Queries

void TodoManager::_ensureSorted() {
  const bool setting = customSortSetting();
  if (!_sortDirty && setting == _lastSortSetting) return;
  const QList<TodoPtr> all = _todos.values();
  std::vector<TodoSortKey> keys;
  keys.reserve(size_t(all.size()));
  for (const TodoPtr& t : all) keys.push_back(todoSortKey(_engine, *t));
  std::vector<int> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return compareTodoSortKeysForDateGroup(keys[size_t(a)], keys[size_t(b)], setting) < 0;
  });
  _sorted.clear();
  _sorted.reserve(all.size());
  for (int i : order) _sorted << all[i];
  _sortDirty = false;
  _lastSortSetting = setting;
  ++_sortCount;
  logLine(QStringLiteral("TodoManager: 重新排序完成，共 ") + QString::number(_sorted.size()) + QStringLiteral(" 个待办: ") +
          now().toIso8601());
}

void TodoManager::_changed(const QList<std::pair<TodoPtr, TodoPtr>>& changes) {
  for (const auto& [before, after] : changes) {
    if (!before && !after) continue;
    _changeLog << LoggedChange{++_revision, after ? after->id : before->id, before};
  }
  if (_changeLog.size() > kChangeLogSize) {
    const qsizetype drop = _changeLog.size() - kChangeLogSize / 2;
    _logFloor = _changeLog[drop - 1].revision;
    _changeLog.remove(0, drop);
  }
  if (_sortDirty) return;
  if (customSortSetting() != _lastSortSetting) {
    _sortDirty = true;
    return;
  }
  if (changes.size() > kMovesBeforeResort) {
    // Many new to-dos at once (an import, a slice of one): sorted among
    // themselves and merged in, so the list never needs sorting whole again.
    const bool allNew = std::all_of(changes.begin(), changes.end(), [](const auto& c) { return !c.first && c.second; });
    if (allNew) _mergeIntoSorted(changes);
    else _sortDirty = true;
    return;
  }
  for (const auto& [before, after] : changes) {
    if (before) {
      const qsizetype at = todoSortedPosition(_engine, _sorted, *before, false, _lastSortSetting);
      // Not where its order puts it: the list no longer follows the order (sorted afresh).
      if (at == _sorted.size() || _sorted[at] != before) {
        _sortDirty = true;
        return;
      }
      _sorted.removeAt(at);
    }
    if (after) _sorted.insert(todoSortedPosition(_engine, _sorted, *after, false, _lastSortSetting), after);
  }
}

void TodoManager::_mergeIntoSorted(const QList<std::pair<TodoPtr, TodoPtr>>& added) {
  std::vector<std::pair<TodoSortKey, TodoPtr>> keyed;
  keyed.reserve(std::size_t(added.size()));
  for (const auto& change : added) keyed.emplace_back(todoSortKey(_engine, *change.second), change.second);
  const bool setting = _lastSortSetting;
  std::sort(keyed.begin(), keyed.end(), [setting](const auto& a, const auto& b) {
    return compareTodoSortKeysForDateGroup(a.first, b.first, setting) < 0;
  });
  // Moved, not copied: a copy of each held pointer would touch all 100,000
  // to-dos' counts.
  QList<TodoPtr> merged;
  merged.reserve(_sorted.size() + qsizetype(keyed.size()));
  auto from = _sorted.begin();
  for (auto& [key, todo] : keyed) {
    // The held to-dos before it: a binary search from where the one before went.
    const auto at = std::partition_point(from, _sorted.end(), [&](const TodoPtr& t) {
      return compareTodoSortKeysForDateGroup(todoSortKey(_engine, *t), key, setting) < 0;
    });
    std::move(from, at, std::back_inserter(merged));
    merged << std::move(todo);
    from = at;
  }
  std::move(from, _sorted.end(), std::back_inserter(merged));
  _sorted = std::move(merged);
}

void TodoManager::_changedAll() {
  _sortDirty = true;
  _changeLog.clear();
  _logFloor = ++_revision;
}

std::optional<QHash<QString, TodoPtr>> TodoManager::changedSince(quint64 revision) const {
  if (revision < _logFloor) return std::nullopt;
  QHash<QString, TodoPtr> out;
  // The log runs oldest first: the first entry of an id after `revision` holds its version then.
  const auto from = std::partition_point(_changeLog.begin(), _changeLog.end(),
                                         [&](const LoggedChange& c) { return c.revision <= revision; });
  for (auto it = from; it != _changeLog.end(); ++it)
    if (!out.contains(it->id)) out.insert(it->id, it->before);
  return out;
}

QList<TodoPtr> TodoManager::getAllMainTodos() {
  _ensureSorted();
  QList<TodoPtr> out;
  for (const TodoPtr& t : std::as_const(_sorted))
    if (!t->isCompleted) out << t;
  return out;
}

QList<TodoPtr> TodoManager::getCompletedMainTodos() {
  _ensureSorted();
  QList<TodoPtr> out;
  for (const TodoPtr& t : std::as_const(_sorted))
    if (t->isCompleted) out << t;
  return out;
}

QList<TodoPtr> TodoManager::getStarTodos() {
  _ensureSorted();
  QList<TodoPtr> out;
  for (const TodoPtr& t : std::as_const(_sorted))
    if (!t->isCompleted && t->star) out << t;
  return out;
}

QList<TodoPtr> TodoManager::getPlanTodos() {
  _ensureSorted();
  QList<TodoPtr> out;
  for (const TodoPtr& t : std::as_const(_sorted))
    if (isPlanTodo(*t)) out << t;
  return out;
}

bool TodoManager::isPlanTodo(const TodoItem& t) {
  return !t.isCompleted && (t.recurrence ? t.cachedNextOccurrence.has_value() : t.start.has_value());
}

bool TodoManager::isTodayTodo(const TodoItem& t, const DateTime& today) const {
  if (t.isCompleted || !t.start) return false;
  const auto day = localTodoScheduleDate(_engine, t);
  return day && today.calendarDaysTo(*day) <= 0;
}

QList<TodoPtr> TodoManager::getTodayTodos() {
  _ensureSorted();
  const DateTime today = now().startOfDay();
  QList<TodoPtr> out;
  for (const TodoPtr& t : std::as_const(_sorted))
    if (isTodayTodo(*t, today)) out << t;
  return out;
}

QList<TodoPtr> TodoManager::getTodosByListId(const QString& listId) {
  _ensureSorted();
  QList<TodoPtr> out;
  for (const TodoPtr& t : std::as_const(_sorted))
    if ((t->listId.isEmpty() ? QStringLiteral("inbox") : t->listId) == listId) out << t;
  return out;
}

TodoManager::Counts TodoManager::counts() const {
  Counts c;
  const DateTime today = now().startOfDay();
  _todos.forEach([&](const QString&, const TodoPtr& t) {
    if (t->isCompleted) {
      ++c.completedMain;
      return;
    }
    ++c.allMain;
    if (t->star) ++c.star;
    if (isPlanTodo(*t)) ++c.plan;
    if (isTodayTodo(*t, today)) ++c.today;
    ++c.openByList[t->listId.isEmpty() ? QStringLiteral("inbox") : t->listId];
    // A tag named twice counts the to-do once.
    const QStringList& tags = t->tagIds;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
      if (std::find(tags.cbegin(), it, *it) == it) ++c.openByTag[*it];
  });
  return c;
}

TodoPtr TodoManager::getTodoById(const QString& id) const {
  if (const TodoPtr held = _todos.value(id)) return held;
  const QStringList parts = id.split(QStringLiteral("__"));
  if (parts.size() != 2) return nullptr;
  const auto date = DateTime::parseIso8601(parts[1]);
  const TodoPtr master = _todos.value(parts[0]);
  if (!date || !master || !master->start) return nullptr;
  const DateTime wall = itemzones::wallClock(*master->start, master->startTimezone, master->startTimezoneDefinition);
  // The time of day on the wall clock: on a day with a clock change, elapsed
  // hours from midnight would land an hour off.
  const DateTime start = DateTime::fromWallMicros(DateTime::local(date->year(), date->month(), date->day()).wallMicros() +
                                                  wall.wallMicros() - wall.startOfDay().wallMicros());
  const auto end = master->endForOccurrence(start);
  const TodoSeriesContext context = seriesContext();
  auto copy = std::make_shared<TodoItem>(master->copyWith({.id = id,
                                                           .start = start,
                                                           .startTimezone = master->startTimezone,
                                                           .end = end.value_or(start),
                                                           .endTimezone = master->endTimezone,
                                                           .isCompleted = master->isCompletedInstance(start),
                                                           .clearRecurrence = true},
                                                          context));
  copy->specialData = CalendarItem::reanchorLunarSpecialData(master->specialData, start, end.value_or(start));
  return copy;
}

TodoManager::SeriesInstance TodoManager::parseSeriesInstance(const TodoManager& manager, const TodoItem& item) {
  SeriesInstance out;
  const qsizetype cut = item.id.indexOf(QLatin1String("__"));
  out.masterId = cut < 0 ? item.id : item.id.left(cut);
  out.isInstance = item.isSeriesInstance();
  if (out.isInstance) {
    out.date = DateTime::parseIso8601(item.id.split(QStringLiteral("__")).value(1));
  } else if (item.start) {
    const QString zone = itemzones::text(item.startTimezone);
    if (item.allDay) out.date = Utils::normalizeAllDayDate(*item.start, zone);
    else if (!zone.isEmpty())
      out.date = Utils::toTimezoneWallClock(*item.start, zone, itemzones::text(item.timezoneDefinitionFor(item.startTimezone)));
    else out.date = item.start;
  }
  out.master = manager.getTodoById(out.masterId);
  return out;
}

// ---------------------------------------------------------------------------
// Signals and the calendar hint

void TodoManager::_notifyDataChanged() { _notifyTimer.start(); }

void TodoManager::refresh() {
  _notifyDataChanged();
  _refreshTimer.start();
}

void TodoManager::refreshForWorkStateChange() {
  const TodoSeriesContext context = seriesContext();
  _todos.forEach([&](const QString&, const TodoPtr& t) {
    if (!t->recurrence) return;
    auto copy = std::make_shared<TodoItem>(*t);
    copy->updateCachedFields(context);
    hold(copy);
  });
  _changedAll();
  refresh();
}


