#pragma once

#include "calendar/event/calendar_event.h"
#include "utils/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

// A resource or event that cannot be turned into the other form.
class GoogleFormatError : public std::runtime_error {
 public:
  explicit GoogleFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
  [[nodiscard]] QString message() const { return QString::fromStdString(what()); }
};

// Converts between a Google Calendar (v3) event resource and a CalendarEvent,
// both ways, and tells what counts as a local change of a series and whether a
// series' rule may be rewritten on the server. Depends on nothing but its
// arguments, the device's zone and the zone database.
class GoogleEventMapper final {
 public:
  static constexpr int maxReminderMinutes = 40320;  // 28 days
  static constexpr int maxOverrides = 5;

  // The event, or none when the resource has no id or no usable start and end.
  // An unchanged resource (same calendar, id and non-empty etag as `previous`,
  // not cancelled) keeps `previous` whole but for its recurrence and excluded dates.
  [[nodiscard]] static std::optional<CalendarEvent> fromApi(const Json& resource, const QString& categoryId,
                                                            const CalendarEvent* previous = nullptr);
  // The resource body; throws GoogleFormatError without a start or end.
  [[nodiscard]] static Json toApi(const CalendarEvent& event);
  [[nodiscard]] static QList<EventReminder> remindersFromApi(const Json& value);
  [[nodiscard]] static std::optional<DateTime> originalStart(const Json& resource);
  // {"rule": …, "excludedDays": […]}: compared for equality only.
  [[nodiscard]] static QString recurrenceFingerprint(const CalendarEvent& event);
  // Whether the series' rule and exceptions survive a round trip through the model.
  [[nodiscard]] static bool canRewriteRecurrence(const Json& resource);

  [[nodiscard]] static std::optional<QString> _canonicalRecurrence(const Json& value);
  // "date": local midnight of that day; "dateTime": the wall clock of its
  // instant in the object's "timeZone" when that zone is known, else in the
  // device's zone.
  [[nodiscard]] static std::optional<DateTime> _date(const Json& object);
  [[nodiscard]] static std::optional<DateTime> _parseExDate(const QString& text);
  // yyyyMMddTHHmmssZ of the UTC time.
  [[nodiscard]] static QString _compactUtc(const DateTime& value);
  // The value when it is an object, else none.
  [[nodiscard]] static const Json* _object(const Json& value);
};
