// The search page over a real engine: states of the body, the status line,
// the chips, the custom range and screenshots light and dark.

#include "app/theme/theme_provider.h"
#include "calendar/create_schedule_port.h"
#include "calendar/event/event_manager.h"
#include "calendar/search/note_search_source.h"
#include "calendar/search/ui/calendar_event_search_page.h"
#include "calendar/search/ui/event_search_runner.h"
#include "calendar/search/ui/search_range_dialog.h"
#include "calendar/search/ui/search_result_list.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_side_scroll_area.h"
#include "common/ui/ui_test_support.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/text.h"
#include "todo/todo_manager.h"
#include "todo/todo_test_support.h"
#include "utils/color_ops.h"

#include "calendar/calendar_world.h"
#include "todo/todo_completion_sound.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace calendar_event_search_page_test {

struct PageFixture : calendar_test::CalendarWorld {
  explicit PageFixture(bool dark = false) : CalendarWorld(DateTime::local(2025, 6, 11, 15, 0), dark) {
    QList<EventPtr> list;
    const auto add = [&](const char* id, const char* title, DateTime start, const char* location = "",
                         const char* desc = "") {
      auto e = std::make_shared<CalendarEvent>();
      e->id = id;
      e->title = q(title);
      e->categoryId = "default_category_work";
      e->start = start;
      e->end = start.addHours(1);
      if (*location) e->location = q(location);
      if (*desc) e->description = q(desc);
      list << e;
    };
    add("w1", "项目周会", DateTime::local(2025, 6, 11, 10), "三楼会议室");
    add("w2", "项目周会", DateTime::local(2025, 6, 18, 10), "三楼会议室", "讨论发布计划");
    add("w3", "周会复盘", DateTime::local(2025, 6, 12, 16), "", "上周问题的跟进");
    add("w4", "项目周会", DateTime::local(2025, 6, 4, 10), "线上");
    add("o1", "午餐", DateTime::local(2025, 6, 11, 12));
    events().loadFromList(list);
    TodoItem todo;
    todo.id = "t1";
    todo.title = q("准备周会材料");
    todo.description = q("整理上周数据");
    todo.categoryId = "default_category_todo";
    todo.updatedAt = DateTime::local(2025, 6, 10, 9);
    engine->get<TodoManager>().loadFromList({todo});
  }
  const ColorScheme& scheme() { return engine->get<ThemeProvider>().scheme(); }
};

bool waitForIdleRunner(CalendarEventSearchPage& page) {
  return waitUntil([&] { return !page.runner().state().isSearching; });
}

// Searches at once and waits until the results are shown and complete.
bool searchAndShowResults(CalendarEventSearchPage& page, const QString& text) {
  page.searchField()->setText(text);
  page.scheduleSearch(true);
  return waitUntil([&] { return page.bodyState() == CalendarEventSearchPage::BodyState::results; }) &&
         waitForIdleRunner(page);
}

TEST(CalendarEventSearchPage, OpensIdleWithTheRangeInTheStatusLine) {
  PageFixture f;
  CalendarEventSearchPage page(*f.engine);
  page.resize(560, 560);
  page.show();
  EXPECT_EQ(page.bodyState(), CalendarEventSearchPage::BodyState::idle);
  EXPECT_EQ(page.statusText(), q("当前范围：近6个月"));
  EXPECT_TRUE(page.chip(1)->isActive());
  EXPECT_FALSE(page.clearAction()->isVisible());
  // The range chips stand in a row 32 high that holds each of them whole.
  auto* row = page.findChild<OvSideScrollArea*>(QStringLiteral("searchChipRow"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->height(), 32);
  for (int i = 0; i < 6; ++i) EXPECT_LE(page.chip(i)->sizeHint().height(), 32) << i;
  saveScreenshot(&page, "search_idle_light", f.scheme().surface);
}

// The field's border turns to the primary tint as the first character comes,
// over 160 ms, and back when the field is emptied.
TEST(CalendarEventSearchPage, TheFieldsBorderFollowsItsTextOver160Ms) {
  PageFixture f;
  f.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  CalendarEventSearchPage page(*f.engine);
  page.resize(560, 560);
  page.show();
  const QColor idle = page.shownFieldBorder();
  const QColor typing = colorops::at(f.scheme().primary, 0.24);
  EXPECT_EQ(idle, colorops::at(f.scheme().outlineVariant, 0.34));
  page.searchField()->setText(q("周"));
  EXPECT_EQ(page.fieldBorderAnimation().state(), QAbstractAnimation::Running);
  EXPECT_EQ(page.fieldBorderAnimation().duration(), 160);
  ASSERT_TRUE(waitUntil([&] { return page.fieldBorderAnimation().state() == QAbstractAnimation::Stopped; }));
  EXPECT_EQ(page.shownFieldBorder(), typing);
  page.searchField()->clear();
  ASSERT_TRUE(waitUntil([&] { return page.fieldBorderAnimation().state() == QAbstractAnimation::Stopped; }));
  EXPECT_EQ(page.shownFieldBorder(), idle);
}

TEST(CalendarEventSearchPage, TypingSearchesAfterAPauseAndShowsGroupedRows) {
  PageFixture f;
  CalendarEventSearchPage page(*f.engine);
  page.resize(560, 560);
  page.show();
  // Two edits as a user types them (an input method commits the characters).
  page.searchField()->insert(q("周"));
  page.searchField()->insert(q("会"));
  EXPECT_TRUE(page.clearAction()->isVisible());
  EXPECT_EQ(page.bodyState(), CalendarEventSearchPage::BodyState::idle);  // 220 ms later
  ASSERT_TRUE(waitUntil([&] { return page.bodyState() == CalendarEventSearchPage::BodyState::results; }));
  ASSERT_TRUE(waitForIdleRunner(page));
  EXPECT_EQ(page.statusText(), q("5 个结果 · 近6个月 · 含无日期"));
  const auto& entries = page.resultList()->entries();
  ASSERT_GE(entries.size(), 3);
  // Today first, then later days, then the past, then the undated section.
  EXPECT_EQ(entries[0].kind, SearchEntry::Kind::dateHeader);
  EXPECT_EQ(entries[0].date, DateTime::local(2025, 6, 11));
  EXPECT_EQ(entries[1].event.id, "w1");
  EXPECT_EQ(entries.last().event.id, "t1");
  EXPECT_EQ(entries.last().label, q("未计划"));
  saveScreenshot(&page, "search_results_light", f.scheme().surface);

  // Emptying the field returns to the idle body after the pause.
  page.clearAction()->trigger();
  EXPECT_TRUE(page.searchField()->text().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return page.bodyState() == CalendarEventSearchPage::BodyState::idle; }));
  EXPECT_EQ(page.statusText(), q("当前范围：近6个月"));
}

TEST(CalendarEventSearchPage, AnUndatedToDoOpensInTheCreationSheetAndSearchesAgainAfter) {
  PageFixture f;
  QList<CreateScheduleOptions> opened;
  f.engine->get<CreateSchedulePort>().open = [&](QWidget*, CreateScheduleOptions o) { opened << o; };
  CalendarEventSearchPage page(*f.engine);
  page.resize(560, 560);
  page.show();
  ASSERT_TRUE(searchAndShowResults(page, q("周会")));
  const int last = int(page.resultList()->entries().size()) - 1;
  ASSERT_EQ(page.resultList()->entries().at(last).event.id, "t1");
  Q_EMIT page.resultList()->entryActivated(last);
  ASSERT_EQ(opened.size(), 1);
  ASSERT_TRUE(opened[0].initTodo);
  EXPECT_EQ(opened[0].initTodo->id, "t1");
  EXPECT_EQ(opened[0].initTodo->title, q("准备周会材料"));
  EXPECT_EQ(opened[0].initTabIndex, 1);
  EXPECT_FALSE(opened[0].initEvent);

  // A change made in the sheet shows once it closes: the search runs again.
  TodoItem renamed = *f.engine->get<TodoManager>().getTodoById("t1");
  renamed.title = q("周会材料已发");
  f.engine->get<TodoManager>().loadFromList({renamed});
  ASSERT_TRUE(opened[0].onClosed);
  opened[0].onClosed();
  ASSERT_TRUE(waitUntil([&] {
    const auto& entries = page.resultList()->entries();
    return !entries.isEmpty() && entries.last().event.title == q("周会材料已发");
  }));
}

// Ticking the circle of an undated to-do found by search completes the stored
// to-do and strikes the row through in place, without a new search; the
// row's placeholder day is not saved as the to-do's date.
TEST(CalendarEventSearchPage, UndatedToDoCircleCompletesItInPlace) {
  PageFixture f;
  f.engine->get<TodoCompletionSound>().setAssetPlayer([](const QString&, std::function<void(const QString&)> done) {
    done({});
  });
  TodoItem todo;
  todo.id = "paper";
  todo.title = q("周会纪要归档");
  todo.categoryId = "default_category_todo";
  ASSERT_EQ(waitFor([&](auto done) { f.engine->get<TodoManager>().addTodo(todo, done); }), QString());
  CalendarEventSearchPage page(*f.engine);
  page.resize(560, 560);
  page.show();
  ASSERT_TRUE(searchAndShowResults(page, q("纪要")));
  SearchResultList* list = page.resultList();
  int row = -1;
  for (int i = 0; i < list->entries().size(); ++i)
    if (list->entries()[i].event.id == "paper") row = i;
  ASSERT_GE(row, 0);
  const int searches = page.runner().generation();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->completionCircleRect(row).center().toPoint());
  ASSERT_TRUE(waitUntil([&] { return list->rowShowsCompleted(row); }));
  EXPECT_EQ(page.runner().generation(), searches);
  EXPECT_EQ(list->entries()[row].event.id, "paper");
  const auto stored = storedTodo(f.dir.path(), "paper");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->isCompleted);
  EXPECT_FALSE(stored->start.has_value());
  saveScreenshot(&page, "search_todo_completed_light", f.scheme().surface);
}

TEST(CalendarEventSearchPage, NoResultsAndPresetChips) {
  PageFixture f;
  CalendarEventSearchPage page(*f.engine);
  page.resize(560, 560);
  page.show();
  page.searchField()->setText(q("不存在的东西"));
  page.scheduleSearch(true);
  ASSERT_TRUE(waitUntil([&] { return page.bodyState() == CalendarEventSearchPage::BodyState::noResults; }));
  EXPECT_EQ(page.statusText(), q("0 个结果 · 近6个月"));
  saveScreenshot(&page, "search_empty_light", f.scheme().surface);

  page.searchField()->setText(q("周会"));
  leftClick(page.chip(2), page.chip(2)->rect().center());  // 本周: 9–15 June
  ASSERT_TRUE(waitUntil([&] { return page.bodyState() == CalendarEventSearchPage::BodyState::results; }));
  ASSERT_TRUE(waitForIdleRunner(page));
  EXPECT_TRUE(page.chip(2)->isActive());
  EXPECT_EQ(page.range(), (SearchDateRange{DateTime::local(2025, 6, 9), DateTime::local(2025, 6, 15)}));
  EXPECT_EQ(page.statusText(), q("3 个结果 · 本周 · 含无日期"));
}

TEST(CalendarEventSearchPage, CustomRangeShowsOnItsChipUntilAPresetIsChosen) {
  PageFixture f;
  CalendarEventSearchPage page(*f.engine);
  page.resize(560, 560);
  page.show();
  page.applyCustomRange({DateTime::local(2025, 6, 1), DateTime::local(2025, 6, 30)});
  EXPECT_EQ(page.chip(0)->label(), q("2025.6.1 - 2025.6.30"));
  EXPECT_TRUE(page.chip(0)->isActive());
  EXPECT_EQ(page.statusText(), q("当前范围：2025.6.1 - 2025.6.30"));
  page.applyPreset(SearchRangePreset::thisYear);
  EXPECT_EQ(page.chip(0)->label(), q("自定义"));
}

// The status line is cut with "…" at the page's width of the moment: whole
// when it fits, cut when the page narrows, whole again when it widens.
TEST(CalendarEventSearchPage, TheStatusLineIsCutToThePagesWidth) {
  PageFixture f;
  CalendarEventSearchPage page(*f.engine);
  page.applyCustomRange({DateTime::local(2025, 6, 1), DateTime::local(2025, 6, 30)});  // before the first layout
  page.resize(560, 560);
  page.show();
  auto* status = page.findChild<QLabel*>("searchStatus");
  ASSERT_TRUE(status);
  const auto shown = [&](int width) {
    page.resize(width, 560);
    drainEvents(20);
    return status->text();
  };
  EXPECT_EQ(shown(560), page.statusText());
  const QString narrow = shown(150);
  ASSERT_GT(status->fontMetrics().horizontalAdvance(page.statusText()), status->width());
  EXPECT_TRUE(narrow.endsWith(q("…"))) << narrow.toStdString();
  EXPECT_LE(status->fontMetrics().horizontalAdvance(narrow), status->width());
  EXPECT_EQ(shown(560), page.statusText());
  EXPECT_EQ(status->toolTip(), page.statusText());
}

TEST(CalendarEventSearchPage, RangeDialogReturnsTheDraftOrNothing) {
  PageFixture f;
  QWidget window;
  window.resize(900, 620);
  window.show();
  std::optional<std::optional<SearchDateRange>> got;
  auto* dialog = showSearchRangeDialog(*f.engine, &window, {DateTime::local(2025, 6, 9), DateTime::local(2025, 6, 15)},
                                       [&](std::optional<SearchDateRange> r) { got = r; });
  ASSERT_TRUE(dialog);
  auto* summary = dialog->findChild<QLabel*>("rangeSummary");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->text(), q("2025.6.9 - 2025.6.15"));
  saveScreenshot(dialog->card(), "search_range_dialog_light", f.scheme().surface);
  auto* confirm = dialog->findChild<QPushButton*>("rangeConfirm");
  confirm->click();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (SearchDateRange{DateTime::local(2025, 6, 9), DateTime::local(2025, 6, 15)}));

  got.reset();
  auto* second = showSearchRangeDialog(*f.engine, &window, {DateTime::local(2025, 6, 9), DateTime::local(2025, 6, 15)},
                                       [&](std::optional<SearchDateRange> r) { got = r; });
  second->findChild<QPushButton*>("rangeCancel")->click();
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->has_value());
}

// A tile opens the month calendar in a card of its own, rounded by 14.
TEST(CalendarEventSearchPage, RangeTilesOpenTheMonthCalendarInACardRoundedBy14) {
  PageFixture f;
  QWidget window;
  window.resize(900, 620);
  window.show();
  auto* dialog = showSearchRangeDialog(*f.engine, &window, {DateTime::local(2025, 6, 9), DateTime::local(2025, 6, 15)},
                                       [](std::optional<SearchDateRange>) {});
  ASSERT_TRUE(dialog);
  const auto before = window.findChildren<OvModalDialog*>();
  dialog->findChild<QAbstractButton*>("rangeStartTile")->click();
  OvModalDialog* calendar = nullptr;
  for (OvModalDialog* d : window.findChildren<OvModalDialog*>())
    if (!before.contains(d)) calendar = d;
  ASSERT_NE(calendar, nullptr);
  auto* card = qobject_cast<OvDialogCard*>(calendar->card());
  ASSERT_NE(card, nullptr);
  EXPECT_DOUBLE_EQ(card->radius(), 14);
}

TEST(CalendarEventSearchPage, OpensAsADialogSizedFromTheWindow) {
  PageFixture f;
  QWidget window;
  window.resize(900, 620);
  window.show();
  auto* dialog = CalendarEventSearchPage::show(*f.engine, &window);
  ASSERT_TRUE(dialog);
  drainEvents(20);
  EXPECT_EQ(dialog->card()->size(), QSize(560, 508));
  auto* page = dialog->card()->findChild<CalendarEventSearchPage*>();
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->searchField()->hasFocus() || !QApplication::focusWindow());
  dialog->closeWith(std::nullopt);
}

// The dialog's corners are round, radius 22, at the window's smallest size: the page
// and its result list painted the surface square over the card's rounded corners.
TEST(CalendarEventSearchPage, TheDialogsCornersStayRoundOverItsPage) {
  PageFixture f;
  QWidget window;
  window.resize(900, 620);
  window.show();
  auto* dialog = CalendarEventSearchPage::show(*f.engine, &window);
  ASSERT_TRUE(dialog);
  auto* page = dialog->card()->findChild<CalendarEventSearchPage*>();
  ASSERT_TRUE(page && searchAndShowResults(*page, q("周会")));
  const QImage card = dialog->card()->grab().toImage();
  const QColor surface = f.scheme().surface;
  const auto isSurface = [&](int x, int y) { return card.pixelColor(x, y).rgb() == surface.rgb(); };
  const int w = card.width() - 1, h = card.height() - 1;
  for (const QPoint corner : {QPoint(1, 1), QPoint(w - 1, 1), QPoint(1, h - 1), QPoint(w - 1, h - 1)})
    EXPECT_FALSE(isSurface(corner.x(), corner.y())) << corner.x() << "," << corner.y() << " lies outside the rounded card";
  EXPECT_TRUE(isSurface(w / 2, h - 3)) << "the card itself is the surface";
  dialog->closeWith(std::nullopt);
}

TEST(CalendarEventSearchPage, DarkScreenshot) {
  PageFixture f(true);
  CalendarEventSearchPage page(*f.engine);
  page.resize(560, 560);
  page.show();
  ASSERT_TRUE(searchAndShowResults(page, q("周会")));
  saveScreenshot(&page, "search_results_dark", f.scheme().surface);
  // The undated section at the end of the list.
  page.resultList()->verticalScrollBar()->setValue(page.resultList()->verticalScrollBar()->maximum());
  drainEvents(10);
  saveScreenshot(&page, "search_results_end_dark", f.scheme().surface);
  page.searchField()->setText(q("不存在的东西"));
  page.scheduleSearch(true);
  ASSERT_TRUE(waitUntil([&] { return page.bodyState() == CalendarEventSearchPage::BodyState::noResults; }));
  saveScreenshot(&page, "search_empty_dark", f.scheme().surface);
}

// The chip row, once it overflows (a long custom range on its first chip, a larger
// font): a plain wheel turn moves it on and back, and the forward edge button
// pages it.
TEST(CalendarEventSearchPage, AnOverflowingChipRowScrollsByTheWheel) {
  PageFixture f;
  QWidget window;
  window.resize(900, 620);
  window.show();
  auto* dialog = CalendarEventSearchPage::show(*f.engine, &window);
  ASSERT_TRUE(dialog);
  auto* page = dialog->card()->findChild<CalendarEventSearchPage*>();
  ASSERT_TRUE(page);
  page->applyCustomRange({DateTime::local(2024, 12, 28), DateTime::local(2025, 12, 31)});
  drainEvents(20);
  auto* row = page->findChild<OvSideScrollArea*>(QStringLiteral("searchChipRow"));
  ASSERT_TRUE(row);
  row->setFixedWidth(row->widget()->minimumSizeHint().width() / 2);
  QScrollBar* bar = row->horizontalScrollBar();
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; })) << "the chips overflow the row";
  EXPECT_EQ(bar->value(), 0);
  const auto turn = [&](int dy) {
    const QPoint at = row->viewport()->rect().center();
    QWheelEvent e(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(row->viewport(), &e);
    return bar->value();
  };
  EXPECT_GT(turn(-120), 0);
  EXPECT_EQ(turn(120), 0);
  ASSERT_TRUE(row->forwardButton());
  EXPECT_TRUE(row->forwardButton()->isVisible());
  saveScreenshot(dialog->card(), "search_chip_row_overflowing", f.scheme().surface);
  row->forwardButton()->click();
  EXPECT_TRUE(waitUntil([&] { return bar->value() > 0; }));
  dialog->closeWith(std::nullopt);
}

}  // namespace calendar_event_search_page_test
