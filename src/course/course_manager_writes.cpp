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

// ---------------------------------------------------------------------------
// Terms

QList<CourseEntity> CourseManager::_coursesTouchedBy(QList<CourseEntity> courses, const TimetableEntity& term,
                                                     bool resize, bool extend, qint64 stamp) const {
  for (auto& course : courses) {
    for (auto& rule : course.meetings) {
      if (resize) rule.weekMask = courseResizeWeekMask(rule.weekMask, term.totalWeeks, extend);
      courseClampPeriods(rule, term);
    }
    _normalizeCourse(course, term);
    course.isSynced = false;
    course.updatedAtMs = stamp;
  }
  return courses;
}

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
        // The term's rules and adjustments that follow renumbered periods go in
        // the same transaction, and so do its courses when the term is sent.
        QList<CourseEntity> courses;
        QList<CourseEntity> movedCourses;
        QList<CourseExceptionEntity> movedExceptions;
        for (CourseEntity c : previous ? coursesFor(t.uuid) : QList<CourseEntity>{}) {
          bool moved = false;
          if (!options.periodRenumbering.isEmpty())
            for (auto& r : c.meetings) {
              const auto& map = options.periodRenumbering;
              const int sp = map.value(r.startPeriod, r.startPeriod), ep = map.value(r.endPeriod, r.endPeriod);
              moved = moved || sp != r.startPeriod || ep != r.endPeriod;
              r.startPeriod = sp;
              r.endPeriod = ep;
            }
          if (moved) {
            c.isSynced = false;
            c.updatedAtMs = t.updatedAtMs;
            movedCourses << c;
          }
          courses << c;
        }
        if (previous && !options.periodRenumbering.isEmpty())
          for (CourseExceptionEntity e : exceptionsFor(t.uuid)) {
            bool moved = false;
            for (auto* p : {&e.targetStartPeriod, &e.targetEndPeriod})
              if (*p && options.periodRenumbering.contains(**p)) {
                *p = options.periodRenumbering.value(**p);
                moved = true;
              }
            if (!moved) continue;
            e.isSynced = false;
            e.updatedAtMs = t.updatedAtMs;
            movedExceptions << e;
          }
        if (options.syncToServer)
          courses = _coursesTouchedBy(courses, t, previous && previous->totalWeeks != t.totalWeeks,
                                      options.extendNewWeeksAsActive, t.updatedAtMs);
        else
          courses = movedCourses;
        QList<CourseSyncEntity> rows{t};
        StoreVersions<CourseSyncEntity> told;
        if (options.syncToServer) told << _saved(t, existed && !t.remoteId.isEmpty());
        for (const auto& e : movedExceptions) {
          rows << e;
          if (options.syncToServer) told << _saved(e);
        }
        for (const auto& c : courses) {
          rows << c;
          if (options.syncToServer) told << _saved(c);
        }
        _store->putAll(rows, [this, self, t, rows, told, options, done, fail](const QString& error) {
          if (!self) return;
          if (!error.isEmpty()) return fail(error);
          for (const auto& row : rows) _putInMemory(row);
          const auto reminders = options.rebuildReminders ? CourseReminders::rebuild : CourseReminders::keep;
          _tell(_change(StoreChange::Kind::saved, told, reminders), [done, t](const StoreChangeOutcome&) { done(t, {}); });
        });
      },
      fail);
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
  if (term) _normalizeCourse(c, *term);
  // Every saved colour is opaque AARRGGBB: a six-digit colour must not turn transparent.
  c.colorArgb = CourseEntity::normalizedColor(c.colorArgb);
  c.updatedAtMs = nowMs();
  c.isSynced = false;
  c.isDeleted = false;
  c.syncError.clear();
  // A term reaches the server together with its first course.
  StoreVersions<CourseSyncEntity> told;
  if (term && !term->isSynced) told << _saved(*term);
  told << _saved(c, _find(c.uuid) && !c.remoteId.isEmpty());
  QPointer<CourseManager> self(this);
  _store->put(c, [this, self, c, told, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done(std::nullopt, error);
    _replace(c);
    _tell(_change(StoreChange::Kind::saved, told, CourseReminders::rebuild),
          [c, done](const StoreChangeOutcome&) { done(c, {}); });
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
          // Seeded as the server holds them: nothing to send, no reminder to rebuild.
          _tell(_change(StoreChange::Kind::saved, {}, CourseReminders::keep),
                [saved, done](const StoreChangeOutcome&) { done(saved, {}); });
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
        StoreVersions<CourseSyncEntity> told;
        auto knownToCloud = [this](const CourseSyncEntity& e) {
          const auto* stored = _find(courseEntityUuid(e));
          return stored && !courseSync(*stored).remoteId.isEmpty();
        };
        // The new term switches the enabled ones off, in the same transaction;
        // they are not sent, as a pulled enabled term does the same elsewhere.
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
        for (const auto& row : rows) told << _saved(row, knownToCloud(row));
        _store->putAll(rows + switchedOff, [this, self, saved, rows, switchedOff, told, done](const QString& error) {
          if (!self) return;
          if (!error.isEmpty()) return done(std::nullopt, error);
          for (const auto& off : switchedOff)
            if (const int i = _findIndex(courseEntityUuid(off)); i >= 0) _entities[i] = off;
          for (const auto& row : rows) _replace(row);
          // The rows are stored: from here on the import has succeeded.
          _tell(_change(StoreChange::Kind::saved, told, CourseReminders::rebuild),
                [saved, done](const StoreChangeOutcome&) { done(saved, {}); });
        });
      },
      fail);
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
        QList<CourseSyncEntity> rows{e};
        StoreVersions<CourseSyncEntity> told{_saved(e, _find(e.uuid) && !e.remoteId.isEmpty())};
        if (const auto course = _courseTouchedByException(e.courseUuid)) {
          rows << *course;
          told << _saved(*course);
        }
        _store->putAll(rows, [this, self, e, rows, told, done](const QString& error) {
          if (!self) return;
          if (!error.isEmpty()) return done(std::nullopt, error);
          for (const auto& row : rows) _putInMemory(row);
          _tell(_change(StoreChange::Kind::saved, told, CourseReminders::rebuild),
                [e, done](const StoreChangeOutcome&) { done(e, {}); });
        });
      },
      fail);
}

std::optional<CourseEntity> CourseManager::_courseTouchedByException(const QString& courseUuid) const {
  const auto* e = _find(courseUuid);
  const auto* found = e ? std::get_if<CourseEntity>(e) : nullptr;
  if (!found || found->isDeleted) return std::nullopt;
  CourseEntity c = *found;
  c.isSynced = false;
  c.updatedAtMs = nowMs();
  return c;
}

void CourseManager::_putInMemory(const CourseSyncEntity& row) {
  // A record already held keeps its position in the list.
  if (const int i = _findIndex(courseEntityUuid(row)); i >= 0) _entities[i] = row;
  else _replace(row);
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
        // Every record is kept as deleted first, so the server can hear of it;
        // the ones it never knew leave once the sync queue has dropped their
        // queued work, unless an upload of theirs is being sent.
        const qint64 stamp = nowMs();
        QList<CourseSyncEntity> rows;
        StoreVersions<CourseSyncEntity> told;
        for (CourseSyncEntity soft : items) {
          auto& sync = courseSync(soft);
          sync.isDeleted = true;
          sync.isSynced = false;
          sync.updatedAtMs = stamp;
          rows << soft;
          told << StoreVersion<CourseSyncEntity>{.step = StoreVersion<CourseSyncEntity>::Step::removed,
                                                 .before = std::make_shared<const CourseSyncEntity>(soft)};
        }
        const qsizetype tombstones = rows.size();
        if (kind == CourseEntityKind::exception)
          if (const auto course = _courseTouchedByException(std::get<CourseExceptionEntity>(*found).courseUuid)) {
            rows << *course;
            told << _saved(*course);
          }
        _store->putAll(rows, [this, self, rows, tombstones, told, done](const QString& error) {
          if (!self) return;
          if (!error.isEmpty()) return done(error);
          for (const auto& row : rows) _putInMemory(row);
          _tell(_change(StoreChange::Kind::removed, told, CourseReminders::rebuild),
                [this, self, rows, tombstones, done](const StoreChangeOutcome& outcome) {
                  QStringList unknown;
                  for (const auto& row : rows.mid(0, tombstones))
                    if (courseSync(row).remoteId.isEmpty() && !outcome.stillSending.contains(courseEntityUuid(row)))
                      unknown << courseEntityUuid(row);
                  if (unknown.isEmpty()) return done({});
                  _store->deleteByUuids(unknown, [this, self, unknown, done](const QString& error) {
                    if (!self) return;
                    if (error.isEmpty())
                      _entities.removeIf([&](const CourseSyncEntity& e) { return unknown.contains(courseEntityUuid(e)); });
                    done(error);
                  });
                });
        });
      },
      done);
}
