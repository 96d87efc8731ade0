#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <list>
#include <memory>
#include <optional>

class CalendarItem;

// The results of recent range queries and the items of single days, least
// recently used first; at most `capacity` entries of both kinds together,
// holding at most `mostItems` items between them (an item in several entries
// counts in each). A large store's week holds tens of thousands of items, each
// occurrence a copy of its own of about 0.8 KiB: the bound keeps the cache to
// some 25 MiB of them, where the entry count alone let a page's months stay
// after it was left. An entry of more items than that is not kept.
class RangeCache final {
 public:
  using Items = QList<std::shared_ptr<CalendarItem>>;
  static constexpr int capacity = 192;
  static constexpr qsizetype mostItems = 30'000;

  // The entry of a key, which becomes the most recent one.
  [[nodiscard]] std::optional<Items> read(const QString& key);
  // Stores an entry as the most recent and evicts the least recent beyond capacity.
  void write(const QString& key, Items items);
  [[nodiscard]] bool contains(const QString& key) const { return _index.contains(key); }
  [[nodiscard]] int size() const { return int(_index.size()); }
  // The items the entries hold together.
  [[nodiscard]] qsizetype itemsHeld() const { return _itemsHeld; }
  // Keys from least to most recently used.
  [[nodiscard]] QList<QString> keys() const;
  void clear();

 private:
  std::list<std::pair<QString, Items>> _entries;  // front: least recently used
  QHash<QString, std::list<std::pair<QString, Items>>::iterator> _index;
  qsizetype _itemsHeld = 0;

  void evictLeastRecent();
};
