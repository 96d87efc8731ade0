#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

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

struct IcsRuleSource;
struct IcsRuleReading;

// Raised by EventRecurrence::fromJson on a malformed rule.
class RecurrenceFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by CalendarEvent::ics2CalendarEvent on an RRULE that is no rule
// (see IcsRuleReading::rejection).
class IcsRuleRejected : public std::runtime_error {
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
    // An imported rule that the fields above cannot express exactly: its
    // RRULE and RDATE lines as received ("RRULE:…", "RDATE;…:…", one per
    // line). The fields then hold the nearest plain rule, for descriptions
    // and the editor; occurrences come from these lines, and export writes
    // them back with the fields' end (until or count). For listed dates
    // alone the count is how many occurrences there are.
    std::optional<QString> icsRuleText;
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
    // The RDATE lines of a kept text, replacing its own (an RRULE stays).
    std::optional<QStringList> keptRdateLines;
    // Changing the frequency, interval, weekdays, week start, refinement or
    // months makes the rule the model's own: the kept RRULE text goes.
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
  const std::optional<QString>& icsRuleText() const { return _o.icsRuleText; }
  // Occurrences come from the kept RRULE/RDATE text, not from the fields.
  bool expandsIcsRuleText() const { return _o.icsRuleText.has_value(); }
  // Listed dates alone (kept RDATE lines, no RRULE): the count is then the
  // number of occurrences, the start included, and the fields' frequency
  // means nothing.
  [[nodiscard]] bool isDateList() const { return _o.icsRuleText.has_value() && keptRrule().isEmpty(); }
  // The RRULE value (after "RRULE:") and the RDATE content lines of the kept text.
  [[nodiscard]] QString keptRrule() const;
  [[nodiscard]] QStringList keptRdateLines() const;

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

  // Maps an imported rule onto the fields when they express it exactly;
  // otherwise keeps its text (icsRuleText) beside the nearest plain rule. An
  // empty or unusable rule gives no rule and a problem; an invalid COUNT or
  // UNTIL is ignored with a problem. Never throws.
  static IcsRuleReading fromIcsRule(const IcsRuleSource& source);

  // An until read with its time of day: one that lands exactly on a local
  // midnight moves on by a microsecond, so that it is not taken for a date-only
  // end ("through that whole day").
  [[nodiscard]] static DateTime untilWithTime(const DateTime& until);

  // The short Chinese phrase of the events CSV ("每1周一、三、五,直到2025-06-30").
  [[nodiscard]] QString toCsvString() const;
  // nullopt when the text is no such phrase. Never throws.
  static std::optional<EventRecurrence> fromCsvString(const QString& text);

  // Field-by-field equality (tests and change detection).
  bool operator==(const EventRecurrence& other) const;

 private:
  [[nodiscard]] QString icsEndPart(bool allDay, const std::optional<QString>& timezoneDefinition,
                                   const std::optional<QString>& timezoneName) const;

  FrequencyType _frequency;
  Options _o;
};

// An imported series' rule: its RRULE value (empty when none) and RDATE
// lines, read against the series' start.
struct IcsRuleSource {
  QString rrule;
  QStringList rdateLines;
  DateTime start;  // wall clock of DTSTART in its zone
  bool allDay = false;
  std::optional<QString> zone;
  std::optional<QString> definition;
};

struct IcsRuleReading {
  std::optional<EventRecurrence> rule;  // none: the event does not repeat
  QString problem;                      // why a rule or a part was ignored; empty when none was
  // The RRULE text is no rule at all (a piece without a name, a part given
  // twice, no known FREQ, an unreadable list; an empty text is none): a
  // file's event that carries it does not import. The rule and why, or empty.
  QString rejection;
};
