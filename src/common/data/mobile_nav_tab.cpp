#include "common/data/mobile_nav_tab.h"

const QList<MobileNavTab>& allMobileNavTabs() {
  static const QList<MobileNavTab> tabs = {
      {QStringLiteral("almanac"), QStringLiteral("月历"), QStringLiteral("calendar_today_outlined"), std::nullopt},
      {QStringLiteral("calendar"), QStringLiteral("日程"), QStringLiteral("calendar_month_outlined"), std::nullopt},
      {QStringLiteral("course"), QStringLiteral("课程"), QStringLiteral("school_outlined"), std::nullopt},
      {QStringLiteral("todo"), QStringLiteral("待办"), QStringLiteral("check_circle_outline"), std::nullopt},
      {QStringLiteral("note"), QStringLiteral("便签"), QStringLiteral("sticky_note_2_outlined"), std::nullopt},
      {QStringLiteral("record"), QStringLiteral("追踪"), QStringLiteral("history_outlined"), std::nullopt},
      {QStringLiteral("weather"), QStringLiteral("天气"), QStringLiteral("wb_sunny_outlined"), 0xFF03A9F4u},
      {QStringLiteral("birthday"), QStringLiteral("生日"), QStringLiteral("cake_outlined"), 0xFF448AFFu},
      {QStringLiteral("anniversary"), QStringLiteral("纪念日"), QStringLiteral("favorite_border"), 0xFFFF5722u},
      {QStringLiteral("countdown"), QStringLiteral("倒数日"), QStringLiteral("timer_outlined"), 0xFF009688u},
      {QStringLiteral("festivals"), QStringLiteral("节日节气"), QStringLiteral("celebration_outlined"), 0xFFF44336u},
      {QStringLiteral("arrange"), QStringLiteral("排班日历"), QStringLiteral("work_history_outlined"), 0xFF9C27B0u},
      {QStringLiteral("cycle"), QStringLiteral("生理周期"), QStringLiteral("water_drop_outlined"), std::nullopt},
      {QStringLiteral("date_calc"), QStringLiteral("日期计算"), QStringLiteral("calculate_outlined"), 0xFF2196F3u},
      {QStringLiteral("almanac_detail"), QStringLiteral("老黄历"), QStringLiteral("menu_book_outlined"), 0xFFAD1457u},
      {QStringLiteral("auspicious"), QStringLiteral("择吉日"), QStringLiteral("calendar_month"), 0xFFFF9800u},
      {QStringLiteral("upcoming"), QStringLiteral("近期事件"), QStringLiteral("event_note_outlined"), 0xFF3F51B5u},
      {QStringLiteral("settings"), QStringLiteral("设置"), QStringLiteral("settings_outlined"), std::nullopt},
  };
  return tabs;
}

std::optional<MobileNavTab> findNavTab(const QString& id) {
  for (const auto& tab : allMobileNavTabs())
    if (tab.id == id) return tab;
  return std::nullopt;
}
