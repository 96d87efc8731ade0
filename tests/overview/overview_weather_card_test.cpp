// The dashboard's large weather card: its 24-hour and 7-day strips scroll
// sideways, its columns explain themselves on hover, and a card lower than its
// column scrolls it up and down.

#include "app/theme/theme_provider.h"
#include "overview/overview_style.h"
#include "overview/ui/overview_card.h"
#include "common/ui/ov_tooltip.h"

#include "common/ui/ui_test_support.h"
#include "support/screenshots.h"
#include "support/maker_services/weather.h"
#include "weather/weather_info.h"
#include "calendar/event/calendar_event.h"
#include "settings/settings_manager.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

struct WeatherCardWorld {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> window;
  OverviewWidgetCard* card = nullptr;

  explicit WeatherCardWorld(bool dark, QSize box, OverviewSize size = OverviewSize::large) : engine(makeUiEngine(dark)) {
    const DateTime now = DateTime::local(2026, 3, 10, 9, 30);
    auto data = std::make_shared<OverviewSnapshot::Data>();
    WeatherInfo info;
    info.city = QStringLiteral("上海");
    for (int d = 0; d < 7; ++d) {
      WeatherDay day = testWeatherDay(now.addDays(d), QStringLiteral("多云"), QStringLiteral("yun"), 8 + d, 15 + d);
      day.humidity = QStringLiteral("60%");
      day.win = QStringList{QStringLiteral("东南风"), QStringLiteral("东风")};
      day.winSpeed = QStringLiteral("3级");
      if (d == 0)
        for (int h = 0; h < 24; ++h)
          day.hours << WeatherHour{QStringLiteral("%1时").arg(h), QStringLiteral("多云"), QStringLiteral("yun"),
                                   QString::number(8 + h % 8), h % 2 ? QString() : QStringLiteral("东风"),
                                   h % 2 ? QString() : QStringLiteral("2级")};
      info.days << day;
    }
    data->weather = info;
    OverviewCardInputs in{OverviewItem{OverviewKind::weather, size}};
    in.snapshot = OverviewSnapshot(now, data);
    in.live = true;
    window = std::make_unique<QWidget>();
    window->resize(box);
    card = new OverviewWidgetCard(*engine, std::move(in), window.get());
    card->setGeometry(QRect(QPoint(), box));
    window->show();
    QTest::qWait(20);
  }
  void wheel(const QPointF& at, QPoint angle) {
    QWheelEvent e(at, card->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(card, &e);
    QTest::qWait(5);
  }
};

// The panel's big temperature stands 1 px closer between its letters, and a text
// wider than its share is scaled down to it, never up.
TEST(OverviewWeatherCard, TheTemperatureIsClosedUpAndScaledDownToFit) {
  auto engine = makeUiEngine(false);
  const QFont base = engine->get<ThemeProvider>().font(28, 600);
  const OverviewFittedText roomy = overviewWeatherTemperatureFit(base, QStringLiteral("9°"), 200);
  EXPECT_EQ(roomy.font.letterSpacingType(), QFont::AbsoluteSpacing);
  EXPECT_EQ(roomy.font.letterSpacing(), -1);
  EXPECT_EQ(roomy.scale, 1.0) << "never enlarged";
  const double spaced = QFontMetricsF(roomy.font).horizontalAdvance(QStringLiteral("-15°"));
  EXPECT_LT(spaced, QFontMetricsF(base).horizontalAdvance(QStringLiteral("-15°")));
  const OverviewFittedText tight = overviewWeatherTemperatureFit(base, QStringLiteral("-15°"), spaced / 2);
  EXPECT_NEAR(tight.scale, 0.5, 1e-9);
}

TEST(OverviewWeatherCard, TheHourAndDayStripsScrollSideways) {
  for (bool dark : {false, true}) {
    WeatherCardWorld w(dark, QSize(260, 420));
    const auto& hourly = w.card->hourlyStrip();
    const auto& daily = w.card->dailyStrip();
    // 24 columns of 48 and 7 of at least 40 are wider than their boxes.
    ASSERT_GT(hourly.maxScroll(), 0);
    ASSERT_GT(daily.maxScroll(), 0);
    EXPECT_DOUBLE_EQ(hourly.content, 24 * 48);
    EXPECT_DOUBLE_EQ(daily.content, 7 * 40);
    // The wheel over a strip scrolls it, within its ends.
    w.wheel(hourly.area.center(), QPoint(0, -120));
    EXPECT_DOUBLE_EQ(hourly.scroll, 48);
    w.wheel(hourly.area.center(), QPoint(240, 0));
    EXPECT_DOUBLE_EQ(hourly.scroll, 0);
    for (int i = 0; i < 40; ++i) w.wheel(hourly.area.center(), QPoint(0, -120));
    EXPECT_DOUBLE_EQ(hourly.scroll, hourly.maxScroll());
    // A mouse drag moves the 7-day strip.
    const QPoint from = daily.area.center().toPoint();
    QTest::mousePress(w.card, Qt::LeftButton, {}, from);
    QTest::mouseMove(w.card, from - QPoint(20, 0));
    QTest::mouseMove(w.card, from - QPoint(30, 0));
    QTest::mouseRelease(w.card, Qt::LeftButton, {}, from - QPoint(30, 0));
    EXPECT_DOUBLE_EQ(daily.scroll, std::min(30.0, daily.maxScroll()));
    saveScreenshot(w.card->grab(), dark ? QStringLiteral("overview_weather_large_scrolled_dark")
                                        : QStringLiteral("overview_weather_large_scrolled_light"));
  }
  // Wide enough for the seven days: only the hours scroll, the wheel elsewhere is the board's.
  WeatherCardWorld wide(false, QSize(420, 420));
  EXPECT_EQ(wide.card->dailyStrip().maxScroll(), 0);
  wide.wheel(wide.card->dailyStrip().area.center(), QPoint(0, -120));
  EXPECT_EQ(wide.card->dailyStrip().scroll, 0);
}

TEST(OverviewWeatherCard, PanelsHoursAndDaysCarryTheirTooltips) {
  WeatherCardWorld w(false, QSize(420, 420));
  // Today's panel ends with its wind.
  const auto* panel = w.card->target(QStringLiteral("weather:0"));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->tooltipText().endsWith(QStringLiteral("\n湿度 60%\n东南风 3级"))) << panel->tooltipText().toStdString();
  // The first hour is the current one (9:30 → 9时); an hour without wind has one line.
  const struct {
    QString target;
    QString tooltip;
  } cases[] = {
      {QStringLiteral("hour:0"), QStringLiteral("现在\n多云 · 9°")},
      {QStringLiteral("hour:1"), QStringLiteral("10:00\n多云 · 10°\n东风 2级")},
      {QStringLiteral("forecast:0"), QStringLiteral("今天 · 2026-03-10\n多云\n最高15°，最低8°")},
      {QStringLiteral("forecast:2"), QStringLiteral("周四 · 2026-03-12\n多云\n最高17°，最低10°")},
  };
  for (const auto& c : cases) {
    const auto* t = w.card->target(c.target);
    ASSERT_NE(t, nullptr) << c.target.toStdString();
    EXPECT_EQ(t->tooltipText(), c.tooltip) << c.target.toStdString();
    EXPECT_TRUE(w.card->rect().contains(t->rect.center().toPoint()));
  }
  // On hover the app's tool tip shows: the title in semi-bold over the message, as the
  // other cards' rows, days and cities do; the desktop's plain tip no longer shows.
  const auto hover = [&](const QPointF& at) {
    QHelpEvent help(QEvent::ToolTip, at.toPoint(), w.card->mapToGlobal(at.toPoint()));
    QApplication::sendEvent(w.card, &help);
    return OvTooltip::shownText(w.card);
  };
  OvTooltipPopup* tip = hover(panel->rect.center());
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->text().title, QStringLiteral("今天 · 上海"));
  EXPECT_TRUE(tip->text().message.startsWith(QStringLiteral("多云 · 当前"))) << tip->text().message.toStdString();
  tip = hover(w.card->target(QStringLiteral("forecast:2"))->rect.center());
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->text().title, QStringLiteral("周四 · 2026-03-12"));
  EXPECT_EQ(tip->text().message, QStringLiteral("多云\n最高17°，最低10°"));
  saveScreenshot(tip->grab(), QStringLiteral("overview_weather_tooltip"));
  OvTooltip::hideText(w.card);
  // A scrolled strip's columns answer where they stand now.
  const double before = w.card->target(QStringLiteral("hour:3"))->rect.left();
  w.wheel(w.card->hourlyStrip().area.center(), QPoint(0, -120));
  EXPECT_DOUBLE_EQ(w.card->target(QStringLiteral("hour:3"))->rect.left(), before - 48);
  saveScreenshot(w.card->grab(), QStringLiteral("overview_weather_large_wind"));
  // A screen reader hears each panel and column by its tool tip's title and message.
  QAccessibleInterface* card = QAccessible::queryAccessibleInterface(w.card);
  ASSERT_NE(card, nullptr);
  QStringList heard;
  for (int i = 0; i < card->childCount(); ++i) heard << card->child(i)->text(QAccessible::Name);
  EXPECT_TRUE(heard.contains(panel->tooltipText()));
  EXPECT_TRUE(heard.contains(QStringLiteral("10:00\n多云 · 10°\n东风 2级")));
  EXPECT_TRUE(heard.contains(QStringLiteral("今天 · 2026-03-10\n多云\n最高15°，最低8°")));
  // A child widget of the card (as its action buttons are) stays in the tree after the painted elements.
  auto* button = new QPushButton(QStringLiteral("打开天气"), w.card);
  button->setAccessibleName(QStringLiteral("打开天气"));
  button->show();
  QTest::qWait(5);
  const int painted = int(heard.size());
  ASSERT_EQ(card->childCount(), painted + 1);
  EXPECT_EQ(card->child(painted)->text(QAccessible::Name), QStringLiteral("打开天气"));
  EXPECT_EQ(card->indexOfChild(card->child(painted)), painted);
  // The wide medium panels show the wind after the humidity.
  WeatherCardWorld medium(false, QSize(600, 200), OverviewSize::medium);
  EXPECT_TRUE(medium.card->target(QStringLiteral("weather:1"))->tooltipText().endsWith(QStringLiteral("东南风 3级")));
  saveScreenshot(medium.card->grab(), QStringLiteral("overview_weather_medium_wind"));
}

TEST(OverviewWeatherCard, ALowLargeCardScrollsItsColumn) {
  EXPECT_DOUBLE_EQ(overviewWeatherColumn(1.0).minimum(), 332);
  EXPECT_DOUBLE_EQ(overviewWeatherColumn(1.5).minimum(), 406);
  EXPECT_DOUBLE_EQ(overviewWeatherColumn(0.8).minimum(), 332);
  EXPECT_DOUBLE_EQ(overviewWeatherColumn(1.5).hourWidth, 72);
  EXPECT_DOUBLE_EQ(overviewWeatherColumn(1.5).dayMinWidth, 60);

  // 300 high leaves a body of 268: the column of 332 scrolls by 64.
  WeatherCardWorld w(false, QSize(420, 300));
  const auto& column = w.card->weatherColumn();
  ASSERT_DOUBLE_EQ(column.maxScroll(), 332 - 268);
  const double dailyTop = w.card->dailyStrip().area.top();
  // The wheel over the panel moves the column, within its ends.
  const QPointF overPanel = w.card->target(QStringLiteral("weather:0"))->rect.center();
  w.wheel(overPanel, QPoint(0, -120));
  EXPECT_DOUBLE_EQ(column.scroll, 48);
  EXPECT_DOUBLE_EQ(w.card->dailyStrip().area.top(), dailyTop - 48);
  w.wheel(overPanel, QPoint(0, -120));
  EXPECT_DOUBLE_EQ(column.scroll, 64);
  saveScreenshot(w.card->grab(), QStringLiteral("overview_weather_large_low_scrolled"));
  w.wheel(w.card->dailyStrip().area.center(), QPoint(0, 360));
  EXPECT_DOUBLE_EQ(column.scroll, 0);
  // A card as high as the column does not scroll it.
  WeatherCardWorld tall(false, QSize(420, 364));
  EXPECT_DOUBLE_EQ(tall.card->weatherColumn().maxScroll(), 0);
}

// The small calendar card's date sheet explains the day with its first three items
// and how many more, as the grid's days do; it gave the day's details alone.
TEST(OverviewCalendarCard, TheSmallSheetsTipListsTheDaysItems) {
  auto engine = makeUiEngine(false);
  const DateTime now = DateTime::local(2026, 3, 10, 9, 30);
  auto data = std::make_shared<OverviewSnapshot::Data>();
  OverviewCardInputs in{OverviewItem{OverviewKind::calendar, OverviewSize::small}};
  in.snapshot = OverviewSnapshot(now, data);
  in.live = true;
  QList<std::shared_ptr<CalendarItem>> items;
  for (int i = 0; i < 5; ++i) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = QStringLiteral("meeting-%1").arg(i);
    e->title = QStringLiteral("会议%1").arg(i);
    e->start = DateTime::local(2026, 3, 10, 10 + i);
    e->end = DateTime::local(2026, 3, 10, 11 + i);
    items << e;
  }
  in.eventsForRange = [items](const DateTime&, const DateTime&) { return items; };
  QWidget window;
  window.resize(200, 200);
  auto* card = new OverviewWidgetCard(*engine, std::move(in), &window);
  card->setGeometry(QRect(0, 0, 200, 200));
  window.show();
  QTest::qWait(20);
  const auto* sheet = card->target(QStringLiteral("sheet"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->tooltipTitle, QStringLiteral("2026年3月10日"));
  EXPECT_TRUE(sheet->tooltip.contains(QStringLiteral("\n• 会议0\n• 会议1\n• 会议2"))) << sheet->tooltip.toStdString();
  EXPECT_TRUE(sheet->tooltip.endsWith(QStringLiteral("另有 2 项安排"))) << sheet->tooltip.toStdString();
}

// The large card reads its marks from a week before the 1st to the 7th of the
// next month, and the grid's days past that show none; it read the whole grid.
TEST(OverviewCalendarCard, TheLargeGridMarksOnlyDaysUpToTheSeventhOfTheNextMonth) {
  auto engine = makeUiEngine(false);
  engine->get<SettingsManager>().set(Setting::weekStart, 1);
  // February 2027 starts on a Monday: its six rows run to 14 March.
  const DateTime now = DateTime::local(2027, 2, 10, 9, 30);
  auto data = std::make_shared<OverviewSnapshot::Data>();
  OverviewCardInputs in{OverviewItem{OverviewKind::calendar, OverviewSize::large}};
  in.snapshot = OverviewSnapshot(now, data);
  in.live = true;
  QList<std::shared_ptr<CalendarItem>> items;
  for (int day : {7, 10}) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = QStringLiteral("trip-%1").arg(day);
    e->title = QStringLiteral("出差%1").arg(day);
    e->start = DateTime::local(2027, 3, day, 10);
    e->end = DateTime::local(2027, 3, day, 11);
    items << e;
  }
  QList<std::pair<DateTime, DateTime>> asked;
  in.eventsForRange = [items, &asked](const DateTime& from, const DateTime& to) {
    asked.append({from, to});
    return items;
  };
  QWidget window;
  window.resize(420, 420);
  auto* card = new OverviewWidgetCard(*engine, std::move(in), &window);
  card->setGeometry(QRect(0, 0, 420, 420));
  window.show();
  QTest::qWait(20);
  ASSERT_FALSE(asked.isEmpty());
  EXPECT_EQ(asked.first().first, DateTime::local(2027, 1, 25));
  EXPECT_EQ(asked.first().second, DateTime::local(2027, 3, 7));
  const auto* seventh = card->target(QStringLiteral("day:2027-3-7"));
  const auto* tenth = card->target(QStringLiteral("day:2027-3-10"));
  ASSERT_TRUE(seventh && tenth) << "both in the grid's last rows";
  EXPECT_TRUE(seventh->tooltip.contains(QStringLiteral("• 出差7"))) << seventh->tooltip.toStdString();
  EXPECT_FALSE(tenth->tooltip.contains(QStringLiteral("• "))) << tenth->tooltip.toStdString();
}

}  // namespace
