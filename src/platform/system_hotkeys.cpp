#include "platform/system_hotkeys.h"

#include "platform/x11_system_hotkeys.h"
#include "utils/log.h"

#include <QGuiApplication>
#include <QProcessEnvironment>

SystemHotkeys::Result NoSystemHotkeys::registerHotKey(const HotKey& hotKey, Handler) {
  if (!_logged) {
    _logged = true;
    logLine(QStringLiteral("[Hotkeys] 系统快捷键不可用（%1），%2 等快捷键不会生效").arg(_reason, hotKey.describe()));
  }
  return {false, _reason};
}

QString SystemHotkeys::unavailableReasonFor(const QString& platformName, const QProcessEnvironment& env) {
  const bool wayland = platformName.startsWith(QLatin1String("wayland")) ||
                       !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
                       env.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
  if (wayland) return QStringLiteral("Wayland 桌面不向普通程序提供全局快捷键");
  if (platformName == QLatin1String("xcb")) return {};
  return QStringLiteral("平台 ") + (platformName.isEmpty() ? QStringLiteral("无") : platformName);
}

std::unique_ptr<SystemHotkeys> SystemHotkeys::create() {
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString reason = unavailableReasonFor(QGuiApplication::platformName(), env);
  if (!reason.isEmpty()) return std::make_unique<NoSystemHotkeys>(reason);
  auto x11 = std::make_unique<X11SystemHotkeys>(env.value(QStringLiteral("DISPLAY")));
  if (x11->isConnected()) return x11;
  return std::make_unique<NoSystemHotkeys>(QStringLiteral("无法连接 X 服务器"));
}
