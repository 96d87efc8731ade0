#pragma once

#include "calendar/calendar_manager.h"
#include "calendar/month_view/event.h"

#include <QColor>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class CalendarItem;
class Engine;
class EventManager;

// One row of the upcoming-events page: an item of the next 60 days.
struct UpcomingEventRow {
  Event event;
  DateTriple date;  // the start's calendar date
  qint64 daysUntil = 0;
  QColor color;
  QString typeText;
  std::optional<QString> timeText;  // "HH:mm", none for all-day or midnight starts
  bool isTodo = false;
  bool isCompleted = false;
  std::shared_ptr<CalendarItem> sourceItem;  // the stored item with the same id

  [[nodiscard]] bool hasStoredTodo() const;
  // id "_" y-m-d, unpadded: a1b2_2025-3-5
  [[nodiscard]] QString completionKey() const;
  [[nodiscard]] QString daysLabel() const;
  // 3月5日 周三, then two spaces and the time when there is one.
  [[nodiscard]] QString dateLine() const;
};

namespace UpcomingEventRows {

inline constexpr int kDays = 60;

// The kind tag of a display item: 待办, 节日, 节气, 便签, 生日, 纪念日, 倒数日, 追踪, 课程表 or 日程.
[[nodiscard]] QString typeText(const Event& event);
// 今天, 明天, 后天, 昨天, else N天后.
[[nodiscard]] QString daysLabel(qint64 days);
// The items of today and the next `days` − 1 days (calendar days, so a clock
// change moves nothing), in calendar order; to-dos from yesterday that run into
// today stay. At most `limit` rows.
[[nodiscard]] std::vector<UpcomingEventRow> load(Engine& engine, EventManager& events, const DateTime& now,
                                                 int days = kDays, size_t limit = size_t(-1));

}  // namespace UpcomingEventRows
