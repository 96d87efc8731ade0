#include "calendar/share/calendar_share_basket.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/calendar_item.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/month_view/event.h"
#include "engine/engine.h"
#include "todo/todo_item.h"
#include "utils/log.h"

QString CalendarShareBasket::keyOf(const CalendarItem& item) {
  return (dynamic_cast<const TodoItem*>(&item) ? QStringLiteral("todo:") : QStringLiteral("event:")) + item.id;
}

void CalendarShareBasket::add(ItemPtr item) {
  if (!item) return;
  const QString key = keyOf(*item);
  for (ItemPtr& held : _items)
    if (keyOf(*held) == key) {
      held = std::move(item);
      Q_EMIT changed();
      return;
    }
  _items << std::move(item);
  Q_EMIT changed();
}

void CalendarShareBasket::remove(const CalendarItem& item) {
  const QString key = keyOf(item);
  for (qsizetype i = 0; i < _items.size(); ++i)
    if (keyOf(*_items[i]) == key) {
      _items.removeAt(i);
      Q_EMIT changed();
      return;
    }
}

bool CalendarShareBasket::contains(const CalendarItem& item) const {
  const QString key = keyOf(item);
  for (const ItemPtr& held : _items)
    if (keyOf(*held) == key) return true;
  return false;
}

void CalendarShareBasket::clear() {
  if (_items.isEmpty()) return;
  _items.clear();
  ++_clearGeneration;
  Q_EMIT changed();
}

QString CalendarShareBasket::badgeText(int count) {
  if (count <= 0) return {};
  return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void CalendarShareEntry::report(const QString& action, Json params) {
  report(action, _engine.get<CalendarShareBasket>().items(), std::move(params));
}

void CalendarShareEntry::report(const QString& action, const QList<CalendarShareBasket::ItemPtr>& items,
                                Json params) {
  int todos = 0, allDay = 0, withReminders = 0;
  for (const auto& item : items) {
    if (dynamic_cast<const TodoItem*>(item.get())) ++todos;
    if (item->allDay) ++allDay;
    if (item->reminders && !item->reminders->isEmpty()) ++withReminders;
  }
  params["item_count"] = int(items.size());
  params["todo_count"] = todos;
  params["event_count"] = int(items.size()) - todos;
  params["all_day_count"] = allDay;
  params["reminder_count"] = withReminders;
  params["category"] = "calendar_share";
  if (const auto& usage = _engine.get<EventStorePorts>().usage) usage->reportEvent(action, params);
}

void CalendarShareEntry::openSharePicker(QWidget* context, std::function<void()> addMore, std::function<void()> closed,
                                         const std::function<void(const QString&)>& toast) {
  const int count = _engine.get<CalendarShareBasket>().count();
  report(QStringLiteral("action_share_open_picker"), Json{{"basket_count", count}, {"has_anchor_date", "false"}});
  if (count == 0) {
    if (addMore) addMore();
    else if (toast) toast(QStringLiteral("请先添加要分享的日程"));
    if (closed) closed();
    return;
  }
  if (!showShareDialog) {
    logLine(QStringLiteral("分享面板未安装"));
    if (closed) closed();
    return;
  }
  showShareDialog(context, std::move(addMore), std::move(closed));
}

void CalendarShareEntry::shareSingleItem(QWidget* context, ItemPtrForShare item, std::function<void()> addMore,
                                         std::function<void()> closed,
                                         const std::function<void(const QString&)>& toast) {
  if (!item || !canShareItem(item.get())) {
    if (toast) toast(QStringLiteral("这个日程暂不支持分享"));
    if (closed) closed();
    return;
  }
  auto& basket = _engine.get<CalendarShareBasket>();
  basket.add(item);
  report(QStringLiteral("action_share_single_item"), Json{{"item_type", itemType(*item).toStdString()},
                                                          {"basket_count", basket.count()}});
  openSharePicker(context, addMore ? std::move(addMore) : startShareSelection, std::move(closed), toast);
}

CalendarShareBasket::ItemPtr CalendarShareEntry::itemFromEventInfo(const Event& entry, EventManager& events,
                                                                   TodoManager& todos) {
  if (entry.eventType == EventType::todo) return EventConverter::toTodoItem(_engine, todos, entry);
  return EventConverter::toCalendarEvent(_engine, events, entry);
}

bool CalendarShareEntry::canShareItem(const CalendarItem* item) {
  if (!item || !item->start || item->title.trimmed().isEmpty()) return false;
  return dynamic_cast<const TodoItem*>(item) || dynamic_cast<const CalendarEvent*>(item);
}

QString CalendarShareEntry::itemType(const CalendarItem& item) {
  if (dynamic_cast<const TodoItem*>(&item)) return QStringLiteral("todo");
  switch (item.specialData ? item.specialData->type : SpecialEventType::none) {
    case SpecialEventType::anniversary: return QStringLiteral("anniversary");
    case SpecialEventType::birthday: return QStringLiteral("birthday");
    case SpecialEventType::countdown: return QStringLiteral("countdown");
    case SpecialEventType::none: break;
  }
  return QStringLiteral("event");
}
