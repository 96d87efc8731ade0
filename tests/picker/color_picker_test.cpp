#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_buttons.h"
#include "common/color_palettes.h"
#include "picker/ui/color_picker.h"
#include "picker_test_support.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "support/text.h"
#include "utils/color_ops.h"

#include <QAccessible>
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

// The row takes the keys as the dialog's dots do: Tab reaches it, the arrows move
// a ring from the current colour over the dots and "+", Space or Return taps it.
TEST(ColorPickerRow, TheKeysPickADotOrPlus) {
  auto engine = makeUiEngine();
  std::vector<QColor> changes;
  QWidget host;
  auto* row = new ColorPickerRow(*engine, QColor::fromRgba(0xFFF44336), [&](const QColor& c) { changes.push_back(c); },
                                 nullptr, &host);
  host.resize(200, 200);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_EQ(row->focusPolicy(), Qt::StrongFocus);
  // A keyboard stop a screen reader hears as a list of choices, not as filler.
  ASSERT_NE(QAccessible::queryAccessibleInterface(row), nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->role(), QAccessible::List);
  int asked = 0;
  row->setCustomDialog([&](QWidget*, const QColor&, std::function<void(std::optional<QColor>)> done) {
    ++asked;
    done(std::nullopt);
  });
  row->setFocus(Qt::TabFocusReason);
  QTest::keyClick(row, Qt::Key_Right);  // from red to pink
  QTest::keyClick(row, Qt::Key_Return);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].rgba(), 0xFFE91E63u);
  int perLine = 1;
  while (row->dotRect(perLine).top() == row->dotRect(0).top()) ++perLine;
  QTest::keyClick(row, Qt::Key_Down);  // one line down from pink
  QTest::keyClick(row, Qt::Key_Space);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1], row->colors()[1 + perLine]);
  QTest::keyClick(row, Qt::Key_End);  // "+"
  QTest::keyClick(row, Qt::Key_Return);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(changes.size(), 2u);
}

// The colour row of a context menu (a to-do list's, a calendar's) is the picker's row:
// the same dots, marks and "+", with 12 of space around it inside the menu.
TEST(ColorPickerRow, TheMenusColourRowPaintsAsTheRow) {
  const QColor amber = QColor::fromRgba(0xFFFFC107);  // light: a black check
  const QColor green = QColor::fromRgba(0xFF4CAF50);  // dark: a white check
  const QColor cyan = QColor::fromRgba(0xFF00BCD4);   // light by luminance, though of middling lightness
  for (const bool dark : {false, true}) {
    for (const QColor& selected : {amber, green, cyan, QColor(0x123456)}) {
      auto engine = makeUiEngine(dark);
      auto host = makePickerHost(*engine, 600, 700);
      ColorPickerRow row(*engine, selected, nullptr, nullptr);
      auto* menu = ContextMenuHelper::show(
          *engine, host.get(), host->mapToGlobal(QPoint(40, 40)),
          {{{{OvIcon::edit, {}, QStringLiteral("编辑"), [] {}}}},
           {{}, ContextMenuColorRow{ColorPalettes::rowColorsFor(selected), selected, [](const QColor&) {}, [] {}}}});
      drainEvents(30);
      const int entry = int(menu->entries().size()) - 1;
      ASSERT_EQ(menu->entries()[entry].kind, OvStyledMenu::Entry::colorRow);
      const QList<QRect> cells = menu->colorDotRects(entry);
      ASSERT_EQ(cells.size(), row.colors().size() + 1);
      // 12 of space around the row inside its entry; five dots a line, 28 apart both ways.
      const QRect rowEntry = menu->entryRect(entry);
      EXPECT_EQ(cells[0].topLeft() - rowEntry.topLeft(), QPoint(12, 12));
      EXPECT_EQ(rowEntry.bottom() - cells.last().bottom(), 12);
      for (int i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i], row.dotRect(i).translated(cells[0].topLeft())) << i;
      EXPECT_EQ(cells[5].top() - cells[0].top(), 28);
      EXPECT_EQ(cells[1].left() - cells[0].left(), 28);

      // Pixel for pixel the row as the picker paints it, over the menu's surface.
      const QRect area(cells[0].topLeft(), row.sizeHint());
      const QImage inMenu = menu->grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
      QImage alone(inMenu.size(), QImage::Format_ARGB32);
      alone.setDevicePixelRatio(inMenu.devicePixelRatio());
      alone.fill(colorops::opaque(engine->get<ThemeProvider>().scheme().surface));
      row.resize(row.sizeHint());
      row.render(&alone, {}, {}, QWidget::DrawChildren);
      int differing = 0;
      for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x) differing += alone.pixel(x, y) != inMenu.pixel(x, y);
      EXPECT_EQ(differing, 0) << (dark ? "dark " : "light ") << selected.name().toStdString();
      menu->dismiss();
    }
  }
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
