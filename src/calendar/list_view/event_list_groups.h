#pragma once

#include "calendar/month_view/event.h"
#include "time/date_time.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Fixed heights of the agenda list: a day header, and one row with its margins.
inline constexpr int kAgendaHeaderHeight = 44;
inline constexpr int kAgendaRowHeight = 68;

// "yyyy-MM-dd" of an entry's local start date; sorts chronologically as text.
[[nodiscard]] QString agendaDayKey(const DateTime& date);
// Local midnight of a day key.
[[nodiscard]] DateTime agendaDateOfKey(const QString& key);

// A loaded range of whole days: start at 00:00 of its first day, end at 00:00
// of its last day (the store reads a midnight end as the end of that day).
struct AgendaWindow {
  DateTime start;
  DateTime end;
  bool operator==(const AgendaWindow&) const = default;
};
// The month before the anchor's month to the month after it.
[[nodiscard]] AgendaWindow agendaWindowAround(const DateTime& anchor);
// The two months before the window's first month.
[[nodiscard]] AgendaWindow agendaWindowBefore(const DateTime& windowStart);
// The two months after the window's last month.
[[nodiscard]] AgendaWindow agendaWindowAfter(const DateTime& windowEnd);

// The day groups of the agenda list: each day key with its entries in the
// order the store returned them. An entry is filed once, under its start day.
class EventListGroups final {
 public:
  void clear();
  // Files the entries under their start days, skipping an id its day already
  // holds (overlapping loads never duplicate a row). True when a day was added.
  bool merge(const QList<Event>& events);
  // Makes sure a (possibly empty) group exists for the day.
  void ensureDateGroup(const DateTime& day);

  [[nodiscard]] bool isEmpty() const { return _groups.isEmpty(); }
  [[nodiscard]] int groupCount() const { return int(_groups.size()); }
  [[nodiscard]] int entryCount() const { return _entryCount; }
  // Keys in ascending order.
  [[nodiscard]] const QStringList& sortedKeys() const;
  [[nodiscard]] const QList<Event>& group(const QString& key) const;
  [[nodiscard]] int indexOfKey(const QString& key) const;
  // Where the entry with this id is filed: its group's index and its row.
  struct Place {
    int group = -1;
    int row = -1;
  };
  [[nodiscard]] std::optional<Place> find(const QString& id) const;
  // The entries of every day as one list, in the list's order: the place of
  // its row number, and the row number of a place (-1 when none).
  [[nodiscard]] std::optional<Place> placeOfRow(int row) const;
  [[nodiscard]] int rowOfPlace(const Place& place) const;
  [[nodiscard]] const Event* entryAt(const Place& place) const;

  // The loaded day nearest to the anchor (whole days between the day's
  // midnight and the anchor, truncated); the earlier one on a tie.
  [[nodiscard]] std::optional<DateTime> nearestLoadedDate(const DateTime& anchor) const;
  // The group a scroll to `day` lands on: its own, else the nearest on or
  // after it, else the last one; none without groups.
  [[nodiscard]] std::optional<int> jumpTargetIndex(const DateTime& day) const;

  // Content offsets: the top of every group and the total height.
  [[nodiscard]] const QList<int>& groupTops() const;
  [[nodiscard]] int groupHeight(int index) const;
  [[nodiscard]] int contentHeight() const;
  // The group whose extent holds the offset (the last one past the end).
  [[nodiscard]] std::optional<int> groupIndexAtOffset(double offset) const;

 private:
  void invalidate();

  // Where an id is filed first (its earliest day) and at which row: rows
  // are only appended, so a row keeps its number until the groups are cleared.
  struct Spot {
    qint32 day = 0;  // the day's number (DateTime::daysFromCivil)
    qint32 row = 0;
  };
  QHash<QString, QList<Event>> _groups;
  QHash<QString, Spot> _first;
  // "<day number>:<id>" of the days an id is filed under besides its first.
  QSet<QString> _alsoFiled;
  int _entryCount = 0;
  mutable QStringList _sortedKeys;
  mutable QList<qint64> _sortedDays;  // the day number of each sorted key
  mutable QList<int> _rowStarts;      // the row number of each group's first entry
  mutable QList<int> _tops;
  mutable int _contentHeight = 0;
  mutable bool _dirty = true;
};

// The time column of a row: "全天", or the start's clock time and, on a second
// line, the end's when it differs (its date not shown).
[[nodiscard]] QString agendaRowTimeText(const Event& event);
// What a screen reader hears of a row: its month and day, its time column and
// its title; `timeText` replaces the time column as the row paints it (empty:
// an item without a date, read by its title alone).
[[nodiscard]] QString agendaRowSpokenName(const Event& event, const std::optional<QString>& timeText = std::nullopt);
// The row's second line: the description when not blank, else the location
// when not blank, else none.
[[nodiscard]] std::optional<QString> agendaRowDetail(const Event& event);

// Space below the last group: none in a preview; on a wide window 88 in
// share-selection mode; on an upright phone-sized window room for the bottom
// bar (and the share bar); none on a phone-sized window lying on its side.
[[nodiscard]] int agendaBottomPadding(double windowWidth, double windowHeight, bool isPreview, bool shareSelectionMode,
                                      double bottomInset = 0);
