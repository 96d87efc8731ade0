#include "app/theme/theme_provider.h"
#include "calendar/event/lunar_helper.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/styled_tab_bar.h"
#include "picker/desktop_date_picker_model.h"
#include "picker/ui/date_picker.h"
#include "picker/ui/desktop_date_picker_widget.h"
#include "picker_test_support.h"
#include "support/event_loop.h"
#include "support/text.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

int shortLunarMonthOf2024() {
  for (int m = 1; m <= 12; ++m)
    if (LunarHelper::lunarMonthDays(2024, m) == 29) return m;
  return 0;
}

TEST(DesktopDatePickerModel, OpeningConvertsToThePickersCalendar) {
  DesktopDatePickerModel lunar(DateInfo{2023, 3, 22}, PickerDateType::lunar, PickerFormatType::ymd);
  EXPECT_TRUE(lunar.selection().isLunar);
  EXPECT_TRUE(lunar.selection().isLeapMonth);
  EXPECT_EQ(lunar.title(), q("农历日期"));
  DesktopDatePickerModel solar(DateInfo{2023, 2, 1, true, true}, PickerDateType::solar, PickerFormatType::ymd);
  EXPECT_FALSE(solar.selection().isLunar);
  EXPECT_EQ(solar.selection().month, 3);
  EXPECT_EQ(solar.selection().day, 22);
  EXPECT_EQ(solar.title(), q("公历日期"));
  DesktopDatePickerModel all(DateInfo{2023, 2, 1, true, true}, PickerDateType::all, PickerFormatType::ymd);
  EXPECT_TRUE(all.selection().isLunar);
  EXPECT_TRUE(all.title().isEmpty());
}

TEST(DesktopDatePickerModel, EntriesAndShownValues) {
  DesktopDatePickerModel model(DateInfo{2023, 2, 10, true, true}, PickerDateType::all, PickerFormatType::ymd);
  const auto months = model.monthItems();
  ASSERT_EQ(months.size(), 13u);
  EXPECT_EQ(months[2].label, q("闰二月"));
  EXPECT_TRUE(months[2].isLeap);
  EXPECT_EQ(model.shownMonthIndex(), 2);
  const auto years = model.yearItems();
  ASSERT_EQ(years.size(), 201u);
  EXPECT_EQ(years[124].label, q("甲辰 (2024)"));
  EXPECT_EQ(model.dayItems()[9].label, q("初十"));
  DesktopDatePickerModel solar(DateInfo{2024, 3, 31}, PickerDateType::all, PickerFormatType::ymd);
  EXPECT_EQ(solar.yearItems()[124].label, q("2024年"));
  EXPECT_EQ(solar.monthItems()[0].label, q("1月"));
  solar.chooseMonth(solar.monthItems()[1]);
  EXPECT_EQ(solar.selection().day, 29);
  EXPECT_EQ(solar.dayItems().back().label, q("29日"));
  DesktopDatePickerModel outside(DateInfo{1850, 1, 1}, PickerDateType::solar, PickerFormatType::ymd);
  EXPECT_EQ(outside.shownYearIndex(), 0);
  EXPECT_EQ(outside.confirm().year, 1850);  // shown as 1900, kept until chosen
}

// A month-day record keeps its year 0: every lunar month may have 30 days and
// February 29, whatever month lengths one particular year would give.
TEST(DesktopDatePickerModel, AMonthDayRecordWithoutYearOffersTheLongestMonth) {
  for (int m = 1; m <= 12; ++m) {
    DesktopDatePickerModel lunar(DateInfo{0, m, 30, true, false}, PickerDateType::lunar, PickerFormatType::md);
    EXPECT_EQ(lunar.dayItems().size(), 30u) << m;
    EXPECT_EQ(lunar.dayItems().back().label, q("三十")) << m;
    EXPECT_EQ(lunar.confirm().day, 30) << m;
  }
  DesktopDatePickerModel solar(DateInfo{0, 2, 29}, PickerDateType::solar, PickerFormatType::md);
  EXPECT_EQ(solar.dayItems().size(), 29u);
  EXPECT_EQ(solar.confirm().year, 0);
}

TEST(DesktopDatePickerModel, YearChangesHoldTheDayAndDropAMissingLeapMonth) {
  const int shortMonth = shortLunarMonthOf2024();
  ASSERT_NE(shortMonth, 0);
  DesktopDatePickerModel model(DateInfo{2023, shortMonth, 30, true, false}, PickerDateType::lunar, PickerFormatType::ymd);
  if (LunarHelper::lunarMonthDays(2023, shortMonth) == 30) {
    model.chooseYear(2024);
    EXPECT_EQ(model.selection().day, 29);
  }
  DesktopDatePickerModel leap(DateInfo{2023, 2, 30, true, true}, PickerDateType::lunar, PickerFormatType::ymd);
  leap.chooseYear(2024);
  EXPECT_FALSE(leap.selection().isLeapMonth);
  EXPECT_EQ(leap.selection().month, 2);
  EXPECT_LE(leap.selection().day, 30);
  EXPECT_EQ(leap.switchCalendar(false), DesktopDatePickerModel::Switch::switched);
}

TEST(DesktopDatePickerModel, DayThirtyOfAShortMonthIsShownAsItsLastDayAndKept) {
  const int shortMonth = shortLunarMonthOf2024();
  DesktopDatePickerModel model(DateInfo{2024, shortMonth, 30, true, false}, PickerDateType::lunar, PickerFormatType::ymd);
  EXPECT_EQ(model.dayItems()[size_t(model.shownDayIndex())].label, q("廿九"));
  EXPECT_EQ(model.confirm().day, 30);
}

TEST(DesktopDatePickerModel, CalendarSwitches) {
  DesktopDatePickerModel late(DateInfo{2100, 12, 31}, PickerDateType::all, PickerFormatType::ymd);
  EXPECT_EQ(late.switchCalendar(true), DesktopDatePickerModel::Switch::switched);
  EXPECT_EQ(late.selection().year, 2100);
  DesktopDatePickerModel early(DateInfo{1900, 1, 20}, PickerDateType::all, PickerFormatType::ymd);
  EXPECT_EQ(early.switchCalendar(true), DesktopDatePickerModel::Switch::outOfRange);
  EXPECT_FALSE(early.selection().isLunar);
  DesktopDatePickerModel md(DateInfo{2023, 5, 2}, PickerDateType::solar, PickerFormatType::md);
  EXPECT_FALSE(md.showsYear());
  EXPECT_EQ(md.confirm().year, 0);
}

struct DropdownRun {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> host;
  std::vector<DateInfo> picked;
  OvModalDialog* dialog = nullptr;
  DesktopDatePickerWidget* widget = nullptr;
};

std::unique_ptr<DropdownRun> openDropdown(const DateInfo& initial, PickerDateType type,
                                          PickerFormatType format = PickerFormatType::ymd, bool dark = false) {
  auto run = std::make_unique<DropdownRun>();
  run->engine = makeUiEngine(dark);
  run->host = makePickerHost(*run->engine, 900, 600);
  auto* r = run.get();
  run->dialog = DatePicker::show(*run->engine, run->host.get(), initial, [r](const DateInfo& d) { r->picked.push_back(d); },
                                 type, format);
  run->widget = run->dialog->findChild<DesktopDatePickerWidget*>();
  return run;
}

TEST(DesktopDatePicker, LeapMonthChosenAndConfirmed) {
  auto run = openDropdown(DateInfo{2023, 1, 5, true, false}, PickerDateType::all);
  ASSERT_NE(run->widget, nullptr);
  ASSERT_NE(run->widget->tabBar(), nullptr);
  EXPECT_EQ(run->widget->tabController()->index(), 1);
  EXPECT_EQ(run->widget->monthBox()->count(), 13);
  EXPECT_EQ(run->widget->monthBox()->itemText(2), q("闰二月"));
  Q_EMIT run->widget->monthBox()->activated(2);
  QTest::mouseClick(run->widget->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(run->picked.size(), 1u);
  EXPECT_EQ(run->picked[0].month, 2);
  EXPECT_TRUE(run->picked[0].isLeapMonth);
  EXPECT_FALSE(run->dialog->isVisible());
}

TEST(DesktopDatePicker, TabSwitchRefusedOutOfRangeGoesBack) {
  auto run = openDropdown(DateInfo{1900, 1, 20}, PickerDateType::all);
  run->widget->tabController()->setIndex(1);
  EXPECT_EQ(run->widget->tabController()->index(), 0);
  EXPECT_EQ(run->engine->get<AdaptiveOperationFeedback>().currentMessage(), q("该日期超出目标历法 1900—2100 年的选择范围"));
  EXPECT_FALSE(run->widget->model().selection().isLunar);
  auto ok = openDropdown(DateInfo{2024, 2, 10}, PickerDateType::all);
  ok->widget->tabController()->setIndex(1);
  EXPECT_TRUE(ok->widget->model().selection().isLunar);
  EXPECT_EQ(ok->widget->monthBox()->currentText(), q("正月"));
  EXPECT_EQ(ok->widget->dayBox()->currentText(), q("初一"));
  EXPECT_EQ(ok->widget->yearBox()->currentText(), q("甲辰 (2024)"));
}

TEST(DesktopDatePicker, SolarTitleMonthDayFormatAndCancel) {
  auto run = openDropdown(DateInfo{2023, 5, 2}, PickerDateType::solar, PickerFormatType::md);
  EXPECT_EQ(run->widget->tabBar(), nullptr);
  ASSERT_NE(run->widget->titleLabel(), nullptr);
  EXPECT_EQ(run->widget->titleLabel()->text(), q("公历日期"));
  EXPECT_EQ(run->widget->yearBox(), nullptr);
  EXPECT_EQ(run->dialog->card()->width(), 460);
  QTest::mouseClick(run->widget->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(run->picked.size(), 1u);
  EXPECT_EQ(run->picked[0].year, 0);
  auto cancel = openDropdown(DateInfo{2023, 5, 2}, PickerDateType::solar);
  Q_EMIT cancel->widget->dayBox()->activated(9);
  QTest::mouseClick(cancel->widget->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(cancel->picked.empty());
}

TEST(DesktopDatePicker, Screenshots) {
  for (bool dark : {false, true}) {
    const QString theme = dark ? q("dark") : q("light");
    auto lunar = openDropdown(DateInfo{2023, 2, 10, true, true}, PickerDateType::all, PickerFormatType::ymd, dark);
    drainEvents(50);
    savePickerScreenshot(lunar->host.get(), q("picker_dropdown_date_lunar_") + theme);
    auto solar = openDropdown(DateInfo{2024, 3, 31}, PickerDateType::solar, PickerFormatType::ymd, dark);
    drainEvents(50);
    savePickerScreenshot(solar->host.get(), q("picker_dropdown_date_solar_") + theme);
  }
}

}  // namespace

// A narrow box still lists its entries whole: "10日" to "31日", not "…".
TEST(DesktopDatePicker, DropDownListsShowEveryEntryWhole) {
  for (const bool dark : {false, true}) {
    auto run = openDropdown(DateInfo{2026, 12, 20}, PickerDateType::solar, PickerFormatType::ymd, dark);
    ASSERT_NE(run->widget, nullptr);
    for (QComboBox* box : {run->widget->yearBox(), run->widget->monthBox(), run->widget->dayBox()}) {
      box->showPopup();
      QAbstractItemView* view = box->view();
      ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
      // The list's visible width holds the widest entry as the list itself lays it out.
      const QFontMetrics metrics(box->font());
      int widest = 0;
      for (int i = 0; i < box->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(box->itemText(i)));
      EXPECT_GE(view->viewport()->width(), std::max(widest, view->sizeHintForColumn(0))) << box->objectName().toStdString();
      // At most 260 high, and the shown entry bold in the primary colour.
      EXPECT_LE(view->window()->height(), 260) << box->objectName().toStdString();
      const QModelIndex shown = box->model()->index(box->currentIndex(), 0);
      EXPECT_TRUE(shown.data(Qt::FontRole).value<QFont>().bold()) << box->objectName().toStdString();
      EXPECT_EQ(shown.data(Qt::ForegroundRole).value<QBrush>().color(),
                run->engine->get<ThemeProvider>().scheme().primary)
          << box->objectName().toStdString();
      const QModelIndex other = box->model()->index(box->currentIndex() == 0 ? 1 : 0, 0);
      EXPECT_FALSE(other.data(Qt::FontRole).isValid());
      EXPECT_FALSE(other.data(Qt::ForegroundRole).isValid());
      // … and painted so: the list shows the primary colour in the shown entry's text.
      const QColor primary = run->engine->get<ThemeProvider>().scheme().primary;
      const QImage list = view->viewport()->grab().toImage();
      int tinted = 0;
      for (int y = 0; y < list.height(); ++y)
        for (int x = 0; x < list.width(); ++x) {
          const QColor c = list.pixelColor(x, y);
          if (std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green()) +
                  std::abs(c.blue() - primary.blue()) < 40)
            ++tinted;
        }
      EXPECT_GT(tinted, 10) << box->objectName().toStdString();
      if (box == run->widget->dayBox())
        saveScreenshot(view->window(), dark ? "date_picker_day_list_dark" : "date_picker_day_list_light",
                       run->engine->get<ThemeProvider>().scheme().surface);
      box->hidePopup();
    }
  }
}
