#include "common/ui/ov_buttons.h"
#include "common/color_palettes.h"
#include "picker/ui/color_picker.h"
#include "picker_test_support.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "support/text.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ColorPalettes, PalettesAndDarkness) {
  const auto defaults = ColorPalettes::pickerDefaults();
  ASSERT_EQ(defaults.size(), 20);
  EXPECT_EQ(defaults[0].rgba(), 0xFFF44336u);
  EXPECT_EQ(defaults[11].rgba(), 0xFFCDDC39u);  // lime
  EXPECT_EQ(defaults.last().rgba(), 0xFF000000u);
  const auto presets = ColorPalettes::rowPresets();
  ASSERT_EQ(presets.size(), 19);
  EXPECT_EQ(presets[2].rgba(), 0xFFFF5722u);  // deep orange third
  EXPECT_EQ(ColorPalettes::rowColorsFor(QColor(0x123456)).size(), 20);
  EXPECT_EQ(ColorPalettes::rowColorsFor(QColor::fromRgba(0xFF2196F3)).size(), 19);
  EXPECT_TRUE(ColorPalettes::isDark(Qt::black));
  EXPECT_TRUE(ColorPalettes::isDark(QColor::fromRgba(0xFF3F51B5)));
  EXPECT_FALSE(ColorPalettes::isDark(QColor::fromRgba(0xFFFFEB3B)));
  EXPECT_FALSE(ColorPalettes::isDark(Qt::white));
}

// The dots work from the keys: the ring starts on the current colour, the
// arrows move it (8 to a row in a wide window), Return makes its colour current.
TEST(ColorPicker, TheKeysPickADot) {
  auto engine = makeUiEngine();
  auto host = makePickerHost(*engine, 800, 600);
  std::vector<QColor> saved;
  auto* dialog = ColorPicker::show(*engine, host.get(), [&](const QColor& c) { saved.push_back(c); }, {});
  auto* grid = dialog->findChild<QWidget*>(q("color_picker_grid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->focusPolicy(), Qt::StrongFocus);
  grid->setFocus(Qt::TabFocusReason);
  QTest::keyClick(grid, Qt::Key_Right);  // from blue (6th) to light blue
  QTest::keyClick(grid, Qt::Key_Down);   // one row of 8 down: orange
  saveScreenshot(grid->grab(), q("picker_color_dialog_keys_light"));
  QTest::keyClick(grid, Qt::Key_Return);
  QTest::mouseClick(dialog->findChild<OvButton*>(q("color_picker_save")), Qt::LeftButton);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].rgba(), 0xFFFF9800u);
}

TEST(ColorPicker, SaveReportsTheCurrentColourAndClearCallsClear) {
  auto engine = makeUiEngine();
  auto host = makePickerHost(*engine, 800, 600);
  std::vector<QColor> saved;
  int cleared = 0;
  auto* dialog = ColorPicker::show(*engine, host.get(), [&](const QColor& c) { saved.push_back(c); }, [&] { ++cleared; },
                                   {.initColor = QColor(0x123456)});
  auto* save = dialog->findChild<OvButton*>(q("color_picker_save"));
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], QColor(0x123456));  // not among the dots, reported as given
  auto* second = ColorPicker::show(*engine, host.get(), [&](const QColor& c) { saved.push_back(c); }, [&] { ++cleared; });
  auto* grid = second->findChild<QWidget*>(q("color_picker_grid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->width(), 300);
  QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(18, 18));  // the first dot: red
  QTest::mouseClick(second->findChild<OvButton*>(q("color_picker_save")), Qt::LeftButton);
  EXPECT_EQ(saved.back().rgba(), 0xFFF44336u);
  auto* third = ColorPicker::show(*engine, host.get(), nullptr, [&] { ++cleared; });
  QTest::mouseClick(third->findChild<OvButton*>(q("color_picker_clear")), Qt::LeftButton);
  EXPECT_EQ(cleared, 1);
}

TEST(ColorPickerRow, DotsCustomColourAndCancel) {
  auto engine = makeUiEngine();
  std::vector<QColor> changes;
  ColorPickerRow row(*engine, QColor(0x123456), [&](const QColor& c) { changes.push_back(c); }, nullptr);
  EXPECT_EQ(row.colors().size(), 20);
  EXPECT_EQ(row.colors().last(), QColor(0x123456));
  EXPECT_EQ(row.width(), 144);
  std::optional<QColor> answer;
  row.setCustomDialog([&](QWidget*, const QColor&, std::function<void(std::optional<QColor>)> done) { done(answer); });
  row.tapDot(0);
  EXPECT_EQ(row.selectedColor().rgba(), 0xFFF44336u);
  EXPECT_EQ(changes.size(), 1u);
  row.tapDot(int(row.colors().size()));  // "+", cancelled
  EXPECT_EQ(changes.size(), 1u);
  answer = QColor::fromRgba(0xFF2196F3);  // already a dot: not added, still reported
  row.tapDot(int(row.colors().size()));
  EXPECT_EQ(row.colors().size(), 20);
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_EQ(row.selectedColor().rgba(), 0xFFF44336u);
  answer = QColor(0x00FF00);
  row.tapDot(int(row.colors().size()));
  EXPECT_EQ(row.colors().size(), 21);
  EXPECT_EQ(row.selectedColor(), QColor(0x00FF00));
  QTest::mouseClick(&row, Qt::LeftButton, {}, row.dotRect(1).center());
  EXPECT_EQ(row.selectedColor().rgba(), 0xFFE91E63u);
}

TEST(ColorPicker, Screenshots) {
  for (bool dark : {false, true}) {
    auto engine = makeUiEngine(dark);
    auto host = makePickerHost(*engine, 700, 700);
    ColorPicker::show(*engine, host.get(), nullptr, nullptr, {.initColor = QColor::fromRgba(0xFF009688)});
    drainEvents(30);
    savePickerScreenshot(host.get(), q("picker_color_dialog_") + (dark ? q("dark") : q("light")));
    ColorPickerRow row(*engine, QColor(0x7B1FA2), nullptr, nullptr);
    row.show();
    saveScreenshot(&row, q("picker_color_row_") + (dark ? q("dark") : q("light")), engine->get<ThemeProvider>().scheme().surface);
  }
}

}  // namespace
