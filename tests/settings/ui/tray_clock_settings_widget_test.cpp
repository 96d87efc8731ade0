// The menu-bar clock's settings page: presets, the typed format's wait, the
// format applied on leaving, the colour left unset until one is picked, and
// the help. Screenshots light and dark, wide and narrow.
#include "app/theme/theme_provider.h"
#include "picker/ui/color_picker.h"
#include "settings/tray_clock_manager.h"
#include "settings/ui/tray_clock_settings_widget.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_segmented_control.h"

#include "../settings_fixture.h"

#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

namespace {

struct Page : SettingsFixture {
  Page() {
    settings().loadFromPrefs();
    engine.get<ThemeProvider>().setAnimationsEnabled(false);
  }
  TrayClockManager& clock() { return engine.get<TrayClockManager>(); }
  void grab(QWidget& w, const char* name) {
    saveScreenshot(w.grab(), QString::fromLatin1(name));
  }
};

TEST(TrayClockSettingsWidget, OpensOnTheMatchingPresetAndPresetsSetTheirStyle) {
  Page p;
  p.clock().titleFormat = TrayClockSettingsWidget::presets()[3].format;
  TrayClockSettingsWidget page(p.engine);
  EXPECT_EQ(page.selectedPreset(), 3);
  EXPECT_TRUE(page.formatField()->isReadOnly());
  EXPECT_EQ(page.formatField()->text(), TrayClockSettingsWidget::presets()[3].format);
  page.selectPreset(1);
  EXPECT_EQ(p.clock().titleFormat, TrayClockSettingsWidget::presets()[1].format);
  EXPECT_EQ(p.clock().fontSize, 12);
  EXPECT_EQ(p.clock().lineSpacing, -2);
  EXPECT_EQ(p.clock().alignment, QStringLiteral("center"));
  // Tapping the field returns to the custom format: the text it held.
  QTest::mouseClick(page.formatField(), Qt::LeftButton);
  EXPECT_FALSE(page.selectedPreset().has_value());
  EXPECT_EQ(p.clock().titleFormat, TrayClockSettingsWidget::presets()[3].format);
}

// The preset cards stood three in a row whatever the room, cutting their lines
// ("周二 12:25:3…"): they take as many columns as show every line whole, in
// 10 px semibold.
TEST(TrayClockSettingsWidget, PresetCardsShowTheirLinesWhole) {
  Page p;
  for (int width : {900, 560, 380, 260}) {
    TrayClockSettingsWidget page(p.engine);
    page.resize(width, 900);
    page.show();
    QTest::qWait(50);
    QSet<int> columns;
    for (int i = 0; i < TrayClockSettingsWidget::presets().size(); ++i) {
      auto* card = page.findChild<QWidget*>(QStringLiteral("tray_clock_preset_%1").arg(i + 1));
      ASSERT_NE(card, nullptr);
      columns.insert(card->x());
      const QFont f = card->font();
      EXPECT_EQ(f.pixelSize(), 10);
      EXPECT_EQ(f.weight(), QFont::DemiBold);
      const QFontMetricsF m(f);
      const QString text = TrayClockManager::formatPreview(TrayClockSettingsWidget::presets()[i].format,
                                                           TrayClockSettingsWidget::previewNow());
      for (const QString& line : text.split(u'\n'))
        EXPECT_LE(m.horizontalAdvance(line.trimmed()), card->width() - 16) << width << " " << line.toStdString();
    }
    if (width == 900) { EXPECT_EQ(columns.size(), 3); }
    if (width == 380) p.grab(page, "tray_clock_presets_380");
  }
}

TEST(TrayClockSettingsWidget, PresetPreviewsDrawTheSampleMoment) {
  EXPECT_EQ(TrayClockManager::formatPreview(TrayClockSettingsWidget::presets()[5].format,
                                            TrayClockSettingsWidget::previewNow()),
            QStringLiteral("2026/02/24 周二\n12:25:31 下午"));
  EXPECT_EQ(TrayClockManager::formatPreview(TrayClockSettingsWidget::presets()[4].format,
                                            TrayClockSettingsWidget::previewNow()),
            QStringLiteral("12:25 周二 多云(8~15°)\n2月24日 正月初八"));
}

TEST(TrayClockSettingsWidget, ATypedFormatAppliesAfterTheWaitOrOnLeaving) {
  Page p;
  auto page = std::make_unique<TrayClockSettingsWidget>(p.engine);
  page->show();
  QTest::keyClicks(page->formatField(), "HH:mm");
  page->formatField()->selectAll();
  QTest::keyClicks(page->formatField(), "H:mm:ss");
  EXPECT_EQ(p.clock().titleFormat, TrayClockManager::defaultTitleFormat);  // not yet
  ASSERT_TRUE(waitUntil([&] { return p.clock().titleFormat == QStringLiteral("H:mm:ss"); }, 5000));
  // Typed just before leaving: applied when the page goes.
  QTest::keyClicks(page->formatField(), " tt");
  page.reset();
  EXPECT_EQ(p.clock().titleFormat, QStringLiteral("H:mm:ss tt"));
}

TEST(TrayClockSettingsWidget, NoColourStaysNoColourUntilOneIsPicked) {
  Page p;
  ASSERT_FALSE(p.clock().color);
  TrayClockSettingsWidget page(p.engine);
  // Was: any change stored white.
  page.show();
  page.weightPicker()->setFocus();
  QTest::keyClick(page.weightPicker(), Qt::Key_Return);
  ASSERT_NE(page.weightPicker()->openMenu(), nullptr);
  page.weightPicker()->openMenu()->choose(page.weightPicker()->openMenu()->entryIndexOf(QStringLiteral("bold")));
  EXPECT_EQ(p.clock().fontWeight, QStringLiteral("bold"));
  EXPECT_EQ(page.weightPicker()->label(), QStringLiteral("粗"));
  EXPECT_FALSE(p.clock().color);
  page.colorRow()->tapDot(1);
  ASSERT_TRUE(p.clock().color);
  EXPECT_EQ(QColor::fromRgba(*p.clock().color), page.colorRow()->colors()[1]);
}

TEST(TrayClockSettingsWidget, SliderDragAppliesOnRelease) {
  Page p;
  TrayClockSettingsWidget page(p.engine);
  QSlider* size = page.fontSizeSlider();
  size->setSliderDown(true);
  size->setValue(14);  // 13.0 pt
  EXPECT_EQ(p.clock().fontSize, 11);
  size->setSliderDown(false);
  EXPECT_EQ(p.clock().fontSize, 13);
}

TEST(TrayClockSettingsWidget, IconOnlyHidesTheTitleSections) {
  Page p;
  TrayClockSettingsWidget page(p.engine);
  page.show();
  EXPECT_TRUE(page.formatSections()->isVisible());
  EXPECT_FALSE(page.iconStyleCard()->isVisible());
  page.alignmentButton("right")->click();
  QTest::mouseClick(page.iconOnlySwitch(), Qt::LeftButton);
  EXPECT_TRUE(p.clock().showIconOnly);
  EXPECT_FALSE(page.formatSections()->isVisible());
  EXPECT_TRUE(page.iconStyleCard()->isVisible());
  // Its two segments: the app's grid and the calendar, each with its tip.
  auto* modes = page.iconStyleCard()->findChild<OvSegmentedControl*>();
  ASSERT_NE(modes, nullptr);
  ASSERT_EQ(modes->options().size(), 2);
  EXPECT_EQ(modes->options()[0].icon, OvIconSource(QStringLiteral("apps_outlined")));
  EXPECT_EQ(modes->options()[0].tooltip, QStringLiteral("固定显示应用 logo"));
  EXPECT_EQ(modes->options()[1].icon, OvIconSource(QStringLiteral("calendar_today")));
  EXPECT_EQ(modes->options()[1].tooltip, QStringLiteral("动态显示今天的日期数字"));
  p.grab(page, "tray_clock_icon_only");
  QTest::mouseClick(page.iconOnlySwitch(), Qt::LeftButton);
  EXPECT_TRUE(page.formatSections()->isVisible());
  EXPECT_EQ(p.clock().alignment, QStringLiteral("right"));
}

TEST(TrayClockSettingsWidget, HelpListsTheTokensAndMmmAsTheMonthNumber) {
  Page p;
  TrayClockSettingsWidget page(p.engine);
  page.resize(900, 760);
  page.show();
  page.showFormatHelp();
  ASSERT_NE(page.helpDialog(), nullptr);
  QStringList texts;
  for (QLabel* l : page.helpDialog()->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("月份缩写，如 二月")));
  EXPECT_TRUE(texts.contains(QStringLiteral("daysUntil(MM-dd)")));
  EXPECT_FALSE(texts.contains(QStringLiteral("NZ")));
  ASSERT_TRUE(waitUntil([&] { return page.helpDialog()->isVisible(); }));
  p.grab(*page.helpDialog(), "tray_clock_help");
}

// The page's own controls take the app's look, light and dark: the format field and the
// weight drop-down as the app's fields, a visible restore button in the field, the help
// as an icon button, sliders 120 × 32, and icon buttons for the three alignments.
TEST(TrayClockSettingsWidget, ItsControlsTakeTheAppsLook) {
  for (int mode : {1, 2}) {
    Page p;
    p.engine.get<ThemeProvider>().setChoice(mode, QStringLiteral("default"));
    TrayClockSettingsWidget page(p.engine);
    page.resize(700, 900);
    page.show();
    QLineEdit* field = page.formatField();
    EXPECT_FALSE(field->styleSheet().isEmpty()) << mode;
    QAction* restore = nullptr;
    for (QAction* a : field->actions())
      if (a->toolTip() == QStringLiteral("切换为自定义并恢复默认格式")) restore = a;
    ASSERT_NE(restore, nullptr);
    EXPECT_FALSE(restore->icon().isNull());
    auto* help = page.findChild<OvAppBarActionButton*>(QStringLiteral("tray_clock_help"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->accessibleName(), QStringLiteral("格式代码说明"));
    EXPECT_EQ(page.fontSizeSlider()->size(), QSize(120, 32));
    EXPECT_TRUE(page.fontSizeSlider()->styleSheet().contains(p.engine.get<ThemeProvider>().scheme().primary.name()));
    EXPECT_NE(page.weightPicker(), nullptr);
    for (const char* a : {"left", "center", "right"}) {
      QAbstractButton* b = page.alignmentButton(QString::fromLatin1(a));
      ASSERT_NE(b, nullptr);
      EXPECT_TRUE(b->text().isEmpty()) << a;
      EXPECT_FALSE(b->icon().isNull()) << a;
      EXPECT_FALSE(b->accessibleName().isEmpty()) << a;
    }
    // The restore button returns to the default format.
    restore->trigger();
    EXPECT_EQ(field->text(), TrayClockManager::defaultTitleFormat);
  }
}

class TrayClockSettingsScreens : public ::testing::TestWithParam<bool> {};

TEST_P(TrayClockSettingsScreens, LightAndDarkWideAndNarrow) {
  Page p;
  p.engine.get<ThemeProvider>().setChoice(GetParam() ? 2 : 1, QStringLiteral("default"));
  const char* theme = GetParam() ? "dark" : "light";
  // On the settings card's surface, as the settings page shows it.
  QWidget card;
  QPalette palette = card.palette();
  palette.setColor(QPalette::Window, p.engine.get<ThemeProvider>().scheme().surface);
  card.setPalette(palette);
  card.setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(&card);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TrayClockSettingsWidget(p.engine));
  for (int width : {1280 - 200, 900 - 200}) {
    card.resize(width, 800);
    card.show();
    QTest::qWait(50);
    p.grab(card, QStringLiteral("tray_clock_settings_%1_%2").arg(theme).arg(width + 200).toLatin1().constData());
  }
}

INSTANTIATE_TEST_SUITE_P(Themes, TrayClockSettingsScreens, ::testing::Bool());

}  // namespace
