#pragma once

#include <QString>

#include <functional>

class Engine;

// Ids of a store's items that live on outside the store: a queued change
// still names its item by id after the item's row was lost. A store rebuilt
// after damage starts its new ids above them (SqliteWorker::setIdFloor).
struct HeldIds {
  explicit HeldIds(Engine&) {}

  // The highest id of an item of that kind (the sync queue's kind name,
  // "note") held outside its store; 0 when none. Called on store workers:
  // reads only what it opens itself.
  std::function<qint64(const QString& kind)> highest;

  // What a store of that kind hands its worker.
  [[nodiscard]] std::function<qint64()> floorOf(const QString& kind) const {
    return [highest = highest, kind] { return highest ? highest(kind) : qint64(0); };
  }
};
