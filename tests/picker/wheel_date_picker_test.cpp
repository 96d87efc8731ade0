#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_segmented_control.h"
#include "picker/ui/date_picker.h"
#include "picker/ui/date_picker_widget.h"
#include "picker/ui/wheel_column.h"
#include "picker_test_support.h"
#include "support/event_loop.h"
#include "support/text.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

struct WheelPickerRun {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> host;
  std::vector<DateInfo> picked;
  OvModalDialog* dialog = nullptr;
  DatePickerWidget* widget = nullptr;
};

std::unique_ptr<WheelPickerRun> openWheel(const DateInfo& initial, PickerDateType type,
                                          PickerFormatType format = PickerFormatType::ymd, bool dark = false) {
  auto run = std::make_unique<WheelPickerRun>();
  run->engine = makeUiEngine(dark);
  run->host = makePickerHost(*run->engine, 400, 760);
  auto* r = run.get();
  run->dialog = DatePicker::show(*run->engine, run->host.get(), initial,
                                 [r](const DateInfo& d) { r->picked.push_back(d); }, type, format);
  run->widget = run->dialog ? run->dialog->findChild<DatePickerWidget*>() : nullptr;
  return run;
}

TEST(WheelDatePicker, PhoneLayoutOpensTheSheetAndMonthSettlesAfterTheDebounce) {
  auto run = openWheel(DateInfo{2024, 1, 31}, PickerDateType::solar);
  ASSERT_NE(run->widget, nullptr);
  EXPECT_EQ(run->widget->calendarSwitch(), nullptr);
  EXPECT_EQ(run->dialog->card()->geometry().bottom(), run->dialog->height() - 1);  // stands on the bottom edge
  EXPECT_EQ(run->widget->dayColumn()->entries().size(), 31);
  QTest::keyClick(run->widget->monthColumn(), Qt::Key_Down);
  EXPECT_TRUE(run->widget->isMonthPending());
  EXPECT_EQ(run->widget->model().selection().month, 1);
  ASSERT_TRUE(waitUntil([&] { return !run->widget->isMonthPending(); }, 1000));
  EXPECT_EQ(run->widget->model().selection().month, 2);
  EXPECT_EQ(run->widget->model().selection().day, 29);
  EXPECT_EQ(run->widget->dayColumn()->entries().size(), 29);
  EXPECT_EQ(run->widget->dayColumn()->centredIndex(), 28);
  EXPECT_EQ(run->widget->dayColumn()->entries().last(), q("29日 周四"));
}

TEST(WheelDatePicker, ConfirmRightAfterAMonthMoveTakesThatMonth) {
  auto run = openWheel(DateInfo{2024, 5, 31}, PickerDateType::solar);
  ASSERT_NE(run->widget, nullptr);
  QTest::keyClick(run->widget->monthColumn(), Qt::Key_Down);
  QTest::mouseClick(run->widget->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(run->picked.size(), 1u);
  EXPECT_EQ(run->picked[0].month, 6);
  EXPECT_EQ(run->picked[0].day, 30);
  EXPECT_FALSE(run->dialog->isVisible());
}

TEST(WheelDatePicker, YearWheelMovesTheLeapEntry) {
  auto run = openWheel(DateInfo{2020, 5, 3, true, false}, PickerDateType::all);
  ASSERT_NE(run->widget, nullptr);
  ASSERT_NE(run->widget->calendarSwitch(), nullptr);
  EXPECT_EQ(run->widget->calendarSwitch()->value().toBool(), true);
  EXPECT_EQ(run->widget->monthColumn()->entries().size(), 13);
  EXPECT_EQ(run->widget->monthColumn()->centredIndex(), 5);
  QTest::keyClick(run->widget->yearColumn(), Qt::Key_Down);  // 2021: no leap month
  EXPECT_EQ(run->widget->monthColumn()->entries().size(), 12);
  QTest::mouseClick(run->widget->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(run->picked.size(), 1u);
  EXPECT_EQ(run->picked[0].year, 2021);
  EXPECT_EQ(run->picked[0].month, 6);
  EXPECT_FALSE(run->picked[0].isLeapMonth);
}

TEST(WheelDatePicker, SwitchOutOfRangeShowsTheToastAndChangesNothing) {
  auto run = openWheel(DateInfo{1900, 1, 15}, PickerDateType::all);
  ASSERT_NE(run->widget, nullptr);
  run->widget->switchCalendar(true);
  EXPECT_EQ(run->engine->get<AdaptiveOperationFeedback>().currentMessage(),
            q("该日期超出目标历法 1900—2100 年的选择范围"));
  EXPECT_FALSE(run->widget->model().selection().isLunar);
  EXPECT_EQ(run->widget->calendarSwitch()->value().toBool(), false);
  run->widget->switchCalendar(false);
  // A switch that works moves every column to the converted date.
  auto ok = openWheel(DateInfo{2023, 3, 22}, PickerDateType::all);
  ok->widget->switchCalendar(true);
  EXPECT_EQ(ok->widget->monthColumn()->entries()[2], q("闰二月"));
  EXPECT_EQ(ok->widget->monthColumn()->centredIndex(), 2);
  EXPECT_EQ(ok->widget->dayColumn()->centredIndex(), 0);
  EXPECT_EQ(ok->widget->yearColumn()->centredIndex(), 123);
}

TEST(WheelDatePicker, CancelAndDismissCallNothing) {
  const DateInfo initial{2024, 3, 3};
  auto run = openWheel(initial, PickerDateType::solar);
  QTest::keyClick(run->widget->dayColumn(), Qt::Key_Down);
  QTest::mouseClick(run->widget->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(run->picked.empty());
  EXPECT_EQ(initial.day, 3);
  auto second = openWheel(initial, PickerDateType::solar);
  QTest::mouseClick(second->dialog, Qt::LeftButton, {}, QPoint(10, 10));  // the barrier above the sheet
  EXPECT_FALSE(second->dialog->isVisible());
  EXPECT_TRUE(second->picked.empty());
}

TEST(WheelDatePicker, MonthDayFormatHasNoYearWheel) {
  auto run = openWheel(DateInfo{0, 2, 29}, PickerDateType::solar, PickerFormatType::md);
  EXPECT_EQ(run->widget->yearColumn(), nullptr);
  EXPECT_EQ(run->widget->dayColumn()->entries().size(), 29);
  QTest::mouseClick(run->widget->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(run->picked.size(), 1u);
  EXPECT_EQ(run->picked[0].year, 0);
  EXPECT_EQ(run->picked[0].day, 29);
}

TEST(WheelDatePicker, Screenshots) {
  for (bool dark : {false, true}) {
    const QString theme = dark ? q("dark") : q("light");
    auto solar = openWheel(DateInfo{2024, 1, 31}, PickerDateType::all, PickerFormatType::ymd, dark);
    drainEvents(50);
    EXPECT_FALSE(savePickerScreenshot(solar->host.get(), q("picker_wheel_date_solar_") + theme).isEmpty());
    auto lunar = openWheel(DateInfo{2023, 2, 30, true, true}, PickerDateType::all, PickerFormatType::ymd, dark);
    drainEvents(50);
    savePickerScreenshot(lunar->host.get(), q("picker_wheel_date_lunar_") + theme);
  }
}

}  // namespace
