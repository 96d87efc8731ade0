#include "course/course_occurrence_engine.h"

#include "time/time_zone_database.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

QString CourseOccurrence::occurrenceKey() const {
  return course.uuid + u':' + meeting.uuid + u':' + courseDateKey(originalDate);
}

TimeZoneRulesPtr CourseOccurrenceEngine::zoneFor(const QString& name) {
  if (!name.isEmpty())
    if (auto rules = TimeZoneDatabase::instance().find(name)) return rules;
  return TimeZoneDatabase::deviceZoneRules();
}

DateTime CourseOccurrenceEngine::wallTime(const TimeZoneRules& zone, const QDate& date, const QString& clock) {
  const QStringList parts = clock.split(u':');
  bool ok = false;
  int hour = parts.isEmpty() ? 0 : parts[0].toInt(&ok);
  if (!ok) hour = 0;
  int minute = parts.size() >= 2 ? parts[1].toInt(&ok) : 0;
  if (parts.size() >= 2 && !ok) minute = 0;
  const DateTime wall = DateTime::local(date.year(), date.month(), date.day(), hour, minute);
  return wall.wallClockToUtc(zone).value_or(wall.toUtc());
}

namespace {

// A term's periods by index (the first of a repeated index), with their clock minutes read once.
struct CoursePeriodClock {
  const CoursePeriod* period = nullptr;
  std::optional<int> start, end;
};
QHash<int, CoursePeriodClock> coursePeriodClocks(const TimetableEntity& t) {
  QHash<int, CoursePeriodClock> out;
  for (const auto& p : t.periods)
    if (!out.contains(p.index)) out.insert(p.index, CoursePeriodClock{&p, courseClockMinutes(p.start), courseClockMinutes(p.end)});
  return out;
}

DateTime courseInstantAt(const TimeZoneRules& zone, const QDate& date, int minutes) {
  const DateTime wall = DateTime::local(date.year(), date.month(), date.day(), minutes / 60, minutes % 60);
  return wall.wallClockToUtc(zone).value_or(wall.toUtc());
}

QString courseExceptionKey(const QString& course, const QString& meeting, const QDate& date) {
  return course + u':' + meeting + u':' + courseDateKey(date);
}

}  // namespace

QList<CourseOccurrence> CourseOccurrenceEngine::calculate(const QList<CourseEntity>& courses,
                                                          const QList<CourseExceptionEntity>& exceptions,
                                                          const QDate& rangeStart, const QDate& rangeEnd,
                                                          const TimetableEntity& timetable) const {
  QList<CourseOccurrence> out;
  if (!rangeStart.isValid() || !rangeEnd.isValid() || rangeEnd < rangeStart) return out;
  const QDate startDay = rangeStart;
  const QDate endDay = rangeEnd;

  QList<const CourseExceptionEntity*> kept;
  for (const auto& e : exceptions)
    if (e.timetableUuid == timetable.uuid) kept << &e;
  std::stable_sort(kept.begin(), kept.end(), [](auto* a, auto* b) { return a->updatedAtMs < b->updatedAtMs; });

  // A lesson moved into the range from a day outside it is produced on that day.
  QDate scanStart = startDay;
  QDate scanEnd = endDay;
  QHash<QString, const CourseExceptionEntity*> index;
  for (const auto* e : kept) {
    const QDate effective = e->targetDate.value_or(e->originalDate);
    if (effective >= startDay && effective <= endDay) {
      scanStart = std::min(scanStart, e->originalDate);
      scanEnd = std::max(scanEnd, e->originalDate);
    }
    index.insert(courseExceptionKey(e->courseUuid, e->meetingUuid, e->originalDate), e);
  }

  const TimeZoneRulesPtr zone = zoneFor(timetable.timezone);
  const QHash<int, CoursePeriodClock> clocks = coursePeriodClocks(timetable);
  const QDate first = timetable.firstWeekStart();
  const QDate termStart = timetable.termStart;
  const QDate termEnd = timetable.termEnd;
  const QDate lo = std::max({scanStart, termStart, first});
  const QDate hi = std::min({scanEnd, termEnd, first.addDays(qint64(timetable.totalWeeks) * 7 - 1)});

  // Lessons share a few period clocks on each day: each wall time is resolved once.
  QHash<qint64, DateTime> instants;
  const auto instantAt = [&](const QDate& date, int minutes) -> const DateTime& {
    const qint64 key = date.toJulianDay() * 1440 + minutes;
    auto it = instants.constFind(key);
    if (it == instants.constEnd()) it = instants.insert(key, courseInstantAt(*zone, date, minutes));
    return *it;
  };

  // The sort keys beside each lesson: a lesson is a large value, moved once.
  // Courses are ranked by name once, so that equal keys compare integers only.
  struct SortKey {
    qint64 day;
    int startPeriod;
    bool hasTime;
    qint64 startMs;
    int nameRank;
    int index;
  };
  std::vector<const CourseEntity*> producing;
  qsizetype ruleCount = 0;
  for (const auto& course : courses)
    if (course.enabled && course.timetableUuid == timetable.uuid) {
      producing.push_back(&course);
      ruleCount += course.meetings.size();
    }
  std::vector<const CourseEntity*> byName = producing;
  std::stable_sort(byName.begin(), byName.end(), [](auto* a, auto* b) { return a->name < b->name; });
  QHash<const CourseEntity*, int> nameRank;
  for (size_t i = 0; i < byName.size(); ++i)
    nameRank.insert(byName[i], i > 0 && byName[i]->name == byName[i - 1]->name ? nameRank.value(byName[i - 1]) : int(i));

  std::vector<CourseOccurrence> found;
  std::vector<SortKey> keys;
  if (lo <= hi) {
    const size_t estimate = size_t(ruleCount) * size_t(lo.daysTo(hi) / 7 + 1);
    found.reserve(estimate);
    keys.reserve(estimate);
  }

  for (const CourseEntity* coursePtr : producing) {
    const CourseEntity& course = *coursePtr;
    const int rank = nameRank.value(coursePtr);
    for (const auto& rule : course.meetings) {
      if (rule.weekday < 1 || rule.weekday > 7 || lo > hi) continue;
      // Only the rule's weekdays can produce a lesson: step a week at a time.
      for (QDate d = lo.addDays((rule.weekday - lo.dayOfWeek() + 7) % 7); d <= hi; d = d.addDays(7)) {
        const int week = int(first.daysTo(d) / 7) + 1;
        if (week < 1 || week > timetable.totalWeeks) continue;
        if (week > rule.weekMask.size() || rule.weekMask[week - 1] != u'1') continue;
        const CourseExceptionEntity* v =
            index.isEmpty() ? nullptr : index.value(courseExceptionKey(course.uuid, rule.uuid, d), nullptr);
        if (course.skipHolidays && !v && _workState && _workState(d.year(), d.month(), d.day()) == QStringLiteral("休"))
          continue;
        if (v && v->action == CourseExceptionAction::cancel) continue;
        const QDate date = v && v->targetDate ? *v->targetDate : d;
        if (date < startDay || date > endDay) continue;
        const int sp = v && v->targetStartPeriod ? *v->targetStartPeriod : rule.startPeriod;
        const int ep = v && v->targetEndPeriod ? *v->targetEndPeriod : rule.endPeriod;
        const auto p = clocks.constFind(sp);
        const auto q = clocks.constFind(ep);
        if (p == clocks.constEnd() || q == clocks.constEnd()) continue;
        const auto sm = p->start;
        const auto em = q->end;
        CourseOccurrence& o = found.emplace_back(CourseOccurrence{.course = course});
        o.hasTime = sm && em && *sm < *em;
        if (o.hasTime) {
          o.start = instantAt(date, *sm);
          o.end = instantAt(date, *em);
        } else {
          o.start = o.end = instantAt(date, 0);
        }
        if (v && !v->targetLocation.trimmed().isEmpty()) o.location = v->targetLocation;
        else if (!rule.location.trimmed().isEmpty()) o.location = rule.location;
        else o.location = course.defaultLocation;
        o.meeting = CourseMeetingRule{rule.uuid, rule.weekday, sp, ep, rule.weekMask, rule.location};
        o.originalDate = d;
        o.date = date;
        o.zone = zone;
        if (v) o.exception = *v;
        keys.push_back(
            SortKey{date.toJulianDay(), sp, o.hasTime, o.start.millisecondsSinceEpoch(), rank, int(found.size()) - 1});
      }
    }
  }

  std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    if (a.day != b.day) return a.day < b.day;
    if (a.startPeriod != b.startPeriod) return a.startPeriod < b.startPeriod;
    if (a.hasTime != b.hasTime) return a.hasTime;
    if (a.hasTime && a.startMs != b.startMs) return a.startMs < b.startMs;
    return a.nameRank < b.nameRank;
  });
  QList<CourseOccurrence> sorted;
  sorted.reserve(qsizetype(found.size()));
  for (const SortKey& k : keys) sorted << std::move(found[size_t(k.index)]);
  return sorted;
}

QList<qint64> CourseOccurrenceEngine::reminderTimesUtcMs(const CourseEntity& course,
                                                         const QList<CourseExceptionEntity>& exceptions,
                                                         const TimetableEntity& timetable, const DateTime& now) const {
  const QList<int> minutes = timetable.effectiveReminderMinutes(course);
  if (minutes.isEmpty()) return {};
  const qint64 nowMs = now.millisecondsSinceEpoch();
  const qint64 horizonMs = nowMs + 7LL * 24 * 3600 * 1000;
  const TimeZoneRulesPtr zone = zoneFor(timetable.timezone);
  const DateTime wall = now.toWallClockIn(*zone);
  const QDate today(wall.year(), wall.month(), wall.day());
  const int lead = *std::max_element(minutes.begin(), minutes.end());
  QDate windowEnd = today.addDays(qint64(std::ceil(lead / 1440.0)) + 8);
  if (timetable.termEnd < windowEnd) windowEnd = timetable.termEnd;
  if (windowEnd < today) return {};
  QSet<qint64> times;
  for (const auto& lesson : calculate({course}, exceptions, today, windowEnd, timetable)) {
    if (!lesson.hasTime || (lesson.exception && !lesson.exception->keepReminders)) continue;
    const qint64 startMs = lesson.start.millisecondsSinceEpoch();
    for (int m : minutes) {
      const qint64 fire = startMs - qint64(m) * 60'000;
      if (fire > nowMs && fire <= horizonMs) times.insert(fire);
    }
  }
  QList<qint64> sorted(times.begin(), times.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}
