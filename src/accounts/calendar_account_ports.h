#pragma once

#include "calendar/event/calendar_category.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Engine;

// What the calendar registry needs of the cloud sync queue: the uploads of the
// app's own cloud calendars, and the queued work of external calendars that a
// deletion removes. Empty while cloud sync is not installed in this engine:
// nothing is queued then, and nothing is pending.
class CategorySyncQueue {
 public:
  enum class Operation { create, update, remove };
  virtual ~CategorySyncQueue() = default;

  // Queues (or merges) a task; runs on its own, the registry does not wait. A
  // delete carries the remote ids of the calendar's events.
  virtual void addCategorySyncTask(const CalendarCategory& category, Operation operation,
                                   const QStringList& deletedEventRemoteIds = {}) = 0;
  // Removes the queued entries of these calendars (and the account's calendar
  // entries); `done` once the queue is stored.
  virtual void cancelCalendarSyncTasks(const QString& accountId, const QSet<QString>& categoryIds,
                                       std::function<void()> done) = 0;
  [[nodiscard]] virtual bool hasPendingCategoryMutation(const QString& categoryId, const QString& accountId) const = 0;
  [[nodiscard]] virtual bool hasPendingCategoryDeleteForRemoteId(const QString& remoteId) const = 0;
  // A calendar switched on: the account refreshes shortly.
  virtual void scheduleExternalAccountEnableRefresh(const QString& accountId, const QString& categoryId) = 0;
  // Without a calendar: every calendar of the account.
  virtual void cancelExternalAccountEnableRefresh(const QString& accountId,
                                                  const std::optional<QString>& categoryId = std::nullopt) = 0;
};

// The ports of one engine's calendar registry; set only where it is installed.
struct CalendarAccountPorts {
  explicit CalendarAccountPorts(Engine&) {}

  std::shared_ptr<CategorySyncQueue> syncQueue;
};
