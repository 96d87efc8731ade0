#include "calendar/event/calendar_registry.h"
#include "course/course_database.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "utils/log.h"

#include <QPointer>

// ---------------------------------------------------------------------------
// Pulled records and acknowledgements

void CourseManager::upsertFromServer(CourseSyncEntity remote, std::function<void(bool, const QString&)> done,
                                     bool overUnsent) {
  if (_refuseWrite([done](const QString& error) { done(false, error); })) return;
  QPointer<CourseManager> self(this);
  _afterInit(
      [this, self, remote = std::move(remote), done, overUnsent]() mutable {
        const auto kind = courseEntityKind(remote);
        const QString remoteId = courseSync(remote).remoteId;
        const CourseSyncEntity* local = _find(courseEntityUuid(remote));
        if (!local && !remoteId.isEmpty())
          for (const auto& e : _entities)
            if (courseEntityKind(e) == kind && courseSync(e).remoteId == remoteId) {
              local = &e;
              break;
            }
        if (local && !courseSync(*local).isSynced && !overUnsent) {
          // Local changes not yet uploaded win; a first upload learns its remote id.
          if (courseSync(*local).remoteId.isEmpty() && !remoteId.isEmpty()) {
            CourseSyncEntity bound = *local;
            courseSync(bound).remoteId = remoteId;
            StoreChange change = _change(StoreChange::Kind::saved, {}, CourseReminders::keep);
            change.ids = {courseEntityUuid(bound)};
            change.pulled = true;
            // The sync queue binds its queued create of the record to the remote id.
            change.versions = StoreVersions<CourseSyncEntity>{{.step = StoreVersion<CourseSyncEntity>::Step::updated,
                                                               .before = std::make_shared<const CourseSyncEntity>(*local),
                                                               .after = std::make_shared<const CourseSyncEntity>(bound)}};
            _store->put(bound, [this, self, bound, change, done](const QString& error) {
              if (!self) return;
              if (!error.isEmpty()) return done(false, error);
              if (const int i = _findIndex(courseEntityUuid(bound)); i >= 0) _entities[i] = bound;
              _tell(change, [done](const StoreChangeOutcome&) { done(false, {}); });
            });
            return;
          }
          return done(false, {});
        }
        std::optional<int> previousReminder;
        bool previousWasTerm = false;
        if (local) {
          std::visit([&](auto& e) { e.uuid = courseEntityUuid(*local); }, remote);
          if (const auto* t = std::get_if<TimetableEntity>(local)) {
            previousWasTerm = true;
            previousReminder = t->reminderMinutesBefore;
          }
        }
        auto& sync = courseSync(remote);
        sync.isSynced = true;
        sync.isDeleted = false;
        sync.syncError.clear();
        // A pulled enabled term switches the others off (not queued: the
        // device that enabled it switched them off as well).
        QList<CourseSyncEntity> writes;
        if (const auto* t = std::get_if<TimetableEntity>(&remote)) writes = _termsSwitchedOffBy(*t);
        writes << remote;
        _store->putAll(writes, [this, self, writes, remote, previousWasTerm, previousReminder, done](const QString& error) {
          if (!self) return;
          if (!error.isEmpty()) return done(false, error);
          for (const auto& w : writes.mid(0, writes.size() - 1))
            if (const int i = _findIndex(courseEntityUuid(w)); i >= 0) _entities[i] = w;
          _replace(remote);
          const auto* t = std::get_if<TimetableEntity>(&remote);
          const bool reminderMoved = t && (!previousWasTerm || previousReminder != t->reminderMinutesBefore);
          StoreChange change =
              _change(StoreChange::Kind::saved, {}, reminderMoved ? CourseReminders::rebuild : CourseReminders::keep);
          change.ids = {courseEntityUuid(remote)};
          change.pulled = true;
          _tell(change, [done](const StoreChangeOutcome&) { done(true, {}); });
        });
      },
      [done](const QString& error) { done(false, error); });
}

void CourseManager::removeByRemoteId(const QString& remoteId, Done done) {
  if (!done) done = [](const QString&) {};
  if (remoteId.isEmpty()) return done({});
  if (_refuseWrite(done)) return;
  QPointer<CourseManager> self(this);
  _store->deleteByRemoteId(remoteId, [this, self, remoteId, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done(error);
    _entities.removeIf([&](const CourseSyncEntity& e) { return courseSync(e).remoteId == remoteId; });
    StoreChange change = _change(StoreChange::Kind::removed, {}, CourseReminders::keep);
    change.pulled = true;
    _tell(change, [done](const StoreChangeOutcome&) { done({}); });
  });
}

void CourseManager::removeUnboundByStableKey(const QString& stableKeyRef, Done done) {
  if (!done) done = [](const QString&) {};
  const QString stableKey = stableKeyRef.trimmed();
  if (stableKey.isEmpty()) return done({});
  if (_refuseWrite(done)) return;
  QPointer<CourseManager> self(this);
  _afterInit(
      [this, self, stableKey, done] {
        QString uuid;
        for (const auto& e : _entities)
          if (courseSync(e).remoteId.isEmpty() &&
              std::visit([](const auto& x) { return x.stableKey(); }, e) == stableKey) {
            uuid = courseEntityUuid(e);
            break;
          }
        if (uuid.isEmpty()) return done({});
        _store->deleteByUuid(uuid, [this, self, uuid, done](const QString& error) {
          if (!self) return;
          if (!error.isEmpty()) return done(error);
          _entities.removeIf([&](const CourseSyncEntity& e) { return courseEntityUuid(e) == uuid; });
          StoreChange change = _change(StoreChange::Kind::removed, {}, CourseReminders::keep);
          change.pulled = true;
          _tell(change, [done](const StoreChangeOutcome&) { done({}); });
        });
      },
      done);
}

void CourseManager::refreshReminders() {
  if (!_initialized) return;
  _tell(_change(StoreChange::Kind::saved, {}, CourseReminders::rebuild));
}

void CourseManager::markSynced(const QString& uuid, const QString& remoteId, const QString& error, Done done) {
  if (!done) done = [](const QString&) {};
  if (_refuseWrite(done)) return;
  const auto* found = _find(uuid);
  if (!found) return done({});
  CourseSyncEntity e = *found;
  auto& sync = courseSync(e);
  if (!remoteId.isEmpty()) sync.remoteId = remoteId;
  sync.isSynced = error.isEmpty();
  sync.syncError = error;
  QPointer<CourseManager> self(this);
  auto finish = [this, self, uuid, done](const QString& storeError) {
    if (!self) return;
    ++_revision;
    // Its sync state and server id only: the store's followers hear of it, no view does.
    StoreChange told = StoreChange::of(StoreKind::courses, StoreChange::Kind::saved, {uuid});
    told.shown = false;
    _engine.get<StoreChanges>().announce(told);
    done(storeError);
  };
  if (!sync.isDeleted || !error.isEmpty()) {
    _store->put(e, [this, self, e, finish](const QString& storeError) {
      if (!self) return;
      if (storeError.isEmpty())
        if (const int i = _findIndex(courseEntityUuid(e)); i >= 0) _entities[i] = e;
      finish(storeError);
    });
    return;
  }
  // The deletion reached the server: the record leaves the device.
  _store->deleteByUuid(uuid, [this, self, uuid, finish](const QString& storeError) {
    if (!self) return;
    if (storeError.isEmpty())
      _entities.removeIf([&](const CourseSyncEntity& x) { return courseEntityUuid(x) == uuid; });
    finish(storeError);
  });
}

bool CourseManager::canUploadEntity(const CourseSyncEntity& entity) const {
  if (courseSync(entity).isDeleted) return true;
  const auto* t = std::get_if<TimetableEntity>(&entity);
  if (!t) return true;
  if (t->name.trimmed().isEmpty()) return false;
  for (const auto& e : _entities)
    if (const auto* c = std::get_if<CourseEntity>(&e); c && !c->isDeleted && c->timetableUuid == t->uuid) return true;
  return false;
}

QList<CourseSyncEntity> CourseManager::getUnsyncedEntities() const {
  QList<CourseSyncEntity> out;
  for (const auto& e : _entities)
    if (!courseSync(e).isSynced && canUploadEntity(e)) out << e;
  return out;
}

void CourseManager::purgeSyncedDataForLogout(const QSet<QString>& pendingUuids, Done done) {
  if (!done) done = [](const QString&) {};
  if (_refuseWrite(done)) return;
  QPointer<CourseManager> self(this);
  _afterInit(
      [this, self, pendingUuids, done] {
        QSet<QString> kept;
        for (const auto& e : _entities) {
          const auto& sync = courseSync(e);
          const QString& uuid = courseEntityUuid(e);
          if (!((sync.remoteId.isEmpty() && !sync.isSynced) || pendingUuids.contains(uuid))) continue;
          kept << uuid;
          if (!courseEntityTimetableUuid(e).isEmpty()) kept << courseEntityTimetableUuid(e);
          if (const auto* x = std::get_if<CourseExceptionEntity>(&e)) kept << x->courseUuid;
        }
        QList<CourseSyncEntity> survivors;
        for (const auto& e : _entities) {
          if (!kept.contains(courseEntityUuid(e))) continue;
          CourseSyncEntity copy = e;
          if (pendingUuids.isEmpty()) {
            auto& sync = courseSync(copy);
            sync.remoteId.clear();
            sync.isSynced = false;
            sync.isDeleted = false;
            sync.syncError.clear();
          }
          survivors << copy;
        }
        _store->replaceAll(survivors, [this, self, survivors, done](const QString& error) {
          if (!self) return;
          if (!error.isEmpty()) return done(error);
          _entities = survivors;
          _tell(_change(StoreChange::Kind::reloaded, {}, CourseReminders::rebuild),
                [done](const StoreChangeOutcome&) { done({}); });
        });
      },
      done);
}

void CourseManager::clearAll(Done done) {
  if (!done) done = [](const QString&) {};
  if (_refuseWrite(done)) return;
  QPointer<CourseManager> self(this);
  _store->clear([this, self, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done(error);
    _entities.clear();
    _tell(_change(StoreChange::Kind::reloaded, {}, CourseReminders::rebuild),
          [done](const StoreChangeOutcome&) { done({}); });
  });
}

// ---------------------------------------------------------------------------
// Which term and which courses remind

std::optional<TimetableEntity> CourseManager::reminderTimetable() const {
  if (!courseCategoryVisible()) return std::nullopt;
  return selectedTimetable();
}

bool CourseManager::shouldScheduleRemindersForCourse(const CourseEntity& course) const {
  const auto t = reminderTimetable();
  return t && t->uuid == course.timetableUuid && !course.isDeleted && course.enabled &&
         !t->effectiveReminderMinutes(course).isEmpty();
}

QList<qint64> CourseManager::reminderTimesForCourse(const CourseEntity& course) const {
  if (!shouldScheduleRemindersForCourse(course)) return {};
  const auto* t = _liveTimetable(course.timetableUuid);
  if (!t) return {};
  return _occurrenceEngine.reminderTimesUtcMs(course, exceptionsFor(t->uuid), *t, now());
}

QList<CourseReminderWarmupItem> CourseManager::cloudReminderWarmupSnapshot() const {
  QList<CourseReminderWarmupItem> out;
  for (const auto& e : _entities) {
    const auto* c = std::get_if<CourseEntity>(&e);
    if (!c) continue;
    const TimetableEntity* term = nullptr;
    for (const auto& x : _entities)
      if (const auto* t = std::get_if<TimetableEntity>(&x); t && t->uuid == c->timetableUuid) {
        term = t;
        break;
      }
    if (!term && !c->isDeleted) continue;
    out << CourseReminderWarmupItem{*c, c->isDeleted ? QList<qint64>{} : reminderTimesForCourse(*c),
                                    term ? term->timezone : QString()};
  }
  return out;
}

bool CourseManager::courseCategoryVisible() const {
  const auto category = calendarRegistry(_engine).getCategory(QString::fromLatin1(courseCategoryId));
  return category ? category->isEnabled : true;
}

QStringList CourseManager::reminderOwners() const {
  QStringList owners;
  for (const auto& e : _entities)
    if (const auto* c = std::get_if<CourseEntity>(&e)) owners << c->stableKey();
  return owners;
}

void CourseManager::refreshRemoteReminders() { _remoteRefreshTimer.start(remoteRefreshDelayMs); }

void CourseManager::refreshForWorkStateChange() {
  if (!_initialized) return;
  _tell(_change(StoreChange::Kind::saved, {}, CourseReminders::server));
}
