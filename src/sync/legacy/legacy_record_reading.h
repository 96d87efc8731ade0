#pragma once

#include "calendar/event/event_recurrence.h"
#include "calendar/event/event_reminder.h"
#include "calendar/event/special_event_data.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>

// Reading the flat records in which the sync service keeps events and
// to-dos (the form the push side writes): how a field is read, the repeat
// rule and the reminder codes. Pure functions; nothing here keeps state.

namespace legacy {

// An integer field: an integer as it is, else its text form parsed as a
// decimal integer (no blanks, no fraction); nullopt when that fails.
[[nodiscard]] std::optional<qint64> readInt(const Json& value);
[[nodiscard]] qint64 readInt(const Json& record, const char* key, qint64 fallback);
// Set only by the boolean true or the integer 1.
[[nodiscard]] bool readFlag(const Json& record, const char* key);
// The text form of whatever the field holds; nullopt when absent or null.
[[nodiscard]] std::optional<QString> readText(const Json& record, const char* key);
[[nodiscard]] QString textForm(const Json& value);

// A wall clock from fields that may lie beyond their ranges: they carry over
// (month 13 is January of the next year, 31 April is 1 May). nullopt when the
// date after carrying over falls outside the years 1 to 9999.
[[nodiscard]] std::optional<DateTime> wallClock(qint64 year, qint64 month, qint64 day, qint64 hour = 0,
                                                qint64 minute = 0, qint64 second = 0, qint64 millisecond = 0);
// The local value at an instant given in seconds; nullopt for 0 or less and
// beyond the year 9999.
[[nodiscard]] std::optional<DateTime> fromSeconds(qint64 seconds);
// "yyyyMMdd" pieces separated by commas as local midnights; nullopt for empty text.
[[nodiscard]] std::optional<QList<DateTime>> readExcludedDates(const Json& record);
// An object, or JSON text of one; nullopt otherwise.
[[nodiscard]] std::optional<Json> decodeObject(const Json& value);
// The record's extension object, `specialData` decoded inside it when it can be.
[[nodiscard]] std::optional<Json> eventSyncExtension(const Json& record);

// ---- repeat rule

// The rule of a positive repeat code, or nullopt for a code outside the table.
[[nodiscard]] std::optional<EventRecurrence> convertLegacyRecurrence(const Json& record, qint64 repeatType,
                                                                     const DateTime& start,
                                                                     const std::optional<SpecialEventData>& data);
[[nodiscard]] MonthlyType legacyMonthlyType(const Json& record, const DateTime& start,
                                            const std::optional<SpecialEventData>& data);
// Valid days of the month (1..31, -31..-1), each once, in first-seen order.
[[nodiscard]] QList<int> parseLegacyMonthDays(const Json& value);
// The skip flags the record's extension object carries (empty when none).
[[nodiscard]] Json readRecurrenceSkip(const Json& record);
// The extension's rule laid over the flat one; the flat one when the record's
// `ext_data` is no object or its rule cannot be read.
[[nodiscard]] std::optional<EventRecurrence> applyExtRecurrenceOverlay(const std::optional<EventRecurrence>& flat,
                                                                       const Json& record);
[[nodiscard]] EventRecurrence mergeLegacyAndExtRecurrence(const std::optional<EventRecurrence>& flat,
                                                          const EventRecurrence& ext, const Json& extRecurrence);

// ---- reminders

[[nodiscard]] EventReminder convertLegacyReminder(qint64 code, bool countdownContext = false);
[[nodiscard]] QList<EventReminder> convertLegacyReminders(const QString& list, bool countdownContext = false);

}  // namespace legacy
