#include "calendar/event/event_ui_notifier.h"
#include "calendar/month_view/month_event_ui.h"
#include "calendar/week_view/week_event_ui.h"
#include "engine/clock.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

namespace {

DateTime day(int y, int m, int d) { return DateTime::local(y, m, d); }

TEST(EventUINotifier, CallsAtOneClockReadingFoldIntoOneExtraNotice) {
  ManualClock clock(1'700'000'000'000'000);
  EventUINotifier notifier(clock);
  int told = 0;
  notifier.addListener([&] { ++told; });

  notifier.refresh();
  EXPECT_EQ(told, 1);
  for (int i = 0; i < 10; ++i) notifier.refresh();
  EXPECT_EQ(told, 1);
  drainEvents();
  EXPECT_EQ(told, 2);
  drainEvents();
  EXPECT_EQ(told, 2);

  // Once the clock moved on, every call notifies at once.
  clock.advanceMillis(1);
  notifier.refresh();
  EXPECT_EQ(told, 3);
  clock.advanceMillis(1);
  notifier.refresh();
  EXPECT_EQ(told, 4);
}

TEST(EventUINotifier, DisposeCancelsAPendingNotice) {
  ManualClock clock(5'000'000);
  EventUINotifier notifier(clock);
  int told = 0;
  notifier.addListener([&] { ++told; });
  notifier.refresh();
  notifier.refresh();
  notifier.dispose();
  drainEvents();
  EXPECT_EQ(told, 1);
}

TEST(MonthEventUI, OneNotifierPerMonthKeptWhileSomeoneListens) {
  ManualClock clock(1'000'000);
  MonthEventUI months(clock);
  auto may = months.addNotifier(day(2025, 5, 17));
  EXPECT_EQ(months.addNotifier(day(2025, 5, 1)), may);  // a month shown by two grids keeps one notifier
  const int handle = may->addListener([] {});
  months.removeNotifier(day(2025, 5, 3));
  EXPECT_EQ(months.size(), 1);
  may->removeListener(handle);
  months.removeNotifier(day(2025, 5, 3));
  EXPECT_EQ(months.size(), 0);
}

TEST(ViewNotifiers, RangesReachOnlyTheMonthsAndPagesTheyTouch) {
  ManualClock clock(1'000'000);
  MonthEventUI months(clock);
  WeekEventUI pages(clock, 7);
  int march = 0, april = 0, may = 0, june = 0, page27 = 0, page4 = 0;
  months.addNotifier(day(2025, 3, 1))->addListener([&] { ++march; });
  months.addNotifier(day(2025, 4, 1))->addListener([&] { ++april; });
  months.addNotifier(day(2025, 5, 1))->addListener([&] { ++may; });
  months.addNotifier(day(2025, 6, 1))->addListener([&] { ++june; });
  pages.addNotifier(day(2025, 4, 27))->addListener([&] { ++page27; });
  pages.addNotifier(day(2025, 5, 4))->addListener([&] { ++page4; });

  struct Case {
    DateTime from, to;
    int march, april, may, june, page27, page4;
  };
  const QList<Case> cases = {
      {day(2025, 4, 30), day(2025, 5, 2).withTime(18), 0, 1, 1, 0, 1, 0},
      {day(2025, 4, 30), day(2025, 5, 4).withTime(9), 0, 1, 1, 0, 1, 1},
      {day(2025, 5, 4), day(2025, 5, 5), 0, 0, 1, 0, 1, 1},  // the page of 27 April ends on 4 May 00:00
      {day(2025, 5, 12), day(2025, 5, 13), 0, 0, 1, 0, 0, 0},
      {day(2025, 2, 20), day(2025, 6, 1), 1, 1, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    march = april = may = june = page27 = page4 = 0;
    clock.advanceMillis(1);
    months.refreshRange(c.from, c.to);
    pages.refreshRange(c.from, c.to);
    SCOPED_TRACE(c.from.toIso8601().toStdString() + " .. " + c.to.toIso8601().toStdString());
    EXPECT_EQ(march, c.march);
    EXPECT_EQ(april, c.april);
    EXPECT_EQ(may, c.may);
    EXPECT_EQ(june, c.june);
    EXPECT_EQ(page27, c.page27);
    EXPECT_EQ(page4, c.page4);
  }

  // Several ranges: each touched notifier once.
  march = april = may = june = page27 = page4 = 0;
  clock.advanceMillis(1);
  const QList<DateRange> pairs = {{day(2025, 5, 1), day(2025, 5, 2)}, {day(2025, 5, 5), day(2025, 5, 6)},
                                  {day(2025, 3, 3), day(2025, 3, 3)}};
  months.refreshMultipleRanges(pairs);
  pages.refreshMultipleRanges(pairs);
  drainEvents();
  EXPECT_EQ(march, 1);
  EXPECT_EQ(april, 0);
  EXPECT_EQ(may, 1);
  EXPECT_EQ(page27, 1);
  EXPECT_EQ(page4, 1);
}

}  // namespace
