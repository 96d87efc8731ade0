#include "app/shell_test_support.h"
#include "app/theme/theme_provider.h"
#include "accounts/calendar_account_manager.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ui_test_support.h"
#include "settings/ui/settings_page.h"
#include "common/ui/ov_picker_button.h"
#include "settings/settings_manager.h"
#include "settings/ui/calendar_settings_widget.h"
#include "settings/ui/default_calendar_picker.h"
#include "settings/ui/settings_popup_position.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/setting_rows.h"
#include "support/event_loop.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(CalendarSettings, DatesOverflowAsACalendarDoes) {
  struct Case {
    int y, m, d;
    QDate expected;
  };
  const Case cases[] = {
      {2025, 8 + 5, 31, QDate(2026, 1, 31)},  {2025, 9 + 5, 30, QDate(2026, 3, 2)},
      {2023, 9 + 5, 30, QDate(2024, 3, 1)},   {2026, 3 - 5, 31, QDate(2025, 10, 31)},
      {2026, 7 - 5, 31, QDate(2026, 3, 3)},   {2026, 1 - 5, 15, QDate(2025, 8, 15)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CalendarSettingsWidget::dateWithOverflow(c.y, c.m, c.d), c.expected) << c.y << "-" << c.m << "-" << c.d;
}

TEST(CalendarSettings, WeekRangeMovesTheOtherEndFiveMonthsOnlyWhenItWouldCross) {
  ShellFixture f;
  auto& s = f.engine.get<SettingsManager>();
  CalendarSettingsWidget section(f.engine, false);
  const qint64 before = s.calendarRevision;
  section.pickCustomWeekStart(2025, 8, 31);
  EXPECT_EQ(s.get(Setting::customWeekStartDate), DateTime::local(2025, 8, 31));
  EXPECT_EQ(s.get(Setting::customWeekEndDate), DateTime::local(2026, 1, 31)) << "no end yet: start plus five months";
  EXPECT_EQ(s.calendarRevision, before + 2);
  EXPECT_TRUE(section.widgetUpdatePending());

  section.pickCustomWeekStart(2025, 10, 1);
  EXPECT_EQ(s.get(Setting::customWeekEndDate), DateTime::local(2026, 1, 31)) << "a start before the end keeps it";
  section.pickCustomWeekEnd(2025, 9, 1);
  EXPECT_EQ(s.get(Setting::customWeekStartDate), DateTime::local(2025, 4, 1)) << "an end before the start moves the start";
  ASSERT_TRUE(section.rowTitles().contains("周数起始日期"));
  ASSERT_NE(section.row("周数起始日期")->findChild<QToolButton*>("week_range_clear"), nullptr);

  const qint64 beforeClear = s.calendarRevision;
  section.clearCustomWeekRange();
  EXPECT_FALSE(s.get(Setting::customWeekStartDate) || s.get(Setting::customWeekEndDate));
  EXPECT_EQ(s.calendarRevision, beforeClear + 2);
  drainEvents();
  EXPECT_EQ(section.row("周数起始日期")->findChild<QToolButton*>("week_range_clear"), nullptr);

  // Week numbers off hide the range rows; the range stays stored.
  section.pickCustomWeekStart(2025, 3, 3);
  section.setSwitch("显示周数", false);
  EXPECT_FALSE(section.rowTitles().contains("周数起始日期"));
  EXPECT_TRUE(s.get(Setting::customWeekStartDate).has_value());
}

TEST(CalendarSettings, WeekendRestTable) {
  struct Step {
    const char* action;  // "enable", "disable", or "<type><+|->"
    QList<int> stored;
    bool optionsShown;
  };
  const Step steps[] = {
      {"enable", {1, 2}, true},  {"3+", {1, 2, 3}, true}, {"1-", {1, 2, 3}, true},  // locked in big/small mode
      {"3-", {1, 2}, true},      {"1-", {2}, true},       {"2-", {}, false},
      {"enable", {1, 2}, true},  {"disable", {}, false},
  };
  ShellFixture f;
  auto& s = f.engine.get<SettingsManager>();
  CalendarSettingsWidget section(f.engine, false);
  for (const auto& step : steps) {
    const QString a = QString::fromLatin1(step.action);
    if (a == "enable" || a == "disable") {
      section._handleWeekendRestEnabledChanged(a == "enable");
    } else {
      const int type = a.left(1).toInt();
      const bool on = a.endsWith('+');
      // A tap on a locked tile does nothing, as the tile does.
      auto* tile = qobject_cast<OvBoolTile*>(section.row(type == 1 ? "周六显示休" : type == 2 ? "周日显示休" : "单双周"));
      ASSERT_NE(tile, nullptr) << step.action;
      EXPECT_EQ(tile->value(), !on) << step.action;
      tile->control()->toggle();
    }
    EXPECT_EQ(s.weekendRestShowTypes(), step.stored) << step.action;
    EXPECT_EQ(section.rowTitles().contains("单双周"), step.optionsShown) << step.action;
  }
  section._handleWeekendRestTypeChanged(3, true);
  EXPECT_TRUE(section.rowTitles().contains("大周起始日期"));
  section.pickWeekendRestBigSmallWeekStartDate(2026, 3, 2);
  EXPECT_EQ(s.weekendRestBigSmallWeekStartDate(), DateTime::local(2026, 3, 2));
  const qint64 revision = s.calendarRevision;
  section.pickWeekendRestBigSmallWeekStartDate(2026, 3, 2);
  EXPECT_EQ(s.calendarRevision, revision) << "the stored day again notifies nothing";
  EXPECT_TRUE(section.widgetUpdatePending()) << "but the widgets still refresh";
}

// The three date rows read their date (or "默认") in 13-point text on a text
// button that a narrow row cuts with "…", keeping the whole text for the reader.
TEST(CalendarSettings, DateButtonsShowTheirDateAndCutItWhenNarrow) {
  ShellFixture f;
  auto& s = f.engine.get<SettingsManager>();
  s.setWeekendRestShowTypes({3});
  s.setWeekendRestBigSmallWeekStartDate(DateTime::local(2026, 3, 2));
  s.set(Setting::showWeeks, true);
  s.set(Setting::customWeekStartDate, DateTime::local(2025, 12, 31));
  s.set(Setting::customWeekEndDate, DateTime::local(2026, 5, 31));
  CalendarSettingsWidget section(f.engine, false);
  const struct {
    const char* row;
    QString text;
  } rows[] = {
      {"周数起始日期", QStringLiteral("2025年12月31日")},
      {"周数结束日期", QStringLiteral("2026年5月31日")},
      {"大周起始日期", QStringLiteral("2026年3月2日")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    QWidget* row = section.row(QString::fromUtf8(r.row));
    ASSERT_NE(row, nullptr);
    auto* button = row->findChild<OvButton*>(QStringLiteral("setting_date_button"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), r.text);
    EXPECT_EQ(button->font().pixelSize(), 13);
    button->resize(button->sizeHint());
    EXPECT_EQ(button->shownText(), r.text);
    button->resize(button->sizeHint().width() / 2, button->sizeHint().height());
    EXPECT_TRUE(button->shownText().endsWith(QStringLiteral("…"))) << button->shownText().toStdString();
    EXPECT_EQ(button->text(), r.text);
  }
}

// The rows under "周末显示休" grow in from the switch's edge when it turns on and
// shrink away when it turns off; another change of the section moves nothing.
TEST(CalendarSettings, TheWeekendRestRowsGrowAndShrinkWithTheirSwitch) {
  ShellFixture f;
  f.engine.get<ThemeProvider>().setAnimationsEnabled(true);
  CalendarSettingsWidget section(f.engine, false);
  section.resize(640, 900);
  section.show();
  drainEvents(20);
  auto blockOf = [&](const char* title) {
    QWidget* row = section.row(QString::fromUtf8(title));
    return row ? dynamic_cast<SettingExpandingBlock*>(row->parentWidget()) : nullptr;
  };
  section._handleWeekendRestEnabledChanged(true);
  SettingExpandingBlock* block = blockOf("单双周");
  ASSERT_TRUE(block) << "the options stand in their own block";
  EXPECT_TRUE(block->isAnimating());
  EXPECT_LT(block->maximumHeight(), block->sizeHint().height()) << "it starts from nothing";
  ASSERT_TRUE(waitUntil([&] { return !block->isAnimating(); }, 3000));
  drainEvents(20);
  EXPECT_GE(block->height(), block->sizeHint().height());
  // A change inside the block rebuilds the section without moving it.
  section._handleWeekendRestTypeChanged(3, true);
  ASSERT_TRUE(blockOf("大周起始日期"));
  EXPECT_FALSE(blockOf("大周起始日期")->isAnimating());
  section._handleWeekendRestEnabledChanged(false);
  EXPECT_FALSE(section.rowTitles().contains("单双周"));
  QPointer<QWidget> leaving = section.findChild<QWidget*>("setting_block_closing");
  ASSERT_TRUE(leaving) << "the rows leave as a picture that shrinks";
  EXPECT_TRUE(waitUntil([&] { return !leaving; }, 3000));
}

TEST(CalendarSettings, SaveOnlyRowsTellNoListenerAndTheSameWeekStartStillRefreshes) {
  ShellFixture f;
  auto& s = f.engine.get<SettingsManager>();
  CalendarSettingsWidget section(f.engine, false);
  const qint64 revision = s.settingsRevision;
  section.setSwitch("自动吸附", true);
  EXPECT_EQ(s.settingsRevision, revision) << "snap";
  section.setSwitch("周视图双击创建日程", false);
  EXPECT_EQ(s.settingsRevision, revision);
  EXPECT_TRUE(s.get(Setting::autoScrollSnap));
  EXPECT_TRUE(s.hasPendingSave());
  section.setSwitch("显示格线", false);
  EXPECT_EQ(s.calendarRevision > 0, true);
  const qint64 calendar = s.calendarRevision;
  section.chooseWeekStart(QString::number(s.get(Setting::weekStart)));
  EXPECT_EQ(s.calendarRevision, calendar + 1);
  section.chooseWeekStart("x");
  EXPECT_EQ(s.calendarRevision, calendar + 1);
  section.chooseWeekStart("7");
  EXPECT_EQ(s.get(Setting::weekStart), 7);
}

TEST(CalendarSettings, ADeletedOrReadOnlyDefaultCalendarShowsLastUsedAndStaysStored) {
  ShellFixture f;
  auto& s = f.engine.get<SettingsManager>();
  s.set(Setting::defaultEventCalendarId, QStringLiteral("gone"));
  CalendarSettingsWidget section(f.engine, false);
  auto* picker = section.row("日程分类")->findChild<OvPickerButton*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->label(), "上次使用");
  EXPECT_EQ(s.get(Setting::defaultEventCalendarId), "gone");
  section.chooseDefaultCalendar("__last_used__");
  EXPECT_EQ(s.get(Setting::defaultEventCalendarId), "__last_used__");
}

// The settings pop-ups open at the tap and stay 8 from the right edge and, for
// their full height, 12 from the bottom edge.
TEST(CalendarSettings, PopupsOpenAtTheTapInsideTheWindow) {
  struct Case {
    QSize window;
    QPoint tap;
    QPoint expected;
  };
  const Case cases[] = {
      {{1000, 700}, {100, 100}, {100, 100}},
      {{1000, 700}, {900, 100}, {812, 100}},  // x + 180 > W − 8 → W − 188
      {{190, 700}, {50, 100}, {8, 100}},      // narrower than 196: 8
      {{1000, 700}, {100, 500}, {100, 368}},  // y + 320 > H − 8 → H − 332
      {{1000, 320}, {100, 100}, {100, 0}},    // lower than 332: 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(settingsPopupPosition(c.window, c.tap, {180, 320}), c.expected) << c.tap.x() << "," << c.tap.y();

  // The default calendar's menu, pressed at the right end of its row.
  ShellFixture f;
  QWidget window;
  window.resize(900, 620);
  auto* section = new CalendarSettingsWidget(f.engine, false, &window);
  section->resize(window.size());
  window.show();
  drainEvents(40);
  auto* picker = section->row("日程分类")->findChild<OvPickerButton*>();
  ASSERT_NE(picker, nullptr);
  const QPoint press = picker->rect().center();
  QTest::mousePress(picker, Qt::LeftButton, {}, press);
  drainEvents(40);
  OvStyledMenu* menu = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<OvStyledMenu*>(w); m && m->isVisible()) menu = m;
  ASSERT_NE(menu, nullptr);
  const QPoint tap = picker->mapTo(&window, press);
  const QPoint expected =
      settingsPopupPosition(window.size(), tap, {int(DefaultCalendarPicker::menuWidth), int(DefaultCalendarPicker::menuMaxHeight)});
  EXPECT_EQ(expected.x(), 900 - 188) << "the row's picker sits at the right end";
  auto* list = menu->findChild<QScrollArea*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(window.mapFromGlobal(list->mapToGlobal(QPoint(0, 0))), expected);
  EXPECT_EQ(list->width(), 180);
  saveScreenshot(menu, QStringLiteral("settings_default_calendar_menu"), f.engine.get<ThemeProvider>().theme().scheme.surface);
  menu->dismiss();
  drainEvents(20);
}

TEST(CalendarSettings, Screenshots) {
  for (bool dark : {false, true}) {
    ShellFixture f;
    f.engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    f.engine.get<SettingsManager>().setWeekendRestShowTypes({3});
    f.engine.get<SettingsManager>().set(Setting::customWeekStartDate, DateTime::local(2025, 3, 3));
    SettingsPage page(f.engine, 2);
    page.resize(640, 1400);
    page.show();
    drainEvents(80);
    saveScreenshot(&page, dark ? QStringLiteral("settings_calendar_dark") : QStringLiteral("settings_calendar_light"),
                   f.engine.get<ThemeProvider>().theme().scheme.surface);
  }
}

}  // namespace
