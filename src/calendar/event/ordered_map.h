#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// A map from text keys that keeps insertion order: replacing a key's value
// keeps its place, a key removed and added again goes to the end. Removal is
// O(1) (a hole that a later compaction closes).
template <class V>
class OrderedMap final {
 public:
  [[nodiscard]] bool contains(const QString& key) const { return _index.contains(key); }
  [[nodiscard]] int size() const { return int(_index.size()); }
  [[nodiscard]] bool isEmpty() const { return _index.isEmpty(); }

  [[nodiscard]] V value(const QString& key) const {
    const auto it = _index.constFind(key);
    return it == _index.constEnd() ? V() : _entries[*it]->second;
  }

  // The key's place in the order (-1: absent); places compare as the order
  // does until the next change of the map.
  [[nodiscard]] int position(const QString& key) const {
    const auto it = _index.constFind(key);
    return it == _index.constEnd() ? -1 : *it;
  }
  [[nodiscard]] const V& valueAt(int position) const { return _entries[size_t(position)]->second; }

  void insert(const QString& key, V value) {
    if (const auto it = _index.constFind(key); it != _index.constEnd()) {
      _entries[*it]->second = std::move(value);
      return;
    }
    _index.insert(key, int(_entries.size()));
    _entries.emplace_back(std::in_place, key, std::move(value));
  }

  bool remove(const QString& key) {
    const auto it = _index.constFind(key);
    if (it == _index.constEnd()) return false;
    _entries[*it].reset();
    _index.erase(it);
    if (++_holes > 64 && _holes > int(_entries.size()) / 2) compact();
    return true;
  }

  // Room for `count` keys, made once: a large load does not grow (and for a
  // moment double) the map step by step.
  void reserve(int count) {
    _entries.reserve(size_t(count));
    _index.reserve(count);
  }

  void clear() {
    _entries.clear();
    _index.clear();
    _holes = 0;
  }

  // Calls f(key, value) in order.
  template <class F>
  void forEach(F&& f) const {
    for (const auto& entry : _entries)
      if (entry) f(entry->first, entry->second);
  }

  [[nodiscard]] QList<V> values() const {
    QList<V> out;
    out.reserve(size());
    forEach([&](const QString&, const V& v) { out.append(v); });
    return out;
  }

  [[nodiscard]] QStringList keys() const {
    QStringList out;
    out.reserve(size());
    forEach([&](const QString& k, const V&) { out.append(k); });
    return out;
  }

 private:
  void compact() {
    std::vector<std::optional<std::pair<QString, V>>> kept;
    kept.reserve(_index.size());
    for (auto& entry : _entries) {
      if (!entry) continue;
      _index[entry->first] = int(kept.size());
      kept.push_back(std::move(entry));
    }
    _entries = std::move(kept);
    _holes = 0;
  }

  std::vector<std::optional<std::pair<QString, V>>> _entries;
  QHash<QString, int> _index;
  int _holes = 0;
};
