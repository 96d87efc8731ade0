// "设置日期…" of the entry menu against a real events.db and todos.db: plain
// moves, the three scopes of a series, clearing a to-do's date, notes and
// records, and days next to a clock change (the *ClockChange* tests also run
// with Europe/Berlin and America/New_York as the device zone).

#include "calendar/entry_store_fixture.h"
#include "utils/sqlite_database.h"

#include <gtest/gtest.h>

using namespace entry_store_test;

namespace {

// ---- plain entries ----

TEST(EntryDateChange, PlainEntriesKeepTheirTimesAndLengthInDays) {
  const struct {
    const char* name;
    DateTime start;
    std::optional<DateTime> end;
    bool allDay;
    DateTime day;
    DateTime newStart;
    std::optional<DateTime> newEnd;
  } cases[] = {
      {"timed", dcAt(2026, 3, 4, 14), dcAt(2026, 3, 4, 15, 30), false, dcAt(2026, 3, 12), dcAt(2026, 3, 12, 14),
       dcAt(2026, 3, 12, 15, 30)},
      {"no end", dcAt(2026, 3, 4, 14), std::nullopt, false, dcAt(2026, 3, 2), dcAt(2026, 3, 2, 14), std::nullopt},
      // Three days over the spring clock changes of New York and Berlin.
      {"all-day trip", dcAt(2026, 3, 6), dcAt(2026, 3, 9), true, dcAt(2026, 3, 27), dcAt(2026, 3, 27), dcAt(2026, 3, 30)},
      {"overnight", dcAt(2026, 3, 7, 22), dcAt(2026, 3, 8, 6), false, dcAt(2026, 3, 28, 0), dcAt(2026, 3, 28, 22),
       dcAt(2026, 3, 29, 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DateChangeWorld w;
    w.addEvent("plain", c.start, c.end, c.allDay);
    w.moveTo(w.eventEntry("plain"), c.day);
    const auto rows = w.eventRows();
    ASSERT_EQ(rows.size(), 1);
    const CalendarEvent& e = rows["plain"];
    EXPECT_EQ(e.start->toIso8601(), c.newStart.toIso8601());
    if (c.newEnd) {
      ASSERT_TRUE(e.end.has_value());
      EXPECT_EQ(e.end->toIso8601(), c.newEnd->toIso8601());
    } else {
      // Without an end the store keeps the entry at its start.
      EXPECT_TRUE(!e.end || e.end == e.start);
    }
    EXPECT_EQ(w.changedCount, 1);
    EXPECT_TRUE(w.asked.isEmpty());
  }
}

// ---- series of events ----

TEST(EntryDateChange, SingleOccurrenceBecomesANewEventBesideOneExclusion) {
  DateChangeWorld w;
  w.addEvent("daily", dcAt(2026, 3, 2, 8), dcAt(2026, 3, 2, 8, 30), false, dcDaily());
  w.scopeAnswer = "single";
  w.moveTo(w.eventEntry("daily", dcAt(2026, 3, 5)), dcAt(2026, 3, 20));
  EXPECT_EQ(w.asked, QStringList{"编辑日程"});
  auto rows = w.eventRows();
  ASSERT_EQ(rows.size(), 2);
  const CalendarEvent master = rows["daily"];
  ASSERT_EQ(master.exDates.value_or(QList<DateTime>{}).size(), 1);
  EXPECT_EQ(master.exDates->first().toIso8601(), dcAt(2026, 3, 5, 8).toIso8601());
  const CalendarEvent moved = othersThan(rows, "daily").first();
  EXPECT_FALSE(moved.id.contains("__"));
  EXPECT_FALSE(moved.recurrence.has_value());
  EXPECT_EQ(moved.start->toIso8601(), dcAt(2026, 3, 20, 8).toIso8601());
  EXPECT_EQ(moved.end->toIso8601(), dcAt(2026, 3, 20, 8, 30).toIso8601());
  EXPECT_EQ(moved.title, master.title);

  // The same day once more (from the day's entry of the re-added occurrence
  // id): the master keeps one exclusion.
  Event again = w.eventEntry("daily", dcAt(2026, 3, 6));
  again.id = "daily__2026-03-05";
  again.start = dcAt(2026, 3, 5, 8);
  w.moveTo(again, dcAt(2026, 3, 21));
  rows = w.eventRows();
  EXPECT_EQ(rows["daily"].exDates->size(), 1);
  EXPECT_EQ(rows.size(), 3);
}

TEST(EntryDateChange, CancelledScopeChangesNothing) {
  DateChangeWorld w;
  w.addEvent("daily", dcAt(2026, 3, 2, 8), dcAt(2026, 3, 2, 9), false, dcDaily());
  const auto before = w.eventRows();
  w.scopeAnswer.reset();
  w.moveTo(w.eventEntry("daily", dcAt(2026, 3, 5)), dcAt(2026, 3, 20));
  EXPECT_EQ(w.eventRows(), before);
  EXPECT_EQ(w.changedCount, 0);
}

TEST(EntryDateChange, FutureFromTheFirstEntryMovesTheWholeSeries) {
  DateChangeWorld w;
  w.addEvent("daily", dcAt(2026, 3, 2, 8), dcAt(2026, 3, 2, 9), false, dcDaily());
  w.scopeAnswer = "future";
  w.moveTo(w.eventEntry("daily"), dcAt(2026, 3, 4));
  const auto rows = w.eventRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows["daily"].start->toIso8601(), dcAt(2026, 3, 4, 8).toIso8601());
  EXPECT_FALSE(rows["daily"].recurrence->until().has_value());
}

// The old part ends on the calendar day before the cut, and the new part
// starts at the series' clock time, also when the cut or the new day is a
// clock-change day of the device zone.
TEST(EntryDateChange, FutureSplitsOnCalendarDaysAroundAClockChange) {
  const struct {
    DateTime occurrence, day;
  } cases[] = {
      {dcAt(2026, 3, 8), dcAt(2026, 3, 10)},    // New York springs forward on the cut
      {dcAt(2026, 3, 27), dcAt(2026, 3, 29)},   // Berlin springs forward on the new day
      {dcAt(2026, 10, 25), dcAt(2026, 10, 26)}, // Berlin falls back on the cut
      {dcAt(2026, 10, 30), dcAt(2026, 11, 1)},  // New York falls back on the new day
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.occurrence.toIso8601().toStdString());
    DateChangeWorld w;
    w.addEvent("daily", c.occurrence.addDays(-4).withTime(0, 30), c.occurrence.addDays(-4).withTime(1, 30), false,
               dcDaily());
    w.scopeAnswer = "future";
    w.moveTo(w.eventEntry("daily", c.occurrence), c.day);
    const auto rows = w.eventRows();
    ASSERT_EQ(rows.size(), 2);
    const auto until = rows["daily"].recurrence->until();
    ASSERT_TRUE(until.has_value());
    EXPECT_TRUE(until->isSameDate(c.occurrence.addDays(-1))) << until->toIso8601().toStdString();
    const CalendarEvent next = othersThan(rows, "daily").first();
    EXPECT_EQ(next.start->toIso8601(), c.day.withTime(0, 30).toIso8601());
    EXPECT_EQ(next.end->toIso8601(), c.day.withTime(1, 30).toIso8601());
    ASSERT_TRUE(next.recurrence.has_value());
    EXPECT_EQ(next.recurrence->frequency(), FrequencyType::daily);
    // Both parts together show every day once: the old one up to the day
    // before the cut, the new one from the new day on.
    const auto items = w.events().getAllItemsInRange(c.occurrence.addDays(-1), c.day.addDays(1).withTime(23, 59));
    QStringList days;
    for (const auto& item : items) days << item->start->toIso8601().left(10);
    EXPECT_TRUE(days.contains(c.occurrence.addDays(-1).toIso8601().left(10)));
    EXPECT_FALSE(days.contains(c.occurrence.toIso8601().left(10)) && c.occurrence.calendarDaysTo(c.day) > 0);
    EXPECT_TRUE(days.contains(c.day.toIso8601().left(10)));
  }
}

TEST(EntryDateChange, AllMovesTheSeriesAndItsExclusionsByCalendarDaysAcrossClockChanges) {
  DateChangeWorld w;
  auto master = w.addEvent("daily", dcAt(2026, 3, 1, 9), dcAt(2026, 3, 1, 10), false, dcDaily());
  master->exDates = QList<DateTime>{dcAt(2026, 3, 10, 9)};
  w.events().updateEvent(std::make_shared<CalendarEvent>(*master));
  w.scopeAnswer = "all";
  // 28 days on, over both spring clock changes.
  w.moveTo(w.eventEntry("daily", dcAt(2026, 3, 3)), dcAt(2026, 3, 31));
  const auto rows = w.eventRows();
  ASSERT_EQ(rows.size(), 1);
  const CalendarEvent& m = rows["daily"];
  EXPECT_EQ(m.start->toIso8601(), dcAt(2026, 3, 29, 9).toIso8601());
  EXPECT_EQ(m.end->toIso8601(), dcAt(2026, 3, 29, 10).toIso8601());
  ASSERT_EQ(m.exDates->size(), 1);
  EXPECT_EQ(m.exDates->first().toIso8601(), dcAt(2026, 4, 7, 9).toIso8601());
}

// ---- one write for the new part and the series ----

TEST(EntryDateChange, NewPartAndExclusionLandTogetherOrNotAtAll) {
  DateChangeWorld w;
  w.addEvent("daily", dcAt(2026, 3, 2, 8), dcAt(2026, 3, 2, 9), false, dcDaily());
  // Every change of the series' row fails from now on.
  {
    QString error;
    auto db = SqliteDatabase::open(w.engine->get<EventDatabase>().path(), &error);
    ASSERT_TRUE(db) << error.toStdString();
    ASSERT_TRUE(db->exec("CREATE TRIGGER refuse_daily BEFORE UPDATE ON events WHEN OLD.id = 'daily' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  }
  w.scopeAnswer = "single";
  w.moveTo(w.eventEntry("daily", dcAt(2026, 3, 5)), dcAt(2026, 3, 20));
  ASSERT_TRUE(waitUntil([&] { return w.events().eventCount() == 1 && !w.events().storedEvent("daily")->exDates; }));
  const auto rows = w.eventRows();
  EXPECT_EQ(rows.keys(), QStringList{"daily"});
  EXPECT_FALSE(rows["daily"].exDates.has_value());
  EXPECT_EQ(w.changedCount, 0);
}

// ---- to-dos ----

TEST(EntryDateChange, TodoSplitPartsGetFreshIdsNotOccurrenceIds) {
  for (const char* scope : {"single", "future"}) {
    SCOPED_TRACE(scope);
    DateChangeWorld w;
    w.addTodo("water", dcAt(2026, 3, 2, 18), dcDaily());
    w.scopeAnswer = QString::fromLatin1(scope);
    w.moveTo(w.todoEntry("water__2026-03-05"), dcAt(2026, 3, 9));
    EXPECT_EQ(w.asked, QStringList{"编辑待办"});
    const auto rows = w.todoRows();
    ASSERT_EQ(rows.size(), 2);
    TodoItem added;
    for (const auto& t : rows)
      if (t.id != "water") added = t;
    EXPECT_FALSE(added.id.contains("__")) << added.id.toStdString();
    EXPECT_EQ(added.start->toIso8601(), dcAt(2026, 3, 9, 18).toIso8601());
    EXPECT_EQ(added.end->toIso8601(), dcAt(2026, 3, 9, 19).toIso8601());
    EXPECT_EQ(added.tagIds, QStringList{"home"});
    EXPECT_EQ(added.priority, TodoPriority::high);
    const TodoItem& master = rows["water"];
    if (QLatin1String(scope) == QLatin1String("single")) {
      EXPECT_FALSE(added.recurrence.has_value());
      ASSERT_EQ(master.exDates.value_or(QList<DateTime>{}).size(), 1);
      EXPECT_TRUE(master.exDates->first().isSameDate(dcAt(2026, 3, 5)));
    } else {
      ASSERT_TRUE(added.recurrence.has_value());
      ASSERT_TRUE(master.recurrence->until().has_value());
      EXPECT_TRUE(master.recurrence->until()->isSameDate(dcAt(2026, 3, 4)));
    }
    // The new part is a to-do of its own, not read as an occurrence of the master.
    EXPECT_EQ(w.todos().getTodoById(added.id)->id, added.id);
    EXPECT_FALSE(w.todos().getTodoById(added.id)->isSeriesInstance());
  }
}

TEST(EntryDateChange, AllMovesATodoSeriesWithItsProgress) {
  DateChangeWorld w;
  w.addTodo("water", dcAt(2026, 3, 2, 18), dcDaily());
  TodoItem m = *w.todos().getTodoById("water");
  m.repeatOffsetDate = dcAt(2026, 3, 3, 18);
  std::optional<QString> error;
  w.todos().updateTodo(m, [&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  w.scopeAnswer = "all";
  w.moveTo(w.todoEntry("water__2026-03-05"), dcAt(2026, 3, 30));
  const auto rows = w.todoRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows["water"].start->toIso8601(), dcAt(2026, 3, 27, 18).toIso8601());
  EXPECT_EQ(rows["water"].repeatOffsetDate->toIso8601(), dcAt(2026, 3, 28, 18).toIso8601());
}

TEST(EntryDateChange, ClearingTheDateOfAnOccurrenceAsksTheScope) {
  {
    DateChangeWorld w;
    w.addTodo("water", dcAt(2026, 3, 2, 18), dcDaily());
    w.scopeAnswer = "single";
    w.clearDate(w.todoEntry("water__2026-03-05"));
    EXPECT_EQ(w.asked, QStringList{"编辑待办"});
    const auto rows = w.todoRows();
    ASSERT_EQ(rows.size(), 2);
    // The series keeps its schedule and rule, without that day.
    EXPECT_TRUE(rows["water"].recurrence.has_value());
    EXPECT_TRUE(rows["water"].start.has_value());
    EXPECT_EQ(rows["water"].exDates.value_or(QList<DateTime>{}).size(), 1);
    for (const auto& t : rows)
      if (t.id != "water") {
        EXPECT_FALSE(t.start.has_value());
        EXPECT_FALSE(t.recurrence.has_value());
        EXPECT_FALSE(t.id.contains("__"));
      }
  }
  {
    DateChangeWorld w;
    w.addTodo("water", dcAt(2026, 3, 2, 18), dcDaily());
    w.scopeAnswer = "all";
    w.clearDate(w.todoEntry("water__2026-03-05"));
    const auto rows = w.todoRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows["water"].start.has_value());
    EXPECT_FALSE(rows["water"].recurrence.has_value());
  }
  {
    DateChangeWorld w;
    w.addTodo("water", dcAt(2026, 3, 2, 18), dcDaily());
    w.scopeAnswer.reset();
    w.clearDate(w.todoEntry("water__2026-03-05"));
    EXPECT_TRUE(w.todoRows()["water"].recurrence.has_value());
    EXPECT_EQ(w.changedCount, 0);
  }
}

// ---- notes and records ----

TEST(EntryDateChange, NotesAndRecordsTakeTheNewDayThroughTheirFeatures) {
  DateChangeWorld w;
  auto& entries = w.engine->get<CalendarVirtualEntries>();
  QStringList calls;
  entries.noteExists = [](qint64 id) { return id == 7; };
  entries.recordExists = [](qint64 id) { return id == 9; };
  entries.setNoteDate = [&](qint64 id, const DateTime& day, CalendarVirtualEntries::Done done) {
    calls << QStringLiteral("note %1 %2").arg(id).arg(day.toIso8601());
    done(true);
  };
  entries.setRecordDate = [&](qint64 id, const DateTime& day, CalendarVirtualEntries::Done done) {
    calls << QStringLiteral("record %1 %2").arg(id).arg(day.toIso8601());
    done(true);
  };
  auto entry = [](const QString& id, const QString& category) {
    Event e;
    e.id = id;
    e.title = "读书笔记";
    e.start = dcAt(2026, 3, 3, 21, 15);
    e.categoryId = category;
    return e;
  };
  w.moveTo(entry("note_7", "default_category_note"), dcAt(2026, 3, 6));
  w.moveTo(entry("record_9", "default_category_record"), dcAt(2026, 3, 7));
  w.moveTo(entry("note_8", "default_category_note"), dcAt(2026, 3, 6));
  w.moveTo(entry("record_1", "default_category_record"), dcAt(2026, 3, 6));
  EXPECT_EQ(calls, (QStringList{"note 7 2026-03-06T00:00:00.000", "record 9 2026-03-07T00:00:00.000"}));
  EXPECT_EQ(w.toasts, (QStringList{"找不到便签", "找不到追踪记录"}));
  EXPECT_EQ(w.changedCount, 2);
}

}  // namespace
