#pragma once

#include "sharing/calendar_share_service.h"

#include <QString>

#include <optional>

class CalendarItem;
class Engine;

// What a preview card of the share dialog shows of an item: what the recipient
// will see under the share's permissions.
struct CalendarSharePreview {
  QString title;                  // the share's display title
  QString tag;                    // the category label; empty: no tag
  QString meta;                   // the time text and, when shown, the location
  QString notes;                  // the description, when shown
  std::optional<quint32> accent;  // the item's or its calendar's colour; none: the theme's primary

  [[nodiscard]] static CalendarSharePreview of(Engine& engine, const CalendarItem& item,
                                               const CalendarSharePermissions& permissions);
  // "3月5日 全天", "3月5日 09:00 - 10:30" (the end's date is never shown); empty without a start.
  [[nodiscard]] static QString timeText(Engine& engine, const CalendarItem& item);
  // "待办" for a to-do, the special-day kind, the built-in calendars' names, the
  // calendar's name, or "日程" for an unknown calendar.
  [[nodiscard]] static QString categoryLabel(Engine& engine, const CalendarItem& item);
  bool operator==(const CalendarSharePreview&) const = default;
};

// The dialog's key of an item: the trimmed id (or category id, ":" and trimmed
// title), "::" and the start in ms; prefixed by the item's kind, so that an
// event and a to-do of equal id and start stay two items.
[[nodiscard]] QString calendarShareDialogKey(const CalendarItem& item);
