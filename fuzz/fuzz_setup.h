#pragma once
// Set-up shared by the fuzz targets: the zone database and the device zone
// load once per process, before the first input, so each input costs only
// its own reading.
#include "time/time_zone_database.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

inline void loadZonesOnce() {
  (void)TimeZoneDatabase::instance();
  (void)TimeZoneDatabase::deviceZone();
}

inline QByteArray fuzzBytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}
