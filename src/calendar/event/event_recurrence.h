#pragma once

#include "utils/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <variant>

// Stored by index: the order is part of the stored format.
enum class FrequencyType { daily = 0, weekly = 1, monthly = 2, yearly = 3 };
enum class Weekday { mo = 0, tu = 1, we = 2, th = 3, fr = 4, sa = 5, su = 6 };
enum class Month { jan = 0, feb, mar, apr, may, jun, jul, aug, sep, oct, nov, dec };
// Keep only statutory working days, or only statutory rest days.
enum class RecurrenceDateFilter { legalWorkday = 0, legalHoliday = 1 };

// ISO weekday number (Monday = 1) of a Weekday, and back.
inline int isoWeekday(Weekday w) { return int(w) + 1; }
inline Weekday weekdayFromIso(int isoDay) { return Weekday((isoDay + 6) % 7); }

// Two-letter iCalendar codes (MO … SU).
namespace WeekdayIcs {
[[nodiscard]] QString icsCode(Weekday w);
[[nodiscard]] std::optional<Weekday> fromIcs(const QString& code);  // any letter case
}  // namespace WeekdayIcs

// On given days of the month: 1..31 from the first, -1..-31 from the last.
struct MonthlyDay {
  QList<int> days;
  explicit MonthlyDay(int day) : days{day} {}
  // Keeps the valid days, each once, in first-seen order.
  static MonthlyDay multiple(const QList<int>& days);
  bool operator==(const MonthlyDay&) const = default;

 private:
  MonthlyDay() = default;
};

// On the N-th weekday of the month (negative counts from the end).
struct MonthlyWeekday {
  int weekNumber = 1;
  Weekday weekday = Weekday::mo;
  bool operator==(const MonthlyWeekday&) const = default;
};

using MonthlyType = std::variant<MonthlyDay, MonthlyWeekday>;

// Raised by EventRecurrence::fromJson on a malformed rule.
class RecurrenceFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The repeat rule of a calendar item, with the Chinese work-day filters.
// An immutable value: the constructor establishes the invariants and every
// change goes through copyWith.
class EventRecurrence final {
 public:
  struct Options {
    int interval = 1;
    std::optional<QList<Weekday>> byWeekdays;
    Weekday weekStart = Weekday::mo;
    std::optional<MonthlyType> monthlyType;
    std::optional<QList<Month>> byMonths;
    std::optional<DateTime> until;
    std::optional<int> count;
    std::optional<RecurrenceDateFilter> dateFilter;
    bool skipHolidays = false;
    bool skipAdjustedWorkdays = false;
  };

  // A field left out keeps its value; clearDateFilter removes the filter.
  struct Changes {
    std::optional<FrequencyType> frequency;
    std::optional<int> interval;
    std::optional<QList<Weekday>> byWeekdays;
    std::optional<Weekday> weekStart;
    std::optional<MonthlyType> monthlyType;
    std::optional<QList<Month>> byMonths;
    std::optional<DateTime> until;
    std::optional<int> count;
    std::optional<RecurrenceDateFilter> dateFilter;
    std::optional<bool> skipHolidays;
    std::optional<bool> skipAdjustedWorkdays;
    bool clearDateFilter = false;
  };

  explicit EventRecurrence(FrequencyType frequency);
  EventRecurrence(FrequencyType frequency, Options options);

  FrequencyType frequency() const { return _frequency; }
  int interval() const { return _o.interval; }
  const std::optional<QList<Weekday>>& byWeekdays() const { return _o.byWeekdays; }
  Weekday weekStart() const { return _o.weekStart; }
  const std::optional<MonthlyType>& monthlyType() const { return _o.monthlyType; }
  const std::optional<QList<Month>>& byMonths() const { return _o.byMonths; }
  const std::optional<DateTime>& until() const { return _o.until; }
  std::optional<int> count() const { return _o.count; }
  std::optional<RecurrenceDateFilter> dateFilter() const { return _o.dateFilter; }
  bool skipHolidays() const { return _o.skipHolidays; }
  bool skipAdjustedWorkdays() const { return _o.skipAdjustedWorkdays; }

  [[nodiscard]] Json toJson() const;
  static EventRecurrence fromJson(const Json& map);  // throws RecurrenceFormatError

  [[nodiscard]] EventRecurrence copyWith(const Changes& changes) const;

  // The rule without the Chinese work-day filter, for standard calendars.
  [[nodiscard]] EventRecurrence toStandardRecurrenceFallback() const;

  // "RRULE:…" (unfolded, no line end).
  [[nodiscard]] QString toIcsString(bool allDay, const std::optional<QString>& timezoneDefinition = std::nullopt,
                                    const std::optional<QString>& timezoneName = std::nullopt) const;
  // Reads an RRULE text with or without the prefix; nullopt without a
  // supported frequency. Never throws.
  static std::optional<EventRecurrence> fromIcsString(const QString& text);

  // The short Chinese phrase of the events CSV ("每1周一、三、五,直到2025-06-30").
  [[nodiscard]] QString toCsvString() const;
  // nullopt when the text is no such phrase. Never throws.
  static std::optional<EventRecurrence> fromCsvString(const QString& text);

  // Field-by-field equality (tests and change detection).
  bool operator==(const EventRecurrence& other) const;

 private:
  FrequencyType _frequency;
  Options _o;
};
