#include "calendar/event/series_changes.h"

#include "calendar/event/todo_item.h"

#include <gtest/gtest.h>

namespace {

TodoItem dailySeries(const DateTime& start, std::optional<int> count) {
  TodoItemFields f;
  f.id = QStringLiteral("series");
  f.title = QStringLiteral("晨跑");
  f.start = start;
  f.end = start.addMinutes(30);
  EventRecurrence::Options o;
  o.count = count;
  f.recurrence = EventRecurrence(FrequencyType::daily, o);
  return TodoItem(f);
}

}  // namespace

TEST(SeriesChanges, EachScopeDoesOneThingToTheSeries) {
  struct Case {
    SeriesScope scope;
    bool detaches, cuts, whole, needsDay;
  };
  const Case cases[] = {
      {SeriesScope::single, true, false, false, true},
      {SeriesScope::future, false, true, false, true},
      {SeriesScope::all, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(seriesScopeText(c.scope).toStdString());
    EXPECT_EQ(SeriesChanges::detachesOccurrence(c.scope), c.detaches);
    EXPECT_EQ(SeriesChanges::cutsSeries(c.scope), c.cuts);
    EXPECT_EQ(SeriesChanges::changesWholeSeries(c.scope), c.whole);
    EXPECT_EQ(SeriesChanges::needsOccurrenceDay(c.scope), c.needsDay);
  }
}

TEST(SeriesChanges, TheFollowingOnTheSeriesOwnFirstEntryIsTheWholeSeries) {
  struct Case {
    SeriesScope asked;
    bool isOccurrence;
    SeriesScope decided;
  };
  const Case cases[] = {
      {SeriesScope::single, true, SeriesScope::single}, {SeriesScope::single, false, SeriesScope::single},
      {SeriesScope::future, true, SeriesScope::future}, {SeriesScope::future, false, SeriesScope::all},
      {SeriesScope::all, true, SeriesScope::all},       {SeriesScope::all, false, SeriesScope::all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(seriesScopeText(c.asked).toStdString() + (c.isOccurrence ? " occurrence" : " master"));
    EXPECT_EQ(SeriesChanges::decide(c.asked, c.isOccurrence), c.decided);
  }
}

TEST(SeriesChanges, EndingBeforeADayKeepsTheDatesBeforeIt) {
  const DateTime start = DateTime::local(2026, 3, 1, 7, 0);
  const DateTime cutDay = DateTime::local(2026, 3, 5);

  TodoItem counted = dailySeries(start, 10);
  SeriesChanges::endBefore(counted, cutDay);
  ASSERT_TRUE(counted.recurrence);
  EXPECT_EQ(counted.recurrence->count(), 4);
  EXPECT_FALSE(counted.recurrence->until());

  TodoItem open = dailySeries(start, std::nullopt);
  SeriesChanges::endBefore(open, cutDay);
  ASSERT_TRUE(open.recurrence && open.recurrence->until());
  EXPECT_TRUE(open.recurrence->until()->isSameDate(DateTime::local(2026, 3, 4)));
  EXPECT_FALSE(open.recurrence->count());

  TodoItem once = dailySeries(start, std::nullopt);
  once.recurrence.reset();
  SeriesChanges::endBefore(once, cutDay);
  EXPECT_FALSE(once.recurrence);
}
