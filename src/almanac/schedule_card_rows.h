#pragma once

#include "calendar/calendar_manager.h"
#include "calendar/month_view/event.h"

#include <QString>

class EventManager;
class TodoManager;

// What one row of the almanac screen's schedule card says about a display item.
namespace ScheduleCardRows {

// 生日, 纪念日, the holiday's description or 节日, 节气, 便签, 追踪, 课程表, else
// the repeat description of the item or its series, or 单次.
[[nodiscard]] QString typeText(const Event& event, EventManager& events, TodoManager& todos);
// "09:00 - 10:30" for a timed item that starts on `date`; empty otherwise.
[[nodiscard]] QString timeText(const Event& event, const DateTriple& date);
// A to-do's completion on the item's start, read from the store (the row's own flag when it is gone).
[[nodiscard]] bool isCompleted(const Event& event, TodoManager& todos);
// The id before the first "__" (the series of an occurrence).
[[nodiscard]] QString masterId(const QString& id);

}  // namespace ScheduleCardRows
