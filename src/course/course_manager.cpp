#include "course/course_manager.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_registry.h"
#include "course/course_database.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "engine/preferences_store.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>

CourseManager::CourseManager(Engine& engine)
    : _engine(engine),
      _store(std::make_unique<CourseDatabase>(engine)),
      _occurrenceEngine([&engine](int y, int m, int d) { return engine.get<CalendarManager>().getWorkState(y, m, d); }) {
  _remoteRefreshTimer.setSingleShot(true);
  connect(&_remoteRefreshTimer, &QTimer::timeout, this, [this] {
    if (!_initialized) return;
    // Only the server's set follows: nothing a view shows changed.
    StoreChange told = StoreChange::of(StoreKind::courses, StoreChange::Kind::saved);
    told.whole = true;
    told.shown = false;
    told.serverReminders = StoreChange::ServerReminders::follow;
    _engine.get<StoreChanges>().announce(told);
  });
}

CourseManager::~CourseManager() = default;

DateTime CourseManager::now() const { return DateTime::now(_engine.clock()); }
qint64 CourseManager::nowMs() const { return now().millisecondsSinceEpoch(); }

// ---------------------------------------------------------------------------
// Loading

void CourseManager::init(Done done) {
  if (_initialized) {
    if (done) QTimer::singleShot(0, this, [done] { done({}); });
    return;
  }
  if (done) _initWaiters << std::move(done);
  if (_loading) return;  // the running load answers every waiter
  _loading = true;
  QPointer<CourseManager> self(this);
  _store->loadAll(nowMs(), [this, self](CourseDatabase::Loaded loaded, const QString& error) {
    if (!self) return;
    _loading = false;
    const QList<Done> waiters = std::exchange(_initWaiters, {});
    if (!error.isEmpty()) {
      logLine(QStringLiteral("[CourseManager] 课程表加载失败: ") + error);
      for (const auto& w : waiters) w(error);
      return;
    }
    // An unreadable row stays in the file; it is named here so it is not lost silently.
    for (const auto& bad : loaded.unreadable) logLine(QStringLiteral("[CourseManager] 跳过无法读取的课程记录 ") + bad);
    _entities = std::move(loaded.entities);
    if (const auto stored = _engine.preferences().getString(QString::fromLatin1(selectedTimetableKey)))
      _selectedTimetableUuid = stored->trimmed();
    _initialized = true;
    ++_revision;
    // The server's reminder set collects the loaded courses.
    StoreChange loadedChange = StoreChange::of(StoreKind::courses, StoreChange::Kind::reloaded);
    loadedChange.serverReminders = StoreChange::ServerReminders::collect;
    _engine.get<StoreChanges>().announce(loadedChange);
    for (const auto& w : waiters) w({});
  });
}

void CourseManager::_afterInit(std::function<void()> body, Done failed) {
  QPointer<CourseManager> self(this);
  init([self, body = std::move(body), failed = std::move(failed)](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) {
      if (failed) failed(error);
      return;
    }
    body();
  });
}

bool CourseManager::_refuseWrite(const Done& failed) const {
  if (_engine.isMain()) return false;
  if (failed) failed(QStringLiteral("课程表只能在主窗口中修改"));
  return true;
}

// ---------------------------------------------------------------------------
// Look-ups

int CourseManager::_findIndex(const QString& uuid) const {
  for (int i = 0; i < _entities.size(); ++i)
    if (courseEntityUuid(_entities[i]) == uuid) return i;
  return -1;
}

const CourseSyncEntity* CourseManager::_find(const QString& uuid) const {
  const int i = _findIndex(uuid);
  return i < 0 ? nullptr : &_entities[i];
}

const TimetableEntity* CourseManager::_liveTimetable(const QString& uuid) const {
  for (const auto& e : _entities)
    if (const auto* t = std::get_if<TimetableEntity>(&e); t && !t->isDeleted && t->uuid == uuid) return t;
  return nullptr;
}

QList<TimetableEntity> CourseManager::timetables() const {
  QList<TimetableEntity> out;
  for (const auto& e : _entities)
    if (const auto* t = std::get_if<TimetableEntity>(&e); t && !t->isDeleted) out << *t;
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.termStart > b.termStart; });
  return out;
}

std::optional<TimetableEntity> CourseManager::selectedTimetable() const {
  if (_selectedTimetableUuid)
    for (const auto& t : timetables())
      if (t.uuid == *_selectedTimetableUuid) return t;
  return currentTimetable();
}

std::optional<TimetableEntity> CourseManager::currentTimetable() const {
  const auto all = timetables();
  if (all.isEmpty()) return std::nullopt;
  const DateTime instant = now();
  for (const auto& t : all) {
    const QDate today = todayFor(t, instant);
    if (today >= t.termStart && today <= t.termEnd) return t;
  }
  return all.first();
}

QList<CourseEntity> CourseManager::coursesFor(const QString& timetableUuid) const {
  QList<CourseEntity> out;
  for (const auto& e : _entities)
    if (const auto* c = std::get_if<CourseEntity>(&e); c && !c->isDeleted && c->timetableUuid == timetableUuid) out << *c;
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

QList<CourseExceptionEntity> CourseManager::exceptionsFor(const QString& timetableUuid) const {
  QList<CourseExceptionEntity> out;
  for (const auto& e : _entities)
    if (const auto* x = std::get_if<CourseExceptionEntity>(&e); x && !x->isDeleted && x->timetableUuid == timetableUuid)
      out << *x;
  return out;
}

std::optional<CourseEntity> CourseManager::courseByUuid(const QString& uuid) const {
  const auto* e = _find(uuid);
  const auto* c = e ? std::get_if<CourseEntity>(e) : nullptr;
  if (!c || c->isDeleted) return std::nullopt;
  return *c;
}

std::optional<CourseSyncEntity> CourseManager::entityByUuid(const QString& uuid) const {
  const auto* e = _find(uuid);
  return e ? std::optional<CourseSyncEntity>(*e) : std::nullopt;
}

// ---------------------------------------------------------------------------
// Lessons and time

QList<CourseOccurrence> CourseManager::occurrences(const QDate& start, const QDate& end,
                                                   const QString& timetableUuid) const {
  const auto* t = _liveTimetable(timetableUuid);
  if (!t) return {};
  return _occurrenceEngine.calculate(coursesFor(t->uuid), exceptionsFor(t->uuid), start, end, *t);
}

std::optional<CourseOccurrence> CourseManager::occurrenceByKey(const QString& key) const {
  for (const auto& t : timetables()) {
    // Only the courses the key can name are expanded: the result is the same.
    QList<CourseEntity> candidates;
    for (const auto& c : coursesFor(t.uuid))
      if (key.startsWith(c.uuid + u':')) candidates << c;
    if (candidates.isEmpty()) continue;
    for (auto& lesson : _occurrenceEngine.calculate(candidates, exceptionsFor(t.uuid), t.termStart, t.termEnd, t))
      if (lesson.occurrenceKey() == key) return std::move(lesson);
  }
  return std::nullopt;
}

DateTime CourseManager::wallClockNowFor(const TimetableEntity& timetable, const std::optional<DateTime>& at) const {
  const DateTime instant = at.value_or(now());
  return instant.toWallClockIn(*CourseOccurrenceEngine::zoneFor(timetable.timezone));
}

QDate CourseManager::todayFor(const TimetableEntity& timetable, const std::optional<DateTime>& at) const {
  const DateTime wall = wallClockNowFor(timetable, at);
  return QDate(wall.year(), wall.month(), wall.day());
}

QDate CourseManager::_civilDateInTimetableTimezone(const DateTime& instant, const TimetableEntity& t) const {
  return todayFor(t, instant);
}

QList<CourseOccurrence> CourseManager::calendarOccurrences(const DateTime& start, const DateTime& end) const {
  QList<CourseOccurrence> out;
  if (end.isBefore(start)) return out;
  for (const auto& t : timetables()) {
    // Every term shows its lessons, the one switched on or not; only the
    // user's choice to keep a term out of the calendar holds them back.
    if (!t.showInCalendar) continue;
    const QDate first = _civilDateInTimetableTimezone(start, t);
    const QDate last = _civilDateInTimetableTimezone(end, t);
    for (auto& lesson : _occurrenceEngine.calculate(coursesFor(t.uuid), exceptionsFor(t.uuid), first, last, t)) {
      if (!lesson.hasTime || lesson.end.isBefore(start) || lesson.start.isAfter(end)) continue;
      out << std::move(lesson);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.start.isBefore(b.start); });
  return out;
}

// ---------------------------------------------------------------------------
// Selection and notification

void CourseManager::selectTimetable(const QString& uuid, Done done) {
  QPointer<CourseManager> self(this);
  _afterInit(
      [this, self, uuid, done] {
        const QString id = uuid.trimmed();
        const auto all = timetables();
        const bool known = std::any_of(all.begin(), all.end(), [&](const auto& t) { return t.uuid == id; });
        if (id.isEmpty() || !known) {
          if (done) done({});
          return;
        }
        const bool differs = _selectedTimetableUuid != id;
        _selectedTimetableUuid = id;
        // A failed preference write keeps the choice in memory.
        _engine.preferences().setString(QString::fromLatin1(selectedTimetableKey), id);
        if (!differs) {
          if (done) done({});
          return;
        }
        StoreChange change = _change(StoreChange::Kind::reloaded, {}, CourseReminders::rebuild);
        change.ids = {id};
        _tell(change, [done](const StoreChangeOutcome&) {
          if (done) done({});
        });
      },
      done);
}

StoreChange CourseManager::_change(StoreChange::Kind kind, StoreVersions<CourseSyncEntity> versions,
                                   CourseReminders reminders) {
  StoreChange change = StoreChange::of(StoreKind::courses, kind);
  change.whole = true;  // lessons repeat over the term
  for (const auto& v : versions) change.ids << courseEntityUuid(v.after ? *v.after : *v.before);
  change.sync = !versions.isEmpty();
  if (reminders == CourseReminders::rebuild) change.reminders = StoreChange::Reminders::follow;
  if (reminders != CourseReminders::keep) change.serverReminders = StoreChange::ServerReminders::follow;
  change.versions = std::move(versions);
  return change;
}

StoreVersion<CourseSyncEntity> CourseManager::_saved(const CourseSyncEntity& entity, bool knownToCloud) {
  using Step = StoreVersion<CourseSyncEntity>::Step;
  return {.step = knownToCloud ? Step::updated : Step::added, .after = std::make_shared<const CourseSyncEntity>(entity)};
}

StoreVersion<CourseSyncEntity> CourseManager::_saved(const CourseSyncEntity& entity) {
  return _saved(entity, !courseSync(entity).remoteId.isEmpty());
}

void CourseManager::_tell(StoreChange change, std::function<void(const StoreChangeOutcome&)> then) {
  ++_revision;
  QPointer<CourseManager> self(this);
  _engine.get<StoreChanges>().announceAndWait(std::move(change), [self, then](const StoreChangeOutcome& outcome) {
    if (!self) return;
    Q_EMIT self->changed();
    if (then) then(outcome);
  });
}

QList<CourseSyncEntity> CourseManager::_termsSwitchedOffBy(const TimetableEntity& term) const {
  QList<CourseSyncEntity> off;
  if (!term.enabled) return off;
  for (const auto& e : _entities)
    if (const auto* other = std::get_if<TimetableEntity>(&e);
        other && !other->isDeleted && other->enabled && other->uuid != term.uuid) {
      TimetableEntity copy = *other;
      copy.enabled = false;
      off << copy;
    }
  return off;
}

void CourseManager::_replace(const CourseSyncEntity& saved) {
  const QString& uuid = courseEntityUuid(saved);
  const QString& remoteId = courseSync(saved).remoteId;
  const auto kind = courseEntityKind(saved);
  _entities.removeIf([&](const CourseSyncEntity& e) {
    return courseEntityUuid(e) == uuid ||
           (!remoteId.isEmpty() && courseEntityKind(e) == kind && courseSync(e).remoteId == remoteId);
  });
  _entities << saved;
}
