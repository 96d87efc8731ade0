#include "sharing/calendar_share_basket.h"

#include "calendar/event/calendar_item.h"

#include <algorithm>

namespace {

qint64 shareBasketStartMs(const CalendarItem& item) {
  return item.start ? item.start->millisecondsSinceEpoch() : 0;
}

}  // namespace

QString CalendarShareBasket::keyOf(const CalendarItem& item) {
  const QString kind = item.isTodoItem() ? QStringLiteral("TodoItem") : QStringLiteral("CalendarEvent");
  QString identity = item.id.trimmed();
  if (identity.isEmpty()) identity = item.categoryId + QLatin1Char(':') + item.title.trimmed();
  return kind + QLatin1Char(':') + identity + QLatin1Char(':') + QString::number(shareBasketStartMs(item));
}

void CalendarShareBasket::put(ItemPtr item) {
  const QString key = keyOf(*item);
  if (const auto at = _index.constFind(key); at != _index.constEnd()) {
    _items[*at] = std::move(item);
    return;
  }
  _index.insert(key, _items.size());
  _items.append(std::move(item));
}

void CalendarShareBasket::add(ItemPtr item) {
  if (!item) return;
  put(std::move(item));
  Q_EMIT changed();
}

void CalendarShareBasket::remove(const CalendarItem& item) {
  const auto at = _index.constFind(keyOf(item));
  if (at == _index.constEnd()) return;
  const qsizetype position = *at;
  _index.erase(at);
  _items.removeAt(position);
  for (auto it = _index.begin(); it != _index.end(); ++it)
    if (*it > position) --*it;
  Q_EMIT changed();
}

void CalendarShareBasket::clear() {
  if (_items.isEmpty()) return;
  _items.clear();
  _index.clear();
  ++_clearGeneration;
  Q_EMIT changed();
}

void CalendarShareBasket::replaceAll(const QList<ItemPtr>& items) {
  _items.clear();
  _index.clear();
  for (const ItemPtr& item : items)
    if (item) put(item);
  Q_EMIT changed();
}

QList<CalendarShareBasket::ItemPtr> CalendarShareBasket::items() const {
  QList<ItemPtr> out = _items;
  std::stable_sort(out.begin(), out.end(), [](const ItemPtr& a, const ItemPtr& b) {
    const qint64 sa = shareBasketStartMs(*a), sb = shareBasketStartMs(*b);
    if (sa != sb) return sa < sb;
    return a->title < b->title;
  });
  return out;
}

QString CalendarShareBasket::badgeText(int count) {
  if (count <= 0) return {};
  return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}
