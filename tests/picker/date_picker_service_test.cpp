#include "calendar/event/lunar_helper.h"
#include "calendar/month_grid/ui/month_view.h"
#include "engine/clock.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_segmented_control.h"
#include "picker/calendar/calendar_picker_model.h"
#include "picker/ui/calendar/calendar_picker.h"
#include "picker/ui/date_picker_service.h"
#include "picker/ui/date_picker_widget.h"
#include "picker/ui/desktop_date_picker_widget.h"
#include "picker/ui/year_month_picker.h"
#include "picker_test_support.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/text.h"

#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The grid reports the month in view; only "今天" and the month jumper move the
// month the grid is built at, and none of them drops the picked day.
TEST(CalendarPickerModel, ShownMonthAndGridMonth) {
  CalendarPickerModel model(2024, 3, 15, false);
  model.showMonth(2024, 5);
  EXPECT_EQ(model.title(), q("2024年5月"));
  EXPECT_EQ(model.gridMonth(), 3);
  model.select(2024, 5, 2);
  EXPECT_EQ(model.shownMonth(), 5);
  model.jumpToMonth(2023, 12);
  EXPECT_EQ(model.title(), q("2023年12月"));
  EXPECT_EQ(model.gridYear(), 2023);
  EXPECT_EQ(model.gridMonth(), 12);
  EXPECT_EQ(model.selectedSolar().month, 5);
  model.select(2023, 3, 22);
  EXPECT_EQ(model.summary(true), q("已选：公历2023年3月22日"));
  model.setLunarMode(true);
  EXPECT_EQ(model.summary(true), q("已选：农历2023年闰二月初一"));
  const DateInfo lunar = model.result();
  EXPECT_TRUE(lunar.isLunar);
  EXPECT_TRUE(lunar.isLeapMonth);
  EXPECT_EQ(lunar.month, 2);
  EXPECT_EQ(lunar.day, 1);
  model.goToday(DateInfo{2025, 3, 5});
  EXPECT_EQ(model.gridYear(), 2025);
  EXPECT_EQ(model.gridMonth(), 3);
  EXPECT_EQ(model.title(), q("2025年3月"));
  CalendarPickerModel edge(1890, 1, 1, false);
  EXPECT_EQ(edge.title(), q("1900年1月"));
}

// The month jumper stands centred under the title, above it when there is no
// room below, and 8 inside the window's edges.
TEST(YearMonthOverlayLayout, PlacesBesideTheTitle) {
  const struct {
    QRect anchor;
    QSize window;
    int childHeight;
    QRect expected;
  } cases[] = {
      {QRect(300, 100, 120, 44), QSize(900, 700), 300, QRect(220, 148, 280, 300)},   // below, centred
      {QRect(300, 500, 120, 44), QSize(900, 700), 300, QRect(220, 196, 280, 300)},   // above
      {QRect(800, 100, 90, 44), QSize(900, 700), 300, QRect(612, 148, 280, 300)},    // pushed left
      {QRect(2, 100, 60, 44), QSize(900, 700), 300, QRect(8, 148, 280, 300)},        // pushed right
      {QRect(300, 200, 120, 44), QSize(900, 300), 400, QRect(220, 8, 280, 284)},     // too tall: clamped
      {QRect(100, 100, 120, 44), QSize(200, 700), 300, QRect(8, 148, 184, 300)},     // narrow window
  };
  for (const auto& c : cases) {
    YearMonthOverlayLayout layout{c.anchor, QMargins(), 280};
    EXPECT_EQ(layout.place(c.window, c.childHeight), c.expected) << c.anchor.x() << "," << c.anchor.y();
  }
  // Insets move the limits.
  YearMonthOverlayLayout inset{QRect(300, 600, 120, 44), QMargins(10, 20, 30, 40), 280};
  EXPECT_EQ(inset.place(QSize(900, 700), 300), QRect(220, 296, 280, 300));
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
  model.showMonth(2025, 4);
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

// An engine whose clock stands at noon of a day.
std::unique_ptr<Engine> pickerEngineAt(const DateTime& now) {
  Engine::Options options;
  options.clock = std::make_shared<ManualClock>(now.microsecondsSinceEpoch());
  auto engine = std::make_unique<Engine>(options);
  engine->get<ThemeProvider>().setAnimationsEnabled(false);
  return engine;
}

TEST(CalendarPicker, IsTheMonthGridFourHundredSixtyWide) {
  auto run = serviceRun(q("calendar"), 1000);
  DatePickerService::showSolar(*run.engine, run.host.get(), DateTime::local(2024, 3, 15), [](int, int, int) {});
  auto* dialog = openPickerDialog(run.host.get());
  auto* picker = dialog->findChild<CalendarPicker*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(dialog->card()->width(), 460);
  EXPECT_EQ(picker->grid()->width(), 460 - 24);
  // No switch for a solar date; chevrons with their tooltips; the title names the month.
  EXPECT_EQ(picker->calendarSwitch(), nullptr);
  EXPECT_EQ(picker->previousButton()->sizeHint(), QSize(44, 44));
  EXPECT_EQ(picker->titleButton()->text(), q("2024年3月"));
  EXPECT_EQ(picker->titleButton()->accessibleName(), q("2024年3月，选择年月"));
}

TEST(CalendarPicker, ClickSelectsAndCancelCallsNothing) {
  auto run = serviceRun(q("calendar"), 800);
  int calls = 0;
  DatePickerService::showSolar(*run.engine, run.host.get(), DateTime::local(2024, 3, 15), [&](int, int, int) { ++calls; });
  auto* picker = openPickerDialog(run.host.get())->findChild<CalendarPicker*>();
  drainEvents(50);
  const auto centre = picker->grid()->cellCenter(DateTime::local(2024, 3, 4));
  ASSERT_TRUE(centre.has_value());
  QTest::mouseClick(picker->grid()->viewport(), Qt::LeftButton, {}, centre->toPoint());
  EXPECT_EQ(picker->model().selectedSolar().day, 4);
  EXPECT_EQ(picker->summaryLabel()->text(), q("已选：3月4日"));
  QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(calls, 0);
}

// Lunar mode changes what is said and handed back, not the grid: the same solar
// days stay under the pointer.
TEST(CalendarPicker, LunarModeKeepsTheSolarGrid) {
  auto engine = pickerEngineAt(DateTime::local(2030, 1, 10, 12));
  auto host = makePickerHost(*engine, 900);
  std::vector<DateInfo> got;
  CalendarPicker::show(*engine, host.get(), DateTime::local(2025, 7, 20), false, nullptr,
                       [&](const DateInfo& d) { got.push_back(d); }, PickerDateType::all);
  auto* picker = openPickerDialog(host.get())->findChild<CalendarPicker*>();
  drainEvents(50);
  const auto solarCentre = picker->grid()->cellCenter(DateTime::local(2025, 7, 25));
  ASSERT_TRUE(solarCentre.has_value());
  QTest::mouseClick(picker->calendarSwitch(), Qt::LeftButton, {},
                    QPoint(picker->calendarSwitch()->width() * 3 / 4, picker->calendarSwitch()->height() / 2));
  drainEvents(50);
  ASSERT_TRUE(picker->model().lunarMode());
  EXPECT_EQ(picker->grid()->cellCenter(DateTime::local(2025, 7, 25)), solarCentre);
  QTest::mouseClick(picker->grid()->viewport(), Qt::LeftButton, {}, solarCentre->toPoint());
  EXPECT_EQ(picker->summaryLabel()->text(), q("已选：闰六月初一"));
  EXPECT_EQ(picker->summaryLabel()->toolTip(), q("已选：农历2025年闰六月初一"));
  QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].year, 2025);
  EXPECT_EQ(got[0].month, 6);
  EXPECT_EQ(got[0].day, 1);
  EXPECT_TRUE(got[0].isLunar);
  EXPECT_TRUE(got[0].isLeapMonth);
}

TEST(CalendarPicker, TodayButtonRebuildsAtTheCurrentMonth) {
  auto engine = pickerEngineAt(DateTime::local(2025, 3, 5, 12));
  auto host = makePickerHost(*engine, 900);
  CalendarPicker::show(*engine, host.get(), DateTime::local(2025, 3, 5), false, [](int, int, int) {}, nullptr);
  auto* picker = openPickerDialog(host.get())->findChild<CalendarPicker*>();
  drainEvents(50);
  EXPECT_FALSE(picker->todayButton()->isVisibleTo(picker));
  picker->moveMonth(1);
  ASSERT_TRUE(waitUntil([&] { return picker->model().shownMonth() == 4; }));
  EXPECT_TRUE(picker->todayButton()->isVisibleTo(picker));
  EXPECT_EQ(picker->todayButton()->toolTip(), q("返回今天"));
  QTest::mouseClick(picker->todayButton(), Qt::LeftButton);
  drainEvents(50);
  EXPECT_EQ(picker->model().title(), q("2025年3月"));
  EXPECT_FALSE(picker->todayButton()->isVisibleTo(picker));
  EXPECT_EQ(picker->grid()->primaryVisibleMonthIndex(), MonthListMath::monthIndex(2025, 3));
}

// With a range (a term from Wednesday 3 September 2025 to Sunday 11 January 2026)
// only its days can be picked, in either style: the grid takes no other day,
// the drop-downs list only its years, months and days.
TEST(DatePickerService, ARangeOffersOnlyItsDays) {
  const PickerDateRange term{DateInfo{2025, 9, 3}, DateInfo{2026, 1, 11}};
  {
    auto run = serviceRun(q("calendar"), 800);
    std::vector<std::array<int, 3>> got;
    DatePickerService::showSolar(*run.engine, run.host.get(), DateTime::local(2025, 8, 20),
                                 [&](int y, int m, int d) { got.push_back({y, m, d}); }, term);
    auto* picker = openPickerDialog(run.host.get())->findChild<CalendarPicker*>();
    ASSERT_NE(picker, nullptr);
    // A first day outside the range starts at its nearest end.
    EXPECT_EQ(picker->model().selectedSolar().month, 9);
    EXPECT_EQ(picker->model().selectedSolar().day, 3);
    const struct {
      int y, m, d;
      bool selectable;
    } days[] = {{2025, 9, 2, false}, {2025, 9, 3, true}, {2026, 1, 11, true}, {2026, 1, 12, false}, {2024, 9, 5, false}};
    for (const auto& c : days) EXPECT_EQ(picker->model().isSelectable(c.y, c.m, c.d), c.selectable) << c.m << "-" << c.d;
    picker->select(2025, 9, 2);
    EXPECT_EQ(picker->model().selectedSolar().day, 3);
    // A tap on a day before the term is not taken either.
    drainEvents(50);
    const auto before = picker->grid()->cellCenter(DateTime::local(2025, 9, 2));
    ASSERT_TRUE(before.has_value());
    QTest::mouseClick(picker->grid()->viewport(), Qt::LeftButton, {}, before->toPoint());
    EXPECT_EQ(picker->model().selectedSolar().day, 3);
    picker->select(2026, 1, 12);
    EXPECT_EQ(picker->model().selectedSolar().month, 9);
    picker->select(2026, 1, 10);
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::array<int, 3>{2026, 1, 10}));
  }
  {
    auto run = serviceRun(q("dropdown"), 800);
    DatePickerService::showSolar(*run.engine, run.host.get(), DateTime::local(2026, 3, 1), [](int, int, int) {}, term);
    auto* dropdowns = openPickerDialog(run.host.get())->findChild<DesktopDatePickerWidget*>();
    ASSERT_NE(dropdowns, nullptr);
    const DesktopDatePickerModel& m = dropdowns->model();
    EXPECT_EQ(m.selection().year, 2026);
    EXPECT_EQ(m.selection().month, 1);
    EXPECT_EQ(m.selection().day, 11);
    const auto values = [](const auto& items) {
      QList<int> v;
      for (const auto& i : items) {
        if constexpr (requires { i.value; }) v << i.value;
        else v << i.month;
      }
      return v;
    };
    EXPECT_EQ(values(m.yearItems()), (QList<int>{2025, 2026}));
    EXPECT_EQ(values(m.monthItems()), (QList<int>{1}));
    EXPECT_EQ(values(m.dayItems()).size(), 11);
    EXPECT_EQ(dropdowns->yearBox()->currentData().toInt(), 2026);
    EXPECT_EQ(dropdowns->dayBox()->currentData().toInt(), 11);
    dropdowns->yearBox()->setCurrentIndex(0);  // 2025: the 11th of January is before the range
    Q_EMIT dropdowns->yearBox()->activated(0);
    EXPECT_EQ(m.selection().year, 2025);
    EXPECT_EQ(m.selection().month, 9);
    EXPECT_EQ(m.selection().day, 3);
    EXPECT_EQ(values(m.monthItems()), (QList<int>{9, 10, 11, 12}));
    EXPECT_EQ(values(m.dayItems()).first(), 3);
    EXPECT_EQ(dropdowns->dayBox()->currentData().toInt(), 3);
  }
}

TEST(CalendarPicker, TitleOpensTheMonthJumperUnderIt) {
  auto run = serviceRun(q("calendar"), 800);
  DatePickerService::showSolar(*run.engine, run.host.get(), DateTime::local(2024, 3, 15), [](int, int, int) {});
  auto* picker = openPickerDialog(run.host.get())->findChild<CalendarPicker*>();
  drainEvents(50);
  QTest::mouseClick(picker->titleButton(), Qt::LeftButton);
  OvModalDialog* overlay = picker->yearMonthOverlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->accessibleName(), q("yearMonthPicker"));
  auto* card = overlay->findChild<YearMonthPickerContent*>();
  ASSERT_NE(card, nullptr);
  const QRect title(overlay->mapFromGlobal(picker->titleButton()->mapToGlobal(QPoint(0, 0))),
                    picker->titleButton()->size());
  const QRect placed = overlay->card()->geometry();
  EXPECT_EQ(placed.width(), 280);
  EXPECT_EQ(placed.top(), title.bottom() + 1 + 4);
  EXPECT_LE(std::abs(placed.center().x() - title.center().x()), 1);
  card->tapCell(7);  // August
  drainEvents(50);
  EXPECT_EQ(picker->model().title(), q("2024年8月"));
  EXPECT_EQ(picker->model().gridMonth(), 8);
  EXPECT_EQ(picker->grid()->primaryVisibleMonthIndex(), MonthListMath::monthIndex(2024, 8));
  EXPECT_EQ(picker->model().selectedSolar().month, 3);
  EXPECT_EQ(picker->yearMonthOverlay(), nullptr);
}

TEST(CalendarPicker, Screenshots) {
  for (bool dark : {false, true}) {
    auto engine = makeUiEngine(dark);
    auto host = makePickerHost(*engine, 800);
    CalendarPicker::show(*engine, host.get(), DateTime::local(2023, 3, 22), true, nullptr, [](const DateInfo&) {},
                         PickerDateType::all);
    drainEvents(50);
    savePickerScreenshot(host.get(), q("picker_calendar_") + (dark ? q("dark") : q("light")));
    auto* picker = openPickerDialog(host.get())->findChild<CalendarPicker*>();
    QTest::mouseClick(picker->titleButton(), Qt::LeftButton);
    drainEvents(50);
    ASSERT_NE(picker->yearMonthOverlay(), nullptr);
    QPixmap shot(host->size() * 2);
    shot.setDevicePixelRatio(2);
    shot.fill(host->palette().color(QPalette::Window));
    QPainter p(&shot);
    openPickerDialog(host.get())->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    picker->yearMonthOverlay()->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    saveScreenshot(shot, q("picker_calendar_month_jumper_") + (dark ? q("dark") : q("light")));
  }
}

}  // namespace
