#pragma once

#include "sync/engine/sync_queue_entry.h"
#include "sync/engine/version_conflict.h"

#include <memory>
#include <optional>

class CalendarEvent;
class Engine;
class SyncQueueManager;

// A change of an event, a to-do, a note, a record, a course, a shift plan, a
// to-do list or tag, or a tracker's settings made on this device and not yet
// sent, that a copy from the app's cloud replaced here.
// The server's order decides which write is the later one, never the
// devices' clocks: the server refuses a push from a device that has not
// pulled its newest rows, so a pulled copy that meets an unsent change was
// written after this device last heard from it. The change is not dropped:
// its entry stays in the queue with the version it would have sent, marked
// as replaced and never sent on its own, and the sync panel offers both
// versions until the user keeps one. Keeping the local one sends it again as
// a new edit; taking the server's drops the entry (the store already holds
// that copy). So it goes for a delete met by an edit: an event, a to-do, a
// note, a record, a shift plan, a to-do list or tag, a calendar or a note
// group deleted on another device while this one's
// edit waited (the edit kept comes back, over the same server row), or
// edited elsewhere while this one's delete waited (the delete kept goes up
// again). A later change of the item goes up beside the waiting one.
class CloudWriteConflicts final {
 public:
  explicit CloudWriteConflicts(Engine& engine) : _engine(engine) {}

  // How a pulled copy meets this device's unsent change of the item: no
  // change queued; the change is the later write (the row waits staged while
  // it goes up); or the pulled copy is, and goes over the change here, which
  // the queue keeps (marked replaced) for the user to keep or let go.
  enum class Unsent { none, waits, replaced };

  // Whether the entry is a change that a newer copy from the cloud replaced.
  [[nodiscard]] static bool isReplaced(const SyncQueueEntry& entry);
  // An unsent change of the item that a pulled copy may still replace: a
  // change of its server row (an update, or a create that names the row)
  // with its version, of a kind that can be replaced, not being sent and not
  // replaced already. None for any other entry (a first create, a delete,
  // one in flight).
  [[nodiscard]] static SyncQueueEntry* contestable(SyncQueueManager& sync, SyncEntityType type, const QString& entityId);
  // Weighs a pulled copy stamped `pulledStamp` against the queued changes of
  // the item (by its queue id). A contestable change is marked replaced here
  // (the pulled copy is the later write); a copy pulled again over a change
  // it replaced before goes over it too. A copy stamped as the change (the
  // change itself come back), a first create or a change on its way: the row waits.
  [[nodiscard]] static Unsent weigh(SyncQueueManager& sync, SyncEntityType type, const QString& entityId,
                                    const std::optional<DateTime>& pulledStamp);
  // A pulled delete of the item (by its queue id) meeting this device's
  // unsent edit of it: the edit is marked replaced (the item goes, the edit
  // waits for the user). True then, and when every change queued of it was
  // replaced before (it waits already); false when no such change is queued
  // (none, one on its way, or a delete).
  // A container (a calendar) deleted so takes with it the unsent changes of
  // the items inside it (its events, made or changed here): they wait
  // offered beside its own, kept with it or let go with it.
  static bool deletedOver(SyncQueueManager& sync, SyncEntityType type, const QString& entityId);
  // Whether this device holds unsent changes of items inside the container
  // (by its queue id): a delete of it from elsewhere then meets them.
  [[nodiscard]] static bool hasUnsentInside(const SyncQueueManager& sync, SyncEntityType type, const QString& containerId);
  // Marks the unsent changes inside the container as replaced by its delete.
  static void markInsideReplaced(SyncQueueManager& sync, SyncEntityType type, const QString& containerId);
  // Marks the entry as replaced by the pulled copy: kept with its version,
  // never sent on its own, listed in the panel (with `why`, else the usual
  // text); the queue is saved.
  static void markReplaced(SyncQueueManager& sync, SyncQueueEntry& entry, const QString& why = {});
  // `copy` of the event with the days that this device's offered changes of
  // it (queued as `eventId`) took out of its series (each now an entry of its own), or
  // none when it leaves none of them in: written here and sent as this
  // device's change while the user chooses, so that no device shows such a
  // day twice meanwhile.
  [[nodiscard]] static std::optional<CalendarEvent> withOfferedLeftOutDays(SyncQueueManager& sync, const QString& eventId,
                                                                          const CalendarEvent& copy);
  // The entry's two versions as the conflict dialog settles them: this
  // device's replaced change and the copy the store holds now.
  [[nodiscard]] std::shared_ptr<VersionConflict> conflictOf(SyncQueueEntryPtr entry);

 private:
  Engine& _engine;
};
