#pragma once

#include "time/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Occurrences of an imported RRULE/RDATE text that the model's rule fields
// cannot express, by libical's RFC 5545 iterator. The result follows the
// expansion's contract: wall clocks of the start zone (midnight for all-day
// series), ascending, at most one a day, none on or before the start's own
// day (the start is the first occurrence). Listed dates alone (no RRULE)
// are cut to the count: the start and the first count - 1 dates.
namespace IcsRuleExpansion {

// Whether libical reads an RRULE value (the text after "RRULE:"); `reason`
// receives why not.
[[nodiscard]] bool isReadable(const QString& rrule, QString* reason = nullptr);

struct Request {
  QString rrule;              // without "RRULE:"; empty for RDATE alone
  QStringList rdateLines;     // whole RDATE content lines
  DateTime start;             // the start's wall clock in its zone (midnight for all-day)
  bool allDay = false;
  std::optional<int> count;   // the series' count; replaces any COUNT of the text
  std::optional<QString> zone;
  std::optional<QString> definition;
  DateTime limit;             // the last start of the RRULE allowed (wall clock)
  // The last listed (RDATE) date allowed; absent: `limit`. RFC 5545 ends
  // only the RRULE at its UNTIL and COUNT, so a series with an RRULE lists
  // its dates through the range's end.
  std::optional<DateTime> rdateLimit;
  DateTime rangeStart;        // entries on days before its day are left out
  int stepLimit = 10000;      // iterator steps at most
};

struct Result {
  QList<DateTime> starts;
  bool hitLimit = false;  // the walk stopped at stepLimit
};

[[nodiscard]] Result expand(const Request& request);

// The RDATE lines as the series has them now (for export): values that the
// expansion leaves out (before the start, after the end, beyond the count of
// listed dates) are dropped, a line without values goes, and a line that
// keeps all of its values stays exactly as it came. The request's
// `rangeStart` is not used.
[[nodiscard]] QStringList currentRdateLines(const Request& request);

}  // namespace IcsRuleExpansion
