#pragma once

#include <QString>
#include <QStringList>

class SqliteDatabase;

// Before version 2 of the event and to-do files a zoned time was stored as this
// machine's local display time; since then it is the wall clock of the item's own
// zone. Rewrites the zoned timed rows of `table` (columns id, start, startTimezone,
// end, endTimezone, allDay, exDates); `moreStartZoneTimes` are further time columns
// that follow the start zone. Runs inside the caller's upgrade transaction.
[[nodiscard]] bool migrateTimedRowsToZoneWallClock(SqliteDatabase& db, const QString& table,
                                                   const QStringList& moreStartZoneTimes = {});
