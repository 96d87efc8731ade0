#pragma once

#include "sync/engine/sync_queue_entry.h"

#include <QHash>
#include <QString>

#include <optional>

class Engine;
class TodoAccountManager;

// Whether a queued change waits for the server id of what it belongs to: a
// to-do for its list and tags, a list for its parent, a note group for its
// parent group, an event for its calendar of the app's cloud. Such a change
// is held, neither sent nor failed; a delete never waits.
[[nodiscard]] bool isEventWaitingForCloudCategory(Engine& engine, const SyncQueueEntry& entry);
// The same asked of many entries in one scan of the queue: what a to-do list
// or tag waits for, and what an event's calendar is, is found once, at the
// first entry that names it, and then looked up (the stores do not change
// within one scan).
class SyncEntryWaits {
 public:
  explicit SyncEntryWaits(Engine& engine) : _engine(engine) {}
  [[nodiscard]] bool isWaitingForCloudIdentity(const SyncQueueEntry& entry);

  // What the queue asks of a queued event change's calendar.
  struct EventCalendar {
    bool known = false;               // the calendar is one the app still has
    bool writesBackExternally = false;  // of an external account (not the app's cloud)
    bool waitsForCloudIdentity = false;
    QString accountId;
  };
  // The calendar of an event change (an unknown one for any other kind).
  [[nodiscard]] const EventCalendar& eventCalendar(const SyncQueueEntry& entry);

 private:
  [[nodiscard]] bool _todoListWaits(const QString& listId);
  [[nodiscard]] bool _parentListWaits(const QString& parentId);
  [[nodiscard]] bool _tagWaits(const QString& tagId);

  Engine& _engine;
  QHash<QString, bool> _lists;    // a to-do's list id → whether it waits
  QHash<QString, bool> _parents;  // a list's parent id → whether it waits
  QHash<QString, bool> _tags;     // a tag id → whether it waits
  QHash<QString, EventCalendar> _calendars;  // an event's calendar id → what it is
};
// Whether a queued event change waits because its external account's server
// refused the credentials of an earlier write (CalendarWriteHolds): held,
// neither sent nor failed, until the account is saved again or retried.
[[nodiscard]] bool isEventWriteHeld(Engine& engine, const SyncQueueEntry& entry);
// The same within a scan.
[[nodiscard]] bool isEventWriteHeld(Engine& engine, const SyncQueueEntry& entry, SyncEntryWaits& scan);
// The account of a queued event change's calendar; none for another kind of
// change or a calendar no longer known.
[[nodiscard]] std::optional<QString> eventEntryAccountId(Engine& engine, const SyncQueueEntry& entry);
// The to-do list of a local id or of a cloud id.
[[nodiscard]] std::optional<TodoListItem> findTodoListById(const TodoAccountManager& lists, const QString& id);
