#pragma once

#include "accounts/calendar_provider.h"
#include "sync/engine/sync_queue_entry.h"
#include "sync/engine/version_conflict.h"

#include <QCoro/QCoroTask>

#include <QStringList>

#include <memory>
#include <optional>

class Engine;

// An event change that its calendar's server refused as a conflict (the
// server holds another version than the one the change was based on) waits in
// the queue, marked failed, until the user settles it: the two versions side
// by side, then either the local one written over the server's current copy,
// or the server's copy taken here. Removing the entry without a choice takes
// the server's copy, so the app never shows another version than the server
// under a synced status.
class EventWriteConflicts final {
 public:
  explicit EventWriteConflicts(Engine& engine) : _engine(engine) {}

  struct Versions {
    CalendarEvent local;  // the queued version
    CalendarProvider::ServerCopy server;
  };

  // What the user compares of one version, a line each: the title, the time,
  // then the place and the notes when there are any.
  // (Any calendar item: a to-do is described the same way.)
  [[nodiscard]] static QStringList describe(const CalendarItem& event);
  // The same with the times as the calendar's views show them, in the app's
  // zone, and the event's own zone's clock beside them when it is another.
  [[nodiscard]] QStringList describeShown(const CalendarEvent& event) const;
  // Whether the entry is an event change refused as a conflict.
  [[nodiscard]] static bool isConflict(const SyncQueueEntry& entry);
  // The two versions; `server.state` is unreadable (with its reason) when the
  // server's copy could not be read. None when the entry is no conflict (any more).
  [[nodiscard]] QCoro::Task<std::optional<Versions>> read(SyncQueueEntryPtr entry);
  // Sends the local version again under the tag of the copy the user saw; a
  // server that has none gets it anew. The queue reports how it ended.
  void keepLocal(const SyncQueueEntryPtr& entry, const CalendarProvider::ServerCopy& server);
  // Stores the server's copy here (or removes the event, gone there) and
  // finishes the entry. Answers why not, or the empty text.
  [[nodiscard]] QCoro::Task<QString> keepServer(SyncQueueEntryPtr entry, CalendarProvider::ServerCopy server);
  // The entry's conflict as the conflict dialog settles it.
  [[nodiscard]] std::shared_ptr<VersionConflict> conflictOf(SyncQueueEntryPtr entry);
  // Reads the server's copy and keeps it.
  [[nodiscard]] QCoro::Task<QString> restoreServer(SyncQueueEntryPtr entry);
  // The user's removal of a queued entry. An event change refused as a write
  // conflict is not simply dropped: the server's copy is taken first, so the
  // event never stays another version than the server's under a synced status;
  // the entry stays, with the reason, when that copy cannot be read. Any other
  // entry is dropped as it stands.
  void removeQueueItem(const SyncQueueEntryPtr& entry);

 private:
  struct Route {
    std::shared_ptr<const CalendarAccount> account;
    CalendarCategory category;
    CalendarProvider* provider = nullptr;
  };
  [[nodiscard]] std::optional<Route> route(const EventSyncEntry& entry) const;

  Engine& _engine;
};
