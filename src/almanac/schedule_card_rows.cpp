#include "almanac/schedule_card_rows.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_recurrence_description.h"
#include "calendar/event/todo_item.h"
#include "time/utils_labels.h"
#include "todo/todo_manager.h"

namespace ScheduleCardRows {

QString masterId(const QString& id) {
  const qsizetype at = id.indexOf(QStringLiteral("__"));
  return at < 0 ? id : id.left(at);
}

QString typeText(const Event& event, EventManager& events, TodoManager& todos) {
  if (event.specialData) {
    if (event.specialData->type == SpecialEventType::birthday) return QStringLiteral("生日");
    if (event.specialData->type == SpecialEventType::anniversary) return QStringLiteral("纪念日");
  }
  const QString category = event.categoryId.value_or(QString());
  if (category == QLatin1String("default_category_holiday")) {
    const QString desc = event.desc.value_or(QString());
    return desc.isEmpty() ? QStringLiteral("节日") : desc;
  }
  if (category == QLatin1String("default_category_solar_term")) return QStringLiteral("节气");
  if (category == QLatin1String("default_category_note")) return QStringLiteral("便签");
  if (category == QLatin1String("default_category_record")) return QStringLiteral("追踪");
  if (category == QLatin1String("default_category_course")) return QStringLiteral("课程表");
  if (event.recurrence)
    return EventRecurrenceDescription::toDescription(*event.recurrence, event.start, event.specialData);
  // An occurrence carries no rule of its own: its series does.
  std::shared_ptr<CalendarItem> source;
  if (event.eventType == EventType::todo) {
    source = todos.getTodoById(masterId(event.id));
  } else {
    source = events.getEvent(masterId(event.id));
  }
  if (!source || !source->recurrence) return QStringLiteral("单次");
  std::optional<SpecialEventData> special = event.specialData;
  if (source->specialData) special = *source->specialData;
  return EventRecurrenceDescription::toDescription(*source->recurrence, source->start.value_or(event.start), special);
}

QString timeText(const Event& event, const DateTriple& date) {
  if (event.fullDay) return {};
  if (event.start.year() != date.year || event.start.month() != date.month || event.start.day() != date.day) return {};
  return Utils::formatClockRange(event.start, event.end);
}

bool isCompleted(const Event& event, TodoManager& todos) {
  if (event.eventType != EventType::todo) return event.isCompleted;
  const auto todo = todos.getTodoById(masterId(event.id));
  return todo ? todo->isCompletedInstance(event.start) : event.isCompleted;
}

}  // namespace ScheduleCardRows
