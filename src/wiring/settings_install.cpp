#include "wiring/settings_install.h"

#include "app/shell_screens.h"
#include "engine/engine.h"
#include "settings/ui/settings_page.h"

void installSettings(Engine& engine) {
  engine.get<ShellScreens>().settingsPage = [&engine](int initialIndex) -> QWidget* {
    auto* page = new SettingsPage(engine, initialIndex);
    // Read when the settings open: the account screens may be installed after this.
    const auto& screens = engine.get<ShellScreens>();
    page->setAccountHooks({screens.signIn, screens.accountPage});
    return page;
  };
}
