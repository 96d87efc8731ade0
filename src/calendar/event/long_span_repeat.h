#pragma once

#include "time/date_time.h"

#include <QString>

#include <optional>

// An item that runs over many days without repeating is usually meant as a
// daily item over that period. The editors offer to turn it into a daily
// repeat; these are the measurements and texts they use.
namespace LongSpanRepeat {

// Spans longer than this many days get the offer.
constexpr int hintThresholdDays = 15;

// Whole days from the start's date to the end's date (negative when the end's
// date is earlier), from each value's own fields, so daylight-saving changes
// never shift the count.
[[nodiscard]] qint64 spanDays(const DateTime& start, const DateTime& end);

// Whether an item without a rule spans long enough to be offered a daily repeat.
[[nodiscard]] bool offersDailyRepeat(bool hasRule, const DateTime& start, const DateTime& end);

// The end of the first daily occurrence: the end's time of day on the start's
// date (all-day items), or on the first of the start's date and the two days
// after it that is not before the start, each read in its own zone. None when
// none of the three is.
[[nodiscard]] std::optional<DateTime> dailyEnd(bool allDay, const DateTime& end, const QString& endTimezone,
                                               const QString& endTimezoneDefinition, const DateTime& start,
                                               const QString& startTimezone, const QString& startTimezoneDefinition);

// The daily series that covers the old span day by day: the new end of the
// item and the rule's count.
struct DailyConversion {
  DateTime end;
  int count = 0;
  bool operator==(const DailyConversion&) const = default;
};
[[nodiscard]] std::optional<DailyConversion> toDailyRepeat(bool allDay, const DateTime& start,
                                                           const QString& startTimezone,
                                                           const QString& startTimezoneDefinition,
                                                           const DateTime& end, const QString& endTimezone,
                                                           const QString& endTimezoneDefinition);

enum class ItemKind { event, todo };

// The hint's main line before the conversion.
[[nodiscard]] QString offerMessage(ItemKind kind);
// The hint's main line after the conversion: what one day of the series now
// is. `start` and `end` are the first occurrence's; `showsZonePicker` tells
// whether the editor shows its zone picker (then the times may read in
// several zones and the user is asked to check them).
[[nodiscard]] QString convertedMessage(ItemKind kind, bool allDay, bool showsZonePicker, const DateTime& start,
                                       const DateTime& end);

}  // namespace LongSpanRepeat
