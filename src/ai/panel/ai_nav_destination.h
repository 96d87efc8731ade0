#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QSize>
#include <QString>

// Where a navigation link of the conversation leads: the screen its
// destination names, with the day, activity or tab it carries, and the size of
// the dialog it opens in beside the panel.
enum class AiNavPage { almanac, auspiciousDetail, auspiciousCatalogue, dateCalc, holiday, weather, todo, schedule, note, record, daysMatter };

struct AiNavTarget {
  AiNavPage page = AiNavPage::daysMatter;
  QSize dialogSize{520, 620};
  DateTime date;       // almanac, weather
  QString activity;    // the auspicious-day detail
  int tab = 0;         // holiday, days_matter (0 … 2)
  // The weather always opens as a full page over the window, never in a dialog.
  [[nodiscard]] bool fullPage() const { return page == AiNavPage::weather; }
};

// The link's `extra`: `destination` trimmed and compared exactly (absent or
// unknown: the special days), `date`, `activity` and `tab`.
[[nodiscard]] AiNavTarget resolveAiNavTarget(const Json& extra, const DateTime& now);
// The link's day: a date text (YYYY-MM-DD at midnight, or with its time) as
// written; a text that is no date (or empty) gives `now`; no text gives today at midnight.
[[nodiscard]] DateTime resolveAiNavDate(const Json& date, const DateTime& now);
