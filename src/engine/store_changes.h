#pragma once

#include "utils/date_range.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <any>
#include <memory>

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

// One item a change touched, as it was and as it is now, for the followers
// that need the item itself (the sync queue sends it).
template <class T>
struct StoreVersion {
  enum class Step {
    added,    // new to the store (or a draft published): the cloud has never seen it
    updated,  // changed in place
    removed,  // gone; `after` is empty
  };
  Step step = Step::updated;
  std::shared_ptr<const T> before;  // empty when new, or when changed in place
  std::shared_ptr<const T> after;   // empty when removed
};
template <class T>
using StoreVersions = QList<StoreVersion<T>>;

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
  // The writer's choice for the cloud: the sync queue takes the change. A
  // change from a pull is told like the user's own, but marked `pulled`, and the
  // sync queue never sends it back.
  bool sync = false;
  bool pulled = false;
  // The writer's choice for the items' local reminders: scheduled anew for the
  // saved items that can still fire and cancelled for the rest (follow);
  // cancelled for all but the new ones (cancel: a write that must not schedule,
  // as a pull or the start-up load); or left as they are (keep).
  enum class Reminders { keep, follow, cancel };
  Reminders reminders = Reminders::keep;
  // The server's reminder rows: left as they are (keep), dropped for the
  // removed items (drop), or also reported for the saved ones (follow).
  enum class ServerReminders { keep, drop, follow };
  ServerReminders serverReminders = ServerReminders::keep;
  // The touched items, a StoreVersions<T> of the store's item type; empty when
  // the store does not tell them (a reload, a store without items).
  std::any versions;

  template <class T>
  [[nodiscard]] StoreVersions<T> versionsOf() const {
    const auto* held = std::any_cast<StoreVersions<T>>(&versions);
    return held ? *held : StoreVersions<T>{};
  }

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
