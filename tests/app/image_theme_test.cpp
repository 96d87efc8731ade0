#include "app/theme/app_color_preset.h"
#include "app/theme/image_theme_style.h"
#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_background.h"
#include "app/theme/ui/image_theme_material.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_segmented_control.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "utils/color_ops.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const AppImageThemePreset& preset(const char* key) { return *findImageTheme(QString::fromLatin1(key)); }

TEST(ImageThemeStyle, TranslucentThemeByLayout) {
  const AppTheme ambient = buildLightTheme(colorPresetFor("teal").light);
  struct Case {
    bool phone;
    double background, surface, lowest, containers, accentContainers;
  };
  for (const Case& c : {Case{false, 0.60, 0.68, 0.62, 0.74, 0.74}, Case{true, 0.56, 0.64, 0.58, 0.76, 0.70}}) {
    SCOPED_TRACE(c.phone ? "phone" : "desktop");
    const AppTheme t = buildImageThemeTranslucentTheme(ambient, c.phone);
    const ColorScheme& s = t.scheme;
    EXPECT_NEAR(s.background.alphaF(), c.background, 0.005);
    EXPECT_NEAR(s.surface.alphaF(), c.surface, 0.005);
    EXPECT_NEAR(s.surfaceDim.alphaF(), c.surface, 0.005);
    EXPECT_NEAR(s.surfaceContainerLowest.alphaF(), c.lowest, 0.005);
    for (const QColor& role : {s.surfaceContainerLow, s.surfaceContainer, s.surfaceContainerHigh,
                               s.surfaceContainerHighest, s.surfaceVariant})
      EXPECT_NEAR(role.alphaF(), c.containers, 0.005);
    EXPECT_NEAR(s.primaryContainer.alphaF(), c.accentContainers, 0.005);
    EXPECT_NEAR(s.secondaryContainer.alphaF(), c.accentContainers, 0.005);
    EXPECT_EQ(s.background.rgb(), ambient.scheme.background.rgb());  // only the alpha moves
    EXPECT_EQ(t.pageBackground.alpha(), 0);
    EXPECT_EQ(t.appBarBackground.alpha(), 0);
    EXPECT_EQ(t.cardColor, s.surfaceContainerLow);
    EXPECT_EQ(t.dialogBackground, s.surface);
    EXPECT_EQ(t.sheetBackground, s.surface);
    EXPECT_EQ(t.menuBackground, ambient.scheme.surfaceContainerHigh);
    EXPECT_EQ(t.menuBackground.alpha(), 255);
    EXPECT_EQ(s.primary, ambient.scheme.primary);
  }
}

TEST(ImageThemeStyle, OpaqueOverlayThemeRestoresEverySurface) {
  const AppTheme ambient = buildDarkTheme(colorPresetFor("purple").dark);
  const AppTheme t = buildOpaqueOverlayTheme(buildImageThemeTranslucentTheme(ambient, false));
  const ColorScheme& s = t.scheme;
  for (const QColor& role : {s.background, s.surface, s.surfaceDim, s.surfaceBright, s.surfaceContainerLowest,
                             s.surfaceContainerLow, s.surfaceContainer, s.surfaceContainerHigh,
                             s.surfaceContainerHighest, s.surfaceVariant, s.primaryContainer, s.secondaryContainer,
                             s.tertiaryContainer, s.errorContainer})
    EXPECT_EQ(role.alpha(), 255);
  EXPECT_EQ(t.pageBackground, s.surface);
  EXPECT_EQ(t.canvasColor, s.surface);
  EXPECT_EQ(t.cardColor, s.surfaceContainerLow);
  EXPECT_EQ(t.menuBackground, s.surfaceContainerHigh);
  EXPECT_EQ(s.surface.rgb(), ambient.scheme.surface.rgb());
}

TEST(ImageThemeStyle, ScrimAndStatusBar) {
  const auto& jade = preset("cloud_water_jade");
  EXPECT_NEAR(imageThemeScrimAlpha(jade, {1200, 800}), 0.392, 1e-9);
  EXPECT_NEAR(imageThemeScrimAlpha(jade, {500, 900}), 0.5032, 1e-9);
  EXPECT_NEAR(imageThemeScrimAlpha(jade, {500, 400}), 0.5032, 1e-9);
  EXPECT_EQ(imageThemeStatusBarStyle(preset("deep_ocean_blue")),
            (ImageThemeStatusBarStyle{true, Brightness::dark, Brightness::light}));
  EXPECT_EQ(imageThemeStatusBarStyle(jade), (ImageThemeStatusBarStyle{true, Brightness::light, Brightness::dark}));
}

TEST(ImageThemes, EveryPictureIsShippedInBothForms) {
  for (const AppImageThemePreset& p : appImageThemePresets()) {
    for (const QString& asset : {p.landscapeAsset, p.portraitAsset}) {
      const QImage image(QStringLiteral(":/") + asset);
      ASSERT_FALSE(image.isNull()) << asset.toStdString();
      if (asset == p.landscapeAsset)
        EXPECT_GT(image.width(), image.height());
      else
        EXPECT_LT(image.width(), image.height());
    }
  }
}

// A page with a card painted through `cardSurface`, as screens do.
class CardPanel final : public OvWidget {
 public:
  CardPanel(Engine& engine, QString title) : OvWidget(engine), _title(std::move(title)) { setMinimumHeight(96); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ImageThemeMaterial::cardSurface(this, theme().cardColor));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.setPen(theme().titleMedium.color);
    p.setFont(uiFont(theme().titleMedium.size, theme().titleMedium.weight));
    p.drawText(rect().adjusted(16, 14, -16, -14), Qt::AlignLeft | Qt::AlignTop, _title);
    p.setPen(theme().bodyMedium.color);
    p.setFont(uiFont(theme().bodyMedium.size));
    p.drawText(rect().adjusted(16, 44, -16, -14), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("今天 农历冬月廿七 · 宜 出行 会友 · 忌 动土"));
  }

 private:
  QString _title;
};

struct ThemedPage {
  explicit ThemedPage(Engine& engine) {
    page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    card = new CardPanel(engine, QStringLiteral("日程"));
    layout->addWidget(card);
    layout->addWidget(new OvSegmentedControl(
        engine, {{0, QStringLiteral("日")}, {1, QStringLiteral("周")}, {2, QStringLiteral("月")}}, 2, [](const QVariant&) {}));
    toggle = new OvBoolTile(engine, QStringLiteral("显示农历"), true, [](bool) {});
    layout->addWidget(toggle);
    layout->addWidget(new OvChoiceChipGroup(
        engine, {{0, QStringLiteral("全部")}, {1, QStringLiteral("工作")}, {2, QStringLiteral("生活")}}, 1,
        [](const QVariant&) {}));
    layout->addStretch();
  }
  QWidget* page;
  CardPanel* card;
  OvBoolTile* toggle;
};

std::unique_ptr<Engine> quietEngine() {
  auto engine = std::make_unique<Engine>(Engine::Options{});
  engine->get<ThemeProvider>().setAnimationsEnabled(false);
  return engine;
}

TEST(ImageThemeBackground, DrawsOnlyWhileSelectedAndEnabled) {
  auto engine = quietEngine();
  auto& settings = engine->get<SettingsManager>();
  ThemedPage page(*engine);
  ImageThemeBackground background(*engine, page.page);
  background.resize(1200, 800);
  background.show();
  const QColor card = engine->get<ThemeProvider>().theme().cardColor;

  // No picture selected: nothing changes below.
  EXPECT_FALSE(background.isDrawing());
  EXPECT_FALSE(ImageThemeMaterial::isActive(page.card));
  EXPECT_EQ(ImageThemeMaterial::pageBackground(page.card, Qt::white), QColor(Qt::white));
  EXPECT_EQ(&page.card->theme(), &engine->get<ThemeProvider>().theme());

  settings.selectImageTheme(preset("cloud_water_jade"));
  ASSERT_TRUE(background.isDrawing());
  EXPECT_TRUE(ImageThemeMaterial::isActive(page.card));
  EXPECT_EQ(background.shownAsset(), preset("cloud_water_jade").landscapeAsset);
  EXPECT_NEAR(background.scrimAlpha(), 0.392, 1e-9);
  EXPECT_NEAR(ImageThemeMaterial::cardSurface(page.card, card).alphaF(), 0.78, 0.005);
  EXPECT_NEAR(ImageThemeMaterial::panelSurface(page.card, card).alphaF(), 0.66, 0.005);
  EXPECT_EQ(ImageThemeMaterial::pageBackground(page.card, Qt::white).alpha(), 0);
  EXPECT_NEAR(page.card->scheme().surface.alphaF(), 0.68, 0.005);
  EXPECT_NEAR(page.toggle->scheme().surfaceContainerLow.alphaF(), 0.74, 0.005);

  // The wrapper's own switch turns the picture off for its page.
  background.setImageThemeEnabled(false);
  EXPECT_FALSE(ImageThemeMaterial::isActive(page.card));
  EXPECT_EQ(ImageThemeMaterial::cardSurface(page.card, card), card);
  background.setImageThemeEnabled(true);
  EXPECT_TRUE(ImageThemeMaterial::isActive(page.card));

  // Picking a colour preset ends the picture theme.
  settings.setColorPresetKey(QStringLiteral("rose"));
  EXPECT_FALSE(background.isDrawing());
  EXPECT_FALSE(ImageThemeMaterial::isActive(page.card));
}

TEST(ImageThemeBackground, WindowShapePicksPictureAndValues) {
  auto engine = quietEngine();
  engine->get<SettingsManager>().selectImageTheme(preset("cloud_water_jade"));
  ThemedPage page(*engine);
  ImageThemeBackground background(*engine, page.page, true, ImageThemeFit::fill);
  background.show();
  const QColor c = Qt::white;

  background.resize(500, 900);  // phone layout, portrait
  EXPECT_EQ(background.shownAsset(), preset("cloud_water_jade").portraitAsset);
  EXPECT_NEAR(background.scrimAlpha(), 0.5032, 1e-9);
  EXPECT_NEAR(ImageThemeMaterial::cardSurface(page.card, c).alphaF(), 0.74, 0.005);
  EXPECT_NEAR(ImageThemeMaterial::panelSurface(page.card, c).alphaF(), 0.58, 0.005);
  EXPECT_NEAR(page.card->scheme().surface.alphaF(), 0.64, 0.005);
  // The sidebar surface is the desktop's alone: opaque in the phone layout.
  EXPECT_EQ(ImageThemeMaterial::desktopSidebarSurface(page.card, c).alpha(), 255);

  background.resize(500, 400);  // phone layout, landscape
  EXPECT_EQ(background.shownAsset(), preset("cloud_water_jade").landscapeAsset);
  EXPECT_NEAR(background.scrimAlpha(), 0.5032, 1e-9);

  background.resize(1200, 800);
  const QColor tint = colorops::opaque(preset("cloud_water_jade").tintColor);
  const QColor sidebar = ImageThemeMaterial::desktopSidebarSurface(page.card, QColor(0x20, 0x40, 0x60, 100));
  EXPECT_EQ(sidebar, colorops::at(colorops::mix(QColor(0x20, 0x40, 0x60), tint, 0.20), 0.83));
  EXPECT_NEAR(ImageThemeMaterial::desktopSidebarSurface(page.card, c, 1.7).alphaF(), 1.0, 1e-9);
  EXPECT_EQ(ImageThemeMaterial::stickyWeekSurface(page.card, QColor(0, 0, 0, 40)),
            colorops::mix(tint, QColor(0, 0, 0), 0.16));
  EXPECT_EQ(ImageThemeMaterial::chromeSurface(page.card, QColor(10, 20, 30, 50)), QColor(10, 20, 30));
}

TEST(ImageThemeBackground, MissingPicturesFallBackToLandscapeThenTint) {
  auto engine = quietEngine();
  const auto& ocean = preset("deep_ocean_blue");
  engine->get<SettingsManager>().selectImageTheme(ocean);
  QTemporaryDir dir;
  ThemedPage page(*engine);
  ImageThemeBackground background(*engine, page.page);
  background.resize(500, 900);
  background.show();

  // Only the landscape picture exists: the portrait request shows it.
  QDir(dir.path()).mkpath(QFileInfo(ocean.landscapeAsset).path());
  ASSERT_TRUE(QFile::copy(QStringLiteral(":/") + ocean.landscapeAsset, dir.filePath(ocean.landscapeAsset)));
  background.setAssetRoot(dir.path());
  EXPECT_EQ(background.shownAsset(), ocean.landscapeAsset);

  // No picture at all: the tint fills the window, under its own scrim.
  QFile::remove(dir.filePath(ocean.landscapeAsset));
  background.setAssetRoot(dir.path());
  EXPECT_TRUE(background.shownAsset().isEmpty());
  const QImage shot = background.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(2, shot.height() - 3)), ocean.tintColor);
}

TEST(ImageThemeBackground, WindowsAboveThePictureAreNotInTheScope) {
  auto engine = quietEngine();
  engine->get<SettingsManager>().selectImageTheme(preset("sakura_letter"));
  ThemedPage page(*engine);
  ImageThemeBackground background(*engine, page.page);
  auto* dialog = new QDialog(page.page);
  auto* inDialog = new OvBoolControl(*engine, true, nullptr, dialog);
  EXPECT_TRUE(ImageThemeMaterial::isActive(page.card));
  EXPECT_FALSE(ImageThemeMaterial::isActive(inDialog));
  EXPECT_EQ(inDialog->scheme().surface.alpha(), 255);
}

TEST(ImageThemeBackground, Screenshots) {
  auto engine = quietEngine();
  auto& settings = engine->get<SettingsManager>();
  ThemedPage page(*engine);
  ImageThemeBackground background(*engine, page.page);
  background.show();
  for (const auto& [name, size] : {std::pair{"desktop", QSize(960, 600)}, std::pair{"phone", QSize(420, 760)}}) {
    background.resize(size);
    for (const AppImageThemePreset& p : appImageThemePresets()) {
      settings.selectImageTheme(p);
      const QPixmap shot = background.grab();
      ASSERT_FALSE(shot.isNull());
      saveScreenshot(shot, QStringLiteral("image_theme_%1_%2").arg(QLatin1String(name), p.key));
    }
  }
}

}  // namespace
