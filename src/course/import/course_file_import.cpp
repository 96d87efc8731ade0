#include "course/import/course_file_import.h"

#include <QHash>
#include <QSet>

#include <algorithm>

QString courseFileImportModeName(CourseFileImportMode mode) {
  return mode == CourseFileImportMode::newTimetable ? QStringLiteral("newTimetable") : QStringLiteral("mergeCurrent");
}

int CourseFileImport::maxImportedPeriod(const CourseTableFileData& data) {
  int most = 0;
  for (const auto& c : data.courses)
    for (const auto& m : c.meetings) most = std::max(most, m.endPeriod);
  return most;
}

bool CourseFileImport::canMerge(const CourseTableFileData& data, const std::optional<TimetableEntity>& current) {
  return current && maxImportedPeriod(data) <= current->periods.size();
}

std::optional<QString> CourseFileImport::mergeUnavailableReason(const CourseTableFileData& data,
                                                                const std::optional<TimetableEntity>& current) {
  if (!current) return QStringLiteral("当前没有可合并的学期");
  if (canMerge(data, current)) return std::nullopt;
  return QStringLiteral("文件中的课程使用了第 ") + QString::number(maxImportedPeriod(data)) + QStringLiteral(" 节，但“") +
         current->name + QStringLiteral("”只有 ") + QString::number(current->periods.size()) + QStringLiteral(" 个节次");
}

QString CourseFileImport::importedName(const QString& name, const QList<TimetableEntity>& existing) {
  const QString base = name.trimmed();
  QSet<QString> taken;
  for (const auto& t : existing) taken.insert(t.name.trimmed().toLower());
  if (!taken.contains(base.toLower())) return base;
  QString candidate = base + QStringLiteral("（导入）");
  for (int n = 2; taken.contains(candidate.toLower()); ++n)
    candidate = base + QStringLiteral("（导入 %1）").arg(n);
  return candidate;
}

QString CourseFileImport::courseIdentity(const CourseEntity& course) {
  return course.name.trimmed().toLower() + QChar(0) + course.teacher.trimmed().toLower();
}

QString CourseFileImport::resizeWeekMask(const QString& mask, int weeks) {
  return mask.leftJustified(std::max(0, weeks), u'0', true);
}

QString CourseFileImport::mergeWeekMasks(const QString& a, const QString& b, int weeks) {
  const QString x = resizeWeekMask(a, weeks), y = resizeWeekMask(b, weeks);
  QString out(x.size(), u'0');
  for (int i = 0; i < out.size(); ++i)
    if (x[i] == u'1' || y[i] == u'1') out[i] = u'1';
  return out;
}

namespace {

CourseExceptionEntity courseImportedException(const CourseExceptionEntity& e, const QString& course,
                                              const QString& meeting, const QString& term) {
  CourseExceptionEntity copy;
  copy.uuid = newCourseUuid();
  copy.timetableUuid = term;
  copy.courseUuid = course;
  copy.meetingUuid = meeting;
  copy.originalDate = e.originalDate;
  copy.action = e.action;
  copy.targetDate = e.targetDate;
  copy.targetStartPeriod = e.targetStartPeriod;
  copy.targetEndPeriod = e.targetEndPeriod;
  copy.targetLocation = e.targetLocation;
  copy.reason = e.reason;
  copy.keepReminders = e.keepReminders;
  return copy;
}

void courseTakeOver(CourseEntity& target, const CourseEntity& file) {
  target.name = file.name;
  target.teacher = file.teacher;
  target.defaultLocation = file.defaultLocation;
  target.colorArgb = file.colorArgb;
  target.remindersMinutesBefore = file.remindersMinutesBefore;
  target.notes = file.notes;
  target.enabled = file.enabled;
  target.skipHolidays = file.skipHolidays;
}

}  // namespace

void CourseFileImport::run(CourseManager& manager, const CourseTableFileData& data, CourseFileImportMode mode,
                           const std::optional<TimetableEntity>& current, Done done) {
  CourseManager::ImportBatch batch;
  CourseFileImportOutcome outcome;
  outcome.mode = mode;
  QHash<QString, QString> courseMap, meetingMap;
  QList<CourseExceptionEntity> exceptions;

  if (mode == CourseFileImportMode::newTimetable) {
    TimetableEntity t = data.timetable;
    t.uuid = newCourseUuid();
    t.name = importedName(data.timetable.name, manager.timetables());
    t.remoteId.clear();
    batch.newTimetable = t;
    for (const auto& f : data.courses) {
      CourseEntity c;
      c.uuid = newCourseUuid();
      c.timetableUuid = t.uuid;
      courseTakeOver(c, f);
      courseMap.insert(f.uuid, c.uuid);
      for (const auto& r : f.meetings) {
        CourseMeetingRule rule = r;
        rule.uuid = newCourseUuid();
        meetingMap.insert(r.uuid, rule.uuid);
        c.meetings << rule;
      }
      batch.courses << c;
    }
    outcome.created = int(data.courses.size());
    for (const auto& e : data.exceptions) {
      if (!courseMap.contains(e.courseUuid) || !meetingMap.contains(e.meetingUuid)) continue;
      batch.exceptions << courseImportedException(e, courseMap.value(e.courseUuid), meetingMap.value(e.meetingUuid), t.uuid);
    }
  } else {
    // A merge reads its target again: the term may have gone since the page opened.
    const auto* live = current ? manager.liveTimetable(current->uuid) : nullptr;
    if (!live) return done(std::nullopt, QStringLiteral("当前没有可合并的学期"));
    if (!canMerge(data, *live)) return done(std::nullopt, *mergeUnavailableReason(data, *live));
    const TimetableEntity c = *live;
    const int weeks = c.totalWeeks;
    batch.mergeTimetableUuid = c.uuid;
    QList<CourseEntity> list = manager.coursesFor(c.uuid);
    QList<int> touched;  // positions in `list` the batch writes, in order
    for (const auto& f : data.courses) {
      int at = -1;
      for (int i = 0; i < list.size() && at < 0; ++i)
        if (list[i].uuid == f.uuid || courseIdentity(list[i]) == courseIdentity(f)) at = i;
      if (at < 0) {
        CourseEntity created;
        created.uuid = newCourseUuid();
        created.timetableUuid = c.uuid;
        created.name = f.name;
        created.meetings.clear();
        list << created;
        at = int(list.size() - 1);
        ++outcome.created;
      } else {
        ++outcome.updated;  // also a course made earlier in this import
      }
      CourseEntity& target = list[at];
      courseTakeOver(target, f);
      courseMap.insert(f.uuid, target.uuid);
      for (const auto& r : f.meetings) {
        int found = -1;
        for (int i = 0; i < target.meetings.size() && found < 0; ++i) {
          const auto& m = target.meetings[i];
          if (m.uuid == r.uuid || (m.weekday == r.weekday && m.startPeriod == r.startPeriod && m.endPeriod == r.endPeriod))
            found = i;
        }
        if (found < 0) {
          target.meetings << CourseMeetingRule{newCourseUuid(), r.weekday, r.startPeriod, r.endPeriod,
                                               resizeWeekMask(r.weekMask, weeks), r.location};
          found = int(target.meetings.size() - 1);
        } else {
          auto& m = target.meetings[found];
          m.weekMask = mergeWeekMasks(m.weekMask, r.weekMask, weeks);
          m.location = r.location;
        }
        meetingMap.insert(r.uuid, target.meetings[found].uuid);
      }
      if (!touched.contains(at)) touched << at;
    }
    for (int i : touched) batch.courses << list[i];
    QList<CourseExceptionEntity> existing = manager.exceptionsFor(c.uuid);
    for (const auto& e : data.exceptions) {
      const QString course = courseMap.value(e.courseUuid), meeting = meetingMap.value(e.meetingUuid);
      const bool duplicate =
          std::any_of(existing.begin(), existing.end(), [&](const CourseExceptionEntity& x) {
            return x.courseUuid == course && x.meetingUuid == meeting &&
                   courseDateKey(x.originalDate) == courseDateKey(e.originalDate) && x.action == e.action;
          });
      if (course.isEmpty() || meeting.isEmpty() || duplicate) {
        ++outcome.exceptionsSkipped;
        continue;
      }
      const auto copy = courseImportedException(e, course, meeting, c.uuid);
      batch.exceptions << copy;
      existing << copy;
    }
    outcome.timetable = *current;
  }

  const int fileExceptions = int(data.exceptions.size());
  manager.saveImport(batch, [outcome, mode, fileExceptions, done](std::optional<CourseManager::ImportBatch> saved,
                                                                  const QString& error) mutable {
    if (!saved) return done(std::nullopt, error);
    outcome.exceptionsImported = int(saved->exceptions.size());
    if (mode == CourseFileImportMode::newTimetable) {
      outcome.timetable = *saved->newTimetable;
      outcome.exceptionsSkipped = fileExceptions - outcome.exceptionsImported;
    }
    done(outcome, {});
  });
}
