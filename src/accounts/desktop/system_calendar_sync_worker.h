#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

// How the local copy of one desktop calendar must change to mirror the
// calendar: a pure function of plain values, run on a background worker.
//
// The message holds "colorValue" (the calendar's ARGB colour), "localEvents"
// (the calendar's events as stored rows), "deviceEvents" (device records, see
// EdsCalendarBackend) and "deviceExDates" (device event id to its excluded
// days as ISO-8601 texts). Local and device events are matched by remote id and
// compared by signatures: a canonical text of the same thirteen members built
// from either side, so that an unchanged event gives the same text on both.
// The plan lists "insertEvents" and "updateEvents" (device records),
// "deleteIds" (local ids) and "fetchedCount".
struct SystemCalendarSyncPlan {
  Json plan;
  QString error;  // set when the message is malformed; the plan is then empty
};
[[nodiscard]] SystemCalendarSyncPlan buildSystemCalendarSyncPlan(const Json& message);

// The signature rules, for tests.
namespace system_calendar_signature {

[[nodiscard]] QString _normalizedText(const Json* value);
[[nodiscard]] qint64 _boolFlag(const Json* value);
// A text without "Z" or an offset is a wall clock: in `zone` when it is a zone
// the database knows, else in the device's zone.
[[nodiscard]] std::optional<qint64> _isoToEpochMs(const Json* value, const QString& zone = {});
[[nodiscard]] std::optional<qint64> _weekdayToIndex(const Json* value);
[[nodiscard]] QString _localRecurrenceSignature(const Json* value);
// Throws std::invalid_argument when a list member is not a list.
[[nodiscard]] QString _deviceRecurrenceSignature(const Json* value);
[[nodiscard]] QString _localReminderSignature(const Json* value);
[[nodiscard]] QString _deviceReminderSignature(const Json* value);
[[nodiscard]] Json _exDateSignature(const Json* value);
[[nodiscard]] QString _localSignature(const Json& local);
[[nodiscard]] QString _deviceSignature(const Json& device, const Json* colorValue, const Json* deviceExDates,
                                       const Json* localExDates);

}  // namespace system_calendar_signature
