#pragma once

#include "time/date_range.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <any>
#include <functional>
#include <memory>
#include <utility>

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
// The items a load read, in its order.
template <class T>
using StoreLoaded = QList<std::shared_ptr<T>>;

// What the followers that finished their part of a change later hand back to
// its writer.
struct StoreChangeOutcome {
  // Removed items the cloud is still being sent: the store keeps their
  // records for the server's answer.
  QStringList stillSending;
};

// The writer's wait on a change: followers that finish their part later (the
// sync queue saving its file, the reminders rescheduled) each take a hold and
// let go of it once; the writer's `settled` runs when the last hold goes.
class StoreChangeJoin final {
 public:
  using Settled = std::function<void(const StoreChangeOutcome&)>;
  explicit StoreChangeJoin(Settled settled) : _settled(std::move(settled)) {}
  void take() { ++_holds; }
  void release(const StoreChangeOutcome& part) {
    _outcome.stillSending << part.stillSending;
    if (--_holds == 0 && _settled) std::exchange(_settled, {})(_outcome);
  }

 private:
  int _holds = 1;  // the announcement's own, let go once every follower was told
  StoreChangeOutcome _outcome;
  Settled _settled;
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
  // The writer's choice for the cloud: the sync queue takes the change. A
  // change from a pull is told like the user's own, but marked `pulled`, and the
  // sync queue never sends it back.
  bool sync = false;
  bool pulled = false;
  // False when only what no view or widget shows changed (an item's sync
  // state, its server identity): the views and widgets pass it over.
  bool shown = true;
  // The writer's choice for the items' local reminders: scheduled anew for the
  // saved items that can still fire and cancelled for the rest (follow);
  // cancelled for all but the new ones (cancel: a write that must not schedule,
  // as a pull or the start-up load); left as they are (keep); or, for a load,
  // scheduled for the loaded items that can fire, keeping what the platform
  // already holds (load).
  enum class Reminders { keep, follow, cancel, load };
  Reminders reminders = Reminders::keep;
  // The server's reminder rows: left as they are (keep), dropped for the
  // removed items (drop), also reported for the saved ones (follow), or, for
  // a load, collected from the whole store, item by item (collect).
  enum class ServerReminders { keep, drop, follow, collect };
  ServerReminders serverReminders = ServerReminders::keep;
  // The touched items, a StoreVersions<T> of the store's item type; empty when
  // the store does not tell them (a reload, a store without items). A load
  // (ServerReminders::collect) holds the list of the items it read instead
  // (a StoreLoaded<T>, see loadedOf), shared as it is: a hundred thousand
  // loaded items need no version made and dropped each.
  std::any versions;

  // Set when the writer waits for its followers (StoreChanges::announceAndWait).
  std::shared_ptr<StoreChangeJoin> join;

  // A hold for a follower that finishes later: call the answer once, when
  // done. Without a waiting writer the answer does nothing.
  [[nodiscard]] std::function<void(const StoreChangeOutcome&)> hold() const {
    if (!join) return [](const StoreChangeOutcome&) {};
    join->take();
    return [join = join, released = std::make_shared<bool>(false)](const StoreChangeOutcome& part) {
      if (std::exchange(*released, true)) return;
      join->release(part);
    };
  }

  template <class T>
  [[nodiscard]] StoreVersions<T> versionsOf() const {
    const auto* held = std::any_cast<StoreVersions<T>>(&versions);
    return held ? *held : StoreVersions<T>{};
  }

  template <class T>
  [[nodiscard]] StoreLoaded<T> loadedOf() const {
    const auto* held = std::any_cast<StoreLoaded<T>>(&versions);
    return held ? *held : StoreLoaded<T>{};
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
  // A store could not read its file. Nothing changed, so no change is told;
  // followers that wait for its load (the server's reminder set) stop waiting.
  void announceUnread(StoreKind store) { Q_EMIT unread(store); }
  // Announces, and runs `settled` once every follower that held the change let
  // go of it (at once when none did).
  void announceAndWait(StoreChange change, StoreChangeJoin::Settled settled) {
    change.join = std::make_shared<StoreChangeJoin>(std::move(settled));
    const auto join = change.join;
    Q_EMIT changed(change);
    join->release({});
  }

 Q_SIGNALS:
  void changed(const StoreChange& change);
  void unread(StoreKind store);
};

Q_DECLARE_METATYPE(StoreChange)
