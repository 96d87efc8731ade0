// The settings dialog as the home page opens it: a fixed card that every section
// fills. "关联与导入" used to shrink the card to its content and move it.

#include "app/shell_test_support.h"
#include "app/theme/theme_provider.h"
#include "app/ui/shell_pages.h"
#include "accounts/calendar_account_manager.h"
#include "common/ui/common_dialog.h"
#include "remote_config/remote_config_manager.h"
#include "settings/settings_manager.h"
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

}  // namespace
