#pragma once

#include <QString>

// A time of day without date or zone, as the time picker hands it back.
struct TimeInfo {
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59

  // "HH:mm", both padded with "0".
  [[nodiscard]] QString toString() const {
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
  }
  bool operator==(const TimeInfo&) const = default;
};
