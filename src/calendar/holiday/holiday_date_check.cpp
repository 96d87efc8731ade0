#include "calendar/holiday/holiday_date_check.h"

#include "calendar/calendar_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "engine/engine.h"

std::optional<QString> holidayDateError(HolidayType type, int month, int day) {
  if (type == HolidayType::solar) {
    if (month < 1 || month > 12) return QStringLiteral("请选择有效的月份");
    // A yearly date: February 29 is allowed (it falls in leap years).
    const int days = month == 2 ? 29 : CalendarManager::getMonthDays(2001, month);
    if (day < 1 || day > days) return QStringLiteral("%1月没有%2日").arg(month).arg(day);
    return std::nullopt;
  }
  if (type == HolidayType::lunar) {
    if (month < 1 || month > 12) return QStringLiteral("请选择有效的月份");
    if (day < 1 || day > 30) return QStringLiteral("农历日期只有初一到三十");
  }
  return std::nullopt;
}

namespace {

// Used only while the store cannot describe rules itself: the weekday-in-month form.
QString weekdayRuleText(const HolidayItem& h) {
  static const char* const kOrdinals[] = {"", "一", "二", "三", "四", "五"};
  static const char* const kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六", "日"};
  if (h.year < 1 || h.year > 12 || h.day < 0 || h.day > 7) return {};
  const QString weekday = QStringLiteral("星期") + QString::fromUtf8(kWeekdays[h.day]);
  if (h.month >= 1 && h.month <= 5)
    return QStringLiteral("每年%1月第").arg(h.year) + QString::fromUtf8(kOrdinals[h.month]) + QStringLiteral("个") + weekday;
  if (h.month == -1) return QStringLiteral("每年%1月最后一个").arg(h.year) + weekday;
  if (h.month == -2) return QStringLiteral("每年%1月倒数第二个").arg(h.year) + weekday;
  return {};
}

template <class Manager>
QString describe(Manager& manager, const HolidayItem& item) {
  if constexpr (requires { manager.getHolidayDateDesc(item); }) {
    return manager.getHolidayDateDesc(item);
  } else {
    return weekdayRuleText(item);
  }
}

}  // namespace

QString holidayRuleDescription(Engine& engine, const HolidayItem& item) {
  return describe(engine.get<HolidayManager>(), item);
}
