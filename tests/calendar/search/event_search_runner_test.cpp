// The search runner over a real engine: its event store, to-do store and a
// note source, with the caps, order and status of the search page.

#include "calendar/event/event_manager.h"
#include "calendar/search/note_search_source.h"
#include "calendar/search/ui/event_search_runner.h"
#include "engine/clock.h"
#include "support/event_loop.h"
#include "support/text.h"
#include "todo/todo_manager.h"

#include "calendar/event/event_store_fakes.h"

#include <gtest/gtest.h>

namespace event_search_runner_test {

struct FakeNotes final : NoteSearchSource {
  QList<NoteSearchRecord> notes;
  bool loaded = true;
  QList<std::function<void()>> waiting;
  void whenLoaded(std::function<void()> ready) override {
    if (loaded) ready();
    else waiting << std::move(ready);
  }
  QList<NoteSearchRecord> notesSnapshot() const override { return notes; }
  QList<qint64> opened;
  void openNote(qint64 id, QWidget*, std::function<void()> closed) override {
    opened << id;
    closed();
  }
  void finishLoading() {
    loaded = true;
    for (auto& w : waiting) w();
    waiting.clear();
  }
};

struct SearchFixture : EventStoreFixture {
  std::shared_ptr<FakeNotes> notes = std::make_shared<FakeNotes>();
  std::unique_ptr<EventSearchRunner> runner;
  SearchFixture() {
    engine->get<EventSearchPorts>().notes = notes;
    runner = std::make_unique<EventSearchRunner>(*engine, manager(), engine->get<TodoManager>());
  }
  DateTime now() const { return DateTime::now(*clock); }
  SearchDateRange range(SearchRangePreset p = SearchRangePreset::recent6Months) const {
    return searchRangeForPreset(p, now());
  }
  bool search(const QString& text, SearchDateRange r) {
    runner->run(text, r);
    return waitUntil([&] { return !runner->state().isSearching; });
  }
};

EventPtr event(const QString& id, const QString& title, const DateTime& start, const QString& location = {}) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->title = title;
  e->categoryId = "default_category_work";
  e->start = start;
  e->end = start.addHours(1);
  if (!location.isEmpty()) e->location = location;
  return e;
}

TodoItem undatedTodo(int i, const QString& title) {
  TodoItem t;
  t.id = QStringLiteral("todo%1").arg(i);
  t.title = title;
  t.categoryId = "default_category_todo";
  t.updatedAt = DateTime::local(2025, 4, 1).addDays(i);
  return t;
}

TEST(EventSearchRunner, CapsAtTwoHundredRowsWithFortyUndatedAndCountsAll) {
  SearchFixture s;
  QList<EventPtr> events;
  // Clock: 1 May 2025; the default range is 1 February to 1 August.
  for (int i = 0; i < 250; ++i) events << event(QStringLiteral("e%1").arg(i), q("项目周会"), DateTime::local(2025, 3, 1, 9).addDays(i % 150));
  events << event("outside", q("项目周会"), DateTime::local(2025, 12, 1, 9));
  events << event("other", q("午餐"), DateTime::local(2025, 5, 2, 12));
  s.manager().loadFromList(events);
  QList<TodoItem> todos;
  for (int i = 0; i < 45; ++i) todos << undatedTodo(i, q("周会材料"));
  s.engine->get<TodoManager>().loadFromList(todos);

  ASSERT_TRUE(s.search(q(" 周会 "), s.range()));
  const auto& st = s.runner->state();
  EXPECT_EQ(st.activeQuery, q("周会"));
  EXPECT_EQ(st.totalCount, 295);
  EXPECT_EQ(st.undatedResults.size(), 40);
  EXPECT_EQ(st.events.size(), 160);
  EXPECT_EQ(searchStatusText({st.activeQuery, st.isSearching, int(st.events.size()), int(st.undatedResults.size()),
                              st.totalCount, q("近6个月")}),
            q("295 个结果，显示前 200 个 · 近6个月 · 含无日期"));
  // Upcoming (from 1 May) first, ascending; the past after, latest first.
  EXPECT_FALSE(st.events.first().start.isBefore(DateTime::local(2025, 5, 1)));
  for (int i = 1; i < st.events.size(); ++i) {
    const auto& a = st.events[i - 1];
    const auto& b = st.events[i];
    EXPECT_LE(compareSearchEvents(a, b, DateTime::local(2025, 5, 1)), 0) << i;
  }
  // The latest undated to-do first.
  EXPECT_EQ(st.undatedResults.first().event.id, q("todo44"));
}

TEST(EventSearchRunner, TermsMatchAcrossTitleAndLocationOnlyOnceForSpanningEvents) {
  SearchFixture s;
  auto longOne = event("long", q("培训"), DateTime::local(2025, 3, 28, 9), q("北京 会议中心"));
  longOne->end = DateTime::local(2025, 4, 3, 18);  // spans the store's two-month slices
  s.manager().loadFromList({longOne, event("x", q("培训"), DateTime::local(2025, 4, 10, 9))});
  ASSERT_TRUE(s.search(q("培训 北京"), s.range(SearchRangePreset::thisYear)));
  ASSERT_EQ(s.runner->state().events.size(), 1);
  EXPECT_EQ(s.runner->state().events.first().id, q("long"));
  EXPECT_EQ(s.runner->state().totalCount, 1);
}

// An undated note is a candidate only when the whole query stands in it as
// written (the note store's own search), then every term must match; an
// undated to-do needs every term only, each in any of its texts.
TEST(EventSearchRunner, NotesNeedTheWholeQueryLiterallyThenEveryTerm) {
  SearchFixture s;
  struct Row {
    const char* title;
    const char* text;
    const char* tag;
    bool locked;
    bool found;
  };
  const Row rows[] = {
      {"读书 笔记", "", "", false, true},            // together in the title
      {"读书", "", "笔记", false, false},            // apart: title and tag
      {"读书", "今天的笔记", "", false, false},      // apart: title and text
      {"周末", "一份读书 笔记", "", false, true},    // together in the text
      {"周末", "", "读书 笔记", false, true},        // together in the tag
      {"周末", "读书  笔记", "", false, false},      // another spacing
      {"周末", "笔记 读书", "", false, false},       // another order
      {"周末", "读书 笔记", "", true, false},        // a locked note's text stays out
      {"读书 笔记", "", "", true, true},             // its title does not
  };
  QList<NoteSearchRecord> notes;
  for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i) {
    NoteSearchRecord n;
    n.id = i + 1;
    n.title = q(rows[i].title);
    n.plainText = q(rows[i].text);
    n.tag = q(rows[i].tag);
    n.isLocked = rows[i].locked;
    n.updatedAt = DateTime::local(2025, 4, 1).addDays(i);
    notes << n;
  }
  s.notes->notes = notes;
  TodoItem apart = undatedTodo(0, q("读书"));
  apart.description = q("写笔记");
  s.engine->get<TodoManager>().loadFromList({apart});
  ASSERT_TRUE(s.search(q("读书 笔记"), s.range()));
  QSet<QString> shown;
  for (const auto& r : s.runner->state().undatedResults) shown.insert(r.event.id);
  for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i)
    EXPECT_EQ(shown.contains(QStringLiteral("note_%1").arg(i + 1)), rows[i].found) << i;
  EXPECT_TRUE(shown.contains(apart.id)) << "a to-do with the words apart is found";
}

TEST(EventSearchRunner, ALaterRunVoidsAnEarlierOneAndAnEmptyQueryClears) {
  SearchFixture s;
  s.manager().loadFromList({event("a", q("苹果"), DateTime::local(2025, 5, 2, 9)),
                            event("b", q("香蕉"), DateTime::local(2025, 5, 3, 9))});
  s.notes->loaded = false;  // the first run waits for the notes
  int changes = 0;
  QObject::connect(s.runner.get(), &EventSearchRunner::stateChanged, [&] { ++changes; });
  s.runner->run(q("苹果"), s.range());
  s.runner->run(q("香蕉"), s.range());
  drainEvents(20);
  EXPECT_TRUE(s.runner->state().isSearching);
  s.notes->finishLoading();
  ASSERT_TRUE(waitUntil([&] { return !s.runner->state().isSearching; }));
  ASSERT_EQ(s.runner->state().events.size(), 1);
  EXPECT_EQ(s.runner->state().events.first().id, q("b"));
  drainEvents(20);
  EXPECT_EQ(s.runner->state().events.first().id, q("b"));

  s.runner->run(q("   "), s.range());
  EXPECT_EQ(s.runner->state().activeQuery, QString());
  EXPECT_TRUE(s.runner->state().events.isEmpty());
  EXPECT_EQ(s.runner->state().totalCount, 0);
  EXPECT_FALSE(s.runner->state().isSearching);
  EXPECT_GE(changes, 3);
}

TEST(EventSearchRunner, CancelLeavesTheSearchingStateUntouched) {
  SearchFixture s;
  s.manager().loadFromList({event("a", q("苹果"), DateTime::local(2025, 5, 2, 9))});
  s.runner->run(q("苹果"), s.range());
  s.runner->cancel();
  drainEvents(50);
  EXPECT_TRUE(s.runner->state().events.isEmpty());
}

// A result kept in its own zone is dated and ordered by its local time: 09:00
// in Tokyo is 08:00 in Shanghai, 20:00 the day before in New York.
TEST(EventSearchRunner, ZonedResultsShowAtTheirLocalTime) {
  SearchFixture s;
  auto tokyo = event("tokyo", q("东京电话"), DateTime::local(2025, 5, 20, 9));
  tokyo->startTimezone = QStringLiteral("Asia/Tokyo");
  tokyo->endTimezone = QStringLiteral("Asia/Tokyo");
  s.manager().loadFromList({tokyo});
  ASSERT_TRUE(s.search(q("电话"), s.range()));
  ASSERT_EQ(s.runner->state().events.size(), 1);
  const DateTime local = DateTime::utc(2025, 5, 20, 0, 0).toLocal();
  const Event& shown = s.runner->state().events.first();
  EXPECT_TRUE(shown.start.isSameDate(local));
  EXPECT_EQ(shown.start.hour(), local.hour());
}

}  // namespace event_search_runner_test
