#include "utils/color_ops.h"

#include <gtest/gtest.h>

namespace {

QColor argb(unsigned v) { return QColor::fromRgba(v); }

// Channels may differ by one unit from rounding of the real-valued maths.
void expectColor(const QColor& actual, unsigned expected) {
  const QColor e = argb(expected);
  EXPECT_NEAR(actual.red(), e.red(), 1) << std::hex << actual.rgba() << " vs " << expected;
  EXPECT_NEAR(actual.green(), e.green(), 1) << std::hex << actual.rgba() << " vs " << expected;
  EXPECT_NEAR(actual.blue(), e.blue(), 1) << std::hex << actual.rgba() << " vs " << expected;
  EXPECT_NEAR(actual.alpha(), e.alpha(), 1) << std::hex << actual.rgba() << " vs " << expected;
}

TEST(ColorOps, Mix) {
  struct Case { unsigned a, b; double t; unsigned expected; };
  const Case cases[] = {
      {0xFF000000, 0xFFFFFFFF, 0.0, 0xFF000000},
      {0xFF000000, 0xFFFFFFFF, 1.0, 0xFFFFFFFF},
      {0xFF000000, 0xFFFFFFFF, 0.5, 0xFF808080},
      {0x00FF0000, 0xFFFF0000, 0.5, 0x80FF0000},  // alpha is interpolated too
      {0xFFFFFFFF, 0xFFDEE2E8, 0.14, 0xFFFBFBFC},
  };
  for (const auto& c : cases) expectColor(colorops::mix(argb(c.a), argb(c.b), c.t), c.expected);
}

TEST(ColorOps, OverAndAt) {
  expectColor(colorops::over(argb(0xFF112233), argb(0xFFFFFFFF)), 0xFF112233);  // opaque top wins
  expectColor(colorops::over(argb(0x00112233), argb(0xFF445566)), 0xFF445566);  // transparent top vanishes
  expectColor(colorops::over(argb(0x80000000), argb(0xFFFFFFFF)), 0xFF7F7F7F);  // half black on white
  expectColor(colorops::over(argb(0x80FF0000), argb(0x800000FF)), 0xBFAA0055);  // both translucent
  expectColor(colorops::at(argb(0x40FF0000), 0.5), 0x80FF0000);                // replaces, not multiplies
  expectColor(colorops::at(argb(0xFF00FF00), 0.0), 0x0000FF00);
}

TEST(ColorOps, LuminanceAndContrast) {
  struct Case { unsigned c; double luminance; };
  const Case cases[] = {
      {0xFFFFFFFF, 1.0}, {0xFF000000, 0.0}, {0xFFFF0000, 0.2126}, {0xFF00FF00, 0.7152},
      {0xFF0000FF, 0.0722}, {0xFF808080, 0.2159}, {0xFF818CF8, 0.3020}, {0xFFF87171, 0.3296},
  };
  for (const auto& c : cases) EXPECT_NEAR(colorops::luminance(argb(c.c)), c.luminance, 0.001) << std::hex << c.c;
  EXPECT_NEAR(colorops::contrast(argb(0xFFFFFFFF), argb(0xFF000000)), 21.0, 1e-9);
  EXPECT_NEAR(colorops::contrast(argb(0xFF000000), argb(0xFFFFFFFF)), 21.0, 1e-9);  // order does not matter
  EXPECT_NEAR(colorops::contrast(argb(0xFF3B82F6), argb(0xFF3B82F6)), 1.0, 1e-9);
  EXPECT_NEAR(colorops::contrast(argb(0xFF777777), argb(0xFFFFFFFF)), 4.48, 0.01);
}

}  // namespace
