#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// A map from text keys that keeps insertion order: replacing a key's value
// keeps its place, a key removed and added again goes to the end. Removal is
// O(1) (a hole that a later compaction closes).
//
// Each key is held once, in its entry; the lookup table holds only entry
// positions with their keys' hashes (open addressing), so a store of a
// hundred thousand events keeps no second copy of every id, and a probe reads
// an entry only when the hashes agree.
template <class V>
class OrderedMap final {
 public:
  [[nodiscard]] bool contains(const QString& key) const { return find(key) >= 0; }
  [[nodiscard]] int size() const { return _count; }
  [[nodiscard]] bool isEmpty() const { return _count == 0; }

  [[nodiscard]] V value(const QString& key) const { return value(key, hashOf(key)); }
  // The same, with the key's hashOf computed before.
  [[nodiscard]] V value(const QString& key, size_t hash) const {
    const qsizetype slot = slotOf(key, hash);
    return slot < 0 ? V() : _entries[size_t(_slots[size_t(slot)].at)]->value;
  }

  // The key's place in the order (-1: absent); places compare as the order
  // does until the next change of the map.
  [[nodiscard]] int position(const QString& key) const { return find(key); }
  [[nodiscard]] const V& valueAt(int position) const { return _entries[size_t(position)]->value; }
  // Changes whenever a compaction renumbers the places, so that a holder of
  // places knows to take them again.
  [[nodiscard]] int placesVersion() const { return _compactions; }

  // The hash insert() places a key by, for a caller that files many keys
  // (see touchSlots).
  [[nodiscard]] static size_t hashOf(const QString& key) { return qHash(key); }

  // Reads the slots where the probes of a run of keys begin (by their
  // hashOf), for a caller about to insert them: a probe lands anywhere in a
  // large table, and where each insert waits for its slot in turn, these
  // reads, none waiting for another, overlap. (Prefetching a few keys ahead
  // of each insert gained nothing: each prefetch waited for its key's hash.)
  void touchSlots(const std::vector<size_t>& hashes) const {
    if (_slots.empty()) return;
    int any = 0;
    for (const size_t hash : hashes) any |= _slots[hash & mask()].at;
    asm volatile("" : : "r"(any));  // kept: the reads are the point
  }

  // Returns the key's place.
  int insert(const QString& key, V value) { return insert(key, hashOf(key), std::move(value)); }
  // The same, with the key's hashOf computed before.
  int insert(const QString& key, size_t hash, V value) {
    if (2 * (_used + 1) > qsizetype(_slots.size())) rebuildSlots(2 * (_count + 1));
    // One probe finds the key or the slot a new key takes (the first
    // removed one on the way, else the empty one that ends the probe).
    Slot* free = nullptr;
    for (size_t slot = hash & mask();; slot = (slot + 1) & mask()) {
      Slot& s = _slots[slot];
      if (s.at == emptySlot) {
        if (!free) {
          free = &s;
          ++_used;
        }
        break;
      }
      if (s.at == removedSlot) {
        if (!free) free = &s;
      } else if (s.hash == quint32(hash) && _entries[size_t(s.at)]->key == key) {
        _entries[size_t(s.at)]->value = std::move(value);
        return s.at;
      }
    }
    const int at = int(_entries.size());
    *free = Slot{at, quint32(hash)};
    _entries.emplace_back(std::in_place, Entry{key, std::move(value)});
    ++_count;
    return at;
  }

  bool remove(const QString& key) {
    const qsizetype slot = slotOf(key);
    if (slot < 0) return false;
    _entries[size_t(_slots[size_t(slot)].at)].reset();
    _slots[size_t(slot)].at = removedSlot;
    --_count;
    if (++_holes > 64 && _holes > int(_entries.size()) / 2) compact();
    return true;
  }

  // Room for `count` keys, made once: a large load does not grow (and for a
  // moment double) the map step by step.
  void reserve(int count) {
    _entries.reserve(size_t(count));
    if (2 * qsizetype(count) > qsizetype(_slots.size())) rebuildSlots(2 * count);
  }

  void clear() {
    _entries.clear();
    _slots.clear();
    _count = 0;
    _used = 0;
    _holes = 0;
  }

  // Calls f(key, value) in order.
  template <class F>
  void forEach(F&& f) const {
    for (const auto& entry : _entries)
      if (entry) f(entry->key, entry->value);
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
  struct Entry {
    QString key;
    V value;
  };
  struct Slot {
    int at;  // the entry's position, or emptySlot / removedSlot
    quint32 hash;
  };
  static constexpr int emptySlot = -1;
  static constexpr int removedSlot = -2;

  [[nodiscard]] size_t mask() const { return _slots.size() - 1; }

  // The slot holding the key's entry position, or -1.
  [[nodiscard]] qsizetype slotOf(const QString& key) const { return slotOf(key, hashOf(key)); }
  [[nodiscard]] qsizetype slotOf(const QString& key, size_t hash) const {
    if (_slots.empty()) return -1;
    for (size_t slot = hash & mask();; slot = (slot + 1) & mask()) {
      const Slot& s = _slots[slot];
      if (s.at == emptySlot) return -1;
      if (s.at >= 0 && s.hash == quint32(hash) && _entries[size_t(s.at)]->key == key) return qsizetype(slot);
    }
  }
  [[nodiscard]] int find(const QString& key) const {
    const qsizetype slot = slotOf(key);
    return slot < 0 ? -1 : _slots[size_t(slot)].at;
  }
  // Puts an absent key's entry position into the first free slot of its probe.
  void placeSlot(size_t hash, int at) {
    size_t slot = hash & mask();
    while (_slots[slot].at >= 0) slot = (slot + 1) & mask();
    if (_slots[slot].at == emptySlot) ++_used;
    _slots[slot] = Slot{at, quint32(hash)};
  }
  // Each entry's hash by its position, as its slot keeps it: a table never
  // has 2^32 slots, so the low 32 bits place a key as its whole hash does,
  // and a key is hashed once, not again each time the table grows.
  [[nodiscard]] std::vector<quint32> entryHashes() const {
    std::vector<quint32> hashes(_entries.size());
    for (const Slot& s : _slots)
      if (s.at >= 0) hashes[size_t(s.at)] = s.hash;
    return hashes;
  }
  // A fresh table of at least `room` slots (a power of two) with every entry,
  // placed in the order of the entries; `hashes` by position.
  void placeAll(qsizetype room, const std::vector<quint32>& hashes) {
    size_t size = 16;
    while (qsizetype(size) < room) size *= 2;
    _slots.assign(size, Slot{emptySlot, 0});
    _used = 0;
    for (size_t at = 0; at < _entries.size(); ++at)
      if (_entries[at]) placeSlot(hashes[at], int(at));
  }
  void rebuildSlots(qsizetype room) { placeAll(room, entryHashes()); }
  void compact() {
    const std::vector<quint32> hashes = entryHashes();
    std::vector<std::optional<Entry>> kept;
    std::vector<quint32> keptHashes;
    kept.reserve(size_t(_count));
    keptHashes.reserve(size_t(_count));
    for (size_t at = 0; at < _entries.size(); ++at) {
      if (!_entries[at]) continue;
      kept.push_back(std::move(_entries[at]));
      keptHashes.push_back(hashes[at]);
    }
    _entries = std::move(kept);
    _holes = 0;
    ++_compactions;
    placeAll(qsizetype(_slots.size()), keptHashes);
  }

  std::vector<std::optional<Entry>> _entries;
  std::vector<Slot> _slots;
  int _count = 0;
  qsizetype _used = 0;  // slots not empty (removed ones included)
  int _holes = 0;
  int _compactions = 0;
};
