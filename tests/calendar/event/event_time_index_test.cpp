// The time index hands a query the stored events near its range with their
// places in the store's order: an id replaced keeps its place, an id removed
// and added again goes last, as the store's map orders them.

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_time_index.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using EventPtr = EventTimeIndex::EventPtr;

EventPtr eventOn(const QString& id, int day, bool series = false) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->start = DateTime::local(2025, 5, day, 9);
  e->end = e->start->addHours(1);
  if (series) e->recurrence = EventRecurrence(FrequencyType::weekly);
  return e;
}

// The ids the index gives for May 2025, in the store's order.
QStringList collectedMay(const EventTimeIndex& index) {
  std::vector<EventTimeIndex::Hit> hits;
  index.collect(DateTime::local(2025, 5, 1).wallMicros(), DateTime::local(2025, 5, 31, 23, 59).wallMicros(), hits);
  std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
  QStringList ids;
  for (const auto& hit : hits) ids << (*hit.event)->id;
  return ids;
}

TEST(EventTimeIndex, HitsCarryTheStoresOrder) {
  EventTimeIndex index;
  // Days far apart and one series (kept apart), so the order is not the buckets'.
  index.insert(eventOn("a", 20));
  index.insert(eventOn("b", 3));
  index.insert(eventOn("s", 12, true));
  index.insert(eventOn("c", 9));
  EXPECT_EQ(collectedMay(index), QStringList({"a", "b", "s", "c"}));

  index.insert(eventOn("a", 2));  // replaced, moved to another day: keeps its place
  index.remove("b");
  index.insert(eventOn("b", 3));  // removed and added again: goes last
  EXPECT_EQ(collectedMay(index), QStringList({"a", "s", "c", "b"}));
  EXPECT_EQ(index.size(), 4);

  index.clear();
  index.insert(eventOn("c", 9));
  index.insert(eventOn("a", 20));
  EXPECT_EQ(collectedMay(index), QStringList({"c", "a"}));
}

TEST(EventTimeIndex, RoomMadeForALoadChangesNoAnswer) {
  const QList<EventPtr> events = {eventOn("a", 20), eventOn("b", 20), eventOn("s", 12, true), eventOn("c", 9)};
  EventTimeIndex sized, grown;
  sized.reserve(events);
  for (const EventPtr& e : events) {
    sized.insert(e);
    grown.insert(e);
  }
  EXPECT_EQ(collectedMay(sized), collectedMay(grown));
  EXPECT_EQ(collectedMay(sized), QStringList({"a", "b", "s", "c"}));
}

}  // namespace
