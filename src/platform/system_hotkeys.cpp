#include "platform/system_hotkeys.h"

#include "platform/x11_system_hotkeys.h"
#include "utils/log.h"

#include <QGuiApplication>

SystemHotkeys::Result NoSystemHotkeys::registerHotKey(const HotKey& hotKey, Handler) {
  if (!_logged) {
    _logged = true;
    logLine(QStringLiteral("[Hotkeys] 系统快捷键不可用（%1），%2 等快捷键不会生效").arg(_reason, hotKey.describe()));
  }
  return {};
}

std::unique_ptr<SystemHotkeys> SystemHotkeys::create() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("xcb")) {
    auto x11 = std::make_unique<X11SystemHotkeys>(qEnvironmentVariable("DISPLAY"));
    if (x11->isConnected()) return x11;
    return std::make_unique<NoSystemHotkeys>(QStringLiteral("无法连接 X 服务器"));
  }
  return std::make_unique<NoSystemHotkeys>(QStringLiteral("平台 ") + (platform.isEmpty() ? QStringLiteral("无") : platform));
}
