#include "calendar/event/range_cache.h"

std::optional<RangeCache::Items> RangeCache::read(const QString& key) {
  const auto it = _index.constFind(key);
  if (it == _index.constEnd()) return std::nullopt;
  _entries.splice(_entries.end(), _entries, *it);
  return _entries.back().second;
}

void RangeCache::write(const QString& key, Items items) {
  if (const auto it = _index.constFind(key); it != _index.constEnd()) {
    _itemsHeld -= (*it)->second.size();
    _entries.erase(*it);
    _index.erase(it);
  }
  if (items.size() > mostItems) return;
  _itemsHeld += items.size();
  _entries.emplace_back(key, std::move(items));
  _index.insert(key, std::prev(_entries.end()));
  while (int(_entries.size()) > capacity || _itemsHeld > mostItems) evictLeastRecent();
}

void RangeCache::evictLeastRecent() {
  _itemsHeld -= _entries.front().second.size();
  _index.remove(_entries.front().first);
  _entries.pop_front();
}

QList<QString> RangeCache::keys() const {
  QList<QString> out;
  for (const auto& entry : _entries) out.append(entry.first);
  return out;
}

void RangeCache::clear() {
  _entries.clear();
  _index.clear();
  _itemsHeld = 0;
}
