#pragma once

#include <QString>

// Which form the calendar toolbar's actions (schedule check, share) take on
// the wide layout, by the width of the page's main area.
enum class CalendarToolbarActionsForm { expanded, direct, menu };

[[nodiscard]] inline CalendarToolbarActionsForm calendarToolbarActionsForm(double mainWidth) {
  if (mainWidth >= 1080) return CalendarToolbarActionsForm::expanded;
  if (mainWidth >= 800) return CalendarToolbarActionsForm::direct;
  return CalendarToolbarActionsForm::menu;
}

// Tooltips and labels that carry the share basket's count (the full number,
// unlike the badges).
[[nodiscard]] inline QString calendarShareTooltip(int count) {
  return count > 0 ? QStringLiteral("分享日程（已选%1条）").arg(count) : QStringLiteral("分享日程");
}
[[nodiscard]] inline QString calendarMoreActionsTooltip(int count) {
  return count > 0 ? QStringLiteral("更多日程操作（已选%1条）").arg(count) : QStringLiteral("更多日程操作");
}
[[nodiscard]] inline QString calendarShareMenuLabel(int count) {
  return count > 0 ? QStringLiteral("分享日程（%1）").arg(count) : QStringLiteral("分享日程");
}
