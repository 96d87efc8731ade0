#pragma once

#include "utils/date_range.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>

class Engine;

// The stores whose changes the rest of the app follows.
enum class StoreKind {
  events,
  todos,
  todoLists,
  todoTags,
  notes,
  noteGroups,
  records,
  recordCategories,
  courses,
  shiftPlans,
  cycle,
  calendarAccounts,
  holidays,
  settings,
};

// One change of a store, told after its write committed (or, for a store
// that keeps no file, after its memory changed): which items, how, and the
// days they show on where items have days. A change pulled from a server is
// told exactly like one the user made.
struct StoreChange {
  enum class Kind {
    saved,     // the items were added or updated
    removed,   // the items are gone
    reloaded,  // the whole store was read again, cleared or switched
  };
  StoreKind store = StoreKind::events;
  Kind kind = Kind::saved;
  QStringList ids;
  // The days the items showed on before and show on after the change.
  QList<DateRange> ranges;
  // The change reaches days the ranges cannot name (a series, an undated item, a reload).
  bool whole = false;

  [[nodiscard]] static StoreChange of(StoreKind store, Kind kind, QStringList ids = {}) {
    return {.store = store, .kind = kind, .ids = std::move(ids), .whole = kind == Kind::reloaded};
  }
};

// The engine's one channel of store changes. Stores announce here and know
// nobody else; reminders, desktop widgets, the popup refresh, the sync queue
// and the views connect to `changed` in their install functions.
class StoreChanges final : public QObject {
  Q_OBJECT

 public:
  explicit StoreChanges(Engine&) {}

  void announce(const StoreChange& change) { Q_EMIT changed(change); }

 Q_SIGNALS:
  void changed(const StoreChange& change);
};

Q_DECLARE_METATYPE(StoreChange)
