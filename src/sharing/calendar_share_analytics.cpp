#include "sharing/calendar_share_analytics.h"

#include "calendar/event/calendar_item.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"

#include <QStringList>

void CalendarShareAnalytics::report(Engine& engine, const QString& action, const std::optional<QList<ItemPtr>>& items,
                                    const Json& params) {
  const auto& usage = engine.get<EventStorePorts>().usage;
  if (!usage) return;
  Json p = Json{{"action", action.toStdString()}};
  if (items) {
    const Json summary = itemSummary(*items);
    for (auto it = summary.begin(); it != summary.end(); ++it) p[it.key()] = it.value();
  }
  if (params.is_object())
    for (auto it = params.begin(); it != params.end(); ++it) p[it.key()] = it.value();
  usage->reportFeatureUsage(QString::fromLatin1(feature), p);
}

Json CalendarShareAnalytics::itemSummary(const QList<ItemPtr>& items) {
  int todo = 0, event = 0, birthday = 0, anniversary = 0, countdown = 0, withReminder = 0, allDay = 0;
  QStringList types;
  for (const ItemPtr& item : items) {
    const QString type = shareType(*item);
    if (!types.contains(type)) types << type;
    if (type == u"todo") ++todo;
    else if (type == u"birthday") ++birthday;
    else if (type == u"anniversary") ++anniversary;
    else if (type == u"countdown") ++countdown;
    else ++event;
    if (item->reminders && !item->reminders->isEmpty()) ++withReminder;
    if (item->allDay) ++allDay;
  }
  types.sort();
  return Json{{"item_count", int(items.size())},
              {"item_types", types.join(QLatin1Char(',')).toStdString()},
              {"todo_count", todo},
              {"event_count", event},
              {"birthday_count", birthday},
              {"anniversary_count", anniversary},
              {"countdown_count", countdown},
              {"with_reminder_count", withReminder},
              {"all_day_count", allDay}};
}

QString CalendarShareAnalytics::shareType(const CalendarItem& item) {
  if (item.isTodoItem()) return QStringLiteral("todo");
  switch (item.specialData ? item.specialData->type : SpecialEventType::none) {
    case SpecialEventType::anniversary: return QStringLiteral("anniversary");
    case SpecialEventType::birthday: return QStringLiteral("birthday");
    case SpecialEventType::countdown: return QStringLiteral("countdown");
    case SpecialEventType::none: break;
  }
  return QStringLiteral("event");
}
