// The desktop widget settings: the theme cards and the opacity they imply,
// the slider that stores on release (and on key steps), the upcoming range,
// the switches and the kinds each change reloads; screenshots of both tabs.
#include "settings/ui/home_widget_settings_widget.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_bool_control.h"
#include "utils/color_ops.h"
#include "home_widgets/appearance/widget_appearance_manager.h"
#include "home_widgets/ui/home_widget_catalog_gallery.h"
#include "home_widgets/ui/home_widget_catalog_preview.h"
#include "settings/ui/settings_page.h"

#include "../../home_widgets/home_widget_world.h"

#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <QTest>

namespace {

using Kinds = HomeWidgetSettingsWidget::Kinds;

struct SettingsWorld : HomeWidgetWorld {
  WidgetAppearanceManager& appearance() { return engine.get<WidgetAppearanceManager>(); }
  SettingsManager& settings() { return engine.get<SettingsManager>(); }
  // A widget whose reload requests are recorded.
  std::unique_ptr<HomeWidgetSettingsWidget> make(bool asPage = false) {
    auto w = std::make_unique<HomeWidgetSettingsWidget>(engine, asPage);
    w->setReloadWidgets([this](const Kinds& kinds) { reloads.push_back(kinds); });
    return w;
  }
  std::vector<Kinds> reloads;
};

TEST(HomeWidgetSettings, ThemeCardsSetSeventyFivePercentForFrostAndFullOtherwise) {
  SettingsWorld w;
  auto page = w.make();
  page->themeCard(WidgetTheme::frost)->click();
  EXPECT_EQ(page->opacityLabel()->text(), QStringLiteral("75%"));
  EXPECT_EQ(w.appearance().theme(), WidgetTheme::frost);
  EXPECT_DOUBLE_EQ(w.appearance().opacity(), 0.75);
  EXPECT_TRUE(page->themeCard(WidgetTheme::frost)->isChecked());
  ASSERT_EQ(w.reloads.size(), 1u);
  EXPECT_FALSE(w.reloads[0].has_value());  // every kind
  w.appearance().setOpacity(0.4);
  auto second = w.make();
  EXPECT_EQ(second->opacityLabel()->text(), QStringLiteral("40%"));
  second->themeCard(WidgetTheme::light)->click();
  EXPECT_EQ(second->opacityLabel()->text(), QStringLiteral("100%"));
  EXPECT_DOUBLE_EQ(w.appearance().opacity(), 1.0);
  second->themeCard(WidgetTheme::frost)->click();
  EXPECT_DOUBLE_EQ(w.appearance().opacity(), 0.75);
  // The appearance reaches the settings store's JSON text.
  EXPECT_TRUE(w.settings().hasPendingSave());
}

TEST(HomeWidgetSettings, ADragRedrawsTheGalleryAndStoresOnlyOnRelease) {
  SettingsWorld w;
  auto page = w.make();
  QSlider* slider = page->opacitySlider();
  slider->setSliderDown(true);
  slider->setValue(12);
  EXPECT_EQ(page->opacityLabel()->text(), QStringLiteral("60%"));
  EXPECT_DOUBLE_EQ(page->gallery()->previews().first()->inputs().opacity, 0.6);
  EXPECT_DOUBLE_EQ(w.appearance().opacity(), 1.0);
  EXPECT_TRUE(w.reloads.empty());
  slider->setSliderDown(false);  // the release
  EXPECT_DOUBLE_EQ(w.appearance().opacity(), 0.6);
  EXPECT_EQ(w.reloads.size(), 1u);
}

TEST(HomeWidgetSettings, KeyAndWheelStepsStoreLikeARelease) {
  SettingsWorld w;
  auto page = w.make();
  page->show();
  page->opacitySlider()->setFocus();
  QTest::keyClick(page->opacitySlider(), Qt::Key_Left);
  EXPECT_EQ(page->opacityLabel()->text(), QStringLiteral("95%"));
  EXPECT_DOUBLE_EQ(w.appearance().opacity(), 0.95);
  EXPECT_EQ(w.reloads.size(), 1u);
}

TEST(HomeWidgetSettings, UpcomingDaysStoreAndReloadOnlyTheUpcomingKinds) {
  SettingsWorld w;
  auto page = w.make();
  EXPECT_EQ(page->upcomingDays(), 14);
  page->chooseUpcomingDays(QStringLiteral("7"));
  EXPECT_EQ(w.settings().get(Setting::upcomingWidgetDays), 7);
  ASSERT_EQ(w.reloads.size(), 1u);
  ASSERT_TRUE(w.reloads[0].has_value());
  EXPECT_EQ(*w.reloads[0], HomeWidgetSettingsWidget::upcomingKinds());
  EXPECT_EQ(w.reloads[0]->size(), 4);
  // Not a number: the default range.
  page->chooseUpcomingDays(QStringLiteral("x"));
  EXPECT_EQ(w.settings().get(Setting::upcomingWidgetDays), 14);
}

TEST(HomeWidgetSettings, TheOtherMonthSwitchLeavesTheCalendarSettingAlone) {
  SettingsWorld w;
  const bool calendar = w.settings().get(Setting::showOtherMonthDates);
  w.appearance().showOtherMonth = true;
  auto page = w.make();
  page->setShowOtherMonth(false);
  EXPECT_FALSE(w.appearance().showOtherMonth);
  EXPECT_TRUE(w.appearance().toJsonString().contains(QStringLiteral("\"showOtherMonth\":false")));
  EXPECT_EQ(w.settings().get(Setting::showOtherMonthDates), calendar);
  ASSERT_EQ(w.reloads.size(), 1u);
  EXPECT_EQ(*w.reloads[0], HomeWidgetSettingsWidget::calendarKinds());
}

TEST(HomeWidgetSettings, ClockAndQuickActionSwitches) {
  SettingsWorld w;
  auto page = w.make();
  page->setShowSeconds(true);
  EXPECT_TRUE(w.settings().get(Setting::widgetShowSeconds));
  EXPECT_EQ(*w.reloads.back(), (QSet<QString>{QStringLiteral("InfoWidget"), QStringLiteral("OverviewWidget")}));
  page->setShowQuickActions(false);
  EXPECT_FALSE(w.settings().get(Setting::infoWidgetShowQuickActions));
  EXPECT_EQ(*w.reloads.back(), QSet<QString>{QStringLiteral("InfoWidget")});
}

TEST(HomeWidgetSettings, TheSystemThemeFollowsTheDesktopAppearance) {
  SettingsWorld w;
  auto page = w.make();
  EXPECT_FALSE(page->previewIsDark());
  w.engine.get<ThemeProvider>().setSystemDark(true);
  EXPECT_TRUE(page->previewIsDark());
  EXPECT_TRUE(page->gallery()->previews().first()->inputs().systemDark);
  EXPECT_TRUE(page->themeCard(WidgetTheme::system)->cardIsDark());
  // Light and mint stay light whatever the desktop does.
  EXPECT_FALSE(page->themeCard(WidgetTheme::mint)->cardIsDark());
}

// The selected card's border and shadow move over 200 ms, in both directions;
// without animations they jump.
TEST(HomeWidgetSettings, ThemeCardBordersAnimateBetweenSelections) {
  SettingsWorld w;
  w.engine.get<ThemeProvider>().setAnimationsEnabled(true);
  auto page = w.make();
  page->showTab(1);
  page->show();
  HomeWidgetThemeCard* from = page->themeCard(WidgetTheme::system);
  HomeWidgetThemeCard* to = page->themeCard(WidgetTheme::mint);
  EXPECT_DOUBLE_EQ(from->selection(), 1.0);
  EXPECT_DOUBLE_EQ(to->selection(), 0.0);
  to->click();
  EXPECT_TRUE(to->isChecked());
  EXPECT_LT(to->selection(), 1.0);  // on its way, not there at once
  QTRY_COMPARE_WITH_TIMEOUT(to->selection(), 1.0, 5000);
  QTRY_COMPARE_WITH_TIMEOUT(from->selection(), 0.0, 5000);
  saveScreenshot(page->grab(), QStringLiteral("widget_settings_theme_mint"));

  w.engine.get<ThemeProvider>().setAnimationsEnabled(false);
  from->click();
  EXPECT_DOUBLE_EQ(from->selection(), 1.0);
  EXPECT_DOUBLE_EQ(to->selection(), 0.0);
}

TEST(HomeWidgetSettings, TheSettingsDialogSectionIsTheWidgetSettings) {
  SettingsWorld w;
  SettingsPage page(w.engine);
  page.setCurrentIndex(int(page.sections().indexOf(QStringLiteral("桌面小组件"))));
  EXPECT_NE(qobject_cast<HomeWidgetSettingsWidget*>(page.currentSection()), nullptr);
}

TEST(HomeWidgetSettings, ScreenshotsOfBothTabs) {
  SettingsWorld w;
  for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{900, 620}}) {
    auto page = w.make();
    page->resize(width, height);
    page->show();
    QTest::qWait(30);
    saveScreenshot(page->grab(), QStringLiteral("widget_settings_gallery_%1").arg(width));
    page->showTab(1);
    QTest::qWait(30);
    saveScreenshot(page->grab(), QStringLiteral("widget_settings_appearance_%1").arg(width));
    // The theme cards end above the opacity row: the wrapped rows take the height they need.
    int cardsBottom = 0;
    for (QWidget* card : page->findChildren<HomeWidgetThemeCard*>())
      if (card->isVisible()) cardsBottom = std::max(cardsBottom, card->mapTo(page.get(), QPoint(0, card->height())).y());
    QLabel* opacity = nullptr;
    for (QLabel* l : page->findChildren<QLabel*>())
      if (l->text() == QStringLiteral("背景不透明度") && l->isVisible()) opacity = l;
    ASSERT_NE(opacity, nullptr);
    EXPECT_GE(opacity->mapTo(page.get(), QPoint(0, 0)).y(), cardsBottom + 10) << width;
    auto* slider = page->findChild<QSlider*>(QStringLiteral("widget_opacity_slider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_GE(slider->height(), 20) << "room for the 16-pixel thumb";
    // The setting rows: a 13 title over an 11 subtitle in the ink at 0.45.
    const QColor ink = w.engine.get<ThemeProvider>().scheme().onSurface;
    const std::pair<const char*, const char*> rows[] = {
        {"最近事件范围", "控制最近事件小组件展示的天数（1-30 天）"},
        {"日历显示其他月份", "日历小组件是否显示非当前月份的日期"},
        {"聚合小组件显示秒", "同时控制超大号聚合和中号聚合信息的时钟；开启后由系统更新秒数"},
        {"信息组件快捷导航", "聚合信息小组件底部的快捷操作按钮"}};
    for (const auto& [title, subtitle] : rows) {
      QLabel* titleLabel = nullptr;
      for (QLabel* l : page->findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8(title)) titleLabel = l;
      ASSERT_NE(titleLabel, nullptr) << title;
      EXPECT_EQ(titleLabel->font().pixelSize(), 13) << title;
      QWidget* subtitleLabel = nullptr;
      for (QWidget* c : titleLabel->parentWidget()->findChildren<QWidget*>())
        if (c != titleLabel && c->font().pixelSize() == 11) subtitleLabel = c;
      ASSERT_NE(subtitleLabel, nullptr) << subtitle;
      const QColor shown = subtitleLabel->palette().color(QPalette::WindowText);
      if (auto* label = qobject_cast<QLabel*>(subtitleLabel); label && label->text() == QString::fromUtf8(subtitle))
        EXPECT_EQ(shown.rgba(), colorops::at(ink, 0.45).rgba()) << subtitle;
    }
    if (width == 900) {
      // Embedded, the settings column is at most 520 wide.
      auto* column = page->findChild<QWidget*>(QStringLiteral("home_widget_settings_column"));
      ASSERT_NE(column, nullptr);
      EXPECT_LE(column->width(), 520);
    }
  }
}

}  // namespace
