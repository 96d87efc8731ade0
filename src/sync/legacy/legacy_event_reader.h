#pragma once

#include "calendar/event/calendar_event.h"
#include "utils/json.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

// Reading the sync service's flat event records back into events: the flat
// fields first, then what the push side keeps in the extension object.

namespace legacy {

// A plain or lunar event whose calendar number the category map does not
// know: the pull records the row as failed ("missing_category"), the import
// skips it.
struct MissingLegacyCategory {
  qint64 rssId = 0;
  qint64 eventType = 0;
  QString title;
  // "MissingLegacyCategoryException(rssId: 7, eventType: 0, title: …)".
  [[nodiscard]] QString toString() const;
  bool operator==(const MissingLegacyCategory&) const = default;
};

struct LegacyEventReading {
  std::optional<CalendarEvent> event;
  std::optional<MissingLegacyCategory> missingCategory;  // set when `event` is not
};

// One record as a new event (fresh id, no created or updated time). The
// category map goes from the server's calendar number (decimal text) to the
// local calendar id. `currentYear` places dates recorded without a year.
[[nodiscard]] LegacyEventReading convertLegacyEvent(const Json& record, const QString& serverId,
                                                    const QHash<QString, QString>& categoryMap, int currentYear);
// A row of the previous app generation's local data: no server id, no map.
[[nodiscard]] LegacyEventReading convertLegacyEventForImport(const Json& record, int currentYear);
// Whether the record's calendar number is among those deleted locally.
[[nodiscard]] bool shouldSkipLegacyEventForDeletedCategory(const Json& record, const QSet<QString>& deletedCategories);

// The first year from `currentYear` on (nine candidates) in which the month
// and day exist as they stand; `currentYear` when none does.
[[nodiscard]] int placeholderYearForUnknownYearDate(qint64 month, qint64 day, int currentYear);
// An anniversary's own settings from the extension; without the yearly
// repeat it keeps neither rule nor reminders.
void restoreAnniversarySettings(CalendarEvent& event, const std::optional<Json>& extension);

// What the flat fields lose, restored from the record's extension object
// onto the event `convertLegacyEvent` made of it: zones, iCalendar identity,
// times, full special-day data, exact reminders. Empty on success, else why
// a value could not be read (the fields restored before it stay).
[[nodiscard]] QString restorePulledEventFields(CalendarEvent& event, const Json& record, int currentYear);
[[nodiscard]] SpecialEventData mergeSpecialDataWithLegacyFallback(const SpecialEventData& ext,
                                                                  const std::optional<SpecialEventData>& flat,
                                                                  const std::optional<DateTime>& rawSolarStart,
                                                                  int currentYear);
[[nodiscard]] std::optional<DateTime> rawLegacyStartAsSolarDate(const Json& record, int currentYear);
// Start and end onto the solar date of the lunar special-day date, the
// start's clock time kept. The end keeps its distance from the start (the
// start itself when the event had no end, or an end before its start).
void fixLunarEventStart(CalendarEvent& event, int currentYear);

}  // namespace legacy
