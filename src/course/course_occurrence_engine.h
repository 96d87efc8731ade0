#pragma once

#include "course/course_item.h"
#include "time/date_time.h"
#include "time/time_zone_rules.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One lesson: a meeting rule's day, moved or changed by its exception.
struct CourseOccurrence {
  CourseEntity course;
  // The producing rule with the effective periods.
  CourseMeetingRule meeting;
  QDate originalDate;  // the day the rule produced
  QDate date;          // the day the lesson takes place
  DateTime start;      // instants (UTC kind); untimed: midnight of `date` in the term's zone
  DateTime end;
  TimeZoneRulesPtr zone;  // the term's zone
  QString location;
  bool hasTime = false;
  std::optional<CourseExceptionEntity> exception;

  // Course uuid, rule uuid and producing date joined by ":"; kept when the lesson moves.
  [[nodiscard]] QString occurrenceKey() const;
  // The wall clock of start and end in the term's zone.
  [[nodiscard]] DateTime startWall() const { return start.toWallClockIn(*zone); }
  [[nodiscard]] DateTime endWall() const { return end.toWallClockIn(*zone); }
};

// Expands terms into lessons and a course into its reminder times. Holds no
// data: results depend on the arguments, the work-day table and the zone
// database only.
class CourseOccurrenceEngine final {
 public:
  // "休" for a statutory rest day, "班" for an adjusted working day, else empty.
  using WorkState = std::function<QString(int year, int month, int day)>;

  explicit CourseOccurrenceEngine(WorkState workState = {}) : _workState(std::move(workState)) {}

  // The lessons of the term whose actual day lies in [rangeStart, rangeEnd],
  // sorted by day, start period, timed first, start, course name. Records of
  // other terms are ignored.
  [[nodiscard]] QList<CourseOccurrence> calculate(const QList<CourseEntity>& courses,
                                                  const QList<CourseExceptionEntity>& exceptions,
                                                  const QDate& rangeStart, const QDate& rangeEnd,
                                                  const TimetableEntity& timetable) const;

  // The course's reminder fire times within seven days of `now`, ascending and distinct (UTC ms).
  [[nodiscard]] QList<qint64> reminderTimesUtcMs(const CourseEntity& course,
                                                 const QList<CourseExceptionEntity>& exceptions,
                                                 const TimetableEntity& timetable, const DateTime& now) const;

  // The zone of an IANA name; the device zone for a name the database lacks.
  [[nodiscard]] static TimeZoneRulesPtr zoneFor(const QString& name);
  // The instant of a clock text on a date in a zone (skipped wall times move
  // forward, repeated ones take the first offset).
  [[nodiscard]] static DateTime wallTime(const TimeZoneRules& zone, const QDate& date, const QString& clock);

 private:
  WorkState _workState;
};
