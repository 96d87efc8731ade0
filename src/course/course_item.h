#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

// The class timetable's records: a term with its numbered periods, the courses
// of a term with their weekly meeting rules, and one-lesson adjustments. Dates
// are calendar dates (QDate); clock texts are "HH:mm" read in the term's zone.

enum class CourseEntityKind { timetable = 0, course = 1, exception = 2 };
enum class CourseExceptionAction { cancel = 0, reschedule = 1, override = 2 };

[[nodiscard]] QString courseEntityKindName(CourseEntityKind kind);
[[nodiscard]] QString courseExceptionActionName(CourseExceptionAction action);

// The five fields every synced timetable record carries; they live in the
// table row, never in the protocol JSON.
struct CourseSyncFields {
  QString remoteId;
  bool isSynced = false;
  bool isDeleted = false;
  qint64 updatedAtMs = 0;
  QString syncError;
  bool operator==(const CourseSyncFields&) const = default;
};

struct CoursePeriod {
  int index = 0;
  QString name;
  QString start;
  QString end;

  [[nodiscard]] bool isUntimed() const { return start.trimmed().isEmpty() && end.trimmed().isEmpty(); }
  [[nodiscard]] bool hasTime() const;
  bool operator==(const CoursePeriod&) const = default;
};

// The ten periods of an ordinary school day, 第1节 … 第10节.
[[nodiscard]] const QList<CoursePeriod>& standardCoursePeriods();

struct CourseEntity;

struct TimetableEntity : CourseSyncFields {
  QString uuid;
  QString name;
  QDate termStart;
  QDate termEnd;
  int totalWeeks = 20;
  int weekStart = 1;  // 1 = Monday … 7 = Sunday
  QString timezone;
  bool enabled = true;
  bool showInCalendar = true;
  // -2: each course's own lead times; -1: no reminders; 0..10080: minutes before every lesson.
  int reminderMinutesBefore = -2;
  QList<CoursePeriod> periods = standardCoursePeriods();

  [[nodiscard]] static constexpr CourseEntityKind entityKind() { return CourseEntityKind::timetable; }
  // A term belongs to itself.
  [[nodiscard]] const QString& timetableUuid() const { return uuid; }
  [[nodiscard]] QString stableKey() const { return QStringLiteral("timetable:") + uuid; }
  // The first day of teaching week 1: the week-start day on or before the term start.
  [[nodiscard]] QDate firstWeekStart() const;
  // The teaching week of a date (1-based; truncated toward zero, so the six days
  // before week 1 still count as week 1).
  [[nodiscard]] int weekForDate(const QDate& date) const;
  // The last day of the last teaching week.
  [[nodiscard]] QDate lastTeachingDay() const;
  [[nodiscard]] QList<int> effectiveReminderMinutes(const CourseEntity& course) const;
  [[nodiscard]] QString reminderSettingLabel() const;
  bool operator==(const TimetableEntity&) const = default;
};

struct CourseMeetingRule {
  QString uuid;
  int weekday = 1;  // 1 = Monday … 7 = Sunday
  int startPeriod = 1;
  int endPeriod = 1;
  QString weekMask;
  QString location;
  bool operator==(const CourseMeetingRule&) const = default;
};

struct CourseEntity : CourseSyncFields {
  static constexpr const char* defaultColor = "FF4C8EE8";

  QString uuid;
  QString timetableUuid;
  QString name;
  QString teacher;
  QString defaultLocation;
  QString colorArgb = QString::fromLatin1(defaultColor);
  QList<int> remindersMinutesBefore = {15};
  QString notes;
  bool enabled = true;
  bool skipHolidays = true;
  QList<CourseMeetingRule> meetings;

  [[nodiscard]] static constexpr CourseEntityKind entityKind() { return CourseEntityKind::course; }
  [[nodiscard]] QString stableKey() const { return QStringLiteral("course:") + uuid; }
  // The colour as ARGB; six hexadecimal digits are an opaque colour.
  [[nodiscard]] quint32 colorValue() const;
  // The colour as stored by a save: upper-case AARRGGBB (RRGGBB gains FF).
  [[nodiscard]] static QString normalizedColor(const QString& text);
  bool operator==(const CourseEntity&) const = default;
};

struct CourseExceptionEntity : CourseSyncFields {
  QString uuid;
  QString timetableUuid;
  QString courseUuid;
  QString meetingUuid;
  QDate originalDate;
  CourseExceptionAction action = CourseExceptionAction::cancel;
  std::optional<QDate> targetDate;
  std::optional<int> targetStartPeriod;
  std::optional<int> targetEndPeriod;
  QString targetLocation;
  QString reason;
  bool keepReminders = true;

  [[nodiscard]] static constexpr CourseEntityKind entityKind() { return CourseEntityKind::exception; }
  [[nodiscard]] QString stableKey() const { return QStringLiteral("exception:") + uuid; }
  bool operator==(const CourseExceptionEntity&) const = default;
};

// One stored timetable record of any kind (the records are plain values, so a
// copy is a deep copy).
using CourseSyncEntity = std::variant<TimetableEntity, CourseEntity, CourseExceptionEntity>;

[[nodiscard]] CourseSyncFields& courseSync(CourseSyncEntity& entity);
[[nodiscard]] const CourseSyncFields& courseSync(const CourseSyncEntity& entity);
[[nodiscard]] const QString& courseEntityUuid(const CourseSyncEntity& entity);
[[nodiscard]] const QString& courseEntityTimetableUuid(const CourseSyncEntity& entity);
[[nodiscard]] CourseEntityKind courseEntityKind(const CourseSyncEntity& entity);
[[nodiscard]] QString courseEntityStableKey(const CourseSyncEntity& entity);

// --- dates and clocks ---
[[nodiscard]] QString courseDateKey(const QDate& date);
// Minutes of the day of "H:mm"/"HH:mm" (trimmed), or none.
[[nodiscard]] std::optional<int> courseClockMinutes(const QString& text);
[[nodiscard]] bool isValidCourseReminderSetting(int minutes);
// A new random identity.
[[nodiscard]] QString newCourseUuid();

// --- week masks ("1" at position i: the rule meets in teaching week i + 1) ---
[[nodiscard]] QString buildCourseWeekMask(int totalWeeks, const QString& mode, const QSet<int>& chosenWeeks = {});
[[nodiscard]] std::pair<QString, QString> splitCourseWeekMask(const QString& mask, int splitWeek, int totalWeeks);
[[nodiscard]] QString describeCourseWeekMask(const QString& mask);

// --- periods and texts ---
[[nodiscard]] std::optional<QString> validateCoursePeriodTimeline(const QList<CoursePeriod>& periods);
[[nodiscard]] QString describeCoursePeriodRange(int startPeriod, int endPeriod);
[[nodiscard]] QString describeTimetablePeriodRange(const TimetableEntity& timetable, int startPeriod, int endPeriod);
[[nodiscard]] QString courseWeekdayLabel(int weekday);
[[nodiscard]] QString describeCourseDateWithWeekday(const QDate& date);
