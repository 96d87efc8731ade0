// The presale calendar: its month maths, the day facts it shows, the month
// moves and clamps, the settings page; screenshots light and dark.

#include "date_tools/train_ticket_calendar_model.h"
#include "date_tools/ui/train_ticket_calendar_page.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ttc = train_ticket_calendar;

namespace {

struct TicketScreens {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<OvNavigator> nav;
  TrainTicketCalendarPage* page = nullptr;

  explicit TicketScreens(bool dark = false, DateTime today = DateTime::local(2026, 3, 1, 12)) {
    clock = std::make_shared<ManualClock>(today.microsecondsSinceEpoch());
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    engine->get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    engine->get<SettingsManager>().loadFromPrefs();
    page = new TrainTicketCalendarPage(*engine);
    nav = std::make_unique<OvNavigator>(page);
    nav->resize(640, 720);
    nav->show();
    drainEvents(30);
  }
  QString shot(const QString& name) {
    drainEvents(30);
    return saveScreenshot(nav.get(), name, engine->get<ThemeProvider>().scheme().surface);
  }
  QString label(const char* name) {
    auto* l = page->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QString();
  }
  QStringList detailTexts() {
    QStringList out;
    for (auto* l : page->findChild<QWidget*>(QStringLiteral("train-ticket-detail"))->findChildren<QLabel*>())
      out.append(l->text());
    return out;
  }
};

QString ticketText(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TEST(TrainTicketCalendarModel, PagesRowsAndHitTesting) {
  EXPECT_EQ(ttc::pageOf(1900, 1), 0);
  EXPECT_EQ(ttc::pageOf(2100, 12), 2411);
  EXPECT_EQ(ttc::clampedPageOf(2150, 5), 2411);
  EXPECT_EQ(ttc::clampedPageOf(1850, 5), 0);
  EXPECT_DOUBLE_EQ(ttc::rowHeight(), 81.5);
  // February 2026 starts on a Sunday: with Sunday first it fills exactly four rows.
  EXPECT_EQ(ttc::firstOffset(2026, 2, 7), 0);
  EXPECT_EQ(ttc::weekCount(2026, 2, 7), 4);
  EXPECT_EQ(ttc::firstOffset(2026, 2, 1), 6);
  EXPECT_EQ(ttc::weekCount(2026, 2, 1), 5);
  // Half way from a 4-row month to a 5-row one.
  EXPECT_DOUBLE_EQ(ttc::viewHeight(ttc::pageOf(2026, 2) + 0.5, 7), 4.5 * 81.5);
  EXPECT_EQ(ttc::dayAt(1, 1, 700, 2026, 2, 7), 1);
  EXPECT_EQ(ttc::dayAt(699, 3 * 81.5 + 1, 700, 2026, 2, 7), 28);
  EXPECT_EQ(ttc::dayAt(1, 1, 700, 2026, 2, 1), 0);  // a blank before day 1
  EXPECT_EQ(ttc::dayInPage(ttc::pageOf(2026, 2), 31), DateTime::local(2026, 2, 28));
  EXPECT_EQ(TrainTicketCalendarPage::dialogHeight(700), 636);
  EXPECT_EQ(TrainTicketCalendarPage::dialogHeight(900), 720);
  EXPECT_EQ(TrainTicketCalendarPage::dialogHeight(250), 240);
}

TEST(TrainTicketCalendar, PairsTheSaleDayWithTheTravelDay) {
  TicketScreens s;
  const auto info = s.page->infoFor(DateTime::local(2026, 3, 1));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->departureDate.day(), 15);
  EXPECT_EQ(info->previewLabel(), ticketText("3月15日\n出发"));
  const QStringList detail = s.detailTexts();
  EXPECT_TRUE(detail.contains(ticketText("开售日")));
  EXPECT_TRUE(detail.contains(ticketText("2026年3月1日")));
  EXPECT_TRUE(detail.contains(ticketText("2026年3月15日")));
  EXPECT_EQ(ttc::cellLabel(*info, true), ticketText("2026年3月1日开售，2026年3月15日出发，今天"));
  s.shot("train_ticket_calendar");
}

TEST(TrainTicketCalendar, HolidayWindowsAreMarked) {
  TicketScreens s;
  // National Day 2026 goes on sale with the 15-day period (travel day counted).
  const auto info = s.page->infoFor(DateTime::local(2026, 9, 17));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->isHolidayWindow);
  EXPECT_EQ(info->previewLabel(), ticketText("抢国庆"));
  EXPECT_EQ(ttc::detailHeading(*info), ticketText("国庆出行"));
  s.page->goToMonth(DateTime::local(2026, 9, 1));
  s.page->select(DateTime::local(2026, 9, 17));
  EXPECT_EQ(s.label("train-ticket-detail-heading"), ticketText("国庆出行"));
  s.shot("train_ticket_calendar_holiday");
}

TEST(TrainTicketCalendar, SelectionFollowsMonthsAndNavigationStopsAtTheEnds) {
  TicketScreens s(false, DateTime::local(2026, 1, 31, 9));
  EXPECT_EQ(s.page->selected(), DateTime::local(2026, 1, 31));
  s.page->moveMonth(1);
  EXPECT_EQ(s.page->selected(), DateTime::local(2026, 2, 28));
  s.page->moveMonth(1);
  EXPECT_EQ(s.page->selected(), DateTime::local(2026, 3, 31));
  // "今天" from two years away settles on today's month.
  s.page->goToMonth(DateTime::local(2028, 3, 1));
  EXPECT_EQ(s.page->month(), DateTime::local(2028, 3, 1));
  s.page->today();
  EXPECT_EQ(s.page->month(), DateTime::local(2026, 1, 1));
  s.page->goToMonth(DateTime::local(2100, 12, 1));
  EXPECT_FALSE(s.page->canGoNext());
  s.page->moveMonth(1);
  EXPECT_EQ(s.page->month(), DateTime::local(2100, 12, 1));
  s.page->goToMonth(DateTime::local(1900, 1, 1));
  EXPECT_FALSE(s.page->canGoPrevious());
  s.page->goToMonth(DateTime::local(1899, 12, 1));  // outside: ignored
  EXPECT_EQ(s.page->month(), DateTime::local(1900, 1, 1));
}

TEST(TrainTicketCalendar, ANewPresalePeriodRelabelsTheOpenCalendar) {
  TicketScreens s;
  s.page->openSettings();
  auto* settingsPage = qobject_cast<TrainTicketCalendarSettingsPage*>(s.nav->top());
  ASSERT_NE(settingsPage, nullptr);
  s.shot("train_ticket_settings");
  settingsPage->update(30, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(s.engine->get<SettingsManager>().trainTicketPresaleDays(), 30);
  EXPECT_TRUE(waitUntil([&] { return s.detailTexts().contains(ticketText("2026年3月30日")); }));
  drainEvents();
  auto* picker = settingsPage->findChild<OvPickerButton*>(QStringLiteral("train-ticket-presale-days"));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->label(), ticketText("30 天"));
  s.shot("train_ticket_settings_30");
  settingsPage->update(99, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(s.engine->get<SettingsManager>().trainTicketPresaleDays(), 60);
}

TEST(TrainTicketCalendar, ScreenshotsDark) {
  TicketScreens s(true);
  s.shot("train_ticket_calendar_dark");
  s.page->openSettings();
  s.shot("train_ticket_settings_dark");
}

// The month grid takes the keys as a click chooses a day: the arrows move the
// chosen day by a day and a week, across into the next month, PageDown a month,
// Home back to today; the grid is named by the chosen day.
TEST(TrainTicketCalendar, TheArrowsChooseTheDayAsAClickDoes) {
  TicketScreens s(false, DateTime::local(2026, 1, 28, 9));
  TrainTicketMonthView* grid = s.page->monthView();
  ASSERT_NE(grid, nullptr);
  s.nav->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(s.nav.get()));
  grid->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(grid->hasFocus());
  const struct {
    Qt::Key key;
    DateTime chosen;
  } steps[] = {
      {Qt::Key_Right, DateTime::local(2026, 1, 29)}, {Qt::Key_Down, DateTime::local(2026, 2, 5)},
      {Qt::Key_Up, DateTime::local(2026, 1, 29)},    {Qt::Key_Left, DateTime::local(2026, 1, 28)},
      {Qt::Key_PageDown, DateTime::local(2026, 2, 28)}, {Qt::Key_Home, DateTime::local(2026, 1, 28)},
  };
  for (const auto& step : steps) {
    QTest::keyClick(grid, step.key);
    EXPECT_TRUE(waitUntil([&] { return s.page->selected() == step.chosen; }, 3000))
        << int(step.key) << " " << s.page->selected().month() << "/" << s.page->selected().day();
    EXPECT_EQ(s.page->month(), DateTime::local(step.chosen.year(), step.chosen.month(), 1)) << int(step.key);
  }
  EXPECT_EQ(grid->accessibleName(), QStringLiteral("2026年1月28日"));
}

// For a screen reader every day of the month is one button named by its sale and
// travel days (and "今天"), the chosen one marked selected; pressing one chooses it.
TEST(TrainTicketCalendar, EveryDayIsAButtonNamedByItsSaleAndTravelDays) {
  TicketScreens s;
  QAccessibleInterface* month = QAccessible::queryAccessibleInterface(s.page->monthView());
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->role(), QAccessible::Table);
  ASSERT_EQ(month->childCount(), 31);
  const struct {
    int day;
    const char* name;
    bool selected;
  } cases[] = {{1, "2026年3月1日开售，2026年3月15日出发，今天", true},
               {2, "2026年3月2日开售，2026年3月16日出发", false}};
  for (const auto& c : cases) {
    QAccessibleInterface* cell = month->child(c.day - 1);
    ASSERT_NE(cell, nullptr) << c.day;
    EXPECT_EQ(cell->role(), QAccessible::Button);
    EXPECT_EQ(cell->text(QAccessible::Name), ticketText(c.name));
    EXPECT_EQ(bool(cell->state().selected), c.selected) << c.day;
  }
  QAccessibleActionInterface* press = month->child(9)->actionInterface();
  ASSERT_NE(press, nullptr);
  press->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(s.page->selected(), DateTime::local(2026, 3, 10));
}

// The bar's leading button: a cross "关闭" as a dialog's first page, a back arrow
// "返回" when pushed on a stack; the title stays one line, cut with "…".
TEST(TrainTicketCalendar, TheLeadingButtonIsABackArrowOnAStackAndTheTitleIsCut) {
  TicketScreens s;
  const auto leading = [](QWidget* page) -> OvAppBarActionButton* {
    for (auto* b : page->findChildren<OvAppBarActionButton*>())
      if (b->accessibleName() == QStringLiteral("关闭") || b->accessibleName() == QStringLiteral("返回")) return b;
    return nullptr;
  };
  OvAppBarActionButton* first = leading(s.page);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->accessibleName(), QStringLiteral("关闭"));
  EXPECT_EQ(first->iconSource(), OvIconSource(OvIcon::close));
  auto* pushed = new TrainTicketCalendarPage(*s.engine);
  s.nav->push(pushed);
  drainEvents(30);
  OvAppBarActionButton* back = leading(pushed);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->accessibleName(), QStringLiteral("返回"));
  EXPECT_EQ(back->tooltip()->text().message, QStringLiteral("返回"));
  EXPECT_EQ(back->iconSource(), OvIconSource(QStringLiteral("arrow_back")));
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return s.nav->top() == s.page; }));
  s.nav->resize(150, 720);
  drainEvents(30);
  auto* title = s.page->findChild<OvElidedLabel*>(QStringLiteral("train-ticket-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->fullText(), ticketText("抢票日历"));
  EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
}
