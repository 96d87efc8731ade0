#pragma once

#include "time/date_time.h"
#include "utils/json.h"
#include "utils/json_text_writer.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The schedule widgets' document ("scheduleWidgetData"): a day entry per day of
// a window of about three and a half months, 3-day and week timelines with
// overlap lanes, month grids with bar rows, labelled days and special days, and
// each item they show once. A day shows its first kScheduleWidgetDayItems
// items and counts the rest, so the document stays the same size however many
// items the store holds. Everything here is a pure function of its arguments; every
// date is a local wall clock and days are counted on the calendar (year, month,
// day), so a daylight-saving change never shifts a day.

// The most items a day shows (the week board's slots of a day): its list, its
// timed entries in the timelines and the bars it adds to its week's rows. Its
// entry's "more" counts the rest.
inline constexpr int kScheduleWidgetDayItems = 8;

// The most to-dos a day's list shows.
inline constexpr int kScheduleWidgetDayTodos = 8;

// The same date at local midnight.
[[nodiscard]] DateTime widgetDay(const DateTime& date);
// n calendar days later (n may be negative), at local midnight.
[[nodiscard]] DateTime widgetAddDays(const DateTime& date, qint64 n);
// "20250307": the year unpadded, month and day as two digits each.
[[nodiscard]] QString widgetDayKey(const DateTime& date);
// "09:05".
[[nodiscard]] QString widgetClock(const DateTime& date);

// The days a schedule document covers for a moment: from 7 days before the 1st
// of the previous month to the 8th of the month after next (exclusive); for
// 15 March 2025, 25 January to 7 May 2025.
struct ScheduleWidgetWindow {
  DateTime first;  // local midnight
  DateTime end;    // local midnight, exclusive

  [[nodiscard]] static ScheduleWidgetWindow around(const DateTime& now);
};

// One calendar item (one occurrence) as the schedule widgets see it.
struct ScheduleWidgetEvent {
  QString key;       // id "@" start: tells the occurrences of one item apart
  QString identity;  // id of the item the occurrence belongs to
  QString title;
  QString kind;  // "event", "todo", "birthday", "anniversary" or "countdown"
  QString url;   // tap link
  DateTime start;
  DateTime end;  // the start when the item has none
  bool allDay = false;
  bool completed = false;
  quint32 color = 0;  // ARGB

  // The last day the item occupies: an item ending exactly at a midnight after
  // its start does not occupy the day it ends on.
  [[nodiscard]] DateTime lastDay() const;
  // The last day in month grids: a timed item shorter than 24 hours that
  // crosses midnight counts only on its first day.
  [[nodiscard]] DateTime monthLastDay() const;
  [[nodiscard]] bool onDay(const DateTime& day) const;

  // {"key", "identity", "title", "kind", "url", "start", "last", "monthLast",
  //  "startMinute", "endMinute", "allDay", "completed", "color", "time"}
  [[nodiscard]] Json toJson() const;

  bool operator==(const ScheduleWidgetEvent&) const = default;
};

// The bars of the records that show in a row of `days` days from `start`, packed
// into lanes, longest first: {"event", "column", "span", "lane", "before", "after"}.
[[nodiscard]] Json buildWidgetSpans(const QList<ScheduleWidgetEvent>& events, const DateTime& start, int days,
                                    bool monthView = false);
// The timeline of `days` days from `start`: all-day bars, the timed entries of
// each day packed into overlap clusters and lanes, and the hours to show; 7-day
// runs with `separateWeekHeader` also split the multi-day items into a header.
[[nodiscard]] Json buildWidgetTimeline(const QList<ScheduleWidgetEvent>& events, const DateTime& start, int days,
                                       bool separateWeekHeader = true);

// What a day's to-do list reads of a to-do row: its "priority", "star" and
// "date" (a day key, empty without).
struct ScheduleWidgetTodoFacts {
  qint64 priority = 0;
  bool star = false;
  QString date;
};
// Which of the to-do rows, in the order the document is given them, a
// document of `now`'s window can write at all. A day lists the first
// kScheduleWidgetDayTodos of the rows it takes (urgent, starred or overdue),
// leaving out those of an item it shows (at most kScheduleWidgetDayItems), so
// a row is on no list when twice that many rows before it are taken on the
// first day that takes it: tens of thousands of open to-dos come to a few
// dozen rows, whose document is the same.
[[nodiscard]] std::vector<bool> scheduleWidgetWritableTodoRows(const std::vector<ScheduleWidgetTodoFacts>& rows,
                                                               const DateTime& now);

// The whole document. `dayInfo` maps day keys to the day's calendar facts
// ("lunar", "lunarFull", "label", "labels", "work"), `specialDays` and `todos`
// are rows made by the snapshot, `weekStart` 1 = Monday … 7 = Sunday orders the
// month grids.
// The document is written as compact JSON text directly (what the widget key
// stores); the `Json` form parses that text, for readers that inspect it.
[[nodiscard]] std::string scheduleWidgetDocumentText(const QMap<QString, Json>& dayInfo,
                                                     const QList<ScheduleWidgetEvent>& events,
                                                     const QList<Json>& specialDays, const DateTime& now,
                                                     const QList<Json>& todos, int weekStart);
// The same text made in parts, of the `count` records `event(i)` gives one at a
// time: what the text needs of each shown is kept as it is given (the record may
// go at once), and each run hands the text to its sink a part at a time, never whole.
[[nodiscard]] JsonTextParts scheduleWidgetDocumentParts(QMap<QString, Json> dayInfo, qsizetype count,
                                                        const std::function<ScheduleWidgetEvent(qsizetype)>& event,
                                                        QList<Json> specialDays, const DateTime& now,
                                                        QList<Json> todos, int weekStart);
// The records of the document of `now`'s window, given a few at a time (as a
// window's items come in slices): only the items the document shows are kept,
// each as what its text needs, and `parts` (on any thread) orders them and makes
// the text's parts, the records moved in.
class ScheduleWidgetDocumentRecords final {
 public:
  explicit ScheduleWidgetDocumentRecords(const DateTime& now);
  ScheduleWidgetDocumentRecords(ScheduleWidgetDocumentRecords&&) noexcept;
  ScheduleWidgetDocumentRecords& operator=(ScheduleWidgetDocumentRecords&&) noexcept;
  ~ScheduleWidgetDocumentRecords();

  void add(const ScheduleWidgetEvent& record);
  [[nodiscard]] JsonTextParts parts(QMap<QString, Json> dayInfo, QList<Json> specialDays, QList<Json> todos,
                                    int weekStart) &&;

 private:
  struct Records;
  std::unique_ptr<Records> _records;
};
[[nodiscard]] Json buildScheduleWidgetSnapshot(const QMap<QString, Json>& dayInfo,
                                               const QList<ScheduleWidgetEvent>& events,
                                               const QList<Json>& specialDays, const DateTime& now,
                                               const QList<Json>& todos, int weekStart);
