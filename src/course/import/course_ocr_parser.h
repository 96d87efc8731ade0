#pragma once

#include "course/course_item.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One weekly meeting of a recognised course.
struct CourseOcrMeetingDraft {
  int weekday = 1;  // 1 = Monday … 7 = Sunday
  int startPeriod = 1;
  int endPeriod = 1;
  QString weekMask;
  QString location;
  bool operator==(const CourseOcrMeetingDraft&) const = default;
};

// A course read from a timetable photo; the review changes it in place.
struct CourseOcrDraft {
  QString name;
  QString teacher;
  QString location;
  QString notes;
  QString colorArgb = QStringLiteral("FF4C8EE8");
  QList<CourseOcrMeetingDraft> meetings;
  bool selected = true;
  QString source;  // the trimmed text of the first cell that made it
  bool operator==(const CourseOcrDraft&) const = default;
};

struct CourseOcrImportResult {
  QList<CourseOcrDraft> drafts;
  QList<CoursePeriod> periods;  // by index
  QStringList warnings;
  [[nodiscard]] int meetingCount() const;
};

// Reads the cell texts of a photographed timetable (rows of trimmed texts, a
// merged cell's text in every position it covers) into courses, periods and
// warnings. Pure text processing; it never fails on content, only warns.
class CourseOcrParser final {
 public:
  [[nodiscard]] static CourseOcrImportResult parse(const QList<QStringList>& rows, int totalWeeks);
  // The text with every week expression and odd/even/every-week mark replaced by a blank.
  [[nodiscard]] static QString stripWeekAnnotations(const QString& text);

  // The steps, public for their tables of cases.
  [[nodiscard]] static std::optional<int> _weekday(const QString& text);
  [[nodiscard]] static std::optional<int> _periodNumber(const QString& label, bool allowBareNumber = false);
  [[nodiscard]] static std::optional<std::pair<QString, QString>> _timeRange(const QString& label);
  [[nodiscard]] static QString _weekMask(const QString& text, int totalWeeks);
  [[nodiscard]] static std::optional<QString> _teacherOnlyMetadata(const QString& text);
  struct ParsedCell {
    QString name, teacher, location, notes, weekMask, source;
  };
  [[nodiscard]] static std::optional<ParsedCell> _parseCourseCell(const QString& text, int totalWeeks);
};
