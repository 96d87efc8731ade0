#pragma once

#include "course/course_item.h"
#include "utils/json.h"

#include <stdexcept>

// The timetable protocol JSON, version 1: one object per record. It is the
// data column of a stored row, the sync payload and the shape the automation
// commands read and write. Readers fail by throwing one of the two errors
// below (or a std::exception for a JSON or type fault); nothing is logged here.

// A record that cannot be read; the message is shown to people unchanged.
class CourseFormatError : public std::runtime_error {
 public:
  explicit CourseFormatError(const QString& message)
      : std::runtime_error(message.toStdString()), _message(message) {}
  [[nodiscard]] const QString& message() const { return _message; }

 private:
  QString _message;
};

// A record written by a newer version of the app.
class UnsupportedCourseSchemaException : public CourseFormatError {
 public:
  explicit UnsupportedCourseSchemaException(qint64 version)
      : CourseFormatError(QStringLiteral("课程数据版本 %1 高于当前支持版本，请升级Oruvelia").arg(version)),
        _version(version) {}
  [[nodiscard]] qint64 version() const { return _version; }

 private:
  qint64 _version;
};

// The value coercions of the readers, shared with the automation commands.
namespace course_json {
// A value's text: strings unchanged, numbers in decimal, true/false; null and absent give empty.
[[nodiscard]] QString textForm(const Json* value);
[[nodiscard]] QString text(const Json& obj, const char* key, const QString& fallback = {});
// Integers unchanged; anything else through its text as a signed decimal literal.
[[nodiscard]] qint64 asInt(const Json* value, qint64 fallback = 0);
[[nodiscard]] bool asBool(const Json* value, bool fallback = false);
// An ISO-8601 date or date-time's calendar date, or none.
[[nodiscard]] std::optional<QDate> isoDate(const Json* value);
// The member, or null when absent or null.
[[nodiscard]] const Json* member(const Json& obj, const char* key);
}  // namespace course_json

class CourseEntityCodec final {
 public:
  CourseEntityCodec() = delete;

  // `nowMs` stands for "now": the construction time of the sync fields and
  // today's date for a missing date.
  [[nodiscard]] static CourseSyncEntity fromProtocolJson(const Json& object, qint64 nowMs);
  [[nodiscard]] static Json toProtocolJson(const CourseSyncEntity& entity);

  [[nodiscard]] static Json toJson(const TimetableEntity& timetable);
  [[nodiscard]] static Json toJson(const CourseEntity& course);
  [[nodiscard]] static Json toJson(const CourseExceptionEntity& exception);
  [[nodiscard]] static Json toJson(const CoursePeriod& period);
  [[nodiscard]] static Json toJson(const CourseMeetingRule& rule);

  // The kind readers, without the envelope check.
  [[nodiscard]] static TimetableEntity timetableFromJson(const Json& object, qint64 nowMs);
  [[nodiscard]] static CourseEntity courseFromJson(const Json& object, qint64 nowMs);
  [[nodiscard]] static CourseExceptionEntity exceptionFromJson(const Json& object, qint64 nowMs);
  [[nodiscard]] static CoursePeriod periodFromJson(const Json& object);
  [[nodiscard]] static CourseMeetingRule meetingFromJson(const Json& object);

  // The row of course_entities, keys in column order.
  struct Row {
    QString uuid;
    QString entityType;
    QString timetableUuid;
    QString remoteId;
    QString data;
    qint64 isSync = 0;
    qint64 isDelete = 0;
    qint64 updatedAtMs = 0;
    QString syncError;
  };
  [[nodiscard]] static Row toDbMap(const CourseSyncEntity& entity);
  // The row as read: `data` null stands for a NULL column; the flags as JSON values.
  [[nodiscard]] static CourseSyncEntity fromDbMap(const Json& row, qint64 nowMs);
  // A record pulled from the cloud: "data" (object or its text), "id", "update_time".
  [[nodiscard]] static CourseSyncEntity fromServerRow(const Json& row, qint64 nowMs);
};
