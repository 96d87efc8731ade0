#include "app/theme/app_color_preset.h"
#include "common/ov_panel_colors.h"
#include "common/ov_selector_style.h"
#include "utils/color_ops.h"

#include <gtest/gtest.h>

namespace {

QColor panelArgb(unsigned v) { return QColor::fromRgba(v); }

void expectNear(const QColor& a, const QColor& b) {
  EXPECT_NEAR(a.red(), b.red(), 1) << std::hex << a.rgba() << " vs " << b.rgba();
  EXPECT_NEAR(a.green(), b.green(), 1) << std::hex << a.rgba() << " vs " << b.rgba();
  EXPECT_NEAR(a.blue(), b.blue(), 1) << std::hex << a.rgba() << " vs " << b.rgba();
  EXPECT_NEAR(a.alpha(), b.alpha(), 1) << std::hex << a.rgba() << " vs " << b.rgba();
}

ColorScheme flatLight() {
  ColorScheme s = colorPresetFor("default").light;
  s.surfaceContainerLow = s.surface;  // no tonal difference at all
  return s;
}

TEST(OvPanelColors, InputSurfaceSearch) {
  const ColorScheme flat = flatLight();
  // Equal surface and container: walks toward on-surface in 1 % steps to >= 1.12.
  const QColor field = OvPanelColors::inputSurface(flat);
  EXPECT_GE(colorops::contrast(field, flat.surface), 1.12);
  int steps = 0;
  for (int i = 1; i <= 24; ++i)
    if (colorops::contrast(colorops::mix(flat.surface, flat.onSurface, i / 100.0), flat.surface) >= 1.12) {
      steps = i;
      break;
    }
  ASSERT_GT(steps, 1);
  expectNear(field, colorops::mix(flat.surface, flat.onSurface, steps / 100.0));
  // The previous step would not have been enough.
  EXPECT_LT(colorops::contrast(colorops::mix(flat.surface, flat.onSurface, (steps - 1) / 100.0), flat.surface), 1.12);

  struct Case { double minimum; QColor expected; };
  const Case cases[] = {
      {1.0, flat.surface},                                     // always the container itself
      {0.5, flat.surface},
      {21.0, colorops::mix(flat.surface, flat.onSurface, 0.24)},  // never more than 24 %
  };
  for (const auto& c : cases) expectNear(OvPanelColors::inputSurface(flat, std::nullopt, c.minimum), c.expected);
}

TEST(OvPanelColors, TranslucentBackgroundIsFlattenedOntoWhite) {
  const ColorScheme dark = colorPresetFor("teal").dark;
  const QColor halfBlack = panelArgb(0x80000000);
  const QColor flattened = panelArgb(0xFF7F7F7F);
  expectNear(OvPanelColors::inputSurface(dark, halfBlack), OvPanelColors::inputSurface(dark, flattened));
  EXPECT_EQ(OvPanelColors::inputSurface(dark, halfBlack).alpha(), 255);
  EXPECT_EQ(OvPanelColors::inputBorder(dark, halfBlack).alpha(), 255);
}

TEST(OvPanelColors, LightAndDarkRules) {
  const ColorScheme light = colorPresetFor("teal").light;
  const ColorScheme dark = colorPresetFor("teal").dark;
  EXPECT_EQ(OvPanelColors::tonalCard(light, panelArgb(0xFF123456)), light.surfaceContainerLow);
  EXPECT_EQ(OvPanelColors::tonalCard(light), light.surfaceContainerLow);
  EXPECT_NE(OvPanelColors::tonalCard(dark, panelArgb(0xFF000000)), OvPanelColors::tonalCard(dark, panelArgb(0xFFFFFFFF)));
  const QColor panel = OvPanelColors::desktopMainPanel(dark);
  expectNear(panel, colorops::over(colorops::at(dark.surface, 0.26), dark.secondaryContainer));
  EXPECT_EQ(OvPanelColors::mobilePageBackground(dark), panel);
  EXPECT_EQ(OvPanelColors::mobileHeaderPanel(dark), panel);
  EXPECT_EQ(OvPanelColors::embeddedPage(dark), panel);
  EXPECT_EQ(OvPanelColors::embeddedPage(light), light.background);
  EXPECT_EQ(OvPanelColors::desktopMainPanel(light), light.surface);
  expectNear(OvPanelColors::sidebarCardSelected(light), colorops::at(light.primaryContainer, 0.45));
  expectNear(OvPanelColors::tintedSidebarCard(light, panelArgb(0xFFFF0000)),
             colorops::mix(panelArgb(0xFFFF0000), panelArgb(0xFFFFFFFF), 0.86));
  EXPECT_EQ(OvUiStyle::chromeColor(light), light.onSurface);
  EXPECT_EQ(OvUiStyle::chromeColor(light, panelArgb(0xFF112233)), panelArgb(0xFF112233));
  EXPECT_EQ(OvUiStyle::pageTitleStyle(light).size, 18);
  EXPECT_EQ(OvUiStyle::pageTitleStyle(light).weight, 600);
}

TEST(OvSelectorStyle, ColoursAreOpaque) {
  for (const auto& preset : appColorPresets())
    for (const ColorScheme* s : {&preset.light, &preset.dark}) {
      EXPECT_EQ(OvSelectorStyle::track(*s).alpha(), 255);
      EXPECT_EQ(OvSelectorStyle::selection(*s).alpha(), 255);
      EXPECT_GE(colorops::contrast(OvSelectorStyle::foreground(*s), OvSelectorStyle::selection(*s)), 4.5)
          << preset.key.toStdString();
    }
  const ColorScheme light = colorPresetFor("default").light;
  const ColorScheme dark = colorPresetFor("default").dark;
  expectNear(OvSelectorStyle::selection(light), colorops::over(colorops::at(light.primary, 0.12), light.surface));
  expectNear(OvSelectorStyle::selection(dark), colorops::over(colorops::at(dark.primary, 0.24), dark.surface));
}

TEST(OvSelectorStyle, ForegroundSearch) {
  ColorScheme s = colorPresetFor("gray").light;  // slate primary reads on its own light selection
  EXPECT_EQ(OvSelectorStyle::foreground(s), s.primary);
  // A primary too light for its background moves toward on-surface.
  s.primary = panelArgb(0xFFFFE08A);
  const QColor fg = OvSelectorStyle::foreground(s, panelArgb(0xFFFFFFFF));
  EXPECT_NE(fg, s.primary);
  EXPECT_GE(colorops::contrast(fg, panelArgb(0xFFFFFFFF)), 4.5);
  // Nothing reaches 4.5: on-surface itself.
  s.onSurface = panelArgb(0xFF888888);
  s.primary = panelArgb(0xFF999999);
  EXPECT_EQ(OvSelectorStyle::foreground(s, panelArgb(0xFF808080)), s.onSurface);
  EXPECT_EQ(OvSelectorStyle::duration(true), 180);
  EXPECT_EQ(OvSelectorStyle::duration(false), 0);
  EXPECT_EQ(OvSelectorStyle::formHeight, 32);
}

TEST(OvSelectorStyle, EaseOutCubicIsTheBezierCurve) {
  const QEasingCurve c = ovEaseOutCubic();
  EXPECT_NEAR(c.valueForProgress(0.0), 0.0, 1e-6);
  EXPECT_NEAR(c.valueForProgress(1.0), 1.0, 1e-6);
  // Values of the Bézier solved numerically; Qt's OutCubic gives 0.578 and 0.984 at these points.
  EXPECT_NEAR(c.valueForProgress(0.25), 0.6003, 0.005);
  EXPECT_NEAR(c.valueForProgress(0.5), 0.8751, 0.005);
  EXPECT_NEAR(c.valueForProgress(0.75), 0.9760, 0.003);
}

TEST(FitWidths, SegmentedFitting) {
  struct Case { std::vector<double> natural; double available; double minimum; std::vector<double> expected; };
  const Case cases[] = {
      {{}, 100, 20, {}},
      {{30, 90}, 0, 20, {0, 0}},
      {{30, 90}, 200, 20, {30, 90}},
      {{30, 90}, 100, 20, {27.5, 72.5}},
      {{80, 80, 80}, 200, 24.7, {200 / 3.0, 200 / 3.0, 200 / 3.0}},
  };
  for (const auto& c : cases) {
    const auto out = ovFitWidths(c.natural, c.available, c.minimum);
    ASSERT_EQ(out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-9);
  }
}

TEST(FitWidths, StyledTabFitting) {
  struct Case { std::vector<double> widths; double available; std::vector<double> expected; };
  const Case cases[] = {
      {{120, 34, 34}, 150, {86.38, 31.81, 31.81}},
      {{100, 100, 100}, 60, {20, 20, 20}},
      {{200}, 150, {150}},
      {{}, 150, {}},
      {{10, 10}, 0, {0, 0}},
      {{10, 10}, -5, {0, 0}},
      {{40, 50}, 90, {40, 50}},
  };
  for (const auto& c : cases) {
    const auto out = fitStyledTabWidths(c.widths, c.available);
    ASSERT_EQ(out.size(), c.expected.size());
    double sum = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i], c.expected[i], 0.01);
      sum += out[i];
    }
    double wanted = 0;
    for (double w : c.widths) wanted += w;
    if (!out.empty() && c.available > 0 && wanted > c.available) {
      EXPECT_DOUBLE_EQ(sum, c.available);
    }
  }
  const auto exact = fitStyledTabWidths({120, 34, 34}, 150);
  EXPECT_DOUBLE_EQ(exact[0] + exact[1] + exact[2], 150.0);
}

}  // namespace
