// The list view page in the calendar page's frame: the shown date follows the
// list, and a date set elsewhere brings the list to it.

#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "calendar/show_date_change_notifier.h"
#include "calendar/ui/list_view/event_list_page.h"
#include "calendar/ui/list_view/event_list_view.h"
#include "calendar/ui/week_view/week_header.h"
#include "common/ui/ui_test_support.h"
#include "support/event_loop.h"

#include "calendar/calendar_world.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

namespace event_list_page_test {

struct RecordingEntries final : CalendarEntryHandler {
  QStringList opened, menus, deleted;
  void openEntry(const Event& e, QWidget*, QPoint) override { opened << e.id; }
  void deleteEntry(const Event& e, QWidget*, std::optional<DateTime>) override { deleted << e.id; }
  void openEntryMenu(const Event& e, QWidget*, QPoint, std::optional<DateTime>) override { menus << e.id; }
  void openDay(const DateTime&, QWidget*, QPoint) override {}
  void createEntry(const std::shared_ptr<CalendarEvent>&, const DateTime&, QWidget*, QPoint, bool, double) override {}
};

struct ListPageFixture : calendar_test::CalendarWorld {
  ShowDateChangeNotifier showDate{DateTime::local(2025, 6, 11)};
  RecordingEntries entries;
  std::unique_ptr<EventListPage> page;
  ListPageFixture() : CalendarWorld(DateTime::local(2025, 6, 11, 9)) {
    QList<EventPtr> list;
    for (int day = 1; day <= 28; day += 3) {
      auto e = std::make_shared<CalendarEvent>();
      e->id = QStringLiteral("e%1").arg(day);
      e->title = QStringLiteral("日程 %1").arg(day);
      e->categoryId = "default_category_work";
      e->start = DateTime::local(2025, 6, day, 10);
      e->end = DateTime::local(2025, 6, day, 11);
      list << e;
    }
    events().loadFromList(list);
    CalendarViewContext context{*engine, events(), showDate, entries, DateTime::local(2025, 6, 11)};
    page = std::make_unique<EventListPage>(context);
    page->resize(420, 500);
    page->show();
    EXPECT_TRUE(waitUntil([&] { return page->listView()->controller().windowReady(); }));
    drainEvents(10);
  }
};

TEST(EventListPage, ScrollingTheListMovesTheShownDateOnceWithoutJumpingBack) {
  ListPageFixture f;
  auto* list = f.page->listView();
  int changes = 0;
  QObject::connect(&f.showDate, &ShowDateChangeNotifier::changed, [&] { ++changes; });
  const int offset = list->scrollOffset();
  list->verticalScrollBar()->setValue(offset + 44 + 68 + 1);  // past the 11 June group
  ASSERT_TRUE(waitUntil([&] { return f.showDate.value() == DateTime::local(2025, 6, 13); }));
  drainEvents(50);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list->scrollOffset(), offset + 44 + 68 + 1);
}

TEST(EventListPage, ADateSetElsewhereBringsTheListToIt) {
  ListPageFixture f;
  f.showDate.update(DateTime::local(2025, 6, 13));
  ASSERT_TRUE(waitUntil([&] { return f.page->listView()->shownDate() == DateTime::local(2025, 6, 13); }));
  EXPECT_EQ(f.page->listView()->headerRect("2025-06-13")->top(), 0);
  // The same day again still scrolls the list back to it.
  f.page->listView()->verticalScrollBar()->setValue(0);
  f.page->navigateToDate(DateTime::local(2025, 6, 13, 15));
  ASSERT_TRUE(waitUntil([&] { return f.page->listView()->headerRect("2025-06-13")->top() == 0; }));
}

// Taps a day of the week header over the list.
void tapHeaderDay(WeekHeaderWidget& header, const DateTime& day) {
  const int index = int(header.rowStart().calendarDaysTo(day));
  ASSERT_TRUE(index >= 0 && index < 7) << index;
  const double cell = header.width() / 7.0;
  QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(int(cell * index + cell / 2), header.height() / 2));
}

TEST(EventListPage, WeekHeaderTapsBringTheListToTheDay) {
  ListPageFixture f;
  auto* header = f.page->weekHeader();
  auto* list = f.page->listView();
  ASSERT_TRUE(header);
  EXPECT_LT(header->geometry().bottom(), list->geometry().top());
  EXPECT_EQ(header->selectedDays(), QList<DateTime>{DateTime::local(2025, 6, 11)});

  // Another day: the shown date moves and the list lands on that day's group
  // (an empty one for a day without entries).
  tapHeaderDay(*header, DateTime::local(2025, 6, 12));
  EXPECT_EQ(f.showDate.value(), DateTime::local(2025, 6, 12));
  ASSERT_TRUE(waitUntil([&] { return list->headerRect("2025-06-12") && list->headerRect("2025-06-12")->top() == 0; }));
  EXPECT_EQ(header->selectedDays(), QList<DateTime>{DateTime::local(2025, 6, 12)});

  // The same day again: no notification, but the list still scrolls back to it.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  drainEvents(20);
  f.showDate.update(DateTime::local(2025, 6, 12));
  tapHeaderDay(*header, DateTime::local(2025, 6, 12));
  ASSERT_TRUE(waitUntil([&] { return list->headerRect("2025-06-12") && list->headerRect("2025-06-12")->top() == 0; }));

  // A horizontal swipe does not page the fixed week.
  const DateTime row = header->rowStart();
  QTest::mousePress(header, Qt::LeftButton, {}, QPoint(header->width() - 5, header->height() / 2));
  QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(5, header->height() / 2));
  EXPECT_EQ(header->rowStart(), row);
}

TEST(EventListPage, TheHeaderFollowsTheListIntoTheNextWeek) {
  ListPageFixture f;
  f.page->listView()->jumpToDate(DateTime::local(2025, 6, 19));
  ASSERT_TRUE(waitUntil([&] { return f.showDate.value() == DateTime::local(2025, 6, 19); }));
  EXPECT_EQ(f.page->weekHeader()->selectedDays(), QList<DateTime>{DateTime::local(2025, 6, 19)});
  EXPECT_LE(f.page->weekHeader()->rowStart(), DateTime::local(2025, 6, 19));
  EXPECT_GT(f.page->weekHeader()->rowStart().addDays(7), DateTime::local(2025, 6, 19));
}

TEST(EventListPage, Screenshots) {
  for (bool dark : {false, true}) {
    ListPageFixture f;
    auto& themes = f.engine->get<ThemeProvider>();
    themes.setChoice(dark ? 2 : 1, "default");
    f.page->listView()->verticalScrollBar()->setValue(44 + 68 + 20);  // a header pinned mid-group
    drainEvents(30);
    saveScreenshot(f.page.get(), dark ? "agenda_page_dark" : "agenda_page_light", themes.scheme().surface);
  }
}

TEST(EventListPage, APreviewListsItsOwnStore) {
  ListPageFixture f;
  EventManager preview(*f.engine, EventManager::Options{.isTemp = true});
  preview.applySearchAndCategoryFilter = false;
  auto e = std::make_shared<CalendarEvent>();
  e->id = "p1";
  e->title = QStringLiteral("导入的日程");
  e->start = DateTime::local(2025, 6, 11, 14);
  e->end = DateTime::local(2025, 6, 11, 15);
  preview.setEventList({e});
  ShowDateChangeNotifier shown{DateTime::local(2025, 6, 11)};
  CalendarViewContext context{*f.engine, preview, shown, f.entries, DateTime::local(2025, 6, 11)};
  context.isPreview = true;
  EventListPage page(context);
  page.resize(420, 500);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.listView()->controller().windowReady(); }));
  EXPECT_TRUE(page.listView()->rowRect("p1"));
  EXPECT_FALSE(page.listView()->rowRect("e10"));  // the engine's store is not listed
}

TEST(EventListPage, ClicksReachTheCalendarPage) {
  ListPageFixture f;
  auto* list = f.page->listView();
  const auto row = list->rowRect("e13");
  ASSERT_TRUE(row);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row->center().toPoint());
  EXPECT_EQ(f.entries.opened, QStringList{"e13"});
}

}  // namespace event_list_page_test
