#include "analytics/platform_values.h"

#include "time/time_zone_database.h"

#include <QFile>
#include <QLocale>
#include <QSysInfo>

namespace {

QString platformValuesReadDmi(const QString& folder, const char* name) {
  QFile file(folder + QLatin1Char('/') + QLatin1String(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.read(256)).trimmed();
}

}  // namespace

namespace platform_values {

DeviceSnapshot collectDeviceSnapshot(QSize screenPixels, qint64 nowMicros, const QString& dmiFolder) {
  DeviceSnapshot s;
  s.osName = QString::fromLatin1(osName);
  s.osVersion = QSysInfo::productVersion();
  if (s.osVersion.isEmpty() || s.osVersion == QLatin1String("unknown")) s.osVersion = QSysInfo::kernelVersion();
  s.deviceModel = platformValuesReadDmi(dmiFolder, "product_name");
  s.deviceBrand = platformValuesReadDmi(dmiFolder, "sys_vendor");
  s.cpuArch = QSysInfo::currentCpuArchitecture();
  if (screenPixels.isValid() && !screenPixels.isEmpty())
    s.screenSize = QStringLiteral("%1x%2").arg(screenPixels.width()).arg(screenPixels.height());
  s.locale = QLocale::system().name();
  s.timeZone = TimeZoneDatabase::deviceZone().zoneAtMicros(nowMicros).abbreviation;
  return s;
}

QString installMethod(const QString& programPath) {
  return programPath.startsWith(QLatin1String("/usr/")) ? QStringLiteral("deb") : QStringLiteral("source");
}

}  // namespace platform_values
