#include "wiring/settings_install.h"

#include "app/shell_screens.h"
#include "engine/engine.h"
#include "settings/ui/settings_page.h"

void installSettings(Engine& engine) {
  engine.get<ShellScreens>().settingsPage = [&engine](int initialIndex) -> QWidget* {
    return new SettingsPage(engine, initialIndex);
  };
}
