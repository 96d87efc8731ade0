// The range query looks only at the stored events near its range: over a
// year of months it must answer exactly what looking at every stored event
// answers, also after the store changed.

#include "calendar/event/calendar_item_source.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_fakes.h"
#include "engine/engine.h"
#include "support/few_cores.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <array>

#include <stdexcept>

namespace {

DateTime on(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

const QList<std::optional<QString>> kIndexZones = {std::nullopt, QString("Pacific/Kiritimati"), QString("Pacific/Pago_Pago"),
                                              QString("America/New_York"), QString("Asia/Shanghai")};

// One random stored event of the kinds a large calendar holds: timed and
// all-day, zoned and UTC, short and spanning weeks, series with counts,
// end dates and excluded days, and the separate events that replace an
// excluded occurrence.
QList<EventPtr> randomEvents(QRandomGenerator& rng, const QString& id) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->title = id;
  e->categoryId = rng.bounded(15) == 0 ? QString("hidden_cal") : QString("default_category_work");
  // Mostly 2025, some just outside it so months at the year's ends see them.
  const DateTime day = on(2024, 12, 1).addDays(int(rng.bounded(400)));
  // One draw a statement: a call's arguments are evaluated in the compiler's order.
  // (The minute first: the recorded answers below were made with that order.)
  const int minute = 15 * int(rng.bounded(4));
  const DateTime start = day.withTime(int(rng.bounded(24)), minute);
  switch (rng.bounded(6)) {
    case 0:  // all-day, one to five days
      e->allDay = true;
      e->start = day;
      e->end = day.addDays(int(rng.bounded(5)));
      break;
    case 1:  // long: one to six weeks
      e->start = start;
      e->end = start.addDays(7 + int(rng.bounded(35)));
      break;
    case 2:  // a UTC value
      e->start = start.toUtc();
      e->end = e->start->addMinutes(30 + int(rng.bounded(600)));
      break;
    case 3:  // no end
      e->start = start;
      break;
    default:
      e->start = start;
      e->end = start.addMinutes(15 + int(rng.bounded(3 * 24 * 60)));
      break;
  }
  if (!e->allDay && e->start->kind() == DateTimeKind::local) {
    e->startTimezone = kIndexZones[int(rng.bounded(kIndexZones.size()))];
    e->endTimezone = e->startTimezone;
    // Another end zone, with an end late enough that it stays after the start.
    if (e->end && rng.bounded(4) == 0) {
      e->endTimezone = kIndexZones[int(rng.bounded(kIndexZones.size()))];
      if (e->end->isBefore(e->start->addDays(2))) e->end = e->start->addDays(2);
    }
  }
  QList<EventPtr> out{e};
  if (rng.bounded(5) == 0) {
    const FrequencyType f = QList<FrequencyType>{FrequencyType::daily, FrequencyType::weekly, FrequencyType::monthly,
                                                 FrequencyType::yearly}[int(rng.bounded(4))];
    EventRecurrence::Options o;
    o.interval = 1 + int(rng.bounded(3));
    if (rng.bounded(3) == 0) o.count = 2 + int(rng.bounded(40));
    else if (rng.bounded(2) == 0) o.until = day.addDays(20 + int(rng.bounded(200)));
    e->recurrence = EventRecurrence(f, o);
    if (rng.bounded(2) == 0) {
      // An excluded occurrence and the separate event that took its place.
      const DateTime excluded = e->start->addDays(f == FrequencyType::daily ? 2 * o.interval : 7 * o.interval);
      e->exDates = QList<DateTime>{excluded};
      auto replacement = std::make_shared<CalendarEvent>(*e);
      replacement->id = id + "-moved";
      replacement->recurrence.reset();
      replacement->exDates.reset();
      replacement->start = excluded.addHours(2);
      replacement->end = replacement->start->addHours(1);
      out << replacement;
    }
  } else if (rng.bounded(40) == 0) {
    // An occurrence id carrying a rule is never expanded.
    e->id = id + "__2025-06-01";
    e->recurrence = EventRecurrence(FrequencyType::weekly);
  }
  return out;
}

QStringList describe(const ItemList& items) {
  QStringList out;
  for (const auto& i : items)
    out << i->id + u'@' + i->start->toIso8601() + u'/' + (i->end ? i->end->toIso8601() : QString("-"));
  return out;
}

// Every occurrence of the stored events in a window far wider than the
// months asked of it: each event alone in a preview manager.
ItemList everyOccurrence(Engine& engine, const QList<EventPtr>& stored) {
  ItemList every;
  for (const EventPtr& event : stored) {
    EventManager alone(engine, {.isTemp = true});
    alone.setEventList({event});
    every << alone.computeEventsInRange(on(2024, 9, 1), on(2026, 5, 1, 12));
  }
  return every;
}

// The day a value's clock shows, as a count of days. An item whose clocks show
// days more than two days before a month or after it cannot overlap it, in any
// zone (no two zones' clocks are more than 26 hours apart).
qint64 clockDay(const DateTime& value) { return QDate(value.year(), value.month(), value.day()).toJulianDay(); }
bool farFrom(const DateTime& start, const DateTime& end, const DateTime& first, const DateTime& last) {
  return clockDay(start) > clockDay(last) + 2 || clockDay(end) < clockDay(first) - 2;
}

// What looking at every stored event answers for a month: those of its
// occurrences (everyOccurrence) that overlap the month, in the result order.
// (Those far from the month are not tested against it.)
QStringList bruteForceMonth(const ItemList& every, const DateTime& first, const DateTime& last) {
  const DateTime monthEnd = DateTime::local(last.year(), last.month(), last.day(), 23, 59, 59, 999);
  ItemList all;
  for (const ItemPtr& item : every) {
    if (farFrom(*item->start, item->end.value_or(*item->start), first, last)) continue;
    OverlapZones zones;
    if (!item->allDay)
      zones = OverlapZones{item->startTimezone, item->timezoneDefinitionFor(item->startTimezone),
                           item->effectiveEndTimezone(), item->effectiveEndTimezoneDefinition()};
    if (isOverlap(*item->start, item->end.value_or(*item->start), first, monthEnd, zones)) all << item;
  }
  std::stable_sort(all.begin(), all.end(), [](const ItemPtr& a, const ItemPtr& b) {
    return EventManager::compareCalendarItems(*a, *b) < 0;
  });
  return describe(all);
}

void expectMonthsExact(EventStoreFixture& s, const char* when) {
  EventManager& m = s.manager();
  const ItemList every = everyOccurrence(*s.engine, m.getAllEvents());
  m.clearDayCache();
  int nonEmpty = 0;
  for (int month = 0; month < 13; ++month) {
    const DateTime first = on(2024, 12, 1).addMonths(month);
    const DateTime last = first.addMonths(1).addDays(-1);
    const QStringList expected = bruteForceMonth(every, first, last);
    ASSERT_EQ(describe(m.computeEventsInRange(first, last)), expected) << when << " " << first.toIso8601().toStdString();
    ASSERT_EQ(describe(m.getEventsInRange(first, last)), expected) << when << " " << first.toIso8601().toStdString();
    // A week inside the month, answered from its day entries.
    const DateTime weekStart = first.addDays(10);
    ASSERT_EQ(describe(m.getEventsInRange(weekStart, weekStart.addDays(6))).join(u'\n').toStdString(),
              describe(m.computeEventsInRange(weekStart, weekStart.addDays(6))).join(u'\n').toStdString())
        << when << " " << weekStart.toIso8601().toStdString();
    nonEmpty += expected.isEmpty() ? 0 : 1;
  }
  EXPECT_EQ(nonEmpty, 13);
}

namespace {
// Loads `count` random events (and series), named e0, e1, ...
void loadRandomEvents(EventManager& m, QRandomGenerator& rng, int count) {
  QList<EventPtr> events;
  for (int i = 0; i < count; ++i) events << randomEvents(rng, QString("e%1").arg(i));
  m.loadFromList(events);
}
}  // namespace

TEST(RangeQueryIndex, AYearOfMonthsAnswersAsLookingAtEveryEvent) {
  EventStoreFixture s;
  EventManager& m = s.manager();
  QRandomGenerator rng(34034);
  loadRandomEvents(m, rng, 500);
  expectMonthsExact(s, "loaded");

  // Changes through the store: moved (a new object and the same object
  // changed in place), deleted and added events.
  for (int i = 0; i < 120; ++i) {
    const QList<EventPtr> now = m.getAllEvents();
    const EventPtr target = now[int(rng.bounded(now.size()))];
    switch (rng.bounded(4)) {
      case 0: {
        auto moved = std::make_shared<CalendarEvent>(*target);
        moved->start = moved->start->addDays(int(rng.bounded(200)) - 100);
        if (moved->end) moved->end = moved->end->addDays(int(rng.bounded(200)) - 100);
        m.updateEvent(moved);
        break;
      }
      case 1:
        target->start = target->start->addDays(int(rng.bounded(60)) - 30);
        target->end = target->start->addDays(int(rng.bounded(3)));
        target->endTimezone = target->startTimezone;
        m.updateEvent(target);
        break;
      case 2: {
        bool done = false;
        m.deleteEvent(target->id, [&](const QString&) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        break;
      }
      default:
        for (const EventPtr& e : randomEvents(rng, QString("n%1").arg(i))) m.addEvent(e);
        break;
    }
  }
  s.flush();
  expectMonthsExact(s, "changed");
}

// Deleting most of a large store makes its map close the holes and number
// the events again; the time index, which files events by those numbers,
// must follow and keep the answers exact.
TEST(RangeQueryIndex, DeletingMostEventsRenumbersThemAndKeepsTheAnswers) {
  EventStoreFixture s;
  EventManager& m = s.manager();
  QRandomGenerator rng(71);
  loadRandomEvents(m, rng, 600);
  QStringList doomed;
  const QList<EventPtr> stored = m.getAllEvents();
  for (int i = 0; i < stored.size(); ++i)
    if (i % 4 != 0) doomed << stored[i]->id;
  bool done = false;
  m.deleteEventList(doomed, {}, [&](const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  ASSERT_EQ(m.eventCount(), stored.size() - doomed.size());
  for (int i = 0; i < 10; ++i)
    for (const EventPtr& e : randomEvents(rng, QString("n%1").arg(i))) m.addEvent(e);
  s.flush();
  expectMonthsExact(s, "after most were deleted");
}

namespace {

// An event of an hour (a day when all-day) for the tests of items that
// start together.
EventPtr tieEvent(const QString& id, const DateTime& start, const DateTime& created, const QString& remote,
                  std::optional<FrequencyType> repeats, bool allDay) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->title = id;
  e->categoryId = QStringLiteral("default_category_work");
  e->allDay = allDay;
  e->start = start;
  e->end = allDay ? start.addDays(1) : start.addHours(1);
  e->createdAt = created;
  e->updatedAt = created;
  e->remoteId = remote;
  if (repeats) e->recurrence = EventRecurrence(*repeats);
  return e;
}

// Whether every item of the answer comes strictly before the next in the
// order of compareCalendarItems; a failure names the first pair out of it.
bool inStrictOrder(const ItemList& items) {
  for (qsizetype i = 1; i < items.size(); ++i) {
    if (EventManager::compareCalendarItems(*items[i - 1], *items[i]) < 0) continue;
    ADD_FAILURE() << items[i - 1]->id.toStdString() << " before " << items[i]->id.toStdString();
    return false;
  }
  return true;
}

// The ids of the items on a day, in the answer's order, after checking that
// the answer is in strict order (none when it is not).
std::string idsOnTheDayInStrictOrder(const ItemList& items, const DateTime& day) {
  if (!inStrictOrder(items)) return {};
  QStringList ids;
  for (const ItemPtr& i : items)
    if (i->start->isSameDate(day)) ids << i->id;
  return ids.join(u' ').toStdString();
}

}  // namespace

// Items that tie on the leading parts of the order: singles and the
// occurrences of series at one moment, with equal or different creation
// times and server ids, all-day items of one length, and items whose ids
// differ in their last letter. The query's order must be the whole order of
// compareCalendarItems, every pair strictly in it.
TEST(RangeQueryIndex, ItemsThatStartTogetherFollowTheWholeOrder) {
  EventStoreFixture s;
  EventManager& m = s.manager();
  const DateTime nine = on(2025, 5, 5, 9);
  const DateTime sameCreation = on(2024, 3, 1);
  QList<EventPtr> events;
  const auto add = [&](const QString& id, const DateTime& start, const DateTime& created, const QString& remote,
                       std::optional<FrequencyType> repeats, bool allDay) {
    events << tieEvent(id, start, created, remote, repeats, allDay);
  };
  // Declared out of order, so that neither the store's order nor the ids'
  // alone gives the answer.
  for (const QString& id : {QString("tie-c"), QString("tie-a"), QString("tie-b"), QString("tie-ab")})
    add(id, nine, sameCreation, QString(), std::nullopt, false);
  add("newer", nine, sameCreation.addDays(1), QString(), std::nullopt, false);
  add("server-7", nine, sameCreation, "7", std::nullopt, false);
  add("server-12", nine, sameCreation, "12", std::nullopt, false);
  add("server-text", nine, sameCreation, "abc", std::nullopt, false);
  // Series whose occurrences start at nine on every day (or week) of the month.
  add("daily-b", on(2025, 4, 20, 9), sameCreation, QString(), FrequencyType::daily, false);
  add("daily-a", on(2025, 4, 20, 9), sameCreation, QString(), FrequencyType::daily, false);
  add("weekly", on(2025, 4, 28, 9), sameCreation.addDays(-1), "5", FrequencyType::weekly, false);
  add("day-b", on(2025, 5, 5), sameCreation, QString(), std::nullopt, true);
  add("day-a", on(2025, 5, 5), sameCreation, QString(), FrequencyType::daily, true);
  m.loadFromList(events);
  m.clearDayCache();
  const ItemList items = m.getEventsInRange(on(2025, 4, 28), on(2025, 6, 8));
  // 8 singles and the all-day one, two daily series over 42 days, the
  // all-day one from its start (35 days), the weekly one over 6 weeks.
  ASSERT_EQ(items.size(), 9 + 2 * 42 + 35 + 6);
  EXPECT_EQ(idsOnTheDayInStrictOrder(items, nine),
            "day-a day-b newer daily-a__2025-05-05 daily-b__2025-05-05 server-text tie-a tie-ab tie-b tie-c "
            "server-12 server-7 weekly__2025-05-05");
}

// Items without server ids that start together: ordered by creation, newer
// first, then by id, across singles and occurrences of series, where a
// series' id is the start of a single's id or the other way round.
TEST(RangeQueryIndex, ItemsWithoutServerIdsThatStartTogetherGoByCreationThenId) {
  EventStoreFixture s;
  EventManager& m = s.manager();
  const DateTime nine = on(2025, 5, 5, 9);
  const DateTime created = on(2024, 3, 1);
  QList<EventPtr> events;
  const auto add = [&](const QString& id, const DateTime& start, const DateTime& madeAt, bool daily) {
    events << tieEvent(id, start, madeAt, QString(), daily ? std::optional(FrequencyType::daily) : std::nullopt, false);
  };
  add("tie-b", nine, created, false);
  add("tie", on(2025, 4, 20, 9), created, true);
  add("tie_", nine, created, false);
  add("older", nine, created.addDays(-1), false);
  add("tie-", on(2025, 4, 20, 9), created, true);
  add("newer", on(2025, 4, 20, 9), created.addDays(1), true);
  add("tie-a", nine, created, false);
  m.loadFromList(events);
  m.clearDayCache();
  const ItemList items = m.getEventsInRange(on(2025, 4, 28), on(2025, 6, 8));
  ASSERT_EQ(items.size(), 4 + 3 * 42);
  EXPECT_EQ(idsOnTheDayInStrictOrder(items, nine),
            "newer__2025-05-05 tie-__2025-05-05 tie-a tie-b tie_ tie__2025-05-05 older");
}

// Items two thousand years apart, some a microsecond apart: their starts
// span more bits than the sort's entries hold beside the items' positions,
// so two starts a microsecond apart can share a digit there. The earlier
// start must still come first, though the later one was made later (newer
// first is the order of items that start together).
TEST(RangeQueryIndex, ItemsMillenniaAndMicrosecondsApartFollowTheWholeOrder) {
  EventStoreFixture s;
  EventManager& m = s.manager();
  QRandomGenerator rng(1187);
  const DateTime created = on(2024, 3, 1);
  QList<EventPtr> events;
  for (int i = 0; i < 300; ++i) {
    const DateTime start = on(1000 + int(rng.bounded(2000)), 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28)),
                              int(rng.bounded(24)));
    events << tieEvent(QString("p%1").arg(i), start, created, QString(), std::nullopt, false);
    if (i % 10 == 0)
      events << tieEvent(QString("q%1").arg(i), start.addMicros(1), created.addDays(1), QString(), std::nullopt, false);
  }
  m.loadFromList(events);
  const ItemList items = m.computeEventsInRange(on(990, 1, 1), on(3010, 1, 1));
  ASSERT_EQ(items.size(), events.size());
  EXPECT_TRUE(inStrictOrder(items));
}

// A large answer is put in order in slices on several threads, each slice
// of whole runs of items that start together: with runs of hundreds (two
// start times a day, a few creation times and server ids, all-day series
// among them), the answer on all cores is in the whole order, and the one a
// single core gives.
TEST(RangeQueryIndex, ALargeAnswerPutInOrderOnSeveralThreadsKeepsTheWholeOrder) {
  EventStoreFixture s;
  EventManager& m = s.manager();
  QRandomGenerator rng(4242);
  QList<EventPtr> events;
  for (int i = 0; i < 600; ++i) {
    const bool allDay = i % 10 == 0;
    const DateTime start = on(2025, 4, 20 + int(rng.bounded(10)), allDay ? 0 : 8 + int(rng.bounded(2)));
    const DateTime created = on(2024, 6, 1).addDays(int(rng.bounded(3)));
    const QString remote = i % 7 == 0 ? QString::number(rng.bounded(5)) : QString();
    events << tieEvent(QString("d%1").arg(i), start, created, remote, FrequencyType::daily, allDay);
  }
  m.loadFromList(events);
  ItemList onOneCore;
  {
    const OnFewCores pinned(1);
    onOneCore = m.computeEventsInRange(on(2025, 5, 1), on(2025, 5, 31));
  }
  const ItemList onAll = m.computeEventsInRange(on(2025, 5, 1), on(2025, 5, 31));
  // Every series on each day of May; the all-day ones, two days long, also from the last day of April.
  ASSERT_EQ(onOneCore.size(), 540 * 31 + 60 * 32);
  EXPECT_TRUE(inStrictOrder(onAll));
  EXPECT_EQ(describe(onAll), describe(onOneCore));
}

// A zone of a calendar file: Berlin's rules under a name the zone database lacks.
constexpr const char* kBerlinDefinition =
    "BEGIN:VTIMEZONE\r\nTZID:Custom/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "END:STANDARD\r\nEND:VTIMEZONE\r\n";

// A query leaves the series that need nothing but themselves to other
// threads and puts their occurrences back among the rest, with the days each
// shows on: on one core, two or all, with series of every kind mixed in the
// store's order, months answer as a reading of every event, and the weeks
// answered from their day entries as the weeks worked out alone.
TEST(RangeQueryIndex, SeriesExpandedOnOtherThreadsTakeTheirPlacesOnAnyNumberOfCores) {
  EventStoreFixture s;
  EventManager& m = s.manager();
  QRandomGenerator rng(7781);
  QList<EventPtr> events;
  for (int i = 0; i < 400; ++i) {
    // Few start times and one creation time: many items tie up to their ids.
    const DateTime start = on(2025, 1 + int(rng.bounded(5)), 1 + int(rng.bounded(28)), 8 + int(rng.bounded(3)));
    const EventPtr e = tieEvent(QString("s%1").arg(i), start, on(2024, 6, 1), QString(), std::nullopt, false);
    EventRecurrence::Options o;
    switch (i % 8) {
      case 0:  // a single
        break;
      case 1:  // zoned: by name, or by a definition of its own with another end zone
        e->startTimezone = QString("America/New_York");
        e->recurrence = EventRecurrence(i % 16 == 1 ? FrequencyType::weekly : FrequencyType::daily);
        if (i % 16 == 9) {
          e->startTimezone = QString("Custom/Berlin");
          e->startTimezoneDefinition = QString(kBerlinDefinition);
          e->endTimezone = QString("Asia/Tokyo");
          e->end = e->start->addHours(9);
        }
        break;
      case 2:  // work days only, or skipping holidays: asks the work-day table
        o.dateFilter = RecurrenceDateFilter::legalWorkday;
        if (i % 16 == 10) o = EventRecurrence::Options{.skipHolidays = true};
        e->recurrence = EventRecurrence(FrequencyType::daily, o);
        if (i % 32 == 2) {  // a lunar yearly day (its day each lunar month for a monthly one)
          SpecialEventData lunar;
          lunar.isLunar = true;
          e->specialData = lunar;
          e->recurrence = EventRecurrence(i % 64 == 2 ? FrequencyType::yearly : FrequencyType::monthly);
        }
        break;
      case 3:  // UTC values
        e->start = start.toUtc();
        e->end = e->end->toUtc();
        e->recurrence = EventRecurrence(FrequencyType::weekly);
        break;
      case 4:  // all day, over two days
        e->allDay = true;
        e->start = start.startOfDay();
        e->end = e->start->addDays(1);
        e->recurrence = EventRecurrence(FrequencyType::weekly);
        break;
      default:  // plain series, some with an end, a count or an excluded day
        o.interval = 1 + int(rng.bounded(2));
        if (i % 8 == 6) o.count = 5 + int(rng.bounded(30));
        if (i % 8 == 7) o.until = start.addDays(20 + int(rng.bounded(60)));
        e->recurrence = EventRecurrence(FrequencyType::daily, o);
        if (rng.bounded(3) == 0) e->exDates = QList<DateTime>{start.addDays(2 * o.interval)};
        break;
    }
    events << e;
  }
  m.loadFromList(events);
  const ItemList every = everyOccurrence(*s.engine, events);
  QList<QStringList> expected;
  for (int month = 0; month < 6; ++month) {
    const DateTime first = on(2025, 1, 1).addMonths(month);
    expected << bruteForceMonth(every, first, first.addMonths(1).addDays(-1));
  }
  for (const int cores : {1, 2, 0}) {
    const OnFewCores pinned(cores > 0 ? cores : QThread::idealThreadCount());
    m.clearDayCache();
    for (int month = 0; month < 6; ++month) {
      const DateTime first = on(2025, 1, 1).addMonths(month);
      const DateTime last = first.addMonths(1).addDays(-1);
      ASSERT_EQ(describe(m.getEventsInRange(first, last)), expected[month]) << cores << " " << month;
      // A week inside it, answered from the month's day entries.
      const DateTime week = first.addDays(7);
      ASSERT_EQ(describe(m.getEventsInRange(week, week.addDays(6))), describe(m.computeEventsInRange(week, week.addDays(6))))
          << cores << " " << month;
      // Its days, each its own entry as the month left it: that day's items in the answer's order.
      for (int d = 0; d < 7; ++d) {
        const DateTime day = week.addDays(d);
        ASSERT_EQ(describe(m.getEventsForDay(day)), describe(m.computeEventsInRange(day, day))) << cores << " " << month << " " << d;
      }
    }
  }
  EXPECT_GT(expected[4].size(), 2000);
}

namespace {

// A statutory table of its own: some ordinary days made rest days ("休")
// and some weekend days working days ("班"), so that the rules that read it
// turn days down that an ordinary week would keep.
QHash<int, QString> madeUpWorkDays(QRandomGenerator& rng) {
  QHash<int, QString> table;
  for (DateTime day = on(2024, 12, 1); day.isBefore(on(2026, 2, 1)); day = day.addDays(1))
    if (rng.bounded(5) == 0) table.insert(day.year() * 10000 + day.month() * 100 + day.day(), day.weekday() >= 6 ? "班" : "休");
  return table;
}

// What the months of the store answer as its series' own walks and conversions
// give them (each start the rule walks, the end endForOccurrence gives, the
// overlap test with the series' zones), each month as text by series and
// times, sorted: no zone is resolved once for many values there, nor a part
// expanded elsewhere. Each series is walked once for all the months; an
// occurrence far from a month (farFrom) is not tested against it.
QList<QStringList> ownExpansionOfMonths(const QList<EventPtr>& stored, const QList<DateTime>& months,
                                        const WorkStateLookup& workState) {
  struct Month {
    DateTime first, last, end;
  };
  QList<Month> asked;
  for (const DateTime& first : months) {
    const DateTime last = first.addMonths(1).addDays(-1);
    asked << Month{first, last, DateTime::local(last.year(), last.month(), last.day(), 23, 59, 59, 999)};
  }
  QList<QStringList> out(months.size());
  for (const EventPtr& e : stored) {
    OverlapZones zones;
    if (!e->allDay && e->startTimezone && !e->startTimezone->isEmpty())
      zones = OverlapZones{e->startTimezone, e->timezoneDefinitionFor(e->startTimezone), e->effectiveEndTimezone(),
                           e->effectiveEndTimezoneDefinition()};
    const auto excluded = [&](const DateTime& at) {
      return e->exDates && std::any_of(e->exDates->begin(), e->exDates->end(), [&](const DateTime& x) { return isSameDay(x, at); });
    };
    const auto add = [&](const DateTime& start, const std::optional<DateTime>& end) {
      if (excluded(start)) return;
      const DateTime& endOrStart = end.value_or(start);
      for (qsizetype k = 0; k < asked.size(); ++k) {
        const Month& month = asked[k];
        if (farFrom(start, endOrStart, month.first, month.last)) continue;
        if (isOverlap(start, endOrStart, month.first, month.end, zones))
          out[k] << e->id + u'@' + start.toIso8601() + u'/' + (end ? end->toIso8601() : QString("-"));
      }
    };
    if (!e->recurrence) {
      add(*e->start, e->end);
      continue;
    }
    if (e->matchesRecurrenceDateFilter(*e->start, true, workState)) add(*e->start, e->end);
    for (const DateTime& at : e->generateOccurrencesSafely(on(2026, 3, 1), on(2024, 10, 1), workState))
      add(at, e->endForOccurrence(at));
  }
  for (QStringList& month : out) month.sort();
  return out;
}

// The answer as ownExpansionOfMonths writes it: each occurrence by its series' id.
QStringList bySeries(const ItemList& items) {
  QStringList out;
  for (const ItemPtr& i : items)
    out << i->id.section(QStringLiteral("__"), 0, 0) + u'@' + i->start->toIso8601() + u'/' +
               (i->end ? i->end->toIso8601() : QString("-"));
  out.sort();
  return out;
}

}  // namespace

// Series whose clocks fall into the hours that their zones skip or repeat
// (an hour in New York and Berlin, half an hour at Lord Howe, Berlin also as
// a calendar file's definition), ending in other zones, in UTC, all day,
// with moved occurrences, and rules that keep only work days or skip rest
// days by a table of the store's own: on one core, two or all, with the
// series expanded on the query's other threads and each zone converted
// through the span its last value fell in, the months of the clock changes
// answer as the series' own walks and conversions. The table is asked for
// once by a query whose series read it, and not at all by one whose series
// do not.
TEST(RangeQueryIndex, SeriesAcrossClockChangesAnswerAsTheirOwnConversionsOnAnyNumberOfCores) {
  EventStoreFixture s;
  EventManager& m = s.manager();
  QRandomGenerator rng(60331);
  const QHash<int, QString> table = madeUpWorkDays(rng);
  const WorkStateLookup workState = [table](int y, int mo, int d) { return table.value(y * 10000 + mo * 100 + d); };
  int tableAsked = 0;
  m.workStateProvider = [&] {
    ++tableAsked;
    return workState;
  };
  struct Change {
    const char* zone;
    DateTime skipped, repeated;  // a wall clock in each, on the night of the change
  };
  const std::array<Change, 4> changes{{
      {"America/New_York", on(2025, 3, 9, 2, 30), on(2025, 11, 2, 1, 30)},
      {"Europe/Berlin", on(2025, 3, 30, 2, 30), on(2025, 10, 26, 2, 30)},
      {"Australia/Lord_Howe", on(2025, 10, 5, 2, 15), on(2025, 4, 6, 1, 45)},
      {"Custom/Berlin", on(2025, 3, 30, 2, 15), on(2025, 10, 26, 2, 45)},
  }};
  QList<EventPtr> events;
  for (int i = 0; i < 480; ++i) {
    const Change& change = changes[size_t(i % 4)];
    // Some days before the night, at its clock time or near it.
    const DateTime night = (i / 4) % 2 == 0 ? change.skipped : change.repeated;
    const DateTime start = night.addDays(-int(rng.bounded(20))).addMinutes(15 * (int(rng.bounded(5)) - 2));
    const EventPtr e = tieEvent(QString("c%1").arg(i), start, on(2024, 6, 1), QString(), FrequencyType::daily, false);
    e->startTimezone = QString(change.zone);
    if (QString(change.zone).startsWith("Custom/")) e->startTimezoneDefinition = QString(kBerlinDefinition);
    EventRecurrence::Options o;
    switch ((i / 8) % 8) {
      case 0:  // another end zone, hours later (its wall clock far enough on to stay after the start)
        e->endTimezone = QString(i % 16 < 8 ? "Asia/Tokyo" : "America/New_York");
        e->end = e->start->addHours(20);
        break;
      case 1:  // weekly, some with a count
        if (i % 16 < 8) o.count = 3 + int(rng.bounded(10));
        e->recurrence = EventRecurrence(FrequencyType::weekly, o);
        break;
      case 2:  // an occurrence moved: excluded, and a single event in its place
        e->exDates = QList<DateTime>{e->start->addDays(3)};
        events << tieEvent(e->id + "-moved", e->start->addDays(3).addHours(1), on(2024, 6, 1), QString(), std::nullopt, false);
        events.last()->startTimezone = e->startTimezone;
        events.last()->startTimezoneDefinition = e->startTimezoneDefinition;
        break;
      case 3:  // work days only, or rest days only
        o.dateFilter = i % 16 < 8 ? RecurrenceDateFilter::legalWorkday : RecurrenceDateFilter::legalHoliday;
        e->recurrence = EventRecurrence(FrequencyType::daily, o);
        break;
      case 4:  // skipping rest days, adjusted working days, or both
        o.skipHolidays = i % 3 != 1;
        o.skipAdjustedWorkdays = i % 3 != 0;
        e->recurrence = EventRecurrence(FrequencyType::daily, o);
        break;
      case 5:  // UTC values
        e->startTimezone.reset();
        e->start = start.toUtc();
        e->end = e->start->addMinutes(50);
        break;
      case 6:  // all day, over two days
        e->startTimezone.reset();
        e->allDay = true;
        e->start = start.startOfDay();
        e->end = e->start->addDays(1);
        e->recurrence = EventRecurrence(FrequencyType::weekly);
        break;
      default:  // an end until a few weeks on
        o.until = start.addDays(10 + int(rng.bounded(30)));
        e->recurrence = EventRecurrence(FrequencyType::daily, o);
        break;
    }
    events << e;
  }
  m.loadFromList(events);
  const QList<DateTime> months{on(2025, 3, 1), on(2025, 4, 1), on(2025, 10, 1), on(2025, 11, 1)};
  const QList<QStringList> expected = ownExpansionOfMonths(events, months, workState);
  for (const int cores : {1, 2, 0}) {
    const OnFewCores pinned(cores > 0 ? cores : QThread::idealThreadCount());
    m.clearDayCache();
    for (qsizetype k = 0; k < months.size(); ++k) {
      const DateTime first = months[k], last = first.addMonths(1).addDays(-1);
      tableAsked = 0;
      const ItemList month = m.getEventsInRange(first, last);
      EXPECT_EQ(tableAsked, 1) << cores << " " << k;
      EXPECT_TRUE(inStrictOrder(month)) << cores << " " << k;
      ASSERT_EQ(bySeries(month).join(u'\n').toStdString(), expected[k].join(u'\n').toStdString()) << cores << " " << k;
      // The weeks of the nights, answered from the month's day entries.
      for (const Change& change : changes) {
        for (const DateTime& night : {change.skipped, change.repeated}) {
          if (night.month() != first.month()) continue;
          const DateTime week = night.startOfDay().addDays(-3);
          ASSERT_EQ(describe(m.getEventsInRange(week, week.addDays(6))).join(u'\n').toStdString(),
                    describe(m.computeEventsInRange(week, week.addDays(6))).join(u'\n').toStdString())
              << cores << " " << k << " " << change.zone;
        }
      }
    }
  }
  for (const QStringList& month : expected) EXPECT_GT(month.size(), 1500);
  // A month with no series that reads the table does not ask for it.
  EventStoreFixture plain;
  int plainAsked = 0;
  plain.manager().workStateProvider = [&] {
    ++plainAsked;
    return workState;
  };
  plain.manager().loadFromList({tieEvent("only", on(2025, 5, 1, 9), on(2024, 6, 1), QString(), FrequencyType::daily, false)});
  EXPECT_EQ(plain.manager().computeEventsInRange(on(2025, 5, 1), on(2025, 5, 31)).size(), 31);
  EXPECT_EQ(plainAsked, 0);
}

// A query that an item source leaves with an exception, after helpers took
// up its series: the exception reaches the caller, as often as it is asked,
// and once the source is gone the query answers in full.
TEST(RangeQueryIndex, AQueryLeftByAnExceptionGivesWayToTheNext) {
  struct FailingSource final : CalendarItemSource {
    ItemList itemsInRange(const DateTime&, const DateTime&) override { throw std::runtime_error("source failed"); }
  };
  EventStoreFixture s;
  EventManager& m = s.manager();
  QList<EventPtr> events;
  for (int i = 0; i < 200; ++i)
    events << tieEvent(QString("d%1").arg(i), on(2025, 3, 1 + i % 28, 9), on(2025, 1, 1), QString(), FrequencyType::daily,
                       false);
  m.loadFromList(events);
  const auto failing = std::make_shared<FailingSource>();
  m.addItemSource(failing);
  for (int i = 0; i < 3; ++i) EXPECT_THROW((void)m.getEventsInRange(on(2025, 5, 1), on(2025, 5, 31)), std::runtime_error);
  m.removeItemSource(failing);
  const ItemList may = m.getEventsInRange(on(2025, 5, 1), on(2025, 5, 31));
  EXPECT_EQ(may.size(), 200 * 31);
  EXPECT_EQ(describe(may), describe(m.computeEventsInRange(on(2025, 5, 1), on(2025, 5, 31))));
}

// What the store answered for a year of months over a fixed store, recorded
// in a file per device zone: any later change of the query (its index, the
// expansion of series, the copies it makes) must keep every item, its times,
// zone and order. ORUVELIA_WRITE_GOLDENS=1 records the file again.
TEST(RangeQueryIndex, AYearOfMonthsAnswersAsRecorded) {
  EventStoreFixture s;
  EventManager& m = s.manager();
  QRandomGenerator rng(20250601);
  QList<EventPtr> events;
  for (int i = 0; i < 160; ++i) {
    for (const EventPtr& e : randomEvents(rng, QString("g%1").arg(i))) {
      // Fixed creation times: they order items that start together.
      e->createdAt = on(2024, 1, 1).addSeconds(i);
      e->updatedAt = e->createdAt;
      events << e;
    }
  }
  m.loadFromList(events);
  QString answers;
  for (int month = 0; month < 13; ++month) {
    const DateTime first = on(2024, 12, 1).addMonths(month);
    const DateTime last = first.addMonths(1).addDays(-1);
    m.clearDayCache();
    const ItemList items = m.getEventsInRange(first, last);
    ASSERT_EQ(describe(m.getEventsInRange(first, last)), describe(items));
    answers += "# " + first.toIso8601().left(10) + u'\n';
    for (const ItemPtr& i : items)
      answers += i->id + u' ' + i->start->toIso8601() + u' ' + (i->end ? i->end->toIso8601() : QString("-")) +
                 (i->allDay ? QString(" allDay") : QString()) + u' ' + i->startTimezone.value_or("-") + u'\n';
  }
  const QString zone = qEnvironmentVariable("TZ").replace(u'/', u'_');
  const QString path = QStringLiteral(TEST_DATA_DIR "/calendar_range/months.") + zone + QStringLiteral(".txt");
  if (qEnvironmentVariableIsSet("ORUVELIA_WRITE_GOLDENS")) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << path.toStdString();
    out.write(answers.toUtf8());
  }
  // The answers are recorded for the zones the program's shards run in (Shanghai,
  // New York); another device zone has nothing to compare with. The test above
  // checks the answers in any zone against a reading of every event.
  if (!QFile::exists(path)) GTEST_SKIP() << "no recorded answers for this device zone: " << path.toStdString();
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(answers.toStdString(), in.readAll().toStdString());
}

}  // namespace
