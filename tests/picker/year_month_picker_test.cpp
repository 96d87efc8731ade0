#include "common/ui/ov_app_bar_action_button.h"
#include "engine/clock.h"
#include "picker/ui/year_month_picker.h"
#include "picker/year_month_picker_model.h"
#include "picker_test_support.h"
#include "support/event_loop.h"
#include "support/text.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using State = YearMonthPickerModel::CellState;

TEST(YearMonthPickerModel, MonthStatesAndYearSteps) {
  YearMonthPickerModel model(2025, 3);
  EXPECT_EQ(model.title(), q("2025年"));
  EXPECT_EQ(model.monthState(3, 2025, 6), State::selected);
  EXPECT_EQ(model.monthState(6, 2025, 6), State::current);
  EXPECT_EQ(model.monthState(7, 2025, 6), State::plain);
  model.next();
  EXPECT_EQ(model.title(), q("2026年"));
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(model.monthState(m, 2025, 6), State::plain);
}

TEST(YearMonthPickerModel, YearGridRanges) {
  YearMonthPickerModel model(2025, 3);
  model.toggleGrid();
  EXPECT_EQ(model.title(), q("2020\u20132031"));
  EXPECT_EQ(model.previousTooltip(), q("上一组年份"));
  model.next();
  EXPECT_EQ(model.title(), q("2032\u20132043"));
  model.previous();
  model.previous();
  EXPECT_EQ(model.title(), q("2008\u20132019"));

  YearMonthPickerModel stepped(2025, 3);
  for (int i = 0; i < 14; ++i) stepped.next();
  stepped.toggleGrid();
  EXPECT_EQ(stepped.title(), q("2030\u20132041"));
  EXPECT_EQ(stepped.yearState(2039, 2025), State::selected);
  stepped.pickYear(2031);
  EXPECT_FALSE(stepped.showYearGrid());
  EXPECT_EQ(stepped.title(), q("2031年"));
  stepped.toggleGrid();
  EXPECT_EQ(stepped.title(), q("2030\u20132041"));
}

TEST(YearMonthPickerModel, YearsStayInThePickersRange) {
  YearMonthPickerModel first(1900, 1);
  first.previous();
  EXPECT_EQ(first.year(), 1900);
  first.toggleGrid();
  EXPECT_EQ(first.yearState(1899, 2025), State::disabled);
  first.pickYear(1899);
  EXPECT_TRUE(first.showYearGrid());
  YearMonthPickerModel last(2100, 12);
  last.next();
  EXPECT_EQ(last.year(), 2100);
}

TEST(YearMonthPickerModel, GridGeometry) {
  EXPECT_EQ(YearMonthPickerModel::columns(240, 30), 4);
  EXPECT_EQ(YearMonthPickerModel::columns(240, 60), 3);
  EXPECT_EQ(YearMonthPickerModel::columns(240, 200), 2);
  EXPECT_DOUBLE_EQ(YearMonthPickerModel::rowHeight(1.0), 44);
  EXPECT_GT(YearMonthPickerModel::rowHeight(2.0), 44);
}

struct YmRun {
  std::unique_ptr<Engine> engine;
  std::vector<std::pair<int, int>> picked;
  std::unique_ptr<YearMonthPickerContent> card;
};

std::unique_ptr<YmRun> openCard(bool dark = false) {
  auto run = std::make_unique<YmRun>();
  auto clock = std::make_shared<ManualClock>(DateTime::local(2025, 6, 10, 9).microsecondsSinceEpoch());
  run->engine = std::make_unique<Engine>(Engine::Options{.clock = clock});
  run->engine->get<ThemeProvider>().setAnimationsEnabled(false);
  run->engine->get<ThemeProvider>().setChoice(dark ? 2 : 1, q("default"));
  auto* r = run.get();
  run->card = std::make_unique<YearMonthPickerContent>(*run->engine, DateTime::local(2025, 3, 15),
                                                       [r](int y, int m) { r->picked.push_back({y, m}); });
  run->card->adjustSize();
  run->card->show();
  return run;
}

TEST(YearMonthPickerContent, YearClicksDoNotCallBackMonthClickDoes) {
  auto run = openCard();
  EXPECT_EQ(run->card->width(), 256);
  QTest::mouseClick(run->card->titleButton(), Qt::LeftButton);
  EXPECT_TRUE(run->card->model().showYearGrid());
  run->card->tapCell(11);  // 2031
  EXPECT_TRUE(run->picked.empty());
  EXPECT_EQ(run->card->model().title(), q("2031年"));
  QTest::mouseClick(run->card->grid(), Qt::LeftButton, {}, run->card->cellRect(4).center().toPoint());
  ASSERT_EQ(run->picked.size(), 1u);
  EXPECT_EQ(run->picked[0], (std::pair<int, int>{2031, 5}));
  // Three rows of four at the card's width.
  EXPECT_DOUBLE_EQ(run->card->cellRect(4).left(), 0);
  EXPECT_GT(run->card->cellRect(3).left(), 0);
}

// The whole card works from the keys: Tab goes arrow, title, arrow, grid; the
// title opens the years, the arrows move a current cell from the selected one,
// Return picks; a screen reader hears the title as a button and each cell.
TEST(YearMonthPickerContent, TheKeysPickAYearAndAMonth) {
  auto run = openCard();
  QApplication::setActiveWindow(run->card.get());
  QWidget* title = run->card->titleButton();
  QWidget* grid = run->card->grid();
  title->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(title->hasFocus());
  QAccessibleInterface* titleNode = QAccessible::queryAccessibleInterface(title);
  ASSERT_NE(titleNode, nullptr);
  EXPECT_EQ(titleNode->role(), QAccessible::Button);
  EXPECT_EQ(titleNode->text(QAccessible::Name), q("2025年"));
  QTest::keyClick(title, Qt::Key_Space);
  EXPECT_TRUE(run->card->model().showYearGrid());
  EXPECT_EQ(titleNode->text(QAccessible::Name), q("2020\u20132031"));
  // The next stop after the title's right arrow is the grid.
  run->card->nextButton()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(run->card->nextButton(), Qt::Key_Tab);
  ASSERT_TRUE(grid->hasFocus());
  // From 2025 (selected): Right to 2026, Down to 2030, Return picks it.
  QTest::keyClick(grid, Qt::Key_Right);
  QTest::keyClick(grid, Qt::Key_Down);
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_FALSE(run->card->model().showYearGrid());
  EXPECT_EQ(run->card->model().title(), q("2030年"));
  EXPECT_TRUE(run->picked.empty());
  QAccessibleInterface* gridNode = QAccessible::queryAccessibleInterface(grid);
  ASSERT_NE(gridNode, nullptr);
  ASSERT_EQ(gridNode->childCount(), 12);
  EXPECT_EQ(gridNode->child(0)->text(QAccessible::Name), q("1月"));
  EXPECT_EQ(gridNode->child(0)->role(), QAccessible::Button);
  // The months start on the first (2030 has no selected month); End, Left, Return: November.
  QTest::keyClick(grid, Qt::Key_End);
  QTest::keyClick(grid, Qt::Key_Left);
  saveScreenshot(run->card.get(), q("picker_year_month_keys_light"),
                 run->engine->get<ThemeProvider>().scheme().surface);
  QTest::keyClick(grid, Qt::Key_Return);
  ASSERT_EQ(run->picked.size(), 1u);
  EXPECT_EQ(run->picked[0], (std::pair<int, int>{2030, 11}));
}

TEST(YearMonthPickerContent, Screenshots) {
  for (bool dark : {false, true}) {
    auto run = openCard(dark);
    drainEvents(30);
    const QColor bg = run->engine->get<ThemeProvider>().scheme().surface;
    saveScreenshot(run->card.get(), q("picker_year_month_") + (dark ? q("dark") : q("light")), bg);
    QTest::mouseClick(run->card->titleButton(), Qt::LeftButton);
    drainEvents(30);
    saveScreenshot(run->card.get(), q("picker_year_month_years_") + (dark ? q("dark") : q("light")), bg);
  }
}

}  // namespace
