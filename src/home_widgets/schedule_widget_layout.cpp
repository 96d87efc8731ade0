#include "home_widgets/schedule_widget_layout.h"

#include <QSet>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace schedule_layout_detail {

constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

DateTime localOf(const DateTime& value) { return value.isUtc() ? value.toLocal() : value; }

// A calendar day as one number, so spans and days are plain differences.
qint64 dayNumber(const DateTime& date) { return DateTime::daysFromCivil(date.year(), date.month(), date.day()); }

// "20250307" of a day number, without the detour through QString.
std::string dayKeyOf(qint64 number) {
  const DateTime::Civil c = DateTime::civilFromDays(number);
  char text[32];
  std::snprintf(text, sizeof text, "%lld%02d%02d", static_cast<long long>(c.year), c.month, c.day);
  return text;
}

DateTime dayOfNumber(qint64 number) {
  const DateTime::Civil c = DateTime::civilFromDays(number);
  return DateTime::local(int(c.year), c.month, c.day);
}

bool isMidnight(const DateTime& t) {
  return t.hour() == 0 && t.minute() == 0 && t.second() == 0 && t.millisecond() == 0 && t.microsecond() == 0;
}

int minuteOfDay(const DateTime& t) { return t.hour() * 60 + t.minute(); }

// Appends a member without looking for an existing one: the document holds
// hundreds of thousands of members, each written once.
template <typename V>
void put(Json& object, const char* key, V&& value) {
  object.get_ref<Json::object_t&>().emplace_back(key, std::forward<V>(value));
}

Json emptyObject(size_t members) {
  Json out(Json::value_t::object);
  out.get_ref<Json::object_t&>().reserve(members);
  return out;
}

// What the layout reads of one record, worked out once per document.
struct Rec {
  const ScheduleWidgetEvent* event = nullptr;
  std::string key;       // the event's key, as every entry naming it writes it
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
  r.key = e.key.toStdString();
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

std::vector<Rec> recordsOf(const QList<ScheduleWidgetEvent>& events) {
  std::vector<Rec> out;
  out.reserve(size_t(events.size()));
  for (const ScheduleWidgetEvent& e : events) out.push_back(recordOf(e));
  return out;
}

// `records` in the order the caller gives; the result in span order.
Json spansOf(const std::vector<const Rec*>& records, qint64 startDay, int days, bool monthView) {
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
    return a.rec->event->key < b.rec->event->key;
  });
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(shown.size());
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
    Json entry = emptyObject(6);
    put(entry, "event", c.rec->key);
    put(entry, "column", column);
    put(entry, "span", endColumn - column + 1);
    put(entry, "lane", int(lane));
    put(entry, "before", c.rec->startDay < startDay);
    put(entry, "after", c.visibleLast > lastDay);
    out.push_back(std::move(entry));
  }
  return out;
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

Json timedJson(const TimedEntry& t) {
  Json entry = emptyObject(8);
  put(entry, "event", t.rec->key);
  put(entry, "day", t.day);
  put(entry, "start", t.start);
  put(entry, "end", t.end);
  put(entry, "before", t.before);
  put(entry, "after", t.after);
  put(entry, "lane", t.lane);
  put(entry, "lanes", t.lanes);
  return entry;
}

struct TimedRun {
  Json timed = Json::array();
  int top = 540;      // 09:00
  int bottom = 1020;  // 17:00
};

// The timed entries of the run's timed records, day by day, each day's
// overlapping entries packed into clusters of side-by-side lanes.
TimedRun timedOf(const std::vector<const Rec*>& run, const DateTime& start, int days) {
  TimedRun out;
  out.timed.get_ref<Json::array_t&>().reserve(run.size() * 2);
  const qint64 startDay = dayNumber(start);
  for (int i = 0; i < days; ++i) {
    const qint64 day = startDay + i;
    const qint64 nextWall = widgetAddDays(start, i + 1).wallMicros();
    std::vector<TimedEntry> entries;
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
      return a.rec->event->key < b.rec->event->key;
    });
    std::vector<TimedEntry> cluster;
    std::vector<int> laneEnds;
    int clusterEnd = -1;
    const auto close = [&] {
      for (TimedEntry& t : cluster) {
        t.lanes = int(laneEnds.size());
        out.timed.push_back(timedJson(t));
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
  return out;
}

Json timelineOf(const std::vector<const Rec*>& sorted, const DateTime& startIn, int days, bool separateWeekHeader) {
  const DateTime start = widgetDay(startIn);
  const qint64 startDay = dayNumber(start);
  std::vector<const Rec*> run;
  for (const Rec* r : sorted)
    if (r->lastDay >= startDay && r->startDay < startDay + days) run.push_back(r);

  Json dayKeys = Json::array();
  for (int i = 0; i < days; ++i) dayKeys.push_back(dayKeyOf(startDay + i));
  std::vector<const Rec*> allDay;
  for (const Rec* r : run)
    if (r->event->allDay) allDay.push_back(r);

  Json out = Json::object();
  out["days"] = std::move(dayKeys);
  out["allDay"] = spansOf(allDay, startDay, days, false);
  if (days == 7 && separateWeekHeader) {
    std::vector<const Rec*> header, single;
    for (const Rec* r : run) {
      if (r->event->allDay || r->monthLastDay > r->startDay) header.push_back(r);
      if (r->event->allDay || r->monthLastDay <= r->startDay) single.push_back(r);
    }
    out["weekSpans"] = spansOf(header, startDay, 7, true);
    out["weekTimed"] = timedOf(single, start, 7).timed;
  }
  TimedRun timed = timedOf(run, start, days);
  out["timed"] = std::move(timed.timed);
  out["startMinute"] = timed.top / 60 * 60;
  out["endMinute"] = (timed.bottom + 59) / 60 * 60;
  return out;
}

std::vector<const Rec*> pointersTo(const std::vector<Rec>& records) {
  std::vector<const Rec*> out;
  out.reserve(records.size());
  for (const Rec& r : records) out.push_back(&r);
  return out;
}

// A day's to-do list: rows that are urgent, starred or overdue and not shown as
// an item of the day already, at most 8, in the given order.
Json dayTodos(const QList<Json>& todos, const QSet<QString>& identities, const QString& dayKey) {
  Json out = Json::array();
  for (const Json& row : todos) {
    if (out.size() >= 8) break;
    if (identities.contains(json::getString(row, "identity"))) continue;
    const qint64 priority = json::optInt(row, "priority").value_or(0);
    const bool star = json::optBool(row, "star").value_or(false);
    const QString date = json::getString(row, "date");
    if (priority >= 2 || star || (!date.isEmpty() && date < dayKey)) out.push_back(row);
  }
  return out;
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
  const DateTime local = sld::localOf(date);
  return QString::number(local.hour()).rightJustified(2, u'0') + u':' +
         QString::number(local.minute()).rightJustified(2, u'0');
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
  const DateTime s = sld::localOf(start);
  const DateTime e = sld::localOf(end);
  QString time;
  if (allDay) {
    time = QStringLiteral("全天");
  } else if (e.isAfter(s)) {
    time = widgetClock(s) + QChar(0x2013);
    if (!e.isSameDate(s)) time += QString::number(e.month()) + u'/' + QString::number(e.day()) + u' ';
    time += widgetClock(e);
  } else {
    time = widgetClock(s);
  }
  Json out = sld::emptyObject(14);
  sld::put(out, "key", key);
  sld::put(out, "identity", identity);
  sld::put(out, "title", title);
  sld::put(out, "kind", kind);
  sld::put(out, "url", url);
  const qint64 startDay = sld::dayNumber(s);
  const qint64 last = sld::lastDayNumber(*this);
  sld::put(out, "start", sld::dayKeyOf(startDay));
  sld::put(out, "last", sld::dayKeyOf(last));
  sld::put(out, "monthLast", sld::dayKeyOf(sld::monthLastDayNumber(*this, startDay, last)));
  sld::put(out, "startMinute", sld::minuteOfDay(s));
  sld::put(out, "endMinute", sld::minuteOfDay(e));
  sld::put(out, "allDay", allDay);
  sld::put(out, "completed", completed);
  sld::put(out, "color", color);
  sld::put(out, "time", time);
  return out;
}

Json buildWidgetSpans(const QList<ScheduleWidgetEvent>& events, const DateTime& start, int days, bool monthView) {
  if (days <= 0) return Json::array();
  const std::vector<sld::Rec> records = sld::recordsOf(events);
  return sld::spansOf(sld::pointersTo(records), sld::dayNumber(widgetDay(start)), days, monthView);
}

Json buildWidgetTimeline(const QList<ScheduleWidgetEvent>& events, const DateTime& start, int days,
                         bool separateWeekHeader) {
  const std::vector<sld::Rec> records = sld::recordsOf(events);
  return sld::timelineOf(sld::pointersTo(records), start, std::max(days, 0), separateWeekHeader);
}

Json buildScheduleWidgetSnapshot(const QMap<QString, Json>& dayInfo, const QList<ScheduleWidgetEvent>& events,
                                 const QList<Json>& specialDays, const DateTime& nowIn, const QList<Json>& todos,
                                 int weekStart) {
  const DateTime now = sld::localOf(nowIn);
  const ScheduleWidgetWindow window = ScheduleWidgetWindow::around(now);
  const qint64 firstDay = sld::dayNumber(window.first);
  const qint64 endDay = sld::dayNumber(window.end);

  // One record per key, the last one given winning.
  QList<ScheduleWidgetEvent> unique;
  QHash<QString, qsizetype> indexByKey;
  unique.reserve(events.size());
  for (const ScheduleWidgetEvent& e : events) {
    const auto it = indexByKey.constFind(e.key);
    if (it != indexByKey.constEnd()) {
      unique[*it] = e;
    } else {
      indexByKey.insert(e.key, unique.size());
      unique.append(e);
    }
  }
  const std::vector<sld::Rec> records = sld::recordsOf(unique);
  std::vector<const sld::Rec*> sorted = sld::pointersTo(records);
  std::stable_sort(sorted.begin(), sorted.end(), [](const sld::Rec* a, const sld::Rec* b) {
    if (a->event->allDay != b->event->allDay) return a->event->allDay;
    if (a->startWall != b->startWall) return a->startWall < b->startWall;
    return a->event->key < b->event->key;
  });

  // Keys are unique after the merge above, so members are appended without a search.
  Json eventsJson = sld::emptyObject(sorted.size());
  for (const sld::Rec* r : sorted) sld::put(eventsJson, r->key.c_str(), r->event->toJson());

  Json days = Json::object();
  Json timelines = Json::object();
  Json holidays = Json::array();
  for (qint64 d = firstDay; d < endDay; ++d) {
    const DateTime date = sld::dayOfNumber(d);
    const QString key = widgetDayKey(date);
    Json keys = Json::array();
    QSet<QString> identities;
    for (const sld::Rec* r : sorted) {
      if (d < r->startDay || d > r->lastDay) continue;
      keys.push_back(r->key);
      identities.insert(r->event->identity);
    }
    Json entry = dayInfo.contains(key) ? dayInfo.value(key) : Json::object();
    if (!entry.is_object()) entry = Json::object();
    entry["key"] = key;
    entry["day"] = date.day();
    entry["month"] = date.month();
    entry["weekday"] = date.weekday();
    entry["events"] = std::move(keys);
    entry["todos"] = sld::dayTodos(todos, identities, key);

    const QString label = json::getString(entry, "label").trimmed();
    if (!label.isEmpty()) holidays.push_back(Json{{"title", label}, {"date", key}});
    sld::put(days, key.toStdString().c_str(), std::move(entry));

    if (d + 3 < endDay) sld::put(timelines, ("3:" + key.toStdString()).c_str(), sld::timelineOf(sorted, date, 3, true));
    // Week timelines always start on Mondays, whatever the week-start setting.
    if (date.weekday() == 1 && d + 7 < endDay)
      sld::put(timelines, ("7:" + key.toStdString()).c_str(), sld::timelineOf(sorted, date, 7, true));
  }

  Json months = Json::object();
  const int start = std::clamp(weekStart, 1, 7);
  for (int offset = -1; offset <= 1; ++offset) {
    const DateTime first = DateTime::local(now.year(), now.month() + offset, 1);
    const DateTime nextFirst = DateTime::local(first.year(), first.month() + 1, 1);
    const int lead = (first.weekday() - start + 7) % 7;
    const DateTime gridStart = widgetAddDays(first, -lead);
    const qint64 weeks = (sld::dayNumber(nextFirst) - sld::dayNumber(gridStart) + 6) / 7;
    Json gridDays = Json::array();
    for (qint64 i = 0; i < 7 * weeks; ++i) gridDays.push_back(widgetDayKey(widgetAddDays(gridStart, i)));
    Json rows = Json::array();
    for (qint64 j = 0; j < weeks; ++j)
      rows.push_back(sld::spansOf(sorted, sld::dayNumber(gridStart) + 7 * j, 7, true));
    months[widgetDayKey(first).left(6).toStdString()] = Json{{"days", std::move(gridDays)}, {"rows", std::move(rows)}};
  }

  QList<Json> important = specialDays;
  std::stable_sort(important.begin(), important.end(), [](const Json& a, const Json& b) {
    const QString da = json::getString(a, "date"), db = json::getString(b, "date");
    if (da != db) return da < db;
    return json::getString(a, "identity") < json::getString(b, "identity");
  });
  Json importantDays = Json::array();
  for (const Json& row : important) importantDays.push_back(row);

  return Json{{"version", 1},
              {"generated", now.toIso8601()},
              {"start", widgetDayKey(window.first)},
              {"end", widgetDayKey(widgetAddDays(window.end, -1))},
              {"events", std::move(eventsJson)},
              {"days", std::move(days)},
              {"timelines", std::move(timelines)},
              {"months", std::move(months)},
              {"holidays", std::move(holidays)},
              {"importantDays", std::move(importantDays)}};
}
