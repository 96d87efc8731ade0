#include "app/theme/app_color_preset.h"
#include "app/theme/app_image_theme_preset.h"
#include "utils/color_ops.h"

#include <gtest/gtest.h>

namespace {

QColor argb(unsigned v) { return QColor::fromRgba(v); }

void expectColor(const QColor& actual, unsigned expected) {
  const QColor e = argb(expected);
  EXPECT_NEAR(actual.red(), e.red(), 1) << std::hex << actual.rgba() << " vs " << expected;
  EXPECT_NEAR(actual.green(), e.green(), 1) << std::hex << actual.rgba() << " vs " << expected;
  EXPECT_NEAR(actual.blue(), e.blue(), 1) << std::hex << actual.rgba() << " vs " << expected;
  EXPECT_NEAR(actual.alpha(), e.alpha(), 1) << std::hex << actual.rgba() << " vs " << expected;
}

TEST(AppColorPresets, TwelveInOrderWithDefaultFirst) {
  QStringList keys;
  for (const auto& p : appColorPresets()) keys << p.key;
  EXPECT_EQ(keys, QStringList({"default", "vermilion", "rose", "coral", "amber", "sandalwood", "sage", "teal",
                               "sky_blue", "indigo", "purple", "gray"}));
  EXPECT_EQ(appColorPresets()[2].name, QString::fromUtf8("桃夭"));
  for (const auto& p : appColorPresets()) {
    EXPECT_EQ(p.light.brightness, Brightness::light);
    EXPECT_EQ(p.dark.brightness, Brightness::dark);
  }
}

TEST(AppColorPresets, UnknownKeyFallsBackToDefault) {
  EXPECT_EQ(colorPresetFor("nope").key, "default");
  EXPECT_EQ(colorPresetFor("").key, "default");
  EXPECT_EQ(colorPresetFor("teal").key, "teal");
}

TEST(AppColorPresets, OnColorThreshold) {
  struct Case { unsigned background; unsigned foreground; };
  const Case cases[] = {
      {0xFFFBBF24, 0xFF1A1B1E},  // dark primary of amber
      {0xFF3B82F6, 0xFFFFFFFF},  // light primary of default
      {0xFF60A5FA, 0xFF1A1B1E},  // luminance about 0.36: above the threshold, dark
      {0xFF818CF8, 0xFF1A1B1E},  // about 0.30, below it, but white reads at 2.98:1 only
      {0xFF6366F1, 0xFFFFFFFF},  // about 0.17: white, at 4.47:1
      {0xFFF87171, 0xFF1A1B1E},  // about 0.33, just above
  };
  for (const auto& c : cases) expectColor(theme_detail::onColor(argb(c.background)), c.foreground);
  expectColor(colorPresetFor("amber").dark.onPrimary, 0xFF1A1B1E);
  expectColor(colorPresetFor("indigo").dark.onPrimary, 0xFF1A1B1E);
  expectColor(colorPresetFor("vermilion").dark.onPrimary, 0xFF1A1B1E);
}

TEST(AppColorPresets, LightSurfaceRoles) {
  const auto& def = colorPresetFor("default").light;
  expectColor(def.surfaceVariant, 0xFFEBEDF1);
  expectColor(def.surfaceContainerLow, 0xFFFFFFFF);
  for (const auto& p : appColorPresets()) {
    if (p.key == "default") continue;
    SCOPED_TRACE(p.key.toStdString());
    expectColor(p.light.surfaceVariant, colorops::mix(p.light.primary, argb(0xFFFFFFFF), 0.88).rgba());
    expectColor(p.light.surfaceContainerLow, 0xFFFBFBFC);  // white tinted 14 % toward light grey
    expectColor(p.light.surface, 0xFFFFFFFF);
    expectColor(p.light.onSurface, 0xFF1F2937);
  }
}

TEST(AppColorPresets, DarkRoles) {
  const auto& teal = colorPresetFor("teal").dark;
  expectColor(teal.background, 0xFF091918);
  expectColor(teal.surface, 0xFF132625);
  expectColor(teal.surfaceContainerLow, colorops::mix(argb(0xFF132625), argb(0xFFFFFFFF), 0.08).rgba());
  expectColor(teal.onPrimaryContainer, colorops::mix(argb(0xFF2DD4BF), argb(0xFFFFFFFF), 0.6).rgba());
  expectColor(teal.outline, 0xFF374151);
  expectColor(teal.error, 0xFFF87171);
  // Unset surface containers read as surface, as the toolkit derives them.
  expectColor(teal.surfaceContainerHighest, 0xFF132625);
}

TEST(ImageThemes, FindByKey) {
  EXPECT_EQ(findImageTheme("none"), nullptr);
  EXPECT_EQ(findImageTheme(""), nullptr);
  EXPECT_EQ(findImageTheme("no_such_theme"), nullptr);
  const auto* last = findImageTheme("golden_ginkgo");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last, &appImageThemePresets().back());
  EXPECT_EQ(appImageThemePresets().size(), 13u);
  const auto* ocean = findImageTheme("deep_ocean_blue");
  ASSERT_NE(ocean, nullptr);
  EXPECT_EQ(ocean->colorPreset, "teal");
  EXPECT_EQ(ocean->brightness, Brightness::dark);
  EXPECT_EQ(appearanceImageThemes().size(), 13);
  for (const auto& key : appearanceImageThemes()) EXPECT_NE(findImageTheme(key), nullptr) << key.toStdString();
}

TEST(ImageThemes, AssetsAndScrimByWindow) {
  const auto* jade = findImageTheme("cloud_water_jade");
  ASSERT_NE(jade, nullptr);
  EXPECT_EQ(jade->landscapeAsset, "assets/images/themes/landscape/cloud-water-jade.webp");
  EXPECT_EQ(jade->portraitAsset, "assets/images/themes/portrait/cloud-water-jade.webp");
  struct Case { QSize window; bool portraitAsset; double scrim; };
  const Case cases[] = {
      {{1200, 800}, false, 0.56},  // desktop
      {{500, 900}, true, 0.74},    // phone, portrait
      {{500, 400}, false, 0.74},   // phone layout, landscape orientation
      {{640, 1200}, false, 0.56},  // 640 wide is no longer the phone layout
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jade->assetFor(c.window), c.portraitAsset ? jade->portraitAsset : jade->landscapeAsset);
    EXPECT_DOUBLE_EQ(jade->scrimOpacityFor(c.window), c.scrim);
    EXPECT_EQ(jade->alignmentFor(c.window), Qt::AlignCenter);
  }
}

}  // namespace
