#include "settings/popup_apply_settings.h"

#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "settings/settings_manager.h"
#include "engine/call_result.h"
#include "utils/log.h"

#include <QPointer>

void notifyPopupApplySettings(Engine& engine, std::function<void()> done, bool forTheme) {
  QPointer<SettingsManager> settings(&engine.get<SettingsManager>());
  settings->saveToPrefs([&engine, settings, done = std::move(done), forTheme]() mutable {
    WindowMessenger* messenger = settings ? engine.messenger() : nullptr;
    const QStringList popups =
        messenger ? messenger->windowIdsOfKind(QStringLiteral("almanac_popup")) : QStringList();
    if (popups.isEmpty()) {
      if (done) done();
      return;
    }
    messenger->send(engine, popups.first(), QStringLiteral("applySettings"), Json::object(),
                    [done = std::move(done), forTheme](const CallResult& result) {
                      if (!result.ok() && forTheme) logLine(QStringLiteral("notifyPopupTheme error: ") + result.error);
                      else if (!result.ok()) logLine(QStringLiteral("notifyPopupApplySettings error: ") + result.error);
                      if (done) done();
                    });
  });
}
