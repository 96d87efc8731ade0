#include "sharing/calendar_mini_program_launcher.h"

#include <QUrl>

QString CalendarMiniProgramLauncher::shareLandingPath(const QString& shareToken) {
  return QStringLiteral("pages/share/landing/index?token=") + QString::fromLatin1(QUrl::toPercentEncoding(shareToken)) +
         QStringLiteral("&from=app");
}

CalendarMiniProgramLaunchResult CalendarMiniProgramLauncher::openShare(const QString& shareToken) {
  if (shareToken.trimmed().isEmpty()) return {false, QStringLiteral("分享入口无效")};
  (void)shareLandingPath(shareToken.trimmed());  // nothing here can open it
  return {false, QStringLiteral("当前设备请使用小程序码扫码查看")};
}
