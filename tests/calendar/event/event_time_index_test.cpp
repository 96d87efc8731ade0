// The time index hands a query the places of the stored events near its
// range; with the store's map, sorted places give the store's order: an id
// replaced keeps its place, an id removed and added again goes last.

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_time_index.h"
#include "calendar/event/ordered_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using EventPtr = std::shared_ptr<CalendarEvent>;

EventPtr eventOn(const QString& id, int day, bool series = false) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->start = DateTime::local(2025, 5, day, 9);
  e->end = e->start->addHours(1);
  if (series) e->recurrence = EventRecurrence(FrequencyType::weekly);
  return e;
}

// A map and its time index, kept together as the store keeps them.
struct IndexedEvents {
  OrderedMap<EventPtr> byId;
  EventTimeIndex index;

  void store(const EventPtr& e) { index.insert(byId.insert(e->id, e), *e); }
  void unstore(const QString& id) {
    index.remove(byId.position(id));
    byId.remove(id);
  }
  // The ids the index gives for May 2025, in the store's order.
  [[nodiscard]] QStringList collectedMay() const {
    std::vector<int> places;
    index.collect(DateTime::local(2025, 5, 1).wallMicros(), DateTime::local(2025, 5, 31, 23, 59).wallMicros(), places);
    std::sort(places.begin(), places.end());
    QStringList ids;
    for (const int place : places) ids << byId.valueAt(place)->id;
    return ids;
  }
};

// Files a load one event after another in `oneByOne`, and at once, by the
// places and buckets taken as each came in, in `atOnce`.
void fileBothWays(const QList<EventPtr>& load, IndexedEvents& oneByOne, IndexedEvents& atOnce) {
  std::vector<EventTimeIndex::Filing> filings;
  for (const EventPtr& e : load) {
    oneByOne.store(e);
    filings.push_back({atOnce.byId.insert(e->id, e), EventTimeIndex::bucketOf(*e)});
  }
  atOnce.index.fileAll(filings);
}

TEST(EventTimeIndex, HitsCarryTheStoresOrder) {
  IndexedEvents events;
  // Days far apart and one series (kept apart), so the order is not the buckets'.
  events.store(eventOn("a", 20));
  events.store(eventOn("b", 3));
  events.store(eventOn("s", 12, true));
  events.store(eventOn("c", 9));
  EXPECT_EQ(events.collectedMay(), QStringList({"a", "b", "s", "c"}));

  events.store(eventOn("a", 2));  // replaced, moved to another day: keeps its place
  events.unstore("b");
  events.store(eventOn("b", 3));  // removed and added again: goes last
  EXPECT_EQ(events.collectedMay(), QStringList({"a", "s", "c", "b"}));
  EXPECT_EQ(events.index.size(), 4);

  events.unstore("s");  // a series leaves the events kept apart
  EXPECT_EQ(events.collectedMay(), QStringList({"a", "c", "b"}));
  EXPECT_EQ(events.index.size(), 3);

  events.index.clear();
  events.byId.clear();
  events.store(eventOn("c", 9));
  events.store(eventOn("a", 20));
  EXPECT_EQ(events.collectedMay(), QStringList({"c", "a"}));
}

TEST(EventTimeIndex, RoomMadeForALoadChangesNoAnswer) {
  const QList<EventPtr> list = {eventOn("a", 20), eventOn("b", 20), eventOn("s", 12, true), eventOn("c", 9)};
  IndexedEvents sized, grown;
  sized.index.reserve(list);
  for (const EventPtr& e : list) {
    sized.store(e);
    grown.store(e);
  }
  EXPECT_EQ(sized.collectedMay(), grown.collectedMay());
  EXPECT_EQ(sized.collectedMay(), QStringList({"a", "b", "s", "c"}));
}

// A load files its events at once, by the places and buckets taken as each
// came in; the index answers as if they were filed one by one: with a key
// the load held twice (its second filing moves it) and with days spread so
// wide that the buckets are not counted by day.
TEST(EventTimeIndex, FilingALoadAtOnceAnswersAsFilingItOneByOne) {
  const auto eventIn = [](const QString& id, int year, int day) {
    auto e = eventOn(id, day);
    e->start = DateTime::local(year, 5, day, 9);
    e->end = e->start->addHours(1);
    return e;
  };
  for (const int farYear : {2026, 2060}) {
    SCOPED_TRACE(farYear);
    const QList<EventPtr> load = {eventOn("a", 20),        eventOn("b", 3),       eventOn("s", 12, true),
                                  eventIn("far", farYear, 7), eventOn("a", 9),    eventOn("c", 20)};
    IndexedEvents oneByOne, atOnce;
    fileBothWays(load, oneByOne, atOnce);
    EXPECT_EQ(atOnce.index.size(), oneByOne.index.size());
    EXPECT_EQ(atOnce.collectedMay(), oneByOne.collectedMay());
    EXPECT_EQ(atOnce.collectedMay(), QStringList({"a", "b", "s", "c"}));
    std::vector<int> far;
    atOnce.index.collect(DateTime::local(farYear, 5, 7).wallMicros(), DateTime::local(farYear, 5, 7, 23).wallMicros(),
                         far);
    EXPECT_NE(std::find(far.begin(), far.end(), atOnce.byId.position("far")), far.end());
    // Filed as one by one: each leaves as a stored event leaves.
    atOnce.unstore("a");
    atOnce.unstore("s");
    EXPECT_EQ(atOnce.collectedMay(), QStringList({"b", "c"}));
    EXPECT_EQ(atOnce.index.size(), 3);
  }
}

// Events kept apart are handed out from the first day they can show: a
// series from its start (as far ahead of a range as zones move a wall
// clock), unless its imported rule lists dates of its own; an anniversary
// always (its milestones fall anywhere); a long event from its start. Filed
// again, an event is handed out by its new start.
TEST(EventTimeIndex, WhatIsKeptApartIsHandedOutFromTheFirstDayItCanShow) {
  const auto apartOn = [](const QString& id, int month, int day) {
    auto e = eventOn(id, 1, true);
    e->start = DateTime::local(2025, month, day, 0, 30);
    e->end = e->start->addHours(1);
    return e;
  };
  const EventPtr later = apartOn("later", 6, 3);
  const EventPtr edge = apartOn("edge", 6, 2);  // within the zones' margin of May's end
  const EventPtr listed = apartOn("listed", 6, 10);
  EventRecurrence::Options listing;
  listing.icsRuleText = QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO\nRDATE:20250505T090000");
  listed->recurrence = EventRecurrence(FrequencyType::weekly, listing);
  const EventPtr anniversary = apartOn("anniversary", 6, 10);
  anniversary->recurrence.reset();
  anniversary->specialData = SpecialEventData(SpecialEventType::anniversary);
  const EventPtr longLater = apartOn("longLater", 6, 10);
  longLater->recurrence.reset();
  longLater->end = longLater->start->addDays(10);
  const EventPtr longInto = apartOn("longInto", 4, 20);
  longInto->recurrence.reset();
  longInto->end = longInto->start->addDays(15);
  const QList<EventPtr> load = {later, edge, listed, anniversary, longLater, longInto};

  IndexedEvents oneByOne, atOnce;
  fileBothWays(load, oneByOne, atOnce);
  const QStringList shown({"edge", "listed", "anniversary", "longInto"});
  EXPECT_EQ(oneByOne.collectedMay(), shown);
  EXPECT_EQ(atOnce.collectedMay(), shown);
  EXPECT_EQ(atOnce.index.size(), 6);

  later->start = DateTime::local(2025, 5, 20, 9);
  later->end = later->start->addHours(1);
  oneByOne.store(later);
  EXPECT_EQ(oneByOne.collectedMay(), QStringList({"later", "edge", "listed", "anniversary", "longInto"}));
  oneByOne.unstore("edge");
  EXPECT_EQ(oneByOne.collectedMay(), QStringList({"later", "listed", "anniversary", "longInto"}));
  EXPECT_EQ(oneByOne.index.size(), 5);
}

// A series whose rule ends is handed out up to the last day the rule can
// reach (as far past a range's start as zones move a wall clock): by its
// until, or by a count where every step takes a date. A count whose steps
// may pass dates over (a work-day filter) or of a monthly rule ends nowhere
// the index can tell.
TEST(EventTimeIndex, ASeriesWhoseRuleEndedIsHandedOutOnlyUpToItsLastDay) {
  struct Case {
    const char* id;
    FrequencyType frequency;
    EventRecurrence::Options options;
    bool shownInMay;
  };
  const DateTime april25 = DateTime::local(2025, 4, 25);
  const auto counted = [](int count) {
    EventRecurrence::Options o;
    o.count = count;
    return o;
  };
  EventRecurrence::Options endedByUntil, untilBeforeStart, untilInMay, countedOnWorkDays = counted(10);
  endedByUntil.until = april25;
  untilBeforeStart.until = DateTime::local(2025, 3, 1);
  untilInMay.until = DateTime::local(2025, 5, 2, 12);
  countedOnWorkDays.dateFilter = RecurrenceDateFilter::legalWorkday;
  const std::vector<Case> cases = {
      {"untilApril", FrequencyType::weekly, endedByUntil, false},
      {"untilMay", FrequencyType::weekly, untilInMay, true},
      {"untilBeforeStart", FrequencyType::weekly, untilBeforeStart, false},
      {"tenDays", FrequencyType::daily, counted(10), false},
      {"fortyDays", FrequencyType::daily, counted(40), true},
      {"twoWeeks", FrequencyType::weekly, counted(2), false},
      {"fiveWeeks", FrequencyType::weekly, counted(5), true},
      {"workDays", FrequencyType::daily, countedOnWorkDays, true},
      {"months", FrequencyType::monthly, counted(2), true},
  };
  QList<EventPtr> load;
  QStringList shown;
  for (const Case& c : cases) {
    auto e = eventOn(QString::fromLatin1(c.id), 1);
    e->start = DateTime::local(2025, 4, 1, 9);
    e->end = e->start->addHours(1);
    e->recurrence = EventRecurrence(c.frequency, c.options);
    load << e;
    if (c.shownInMay) shown << e->id;
  }
  IndexedEvents oneByOne, atOnce;
  fileBothWays(load, oneByOne, atOnce);
  EXPECT_EQ(oneByOne.collectedMay(), shown);
  EXPECT_EQ(atOnce.collectedMay(), shown);
  // April shows them all (a series shows its start whatever its until).
  std::vector<int> april;
  atOnce.index.collect(DateTime::local(2025, 4, 1).wallMicros(), DateTime::local(2025, 4, 30).wallMicros(), april);
  EXPECT_EQ(april.size(), cases.size());
}

}  // namespace
