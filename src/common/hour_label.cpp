#include "common/hour_label.h"

namespace {
bool validHour(int hour) { return hour >= 0 && hour <= 23; }
}  // namespace

std::optional<QString> chineseTimePeriod(int hour) {
  if (!validHour(hour)) return std::nullopt;
  if (hour <= 5) return QStringLiteral("凌晨");
  if (hour <= 11) return QStringLiteral("上午");
  if (hour == 12) return QStringLiteral("中午");
  if (hour <= 17) return QStringLiteral("下午");
  return QStringLiteral("晚上");
}

std::optional<int> chineseClockHour(int hour) {
  if (!validHour(hour)) return std::nullopt;
  return hour % 12 == 0 ? 12 : hour % 12;
}

std::optional<QString> formatChineseHourLabel(int hour) {
  if (!validHour(hour)) return std::nullopt;
  return *chineseTimePeriod(hour) + QString::number(*chineseClockHour(hour)) + QStringLiteral("点");
}
