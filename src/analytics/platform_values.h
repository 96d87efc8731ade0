#pragma once

#include <QSize>
#include <QString>

// What this client says about itself on the telemetry, configuration and update
// wires: the Linux values in one place. The numeric platform codes stay those
// the services know until Linux codes are assigned.
namespace platform_values {

inline constexpr const char* appId = "tavuri";
inline constexpr const char* channel = "morvane";
inline constexpr int telemetryPlatformCode = 1;
inline constexpr const char* updatePlatformCode = "4";
inline constexpr const char* osName = "linux";
// The configuration query's platform and the banner seed's suffix.
inline constexpr const char* configPlatform = "linux";
inline constexpr const char* telemetrySource = "desktop_linux";
inline constexpr const char* telemetrySchema = "client_event_v1";

// The device as the telemetry describes it; empty texts when unreadable.
struct DeviceSnapshot {
  int platformCode = telemetryPlatformCode;
  QString osName;
  QString osVersion;
  QString deviceModel;
  QString deviceBrand;
  QString cpuArch;
  QString screenSize;  // "<width>x<height>" in physical pixels
  QString locale;
  QString timeZone;  // the local zone's abbreviation now
};

// Reads the snapshot: the system's version and CPU, model and brand from the
// firmware's DMI entries under /sys (`dmiFolder`), the locale, the zone's
// abbreviation at `nowMicros`, and `screenPixels` when not empty.
[[nodiscard]] DeviceSnapshot collectDeviceSnapshot(QSize screenPixels, qint64 nowMicros,
                                                   const QString& dmiFolder = QStringLiteral("/sys/class/dmi/id"));
// "deb" for a program installed under /usr, else "source".
[[nodiscard]] QString installMethod(const QString& programPath);

}  // namespace platform_values
