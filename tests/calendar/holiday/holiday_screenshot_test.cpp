#include "app/theme/theme_provider.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/holiday/ui/holiday_edit_page.h"
#include "calendar/holiday/ui/holiday_manage_page.h"
#include "common/ui/common_dialog.h"
#include "common/ui/styled_tab_bar.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "support/screenshots.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class HolidayScreenshot : public ::testing::TestWithParam<bool> {};

TEST_P(HolidayScreenshot, PageAndEditor) {
  const bool dark = GetParam();
  const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
  QTemporaryDir dir;
  Engine::Options o;
  o.dataDir = dir.path();
  o.clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch() * 1000);
  Engine engine(o);
  engine.get<ThemeProvider>().setAnimationsEnabled(false);
  engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
  ASSERT_TRUE(engine.get<HolidayManager>().init());

  QWidget window;
  window.resize(720, 640);
  auto* page = new HolidayManagePage(engine, true, &window);
  page->resize(window.size());
  window.show();
  drainEvents(50);
  // The page's own file is checked below, so it is written whatever ORUVELIA_SCREENSHOTS says.
  const QString pagePath = saveScreenshot(window.grab(), QStringLiteral("holiday_page_") + suffix, ScreenshotFile::always);
  page->tabController()->setIndex(2);
  drainEvents();
  saveScreenshot(window.grab(), QStringLiteral("holiday_page_variation_") + suffix);
  page->setSearching(true);
  page->searchField()->setText(QStringLiteral("没有"));
  drainEvents();
  saveScreenshot(window.grab(), QStringLiteral("holiday_page_empty_") + suffix);
  page->setSearching(false);
  page->tabController()->setIndex(0);

  const auto all = engine.get<HolidayManager>().getAll();
  page->editHoliday(all.front());
  drainEvents(50);
  ASSERT_NE(page->openDialog(), nullptr);
  saveScreenshot(page->openDialog()->grab(), QStringLiteral("holiday_editor_") + suffix);
  auto* editor = page->openDialog()->findChild<HolidayEditPage*>();
  editor->nameField()->clear();
  editor->saveHoliday();  // shows the name message
  drainEvents();
  saveScreenshot(page->openDialog()->grab(), QStringLiteral("holiday_editor_error_") + suffix);
  page->openDialog()->reject();
  drainEvents();
  page->addHoliday();
  editor = page->openDialog()->findChild<HolidayEditPage*>();
  editor->setSelectedType(HolidayType::variation);
  drainEvents();
  saveScreenshot(page->openDialog()->grab(), QStringLiteral("holiday_editor_variation_") + suffix);
  page->openDialog()->reject();
  drainEvents();

  // Half-way through a change of theme: the whole page blends, nothing is left behind.
  auto& themes = engine.get<ThemeProvider>();
  themes.setAnimationsEnabled(true);
  themes.setChoice(dark ? 1 : 2, QStringLiteral("amber"));
  ASSERT_TRUE(themes.isChangingTheme());
  QTest::qWait(100);
  saveScreenshot(window.grab(), QStringLiteral("holiday_page_theme_change_from_") + suffix);
  EXPECT_TRUE(waitUntil([&] { return !themes.isChangingTheme(); }));
  EXPECT_GT(QFileInfo(pagePath).size(), 10000);
}

INSTANTIATE_TEST_SUITE_P(Themes, HolidayScreenshot, ::testing::Values(false, true));

}  // namespace
