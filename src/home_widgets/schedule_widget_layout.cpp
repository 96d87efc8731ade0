#include "home_widgets/schedule_widget_layout.h"

#include "utils/json_text_writer.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <limits>
#include <vector>

// The member names below are written as they stand, without a scan each time.
using json_names::operator""_name;

namespace schedule_layout_detail {

constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

DateTime localOf(const DateTime& value) { return value.isUtc() ? value.toLocal() : value; }

// A calendar day as one number (days since 1 January 1970), so spans and
// days are plain differences; read from the wall clock without its fields.
qint64 dayNumber(const DateTime& date) { return DateTime::fromWallMicros(0).calendarDaysTo(date); }

// "20250307" of a day number, without the detour through QString.
std::string dayKeyOf(qint64 number) {
  const DateTime::Civil c = DateTime::civilFromDays(number);
  if (c.year >= 1000 && c.year <= 9999) {  // every day a widget shows: digits by hand, a tenth of snprintf's time
    std::string text(8, '0');
    const auto put = [&text](int at, int value, int width) {
      for (int i = at + width - 1; i >= at; --i, value /= 10) text[size_t(i)] = char('0' + value % 10);
    };
    put(0, int(c.year), 4);
    put(4, c.month, 2);
    put(6, c.day, 2);
    return text;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%lld%02d%02d", static_cast<long long>(c.year), c.month, c.day);
  return text;
}

DateTime dayOfNumber(qint64 number) { return DateTime::fromWallMicros(number * kMicrosPerDay); }

bool isMidnight(const DateTime& t) {
  return t.hour() == 0 && t.minute() == 0 && t.second() == 0 && t.millisecond() == 0 && t.microsecond() == 0;
}

int minuteOfDay(const DateTime& t) { return t.hour() * 60 + t.minute(); }

// "09:05" of a wall clock, written by hand: a document writes one or two per record.
char* writeClock(char* to, const DateTime& local) {
  const int h = local.hour(), m = local.minute();
  *to++ = char('0' + h / 10);
  *to++ = char('0' + h % 10);
  *to++ = ':';
  *to++ = char('0' + m / 10);
  *to++ = char('0' + m % 10);
  return to;
}

// A month or a day of the month, without a leading zero.
char* writeUpToTwoDigits(char* to, int value) {
  if (value >= 10) *to++ = char('0' + value / 10 % 10);
  *to++ = char('0' + value % 10);
  return to;
}

void appendClock(std::string& out, const DateTime& local) {
  char text[5];
  out.append(text, size_t(writeClock(text, local) - text));
}

// Members of an entry after its first, written into one buffer and appended
// at once: a document writes hundreds of thousands of them. Only names,
// numbers, flags and texts that need no escape go in.
class EntryText final {
 public:
  EntryText& number(const JsonName& name, long long value) {
    put(name.written(true));
    _at = std::to_chars(_at, std::end(_text), value).ptr;
    return *this;
  }
  EntryText& flag(const JsonName& name, bool value) {
    put(name.written(true));
    put(value ? std::string_view("true") : std::string_view("false"));
    return *this;
  }
  // `plain` is UTF-8 without quotes, backslashes or control characters.
  EntryText& text(const JsonName& name, std::string_view plain) {
    put(name.written(true));
    *_at++ = '"';
    put(plain);
    *_at++ = '"';
    return *this;
  }
  EntryText& close() {
    *_at++ = '}';
    return *this;
  }
  [[nodiscard]] std::string_view view() const { return {_text, size_t(_at - _text)}; }

 private:
  void put(std::string_view piece) {
    Q_ASSERT(piece.size() < size_t(std::end(_text) - _at));
    std::memcpy(_at, piece.data(), piece.size());
    _at += piece.size();
  }
  char _text[512];
  char* _at = _text;
};

// What the layout reads of one record, worked out once per document.
struct Rec {
  const ScheduleWidgetEvent* event = nullptr;
  std::string key;  // the event's key as a JSON string, quotes included: every entry naming it writes it
  int keyRank = 0;  // the key's place among the records' keys (equal keys share one): orders as the key does
  qint64 startWall = 0;  // wall clock of the start, for ordering and day bounds
  qint64 endWall = 0;
  qint64 startDay = 0;
  qint64 lastDay = 0;
  qint64 monthLastDay = 0;
  int startMinute = 0;
  int endMinute = 0;
};

qint64 lastDayNumber(const ScheduleWidgetEvent& e) {
  const DateTime start = localOf(e.start);
  const DateTime end = localOf(e.end);
  if (!e.allDay && end.isAfter(start) && isMidnight(end)) return dayNumber(end) - 1;
  return dayNumber(end.isAfter(start) ? end : start);
}

qint64 monthLastDayNumber(const ScheduleWidgetEvent& e, qint64 startDay, qint64 lastDay) {
  if (!e.allDay && lastDay > startDay && localOf(e.start).durationTo(localOf(e.end)) < Duration(kMicrosPerDay))
    return startDay;
  return lastDay;
}

Rec recordOf(const ScheduleWidgetEvent& e) {
  Rec r;
  r.event = &e;
  const QByteArray key = e.key.toUtf8();
  JsonTextWriter::appendString(r.key, std::string_view(key.constData(), size_t(key.size())));
  const DateTime start = localOf(e.start);
  const DateTime end = localOf(e.end);
  r.startWall = start.wallMicros();
  r.endWall = end.wallMicros();
  r.startDay = dayNumber(start);
  r.lastDay = lastDayNumber(e);
  r.monthLastDay = monthLastDayNumber(e, r.startDay, r.lastDay);
  r.startMinute = minuteOfDay(start);
  r.endMinute = minuteOfDay(end);
  return r;
}

// Records are ordered by their keys in every sort; the keys are compared
// once here, the sorts compare their ranks.
std::vector<Rec> recordsOf(const QList<ScheduleWidgetEvent>& events) {
  std::vector<Rec> out;
  out.reserve(size_t(events.size()));
  for (const ScheduleWidgetEvent& e : events) out.push_back(recordOf(e));
  std::vector<Rec*> byKey;
  byKey.reserve(out.size());
  for (Rec& r : out) byKey.push_back(&r);
  std::sort(byKey.begin(), byKey.end(), [](const Rec* a, const Rec* b) { return a->event->key < b->event->key; });
  int rank = 0;
  for (size_t i = 0; i < byKey.size(); ++i) {
    if (i > 0 && byKey[i - 1]->event->key != byKey[i]->event->key) ++rank;
    byKey[i]->keyRank = rank;
  }
  return out;
}

// {"key", "identity", …, "time"} of one record, from what its Rec worked out.
void writeEventRecord(JsonTextWriter& w, const Rec& r) {
  const ScheduleWidgetEvent& e = *r.event;
  // UTF-8, as the writer takes it: "全天", or "09:05", "09:05–10:00" or "23:00–3/8 01:00".
  char time[64];
  char* t = time;
  if (e.allDay) {
    constexpr std::string_view allDayText = "\u5168\u5929";
    t = std::copy(allDayText.begin(), allDayText.end(), t);
  } else {
    const DateTime s = localOf(e.start);
    const DateTime end = localOf(e.end);
    t = writeClock(t, s);
    if (end.isAfter(s)) {
      constexpr std::string_view dash = "\u2013";
      t = std::copy(dash.begin(), dash.end(), t);
      if (!end.isSameDate(s)) {
        t = writeUpToTwoDigits(t, end.month());
        *t++ = '/';
        t = writeUpToTwoDigits(t, end.day());
        *t++ = ' ';
      }
      t = writeClock(t, end);
    }
  }
  w.beginObject();
  w.key("key"_name).rawValue(r.key);
  w.member("identity"_name, e.identity);
  w.member("title"_name, e.title);
  w.member("kind"_name, e.kind);
  w.member("url"_name, e.url);
  EntryText rest;
  rest.text("start"_name, dayKeyOf(r.startDay))
      .text("last"_name, dayKeyOf(r.lastDay))
      .text("monthLast"_name, dayKeyOf(r.monthLastDay))
      .number("startMinute"_name, r.startMinute)
      .number("endMinute"_name, r.endMinute)
      .flag("allDay"_name, e.allDay)
      .flag("completed"_name, e.completed)
      .number("color"_name, e.color)
      .text("time"_name, std::string_view(time, size_t(t - time)));
  w.rawMembers(rest.view());
  w.endObject();
}

// `records` in the order the caller gives; written in span order.
void writeSpans(JsonTextWriter& w, const std::vector<const Rec*>& records, qint64 startDay, int days, bool monthView) {
  const qint64 lastDay = startDay + days - 1;
  struct Candidate {
    const Rec* rec;
    qint64 visibleLast;
  };
  std::vector<Candidate> shown;
  for (const Rec* r : records) {
    const qint64 visibleLast = monthView ? r->monthLastDay : r->lastDay;
    if (visibleLast >= startDay && r->startDay <= lastDay) shown.push_back({r, visibleLast});
  }
  std::stable_sort(shown.begin(), shown.end(), [](const Candidate& a, const Candidate& b) {
    const qint64 la = a.visibleLast - a.rec->startDay;
    const qint64 lb = b.visibleLast - b.rec->startDay;
    if (la != lb) return la > lb;
    if (a.rec->startWall != b.rec->startWall) return a.rec->startWall < b.rec->startWall;
    return a.rec->keyRank < b.rec->keyRank;
  });
  w.beginArray();
  std::vector<std::vector<char>> lanes;  // per lane: which columns are taken
  for (const Candidate& c : shown) {
    const int column = int(std::clamp<qint64>(c.rec->startDay - startDay, 0, days - 1));
    const int endColumn = int(std::clamp<qint64>(c.visibleLast - startDay, 0, days - 1));
    size_t lane = 0;
    for (; lane < lanes.size(); ++lane) {
      bool clash = false;
      for (int col = column; col <= endColumn && !clash; ++col) clash = lanes[lane][size_t(col)] != 0;
      if (!clash) break;
    }
    if (lane == lanes.size()) lanes.emplace_back(size_t(days), char(0));
    for (int col = column; col <= endColumn; ++col) lanes[lane][size_t(col)] = 1;
    EntryText rest;
    rest.number("column"_name, column)
        .number("span"_name, endColumn - column + 1)
        .number("lane"_name, qint64(lane))
        .flag("before"_name, c.rec->startDay < startDay)
        .flag("after"_name, c.visibleLast > lastDay)
        .close();
    w.rawValue({R"({"event":)", c.rec->key, rest.view()});
  }
  w.endArray();
}

struct TimedEntry {
  const Rec* rec;
  int day;
  int start;
  int end;
  bool before;
  bool after;
  int lane = 0;
  int lanes = 1;
};

void writeTimedEntry(JsonTextWriter& w, const TimedEntry& t) {
  EntryText rest;
  rest.number("day"_name, t.day)
      .number("start"_name, t.start)
      .number("end"_name, t.end)
      .flag("before"_name, t.before)
      .flag("after"_name, t.after)
      .number("lane"_name, t.lane)
      .number("lanes"_name, t.lanes)
      .close();
  w.rawValue({R"({"event":)", t.rec->key, rest.view()});
}

struct HourRange {
  int top = 540;      // 09:00
  int bottom = 1020;  // 17:00
};

// The timed entries of the run's timed records, day by day, each day's
// overlapping entries packed into clusters of side-by-side lanes; gives the
// hours they need.
HourRange writeTimed(JsonTextWriter& w, const std::vector<const Rec*>& run, const DateTime& start, int days) {
  HourRange out;
  w.beginArray();
  const qint64 startDay = dayNumber(start);
  std::vector<TimedEntry> entries;
  std::vector<TimedEntry> cluster;
  std::vector<int> laneEnds;
  for (int i = 0; i < days; ++i) {
    const qint64 day = startDay + i;
    const qint64 nextWall = widgetAddDays(start, i + 1).wallMicros();
    entries.clear();
    for (const Rec* r : run) {
      if (r->event->allDay || day < r->startDay || day > r->lastDay) continue;
      const bool before = r->startDay < day;
      const bool after = r->endWall > nextWall;
      const int s = before ? 0 : r->startMinute;
      const int e0 = r->endWall < nextWall ? std::max(s, r->endMinute) : 1440;
      const int e = std::min(std::max(s + 20, e0), 1440);  // at least 20 minutes, never past midnight
      entries.push_back({r, i, s, e, before, after});
      out.bottom = std::max(out.bottom, e);
      out.top = std::min(out.top, s);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const TimedEntry& a, const TimedEntry& b) {
      if (a.start != b.start) return a.start < b.start;
      return a.rec->keyRank < b.rec->keyRank;
    });
    cluster.clear();
    laneEnds.clear();
    int clusterEnd = -1;
    const auto close = [&] {
      for (TimedEntry& t : cluster) {
        t.lanes = int(laneEnds.size());
        writeTimedEntry(w, t);
      }
      cluster.clear();
      laneEnds.clear();
      clusterEnd = -1;
    };
    for (TimedEntry& t : entries) {
      if (!cluster.empty() && t.start >= clusterEnd) close();
      size_t lane = 0;
      while (lane < laneEnds.size() && laneEnds[lane] > t.start) ++lane;
      if (lane == laneEnds.size())
        laneEnds.push_back(t.end);
      else
        laneEnds[lane] = t.end;
      t.lane = int(lane);
      cluster.push_back(t);
      clusterEnd = std::max(clusterEnd, t.end);
    }
    close();
  }
  w.endArray();
  return out;
}

void writeTimeline(JsonTextWriter& w, const std::vector<const Rec*>& sorted, const DateTime& startIn, int days,
                   bool separateWeekHeader) {
  const DateTime start = widgetDay(startIn);
  const qint64 startDay = dayNumber(start);
  std::vector<const Rec*> run;
  for (const Rec* r : sorted)
    if (r->lastDay >= startDay && r->startDay < startDay + days) run.push_back(r);

  w.beginObject();
  w.key("days"_name).beginArray();
  for (int i = 0; i < days; ++i) w.value(dayKeyOf(startDay + i));
  w.endArray();
  std::vector<const Rec*> allDay;
  for (const Rec* r : run)
    if (r->event->allDay) allDay.push_back(r);
  w.key("allDay"_name);
  writeSpans(w, allDay, startDay, days, false);
  if (days == 7 && separateWeekHeader) {
    std::vector<const Rec*> header, single;
    for (const Rec* r : run) {
      if (r->event->allDay || r->monthLastDay > r->startDay) header.push_back(r);
      if (r->event->allDay || r->monthLastDay <= r->startDay) single.push_back(r);
    }
    w.key("weekSpans"_name);
    writeSpans(w, header, startDay, 7, true);
    w.key("weekTimed"_name);
    (void)writeTimed(w, single, start, 7);
  }
  w.key("timed"_name);
  const HourRange hours = writeTimed(w, run, start, days);
  w.member("startMinute"_name, hours.top / 60 * 60);
  w.member("endMinute"_name, (hours.bottom + 59) / 60 * 60);
  w.endObject();
}

// The records of each day of a window, in display order, sorted out once: the
// day lists, timelines and month rows each read the records of a few days.
class RecordsByDay final {
 public:
  // `sorted` points into `records`.
  RecordsByDay(const std::vector<Rec>& records, const std::vector<const Rec*>& sorted, qint64 firstDay, qint64 endDay)
      : _records(records.data()),
        _sorted(sorted),
        _firstDay(firstDay),
        _days(size_t(std::max<qint64>(endDay - firstDay, 0))),
        _place(records.size()) {
    for (size_t i = 0; i < sorted.size(); ++i) {
      const Rec* r = sorted[i];
      _place[size_t(r - _records)] = i;
      const qint64 from = std::max(r->startDay, firstDay);
      const qint64 to = std::min(r->lastDay, endDay - 1);
      for (qint64 d = from; d <= to; ++d) _days[size_t(d - firstDay)].push_back(r);
    }
  }

  // The records running on `day`, which lies in the window.
  [[nodiscard]] const std::vector<const Rec*>& on(qint64 day) const { return _days[size_t(day - _firstDay)]; }

  // The records running on any of `count` days from `from`, in display order;
  // all of them when the days leave the window.
  [[nodiscard]] std::vector<const Rec*> onAnyOf(qint64 from, int count) const {
    if (from < _firstDay || from + count > _firstDay + qint64(_days.size())) return _sorted;
    std::vector<const Rec*> out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), on(from + i).begin(), on(from + i).end());
    std::sort(out.begin(), out.end(), [this](const Rec* a, const Rec* b) { return placeOf(a) < placeOf(b); });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

 private:
  [[nodiscard]] size_t placeOf(const Rec* r) const { return _place[size_t(r - _records)]; }

  const Rec* _records;
  const std::vector<const Rec*>& _sorted;
  qint64 _firstDay;
  std::vector<std::vector<const Rec*>> _days;
  std::vector<size_t> _place;  // by record: its place in display order
};

// One record per key in the order of their first, the last one given winning.
// Keys seldom repeat: then the list is shared, not copied.
QList<ScheduleWidgetEvent> lastOfEachKey(const QList<ScheduleWidgetEvent>& events) {
  QHash<QString, qsizetype> indexByKey;
  indexByKey.reserve(events.size());
  for (const ScheduleWidgetEvent& e : events) indexByKey.insert(e.key, 0);
  if (indexByKey.size() == events.size()) return events;
  QList<ScheduleWidgetEvent> unique;
  unique.reserve(indexByKey.size());
  indexByKey.clear();
  for (const ScheduleWidgetEvent& e : events) {
    const auto it = indexByKey.constFind(e.key);
    if (it != indexByKey.constEnd()) {
      unique[*it] = e;
    } else {
      indexByKey.insert(e.key, unique.size());
      unique.append(e);
    }
  }
  return unique;
}

std::vector<const Rec*> pointersTo(const std::vector<Rec>& records) {
  std::vector<const Rec*> out;
  out.reserve(records.size());
  for (const Rec& r : records) out.push_back(&r);
  return out;
}

// A to-do row as the day lists read it, its text made once per document.
struct TodoRow {
  QString identity;
  QString date;
  qint64 priority = 0;
  bool star = false;
  std::string text;
};

// A day's to-do list: rows that are urgent, starred or overdue and not shown as
// an item of the day already, at most 8, in the given order.
void writeDayTodos(JsonTextWriter& w, const std::vector<TodoRow>& todos, const QSet<QString>& identities,
                   const QString& dayKey) {
  w.beginArray();
  int count = 0;
  for (const TodoRow& row : todos) {
    if (count >= 8) break;
    if (identities.contains(row.identity)) continue;
    if (row.priority >= 2 || row.star || (!row.date.isEmpty() && row.date < dayKey)) {
      w.rawValue(row.text);
      ++count;
    }
  }
  w.endArray();
}

// Parses text this file wrote: a failure would be a bug here, not bad input.
Json parseWritten(const std::string& text) {
  json::ParseLimits limits;
  limits.maxBytes = std::numeric_limits<qsizetype>::max();
  auto parsed = json::parse(std::string_view(text), nullptr, limits);
  Q_ASSERT(parsed);
  return parsed ? std::move(*parsed) : Json();
}

}  // namespace schedule_layout_detail

namespace sld = schedule_layout_detail;

DateTime widgetDay(const DateTime& date) {
  const DateTime local = sld::localOf(date);
  return DateTime::local(local.year(), local.month(), local.day());
}

DateTime widgetAddDays(const DateTime& date, qint64 n) {
  return sld::dayOfNumber(sld::dayNumber(sld::localOf(date)) + n);
}

QString widgetDayKey(const DateTime& date) {
  const DateTime local = sld::localOf(date);
  return QString::number(local.year()) + QString::number(local.month()).rightJustified(2, u'0') +
         QString::number(local.day()).rightJustified(2, u'0');
}

QString widgetClock(const DateTime& date) {
  std::string text;
  sld::appendClock(text, sld::localOf(date));
  return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

ScheduleWidgetWindow ScheduleWidgetWindow::around(const DateTime& nowIn) {
  const DateTime now = sld::localOf(nowIn);
  // Day −6 of the previous month is 7 days before its 1st; month + 2 beyond
  // December carries into the next year.
  return {DateTime::local(now.year(), now.month() - 1, -6), DateTime::local(now.year(), now.month() + 2, 8)};
}

DateTime ScheduleWidgetEvent::lastDay() const { return sld::dayOfNumber(sld::lastDayNumber(*this)); }

DateTime ScheduleWidgetEvent::monthLastDay() const {
  const qint64 startDay = sld::dayNumber(sld::localOf(start));
  return sld::dayOfNumber(sld::monthLastDayNumber(*this, startDay, sld::lastDayNumber(*this)));
}

bool ScheduleWidgetEvent::onDay(const DateTime& day) const {
  const qint64 d = sld::dayNumber(sld::localOf(day));
  return d >= sld::dayNumber(sld::localOf(start)) && d <= sld::lastDayNumber(*this);
}

Json ScheduleWidgetEvent::toJson() const {
  JsonTextWriter w;
  sld::writeEventRecord(w, sld::recordOf(*this));
  return sld::parseWritten(w.text());
}

Json buildWidgetSpans(const QList<ScheduleWidgetEvent>& events, const DateTime& start, int days, bool monthView) {
  if (days <= 0) return Json::array();
  const std::vector<sld::Rec> records = sld::recordsOf(events);
  JsonTextWriter w;
  sld::writeSpans(w, sld::pointersTo(records), sld::dayNumber(widgetDay(start)), days, monthView);
  return sld::parseWritten(w.text());
}

Json buildWidgetTimeline(const QList<ScheduleWidgetEvent>& events, const DateTime& start, int days,
                         bool separateWeekHeader) {
  const std::vector<sld::Rec> records = sld::recordsOf(events);
  JsonTextWriter w;
  sld::writeTimeline(w, sld::pointersTo(records), start, std::max(days, 0), separateWeekHeader);
  return sld::parseWritten(w.text());
}

std::string scheduleWidgetDocumentText(const QMap<QString, Json>& dayInfo, const QList<ScheduleWidgetEvent>& events,
                                       const QList<Json>& specialDays, const DateTime& nowIn, const QList<Json>& todos,
                                       int weekStart) {
  const DateTime now = sld::localOf(nowIn);
  const ScheduleWidgetWindow window = ScheduleWidgetWindow::around(now);
  const qint64 firstDay = sld::dayNumber(window.first);
  const qint64 endDay = sld::dayNumber(window.end);

  const QList<ScheduleWidgetEvent> unique = sld::lastOfEachKey(events);
  const std::vector<sld::Rec> records = sld::recordsOf(unique);
  std::vector<const sld::Rec*> sorted = sld::pointersTo(records);
  std::stable_sort(sorted.begin(), sorted.end(), [](const sld::Rec* a, const sld::Rec* b) {
    if (a->event->allDay != b->event->allDay) return a->event->allDay;
    if (a->startWall != b->startWall) return a->startWall < b->startWall;
    return a->keyRank < b->keyRank;
  });

  std::vector<sld::TodoRow> todoRows;
  todoRows.reserve(size_t(todos.size()));
  for (const Json& row : todos)
    todoRows.push_back({json::getString(row, "identity"), json::getString(row, "date"),
                        json::optInt(row, "priority").value_or(0), json::optBool(row, "star").value_or(false),
                        row.dump(-1, ' ', false, Json::error_handler_t::replace)});

  // About 1.2 kB per record: its entry and the timelines, days and grids naming it.
  JsonTextWriter w(size_t(sorted.size()) * 1280 + 256 * 1024);
  w.beginObject();
  w.member("version"_name, 1);
  w.member("generated"_name, now.toIso8601());
  w.member("start"_name, widgetDayKey(window.first));
  w.member("end"_name, widgetDayKey(widgetAddDays(window.end, -1)));

  // Keys are unique after the merge above.
  w.key("events"_name).beginObject();
  for (const sld::Rec* r : sorted) {
    w.rawKey(r->key);
    sld::writeEventRecord(w, *r);
  }
  w.endObject();

  // The records of each day: a record runs from its first day to its last, so
  // a sweep over the days keeps the ones running (in display order).
  struct Label {
    QString title;
    QString date;
  };
  std::vector<Label> holidays;
  const sld::RecordsByDay byDay(records, sorted, firstDay, endDay);
  w.key("days"_name).beginObject();
  for (qint64 d = firstDay; d < endDay; ++d) {
    const DateTime date = sld::dayOfNumber(d);
    const QString key = widgetDayKey(date);
    const std::vector<const sld::Rec*>& dayRecords = byDay.on(d);
    // Only the day's to-do list reads the identities; without to-dos none is hashed.
    QSet<QString> identities;
    if (!todoRows.empty()) {
      identities.reserve(qsizetype(dayRecords.size()));
      for (const sld::Rec* r : dayRecords) identities.insert(r->event->identity);
    }
    const auto writeEvents = [&] {
      w.beginArray();
      for (const sld::Rec* r : dayRecords) w.rawValue(r->key);
      w.endArray();
    };
    // The day's own members, in this order after the calendar facts; a fact of
    // the same name is replaced in place, as assigning to the object would.
    const auto writeOwn = [&](std::string_view name) {
      if (name == "key") w.value(key);
      else if (name == "day") w.value(date.day());
      else if (name == "month") w.value(date.month());
      else if (name == "weekday") w.value(date.weekday());
      else if (name == "events") writeEvents();
      else sld::writeDayTodos(w, todoRows, identities, key);
    };
    static constexpr std::string_view kOwn[] = {"key", "day", "month", "weekday", "events", "todos"};
    bool written[std::size(kOwn)] = {};
    const auto info = dayInfo.constFind(key);
    const Json* facts = info != dayInfo.cend() && info->is_object() ? &*info : nullptr;
    w.key(key).beginObject();
    if (facts) {
      for (auto it = facts->begin(); it != facts->end(); ++it) {
        w.key(it.key());
        const auto own = std::find(std::begin(kOwn), std::end(kOwn), std::string_view(it.key()));
        if (own == std::end(kOwn)) {
          w.value(it.value());
          continue;
        }
        written[own - std::begin(kOwn)] = true;
        writeOwn(*own);
      }
    }
    for (size_t i = 0; i < std::size(kOwn); ++i) {
      if (written[i]) continue;
      w.key(kOwn[i]);
      writeOwn(kOwn[i]);
    }
    w.endObject();
    const QString label = facts ? json::getString(*facts, "label").trimmed() : QString();
    if (!label.isEmpty()) holidays.push_back({label, key});
  }
  w.endObject();

  w.key("timelines"_name).beginObject();
  for (qint64 d = firstDay; d < endDay; ++d) {
    const DateTime date = sld::dayOfNumber(d);
    const std::string key = sld::dayKeyOf(d);
    if (d + 3 < endDay) {
      w.key("3:" + key);
      sld::writeTimeline(w, byDay.onAnyOf(d, 3), date, 3, true);
    }
    // Week timelines always start on Mondays, whatever the week-start setting.
    if (date.weekday() == 1 && d + 7 < endDay) {
      w.key("7:" + key);
      sld::writeTimeline(w, byDay.onAnyOf(d, 7), date, 7, true);
    }
  }
  w.endObject();

  w.key("months"_name).beginObject();
  const int start = std::clamp(weekStart, 1, 7);
  for (int offset = -1; offset <= 1; ++offset) {
    const DateTime first = DateTime::local(now.year(), now.month() + offset, 1);
    const DateTime nextFirst = DateTime::local(first.year(), first.month() + 1, 1);
    const int lead = (first.weekday() - start + 7) % 7;
    const DateTime gridStart = widgetAddDays(first, -lead);
    const qint64 gridStartDay = sld::dayNumber(gridStart);
    const qint64 weeks = (sld::dayNumber(nextFirst) - gridStartDay + 6) / 7;
    w.key(sld::dayKeyOf(sld::dayNumber(first)).substr(0, 6)).beginObject();
    w.key("days"_name).beginArray();
    for (qint64 i = 0; i < 7 * weeks; ++i) w.value(sld::dayKeyOf(gridStartDay + i));
    w.endArray();
    w.key("rows"_name).beginArray();
    for (qint64 j = 0; j < weeks; ++j) sld::writeSpans(w, byDay.onAnyOf(gridStartDay + 7 * j, 7), gridStartDay + 7 * j, 7, true);
    w.endArray();
    w.endObject();
  }
  w.endObject();

  w.key("holidays"_name).beginArray();
  for (const Label& h : holidays) w.beginObject().member("title"_name, h.title).member("date"_name, h.date).endObject();
  w.endArray();

  QList<Json> important = specialDays;
  std::stable_sort(important.begin(), important.end(), [](const Json& a, const Json& b) {
    const QString da = json::getString(a, "date"), db = json::getString(b, "date");
    if (da != db) return da < db;
    return json::getString(a, "identity") < json::getString(b, "identity");
  });
  w.key("importantDays"_name).beginArray();
  for (const Json& row : important) w.value(row);
  w.endArray();
  w.endObject();
  return w.take();
}

Json buildScheduleWidgetSnapshot(const QMap<QString, Json>& dayInfo, const QList<ScheduleWidgetEvent>& events,
                                 const QList<Json>& specialDays, const DateTime& now, const QList<Json>& todos,
                                 int weekStart) {
  return sld::parseWritten(scheduleWidgetDocumentText(dayInfo, events, specialDays, now, todos, weekStart));
}
