#include "common/ui/ov_buttons.h"
#include "picker/time_info.h"
#include "picker/ui/time_picker.h"
#include "picker/ui/wheel_column.h"
#include "picker_test_support.h"
#include "support/event_loop.h"
#include "support/text.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(TimeInfo, TextForm) {
  struct {
    int hour, minute;
    const char* text;
  } const table[] = {{0, 0, "00:00"}, {13, 7, "13:07"}, {8, 5, "08:05"}, {23, 59, "23:59"}};
  for (const auto& row : table) EXPECT_EQ((TimeInfo{row.hour, row.minute}.toString()), q(row.text));
}

struct TimePickerRun {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> host;
  std::vector<TimeInfo> confirmed;
  OvModalDialog* dialog = nullptr;
  TimePickerWidget* widget = nullptr;
};

std::unique_ptr<TimePickerRun> openTime(TimeInfo initial, int windowWidth = 800, bool dark = false) {
  auto run = std::make_unique<TimePickerRun>();
  run->engine = makeUiEngine(dark);
  run->host = makePickerHost(*run->engine, windowWidth);
  auto* r = run.get();
  run->dialog = TimePicker::show(*run->engine, run->host.get(), initial, [r](const TimeInfo& t) { r->confirmed.push_back(t); });
  run->widget = run->dialog->findChild<TimePickerWidget*>();
  return run;
}

TEST(TimePicker, ConfirmAtOnceGivesTheInitialTime) {
  auto run = openTime({9, 30});
  ASSERT_NE(run->widget, nullptr);
  EXPECT_EQ(run->widget->hourColumn()->centredIndex(), 9);
  EXPECT_EQ(run->widget->minuteColumn()->centredIndex(), 30);
  EXPECT_EQ(run->widget->hourColumn()->entries()[7], q("7"));
  QTest::mouseClick(run->widget->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(run->confirmed.size(), 1u);
  EXPECT_EQ(run->confirmed[0], (TimeInfo{9, 30}));
  EXPECT_FALSE(run->dialog->isVisible());
}

TEST(TimePicker, WheelsChangeTheTime) {
  auto run = openTime({9, 30});
  for (int i = 0; i < 15; ++i) QTest::keyClick(run->widget->minuteColumn(), Qt::Key_Down);
  EXPECT_EQ(run->widget->selectedTime(), (TimeInfo{9, 45}));
  QTest::keyClick(run->widget->hourColumn(), Qt::Key_End);
  QTest::mouseClick(run->widget->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(run->confirmed.size(), 1u);
  EXPECT_EQ(run->confirmed[0].toString(), q("23:45"));
}

TEST(TimePicker, CancelAndDismissCallNothing) {
  auto run = openTime({9, 30});
  QTest::keyClick(run->widget->hourColumn(), Qt::Key_Down);
  QTest::mouseClick(run->dialog, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(run->dialog->isVisible());
  EXPECT_TRUE(run->confirmed.empty());
  auto second = openTime({9, 30});
  QTest::mouseClick(second->widget->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(second->confirmed.empty());
}

TEST(TimePicker, WidthChoosesSheetOrDialog) {
  auto phone = openTime({7, 0}, 639);
  EXPECT_EQ(phone->dialog->card()->geometry().bottom(), phone->dialog->height() - 1);
  EXPECT_EQ(phone->dialog->card()->width(), 639);
  auto desk = openTime({7, 0}, 640);
  EXPECT_LE(desk->dialog->card()->width(), 342);
  EXPECT_LE(desk->dialog->card()->height(), 342);
  EXPECT_LT(desk->dialog->card()->geometry().bottom(), desk->dialog->height() - 100);
}

TEST(TimePicker, Screenshots) {
  for (bool dark : {false, true}) {
    const QString theme = dark ? q("dark") : q("light");
    auto desk = openTime({9, 30}, 800, dark);
    drainEvents(50);
    savePickerScreenshot(desk->host.get(), q("picker_time_dialog_") + theme);
    auto phone = openTime({21, 5}, 400, dark);
    drainEvents(50);
    savePickerScreenshot(phone->host.get(), q("picker_time_sheet_") + theme);
  }
}

}  // namespace
