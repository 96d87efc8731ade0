#include "app/theme/theme_provider.h"
#include "calendar/built_in_calendar_fixture.h"
#include "calendar/calendar_manager.h"
#include "calendar/month_view/calendar_grid_style.h"
#include "calendar/month_view/calendar_text_metrics.h"
#include "calendar/month_view/day_widget.h"
#include "calendar/month_view/month_event_work_queue.h"
#include "common/material_icon_table.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace CalendarGridStyle;

namespace {
QString mcsHex(const std::optional<QColor>& c) { return c ? c->name(QColor::HexArgb) : QStringLiteral("none"); }
}  // namespace

TEST(CalendarGridStyle, MonthPaletteRows) {
  ColorScheme light;
  light.onSurface = QColor("#1c1b1f");
  ColorScheme dark = light;
  dark.brightness = Brightness::dark;
  const QColor blue = QColor::fromRgba(0xFF2196F3u);
  struct Case {
    const char* name;
    const ColorScheme& scheme;
    CalendarEventColorMode mode;
    std::optional<QColor> colour;
    bool block, compact;
    QString fill, hover, text;
  } cases[] = {
      {"no colour compact", light, CalendarEventColorMode::soft, std::nullopt, false, true, "none", "#3c9e9e9e",
       "#ff1c1b1f"},
      {"no colour wide", light, CalendarEventColorMode::soft, QColor(0, 0, 0, 0), true, false, "none", "#3c9e9e9e",
       "none"},
      {"solid bar", light, CalendarEventColorMode::solid, blue, false, false, "none", "#3c9e9e9e", "none"},
      {"soft one-day timed", light, CalendarEventColorMode::soft, blue, false, false, "#1e2196f3", "#3c9e9e9e",
       "none"},
      {"soft compact dark", dark, CalendarEventColorMode::soft, blue, false, true, "#2e2196f3", "#462196f3",
       "#ebffffff"},
      {"soft block dark", dark, CalendarEventColorMode::soft, blue, true, false, "#402196f3", "#612196f3",
       "#ebffffff"},
  };
  for (const auto& c : cases) {
    const auto p = resolveMonthEventBlockPalette(c.scheme, c.mode, c.colour, c.block, c.compact);
    EXPECT_EQ(mcsHex(p.fill), c.fill) << c.name;
    EXPECT_EQ(mcsHex(p.hover), c.hover) << c.name;
    EXPECT_EQ(mcsHex(p.text), c.text) << c.name;
  }
}

TEST(CalendarGridStyle, SolidTextAndHoverColours) {
  EXPECT_EQ(mcsHex(solidEventBlockTextColor(QColor::fromRgba(0xFFFFFF00u))), "#d1000000");
  EXPECT_EQ(mcsHex(solidEventBlockTextColor(QColor::fromRgba(0xFF0000FFu))), "#f5ffffff");
  EXPECT_EQ(mcsHex(solidEventBlockTextColor(QColor::fromHslF(200 / 360.0, 0.5, 0.8))), "#d1000000");
  EXPECT_NEAR(solidEventBlockHoverColor(QColor::fromRgba(0xFFFFFF00u)).toHsl().lightnessF(), 0.44, 0.005);
  EXPECT_NEAR(solidEventBlockHoverColor(QColor::fromHslF(240 / 360.0, 1, 0.3)).toHsl().lightnessF(), 0.38, 0.005);
}

TEST(CalendarGridStyle, DotsGridLinesAndSelectionShape) {
  const QColor red("#f44336"), blue("#2196f3"), green("#4caf50"), yellow("#ffeb3b");
  const auto dots = EventDotUtils::collectColors({red, red, std::nullopt, blue, green, yellow}, true);
  EXPECT_EQ(dots, (QList<QColor>{red, blue, green}));
  EXPECT_TRUE(EventDotUtils::collectColors({red}, false).isEmpty());

  ColorScheme s;
  s.outlineVariant = QColor("#cac4d0");
  s.outline = QColor("#938f99");
  s.onSurface = QColor("#ffffff");
  EXPECT_EQ(resolveCalendarGridLineColor(s, std::nullopt, std::nullopt), s.outlineVariant);
  EXPECT_EQ(resolveCalendarGridLineColor(s, std::nullopt, QColor("#123456")), QColor("#123456"));
  s.brightness = Brightness::dark;
  EXPECT_EQ(resolveCalendarGridLineColor(s, std::nullopt, std::nullopt), s.outline);
  EXPECT_EQ(resolveCalendarGridLineColor(s, QColor("#000000"), std::nullopt).name(), "#1f1f1f");

  EXPECT_DOUBLE_EQ(DaySelectionShape::radiusForSize(20), 6);
  EXPECT_DOUBLE_EQ(DaySelectionShape::radiusForSize(40), 8.8);
  EXPECT_DOUBLE_EQ(DaySelectionShape::radiusForSize(100), 10);
  EXPECT_TRUE(DaySelectionShape::fromSetting("roundedRect").isRoundedRect);
  EXPECT_FALSE(DaySelectionShape::fromSetting("square").isRoundedRect);
}

// The texts are measured on one line at line height 1.0: a line is as high as its
// font size, where the font's own ascent and descent made it about 1.4 times that.
TEST(CalendarTextMetrics, ALineIsAsHighAsItsFontSize) {
  Engine engine(Engine::Options{});
  auto& m = engine.get<CalendarTextMetrics>();
  auto& settings = engine.get<SettingsManager>();
  settings.set(Setting::dayFontSize, 30);
  settings.set(Setting::lunarFontSize, 22);
  EXPECT_DOUBLE_EQ(m.dayNumberLineHeight(), 30);
  EXPECT_DOUBLE_EQ(m.lunarLineHeight(), 22);
  EXPECT_GT(m.dayNumberTextWidth(), 20);
  EXPECT_DOUBLE_EQ(m.dayTextColumnHeight(), std::max(std::ceil(m.dayNumberTextWidth() + 8), 30.0 + 22 + 2 + 8));
  // The defaults keep the floors: 16 and 11 give 20, 14 and 44.
  settings.set(Setting::dayFontSize, 16);
  settings.set(Setting::lunarFontSize, 11);
  EXPECT_DOUBLE_EQ(m.dayNumberLineHeight(), 20);
  EXPECT_DOUBLE_EQ(m.lunarLineHeight(), 14);
  EXPECT_DOUBLE_EQ(m.dayTextColumnHeight(), 44);
}

TEST(CalendarTextMetrics, MeasuresOncePerFontSettingAndKeepsFloors) {
  Engine engine(Engine::Options{});
  auto& m = engine.get<CalendarTextMetrics>();
  EXPECT_DOUBLE_EQ(m.cachedDayTextColumnHeight(), 42);
  EXPECT_EQ(m.measureCount(), 0);
  QList<std::pair<QString, int>> asked;
  m.measure = [&](const QString& text, double size, int weight) {
    asked.append({text, weight});
    return text == "88" ? QSizeF(size * 1.2, size * 1.1) : QSizeF(size * 2, size * 1.3);
  };
  auto& settings = engine.get<SettingsManager>();
  settings.set(Setting::dayFontSize, 8);
  settings.set(Setting::lunarFontSize, 6);
  EXPECT_DOUBLE_EQ(m.dayNumberLineHeight(), 20);
  EXPECT_DOUBLE_EQ(m.lunarLineHeight(), 14);
  EXPECT_DOUBLE_EQ(m.dayTextColumnHeight(), 44);  // 20 + 14 + 2 + 8
  EXPECT_EQ(m.measureCount(), 1);
  settings.set(Setting::lunarFontSize, 20);  // only the lunar size: both texts again
  EXPECT_DOUBLE_EQ(m.lunarLineHeight(), 26);
  EXPECT_EQ(m.measureCount(), 2);
  EXPECT_EQ(asked.size(), 4);
  EXPECT_EQ(CalendarTextMetrics::dayNumberWeight(0), 400);
  EXPECT_EQ(CalendarTextMetrics::dayNumberWeight(2), 600);
  EXPECT_EQ(CalendarTextMetrics::dayNumberWeight(3), 700);
  EXPECT_EQ(CalendarTextMetrics::dayNumberWeight(4), 700);
}

TEST(DayCellTexts, LunarHolidayTermAndWorkMarksFromTheCalendarServices) {
  BuiltInCalendar cal;
  struct Case {
    int y, m, d;
    QString text;
    bool festival;
    QString mark;
  } cases[] = {
      {2025, 1, 30, "初二", false, "休"},  // inside the Spring Festival break
      {2025, 1, 29, "春节", true, "休"},
      {2025, 10, 1, "国庆节", true, "休"},
      {2025, 10, 11, "二十", false, "班"},   // an adjusted working Saturday
      {2025, 6, 21, "夏至", true, ""},
      {2025, 7, 25, "闰六月", false, ""},
  };
  for (const auto& c : cases) {
    const auto f = DayWidget::facts(cal.engine, c.y, c.m, c.d);
    EXPECT_EQ(f.strLunar, c.text) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(f.isFestival, c.festival) << c.m << "-" << c.d;
    EXPECT_EQ(f.workState, c.mark) << c.m << "-" << c.d;
  }
}

TEST(DayCellTexts, NumberAndSubtitleColours) {
  ColorScheme s;
  s.primary = QColor("#6750a4");
  s.onPrimary = QColor(Qt::white);
  s.onSurface = QColor("#1c1b1f");
  s.surface = QColor(Qt::white);
  DayWidget::ColourInput saturday;
  saturday.weekend = true;
  EXPECT_EQ(DayWidget::resolveColours(s, saturday).number, QColor::fromRgba(0xFFE53935u));
  DayWidget::ColourInput today;
  today.today = true;
  today.calendarFontWeightIndex = 4;
  const auto t = DayWidget::resolveColours(s, today);
  EXPECT_EQ(t.number, s.primary);
  EXPECT_EQ(t.weight, 700);
  ASSERT_TRUE(t.numberFill);
  EXPECT_NEAR(t.numberFill->alphaF(), 0.2, 0.01);
  DayWidget::ColourInput selected;
  selected.selected = true;
  selected.today = true;
  const auto sel = DayWidget::resolveColours(s, selected);
  EXPECT_EQ(sel.number, s.onPrimary);  // the ink of every control on the primary colour
  EXPECT_EQ(sel.weight, 500);
  DayWidget::ColourInput other;
  other.isOtherMonth = true;
  EXPECT_NEAR(DayWidget::resolveColours(s, other).number.alphaF(), 0.35, 0.01);
  EXPECT_EQ(DayWidget::workMarkColours(s, "班").text, QColor::fromRgba(0xFFE54B4Bu));
  EXPECT_EQ(DayWidget::workMarkColours(s, "休").circle, QColor::fromRgba(0xFFDFEDFEu));
}

TEST(MonthEventWorkQueue, RunsOnePerFrameInFirstQueuedOrderAfterTheScroll) {
  MonthEventWorkQueue q;
  QStringList ran;
  int a = 0, b = 0, c = 0;
  q.beginScroll();
  q.schedule(&a, [&] { ran << "A1"; });
  q.schedule(&b, [&] { ran << "B"; });
  q.schedule(&c, [&] { throw std::runtime_error("bad load"); });
  q.schedule(&a, [&] { ran << "A2"; });  // keeps its place, newer job
  EXPECT_TRUE(q.isQueued(&a));
  q.endScroll();
  QTest::qWait(60);
  EXPECT_TRUE(ran.isEmpty());
  EXPECT_TRUE(q.isPaused());
  ASSERT_TRUE(waitUntil([&] { return ran.size() == 2 && !q.isQueued(&c); }));
  EXPECT_EQ(ran, (QStringList{"A2", "B"}));
  // The failed job did not stop the queue.
  q.schedule(&a, [&] { ran << "A3"; });
  ASSERT_TRUE(waitUntil([&] { return ran.size() == 3; }));
  q.dispose();
  q.schedule(&b, [&] { ran << "late"; });
  QTest::qWait(20);
  EXPECT_EQ(ran.size(), 3);
}

TEST(MonthEventWorkQueue, AJobThatThrowsAnythingIsReportedAndTheNextOneRuns) {
  MonthEventWorkQueue q;
  QStringList ran;
  int a = 0, b = 0, c = 0;
  auto log = std::make_unique<StdoutCapture>();
  q.schedule(&a, [&] { throw 42; });
  q.schedule(&b, [&] { throw std::runtime_error("bad load"); });
  q.schedule(&c, [&] { ran << "C"; });
  const bool ranLast = waitUntil([&] { return ran.size() == 1; });
  const QString written = log->text();
  log.reset();
  ASSERT_TRUE(ranLast);
  EXPECT_EQ(written.count(QStringLiteral("MonthEventWorkQueue job failed")), 2) << written.toStdString();
  EXPECT_TRUE(written.contains(QStringLiteral("MonthEventWorkQueue job failed: bad load")));
}

TEST(MonthEventWorkQueue, FramesGateJobsAndCancelDropsThem) {
  MonthEventWorkQueue q;
  int frames = 0;
  q.requestFrame = [&] { ++frames; };
  QStringList ran;
  int a = 0, b = 0, c = 0;
  q.schedule(&a, [&] { ran << "A"; });
  q.schedule(&b, [&] { ran << "B"; });
  q.schedule(&c, [&] { ran << "C"; });
  q.cancel(&c);
  QTest::qWait(20);
  EXPECT_EQ(ran, QStringList{"A"});
  EXPECT_EQ(frames, 1);
  q.frameDrawn();
  QTest::qWait(20);
  EXPECT_EQ(ran, (QStringList{"A", "B"}));
  q.frameDrawn();
  QTest::qWait(20);
  EXPECT_EQ(ran.size(), 2);
  // A new scroll 100 ms after the previous ended keeps everything waiting.
  q.beginScroll();
  q.endScroll();
  q.schedule(&a, [&] { ran << "A again"; });
  QTest::qWait(100);
  q.beginScroll();
  q.endScroll();
  QTest::qWait(80);
  EXPECT_EQ(ran.size(), 2);
  ASSERT_TRUE(waitUntil([&] { return ran.size() == 3; }));
}

// The work-day mark: the wide layout caps its text at 9, the compact one takes
// the given size; a highlight's label and colours replace the day's own.
TEST(DayCellMark, SizesAndHighlightLabels) {
  ColorScheme light;
  struct Case {
    QString state;
    std::optional<double> size;
    bool compact;
    double text, diameter;
  } cases[] = {{"班", 12, false, 9, 17}, {"班", 12, true, 12, 20}, {"休", std::nullopt, false, 9, 17},
               {"休", std::nullopt, true, 10, 18}, {"休", 6, false, 6, 16}};
  for (const auto& c : cases) {
    const auto m = DayWidget::workMark(light, c.state, std::nullopt, c.size, c.compact);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text, c.state);
    EXPECT_DOUBLE_EQ(m->textSize, c.text);
    EXPECT_DOUBLE_EQ(m->diameter, c.diameter);
  }
  EXPECT_FALSE(DayWidget::workMark(light, "", std::nullopt, std::nullopt, false));
  EXPECT_EQ(DayWidget::workMark(light, "班", std::nullopt, std::nullopt, false)->textColour.rgb(),
            QColor::fromRgba(0xFFE54B4Bu).rgb());
  CalendarDayHighlight leave;
  leave.label = "假";
  leave.labelTextColor = QColor(Qt::white);
  const auto m = DayWidget::workMark(light, "", leave, std::nullopt, false);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text, "假");
  EXPECT_EQ(m->textColour, QColor(Qt::white));
  EXPECT_EQ(m->circle, light.surfaceVariant);  // not given: the plain mark's circle
}

TEST(MonthBarIcons, EachSpecialCalendarLeadsWithItsOwnIcon) {
  const std::pair<const char*, const char*> cases[] = {
      {"default_category_holiday", "celebration"},
      {"default_category_solar_term", "eco_outlined"},
      {"default_category_note", "sticky_note_2_outlined"},
      {"default_category_birthday", "cake_outlined"},
      {"default_category_anniversary", "favorite_border"},
      {"default_category_countdown", "timer_outlined"},
      {"default_category_course", "school_outlined"},
      {"default_category_work", ""},
      {"default_category_record", ""},
      {"", ""},
  };
  for (const auto& [category, icon] : cases) {
    EXPECT_EQ(monthBarCategoryIcon(QString::fromLatin1(category)), QString::fromLatin1(icon)) << category;
    // Every named icon is in the app's icon set.
    if (*icon) EXPECT_TRUE(findMaterialIcon(QString::fromLatin1(icon))) << icon;
  }
}
