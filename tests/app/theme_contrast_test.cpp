// Contrast of the texts a user reads to act or to use the calendar, in every theme:
// each ink blended over what lies behind it as the painter blends them, measured
// with WCAG 2's ratio. Run with ORUVELIA_CONTRAST_TABLE=1 to print the whole table.

#include "app/theme/app_image_theme_preset.h"
#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_background.h"
#include "app/theme/ui/image_theme_material.h"
#include "calendar/month_view/calendar_grid_style.h"
#include "calendar/month_view/day_widget.h"
#include "common/ov_panel_colors.h"
#include "shell_test_support.h"
#include "utils/color_ops.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <iostream>
#include <vector>

namespace {

struct Pair {
  QString theme;
  QString what;
  QColor ink;     // as the painter takes it (may be translucent)
  QColor ground;  // what lies behind it, opaque
  [[nodiscard]] double ratio() const { return colorops::contrast(colorops::over(ink, ground), ground); }
};

// The pairs of one theme, read as the screens paint them: `page` lies in the home
// window's picture wrapper (drawing or not).
void collectPairs(Engine& engine, const QWidget* page, const QString& theme, std::vector<Pair>& out) {
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  const AppTheme& t = engine.get<ThemeProvider>().theme();
  auto add = [&](const char* what, const QColor& ink, const QColor& ground) {
    out.push_back({theme, QString::fromUtf8(what), ink, colorops::opaque(ground)});
  };
  // The calendar's grid stands on the page's ground (clear over a picture).
  const QColor grid = ImageThemeMaterial::readingGround(
      page, ImageThemeMaterial::pageBackground(page, OvPanelColors::desktopMainPanel(s)));
  auto cell = [&](const char* what, DayWidget::ColourInput in, bool lunar, bool beside = false) {
    in.ground = grid;
    const DayCellColours c = DayWidget::resolveColours(s, in);
    const QColor box = c.numberFill ? colorops::over(*c.numberFill, grid) : grid;
    if (beside) add(what, c.sideLunar, grid);
    else add(what, lunar ? c.subtitle : c.number, box);
  };
  cell("day number", {}, false);
  cell("weekend day number", {.weekend = true}, false);
  cell("today's number on its mark", {.today = true}, false);
  cell("today's lunar date on its mark", {.today = true}, true);
  cell("selected day's number", {.selected = true}, false);
  cell("selected day's lunar date", {.selected = true}, true);
  cell("hovered day's number", {.hovered = true}, false);
  cell("lunar date (narrow cells)", {}, true);
  cell("festival (narrow cells)", {.isFestival = true}, true);
  cell("lunar date (wide cells)", {}, true, true);
  cell("festival (wide cells)", {.isFestival = true}, true, true);
  add("week number", CalendarGridStyle::weekNumberColor(s, grid), grid);
  const CalendarGridStyle::TodayMark today = CalendarGridStyle::todayMark(s, grid);
  add("today's mark in the time grids", today.ink, colorops::over(today.fill, grid));
  // Controls on the primary colour take its on-colour (the consent's button).
  add("new-event button's +", s.onPrimary, s.primary);
  add("filled button", t.elevatedForeground, t.elevatedBackground);
  add("outlined button", t.outlinedForeground, grid);
  add("text button", t.textButtonForeground.isValid() ? t.textButtonForeground : s.primary, grid);
  const QColor field = colorops::over(OvPanelColors::inputSurface(s, s.surface), grid);
  add("field text", s.onSurface, field);
  add("field placeholder", OvPanelColors::placeholderText(s, OvPanelColors::inputSurface(s, s.surface)), field);
}

TEST(ThemeContrast, EveryReadTextStandsAtThreeToOneInEveryTheme) {
  std::vector<Pair> pairs;
  for (int mode : {1, 2}) {
    ShellFixture f;
    f.engine.get<SettingsManager>().loadFromPrefs();
    f.engine.get<ThemeProvider>().setChoice(mode, QStringLiteral("default"));
    auto* page = new QWidget;
    ImageThemeBackground background(f.engine, page);
    collectPairs(f.engine, page, mode == 1 ? QStringLiteral("light") : QStringLiteral("dark"), pairs);
  }
  for (const AppImageThemePreset& preset : appImageThemePresets()) {
    ShellFixture f;
    f.engine.get<SettingsManager>().loadFromPrefs();
    auto* page = new QWidget;
    ImageThemeBackground background(f.engine, page);
    background.resize(1280, 800);
    f.engine.get<SettingsManager>().selectImageTheme(preset);
    ASSERT_TRUE(background.isDrawing()) << preset.key.toStdString();
    ASSERT_FALSE(background.shownAsset().isEmpty()) << preset.key.toStdString();
    collectPairs(f.engine, page, preset.key, pairs);
  }
  const bool table = qEnvironmentVariableIsSet("ORUVELIA_CONTRAST_TABLE");
  int below = 0;
  for (const Pair& p : pairs) {
    const double r = p.ratio();
    if (table || r < 4.5)
      std::cout << (r < 3 ? "FAIL " : r < 4.5 ? "3-4.5 " : "ok ") << p.theme.toStdString() << " | " << p.what.toStdString()
                << " | " << colorops::over(p.ink, p.ground).name().toStdString() << " on "
                << p.ground.name().toStdString() << " | " << QString::number(r, 'f', 2).toStdString() << "\n";
    if (r < 3) ++below;
    EXPECT_GE(r, 3.0) << p.theme.toStdString() << ": " << p.what.toStdString();
  }
  EXPECT_EQ(below, 0);
}

// The mending rule: a colour that reads keeps itself; one that does not moves to
// the nearest tone that reaches the ratio, never past what is needed.
TEST(ThemeContrast, ReadableOnKeepsAReadingColourAndMovesOthersJustFarEnough) {
  struct Case {
    QColor ink, ground;
  };
  const Case cases[] = {
      {QColor(0x9e9e9e), Qt::white},                       // the grey lunar date on white
      {colorops::at(QColor(0x1F2937), 0.42), Qt::white},   // faint week numbers
      {QColor(0x2dd4bf), QColor(0x2dd4bf).lighter(130)},   // primary on its own tint
      {QColor(0x404040), QColor(0x303030)},                // dark on dark: toward white
      {QColor(0x3B82F6), Qt::white},                       // reads already (3.68:1)
      {QColor(0x959595), Qt::white},                       // 3.00:1 exactly: no margin
  };
  for (const Case& c : cases) {
    const QColor got = colorops::readableOn(c.ink, c.ground);
    const double before = colorops::contrast(colorops::over(c.ink, c.ground), c.ground);
    const double wanted = colorops::readingContrast;
    EXPECT_GE(colorops::contrast(colorops::over(got, c.ground), c.ground), wanted) << c.ink.name().toStdString();
    if (before >= wanted) {
      EXPECT_EQ(got, c.ink);
    } else {
      EXPECT_LT(colorops::contrast(got, c.ground), wanted + 0.05) << c.ink.name().toStdString();
      EXPECT_EQ(got.alpha(), 255);
    }
  }
}

}  // namespace
