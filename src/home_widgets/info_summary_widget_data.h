#pragma once

#include "calendar/month_view/event.h"
#include "home_widgets/widget_key_value.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>

class Engine;

// The info widgets' summary of the coming sixty days and the upcoming-event
// widgets' per-day lists. Days are calendar days of the local zone: a day of 23
// or 25 hours never repeats or skips a key.

// One summary entry: {"title", "year", "month", "day"}.
struct WidgetSummaryEventInfo {
  QString title;
  int year = 0;
  int month = 0;
  int day = 0;

  [[nodiscard]] Json toMap() const;
  [[nodiscard]] QString toJson() const;
  bool operator==(const WidgetSummaryEventInfo&) const = default;
};

// One upcoming-event entry: {"title", "eventType", "eventId", "color", "wholeDay",
// "isComplete", "startYear" … "startMin", "endYear" … "endMin"}.
struct WidgetEventInfo {
  QString title;
  int eventType = 0;  // 3 for a to-do, 0 for anything else
  qint64 eventId = 0;
  quint32 color = 0;
  bool wholeDay = false;
  bool isComplete = false;
  DateTime start;
  DateTime end;

  // A display item as an entry (no end: the start again; no colour: the default).
  [[nodiscard]] static WidgetEventInfo of(const Event& item);
  [[nodiscard]] Json toMap() const;
  [[nodiscard]] QString toJson() const;
  bool operator==(const WidgetEventInfo&) const = default;
};

// The range the summary reads: today to the last instant of the 60th day.
struct WidgetDateRange {
  DateTime from;
  DateTime to;
};
[[nodiscard]] WidgetDateRange infoSummaryRange(const DateTime& now);
// The range the upcoming lists read: `upcomingDays` (kept within 1–30) + 2 days from today.
[[nodiscard]] WidgetDateRange upcomingEventsRange(const DateTime& now, int upcomingDays);

// Whether an item may stand in the summary: no countdowns, holidays, solar
// terms, records or notes.
[[nodiscard]] bool shouldIncludeInfoSummaryItem(const Event& item);
// At most 20 entries: the coming items of `items` (display order, the summary
// range), by start and then title, one per day and title.
[[nodiscard]] QList<WidgetSummaryEventInfo> buildInfoSummaryEvents(const QList<Event>& items, const DateTime& now);
// "今天：晨会、体检  明天：交报告": the titles of the first two days with entries.
[[nodiscard]] QString buildInfoSummaryPreviewText(const QList<WidgetSummaryEventInfo>& entries, const DateTime& now);
// "infoSummaryEvents", "infoSummaryText", "todayEventsText".
[[nodiscard]] WidgetKeyValues buildInfoSummaryWidgetData(const QList<Event>& items, const DateTime& now);
// One key per day from today: the day key + "-eventInfo" with the day's entries
// in display order ("[]" without), upcomingDays + 2 keys.
[[nodiscard]] WidgetKeyValues buildUpcomingEventsWidgetData(const QList<Event>& items, const DateTime& now,
                                                            int upcomingDays);

// The summary gathered one display item at a time, in any order: an item
// keeps only its title and start, and only while it may stand in the summary.
class InfoSummaryGathering final {
 public:
  explicit InfoSummaryGathering(const DateTime& now);
  void add(const Event& item);
  // The entries as buildInfoSummaryEvents gives them; the gathering is used up.
  [[nodiscard]] QList<WidgetSummaryEventInfo> entries() &&;
  // As buildInfoSummaryWidgetData, on any thread; the gathering is used up.
  [[nodiscard]] WidgetKeyValues keyValues() &&;

 private:
  struct Candidate {
    QString title;
    DateTime start;
  };
  DateTime _now;
  DateTime _today;
  QList<Candidate> _candidates;
};

// The upcoming lists gathered one display item at a time, in any order: an item
// that shows keeps its entry and what places it in display order; one that
// does not is dropped at once.
class UpcomingEventsGathering final {
 public:
  UpcomingEventsGathering(const DateTime& now, int upcomingDays);
  void add(const Event& item);
  // As buildUpcomingEventsWidgetData, on any thread; the gathering is used up.
  [[nodiscard]] WidgetKeyValues keyValues() &&;

 private:
  struct Entry {
    Event order;  // only what display order reads: id, start, all-day flag, type
    Event::OrderKey key;
    int day;  // from today
    WidgetEventInfo info;
  };
  DateTime _today;
  int _days;
  QList<Entry> _entries;
};

// The same from the engine: the items through `eventsInRange` (see
// widgetEventsInRange), the number of days from the settings. Without a range
// loader the summary is empty and there are no upcoming keys.
[[nodiscard]] WidgetKeyValues buildInfoSummaryWidgetData(Engine& engine, const EventConverter::ItemLoader& eventsInRange,
                                                         const DateTime& now);
[[nodiscard]] WidgetKeyValues buildUpcomingEventsWidgetData(Engine& engine,
                                                            const EventConverter::ItemLoader& eventsInRange,
                                                            const DateTime& now);
