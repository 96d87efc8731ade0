#include "app/theme/theme_provider.h"
#include "arrange/calendar_arrange_badge.h"
#include "calendar/month_grid/ui/day_cell_painter.h"
#include "calendar/month_view/calendar_train_ticket_label.h"
#include "engine/engine.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

TEST(CalendarArrangeBadge, TextsSizesAndLooks) {
  ColorScheme light;
  struct Case {
    QString name;
    QString horizontal, vertical;
  } cases[] = {{"  早班 ", "早班", "早班"}, {"夜班值守人员", "夜班值守", "夜班"}, {"", "班", "班"}};
  for (const auto& c : cases) {
    const WorkItem kind(1, c.name, 0xFF3F51B5u);
    EXPECT_EQ(buildCalendarArrangeBadge(light, kind, false, std::nullopt, false, true).text, c.horizontal);
    EXPECT_EQ(buildCalendarArrangeBadge(light, kind, false, std::nullopt, false, false).text, c.vertical);
  }
  const WorkItem kind(1, "早班", 0xFF3F51B5u);
  EXPECT_DOUBLE_EQ(buildCalendarArrangeBadge(light, kind, false, 12, false, true).textSize, 9);
  EXPECT_DOUBLE_EQ(buildCalendarArrangeBadge(light, kind, false, 12, true, true).textSize, 8);
  EXPECT_DOUBLE_EQ(buildCalendarArrangeBadge(light, kind, false, 12, false, false).textSize, 12);
  EXPECT_DOUBLE_EQ(buildCalendarArrangeBadge(light, kind, false, 12, true, false).textSize, 11);
  const auto selected = buildCalendarArrangeBadge(light, kind, true, std::nullopt, false, true);
  EXPECT_EQ(selected.background.alpha(), 255);
  EXPECT_TRUE(selected.border.has_value());
  ASSERT_TRUE(selected.shadow.has_value());
  EXPECT_NEAR(selected.shadow->alphaF(), 0.14, 0.01);
  const auto plain = buildCalendarArrangeBadge(light, kind, false, std::nullopt, false, true, true);
  EXPECT_LT(plain.background.alpha(), 255);
  EXPECT_FALSE(plain.border.has_value());
  EXPECT_FALSE(plain.shadow.has_value());
  EXPECT_DOUBLE_EQ(plain.opacity, 0.42);
}

// The stacked form is as tall as its lines (1.08 of the text size, 1 px apart;
// 1.0 and 0.5 px in the compact form) and its padding, and paints at that size.
TEST(CalendarArrangeBadge, StackedCharactersTakeTheirLineHeightAndGap) {
  Engine engine(Engine::Options{});
  const auto& theme = engine.get<ThemeProvider>();
  struct Case {
    QString name;
    bool compact;
    double height;
  } cases[] = {
      {"早班", false, 2 * 10 * 1.08 + 1 + 2 * 3},  // 28.6
      {"早班", true, 2 * 9 * 1.0 + 0.5 + 2 * 2},   // 22.5: the compact form's text is a size smaller
      {"班", false, 21},                           // one line stays at the least height
      {"班", true, 18},
  };
  for (const auto& c : cases) {
    const auto badge = buildCalendarArrangeBadge(theme.scheme(), WorkItem(1, c.name, 0xFF3F51B5u), false, std::nullopt,
                                                 c.compact, false);
    const QSizeF size = calendarArrangeBadgeSize(theme, badge);
    EXPECT_NEAR(size.height(), c.height, 0.01) << c.name.toStdString() << c.compact;
    EXPECT_GE(size.width(), c.compact ? 14 : 16);
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintCalendarArrangeBadge(p, theme, badge, QPointF(4, 4));
    p.end();
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) > 0) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    EXPECT_NEAR(bottom - top + 1, c.height, 1.5) << c.name.toStdString() << c.compact;
  }
}

TEST(CalendarArrangeBadge, NoPlanMeansNoBadgeAndSkipKindsShowNone) {
  Engine engine(Engine::Options{});
  auto& source = engine.get<CalendarArrangeSource>();
  EXPECT_FALSE(source.getWorkForDate(DateTime::local(2025, 10, 8)));
  // A fake two-kind rotation: 早班 on even days, a skipped rest kind on odd days.
  source.provider = [](const DateTime& d) -> std::optional<WorkItem> {
    if (d.day() % 2 == 0) return WorkItem(1, "早班", 0xFF3F51B5u);
    return WorkItem(2, "休息", 0xFF9E9E9Eu, -1, -1, -1, -1, 0, true);
  };
  ASSERT_TRUE(source.getWorkForDate(DateTime::local(2025, 10, 8)));
  EXPECT_EQ(source.getWorkForDate(DateTime::local(2025, 10, 8))->name, "早班");
  EXPECT_FALSE(source.getWorkForDate(DateTime::local(2025, 10, 9)));
}

// Sizes, weights and colours of the ticket label in each place it shows.
TEST(CalendarArrangeBadge, TrainTicketLabelSizesFollowThePlaceAndTheSetting) {
  ColorScheme light;
  const TrainTicketSaleInfo holiday(DateTime::local(2025, 9, 16), DateTime::local(2025, 10, 1), "国庆", true, false,
                                    "", "", false);
  const TrainTicketSaleInfo plain(DateTime::local(2025, 9, 20), DateTime::local(2025, 10, 5), "10.5", false, false,
                                  "", "", false);
  struct Case {
    bool popup, horizontal;
    int step;
    double size;
  } cases[] = {
      {false, true, 2, 11}, {false, false, 2, 10}, {true, false, 2, 9},  // large
      {false, true, 0, 9},  {false, false, 0, 8},  {true, false, 0, 7},  // small
      {false, false, 1, 9},                                               // medium, compact month cell
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(buildCalendarTrainTicketLabel(light, holiday, c.popup, false, c.step, c.horizontal).textSize,
                     c.size)
        << c.popup << c.horizontal << c.step;
  const auto l = buildCalendarTrainTicketLabel(light, holiday, false, false, 1, true);
  EXPECT_EQ(l.text, "抢国庆");
  EXPECT_EQ(l.tooltip, "10月1日车票今日开售");
  EXPECT_EQ(l.weight, 600);
  EXPECT_EQ(buildCalendarTrainTicketLabel(light, plain, false, false, 1).weight, 500);
  EXPECT_EQ(l.colour.rgb(), QColor::fromRgba(0xFFC94B45u).rgb());
  EXPECT_NEAR(l.colour.alphaF(), 0.82, 0.01);
  const auto selected = buildCalendarTrainTicketLabel(light, holiday, false, true, 1, false, true);
  EXPECT_EQ(selected.colour.rgb(), QColor(Qt::white).rgb());
  EXPECT_NEAR(selected.colour.alphaF(), 0.86, 0.01);
  EXPECT_DOUBLE_EQ(selected.opacity, 0.42);
}
