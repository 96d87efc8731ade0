#include "calendar/list_view/event_list_controller.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <random>

namespace event_list_controller_test {

DateTime d(int y, int m, int day, int h = 0, int min = 0) { return DateTime::local(y, m, day, h, min); }

Event entry(const QString& id, const DateTime& start, int hours = 1) {
  Event e;
  e.id = id;
  e.title = id;
  e.start = start;
  e.end = start.addHours(hours);
  return e;
}

// A store of entries answering whole-day ranges like the event store (a
// midnight end reads as the end of that day), recording every range asked
// for: the slices of one range as that range (each slice in `slices`). This
// store answers at once, so every slice but a range's last is a full week,
// and a slice right after a full week goes on the range before it.
struct FakeStore {
  QList<Event> entries;
  QList<AgendaWindow> queries;
  QList<AgendaWindow> slices;
  EventListController::Loader loader() {
    return [this](const DateTime& start, const DateTime& end) {
      const bool goesOn = !slices.isEmpty() && !queries.isEmpty() && slices.last().end.addDays(1) == start &&
                          slices.last().start.addDays(EventListController::kMaxSliceDays - 1) == slices.last().end;
      slices << AgendaWindow{start, end};
      if (goesOn) queries.last().end = end;
      else queries << AgendaWindow{start, end};
      const DateTime endOfDay = end.withTime(23, 59, 59, 999);
      QList<Event> out;
      for (const Event& e : entries) {
        const DateTime last = e.end.value_or(e.start);
        if (!last.isBefore(start) && !e.start.isAfter(endOfDay)) out << e;
      }
      return out;
    };
  }
};

struct Finished {
  std::optional<DateTime> jumpDate;
  bool jumpToAnchor = false;
};

Finished reload(EventListController& c, const DateTime& anchor, bool jump) {
  Finished f;
  bool done = false;
  auto connection = QObject::connect(&c, &EventListController::reloadFinished,
                                     [&](std::optional<DateTime> jumpDate, bool jumpToAnchor, bool) {
                                       f = {jumpDate, jumpToAnchor};
                                       done = true;
                                     });
  c.reloadAround(anchor, jump, !jump);
  EXPECT_TRUE(waitUntil([&] { return done; }));
  QObject::disconnect(connection);
  return f;
}

TEST(EventListWindow, ThreeMonthsAroundTheAnchorAndTwoMonthSteps) {
  EXPECT_EQ(agendaWindowAround(d(2025, 1, 15, 10)), (AgendaWindow{d(2024, 12, 1), d(2025, 2, 28)}));
  EXPECT_EQ(agendaWindowAround(d(2025, 12, 31)), (AgendaWindow{d(2025, 11, 1), d(2026, 1, 31)}));
  EXPECT_EQ(agendaWindowBefore(d(2025, 3, 1)), (AgendaWindow{d(2025, 1, 1), d(2025, 2, 28)}));
  EXPECT_EQ(agendaWindowAfter(d(2025, 10, 31)), (AgendaWindow{d(2025, 11, 1), d(2025, 12, 31)}));
  EXPECT_EQ(agendaDayKey(d(987, 3, 4)), "0987-03-04");
  EXPECT_EQ(agendaDateOfKey("2025-06-09"), d(2025, 6, 9));
}

TEST(EventListWindow, GroupsFileEachEntryOnceUnderItsStartDay) {
  EventListGroups g;
  const Event late = entry("late", d(2025, 6, 9, 23), 2);  // 23:00 to 01:00 next day
  EXPECT_TRUE(g.merge({late, entry("b", d(2025, 6, 9, 8)), entry("c", d(2025, 6, 11, 8))}));
  EXPECT_FALSE(g.merge({late}));  // an overlapping load brings it again
  EXPECT_EQ(g.sortedKeys(), (QStringList{"2025-06-09", "2025-06-11"}));
  EXPECT_EQ(g.group("2025-06-09").size(), 2);
  EXPECT_EQ(g.group("2025-06-09").first().id, "late");  // store order kept
  EXPECT_EQ(g.entryCount(), 3);
  EXPECT_EQ(g.groupTops(), (QList<int>{0, 44 + 2 * 68}));
  EXPECT_EQ(g.contentHeight(), 44 + 2 * 68 + 44 + 68);
  // Offsets map to the group whose extent holds them; past the end, the last.
  EXPECT_EQ(g.groupIndexAtOffset(0), 0);
  EXPECT_EQ(g.groupIndexAtOffset(179), 0);
  EXPECT_EQ(g.groupIndexAtOffset(180), 1);
  EXPECT_EQ(g.groupIndexAtOffset(100000), 1);
  // Jumps: between two groups the later one, past the last the last one.
  EXPECT_EQ(g.jumpTargetIndex(d(2025, 6, 10)), 1);
  EXPECT_EQ(g.jumpTargetIndex(d(2025, 1, 1)), 0);
  EXPECT_EQ(g.jumpTargetIndex(d(2025, 7, 1)), 1);
  // Nearest: truncated whole days, the earlier day on a tie.
  // 10 June 12:00 is 1.5 days after the 9th (1) and half a day before the 11th (0).
  EXPECT_EQ(g.nearestLoadedDate(d(2025, 6, 10, 12)), d(2025, 6, 11));
  EXPECT_EQ(g.nearestLoadedDate(d(2025, 6, 10)), d(2025, 6, 9));
  EXPECT_EQ(g.nearestLoadedDate(d(2025, 6, 30)), d(2025, 6, 11));
}

// The rows of every day as one list: each row number has one place and back,
// and an id is found at its earliest day, whatever order the loads came in
// (overlapping ones, an earlier range after a later one, an id on several
// days, empty days), as a plain walk over the groups finds them.
TEST(EventListWindow, EachRowHasOnePlaceAndAnIdIsFoundAtItsEarliestDay) {
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    EventListGroups g;
    for (int load = 0; load < 12; ++load) {
      // One range's load: a run of days in day order, a few entries each.
      const int firstDay = int(random() % 40);
      QList<Event> events;
      for (int day = firstDay; day < firstDay + 1 + int(random() % 6); ++day) {
        if (random() % 5 == 0) g.ensureDateGroup(d(2025, 6, 1).addDays(day));
        for (int n = int(random() % 4); n > 0; --n)
          events << entry(QStringLiteral("e%1").arg(random() % 30), d(2025, 6, 1, 9).addDays(day));
      }
      g.merge(events);
    }
    // The plain walk.
    QList<std::pair<QString, EventListGroups::Place>> rows;
    const QStringList& keys = g.sortedKeys();
    for (int i = 0; i < keys.size(); ++i)
      for (int r = 0; r < g.group(keys[i]).size(); ++r) rows.append({g.group(keys[i])[r].id, {i, r}});
    ASSERT_EQ(rows.size(), g.entryCount());
    QSet<QString> seen;
    for (int row = 0; row < rows.size(); ++row) {
      const auto& [id, place] = rows[row];
      const auto found = g.placeOfRow(row);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->group, place.group);
      EXPECT_EQ(found->row, place.row);
      EXPECT_EQ(g.rowOfPlace(place), row);
      ASSERT_TRUE(g.entryAt(place));
      EXPECT_EQ(g.entryAt(place)->id, id);
      if (!seen.contains(id)) {
        seen.insert(id);
        const auto first = g.find(id);
        ASSERT_TRUE(first) << id.toStdString();
        EXPECT_EQ(first->group, place.group) << id.toStdString();
        EXPECT_EQ(first->row, place.row) << id.toStdString();
      }
      // No day holds an id twice.
      for (int other = row + 1; other < rows.size() && rows[other].second.group == place.group; ++other)
        EXPECT_NE(rows[other].first, id);
    }
    EXPECT_FALSE(g.placeOfRow(int(rows.size())));
    EXPECT_FALSE(g.placeOfRow(-1));
    EXPECT_FALSE(g.find(QStringLiteral("never")));
  }
}

TEST(EventListController, FirstDisplayOfAnEmptyDayShowsItsEmptyGroup) {
  FakeStore store;
  store.entries = {entry("a", d(2025, 6, 3, 9))};
  EventListController c(store.loader());
  const auto f = reload(c, d(2025, 6, 15), true);
  EXPECT_EQ(c.groups().sortedKeys(), (QStringList{"2025-06-03", "2025-06-15"}));
  EXPECT_TRUE(c.groups().group("2025-06-15").isEmpty());
  EXPECT_EQ(f.jumpDate, d(2025, 6, 15));
  EXPECT_EQ(c.window(), (AgendaWindow{d(2025, 5, 1), d(2025, 7, 31)}));
  EXPECT_TRUE(c.windowReady());
}

TEST(EventListController, RefreshWithoutJumpFindsEntriesFourMonthsLater) {
  FakeStore store;
  store.entries = {entry("far", d(2025, 10, 20, 9)), entry("farther", d(2025, 11, 2, 9))};
  EventListController c(store.loader());
  const auto f = reload(c, d(2025, 6, 15), false);
  ASSERT_EQ(store.queries.size(), 5);
  EXPECT_EQ(store.queries[0], agendaWindowAround(d(2025, 6, 1)));  // 5..7
  EXPECT_EQ(store.queries[1], agendaWindowAround(d(2025, 4, 1)));  // 3..5
  EXPECT_EQ(store.queries[2], agendaWindowAround(d(2025, 8, 1)));  // 7..9
  EXPECT_EQ(store.queries[3], agendaWindowAround(d(2025, 2, 1)));  // 1..3
  EXPECT_EQ(store.queries[4], agendaWindowAround(d(2025, 10, 1))); // 9..11
  EXPECT_EQ(c.window(), agendaWindowAround(d(2025, 10, 1)));
  EXPECT_EQ(f.jumpDate, d(2025, 10, 20));
  EXPECT_EQ(c.fallbackDate, d(2025, 10, 20));
  EXPECT_EQ(c.groups().groupCount(), 2);
}

TEST(EventListController, NothingWithinSeventyThreeMonthsLeavesTheListEmptyWithoutHoldingTheLoop) {
  FakeStore store;
  store.entries = {entry("ancient", d(2010, 1, 1, 9))};
  EventListController c(store.loader());
  int turnsSeen = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++turnsSeen; });
  ticker.start(0);
  const auto f = reload(c, d(2025, 6, 15), false);
  EXPECT_EQ(store.queries.size(), 1 + 2 * EventListController::kMaxSearchSteps);
  EXPECT_TRUE(c.groups().isEmpty());
  EXPECT_FALSE(f.jumpDate.has_value());
  EXPECT_EQ(c.fallbackDate, d(2025, 6, 15));
  // One store query per turn: the loop ran between them.
  EXPECT_GE(turnsSeen, 36);
}

TEST(EventListController, ExtensionWalksTwoMonthsAtATimeUntilADayIsAdded) {
  FakeStore store;
  store.entries = {entry("now", d(2025, 6, 15, 9)), entry("next year", d(2026, 6, 20, 9))};
  EventListController c(store.loader());
  reload(c, d(2025, 6, 15), true);
  store.queries.clear();
  QSignalSpy done(&c, &EventListController::adjacentLoaded);
  c.loadAdjacentWindow(true);
  EXPECT_TRUE(c.isLoadingAdjacent());
  c.loadAdjacentWindow(true);  // one at a time
  ASSERT_TRUE(done.wait(2000));
  // Aug–Sep, Oct–Nov, Dec–Jan, Feb–Mar, Apr–May, Jun–Jul 2026.
  EXPECT_EQ(store.queries.size(), 6);
  EXPECT_EQ(c.window()->end, d(2026, 7, 31));
  EXPECT_EQ(c.groups().groupCount(), 2);
  EXPECT_FALSE(c.isLoadingAdjacent());
}

TEST(EventListController, ExtensionStopsAfterThirtySixEmptySteps) {
  FakeStore store;
  store.entries = {entry("now", d(2025, 6, 15, 9))};
  EventListController c(store.loader());
  reload(c, d(2025, 6, 15), true);
  store.queries.clear();
  QSignalSpy done(&c, &EventListController::adjacentLoaded);
  c.loadAdjacentWindow(false);
  ASSERT_TRUE(done.wait(3000));
  EXPECT_EQ(store.queries.size(), 36);
  EXPECT_EQ(c.window()->start, d(2025, 5, 1).addMonths(-72));
}

// Three months are asked for a week per turn of the loop, each entry filed
// once under its day, the one over a week's end too; a slow store is asked
// for fewer days at a time, down to one.
TEST(EventListController, AWindowIsAskedForAWeekPerTurnAndADayWhileSlow) {
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "slow" : "quick");
    FakeStore store;
    for (int day = 1; day <= 30; ++day) store.entries << entry(QStringLiteral("june %1").arg(day), d(2025, 6, day, 9));
    store.entries << entry("overnight", d(2025, 6, 11, 23), 3);  // runs into the next slice's first day
    auto quick = store.loader();
    EventListController c([&](const DateTime& start, const DateTime& end) {
      if (slow) QThread::msleep(3 * EventListController::kSliceMs);
      return quick(start, end);
    });
    int turnsSeen = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turnsSeen; });
    ticker.start(0);
    reload(c, d(2025, 6, 15), true);
    // May to July: 92 days.
    if (!slow) EXPECT_EQ(store.queries.size(), 1);
    EXPECT_EQ(store.slices.first().start, d(2025, 5, 1));
    EXPECT_EQ(store.slices.last().end, d(2025, 7, 31));
    for (qsizetype i = 1; i < store.slices.size(); ++i) EXPECT_EQ(store.slices[i].start, store.slices[i - 1].end.addDays(1));
    if (slow) EXPECT_EQ(store.slices.last().start, store.slices.last().end);  // a day at a time by then
    else EXPECT_EQ(store.slices.size(), 14);
    EXPECT_GE(turnsSeen, int(store.slices.size()) - 1);
    EXPECT_EQ(c.groups().entryCount(), 31);
    EXPECT_EQ(c.groups().group("2025-06-11").size(), 2);
  }
}

TEST(EventListController, ANewerReloadVoidsAnOlderOne) {
  FakeStore store;
  store.entries = {entry("june", d(2025, 6, 15, 9)), entry("dec", d(2025, 12, 15, 9))};
  EventListController c(store.loader());
  QList<std::optional<DateTime>> finished;
  QObject::connect(&c, &EventListController::reloadFinished,
                   [&](std::optional<DateTime> jumpDate, bool, bool) { finished << jumpDate; });
  c.reloadAround(d(2025, 6, 15), true, false);
  c.reloadAround(d(2025, 12, 10), true, false);
  ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
  drainEvents(30);
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished.first(), d(2025, 12, 10));
  EXPECT_EQ(c.groups().sortedKeys(), (QStringList{"2025-12-10", "2025-12-15"}));
}

}  // namespace event_list_controller_test
