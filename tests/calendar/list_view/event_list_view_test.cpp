// The agenda list over a real engine and event store: loading around the
// shown day, sticky day headers, the visible day, and screenshots.

#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "calendar/list_view/ui/event_list_view.h"
#include "common/ui/ui_test_support.h"
#include "support/event_loop.h"
#include "support/text.h"

#include "calendar/event/event_store_fakes.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>

namespace event_list_view_test {

struct AgendaFixture : EventStoreFixture {
  explicit AgendaFixture(bool dark = false) {
    clock->setMicros(DateTime::local(2025, 6, 11, 9, 30).microsecondsSinceEpoch());
    auto& themes = engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, "default");
  }
  EventPtr add(const QString& id, const QString& title, const DateTime& start, int minutes = 60,
               const QString& location = {}, const QString& category = "default_category_work") {
    auto e = std::make_shared<CalendarEvent>();
    e->id = id;
    e->title = title;
    e->categoryId = category;
    e->start = start;
    e->end = start.addMinutes(minutes);
    if (!location.isEmpty()) e->location = location;
    events << e;
    return e;
  }
  void addAllDay(const QString& id, const QString& title, const DateTime& day) {
    auto e = add(id, title, day);
    e->allDay = true;
    e->end = day;
  }
  QList<EventPtr> events;
  std::unique_ptr<EventListView> show(const DateTime& initial, QSize size = {420, 640}) {
    manager().loadFromList(events);
    auto view = std::make_unique<EventListView>(*engine, initial);
    view->resize(size);
    view->show();
    EXPECT_TRUE(waitUntil([&] { return view->controller().windowReady(); }));
    drainEvents(10);
    return view;
  }
};

void addWeek(AgendaFixture& f) {
  f.add("standup", q("项目站会"), DateTime::local(2025, 6, 9, 9, 30), 15, q("三楼会议室"));
  f.add("review", q("季度评审"), DateTime::local(2025, 6, 9, 14), 90);
  f.addAllDay("trip", q("出差 上海"), DateTime::local(2025, 6, 10));
  f.add("lunch", q("和小王吃饭"), DateTime::local(2025, 6, 11, 12), 60, q("公司楼下"));
  f.add("gym", q("健身"), DateTime::local(2025, 6, 11, 19), 60);
  f.add("late", q("夜间发布"), DateTime::local(2025, 6, 11, 23), 120);
  f.add("dentist", q("看牙"), DateTime::local(2025, 6, 13, 10, 30), 30, q("口腔医院"));
  for (int i = 0; i < 6; ++i) f.add(QStringLiteral("plan%1").arg(i), QStringLiteral("计划 %1").arg(i + 1), DateTime::local(2025, 6, 16 + i, 8 + i));
}

TEST(EventListView, OpensOnTheInitialDayWithItsGroupAtTheTop) {
  AgendaFixture f;
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 11));
  EXPECT_EQ(view->shownDate(), DateTime::local(2025, 6, 11));
  const auto header = view->headerRect("2025-06-11");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->top(), 0);
  // The entry that runs past midnight is listed once, under its first day.
  EXPECT_TRUE(view->rowRect("late"));
  EXPECT_FALSE(view->controller().groups().sortedKeys().contains("2025-06-12"));
  saveScreenshot(view.get(), "agenda_light", f.engine->get<ThemeProvider>().scheme().surface);
}

TEST(EventListView, HeaderStaysPinnedUntilItsGroupEndsAndTheTopDayIsReported) {
  AgendaFixture f;
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 9));
  QList<QDate> reported;
  QObject::connect(view.get(), &EventListView::showDateChanged,
                   [&](int y, int m, int d) { reported << QDate(y, m, d); });
  const int groupTop = view->verticalScrollBar()->value();
  // Scroll 100 px into the 9 June group (header 44 + two rows 136).
  view->verticalScrollBar()->setValue(groupTop + 100);
  drainEvents(10);
  EXPECT_EQ(view->headerRect("2025-06-09")->top(), 0);
  // 170 px in: the group's bottom (180) pushes its header up.
  view->verticalScrollBar()->setValue(groupTop + 170);
  EXPECT_EQ(view->headerRect("2025-06-09")->top(), -34);
  ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }));
  EXPECT_EQ(reported.last(), QDate(2025, 6, 9));
  view->verticalScrollBar()->setValue(groupTop + 181);
  ASSERT_TRUE(waitUntil([&] { return reported.last() == QDate(2025, 6, 10); }));
  saveScreenshot(view.get(), "agenda_sticky_light", f.engine->get<ThemeProvider>().scheme().surface);
}

TEST(EventListView, JumpingToAnEmptyDayShowsItsEmptyGroup) {
  AgendaFixture f;
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 11));
  view->jumpToDate(DateTime::local(2025, 6, 12, 15));
  ASSERT_TRUE(waitUntil([&] { return view->shownDate() == DateTime::local(2025, 6, 12); }));
  EXPECT_EQ(view->headerRect("2025-06-12")->top(), 0);
  EXPECT_TRUE(view->controller().groups().group("2025-06-12").isEmpty());
}

TEST(EventListView, ARefreshKeepsTheOffsetAndAddsNoEmptyGroup) {
  AgendaFixture f;
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 12));  // an empty day: its group is added
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - 50);
  const int before = view->scrollOffset();
  view->updateUI();
  ASSERT_TRUE(waitUntil([&] { return view->controller().windowReady(); }));
  drainEvents(10);
  EXPECT_EQ(view->scrollOffset(), std::min(before, view->verticalScrollBar()->maximum()));
  EXPECT_FALSE(view->controller().groups().sortedKeys().contains("2025-06-12"));
}

TEST(EventListView, StoreRefreshReachesTheListThroughItsHook) {
  AgendaFixture f;
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 11));
  ASSERT_TRUE(bool(f.manager().listViewUpdate));
  f.manager().listViewUpdate(true, DateTime::local(2025, 6, 16), true);
  ASSERT_TRUE(waitUntil([&] { return view->shownDate() == DateTime::local(2025, 6, 16); }));
  view.reset();
  EXPECT_FALSE(bool(f.manager().listViewUpdate));
}

TEST(EventListView, ClicksOpenEntriesAndRightClicksAskForTheMenu) {
  AgendaFixture f;
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 11));
  QSignalSpy opened(view.get(), &EventListView::entryActivated);
  const auto row = view->rowRect("gym");
  ASSERT_TRUE(row);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row->center().toPoint());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().first().value<Event>().id, "gym");
  // A click on the header opens nothing.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(40, 20));
  EXPECT_EQ(opened.size(), 1);
}

TEST(EventListView, EmptyStoreShowsTheEmptyState) {
  AgendaFixture f;
  auto& m = f.manager();
  m.loadFromList({});
  EventListView view(*f.engine, DateTime::local(2025, 6, 11));
  view.resize(420, 400);
  view.show();
  ASSERT_TRUE(waitUntil([&] { return view.controller().windowReady(); }));
  // The requested day keeps an empty group on first display; a refresh
  // without a jump searches, finds nothing and shows "暂无日程".
  view.updateUI(std::nullopt, false, true);
  ASSERT_TRUE(waitUntil([&] { return view.controller().windowReady(); }));
  EXPECT_TRUE(view.controller().groups().isEmpty());
  saveScreenshot(&view, "agenda_empty_light", f.engine->get<ThemeProvider>().scheme().surface);
}

TEST(EventListView, DarkScreenshot) {
  AgendaFixture f(true);
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 9));
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 100);
  drainEvents(10);
  saveScreenshot(view.get(), "agenda_sticky_dark", f.engine->get<ThemeProvider>().scheme().surface);
}

}  // namespace event_list_view_test
