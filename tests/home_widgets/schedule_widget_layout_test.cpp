#include "home_widgets/schedule_widget_layout.h"

#include "support/local_times.h"
#include "support/text.h"
#include "widget_golden.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSet>

namespace schedule_layout_test {

using test_times::at;

ScheduleWidgetEvent record(const QString& key, const DateTime& start, const DateTime& end, bool allDay = false) {
  ScheduleWidgetEvent e;
  e.key = key;
  e.identity = key;
  e.title = key;
  e.kind = QStringLiteral("event");
  e.url = QStringLiteral("tavurion://message?type=event&id=") + key;
  e.start = start;
  e.end = end;
  e.allDay = allDay;
  e.color = 0xFF2B98F0;
  return e;
}

Json todoRow(const QString& id, int priority, bool star, const QString& date) {
  return Json{{"identity", id}, {"title", id},  {"priority", priority}, {"color", 0},
              {"star", star},   {"date", date}, {"time", ""},           {"kind", "todo"},
              {"completed", false}, {"url", ""}};
}

QStringList keysOf(const Json& list) {
  QStringList out;
  for (const Json& v : list) out.append(v.is_string() ? json::toQ(v.get<std::string>()) : json::getString(v, "event"));
  return out;
}

const Json* findEntry(const Json& list, const char* key) {
  for (const Json& v : list)
    if (v.value("event", std::string()) == key) return &v;
  return nullptr;
}

TEST(ScheduleWidgetLayout, WindowFromNow) {
  struct Case {
    const char* why;
    DateTime now;
    DateTime first, end;
    qint64 days;
  };
  const Case cases[] = {
      {"mid-March: a week before February to the 8th of May", at(2025, 3, 15, 10), at(2025, 1, 25), at(2025, 5, 8), 103},
      {"January: the previous month is December of the year before", at(2025, 1, 10), at(2024, 11, 24), at(2025, 3, 8),
       104},
      {"November: the end is the 8th of January of the next year", at(2025, 11, 20), at(2025, 9, 24), at(2026, 1, 8),
       106},
      {"late evening on the last day of a month", at(2025, 3, 31, 23, 59), at(2025, 1, 25), at(2025, 5, 8), 103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto w = ScheduleWidgetWindow::around(c.now);
    EXPECT_EQ(w.first, c.first);
    EXPECT_EQ(w.end, c.end);
    EXPECT_EQ(w.first.calendarDaysTo(w.end), c.days);
    const Json doc = buildScheduleWidgetSnapshot({}, {}, {}, c.now, {}, 1);
    EXPECT_EQ(doc["start"], widgetDayKey(c.first).toStdString());
    // "end" names the last day, the one before the exclusive end.
    EXPECT_EQ(doc["end"], widgetDayKey(c.end.addDays(-1)).toStdString());
    EXPECT_EQ(qint64(doc["days"].size()), c.days);
  }
}

// Across both clock changes of a year the window's day keys run one calendar
// day apart (under America/New_York a day of 23 or 25 hours must not repeat
// or skip a key).
TEST(ScheduleWidgetLayout, DayKeysAreConsecutiveAcrossClockChanges) {
  for (const DateTime& now : {at(2025, 3, 15, 12), at(2025, 11, 2, 1, 30), at(2025, 10, 20)}) {
    const Json doc = buildScheduleWidgetSnapshot({}, {}, {}, now, {}, 1);
    DateTime expected = ScheduleWidgetWindow::around(now).first;
    for (const auto& [key, day] : doc["days"].items()) {
      EXPECT_EQ(key, widgetDayKey(expected).toStdString());
      EXPECT_EQ(day["day"], expected.day());
      expected = expected.addDays(1);
    }
  }
  EXPECT_EQ(widgetAddDays(at(2025, 3, 9, 0), 1), at(2025, 3, 10));
  EXPECT_EQ(widgetAddDays(at(2025, 11, 2, 23, 30), 1), at(2025, 11, 3));
  EXPECT_EQ(widgetAddDays(at(2025, 1, 1), -1), at(2024, 12, 31));
}

TEST(ScheduleWidgetLayout, RecordDaysAndTime) {
  struct Case {
    const char* why;
    ScheduleWidgetEvent rec;
    const char* last;
    const char* monthLast;
    int startMinute, endMinute;
    const char* time;
  };
  const Case cases[] = {
      {"23:00 to midnight: only its start day", record("a", at(2025, 3, 7, 23), at(2025, 3, 8)), "20250307", "20250307",
       1380, 0, "23:00–3/8 00:00"},
      {"22:00 to 01:00: two days, one in month grids", record("b", at(2025, 3, 7, 22), at(2025, 3, 8, 1)), "20250308",
       "20250307", 1320, 60, "22:00–3/8 01:00"},
      {"30 hours: both days everywhere", record("c", at(2025, 3, 7, 8), at(2025, 3, 8, 14)), "20250308", "20250308",
       480, 840, "08:00–3/8 14:00"},
      {"an end earlier on the same day: the start's clock alone", record("d", at(2025, 3, 7, 9), at(2025, 3, 7, 8)),
       "20250307", "20250307", 540, 480, "09:00"},
      {"no end (end = start)", record("e", at(2025, 3, 7, 9, 5), at(2025, 3, 7, 9, 5)), "20250307", "20250307", 545,
       545, "09:05"},
      {"all-day over three days", record("f", at(2025, 3, 7), at(2025, 3, 9), true), "20250309", "20250309", 0, 0,
       "全天"},
      {"same day", record("g", at(2025, 3, 7, 9), at(2025, 3, 7, 10, 30)), "20250307", "20250307", 540, 630,
       "09:00–10:30"},
      {"to the year's last minutes: the end's month and day in two digits",
       record("h", at(2025, 3, 7, 21, 5), at(2025, 12, 31, 23, 45)), "20251231", "20251231", 1265, 1425,
       "21:05–12/31 23:45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Json j = c.rec.toJson();
    EXPECT_EQ(j["start"], "20250307");
    EXPECT_EQ(j["last"], c.last);
    EXPECT_EQ(j["monthLast"], c.monthLast);
    EXPECT_EQ(j["startMinute"], c.startMinute);
    EXPECT_EQ(j["endMinute"], c.endMinute);
    EXPECT_EQ(j["time"], c.time);
    EXPECT_TRUE(c.rec.onDay(at(2025, 3, 7, 15)));
    EXPECT_FALSE(c.rec.onDay(at(2025, 3, 6)));
  }
}

// X Monday–Wednesday, Z Wednesday–Thursday, Y Tuesday: X takes lane 0, Z
// clashes with it and opens lane 1, Y fits beside Z in lane 1.
TEST(ScheduleWidgetLayout, SpansPackLongestFirst) {
  const DateTime monday = at(2025, 3, 3);
  const QList<ScheduleWidgetEvent> recs = {record("Y", at(2025, 3, 4), at(2025, 3, 4), true),
                                           record("X", monday, at(2025, 3, 5), true),
                                           record("Z", at(2025, 3, 5), at(2025, 3, 6), true)};
  const Json spans = buildWidgetSpans(recs, monday, 7);
  EXPECT_EQ(keysOf(spans), (QStringList{"X", "Z", "Y"}));
  EXPECT_EQ(spans[0], (Json{{"event", "X"}, {"column", 0}, {"span", 3}, {"lane", 0}, {"before", false}, {"after", false}}));
  EXPECT_EQ(spans[1], (Json{{"event", "Z"}, {"column", 2}, {"span", 2}, {"lane", 1}, {"before", false}, {"after", false}}));
  EXPECT_EQ(spans[2], (Json{{"event", "Y"}, {"column", 1}, {"span", 1}, {"lane", 1}, {"before", false}, {"after", false}}));

  // A bar reaching over both ends of a row is clipped to it and marked.
  const Json clipped = buildWidgetSpans({record("L", at(2025, 2, 27), at(2025, 3, 12), true)}, monday, 7);
  EXPECT_EQ(clipped[0], (Json{{"event", "L"}, {"column", 0}, {"span", 7}, {"lane", 0}, {"before", true}, {"after", true}}));
}

// A row of more than 64 days keeps each lane's columns in several words (past
// 256 days, off the stack): bars on either side of a word's edge and across it
// still find the lowest free lane.
TEST(ScheduleWidgetLayout, SpansOfRowsWiderThanAWord) {
  const DateTime first = at(2025, 1, 1);
  const auto day = [&first](int n) { return widgetAddDays(first, n); };
  const QList<ScheduleWidgetEvent> recs = {record("D", day(71), day(71), true), record("E", day(65), day(65), true),
                                           record("C", day(63), day(63), true), record("B", day(64), day(66), true),
                                           record("A", day(60), day(70), true), record("F", day(10), day(10), true),
                                           record("G", day(257), day(259), true)};
  const Json spans = buildWidgetSpans(recs, first, 300);
  ASSERT_EQ(keysOf(spans), (QStringList{"A", "B", "G", "F", "C", "E", "D"}));
  const std::pair<const char*, int> lanes[] = {{"A", 0}, {"B", 1}, {"G", 0}, {"F", 0}, {"C", 1}, {"E", 2}, {"D", 0}};
  for (const auto& [key, lane] : lanes) {
    SCOPED_TRACE(key);
    const Json* entry = findEntry(spans, key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ((*entry)["lane"], lane);
  }
  EXPECT_EQ(*findEntry(spans, "G"),
            (Json{{"event", "G"}, {"column", 257}, {"span", 3}, {"lane", 0}, {"before", false}, {"after", false}}));
}

// A 09:00–10:00, B 09:30–11:00, C 10:00–10:30, D 12:00–13:00: A, B and C form a
// cluster of two lanes (C reuses A's lane), D a cluster of its own.
TEST(ScheduleWidgetLayout, TimelineClustersAndLanes) {
  const DateTime day = at(2025, 3, 7);
  const QList<ScheduleWidgetEvent> recs = {
      record("A", at(2025, 3, 7, 9), at(2025, 3, 7, 10)), record("B", at(2025, 3, 7, 9, 30), at(2025, 3, 7, 11)),
      record("C", at(2025, 3, 7, 10), at(2025, 3, 7, 10, 30)), record("D", at(2025, 3, 7, 12), at(2025, 3, 7, 13))};
  const Json t = buildWidgetTimeline(recs, day, 1);
  ASSERT_EQ(t["timed"].size(), 4u);
  const auto lane = [&](int i) { return std::pair{t["timed"][i]["lane"].get<int>(), t["timed"][i]["lanes"].get<int>()}; };
  EXPECT_EQ(keysOf(t["timed"]), (QStringList{"A", "B", "C", "D"}));
  EXPECT_EQ(lane(0), std::pair(0, 2));
  EXPECT_EQ(lane(1), std::pair(1, 2));
  EXPECT_EQ(lane(2), std::pair(0, 2));
  EXPECT_EQ(lane(3), std::pair(0, 1));
  EXPECT_EQ(t["startMinute"], 540);
  EXPECT_EQ(t["endMinute"], 1020);
}

TEST(ScheduleWidgetLayout, TimedEntriesOfRecordsAcrossMidnight) {
  const DateTime friday = at(2025, 3, 7);
  const DateTime monday = at(2025, 3, 3);

  // 23:00 to midnight: one entry up to 1440 that does not go on.
  {
    const Json t = buildWidgetTimeline({record("a", at(2025, 3, 7, 23), at(2025, 3, 8))}, friday, 3);
    ASSERT_EQ(t["timed"].size(), 1u);
    EXPECT_EQ(t["timed"][0]["start"], 1380);
    EXPECT_EQ(t["timed"][0]["end"], 1440);
    EXPECT_EQ(t["timed"][0]["after"], false);
    EXPECT_EQ(t["endMinute"], 1440);
  }
  // 22:00 to 01:00: on both days of a timeline, only on its first in a week's
  // header split (week-timed, not a week span).
  {
    const auto rec = record("b", at(2025, 3, 7, 22), at(2025, 3, 8, 1));
    const Json t = buildWidgetTimeline({rec}, friday, 3);
    ASSERT_EQ(t["timed"].size(), 2u);
    EXPECT_EQ(t["timed"][0], (Json{{"event", "b"}, {"day", 0}, {"start", 1320}, {"end", 1440}, {"before", false},
                                   {"after", true}, {"lane", 0}, {"lanes", 1}}));
    EXPECT_EQ(t["timed"][1], (Json{{"event", "b"}, {"day", 1}, {"start", 0}, {"end", 60}, {"before", true},
                                   {"after", false}, {"lane", 0}, {"lanes", 1}}));
    EXPECT_EQ(t["startMinute"], 0);
    const Json w = buildWidgetTimeline({rec}, monday, 7);
    EXPECT_TRUE(w["weekSpans"].empty());
    EXPECT_EQ(w["weekTimed"].size(), 2u);
    const Json row = buildWidgetSpans({rec}, monday, 7, true);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0]["span"], 1);
  }
  // 30 hours: a week span over both days, timed on each day, not week-timed.
  {
    const auto rec = record("c", at(2025, 3, 7, 8), at(2025, 3, 8, 14));
    const Json w = buildWidgetTimeline({rec}, monday, 7);
    ASSERT_EQ(w["weekSpans"].size(), 1u);
    EXPECT_EQ(w["weekSpans"][0]["column"], 4);
    EXPECT_EQ(w["weekSpans"][0]["span"], 2);
    EXPECT_TRUE(w["weekTimed"].empty());
    EXPECT_EQ(w["timed"].size(), 2u);
    EXPECT_EQ(buildWidgetSpans({rec}, monday, 7, true)[0]["span"], 2);
  }
}

TEST(ScheduleWidgetLayout, TimedEntryHeightsAndHours) {
  const DateTime day = at(2025, 3, 7);
  struct Case {
    const char* why;
    QList<ScheduleWidgetEvent> recs;
    int start, end, startMinute, endMinute;
  };
  const Case cases[] = {
      {"ten minutes are drawn as twenty", {record("a", at(2025, 3, 7, 10), at(2025, 3, 7, 10, 10))}, 600, 620, 540,
       1020},
      {"from 23:50 the entry stops at midnight", {record("a", at(2025, 3, 7, 23, 50), at(2025, 3, 8, 0, 0))}, 1430,
       1440, 540, 1440},
      {"an end before the start on the same day", {record("a", at(2025, 3, 7, 9), at(2025, 3, 7, 8))}, 540, 560, 540,
       1020},
      {"07:30 to 18:10 widens the hours", {record("a", at(2025, 3, 7, 7, 30), at(2025, 3, 7, 18, 10))}, 450, 1090,
       420, 1140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Json t = buildWidgetTimeline(c.recs, day, 1);
    ASSERT_EQ(t["timed"].size(), 1u);
    EXPECT_EQ(t["timed"][0]["start"], c.start);
    EXPECT_EQ(t["timed"][0]["end"], c.end);
    EXPECT_EQ(t["startMinute"], c.startMinute);
    EXPECT_EQ(t["endMinute"], c.endMinute);
  }
  // All-day items are bars, never timed entries; a run without timed items shows 09:00–17:00.
  const Json t = buildWidgetTimeline({record("x", day, day, true)}, day, 3);
  EXPECT_TRUE(t["timed"].empty());
  EXPECT_EQ(t["allDay"].size(), 1u);
  EXPECT_EQ(t["startMinute"], 540);
  EXPECT_EQ(t["endMinute"], 1020);
  EXPECT_FALSE(t.contains("weekSpans"));
}

TEST(ScheduleWidgetLayout, MonthGridsFollowTheWeekStart) {
  struct Case {
    const char* why;
    DateTime now;
    int weekStart;
    const char* month;
    const char* firstCell;
    size_t cells;
  };
  const Case cases[] = {
      {"February 2027 begins on a Monday: four rows", at(2027, 3, 10), 1, "202702", "20270201", 28},
      {"March 2026 begins on a Sunday, weeks from Monday: six rows", at(2026, 3, 10), 1, "202603", "20260223", 42},
      {"June 2025 begins on a Sunday, weeks from Sunday: the 1st leads", at(2025, 6, 10), 7, "202506", "20250601", 35},
      {"the previous month's grid in January is December's", at(2025, 1, 10), 1, "202412", "20241125", 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Json doc = buildScheduleWidgetSnapshot({}, {}, {}, c.now, {}, c.weekStart);
    ASSERT_EQ(doc["months"].size(), 3u);
    ASSERT_TRUE(doc["months"].contains(c.month));
    const Json& grid = doc["months"][c.month];
    EXPECT_EQ(grid["days"].size(), c.cells);
    EXPECT_EQ(grid["days"][0], c.firstCell);
    EXPECT_EQ(grid["rows"].size(), c.cells / 7);
  }
  // Week timelines start on Mondays whatever the week start.
  const Json doc = buildScheduleWidgetSnapshot({}, {}, {}, at(2025, 6, 10), {}, 7);
  for (const auto& [key, timeline] : doc["timelines"].items()) {
    if (key.rfind("7:", 0) != 0) continue;
    const QString day = json::toQ(key.substr(2));
    EXPECT_EQ(DateTime::local(day.left(4).toInt(), day.mid(4, 2).toInt(), day.right(2).toInt()).weekday(), 1) << key;
  }
  EXPECT_TRUE(doc["timelines"].contains("7:20250602"));
  EXPECT_FALSE(doc["timelines"].contains("7:20250601"));
}

TEST(ScheduleWidgetLayout, DayToDos) {
  const DateTime now = at(2025, 3, 15, 10);
  QList<Json> todos;
  for (int i = 0; i < 3; ++i) todos.append(todoRow(QString("high%1").arg(i), 3, false, "20250320"));
  for (int i = 0; i < 10; ++i) todos.append(todoRow(QString("late%1").arg(i), 0, false, "20250301"));
  todos.append(todoRow("lowToday", 1, false, "20250315"));
  todos.append(todoRow("lowLater", 0, false, "20250316"));
  todos.append(todoRow("undated", 0, false, ""));
  const Json doc = buildScheduleWidgetSnapshot({}, {}, {}, now, todos, 1);
  const Json& day = doc["days"]["20250315"];
  ASSERT_EQ(day["todos"].size(), 8u);
  EXPECT_EQ(day["todos"][0]["identity"], "high0");
  EXPECT_EQ(day["todos"][3]["identity"], "late0");
  EXPECT_EQ(day["todos"][7]["identity"], "late4");

  // A to-do shown as an item of the day is not listed again; a starred one is.
  const QList<Json> few = {todoRow("shown", 3, false, "20250315"), todoRow("starred", 0, true, "20250320"),
                           todoRow("lowToday", 1, false, "20250315")};
  auto shown = record("shown@x", at(2025, 3, 15), at(2025, 3, 15), true);
  shown.identity = "shown";
  shown.kind = "todo";
  const Json doc2 = buildScheduleWidgetSnapshot({}, {shown}, {}, now, few, 1);
  EXPECT_EQ(doc2["days"]["20250315"]["todos"].size(), 1u);
  EXPECT_EQ(doc2["days"]["20250315"]["todos"][0]["identity"], "starred");
  EXPECT_EQ(doc2["days"]["20250314"]["todos"].size(), 2u);
}

// A document is given only the to-do rows it can write: of tens of
// thousands of open to-dos a few dozen. Whatever the rows (urgent, starred,
// overdue before or inside the window, dated after it, undated) and whatever
// items of theirs the days show, the document of the writable rows is the
// document of them all, and they are few.
TEST(ScheduleWidgetLayout, TheToDoRowsItCannotWriteChangeNothing) {
  const DateTime now = at(2025, 3, 15, 10);
  const QStringList dates = {"", "20241201", "20250124", "20250125", "20250210", "20250314",
                             "20250315", "20250320", "20250506", "20250507", "20250601"};
  for (quint32 seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    QRandomGenerator rng(seed);
    const int count = 40 + int(rng.bounded(400));
    QList<Json> rows;
    std::vector<ScheduleWidgetTodoFacts> facts;
    for (int i = 0; i < count; ++i) {
      // Mostly low and unstarred, as a large list is: few rows are taken every day.
      const int priority = rng.bounded(10) == 0 ? 2 + int(rng.bounded(2)) : int(rng.bounded(2));
      const bool star = rng.bounded(12) == 0;
      const QString date = dates[int(rng.bounded(int(dates.size())))];
      rows << todoRow(QStringLiteral("t%1").arg(i), priority, star, date);
      facts.push_back({priority, star, date});
    }
    // Some days show items of the first to-dos, which their lists then leave out.
    QList<ScheduleWidgetEvent> items;
    for (int i = 0; i < 30; ++i) {
      const DateTime day = at(2025, 1, 25).addDays(int(rng.bounded(103)));
      auto item = record(QStringLiteral("t%1@%2").arg(int(rng.bounded(20))).arg(i), day, day, true);
      item.identity = item.key.section(u'@', 0, 0);
      item.kind = QStringLiteral("todo");
      items << item;
    }
    const std::vector<bool> writable = scheduleWidgetWritableTodoRows(facts, now);
    ASSERT_EQ(writable.size(), size_t(count));
    QList<Json> kept;
    for (int i = 0; i < count; ++i)
      if (writable[size_t(i)]) kept << rows[i];
    EXPECT_LE(kept.size(), (kScheduleWidgetDayTodos + kScheduleWidgetDayItems) * qsizetype(dates.size()));
    EXPECT_EQ(scheduleWidgetDocumentText({}, items, {}, now, kept, 1), scheduleWidgetDocumentText({}, items, {}, now, rows, 1));
  }
}

TEST(ScheduleWidgetLayout, RecordsOnceInOrder) {
  const DateTime now = at(2025, 3, 15, 10);
  auto first = record("k", at(2025, 3, 15, 9), at(2025, 3, 15, 10));
  auto second = first;
  second.title = "later";
  const QList<ScheduleWidgetEvent> recs = {record("t2", at(2025, 3, 15, 8), at(2025, 3, 15, 9)), first,
                                           record("all", at(2025, 3, 15), at(2025, 3, 15), true), second,
                                           record("t1", at(2025, 3, 15, 8), at(2025, 3, 15, 9))};
  const Json doc = buildScheduleWidgetSnapshot({}, recs, {}, now, {}, 1);
  ASSERT_EQ(doc["events"].size(), 4u);
  EXPECT_EQ(doc["events"]["k"]["title"], "later");
  QStringList order;
  for (const auto& [key, v] : doc["events"].items()) order.append(json::toQ(key));
  EXPECT_EQ(order, (QStringList{"all", "t1", "t2", "k"}));
  EXPECT_EQ(keysOf(doc["days"]["20250315"]["events"]), order);
}

// A day with more items than a widget shows lists its first items in display
// order (the order of the whole list) and counts the rest; the document holds
// only the shown items, and the timelines and month rows lay out only those.
TEST(ScheduleWidgetLayout, ADayShowsItsFirstItemsAndCountsTheRest) {
  const DateTime now = at(2025, 3, 15, 10);
  QList<ScheduleWidgetEvent> recs;
  for (int i = 19; i >= 0; --i) {  // given latest first
    const DateTime start = at(2025, 3, 17, 6).addMinutes(30 * i);
    recs.append(record(QString("t%1").arg(i, 2, 10, QChar(u'0')), start, start.addMinutes(45)));
  }
  for (const char* key : {"a2", "a0", "a1"}) recs.append(record(key, at(2025, 3, 17), at(2025, 3, 17), true));
  recs.append(record("bar", at(2025, 3, 16), at(2025, 3, 18), true));
  recs.append(recs[4]);  // a key given again counts once
  recs.append(record("t00", at(2025, 3, 17, 6), at(2025, 3, 17, 7)));  // and the one given last is shown

  const Json doc = buildScheduleWidgetSnapshot({}, recs, {}, now, {}, 1);
  const QStringList shown = {"bar", "a0", "a1", "a2", "t00", "t01", "t02", "t03"};
  const Json& day = doc["days"]["20250317"];
  EXPECT_EQ(keysOf(day["events"]), shown);
  EXPECT_EQ(day.value("more", -1), 16);
  EXPECT_EQ(keysOf(doc["days"]["20250316"]["events"]), QStringList{"bar"});
  EXPECT_EQ(doc["days"]["20250316"].value("more", -1), 0);
  EXPECT_EQ(doc["days"]["20250319"]["events"], Json::array());

  QStringList held;
  for (const auto& [key, v] : doc["events"].items()) held.append(json::toQ(key));
  EXPECT_EQ(held, shown);
  EXPECT_EQ(doc["events"]["t00"]["endMinute"], 7 * 60);

  const QSet<QString> allowed(shown.begin(), shown.end());
  const auto expectShown = [&](const Json& entries, const std::string& where) {
    for (const QString& key : keysOf(entries)) EXPECT_TRUE(allowed.contains(key)) << where << " " << key.toStdString();
  };
  const Json& three = doc["timelines"]["3:20250317"];
  EXPECT_EQ(keysOf(three["timed"]), (QStringList{"t00", "t01", "t02", "t03"}));
  expectShown(three["allDay"], "3-day bars");
  const Json& week = doc["timelines"]["7:20250317"];
  EXPECT_EQ(keysOf(week["weekTimed"]), (QStringList{"t00", "t01", "t02", "t03"}));
  expectShown(week["weekSpans"], "week bars");
  expectShown(week["timed"], "week");
  for (const Json& row : doc["months"]["202503"]["rows"]) expectShown(row, "month row");
  EXPECT_EQ(keysOf(doc["months"]["202503"]["rows"][3]).size(), 8);  // the week of the 17th
  EXPECT_EQ(keysOf(doc["months"]["202503"]["rows"][2]), QStringList{"bar"});
}

// The document holds what its days show: ten times the items on the same days
// give a document of the same size.
TEST(ScheduleWidgetLayout, DocumentSizeStaysAsTheStoreGrows) {
  const DateTime now = at(2025, 3, 15, 10);
  const auto documentSize = [&](int perDay) {
    QList<ScheduleWidgetEvent> recs;
    for (int d = 1; d <= 28; ++d)
      for (int i = 0; i < perDay; ++i) {
        const DateTime start = at(2025, 3, d, 8).addMinutes(20 * (i % 30));
        recs.append(record(QString("e%1-%2").arg(d, 2, 10, QChar(u'0')).arg(i, 5, 10, QChar(u'0')), start,
                           start.addMinutes(60), i % 13 == 0));
      }
    return scheduleWidgetDocumentText({}, recs, {}, now, {}, 1).size();
  };
  const size_t some = documentSize(40), many = documentSize(400);
  EXPECT_LT(double(many), 1.1 * double(some)) << some << " " << many;
  EXPECT_GT(double(many), 0.9 * double(some)) << some << " " << many;
}

TEST(ScheduleWidgetLayout, DocumentMatchesGolden) {
  const DateTime now = at(2025, 3, 5, 9, 30);
  QMap<QString, Json> dayInfo;
  dayInfo.insert("20250305", Json{{"lunar", "初六"}, {"lunarFull", "二月初六"}, {"label", "惊蛰"},
                                  {"labels", Json::array({"惊蛰"})}, {"work", ""}});
  dayInfo.insert("20250308", Json{{"lunar", "初九"}, {"lunarFull", "二月初九"}, {"label", "妇女节"},
                                  {"labels", Json::array({"妇女节 国际"})}, {"work", "休"}});
  const QList<ScheduleWidgetEvent> recs = {
      record("standup@2025-03-05T09:00:00.000", at(2025, 3, 5, 9), at(2025, 3, 5, 9, 30)),
      record("review@2025-03-05T09:15:00.000", at(2025, 3, 5, 9, 15), at(2025, 3, 5, 10)),
      record("trip@2025-03-06T00:00:00.000", at(2025, 3, 6), at(2025, 3, 8), true),
      record("night@2025-03-07T22:00:00.000", at(2025, 3, 7, 22), at(2025, 3, 8, 1))};
  const QList<Json> special = {
      Json{{"identity", "b"}, {"title", "小明12岁生日"}, {"date", "20250310"}, {"kind", "birthday"}, {"url", "u"}},
      Json{{"identity", "a"}, {"title", "结婚纪念日"}, {"date", "20250310"}, {"kind", "anniversary"}, {"url", "u"}}};
  const Json doc = buildScheduleWidgetSnapshot(dayInfo, recs, special, now, {todoRow("t", 3, false, "")}, 1);
  Json keys = Json::array();
  for (const auto& [key, v] : doc.items()) keys.push_back(key);
  Json golden = Json::object();
  golden["keys"] = keys;
  for (const char* k : {"version", "generated", "start", "end", "events", "holidays", "importantDays"})
    golden[k] = doc[k];
  golden["day"] = doc["days"]["20250305"];
  golden["timeline3"] = doc["timelines"]["3:20250305"];
  golden["timeline7"] = doc["timelines"]["7:20250303"];
  golden["month"] = doc["months"]["202503"]["rows"][1];
  expectWidgetGolden(golden, "schedule_document.json");
}

// The document is written as text straight away: it must be the very text the
// JSON library writes for the same document (no spaces, the library's escapes,
// members in the same order), titles with quotes, breaks and Chinese included.
TEST(ScheduleWidgetLayout, DocumentTextIsTheLibrarysCompactText) {
  const DateTime now = at(2025, 3, 5, 9, 30);
  QMap<QString, Json> dayInfo;
  dayInfo.insert("20250305", Json{{"lunar", "初六"}, {"lunarFull", "二月初六"}, {"label", "惊蛰"},
                                  {"labels", Json::array({"惊蛰"})}, {"work", ""}});
  // A day whose facts carry a member of the day's own name: replaced in place.
  dayInfo.insert("20250306", Json{{"events", "stale"}, {"label", " "}, {"work", "班"}});
  QList<ScheduleWidgetEvent> recs = {record("a", at(2025, 3, 5, 9), at(2025, 3, 5, 10)),
                                     record("b", at(2025, 3, 6), at(2025, 3, 8), true),
                                     record("c", at(2025, 3, 7, 22), at(2025, 3, 8, 1))};
  recs[0].title = QStringLiteral("引号 \"quoted\" \\ back\nline\ttab \u0001 ☀️");
  recs[1].title = QStringLiteral("春节 – 假期");
  const QList<Json> special = {Json{{"identity", "s"}, {"title", "生日\n"}, {"date", "20250310"}, {"kind", "birthday"}, {"url", "u"}}};
  const std::string text = scheduleWidgetDocumentText(dayInfo, recs, special, now, {todoRow("t\"", 3, true, "")}, 1);
  const auto parsed = json::parse(std::string_view(text));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(text, parsed->dump(-1, ' ', false, Json::error_handler_t::replace));
  EXPECT_EQ((*parsed)["events"]["a"]["title"], recs[0].title.toStdString());
  const Json& replaced = (*parsed)["days"]["20250306"];
  EXPECT_EQ(replaced.begin().key(), "events");
  EXPECT_EQ(replaced["events"], Json::array({"b"}));
  EXPECT_EQ(replaced["key"], "20250306");
  EXPECT_EQ(replaced["todos"], Json::array({todoRow("t\"", 3, true, "")}));
}

// Made in parts, the document is the same text, its parts cut between values
// (each a few hundred kilobytes), given as often as asked; a sink that says
// stop gets no further part. Keys that are not plain ASCII order as whole.
TEST(ScheduleWidgetLayout, DocumentInPartsIsTheSameText) {
  const DateTime now = at(2025, 3, 5, 9, 30);
  QList<ScheduleWidgetEvent> recs;
  for (int i = 0; i < 3000; ++i) {
    const DateTime start = at(2025, 1, 25 + i % 100, 6 + i % 15, (i * 7) % 60);  // over the whole window
    recs.append(record(QStringLiteral("日程-%1").arg(i % 7 == 0 ? i : 3000 - i), start, start.addMinutes(30 + i % 90),
                       i % 11 == 0));
  }
  recs.append(record("日程-5", at(2025, 3, 1, 8), at(2025, 3, 1, 9)));  // a key given twice: the last one wins
  const QList<Json> todos = {todoRow("t", 3, true, "")};
  const std::string whole = scheduleWidgetDocumentText({}, recs, {}, now, todos, 1);
  const JsonTextParts parts =
      scheduleWidgetDocumentParts({}, recs.size(), [&recs](qsizetype i) { return recs[i]; }, {}, now, todos, 1);
  for (int run = 0; run < 2; ++run) {
    std::string joined;
    int count = 0;
    parts([&](std::string_view part) {
      EXPECT_LE(part.size(), 512u * 1024) << run;
      joined.append(part);
      ++count;
      return true;
    });
    EXPECT_EQ(joined, whole) << run;
    EXPECT_GT(count, 1) << run;
  }
  int asked = 0;
  parts([&](std::string_view) { return ++asked < 2; });
  EXPECT_EQ(asked, 2);
}

}  // namespace schedule_layout_test
