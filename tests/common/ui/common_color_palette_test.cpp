#include "common/ui/common_color_dot.h"
#include "common/ui/common_color_palette.h"
#include "common/ui/common_dialog.h"
#include "common/ui/custom_color_picker_dialog.h"
#include "common/ui/hsv_color_picker.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ui_test_support.h"
#include "support/event_loop.h"

#include <QAccessible>
#include <gtest/gtest.h>

namespace {

struct PaletteFixture {
  explicit PaletteFixture(QColor selected, bool dark = false) : engine(makeUiEngine(dark)) {
    palette = std::make_unique<CommonColorPalette>(*engine, selected, [this](const QColor& c) { picked << c; });
    palette->resize(360, palette->heightForWidth(360));
    palette->show();
    drainEvents();
  }
  std::unique_ptr<Engine> engine;
  std::unique_ptr<CommonColorPalette> palette;
  QList<QColor> picked;
};

int checkedIndex(const CommonColorPalette& palette) {
  const auto swatches = palette.swatches();
  for (int i = 0; i < swatches.size(); ++i)
    if (swatches[i]->isChecked()) return i;
  return -1;
}

TEST(CommonColorPalette, PresetSelectionShowsNineteenSwatchesAndChecksIt) {
  PaletteFixture f(QColor::fromRgba(0xFF2196F3));
  const auto swatches = f.palette->swatches();
  ASSERT_EQ(swatches.size(), 19);
  EXPECT_EQ(checkedIndex(*f.palette), 11);  // blue, the twelfth
  EXPECT_EQ(swatches[0]->color().rgba(), 0xFFF44336u);
  EXPECT_EQ(swatches[18]->color().rgba(), 0xFF000000u);
  EXPECT_EQ(f.palette->customButton()->toolTip(), QStringLiteral("自定义颜色"));
  // "+" follows the last swatch in the flow.
  EXPECT_EQ(f.palette->customButton()->geometry(), CommonColorPalette::cellRect(19, f.palette->width()));
  saveScreenshot(f.palette.get(), QStringLiteral("common/color_palette_blue"), Qt::white);
}

TEST(CommonColorPalette, ColourOutsideThePresetsBecomesATwentiethCheckedSwatch) {
  PaletteFixture f(QColor::fromRgba(0xFF123456));
  const auto swatches = f.palette->swatches();
  ASSERT_EQ(swatches.size(), 20);
  EXPECT_EQ(checkedIndex(*f.palette), 19);
  EXPECT_EQ(swatches[19]->accessibleName(), QStringLiteral("颜色 #123456"));
  EXPECT_EQ(swatches[11]->accessibleName(), QStringLiteral("颜色 #2196F3"));
  // Back to a preset: the extra swatch goes.
  f.palette->setSelectedColor(QColor::fromRgba(0xFFF44336));
  EXPECT_EQ(f.palette->swatches().size(), 19);
  EXPECT_EQ(checkedIndex(*f.palette), 0);
}

TEST(CommonColorPalette, CellsFlowAndWrapWithFourPixelGaps) {
  struct Case {
    int index, width;
    QRect cell;
  } cases[] = {
      {0, 360, {0, 0, 36, 36}},   {1, 360, {40, 0, 36, 36}},  {8, 360, {320, 0, 36, 36}},
      {9, 360, {0, 40, 36, 36}},  {4, 156, {0, 40, 36, 36}},  {3, 156, {120, 0, 36, 36}},
      {1, 10, {0, 40, 36, 36}},  // narrower than a cell: one a line
  };
  for (const Case& c : cases) EXPECT_EQ(CommonColorPalette::cellRect(c.index, c.width), c.cell) << c.index << " " << c.width;
}

TEST(CommonColorPalette, OutlineRuleFollowsLuminanceAndTheme) {
  struct Case {
    QRgb color;
    bool dark, outlined;
  } cases[] = {
      {0xFFFFFFFF, false, true}, {0xFFFFFFFF, true, true},  {0xFF000000, false, false},
      {0xFF000000, true, true},  {0xFF2196F3, false, false}, {0xFF2196F3, true, false},
      {0xFFFFEB3B, false, true},  // yellow is above 0.8
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommonColorPalette::needsOutline(QColor::fromRgba(c.color), c.dark), c.outlined) << std::hex << c.color;
}

TEST(CommonColorPalette, CheckMarkIsWhiteOnDarkAndBlackOnLight) {
  for (QRgb c : {0xFFFFFFFFu, 0xFF000000u}) {
    for (bool dark : {false, true}) {
      PaletteFixture f(QColor::fromRgba(c), dark);
      QImage image = f.palette->grab().toImage();
      const int index = checkedIndex(*f.palette);
      const QPoint centre = f.palette->swatches()[index]->geometry().center();
      // The centre of the check mark is ink in the opposite colour of the swatch.
      bool sawMark = false;
      for (int dx = -6; dx <= 6 && !sawMark; ++dx)
        for (int dy = -6; dy <= 6 && !sawMark; ++dy) {
          const QColor px = image.pixelColor(centre + QPoint(dx, dy));
          sawMark = c == 0xFFFFFFFFu ? px.lightness() < 60 : px.lightness() > 200;
        }
      EXPECT_TRUE(sawMark) << std::hex << c << " dark " << dark;
      saveScreenshot(f.palette.get(),
                     QStringLiteral("common/color_palette_%1_%2").arg(c, 0, 16).arg(dark ? "dark" : "light"),
                     f.engine->get<ThemeProvider>().scheme().surface);
    }
  }
}

TEST(CommonColorPalette, PickingCallsOnChangedOnceAndMovesTheCheck) {
  PaletteFixture f(QColor::fromRgba(0xFF2196F3));
  leftClick(f.palette->swatches()[3], QPointF(18, 18));
  ASSERT_EQ(f.picked.size(), 1);
  EXPECT_EQ(f.picked[0].rgba(), 0xFFFF9800u);
  EXPECT_EQ(checkedIndex(*f.palette), 3);
}

TEST(CommonColorPalette, DisabledPaletteIgnoresSwatchesAndTheCustomButton) {
  PaletteFixture f(QColor::fromRgba(0xFF2196F3));
  int dialogs = 0;
  f.palette->setCustomDialog([&](QWidget*, const QColor&, std::function<void(std::optional<QColor>)>) { ++dialogs; });
  f.palette->setEnabled(false);
  leftClick(f.palette->swatches()[0], QPointF(18, 18));
  leftClick(f.palette->customButton(), QPointF(18, 18));
  EXPECT_TRUE(f.picked.isEmpty());
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(checkedIndex(*f.palette), 11);
  f.palette->setEnabled(true);
  leftClick(f.palette->customButton(), QPointF(18, 18));
  EXPECT_EQ(dialogs, 1);
}

TEST(CommonColorPalette, CustomColourIsAddedSelectedAndReported) {
  PaletteFixture f(QColor::fromRgba(0xFF2196F3));
  QColor asked;
  f.palette->setCustomDialog([&](QWidget*, const QColor& initial, std::function<void(std::optional<QColor>)> done) {
    asked = initial;
    done(QColor::fromRgba(0xFF123456));
  });
  f.palette->customButton()->click();
  EXPECT_EQ(asked.rgba(), 0xFF2196F3u);
  ASSERT_EQ(f.picked.size(), 1);
  EXPECT_EQ(f.picked[0].rgba(), 0xFF123456u);
  EXPECT_EQ(f.palette->swatches().size(), 20);
  EXPECT_EQ(checkedIndex(*f.palette), 19);
}

TEST(CommonColorPalette, CancelledDialogOrClosedPaletteReportsNothing) {
  PaletteFixture f(QColor::fromRgba(0xFF2196F3));
  std::function<void(std::optional<QColor>)> pending;
  f.palette->setCustomDialog(
      [&](QWidget*, const QColor&, std::function<void(std::optional<QColor>)> done) { pending = std::move(done); });
  f.palette->customButton()->click();
  ASSERT_TRUE(pending);
  pending(std::nullopt);
  EXPECT_TRUE(f.picked.isEmpty());
  f.palette->customButton()->click();
  f.palette.reset();  // closed while the dialog is open
  pending(QColor(Qt::red));
  EXPECT_TRUE(f.picked.isEmpty());
}

struct DialogFixture {
  DialogFixture() : engine(makeUiEngine()) {
    window.resize(800, 700);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  OvModalDialog* open(QColor initial) {
    auto* d = showCustomColorPickerDialog(*engine, &window, initial, [this](std::optional<QColor> c) {
      answered = true;
      answer = c;
    });
    drainEvents();
    return d;
  }
  OvButton* button(OvModalDialog* d, const QString& text) {
    for (auto* b : d->findChildren<OvButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  std::unique_ptr<Engine> engine;
  QWidget window;
  bool answered = false;
  std::optional<QColor> answer;
};

TEST(CustomColorPickerDialog, ConfirmWithoutChangeReturnsTheInitialColour) {
  DialogFixture f;
  auto* d = f.open(QColor::fromRgba(0xFF123456));
  auto* picker = d->findChild<HsvColorPicker*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_LE(picker->width(), 300);
  EXPECT_EQ(picker->squareRect().height(), picker->squareRect().width());
  EXPECT_EQ(picker->hexText(), QStringLiteral("#123456"));
  EXPECT_EQ(picker->rgbText(), QStringLiteral("R 18  G 52  B 86"));
  saveScreenshot(d->grab(), QStringLiteral("common/custom_color_dialog"));
  f.button(d, QStringLiteral("确定"))->click();
  drainEvents();
  ASSERT_TRUE(f.answered);
  ASSERT_TRUE(f.answer.has_value());
  EXPECT_EQ(f.answer->rgba(), 0xFF123456u);
}

TEST(CustomColorPickerDialog, DraggingSetsTheWorkingColour) {
  DialogFixture f;
  auto* d = f.open(QColor::fromRgba(0xFF2196F3));
  auto* picker = d->findChild<HsvColorPicker*>();
  // The top right corner of the square is the hue at full saturation and value; the far left of
  // the slider is red.
  const QRectF hue = picker->hueRect();
  leftClick(picker, QPointF(hue.left() + 1, hue.center().y()));
  const QRectF square = picker->squareRect();
  leftClick(picker, QPointF(square.width() - 1, 0));
  EXPECT_EQ(picker->hexText(), QStringLiteral("#FF0000"));
  f.button(d, QStringLiteral("确定"))->click();
  drainEvents();
  ASSERT_TRUE(f.answer.has_value());
  EXPECT_EQ(f.answer->red(), 255);
  EXPECT_LE(f.answer->green(), 2);
  EXPECT_LE(f.answer->blue(), 2);
}

TEST(CustomColorPickerDialog, CancelAndEscapeGiveNoColour) {
  for (bool escape : {false, true}) {
    DialogFixture f;
    auto* d = f.open(QColor::fromRgba(0xFF2196F3));
    if (escape) QTest::keyClick(d, Qt::Key_Escape);
    else f.button(d, QStringLiteral("取消"))->click();
    drainEvents();
    EXPECT_TRUE(f.answered) << escape;
    EXPECT_FALSE(f.answer.has_value()) << escape;
  }
}

// The dot was 10 across with no rim, so a white group vanished on a light panel and a
// black one on a dark panel: it is 12 across, ringed by a hairline in the outline-variant colour.
TEST(CommonColorDot, TwelveAcrossRingedInTheOutlineVariantColour) {
  constexpr int zoom = 8;
  for (bool dark : {false, true}) {
    for (QRgb c : {0xFFFFFFFFu, 0xFF000000u, 0xFF2196F3u}) {
      const auto engine = makeUiEngine(dark);
      CommonColorDot dot(*engine, QColor::fromRgba(c));
      ASSERT_EQ(dot.size(), QSize(12, 12));
      QImage image(12 * zoom, 12 * zoom, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(zoom);
      image.fill(Qt::transparent);
      dot.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // the dot alone, not the window ground
      const QColor rim = engine->get<ThemeProvider>().scheme().outlineVariant;
      const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
               std::abs(a.blue() - b.blue()) <= 24 && a.alpha() > 200;
      };
      const int mid = 6 * zoom;
      // Half a pixel of rim at each end of the middle row, the colour inside, nothing beyond.
      for (QPoint edge : {QPoint(1, mid), QPoint(12 * zoom - 2, mid), QPoint(mid, 1)})
        EXPECT_TRUE(near(image.pixelColor(edge), rim)) << dark << " " << std::hex << c << " at " << edge.x();
      EXPECT_TRUE(near(image.pixelColor(mid, mid), QColor::fromRgba(c))) << dark << " " << std::hex << c;
      EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    }
  }
}

}  // namespace
