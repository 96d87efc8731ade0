// The upcoming page over a real engine: its tabs, the holiday arrangements of
// the built-in table at a fixed clock, the solar terms, and screenshots.

#include "settings/settings_manager.h"
#include "app/theme/theme_provider.h"
#include "calendar/calendar_info_links.h"
#include "calendar/calendar_manager.h"
#include "calendar/solar_term/solar_term_manager.h"
#include "calendar/ui/upcoming_page.h"
#include "common/ui/styled_tab_bar.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "engine/preferences_store.h"
#include "support/event_loop.h"
#include "support/text.h"
#include "utils/ui/my_web_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QTest>

namespace upcoming_page_test {

struct UpcomingFixture {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
  explicit UpcomingFixture(DateTime now, bool dark = false)
      : clock(std::make_shared<ManualClock>(now.microsecondsSinceEpoch())) {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    auto& themes = engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, "default");
  }
};

TEST(UpcomingPage, HolidayTabSummarisesTheYearAtAFixedClock) {
  UpcomingFixture f(DateTime::local(2026, 3, 1, 10));
  UpcomingPage page(*f.engine, 2);
  page.resize(520, 760);
  page.show();
  EXPECT_EQ(page.tabController()->index(), 2);
  const auto& a = page.arrangements();
  ASSERT_EQ(a.size(), 7);
  const auto totals = holidayArrangementTotals(a);
  EXPECT_EQ(totals.restDays, 33);
  EXPECT_EQ(totals.workDays, 6);
  EXPECT_EQ(totals.netGain(), 27);
  const DateTime now = DateTime::now(*f.clock);
  EXPECT_EQ(holidayStatusText(a[0].daysFromNow(now)), q("已过去"));  // 元旦
  EXPECT_EQ(holidayStatusText(a[1].daysFromNow(now)), q("已过去"));  // 春节
  EXPECT_EQ(holidayStatusText(a[2].daysFromNow(now)), q("还有34天"));  // 清明节
  EXPECT_EQ(holidayWorkDaysText(a[1]), q("2月14日(周六)上班、2月28日(周六)上班"));
  // Summary, heading, then one card per arrangement.
  EXPECT_EQ(page.list(2)->rows().size(), 9u);
  saveScreenshot(&page, "upcoming_holidays_light", f.engine->get<ThemeProvider>().scheme().surface);
}

TEST(UpcomingPage, NationalDayCardOnItsFirstDayAndTheDayAfter) {
  UpcomingFixture f(DateTime::local(2026, 10, 1, 8));
  UpcomingPage page(*f.engine, 2);
  const auto& national = page.arrangements().last();
  EXPECT_EQ(national.name, q("国庆节"));
  EXPECT_EQ(holidayStatusText(national.daysFromNow(DateTime::now(*f.clock))), q("今天"));
  f.clock->setMicros(DateTime::local(2026, 10, 2, 8).microsecondsSinceEpoch());
  EXPECT_EQ(holidayStatusText(national.daysFromNow(DateTime::now(*f.clock))), q("已过去"));
}

TEST(UpcomingPage, ANewTableAppliedWhileOpenChangesTheHolidayTab) {
  UpcomingFixture f(DateTime::local(2028, 3, 1, 10));
  UpcomingPage page(*f.engine, 2);
  EXPECT_TRUE(page.arrangements().isEmpty());
  page.resize(520, 760);
  page.show();
  saveScreenshot(&page, "upcoming_holidays_empty_light", f.engine->get<ThemeProvider>().scheme().surface);
  Json data = Json::array();
  for (const char* day : {"20281001", "20281002", "20281003"}) data.push_back(Json{{"date", day}, {"state", "休"}});
  data.push_back(Json{{"date", "20280930"}, {"state", "班"}});
  ASSERT_TRUE(f.engine->get<CalendarManager>().applyWorkStateSnapshot(Json{{"version", "9999"}, {"data", data}}));
  ASSERT_EQ(page.arrangements().size(), 1);
  EXPECT_EQ(page.arrangements().first().name, q("国庆节"));
  EXPECT_EQ(page.arrangements().first().workDays.size(), 1);
  saveScreenshot(&page, "upcoming_empty_or_new_light", f.engine->get<ThemeProvider>().scheme().surface);
}

TEST(UpcomingPage, SolarTermTabStartsWithTodaysTerm) {
  UpcomingFixture probe(DateTime::local(2026, 3, 1, 10));
  const auto terms = probe.engine->get<SolarTermManager>().getUpcomingSolarTerms(999);
  ASSERT_FALSE(terms.empty());
  UpcomingFixture f(terms.front().date.withTime(9));
  UpcomingPage page(*f.engine, 1);
  page.resize(520, 760);
  page.show();
  EXPECT_EQ(page.tabController()->index(), 1);
  ASSERT_FALSE(page.list(1)->rows().empty());
  EXPECT_EQ(page.list(1)->rows().front().title, terms.front().name);
  EXPECT_EQ(page.list(1)->rows().front().trailing, q("今天"));
  saveScreenshot(&page, "upcoming_terms_light", f.engine->get<ThemeProvider>().scheme().surface);
  page.tabController()->setIndex(0);
  drainEvents(10);
  saveScreenshot(&page, "upcoming_festivals_light", f.engine->get<ThemeProvider>().scheme().surface);
}

// Pulling the solar-term list down past its top fetches the terms again: a
// day later, the term of the day before has left the list.
TEST(UpcomingPage, PullingTheSolarTermsDownFetchesThemAgain) {
  UpcomingFixture probe(DateTime::local(2026, 3, 1, 10));
  const auto terms = probe.engine->get<SolarTermManager>().getUpcomingSolarTerms(999);
  ASSERT_GE(terms.size(), 3u);
  UpcomingFixture f(terms.front().date.withTime(9));
  UpcomingPage page(*f.engine, 1);
  page.resize(520, 760);
  page.show();
  UpcomingListView* list = page.list(1);
  ASSERT_EQ(list->rows().front().title, terms.front().name);
  f.clock->setMicros(terms.front().date.addDays(1).withTime(9).microsecondsSinceEpoch());

  // One notch of the wheel is no pull yet; two are.
  const QPoint at = list->viewport()->rect().center();
  const auto wheelUp = [&] {
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
  };
  wheelUp();
  EXPECT_EQ(list->rows().front().title, terms.front().name);
  wheelUp();
  EXPECT_EQ(list->rows().front().title, terms[1].name);

  // A drag downwards from the top does the same; the tap it began with opens nothing.
  f.clock->setMicros(terms[1].date.addDays(1).withTime(9).microsecondsSinceEpoch());
  QSignalSpy activated(list, &UpcomingListView::rowActivated);
  const QPoint top = list->rowRect(0).center().toPoint();
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, top);
  QMouseEvent move(QEvent::MouseMove, QPointF(top + QPoint(0, 80)), list->viewport()->mapToGlobal(QPointF(top + QPoint(0, 80))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &move);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, top + QPoint(0, 80));
  EXPECT_EQ(list->rows().front().title, terms[2].name);
  EXPECT_EQ(activated.count(), 0);
}

TEST(UpcomingPage, AFestivalRowShowsItsDateRuleAndOpensItsArticle) {
  UpcomingFixture f(DateTime::local(2026, 3, 5, 9));
  // Articles from a closed local port: nothing leaves the machine.
  f.engine->preferences().setString(QStringLiteral("encyclopediaHost"), QStringLiteral("127.0.0.1:9"));
  f.engine->preferences().setString(QStringLiteral("webSearchHost"), QStringLiteral("127.0.0.1:9"));
  f.engine->get<SettingsManager>().loadFromPrefs();
  UpcomingPage page(*f.engine, 0);
  page.resize(520, 760);
  page.show();
  ASSERT_FALSE(page.festivals().empty());
  EXPECT_EQ(page.festivals().front().holiday.name, q("妇女节"));
  const auto& row = page.list(0)->rows().front();
  EXPECT_EQ(row.subtitle, q("每年3月8日"));
  EXPECT_EQ(row.trailing, q("3 天"));
  EXPECT_EQ(row.accent, QColor::fromRgb(0xE0, 0x6B, 0x7A));
  // Without festivals: an 80 badge with a calendar at half strength, the text in on-surface at 60 %.
  const UpcomingListView::EmptyState& empty = page.list(0)->emptyState();
  EXPECT_EQ(empty.text, q("未来一年暂无节日"));
  EXPECT_EQ(empty.icon, q("calendar_today"));
  EXPECT_EQ(empty.badgeSize, 80);
  EXPECT_EQ(empty.iconSize, 40);
  EXPECT_EQ(empty.iconOpacity, 0.5);
  EXPECT_TRUE(empty.surfaceText);
  UpcomingListView* list = page.list(0);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center().toPoint());
  MyWebView* article = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      for (auto* view : top->findChildren<MyWebView*>())
        if (view->isVisible()) article = view;
    return article != nullptr;
  }));
  EXPECT_EQ(article->controller().addressToShow(), QUrl(CalendarInfoLinks(*f.engine).holidayUrl(q("妇女节"))));
  EXPECT_EQ(article->controller().addressToShow().host(), QStringLiteral("127.0.0.1"));
}

TEST(UpcomingPage, DarkScreenshotsAndAnUnknownTab) {
  UpcomingFixture f(DateTime::local(2026, 3, 1, 10), true);
  UpcomingPage page(*f.engine, 7);
  EXPECT_EQ(page.tabController()->index(), 0);
  page.resize(520, 760);
  page.show();
  saveScreenshot(&page, "upcoming_festivals_dark", f.engine->get<ThemeProvider>().scheme().surface);
  page.tabController()->setIndex(2);
  drainEvents(10);
  saveScreenshot(&page, "upcoming_holidays_dark", f.engine->get<ThemeProvider>().scheme().surface);
  page.tabController()->setIndex(1);
  drainEvents(10);
  saveScreenshot(&page, "upcoming_terms_dark", f.engine->get<ThemeProvider>().scheme().surface);
}

}  // namespace upcoming_page_test
