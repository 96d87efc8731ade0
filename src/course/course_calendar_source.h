#pragma once

#include "calendar/event/calendar_item_source.h"
#include "course/course_occurrence_engine.h"

#include <QPointer>

class CalendarEvent;
class CourseManager;

// Timed lessons join the calendar as read-only events of the course calendar,
// with ids "course_occurrence:" + the lesson's key. They are made for range
// queries only: never stored, synced or reminded as events.
inline constexpr QLatin1String courseEventIdPrefix("course_occurrence:");

[[nodiscard]] CalendarEvent courseOccurrenceToCalendarEvent(const CourseOccurrence& lesson);
[[nodiscard]] bool isCourseCalendarEventId(const QString& id);
// The lesson key of a lesson event id, or none for any other id.
[[nodiscard]] std::optional<QString> courseOccurrenceKeyFromEventId(const QString& id);

class CourseCalendarSource final : public CalendarItemSource {
 public:
  explicit CourseCalendarSource(CourseManager& manager);

  [[nodiscard]] QList<std::shared_ptr<CalendarItem>> itemsInRange(const DateTime& start, const DateTime& end) override;
  [[nodiscard]] QString categoryIdOf(const CalendarItem& item) const override;
  // The manager's revision: the store drops its cached ranges when it moves.
  [[nodiscard]] std::optional<qint64> revision() const override;

 private:
  QPointer<CourseManager> _manager;
};
