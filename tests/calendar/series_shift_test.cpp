// Moving a whole series by one of its occurrences gives the same occurrences
// whichever road moves it (dragging an event or a to-do, the event editor, the
// to-do editor), also when the move crosses a clock change of the device zone.
// Run under the default zone, America/New_York and Europe/Berlin.

#include "entry_editor/create_event_widget_state.h"
#include "calendar/entry_store_fixture.h"
#include "todo/create_todo_widget_state.h"
#include "time/time_zone_helper.h"

#include <gtest/gtest.h>

namespace series_shift_test {

using namespace entry_store_test;

// The days of a year on which the device zone's clock changes (none in a
// zone without daylight saving time).
QList<DateTime> clockChangeDays(int year) {
  QList<DateTime> out;
  for (DateTime day = DateTime::local(year, 1, 2); day.year() == year; day = day.addDays(1)) {
    const qint64 elapsed = day.withTime(12).microsecondsSinceEpoch() - day.addDays(-1).withTime(12).microsecondsSinceEpoch();
    if (elapsed != 86'400'000'000LL) out << day;
  }
  return out;
}

// One move of a daily 09:00–10:00 series starting on `seriesStart`: its
// occurrence on `occurrenceDay` goes to `newStart` (an hour long), for the
// whole series. `zone`: the series' own zone (empty: the floating clock).
struct SeriesMove {
  DateTime seriesStart;
  DateTime occurrenceDay;
  DateTime newStart;
  QString zone;
};

// Start and end of the first `count` occurrences, as "yyyy-MM-ddThh:mm–hh:mm".
QStringList occurrencesOf(const CalendarItem& series, int count = 12) {
  QStringList out;
  if (!series.start) return out;
  QList<DateTime> starts{*series.start};
  starts << series.generateOccurrencesSafely(series.start->addDays(count), *series.start);
  for (const DateTime& s : starts.mid(0, count)) {
    const auto end = series.endForOccurrence(s);
    out << s.toIso8601().left(16) + QStringLiteral("–") + (end ? end->toIso8601().mid(11, 5) : QStringLiteral("?"));
  }
  return out;
}

struct SeriesWorld : DateChangeWorld {
  SeriesWorld() { scopeAnswer = QStringLiteral("all"); }

  void addDailyEvent(const SeriesMove& m) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = "s";
    e->title = "晨会";
    e->categoryId = "default_category_work";
    e->start = m.seriesStart;
    e->end = m.seriesStart.addHours(1);
    if (!m.zone.isEmpty()) e->startTimezone = e->endTimezone = m.zone;
    e->recurrence = dcDaily();
    events().addEvent(e);
    flush();
  }
  void addDailyTodo(const SeriesMove& m) {
    TodoItemFields f;
    f.id = "s";
    f.title = "浇花";
    f.start = m.seriesStart;
    f.end = m.seriesStart.addHours(1);
    if (!m.zone.isEmpty()) f.startTimezone = f.endTimezone = m.zone;
    f.listId = "inbox";
    f.recurrence = dcDaily();
    std::optional<QString> error;
    todos().addTodo(TodoItem(f), [&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error.value_or("<none>"), QString());
  }
  QString localZone() { return engine->get<TimeZoneHelper>().getLocalTimezone(); }
  EventPtr eventOccurrence(const SeriesMove& m) {
    const EventPtr master = events().storedEvent("s");
    return master ? events().getEvent(master->getEventInstanceId(m.occurrenceDay)) : nullptr;
  }
  TodoPtr todoOccurrence(const SeriesMove& m) {
    return todos().getTodoById(QStringLiteral("s__") + m.occurrenceDay.toIso8601().left(10));
  }
  QStringList storedEventOccurrences() {
    flush();
    const auto rows = eventRows();
    return rows.contains("s") ? occurrencesOf(rows["s"]) : QStringList{};
  }
  QStringList storedTodoOccurrences() {
    const auto rows = todoRows();
    return rows.contains("s") ? occurrencesOf(rows["s"]) : QStringList{};
  }
  std::function<void(std::function<void(std::optional<SeriesScope>)>)> wholeSeries() {
    return [](std::function<void(std::optional<SeriesScope>)> answer) { answer(SeriesScope::all); };
  }
};

// Waits for a road's answer, which must be "saved".
void expectSaved(const std::function<void(std::function<void(bool)>)>& road) {
  std::optional<bool> saved;
  road([&](bool ok) { saved = ok; });
  EXPECT_TRUE(waitUntil([&] { return saved.has_value(); }));
  EXPECT_EQ(saved, true);
}

// An editor opened on the occurrence, its start and end set to the move's, saved.
template <class Form>
void saveAtNewStart(Form& form, const SeriesMove& m) {
  form._startTime = m.newStart;
  form._endTime = m.newStart.addHours(1);
  expectSaved([&](std::function<void(bool)> done) { form.onSave(true, std::move(done)); });
}

QStringList byEventDrag(const SeriesMove& m) {
  SeriesWorld w;
  w.addDailyEvent(m);
  const EventPtr occurrence = w.eventOccurrence(m);
  EXPECT_TRUE(occurrence);
  if (!occurrence) return {};
  expectSaved([&](std::function<void(bool)> done) {
    w.events().handleRecurrenceEventMove(occurrence, m.newStart, m.newStart.addHours(1), w.wholeSeries(), done);
  });
  return w.storedEventOccurrences();
}

QStringList byEventEditor(const SeriesMove& m) {
  SeriesWorld w;
  w.addDailyEvent(m);
  CreateEventWidgetState::Inputs in;
  in.eventManager = &w.events();
  in.event = w.eventOccurrence(m);
  EXPECT_TRUE(in.event);
  if (!in.event) return {};
  CreateEventWidgetState::Hooks hooks;
  hooks.askScope = w.wholeSeries();
  CreateEventWidgetState form(*w.engine, in, hooks);
  saveAtNewStart(form, m);
  return w.storedEventOccurrences();
}

QStringList byTodoDrag(const SeriesMove& m) {
  SeriesWorld w;
  w.addDailyTodo(m);
  const TodoPtr occurrence = w.todoOccurrence(m);
  EXPECT_TRUE(occurrence);
  if (!occurrence) return {};
  expectSaved([&](std::function<void(bool)> done) {
    EntryDateChange::setTodoTimes(
        w.context(EventConverter::toEvent(*w.engine, *occurrence)),
        [&](Event& shown) {
          shown.start = m.newStart;
          shown.end = m.newStart.addHours(1);
        },
        done);
  });
  return w.storedTodoOccurrences();
}

QStringList byTodoEditor(const SeriesMove& m) {
  SeriesWorld w;
  w.addDailyTodo(m);
  CreateTodoWidgetState::Inputs in;
  in.todoManager = &w.todos();
  in.initTodo = w.todoOccurrence(m);
  EXPECT_TRUE(in.initTodo);
  if (!in.initTodo) return {};
  CreateTodoWidgetState::Hooks hooks;
  hooks.askScope = w.wholeSeries();
  CreateTodoWidgetState form(*w.engine, in, hooks);
  saveAtNewStart(form, m);
  return w.storedTodoOccurrences();
}

// What every road must give: the series `dayShift` days and one hour later,
// every occurrence at 10:00–11:00 on the wall clock.
QStringList expectedAfter(const SeriesMove& m, int dayShift, int count = 12) {
  QStringList out;
  for (int i = 0; i < count; ++i) {
    const DateTime d = m.seriesStart.addDays(dayShift + i);
    out << d.withTime(10).toIso8601().left(16) + QStringLiteral("–11:00");
  }
  return out;
}

void expectAllRoadsAgree(const SeriesMove& m, int dayShift, const std::string& what) {
  const QStringList expected = expectedAfter(m, dayShift);
  EXPECT_EQ(byEventDrag(m), expected) << what << ": dragging the event";
  EXPECT_EQ(byEventEditor(m), expected) << what << ": the event editor";
  EXPECT_EQ(byTodoDrag(m), expected) << what << ": dragging the to-do";
  EXPECT_EQ(byTodoEditor(m), expected) << what << ": the to-do editor";
}

// The device zone's changes of 2026 (a zone without them: two ordinary days,
// where every road must agree just the same).
QList<DateTime> changeDaysOrOrdinary() {
  QList<DateTime> days = clockChangeDays(2026);
  if (days.isEmpty()) days = {DateTime::local(2026, 3, 29), DateTime::local(2026, 10, 25)};
  return days;
}

}  // namespace series_shift_test

using namespace series_shift_test;

// The series starts before the change; its occurrence the day after the
// change moves from 09:00 to 10:00. The hour is an hour on the wall clock on
// both sides of the change, for every occurrence.
TEST(SeriesShiftClockChange, AnHourLaterAfterTheChangeMovesEveryOccurrenceAnHour) {
  for (const DateTime& change : changeDaysOrOrdinary()) {
    const SeriesMove m{change.addDays(-4).withTime(9), change.addDays(1), change.addDays(1).withTime(10)};
    expectAllRoadsAgree(m, 0, change.toIso8601().left(10).toStdString());
  }
}

// The occurrence on the day before the change moves across it to the next
// day, an hour later: a day and an hour on the wall clock (23 or 25 elapsed
// hours), so the whole series starts a day later at 10:00, not at 09:00 or 11:00.
TEST(SeriesShiftClockChange, ADayAndAnHourAcrossTheChange) {
  for (const DateTime& change : changeDaysOrOrdinary()) {
    const SeriesMove m{change.addDays(-4).withTime(9), change.addDays(-1), change.withTime(10)};
    expectAllRoadsAgree(m, 1, change.toIso8601().left(10).toStdString());
  }
}

// Under a zone with daylight saving time the table above must have found
// both changes of the year.
TEST(SeriesShiftClockChange, TheDeviceZonesChangesAreFound) {
  const QList<DateTime> days = clockChangeDays(2026);
  const QByteArray tz = qgetenv("TZ");
  if (tz == "Europe/Berlin")
    EXPECT_EQ(days, (QList<DateTime>{DateTime::local(2026, 3, 29), DateTime::local(2026, 10, 25)}));
  else if (tz == "America/New_York")
    EXPECT_EQ(days, (QList<DateTime>{DateTime::local(2026, 3, 8), DateTime::local(2026, 11, 1)}));
  else
    EXPECT_TRUE(days.size() == 0 || days.size() == 2) << days.size();
}

// The series in its own zone (the device's): the wall clock that steps is
// that zone's. Every road gives the occurrences of the series written
// directly at its new place.
TEST(SeriesShiftClockChange, ASeriesInItsOwnZoneMovesOnThatZonesClock) {
  const QString zone = SeriesWorld().localZone();
  ASSERT_FALSE(zone.isEmpty());
  for (const DateTime& change : changeDaysOrOrdinary()) {
    for (const auto& [m, dayShift] : {std::pair{SeriesMove{change.addDays(-4).withTime(9), change.addDays(1),
                                                             change.addDays(1).withTime(10), zone},
                                                  0},
                                        std::pair{SeriesMove{change.addDays(-4).withTime(9), change.addDays(-1),
                                                             change.withTime(10), zone},
                                                  1}}) {
      CalendarEvent placed;
      placed.start = m.seriesStart.addDays(dayShift).withTime(10);
      placed.end = placed.start->addHours(1);
      placed.startTimezone = placed.endTimezone = zone;
      placed.recurrence = dcDaily();
      const QStringList expected = occurrencesOf(placed);
      ASSERT_EQ(expected.size(), 12);
      const std::string what = change.toIso8601().left(10).toStdString() + " in " + zone.toStdString();
      EXPECT_EQ(byEventDrag(m), expected) << what << ": dragging the event";
      EXPECT_EQ(byEventEditor(m), expected) << what << ": the event editor";
      EXPECT_EQ(byTodoDrag(m), expected) << what << ": dragging the to-do";
      EXPECT_EQ(byTodoEditor(m), expected) << what << ": the to-do editor";
    }
  }
}
