// The widget settings against the real widget pipeline and the recording host:
// each change reloads the widgets it concerns, and only those.
#include "settings/ui/home_widget_settings_widget.h"

#include "app/theme/theme_provider.h"
#include "home_widgets/widget_test_support.h"
#include "settings/settings_manager.h"

#include <gtest/gtest.h>

namespace {

TEST(HomeWidgetSettingsPipeline, SevenDaysReloadOnlyTheUpcomingWidgets) {
  WidgetFixture f;
  f.engine.get<ThemeProvider>().setAnimationsEnabled(false);
  ASSERT_TRUE(f.settle());
  f.host.clear();
  HomeWidgetSettingsWidget page(f.engine, false);
  page.chooseUpcomingDays(QStringLiteral("7"));
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.engine.get<SettingsManager>().get(Setting::upcomingWidgetDays), 7);
  const QStringList upcoming = HomeWidgetSettingsWidget::upcomingKinds().values();
  EXPECT_EQ(f.host.refreshes, refreshNamesOf(upcoming)) << f.host.refreshes.join(u',').toStdString();
}

}  // namespace
