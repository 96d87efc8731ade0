#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class Engine;

// Small mends of the sync engine: events that came from the cloud but kept
// the pending status, record categories whose icon and colour never went up,
// unsent to-dos and events left on lists, tags and calendars a sign-out
// removed. One per main engine.
class SyncRepairs final : public QObject {
  Q_OBJECT

 public:
  explicit SyncRepairs(Engine& engine);

  // Marks synced the pulled events still pending with no queued change behind
  // them; only while the queue is fully known. Empty on success, else the error.
  QCoro::Task<QString> repairLegacyPulledEventStatus();
  // Once per installation: queues the record categories that have an icon or a colour.
  void migrateCategoryIconColorSync();
  // Unsent to-dos onto "inbox" when their list is gone, without the tags that are gone.
  QCoro::Task<QString> repairPreservedUnsyncedTodos();
  // Unsent events of the app's cloud calendars that are gone onto "default_category_none".
  QCoro::Task<QString> repairPreservedUnsyncedEvents(QSet<QString> ownCloudCategoryIds);

 private:

  Engine& _engine;
};
