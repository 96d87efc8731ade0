#include "sharing/calendar_share_entry.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/calendar_item.h"
#include "engine/engine.h"
#include "sharing/calendar_share_analytics.h"

bool CalendarShareEntry::offered() const {
  return showShareDialog && serviceConfigured && serviceConfigured();
}

void CalendarShareEntry::shareSingleItem(QWidget* context, ItemPtr item, Action addMore, Action closed) {
  if (!item || !canShareItem(item.get())) {
    say(context, QStringLiteral("这个日程暂不支持分享"));
    if (closed) closed();
    return;
  }
  if (!addMore) addMore = startShareSelection;
  auto& basket = _engine.get<CalendarShareBasket>();
  basket.add(item);
  CalendarShareAnalytics::report(
      _engine, QStringLiteral("action_share_single_item"), QList<ItemPtr>{item},
      Json{{"item_type", CalendarShareAnalytics::shareType(*item).toStdString()}, {"basket_count", basket.count()}});
  showSharePickerDialog(context, std::move(addMore), std::move(closed));
}

void CalendarShareEntry::openSharePicker(QWidget* context, Action addMore, Action closed) {
  auto& basket = _engine.get<CalendarShareBasket>();
  CalendarShareAnalytics::report(_engine, QStringLiteral("action_share_open_picker"), basket.items(),
                                 Json{{"basket_count", basket.count()}, {"has_anchor_date", "false"}});
  showSharePickerDialog(context, std::move(addMore), std::move(closed));
}

void CalendarShareEntry::showSharePickerDialog(QWidget* context, Action addMore, Action closed) {
  const QList<ItemPtr> items = _engine.get<CalendarShareBasket>().items();
  if (!items.isEmpty() && showShareDialog) return showShareDialog(context, items, items, std::move(addMore), std::move(closed));
  if (items.isEmpty() && addMore) addMore();
  else if (items.isEmpty()) say(context, QStringLiteral("请先添加要分享的日程"));
  if (closed) closed();
}

bool CalendarShareEntry::canShareItem(const CalendarItem* item) {
  if (!item || !item->start || item->title.trimmed().isEmpty()) return false;
  return item->isTodoItem() || dynamic_cast<const CalendarEvent*>(item);
}
