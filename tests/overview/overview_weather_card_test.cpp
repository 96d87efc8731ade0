// The dashboard's large weather card: its 24-hour and 7-day strips were painted
// into clipped boxes that nothing could scroll.

#include "overview/ui/overview_card.h"

#include "common/ui/ui_test_support.h"
#include "support/screenshots.h"
#include "support/maker_services/weather.h"
#include "weather/weather_info.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

struct WeatherCardWorld {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> window;
  OverviewWidgetCard* card = nullptr;

  explicit WeatherCardWorld(bool dark, QSize box) : engine(makeUiEngine(dark)) {
    const DateTime now = DateTime::local(2026, 3, 10, 9, 30);
    auto data = std::make_shared<OverviewSnapshot::Data>();
    WeatherInfo info;
    info.city = QStringLiteral("上海");
    for (int d = 0; d < 7; ++d) {
      WeatherDay day = testWeatherDay(now.addDays(d), QStringLiteral("多云"), QStringLiteral("yun"), 8 + d, 15 + d);
      if (d == 0)
        for (int h = 0; h < 24; ++h)
          day.hours << WeatherHour{QStringLiteral("%1时").arg(h), QStringLiteral("多云"), QStringLiteral("yun"),
                                   QString::number(8 + h % 8), {}, {}};
      info.days << day;
    }
    data->weather = info;
    OverviewCardInputs in{OverviewItem{OverviewKind::weather, OverviewSize::large}};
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

}  // namespace
