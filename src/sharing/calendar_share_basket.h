#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class CalendarItem;
class Engine;

// The calendar items the user collected for sharing, one basket per window:
// single items from their menus and popups, the agenda list's ticks, and the
// share dialog keeping its draft. Nothing is stored; it is empty after a start.
class CalendarShareBasket final : public QObject {
  Q_OBJECT

 public:
  explicit CalendarShareBasket(Engine&) {}

  using ItemPtr = std::shared_ptr<const CalendarItem>;

  // "CalendarEvent" or "TodoItem", the trimmed id (or the category id, ":" and the
  // trimmed title when the id is blank), and the start in ms (0 without one),
  // joined by ":": an event and a to-do never collide, two occurrences of a series do not.
  [[nodiscard]] static QString keyOf(const CalendarItem& item);

  // Stores the item under its key (an entry of the same key is replaced in place); notifies.
  void add(ItemPtr item);
  // Removes the item's entry and notifies, when there was one.
  void remove(const CalendarItem& item);
  // Empties a basket that holds items, counts one more clear and notifies;
  // an empty basket stays untouched and silent.
  void clear();
  // The basket becomes exactly these items (a later equal key replaces an earlier
  // one); notifies. Not a clear: `clearGeneration` stays, even for an empty list.
  void replaceAll(const QList<ItemPtr>& items);

  [[nodiscard]] bool contains(const CalendarItem& item) const { return _index.contains(keyOf(item)); }
  // A new list, by start (none counts as the epoch), then by title.
  [[nodiscard]] QList<ItemPtr> items() const;
  [[nodiscard]] int count() const { return int(_items.size()); }
  // Grows by one with each clear that emptied something: the calendar page sees
  // that somebody else emptied the basket and leaves its selection mode.
  [[nodiscard]] int clearGeneration() const { return _clearGeneration; }

  // "99+" from 100 on, the number below, nothing for none.
  [[nodiscard]] static QString badgeText(int count);

 Q_SIGNALS:
  void changed();

 private:
  void put(ItemPtr item);

  QList<ItemPtr> _items;                // in insertion order
  QHash<QString, qsizetype> _index;     // key → position in _items
  int _clearGeneration = 0;
};
