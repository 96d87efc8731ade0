#include "common/data/mobile_nav_tabs.h"

namespace {

MobileNavTab tab(const char* id, const char* label, const char* icon, std::optional<QRgb> argb = std::nullopt) {
  return {QString::fromUtf8(id), QString::fromUtf8(label), QString::fromUtf8(icon),
          argb ? std::optional<QColor>(QColor::fromRgba(*argb)) : std::nullopt};
}

}  // namespace

const QList<MobileNavTab>& allMobileNavTabs() {
  static const QList<MobileNavTab> kTabs = {
      tab("almanac", "月历", "calendar_today_outline"),
      tab("calendar", "日程", "calendar_month_outlined"),
      tab("course", "课程", "school_outlined"),
      tab("todo", "待办", "check_circle_outlined"),
      tab("note", "便签", "sticky_note_2_outlined"),
      tab("record", "追踪", "history_outline"),
      tab("weather", "天气", "wb_sunny_outlined", 0xFF03A9F4),
      tab("birthday", "生日", "cake_outlined", 0xFF448AFF),
      tab("anniversary", "纪念日", "favorite_border", 0xFFFF5722),
      tab("countdown", "倒数日", "timer_outlined", 0xFF009688),
      tab("festivals", "节日节气", "celebration_outline", 0xFFF44336),
      tab("arrange", "排班日历", "work_history_outlined", 0xFF9C27B0),
      tab("cycle", "生理周期", "water_drop_outlined"),
      tab("date_calc", "日期计算", "calculate_outline", 0xFF2196F3),
      tab("almanac_detail", "老黄历", "menu_book_outlined", 0xFFAD1457),
      tab("auspicious", "择吉日", "calendar_month_filled", 0xFFFF9800),
      tab("upcoming", "近期事件", "event_note_outlined", 0xFF3F51B5),
      tab("settings", "设置", "settings_outlined"),
  };
  return kTabs;
}

std::optional<MobileNavTab> findNavTab(const QString& id) {
  for (const MobileNavTab& t : allMobileNavTabs()) {
    if (t.id == id) return t;
  }
  return std::nullopt;
}
