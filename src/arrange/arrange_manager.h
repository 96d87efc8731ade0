#pragma once

#include "arrange/arrange_item.h"
#include "platform/store_changes.h"
#include "arrange/arrange_store_ports.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ArrangeDatabase;
class Engine;

// The owner of the shift plans of one engine: loads them from arranges.db once,
// holds them newest first, answers the enabled plan and each date's shift,
// applies every change to the file first and then to memory and the sync
// queue, applies downloads, and announces every change with `changed`. Only
// the main engine opens the file; the popup window's manager is filled from
// the main window's snapshot. A change whose write fails changes nothing and
// reaches its caller as an error.
class ArrangeManager final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const QString& error)>;  // empty: success

  explicit ArrangeManager(Engine& engine);
  ~ArrangeManager() override;

  [[nodiscard]] bool isInitialized() const { return _isInitialized; }
  // Opens the file and loads every plan not deleted; a call while one runs
  // waits for it. Sends no change notice.
  void init(Done done = {});

  // Copies of the held plans whose name holds the trimmed keyword (any case).
  [[nodiscard]] QList<ArrangeItem> getAll(const QString& keyword = {}) const;
  [[nodiscard]] std::optional<ArrangeItem> getById(qint64 id) const;
  // The newest enabled plan (the held instance, for reading), or none.
  [[nodiscard]] const ArrangeItem* getEnableItem() const;
  // The enabled plan's shift of the date, or none.
  [[nodiscard]] const WorkItem* getWorkForDate(int year, int month, int day) const;
  [[nodiscard]] QList<ArrangeItem> getUnsyncedArranges() const;

  // Stores a new plan; `created` is the plan with its new id.
  void create(const ArrangeItem& plan, std::function<void(ArrangeItem created, QString error)> done,
              bool syncToServer = true);
  // Stores the plan over the held one of its id.
  void update(const ArrangeItem& plan, Done done = {});
  // Sets (a kind id of 1 or more) or clears one date's override on the plan as
  // it is held now; an error when the plan is not held.
  void setCustomDate(qint64 planId, const QString& dateKey, std::optional<qint64> workId, Done done = {});
  void remove(qint64 id, Done done = {});
  // Makes that plan the only enabled one (none when it is not held), in one
  // transaction over the plans held when it starts.
  void setEnable(qint64 id, Done done = {});

  // The sync engine's side.
  void markSynced(qint64 id, Done done = {});
  void updateSyncStatus(qint64 id, qint64 serverId, Done done = {});
  void upsertFromServer(const ArrangeItem& plan, Done done = {});
  void updateBySyncId(const ArrangeItem& plan, std::function<void(bool found, QString error)> done);
  void removeBySyncId(qint64 syncId, Done done = {});
  // Logout: removes the uploaded plans whose id (as text) is not kept.
  void deleteSyncedArranges(const QSet<QString>& keepIds, Done done = {});

  // The popup window's copy of the plans.
  [[nodiscard]] Json exportPopupSnapshot() const;
  void applyPopupSnapshot(const Json& list);

 Q_SIGNALS:
  void changed();

 private:
  void ensureInit(Done then);
  void sortPlans();
  // Tells the screens, then the engine's followers, of a committed change.
  void announceStored(StoreChange change);
  [[nodiscard]] int indexOf(qint64 id) const;
  // Stores the plan, then puts it in the held list (replacing its id's entry,
  // if held) and tells `told` (none: the screens only).
  void storeAndHold(const ArrangeItem& plan, std::optional<StoreChange> told, Done done);

  Engine& _engine;
  std::unique_ptr<ArrangeDatabase> _db;
  bool _isInitialized = false;
  bool _initializing = false;
  QList<Done> _initWaiting;
  QList<ArrangeItem> _plans;
};
