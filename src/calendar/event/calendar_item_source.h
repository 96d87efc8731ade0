#pragma once

#include "calendar/event/event_ui_notifier.h"
#include "time/date_time.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CalendarItem;

// A feature whose dated items join the calendar's range queries (to-dos,
// holidays, solar terms, notes, records, lessons, cycle days, milestones of
// other stores …). It registers with EventManager::addItemSource; the store
// filters, expands repeating items and sorts them together with the events.
class CalendarItemSource {
 public:
  virtual ~CalendarItemSource() = default;

  // The items that may touch [start, end]. A repeating item is handed over
  // once, as its master; the store makes its occurrences. Ids that contain
  // "__" or begin with "holiday_" are never expanded.
  [[nodiscard]] virtual QList<std::shared_ptr<CalendarItem>> itemsInRange(const DateTime& start,
                                                                          const DateTime& end) = 0;

  // Whether preview (temporary) managers show these items too.
  [[nodiscard]] virtual bool joinsTemporaryManagers() const { return false; }
  // Items shown only by display queries, after the sorted rest (cycle days).
  [[nodiscard]] virtual bool displayOnly() const { return false; }
  // The category an item is shown under.
  [[nodiscard]] virtual QString categoryIdOf(const CalendarItem& item) const;
  // Whether an item (or an occurrence copy of it starting at `at`) is done;
  // done items hide unless the user shows completed to-dos.
  [[nodiscard]] virtual bool isCompletedAt(const CalendarItem& item, const DateTime& at) const { return false; }
  // Brings an occurrence copy in line with its master at `at` (to-dos: completion).
  virtual void prepareOccurrence(const CalendarItem& master, CalendarItem& copy, const DateTime& at) const {}
  // Whether isCompletedAt and prepareOccurrence read nothing but the items
  // they are given (no engine, no store), so that a range query may expand
  // this source's series on its other threads.
  [[nodiscard]] virtual bool expandsOnAnyThread() const { return false; }
  // Changes whenever the items change without telling the store (timetables);
  // none when the source always tells.
  [[nodiscard]] virtual std::optional<qint64> revision() const { return std::nullopt; }
  // The to-do manager's pending refresh request, taken and cleared.
  struct RefreshHint {
    bool fullRefresh = false;
    QList<DateRange> ranges;
  };
  [[nodiscard]] virtual RefreshHint consumeCalendarRefreshHint() { return {}; }
};
