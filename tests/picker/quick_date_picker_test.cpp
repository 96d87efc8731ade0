#include "common/ui/ov_buttons.h"
#include "engine/clock.h"
#include "picker/quick_date_picker_model.h"
#include "picker/ui/calendar/calendar_picker.h"
#include "picker/ui/quick_date_picker.h"
#include "picker_test_support.h"
#include "support/event_loop.h"
#include "support/text.h"

#include <QTest>
#include <QAccessible>
#include <gtest/gtest.h>

namespace {

TEST(QuickDatePickerModel, WeekendAndNextMondayForEachWeekday) {
  // ISO weekday → (days to the first Saturday after today, days to the first Monday after today)
  const int table[7][3] = {{1, 5, 7}, {2, 4, 6}, {3, 3, 5}, {4, 2, 4}, {5, 1, 3}, {6, 7, 2}, {7, 6, 1}};
  for (const auto& row : table) {
    EXPECT_EQ(QuickDatePickerModel::daysToWeekend(row[0]), row[1]) << row[0];
    EXPECT_EQ(QuickDatePickerModel::daysToNextMonday(row[0]), row[2]) << row[0];
  }
}

TEST(QuickDatePickerModel, SixDatesAtLocalMidnight) {
  // Saturday 2024-12-28, late in the evening.
  const auto items = QuickDatePickerModel::items(DateTime::local(2024, 12, 28, 23, 59));
  ASSERT_EQ(items.size(), 6u);
  const char* labels[] = {"今天", "明天", "后天", "本周末", "下周一", "两周后"};
  const char* captions[] = {"12/28", "12/29", "12/30", "1/4", "12/30", "1/11"};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(items[i].label, q(labels[i]));
    EXPECT_EQ(items[i].caption, q(captions[i])) << i;
    EXPECT_EQ(items[i].date.hour(), 0);
    EXPECT_EQ(items[i].date.minute(), 0);
  }
  EXPECT_EQ(items[0].accent, QColor(0xFF9800));
  EXPECT_EQ(items[5].accent, QColor(0xEC407A));
  // New year's eve: "明天" rolls over to 1/1.
  const auto eve = QuickDatePickerModel::items(DateTime::local(2025, 12, 31, 8));
  EXPECT_EQ(eve[0].caption, q("12/31"));
  EXPECT_EQ(eve[1].caption, q("1/1"));
  EXPECT_EQ(eve[1].date.year(), 2026);
}

struct QuickRun {
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> host;
  std::vector<std::optional<QuickDatePickerResult>> answers;
  OvModalDialog* dialog = nullptr;
  QuickDatePickerWidget* widget = nullptr;
};

std::unique_ptr<QuickRun> openQuick(bool showClear, int width = 800, bool dark = false) {
  auto run = std::make_unique<QuickRun>();
  run->clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 7, 23, 59).microsecondsSinceEpoch());
  run->engine = std::make_unique<Engine>(Engine::Options{.clock = run->clock});
  run->engine->get<ThemeProvider>().setAnimationsEnabled(false);
  run->engine->get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
  run->host = makePickerHost(*run->engine, width);
  auto* r = run.get();
  run->dialog = showQuickDatePicker(*run->engine, run->host.get(), std::nullopt,
                                    [r](std::optional<QuickDatePickerResult> a) { r->answers.push_back(a); }, showClear);
  run->widget = run->dialog->findChild<QuickDatePickerWidget*>();
  return run;
}

TEST(QuickDatePicker, CellAnswersItsDateComputedAtOpening) {
  auto run = openQuick(false);
  ASSERT_NE(run->widget, nullptr);
  EXPECT_EQ(run->widget->clearButton(), nullptr);
  run->clock->advanceMillis(2 * 60 * 1000);  // past midnight
  QTest::mouseClick(run->widget->cell(1), Qt::LeftButton);
  ASSERT_EQ(run->answers.size(), 1u);
  ASSERT_TRUE(run->answers[0].has_value());
  EXPECT_FALSE(run->answers[0]->cleared);
  EXPECT_EQ(*run->answers[0]->date, DateTime::local(2025, 3, 8));
}

TEST(QuickDatePicker, CellsAreOnePointSixTimesAsWideAsHigh) {
  auto run = openQuick(false);
  ASSERT_NE(run->widget, nullptr);
  drainEvents(50);
  for (int i = 0; i < 6; ++i) {
    QWidget* cell = run->widget->cell(i);
    ASSERT_TRUE(cell) << i;
    EXPECT_GT(cell->width(), 60) << i;
    EXPECT_NEAR(cell->width() / double(cell->height()), 1.6, 0.05) << i << ": " << cell->width() << "x" << cell->height();
  }
}

TEST(QuickDatePicker, ClearAndDismiss) {
  auto run = openQuick(true);
  ASSERT_NE(run->widget->clearButton(), nullptr);
  QTest::mouseClick(run->widget->clearButton(), Qt::LeftButton);
  ASSERT_EQ(run->answers.size(), 1u);
  ASSERT_TRUE(run->answers[0].has_value());
  EXPECT_TRUE(run->answers[0]->cleared);
  EXPECT_FALSE(run->answers[0]->date.has_value());
  auto dismissed = openQuick(true);
  QTest::mouseClick(dismissed->dialog, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(dismissed->answers.size(), 1u);
  EXPECT_FALSE(dismissed->answers[0].has_value());
}

TEST(QuickDatePicker, OtherDateGoesThroughTheFullPicker) {
  auto run = openQuick(false);
  QTest::mouseClick(run->widget->otherDateButton(), Qt::LeftButton);
  CalendarPicker* full = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* d : run->host->findChildren<OvModalDialog*>())
      if (d->isVisible() && (full = d->findChild<CalendarPicker*>())) return true;
    return false;
  }));
  QTest::mouseClick(full->cancelButton(), Qt::LeftButton);
  drainEvents();
  EXPECT_TRUE(run->answers.empty());
  EXPECT_TRUE(run->dialog->isVisible());
  QTest::mouseClick(run->widget->otherDateButton(), Qt::LeftButton);
  full = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* d : run->host->findChildren<OvModalDialog*>())
      if (d->isVisible() && (full = d->findChild<CalendarPicker*>())) return true;
    return false;
  }));
  full->moveMonth(1);
  full->select(2025, 4, 9);
  QTest::mouseClick(full->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !run->answers.empty(); }));
  ASSERT_TRUE(run->answers[0].has_value());
  EXPECT_EQ(*run->answers[0]->date, DateTime::local(2025, 4, 9));
}

// A screen reader hears each cell, "清除日期" and "选择其他日期" as a named button,
// and pressing a cell answers its date.
TEST(QuickDatePicker, TheBoxesAreNamedButtons) {
  auto run = openQuick(true);
  ASSERT_NE(run->widget, nullptr);
  const struct {
    QWidget* box;
    const char* name;
  } boxes[] = {{run->widget->cell(0), "今天 3/7"},     {run->widget->cell(4), "下周一 3/10"},
               {run->widget->clearButton(), "清除日期"}, {run->widget->otherDateButton(), "选择其他日期"}};
  for (const auto& b : boxes) {
    ASSERT_NE(b.box, nullptr) << b.name;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b.box);
    ASSERT_NE(a, nullptr) << b.name;
    EXPECT_EQ(a->role(), QAccessible::Button) << b.name;
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(b.name));
  }
  QAccessibleActionInterface* press = QAccessible::queryAccessibleInterface(run->widget->cell(1))->actionInterface();
  ASSERT_NE(press, nullptr);
  press->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(run->answers.size(), 1u);
  ASSERT_TRUE(run->answers[0].has_value());
  EXPECT_EQ(*run->answers[0]->date, DateTime::local(2025, 3, 8));
}

TEST(QuickDatePicker, Screenshots) {
  for (bool dark : {false, true}) {
    const QString theme = dark ? q("dark") : q("light");
    auto desk = openQuick(true, 800, dark);
    drainEvents(50);
    savePickerScreenshot(desk->host.get(), q("picker_quick_date_dialog_") + theme);
    auto phone = openQuick(true, 400, dark);
    drainEvents(50);
    savePickerScreenshot(phone->host.get(), q("picker_quick_date_sheet_") + theme);
  }
}

}  // namespace
