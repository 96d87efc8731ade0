// The settings dialog as the home page opens it: a fixed card that every section
// fills. "关联与导入" used to shrink the card to its content and move it.

#include "app/shell_test_support.h"
#include "app/theme/theme_provider.h"
#include "app/ui/shell_pages.h"
#include "accounts/calendar_account_manager.h"
#include "common/ui/common_dialog.h"
#include "common/ui/styled_tab_bar.h"
#include "remote_config/remote_config_manager.h"
#include "settings/settings_manager.h"
#include "settings/ui/about_page.h"
#include "settings/ui/integration_import_page.h"
#include "settings/ui/settings_page.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "wiring/calendar_accounts_install.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsDialog, EverySectionKeepsTheDialogsSizeAndPlace) {
  for (bool dark : {false, true}) {
    ShellFixture f;
    f.engine.get<SettingsManager>().loadFromPrefs();
    installCalendarAccountPorts(f.engine);
    f.engine.get<CalendarAccountManager>().setAccounts(CalendarAccountManager::builtInAccounts());
    f.engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    QWidget window;
    window.resize(1280, 800);
    window.show();
    auto* page = new SettingsPage(f.engine, 0);
    auto* host = new DialogNavHost(f.engine, page, 640, 560);
    auto* dialog = new OvModalDialog(f.engine, &window, host, {});
    dialog->setCardBounds(QMargins(16, 16, 16, 16), QSize(640, 560));
    dialog->open();
    drainEvents(80);
    const QRect placed = host->geometry();
    ASSERT_EQ(placed.size(), QSize(640, 560));
    const QStringList names = SettingsPage::sectionNames(f.engine.get<RemoteConfigManager>().aiEnabled());
    for (int i = 0; i < names.size(); ++i) {
      page->setCurrentIndex(i);
      drainEvents(80);
      EXPECT_EQ(host->geometry(), placed) << names[i].toStdString();
      static const QHash<QString, QString> shots{{QStringLiteral("关联与导入"), QStringLiteral("integration")},
                                                 {QStringLiteral("菜单栏时钟"), QStringLiteral("tray_clock")},
                                                 {QStringLiteral("关于软件"), QStringLiteral("about")}};
      if (shots.contains(names[i]))
        saveScreenshot(dialog->grab(), QStringLiteral("settings_dialog_%1_%2").arg(shots[names[i]], dark ? "dark" : "light"));
    }
    dialog->closeWith(std::nullopt);
    drainEvents(50);
  }
}

// In the dialog's pane, narrower than a phone's width, the sections are still the
// desktop ones: the ICS default-handler row shows and the store-rating row does not.
TEST(SettingsDialog, ThePaneNarrowerThanAPhoneStillShowsTheDesktopSections) {
  for (QSize size : {QSize(1280, 800), QSize(900, 620)}) {
    ShellFixture f;
    f.engine.get<SettingsManager>().loadFromPrefs();
    installCalendarAccountPorts(f.engine);
    f.engine.get<CalendarAccountManager>().setAccounts(CalendarAccountManager::builtInAccounts());
    QWidget window;
    window.resize(size);
    window.show();
    auto* page = new SettingsPage(f.engine, 0);
    auto* host = new DialogNavHost(f.engine, page, 640, 560);
    auto* dialog = new OvModalDialog(f.engine, &window, host, {});
    dialog->setCardBounds(QMargins(16, 16, 16, 16), QSize(640, 560));
    dialog->open();
    drainEvents(80);
    const QStringList names = SettingsPage::sectionNames(f.engine.get<RemoteConfigManager>().aiEnabled());
    page->setCurrentIndex(int(names.indexOf(QStringLiteral("关联与导入"))));
    drainEvents(80);
    auto* integration = page->findChild<IntegrationImportPage*>();
    ASSERT_NE(integration, nullptr);
    EXPECT_LT(integration->width(), 640);
    integration->tabController()->setIndex(int(integration->tabs().indexOf(QStringLiteral("文件导入"))));
    drainEvents(80);
    EXPECT_NE(integration->findChild<QWidget*>(QStringLiteral("ics_default_button")), nullptr) << size.width();
    page->setCurrentIndex(int(names.indexOf(QStringLiteral("关于软件"))));
    drainEvents(80);
    auto* about = page->findChild<AboutPage*>();
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->rowTitles().contains(QStringLiteral("好评鼓励"))) << size.width();
    dialog->closeWith(std::nullopt);
    drainEvents(50);
  }
}

}  // namespace
