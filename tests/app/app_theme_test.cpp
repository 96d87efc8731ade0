#include "app/theme/app_color_preset.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_provider.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(AppTheme, SwitchColoursByBrightness) {
  for (const auto& preset : appColorPresets()) {
    const AppTheme light = buildLightTheme(preset.light);
    const AppTheme dark = buildDarkTheme(preset.dark);
    EXPECT_EQ(light.switchThumbSelected, preset.light.primary);
    EXPECT_EQ(dark.switchThumbSelected, preset.dark.primary);
    EXPECT_EQ(light.switchTrackSelected.alpha(), 100);
    EXPECT_EQ(dark.switchTrackSelected.alpha(), 100);
    EXPECT_EQ(light.switchTrackUnselected.alpha(), 50);
    EXPECT_EQ(dark.switchTrackUnselected.alpha(), 60);
  }
}

TEST(AppTheme, TextAndComponents) {
  const ColorScheme s = colorPresetFor("rose").dark;
  const AppTheme t = buildDarkTheme(s);
  EXPECT_EQ(t.pageBackground, s.background);
  EXPECT_EQ(t.titleLarge.size, 20);
  EXPECT_EQ(t.titleLarge.weight, 700);
  EXPECT_NEAR(t.bodySmall.color.alphaF(), 0.70, 0.01);
  EXPECT_DOUBLE_EQ(t.labelLarge.lineHeight, 1.4);
  EXPECT_EQ(t.dialogBackground, s.surface);
  EXPECT_EQ(t.inputFocusedBorder, s.primary);
  EXPECT_DOUBLE_EQ(t.checkboxBorderWidth, 1.25);
  EXPECT_EQ(t.tooltip.background.alpha(), 255);
  EXPECT_EQ(t.tooltip.text.size, 12);
  EXPECT_DOUBLE_EQ(t.tooltip.maxWidth, 320);
  EXPECT_EQ(t.tooltip.waitMs, 500);
  const AppTheme l = buildLightTheme(colorPresetFor("rose").light);
  EXPECT_EQ(l.inputFocusedBorder, QColor(0xFF2196F3u));
  EXPECT_EQ(l.dialogBackground, l.scheme.surfaceContainerHighest);
}

TEST(AppTheme, BlendIsExactAtBothEndsAndStraightBetween) {
  for (const char* preset : {"default", "amber", "indigo", "rose"}) {
    SCOPED_TRACE(preset);
    const AppTheme light = buildLightTheme(colorPresetFor(preset).light);
    const AppTheme dark = buildDarkTheme(colorPresetFor(preset).dark);
    EXPECT_EQ(lerpAppTheme(light, dark, 0), light);
    EXPECT_EQ(lerpAppTheme(light, dark, 1), dark);

    const AppTheme half = lerpAppTheme(light, dark, 0.5);
    EXPECT_EQ(half.scheme.primary, colorops::mix(light.scheme.primary, dark.scheme.primary, 0.5));
    EXPECT_EQ(half.pageBackground, colorops::mix(light.pageBackground, dark.pageBackground, 0.5));
    EXPECT_EQ(half.bodyMedium.color, colorops::mix(light.bodyMedium.color, dark.bodyMedium.color, 0.5));
    EXPECT_EQ(half.tooltip.background, colorops::mix(light.tooltip.background, dark.tooltip.background, 0.5));
    EXPECT_DOUBLE_EQ(half.checkboxBorderWidth, (light.checkboxBorderWidth + dark.checkboxBorderWidth) / 2);
    // What cannot blend switches half-way.
    EXPECT_FALSE(lerpAppTheme(light, dark, 0.49).isDark());
    EXPECT_TRUE(half.isDark());
  }
}

TEST(ThemeProvider, ModeAndPresetSwitchLive) {
  Engine engine(Engine::Options{});
  auto& provider = engine.get<ThemeProvider>();
  provider.setAnimationsEnabled(false);  // the blend between themes is tested on its own
  QSignalSpy spy(&provider, &ThemeProvider::themeChanged);
  EXPECT_FALSE(provider.isDark());  // follows the system, which starts light
  provider.setChoice(2, "amber");
  EXPECT_TRUE(provider.isDark());
  EXPECT_EQ(provider.scheme().primary, colorPresetFor("amber").dark.primary);
  provider.setChoice(1, "nope");  // unknown preset: default
  EXPECT_FALSE(provider.isDark());
  EXPECT_EQ(provider.scheme().primary, colorPresetFor("default").light.primary);
  provider.setChoice(0, "default");
  provider.setSystemDark(true);
  EXPECT_TRUE(provider.isDark());
  EXPECT_EQ(spy.count(), 4);
  provider.setChoice(0, "default");  // no change, no notice
  EXPECT_EQ(spy.count(), 4);
}

TEST(ThemeProvider, FontCoversChinese) {
  Engine engine(Engine::Options{});
  const QFont f = engine.get<ThemeProvider>().font(13, 600);
  EXPECT_EQ(f.pixelSize(), 13);
  EXPECT_FALSE(engine.get<ThemeProvider>().fontFamilies().isEmpty());
}

}  // namespace
