#include "calendar/event/lunar_helper.h"
#include "common/ui/ov_buttons.h"
#include "picker/calendar/calendar_picker_model.h"
#include "picker/calendar/ui/calendar_picker.h"
#include "picker/ui/date_picker_service.h"
#include "picker/ui/date_picker_widget.h"
#include "picker/ui/year_month_picker.h"
#include "picker_test_support.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/text.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(CalendarPickerModel, GridStartsOnTheMondayBeforeTheFirst) {
  CalendarPickerModel model(2024, 3, 15, false);
  const auto cells = model.cells();
  EXPECT_EQ(cells[0].month, 2);
  EXPECT_EQ(cells[0].day, 26);
  EXPECT_FALSE(cells[0].inShownMonth);
  EXPECT_EQ(cells[4].day, 1);
  EXPECT_TRUE(cells[4].inShownMonth);
  EXPECT_EQ(cells[41].month, 4);
  EXPECT_EQ(cells[41].day, 7);
  // 2024-03-10 is the first day of the second lunar month.
  EXPECT_EQ(cells[13].day, 10);
  EXPECT_EQ(cells[13].lunarText, q("二月"));
  EXPECT_EQ(cells[14].lunarText, q("初二"));
  model.moveMonth(-3);
  EXPECT_EQ(model.title(), q("2023年12月"));
  model.select(2023, 3, 22);
  EXPECT_EQ(model.summary(true), q("已选：公历2023年3月22日"));
  model.setLunarMode(true);
  EXPECT_EQ(model.summary(true), q("已选：农历2023年闰二月初一"));
  const DateInfo lunar = model.result();
  EXPECT_TRUE(lunar.isLunar);
  EXPECT_TRUE(lunar.isLeapMonth);
  EXPECT_EQ(lunar.month, 2);
  EXPECT_EQ(lunar.day, 1);
  CalendarPickerModel edge(1900, 1, 1, false);
  edge.moveMonth(-5);
  EXPECT_EQ(edge.title(), q("1900年1月"));
}

// What is picked, compact in the header and in full in its tooltip.
TEST(CalendarPickerModel, SummaryOfThePickedDay) {
  const struct {
    int y, m, d;
    bool lunar;
    int shownYear, shownMonth;
    const char* compact;
    const char* full;
  } cases[] = {
      {2025, 3, 5, false, 2025, 3, "已选：3月5日", "已选：公历2025年3月5日"},
      {2025, 3, 5, false, 2026, 4, "已选：2025年3月5日", "已选：公历2025年3月5日"},
      {2025, 3, 5, true, 2025, 3, "已选：二月初六", "已选：农历2025年二月初六"},
      {2025, 7, 25, true, 2025, 7, "已选：闰六月初一", "已选：农历2025年闰六月初一"},
      {2025, 1, 20, true, 2025, 1, "已选：2024年腊月廿一", "已选：农历2024年腊月廿一"},
  };
  for (const auto& c : cases) {
    CalendarPickerModel model(c.y, c.m, c.d, c.lunar);
    model.showMonth(c.shownYear, c.shownMonth);
    EXPECT_EQ(model.summary(false), q(c.compact)) << c.compact;
    EXPECT_EQ(model.summary(true), q(c.full)) << c.full;
  }
  // "今天" is offered unless today is picked and its month shown.
  CalendarPickerModel model(2025, 3, 5, false);
  const DateInfo today{2025, 3, 5};
  EXPECT_FALSE(model.offToday(today));
  model.moveMonth(1);
  EXPECT_TRUE(model.offToday(today));
  model.goToday(today);
  EXPECT_FALSE(model.offToday(today));
}

struct ServiceRun {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> host;
};

ServiceRun serviceRun(const QString& style, int width) {
  ServiceRun run{makeUiEngine(), nullptr};
  run.engine->get<SettingsManager>().set(Setting::datePickerStyle, style);
  run.host = makePickerHost(*run.engine, width);
  return run;
}

TEST(DatePickerService, StyleAndWidthChooseThePicker) {
  for (const QString& style : {q("calendar"), q(""), q("wheel")}) {
    auto run = serviceRun(style, 800);
    DatePickerService::showSolar(*run.engine, run.host.get(), DateTime::local(2024, 5, 6), [](int, int, int) {});
    auto* dialog = openPickerDialog(run.host.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->findChild<CalendarPicker*>(), nullptr) << style.toStdString();
  }
  auto phone = serviceRun(q("dropdown"), 639);
  DatePickerService::showAll(*phone.engine, phone.host.get(), DateInfo{2024, 5, 6}, [](const DateInfo&) {});
  auto* sheet = openPickerDialog(phone.host.get());
  ASSERT_NE(sheet, nullptr);
  auto* wheel = sheet->findChild<DatePickerWidget*>();
  ASSERT_NE(wheel, nullptr);
  EXPECT_NE(wheel->calendarSwitch(), nullptr);
  auto desk = serviceRun(q("dropdown"), 640);
  DatePickerService::showSolar(*desk.engine, desk.host.get(), DateTime::local(2024, 5, 6), [](int, int, int) {});
  auto* dialog = openPickerDialog(desk.host.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<DatePickerWidget*>(), nullptr);
  EXPECT_EQ(dialog->findChild<CalendarPicker*>(), nullptr);
  EXPECT_EQ(dialog->card()->width(), 460);
}

TEST(DatePickerService, ShowSolarInDropdownStyleHandsBackNumbers) {
  auto run = serviceRun(q("dropdown"), 400);
  std::vector<std::array<int, 3>> got;
  DatePickerService::showSolar(*run.engine, run.host.get(), DateTime::local(2024, 5, 6),
                               [&](int y, int m, int d) { got.push_back({y, m, d}); });
  auto* wheel = openPickerDialog(run.host.get())->findChild<DatePickerWidget*>();
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->calendarSwitch(), nullptr);
  QTest::mouseClick(wheel->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::array<int, 3>{2024, 5, 6}));
}

TEST(DatePickerService, LunarRecordStartsTheCalendarAtItsSolarDay) {
  auto run = serviceRun(q("calendar"), 800);
  std::vector<DateInfo> got;
  // 2024 has no leap month: the leap flag is dropped and the plain fourth month used.
  DatePickerService::showAll(*run.engine, run.host.get(), DateInfo{2024, 4, 8, true, true},
                             [&](const DateInfo& d) { got.push_back(d); });
  auto* picker = openPickerDialog(run.host.get())->findChild<CalendarPicker*>();
  ASSERT_NE(picker, nullptr);
  const auto expected = LunarHelper::lunarToSolar(2024, 4, 8, false);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(picker->model().selectedSolar().year, expected->year());
  EXPECT_EQ(picker->model().selectedSolar().month, expected->month());
  EXPECT_EQ(picker->model().selectedSolar().day, expected->day());
  EXPECT_TRUE(picker->model().lunarMode());
  QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].isLunar);
  EXPECT_EQ(got[0].month, 4);
  EXPECT_EQ(got[0].day, 8);
  EXPECT_FALSE(got[0].isLeapMonth);

  // A record that cannot be converted starts at the current day.
  auto bad = serviceRun(q("calendar"), 800);
  DatePickerService::showAll(*bad.engine, bad.host.get(), DateInfo{2024, 13, 1, true, false}, [](const DateInfo&) {});
  auto* today = openPickerDialog(bad.host.get())->findChild<CalendarPicker*>();
  const DateTime now = DateTime::now(bad.engine->clock());
  EXPECT_EQ(today->model().selectedSolar().year, now.year());
  EXPECT_EQ(today->model().selectedSolar().day, now.day());
}

TEST(CalendarPicker, ClickSelectsAndCancelCallsNothing) {
  auto run = serviceRun(q("calendar"), 800);
  int calls = 0;
  DatePickerService::showSolar(*run.engine, run.host.get(), DateTime::local(2024, 3, 15), [&](int, int, int) { ++calls; });
  auto* picker = openPickerDialog(run.host.get())->findChild<CalendarPicker*>();
  // Row 1, column 0 of March 2024 is the 4th.
  QTest::mouseClick(picker->grid(), Qt::LeftButton, {}, QPoint(22, 28 + 44 + 22));
  EXPECT_EQ(picker->model().selectedSolar().day, 4);
  QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(calls, 0);
}

TEST(CalendarPicker, TitleOpensTheMonthJumper) {
  auto run = serviceRun(q("calendar"), 800);
  DatePickerService::showSolar(*run.engine, run.host.get(), DateTime::local(2024, 3, 15), [](int, int, int) {});
  auto* picker = openPickerDialog(run.host.get())->findChild<CalendarPicker*>();
  QTest::mouseClick(picker->titleButton(), Qt::LeftButton);
  YearMonthPickerContent* card = nullptr;
  for (auto* d : run.host->findChildren<OvModalDialog*>())
    if (d->isVisible() && qobject_cast<YearMonthPickerContent*>(d->card())) card = static_cast<YearMonthPickerContent*>(d->card());
  ASSERT_NE(card, nullptr);
  card->tapCell(7);  // August
  EXPECT_EQ(picker->model().title(), q("2024年8月"));
  EXPECT_EQ(picker->model().selectedSolar().month, 3);
  EXPECT_FALSE(card->isVisible());
}

TEST(CalendarPicker, Screenshots) {
  for (bool dark : {false, true}) {
    auto engine = makeUiEngine(dark);
    auto host = makePickerHost(*engine, 800);
    CalendarPicker::show(*engine, host.get(), DateTime::local(2023, 3, 22), true, nullptr, [](const DateInfo&) {},
                         PickerDateType::all);
    drainEvents(50);
    savePickerScreenshot(host.get(), q("picker_calendar_") + (dark ? q("dark") : q("light")));
  }
}

}  // namespace
