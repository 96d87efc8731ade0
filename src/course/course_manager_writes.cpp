#include "course/course_database.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>

namespace {

// Cut or pad a mask to `total` weeks; with `extend`, an every/odd/even mask
// is rebuilt over the new length.
QString courseResizeWeekMask(const QString& mask, int total, bool extend) {
  if (mask.size() >= total) return mask.left(total);
  if (extend) {
    QList<int> marked;
    for (int i = 0; i < mask.size(); ++i)
      if (mask[i] == u'1') marked << i + 1;
    auto all = [&](int parity) {
      return !marked.isEmpty() && std::all_of(marked.begin(), marked.end(), [parity](int w) { return w % 2 == parity; });
    };
    if (!mask.isEmpty() && !mask.contains(u'0')) return buildCourseWeekMask(total, QStringLiteral("every"));
    if (all(1)) return buildCourseWeekMask(total, QStringLiteral("odd"));
    if (all(0)) return buildCourseWeekMask(total, QStringLiteral("even"));
  }
  return mask.leftJustified(total, u'0');
}

// Clamps a rule's periods into the term's count; true when a value moved.
bool courseClampPeriods(CourseMeetingRule& rule, const TimetableEntity& t) {
  const int n = int(t.periods.size());
  if (n < 1) return false;
  const int sp = std::clamp(rule.startPeriod, 1, n);
  const int ep = std::clamp(rule.endPeriod, sp, n);
  const bool moved = sp != rule.startPeriod || ep != rule.endPeriod;
  rule.startPeriod = sp;
  rule.endPeriod = ep;
  return moved;
}

}  // namespace

void CourseManager::_normalizeCourse(CourseEntity& course, const TimetableEntity& t) const {
  for (auto& rule : course.meetings) {
    rule.weekday = std::clamp(rule.weekday, 1, 7);
    rule.weekMask = courseResizeWeekMask(rule.weekMask, t.totalWeeks, false);
    courseClampPeriods(rule, t);
  }
}

void CourseManager::_queue(const CourseSyncEntity& entity, SyncOperationType operation, Done done) {
  const auto& queue = _engine.get<CourseStorePorts>().syncQueue;
  // The queue takes only what may be uploaded: a term waits for its first course.
  if (!queue || !canUploadEntity(entity)) return done({});
  queue->addCourseSyncTask(entity, operation, std::move(done));
}

// ---------------------------------------------------------------------------
// Terms

void CourseManager::saveTimetable(const TimetableEntity& timetable, SaveTimetableOptions options,
                                  ResultCallback<TimetableEntity> done) {
  auto fail = [done](const QString& error) { done(std::nullopt, error); };
  if (_refuseWrite(fail)) return;
  QPointer<CourseManager> self(this);
  _afterInit(
      [this, self, timetable, options, done, fail] {
        TimetableEntity t = timetable;
        t.name = t.name.trimmed();
        if (t.name.isEmpty()) return fail(QStringLiteral("请输入学期名称"));
        if (!isValidCourseReminderSetting(t.reminderMinutesBefore)) return fail(QStringLiteral("无效的学期提醒设置"));
        t.updatedAtMs = nowMs();
        t.isSynced = !options.syncToServer;
        t.isDeleted = false;
        t.syncError.clear();
        // The last day of the last teaching week, counted from the week-start day.
        t.termEnd = t.lastTeachingDay();
        const auto* before = _find(t.uuid);
        const std::optional<TimetableEntity> previous =
            before && std::holds_alternative<TimetableEntity>(*before)
                ? std::optional<TimetableEntity>(std::get<TimetableEntity>(*before))
                : std::nullopt;
        const bool existed = before != nullptr;
        // The term's rules and adjustments that follow renumbered periods go in the same transaction.
        QList<CourseSyncEntity> rows{t};
        QList<CourseExceptionEntity> movedExceptions;
        if (previous && !options.periodRenumbering.isEmpty()) {
          const auto& map = options.periodRenumbering;
          for (CourseEntity c : coursesFor(t.uuid)) {
            bool moved = false;
            for (auto& r : c.meetings) {
              const int sp = map.value(r.startPeriod, r.startPeriod), ep = map.value(r.endPeriod, r.endPeriod);
              moved = moved || sp != r.startPeriod || ep != r.endPeriod;
              r.startPeriod = sp;
              r.endPeriod = ep;
            }
            if (!moved) continue;
            c.isSynced = false;
            c.updatedAtMs = t.updatedAtMs;
            rows << c;
          }
          for (CourseExceptionEntity e : exceptionsFor(t.uuid)) {
            bool moved = false;
            for (auto* p : {&e.targetStartPeriod, &e.targetEndPeriod})
              if (*p && map.contains(**p)) {
                *p = map.value(**p);
                moved = true;
              }
            if (!moved) continue;
            e.isSynced = false;
            e.updatedAtMs = t.updatedAtMs;
            rows << e;
            movedExceptions << e;
          }
        }
        _store->putAll(rows, [this, self, t, rows, movedExceptions, previous, existed, options, done,
                              fail](const QString& error) {
          if (!self) return;
          if (!error.isEmpty()) return fail(error);
          for (const auto& row : rows) _replace(row);
          if (options.rebuildReminders && previous && previous->reminderMinutesBefore != t.reminderMinutesBefore)
            _refreshReminderPolicy();
          auto finish = [this, self, t, options, done](const QString& error) {
            if (!self) return;
            _changed(false);
            if (!error.isEmpty()) return done(std::nullopt, error);
            if (!options.rebuildReminders) return done(t, {});
            _refreshRemoteCourseReminders();
            _refreshLocalCourseReminders([done, t] { done(t, {}); });
          };
          if (!options.syncToServer) return finish({});
          const auto op = existed && !t.remoteId.isEmpty() ? SyncOperationType::update : SyncOperationType::create;
          _queue(t, op, [this, self, t, previous, options, movedExceptions, finish](const QString& error) {
            if (!self) return;
            if (!error.isEmpty()) return finish(error);
            const bool resize = previous && previous->totalWeeks != t.totalWeeks;
            auto requeue = [this, self, t, resize, options, finish](const QString& error) {
              if (!self) return;
              if (!error.isEmpty()) return finish(error);
              _requeueCourses(coursesFor(t.uuid), resize, options.extendNewWeeksAsActive, t.totalWeeks, finish);
            };
            _queueExceptions(movedExceptions, requeue);
          });
        });
      },
      fail);
}

void CourseManager::_queueExceptions(QList<CourseExceptionEntity> exceptions, Done done) {
  if (exceptions.isEmpty()) return done({});
  const CourseExceptionEntity e = exceptions.takeFirst();
  QPointer<CourseManager> self(this);
  _queue(e, e.remoteId.isEmpty() ? SyncOperationType::create : SyncOperationType::update,
         [this, self, exceptions, done](const QString& error) {
           if (!self) return;
           if (!error.isEmpty()) return done(error);
           _queueExceptions(exceptions, done);
         });
}

// Every course of a saved term goes to the queue again (its reminder times
// depend on the term); a course whose rules had to change is saved.
void CourseManager::_requeueCourses(QList<CourseEntity> courses, bool resize, bool extend, int totalWeeks, Done done) {
  if (courses.isEmpty()) return done({});
  CourseEntity course = courses.takeFirst();
  const auto* t = _liveTimetable(course.timetableUuid);
  bool changedRules = false;
  for (auto& rule : course.meetings) {
    if (resize) {
      rule.weekMask = courseResizeWeekMask(rule.weekMask, totalWeeks, extend);
      changedRules = true;
    }
    if (t && courseClampPeriods(rule, *t)) changedRules = true;
  }
  QPointer<CourseManager> self(this);
  auto next = [this, self, courses, resize, extend, totalWeeks, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done(error);
    _requeueCourses(courses, resize, extend, totalWeeks, done);
  };
  if (changedRules)
    _saveCourseCopy(course, [next](std::optional<CourseEntity>, const QString& error) { next(error); });
  else
    _markCourseDirtyForReminderRefresh(course.uuid, next);
}

// ---------------------------------------------------------------------------
// Courses

void CourseManager::saveCourse(const CourseEntity& course, ResultCallback<CourseEntity> done) {
  auto fail = [done](const QString& error) { done(std::nullopt, error); };
  if (_refuseWrite(fail)) return;
  QPointer<CourseManager> self(this);
  _afterInit([this, course, done] { _saveCourseCopy(course, done); }, fail);
}

void CourseManager::_saveCourseCopy(CourseEntity c, ResultCallback<CourseEntity> done) {
  const auto* term = _liveTimetable(c.timetableUuid);
  std::optional<TimetableEntity> t = term ? std::optional<TimetableEntity>(*term) : std::nullopt;
  if (t) _normalizeCourse(c, *t);
  // Every saved colour is opaque AARRGGBB: a six-digit colour must not turn transparent.
  c.colorArgb = CourseEntity::normalizedColor(c.colorArgb);
  c.updatedAtMs = nowMs();
  c.isSynced = false;
  c.isDeleted = false;
  c.syncError.clear();
  const bool existed = _find(c.uuid) != nullptr;
  QPointer<CourseManager> self(this);
  _store->put(c, [this, self, c, t, existed, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done(std::nullopt, error);
    _replace(c);
    auto finish = [this, self, c, done](const QString& error) {
      if (!self) return;
      _changed();
      if (!error.isEmpty()) return done(std::nullopt, error);
      done(c, {});
    };
    auto queueCourse = [this, self, c, existed, finish](const QString& error) {
      if (!self) return;
      if (!error.isEmpty()) return finish(error);
      _queue(c, existed && !c.remoteId.isEmpty() ? SyncOperationType::update : SyncOperationType::create, finish);
    };
    // A term reaches the server together with its first course.
    if (t && !t->isSynced) {
      const auto* term = _liveTimetable(t->uuid);
      if (term)
        return _queue(*term, term->remoteId.isEmpty() ? SyncOperationType::create : SyncOperationType::update,
                      queueCourse);
    }
    queueCourse({});
  });
}

void CourseManager::saveCourses(const QList<CourseEntity>& courses, ResultCallback<QList<CourseEntity>> done) {
  auto fail = [done](const QString& error) { done(std::nullopt, error); };
  if (_refuseWrite(fail)) return;
  QPointer<CourseManager> self(this);
  _afterInit(
      [this, self, courses, done] {
        if (courses.isEmpty()) return done(QList<CourseEntity>{}, {});
        const qint64 stamp = nowMs();
        QList<CourseEntity> saved;
        QList<CourseSyncEntity> rows;
        for (CourseEntity c : courses) {
          if (const auto* t = _liveTimetable(c.timetableUuid)) _normalizeCourse(c, *t);
          c.colorArgb = CourseEntity::normalizedColor(c.colorArgb);
          c.updatedAtMs = stamp;
          c.isSynced = true;
          c.isDeleted = false;
          c.syncError.clear();
          saved << c;
          rows << c;
        }
        _store->putAll(rows, [this, self, saved, rows, done](const QString& error) {
          if (!self) return;
          if (!error.isEmpty()) return done(std::nullopt, error);
          for (const auto& r : rows) _replace(r);
          _changed(false);
          done(saved, {});
        });
      },
      fail);
}

// ---------------------------------------------------------------------------
// Imports

void CourseManager::saveImport(const ImportBatch& batch, ResultCallback<ImportBatch> done) {
  auto fail = [done](const QString& error) { done(std::nullopt, error); };
  if (_refuseWrite(fail)) return;
  QPointer<CourseManager> self(this);
  _afterInit(
      [this, self, batch, done, fail] {
        ImportBatch saved = batch;
        const qint64 stamp = nowMs();
        std::optional<TimetableEntity> term;
        if (saved.newTimetable) {
          TimetableEntity& t = *saved.newTimetable;
          t.name = t.name.trimmed();
          if (t.name.isEmpty()) return fail(QStringLiteral("请输入学期名称"));
          if (!isValidCourseReminderSetting(t.reminderMinutesBefore)) return fail(QStringLiteral("无效的学期提醒设置"));
          t.updatedAtMs = stamp;
          t.isSynced = false;
          t.isDeleted = false;
          t.syncError.clear();
          t.termEnd = t.lastTeachingDay();
          term = t;
        } else if (const auto* target = _liveTimetable(saved.mergeTimetableUuid)) {
          term = *target;
        } else {
          return fail(QStringLiteral("当前没有可合并的学期"));
        }
        QList<CourseSyncEntity> rows;
        QList<std::pair<CourseSyncEntity, SyncOperationType>> queue;
        auto operationFor = [this](const CourseSyncEntity& e) {
          const auto* stored = _find(courseEntityUuid(e));
          return stored && !courseSync(*stored).remoteId.isEmpty() ? SyncOperationType::update
                                                                    : SyncOperationType::create;
        };
        // The new term switches the enabled ones off, in the same transaction;
        // they are not queued, as a pulled enabled term does the same elsewhere.
        QList<CourseSyncEntity> switchedOff;
        if (saved.newTimetable) switchedOff = _termsSwitchedOffBy(*saved.newTimetable);
        if (saved.newTimetable) rows << *saved.newTimetable;
        for (auto& c : saved.courses) {
          c.timetableUuid = term->uuid;
          _normalizeCourse(c, *term);
          c.colorArgb = CourseEntity::normalizedColor(c.colorArgb);
          c.updatedAtMs = stamp;
          c.isSynced = false;
          c.isDeleted = false;
          c.syncError.clear();
          rows << c;
        }
        for (auto& e : saved.exceptions) {
          e.timetableUuid = term->uuid;
          e.updatedAtMs = stamp;
          e.isSynced = false;
          e.isDeleted = false;
          e.syncError.clear();
          rows << e;
        }
        for (const auto& row : rows) queue.append({row, operationFor(row)});
        _store->putAll(rows + switchedOff, [this, self, saved, rows, switchedOff, queue, done](const QString& error) {
          if (!self) return;
          if (!error.isEmpty()) return done(std::nullopt, error);
          for (const auto& off : switchedOff)
            if (const int i = _findIndex(courseEntityUuid(off)); i >= 0) _entities[i] = off;
          for (const auto& row : rows) _replace(row);
          // The rows are stored: from here on the import has succeeded.
          _queueEach(queue, [this, self, saved, done] {
            if (!self) return;
            _changed();
            done(saved, {});
          });
        });
      },
      fail);
}

void CourseManager::_queueEach(QList<std::pair<CourseSyncEntity, SyncOperationType>> items,
                               std::function<void()> done) {
  if (items.isEmpty()) return done();
  const auto [entity, operation] = items.takeFirst();
  QPointer<CourseManager> self(this);
  _queue(entity, operation, [this, self, items, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) logLine(QStringLiteral("[CourseManager] 同步任务入队失败: ") + error);
    _queueEach(items, done);
  });
}

// ---------------------------------------------------------------------------
// Exceptions

void CourseManager::saveException(const CourseExceptionEntity& exception, ResultCallback<CourseExceptionEntity> done) {
  auto fail = [done](const QString& error) { done(std::nullopt, error); };
  if (_refuseWrite(fail)) return;
  QPointer<CourseManager> self(this);
  _afterInit(
      [this, self, exception, done] {
        CourseExceptionEntity e = exception;
        e.updatedAtMs = nowMs();
        e.isSynced = false;
        e.isDeleted = false;
        e.syncError.clear();
        const bool existed = _find(e.uuid) != nullptr;
        _store->put(e, [this, self, e, existed, done](const QString& error) {
          if (!self) return;
          if (!error.isEmpty()) return done(std::nullopt, error);
          _replace(e);
          auto finish = [this, self, e, done](const QString& error) {
            if (!self) return;
            _changed();
            if (!error.isEmpty()) return done(std::nullopt, error);
            done(e, {});
          };
          _queue(e, existed && !e.remoteId.isEmpty() ? SyncOperationType::update : SyncOperationType::create,
                 [this, self, e, finish](const QString& error) {
                   if (!self) return;
                   if (!error.isEmpty() || !courseByUuid(e.courseUuid)) return finish(error);
                   _markCourseDirtyForReminderRefresh(e.courseUuid, finish);
                 });
        });
      },
      fail);
}

void CourseManager::_markCourseDirtyForReminderRefresh(const QString& courseUuid, Done done) {
  const auto* e = _find(courseUuid);
  const auto* found = e ? std::get_if<CourseEntity>(e) : nullptr;
  if (!found || found->isDeleted) return done({});
  CourseEntity c = *found;
  c.isSynced = false;
  c.updatedAtMs = nowMs();
  QPointer<CourseManager> self(this);
  _store->put(c, [this, self, c, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done(error);
    // In place: the course keeps its position in the list.
    if (const int i = _findIndex(c.uuid); i >= 0) _entities[i] = c;
    _queue(c, c.remoteId.isEmpty() ? SyncOperationType::create : SyncOperationType::update, done);
  });
}

// ---------------------------------------------------------------------------
// Adjusting a lesson

void CourseManager::adjustOccurrence(const Adjustment& a, std::function<void(bool, const QString&)> done) {
  if (_refuseWrite([done](const QString& error) { done(false, error); })) return;
  auto course = courseByUuid(a.occurrence.course.uuid);
  const auto* term = course ? _liveTimetable(course->timetableUuid) : nullptr;
  int ruleIndex = -1;
  if (course)
    for (int i = 0; i < course->meetings.size(); ++i)
      if (course->meetings[i].uuid == a.occurrence.meeting.uuid) ruleIndex = i;
  if (!course || !term || ruleIndex < 0) return done(false, {});
  const TimetableEntity t = *term;
  auto afterSave = [done](const auto& saved, const QString& error) { done(saved.has_value(), error); };

  if (a.scope == CourseAdjustmentScope::occurrence) {
    std::optional<CourseExceptionEntity> existing;
    for (const auto& x : exceptionsFor(t.uuid))
      if (x.courseUuid == course->uuid && x.meetingUuid == a.occurrence.meeting.uuid &&
          x.originalDate == a.occurrence.originalDate)
        existing = x;
    CourseExceptionEntity e;
    e.uuid = existing ? existing->uuid : newCourseUuid();
    e.remoteId = existing ? existing->remoteId : QString();
    e.timetableUuid = t.uuid;
    e.courseUuid = course->uuid;
    e.meetingUuid = a.occurrence.meeting.uuid;
    e.originalDate = a.occurrence.originalDate;
    e.action = a.action;
    e.targetDate = a.targetDate;
    e.targetStartPeriod = a.targetStartPeriod;
    e.targetEndPeriod = a.targetEndPeriod;
    e.targetLocation = a.targetLocation;
    e.reason = a.reason;
    e.keepReminders = a.keepReminders;
    return saveException(e, afterSave);
  }

  CourseMeetingRule& rule = course->meetings[ruleIndex];
  const int weekday = a.targetDate ? a.targetDate->dayOfWeek() : a.occurrence.date.dayOfWeek();
  const int sp = a.targetStartPeriod.value_or(rule.startPeriod);
  const int ep = a.targetEndPeriod.value_or(rule.endPeriod);
  if (a.scope == CourseAdjustmentScope::wholeCourse) {
    if (a.action == CourseExceptionAction::cancel) {
      course->enabled = false;
    } else {
      rule.weekday = weekday;
      rule.startPeriod = sp;
      rule.endPeriod = ep;
      if (!a.targetLocation.trimmed().isEmpty()) rule.location = a.targetLocation;
    }
  } else {
    const int week = t.weekForDate(a.occurrence.originalDate);
    const auto [before, from] = splitCourseWeekMask(rule.weekMask, week, t.totalWeeks);
    const bool beforeHasWeeks = before.contains(u'1');
    if (a.action != CourseExceptionAction::cancel) {
      course->meetings << CourseMeetingRule{newCourseUuid(), weekday, sp, ep, from,
                                            a.targetLocation.trimmed().isEmpty() ? rule.location : a.targetLocation};
    }
    // A rule left without weeks is invalid: it goes, or, when it is the
    // course's only rule, the course is switched off instead.
    CourseMeetingRule& old = course->meetings[ruleIndex];
    if (beforeHasWeeks) {
      old.weekMask = before;
    } else if (course->meetings.size() > 1) {
      course->meetings.removeAt(ruleIndex);
    } else {
      course->enabled = false;
    }
  }
  saveCourse(*course, afterSave);
}

// ---------------------------------------------------------------------------
// Deleting

void CourseManager::deleteEntity(const QString& uuid, Done done) {
  if (!done) done = [](const QString&) {};
  if (_refuseWrite(done)) return;
  QPointer<CourseManager> self(this);
  _afterInit(
      [this, self, uuid, done] {
        const auto* found = _find(uuid);
        if (!found) return done({});
        QList<CourseSyncEntity> items{*found};
        const auto kind = courseEntityKind(*found);
        for (const auto& e : _entities) {
          if (courseSync(e).isDeleted || courseEntityUuid(e) == uuid) continue;
          if (kind == CourseEntityKind::timetable && courseEntityKind(e) != CourseEntityKind::timetable &&
              courseEntityTimetableUuid(e) == uuid)
            items << e;
          if (kind == CourseEntityKind::course)
            if (const auto* x = std::get_if<CourseExceptionEntity>(&e); x && x->courseUuid == uuid) items << e;
        }
        QStringList owners;
        for (const auto& e : items)
          if (const auto* c = std::get_if<CourseEntity>(&e)) owners << c->stableKey();
        const QString exceptionCourse =
            kind == CourseEntityKind::exception ? std::get<CourseExceptionEntity>(*found).courseUuid : QString();
        _deleteStep(items, 0, [this, self, kind, owners, exceptionCourse, done](const QString& error) {
          if (!self) return;
          auto finish = [this, self, kind, owners, done](const QString& error) {
            if (!self) return;
            _changed();
            if (kind != CourseEntityKind::exception) _refreshRemoteCourseReminders(owners);
            done(error);
          };
          if (!error.isEmpty() || exceptionCourse.isEmpty()) return finish(error);
          _markCourseDirtyForReminderRefresh(exceptionCourse, finish);
        });
      },
      done);
}

void CourseManager::_deleteStep(QList<CourseSyncEntity> items, int index, Done done) {
  if (index >= items.size()) return done({});
  QPointer<CourseManager> self(this);
  auto next = [this, self, items, index, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done(error);
    _deleteStep(items, index + 1, done);
  };
  CourseSyncEntity item = items[index];
  auto remove = [this, self, item, next](bool cancelled) {
    if (!self) return;
    const QString uuid = courseEntityUuid(item);
    if (!courseSync(item).remoteId.isEmpty() || !cancelled) {
      // Known to the server, or a task of it in flight: the server must hear of the deletion.
      CourseSyncEntity soft = item;
      auto& sync = courseSync(soft);
      sync.isDeleted = true;
      sync.isSynced = false;
      sync.updatedAtMs = nowMs();
      _store->put(soft, [this, self, soft, next](const QString& error) {
        if (!self) return;
        if (!error.isEmpty()) return next(error);
        _replace(soft);
        _queue(soft, SyncOperationType::remove, next);
      });
      return;
    }
    _store->deleteByUuid(uuid, [this, self, uuid, next](const QString& error) {
      if (!self) return;
      if (!error.isEmpty()) return next(error);
      _entities.removeIf([&](const CourseSyncEntity& e) { return courseEntityUuid(e) == uuid; });
      next({});
    });
  };
  const auto& queue = _engine.get<CourseStorePorts>().syncQueue;
  if (!courseSync(item).remoteId.isEmpty() || !queue) return remove(true);
  queue->cancelPendingCourseTask(courseEntityUuid(item), remove);
}
