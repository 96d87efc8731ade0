#include "almanac/upcoming_event_rows.h"

#include "calendar/event/event_manager.h"
#include "calendar/event/todo_item.h"

#include <QHash>

bool UpcomingEventRow::hasStoredTodo() const { return dynamic_cast<const TodoItem*>(sourceItem.get()) != nullptr; }

QString UpcomingEventRow::completionKey() const {
  return event.id + QStringLiteral("_%1-%2-%3").arg(date.year).arg(date.month).arg(date.day);
}

QString UpcomingEventRow::daysLabel() const { return UpcomingEventRows::daysLabel(daysUntil); }

QString UpcomingEventRow::dateLine() const {
  static const char* const weekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  const int weekday = CalendarManager::isoWeekday(date.year, date.month, date.day);
  QString line = QStringLiteral("%1月%2日 ").arg(date.month).arg(date.day) + QString::fromUtf8(weekdays[(weekday + 6) % 7]);
  if (timeText) line += QStringLiteral("  ") + *timeText;
  return line;
}

namespace UpcomingEventRows {

QString typeText(const Event& event) {
  if (event.eventType == EventType::todo) return QStringLiteral("待办");
  static const std::pair<const char*, const char*> byCategory[] = {
      {"default_category_holiday", "节日"},    {"default_category_solar_term", "节气"},
      {"default_category_note", "便签"},       {"default_category_birthday", "生日"},
      {"default_category_anniversary", "纪念日"}, {"default_category_countdown", "倒数日"},
      {"default_category_record", "追踪"},     {"default_category_course", "课程表"}};
  const QString category = event.categoryId.value_or(QString());
  for (const auto& [id, text] : byCategory)
    if (category == QLatin1String(id)) return QString::fromUtf8(text);
  if (event.specialData) {
    switch (event.specialData->type) {
      case SpecialEventType::birthday: return QStringLiteral("生日");
      case SpecialEventType::anniversary: return QStringLiteral("纪念日");
      case SpecialEventType::countdown: return QStringLiteral("倒数日");
      case SpecialEventType::none: break;
    }
  }
  return QStringLiteral("日程");
}

QString daysLabel(qint64 days) {
  switch (days) {
    case 0: return QStringLiteral("今天");
    case 1: return QStringLiteral("明天");
    case 2: return QStringLiteral("后天");
    case -1: return QStringLiteral("昨天");
    default: return QStringLiteral("%1天后").arg(days);
  }
}

std::vector<UpcomingEventRow> load(Engine& engine, EventManager& events, const DateTime& now, int days, size_t limit) {
  const DateTime today = now.startOfDay();
  const DateTime end = today.addDays(days - 1).withTime(23, 59, 59);
  QHash<QString, std::shared_ptr<CalendarItem>> sources;
  for (const auto& item : events.getEventsInRange(today, end)) sources.insert(item->id, item);
  std::vector<UpcomingEventRow> rows;
  for (const Event& e : EventConverter::fetchForRange(engine, events, today, end)) {
    UpcomingEventRow row;
    row.event = e;
    row.isTodo = e.eventType == EventType::todo;
    row.date = {e.start.year(), e.start.month(), e.start.day()};
    row.daysUntil = today.calendarDaysTo(e.start);
    if (rows.size() >= limit) break;
    const bool inWindow = row.daysUntil >= 0 && row.daysUntil < days;
    if (!inWindow && !(row.isTodo && row.daysUntil == -1)) continue;
    if (!e.fullDay && (e.start.hour() != 0 || e.start.minute() != 0))
      row.timeText = QStringLiteral("%1:%2").arg(e.start.hour(), 2, 10, QLatin1Char('0')).arg(e.start.minute(), 2, 10, QLatin1Char('0'));
    row.typeText = typeText(e);
    row.sourceItem = sources.value(e.id);
    if (auto* todo = dynamic_cast<const TodoItem*>(row.sourceItem.get()); todo && row.isTodo)
      row.isCompleted = todo->isCompletedInstance(e.start.startOfDay());
    else
      row.isCompleted = e.isCompleted;
    row.color = e.color ? QColor::fromRgba(*e.color) : QColor(0xFF2196F3u);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace UpcomingEventRows
