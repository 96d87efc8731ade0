#pragma once

#include "platform/store_changes.h"
#include "record/record_item.h"
#include "time/date_time.h"
#include "utils/json.h"
#include "utils/operation_chain.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Engine;
class RecordCategoryDatabase;
class RecordDatabase;
struct RecordDatabaseChange;
struct RecordServerApplied;
enum class SyncOperationType;

using RecordPtr = std::shared_ptr<const RecordItem>;

// A tracker as an editor or a listing sees it.
struct RecordProfile {
  bool isCheckIn = false;
  QString unit;  // of the latest live record
  qint64 iconCodePoint = 0;
  qint64 colorValue = 0;
  bool operator==(const RecordProfile&) const = default;
};

// One pulled record change: a record to insert or update, or none for a delete.
struct RecordServerChange {
  QString remoteId;
  std::optional<RecordItem> record;
  qint64 serverRevision = 0;
  // The pulled copy is the later write and goes over this device's unsent
  // change of the record, which the sync queue keeps for the user.
  bool overUnsent = false;
  [[nodiscard]] static RecordServerChange upsert(const RecordItem& record, qint64 revision) {
    return {record.remoteId, record, revision};
  }
  [[nodiscard]] static RecordServerChange remove(const QString& remoteId, qint64 revision) {
    return {remoteId, std::nullopt, revision};
  }
};

// The store of tracking records and tracker settings of one (main) engine:
// both files loaded into memory, every query answered from memory, every
// write stored first and then applied to memory, `changed` after each change.
// Record writes, upload acknowledgements and applied pulls run one at a time
// on the write queue; the sync engine's upload steps and pulls run on the
// cloud queue, which may wait for the write queue, never the reverse.
// A tracker's settings as a change of the record categories touched them, for
// the sync queue (the change's `versions` hold a list of these).
struct RecordCategoryChange {
  StoreVersion<RecordCategory>::Step step = StoreVersion<RecordCategory>::Step::updated;
  RecordCategory category;
  // A removed tracker: the remote ids of the records removed with it.
  QStringList deletedRecordRemoteIds;
};

class RecordManager final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const QString& error)>;  // empty: success
  using RecordDone = std::function<void(std::optional<RecordItem> record, QString error)>;
  using RemovedDone = std::function<void(QMap<qint64, QString> removed, QString error)>;

  explicit RecordManager(Engine& engine);
  ~RecordManager() override;

  // --- start-up ---
  void init(Done done = {});
  [[nodiscard]] bool isInitialized() const { return _initialized; }
  void clearAllData(Done done = {});

  // --- names ---
  [[nodiscard]] static QString normalizeRecordName(const QString& name);
  // The tracker's canonical name; "" for a name of blanks or invisible characters.
  [[nodiscard]] QString resolveCategoryName(const QString& name);
  [[nodiscard]] QStringList getAllCategoryNames();

  // --- tracker settings ---
  // The merged settings, or an unsaved default of the canonical name.
  [[nodiscard]] RecordCategory getCategoryMeta(const QString& name);
  [[nodiscard]] QList<RecordCategory> getAllCategoryMetas();
  [[nodiscard]] QStringList getLockedNames();
  [[nodiscard]] QStringList getStarredNames();
  [[nodiscard]] QStringList getAllCategoryTags();
  void ensureCategoryMeta(const QString& name, Done done = {});
  void setCategoryTag(const QString& name, const QString& tag, Done done = {});
  void setCategoryCheckInConfig(const QString& name, bool isCheckIn, Done done = {});
  void setCategoryAppearance(const QString& name, qint64 iconCodePoint, qint64 colorValue, Done done = {});
  void toggleLock(const QString& name, Done done = {});
  // Sets the lock as asked (a screen's toggle must not undo a lock set meanwhile).
  void setLock(const QString& name, bool locked, Done done = {});
  void toggleStar(const QString& name, Done done = {});
  // Stores a category as the cloud confirmed or sent it; queues nothing.
  void saveCategoryMetaSynced(const RecordCategory& category, Done done = {});
  // Sets every setting of the tracker `settings` names (star, lock, tag,
  // icon, colour, check-in) as `settings` holds them, stamped now and queued.
  void setCategorySettings(const RecordCategory& settings, Done done = {});

  // --- record writes ---
  void create(const RecordItem& record, RecordDone done = {});
  void createAll(const QList<RecordItem>& records, bool syncToServer,
                 std::function<void(QList<RecordItem> stored, QString error)> done = {});
  // Stores the caller's copy of a stored record; its deletion and sync
  // revision stay as stored. Fails when no record has the id.
  void update(const RecordItem& record, RecordDone done = {});
  // Soft-deletes; an id of no record changes nothing.
  void remove(qint64 id, Done done = {});
  // Soft-deletes every live record of the tracker: local id → remote id.
  void removeByName(const QString& name, RemovedDone done = {});
  // removeByName, then the tracker's settings go (and the cloud is told).
  void removeCategoryByName(const QString& name, RemovedDone done = {});

  // --- queries ---
  [[nodiscard]] RecordPtr getRecord(qint64 id) const { return _byId.value(id); }
  [[nodiscard]] RecordPtr getRecordByRemoteId(const QString& remoteId) const { return _recordByRemoteId.value(remoteId); }
  // The latest live record of each tracker (under its canonical name), newest first.
  [[nodiscard]] QList<RecordItem> getRecordList(const QString& keyword = {});
  [[nodiscard]] QList<RecordItem> getRecordListByName(const QString& name);
  [[nodiscard]] QStringList getRecordTypesByName(const QString& name);
  // Live records whose wall clock lies in [start, end], newest first.
  [[nodiscard]] QList<RecordPtr> getRecordsInRange(const DateTime& start, const DateTime& end) const;
  // Every record, soft-deleted ones included, newest first.
  [[nodiscard]] QList<RecordPtr> allRecords() const { return QList<RecordPtr>(_recordList.begin(), _recordList.end()); }
  [[nodiscard]] std::optional<RecordProfile> getRecordProfile(const QString& name);

  // --- cloud sync ---
  [[nodiscard]] QList<RecordPtr> getUnsyncedRecords() const;
  [[nodiscard]] QList<RecordCategory> getUnsyncedCategoryMetas();
  // Binds a confirmed upload. `isStale` true: the sync work it belongs to was
  // dropped, nothing happens.
  void acknowledgeServerId(qint64 localId, const QString& remoteId, const std::optional<QString>& uploadedJson,
                           qint64 serverTime, std::function<bool()> isStale, bool deleted, Done done = {});
  // Runs an upload step of the sync engine on the cloud queue.
  void synchronizeCloudRecords(std::function<void(std::function<void()> finished)> action);
  void applyServerChanges(const QList<RecordServerChange>& changes,
                          std::function<void(QSet<QString> handled, QString error)> done = {});
  // Pulled category rows (server JSON maps), in order: a row that does not read,
  // or has no name, stops the merge with its failure; the rows before it stay merged.
  void mergeRecordCategoriesFromServer(const Json& rows, Done done = {});
  // One pulled settings map, merged in the write queue; an unreadable map or an
  // empty name answers the failure, as in the list form.
  // `serverOrder`: the copy is the later write by the server's order and is
  // taken whatever the stamps say (this device holds no unsent change of it,
  // or the change waits offered to the user). `overOffered`: it went over
  // such a change just now, so nothing of the change is filled into it.
  void mergePulledRecordCategory(const Json& settings, bool serverOrder, bool overOffered, Done done);
  void deleteCategoryMetaSynced(const QString& name, Done done = {});
  // Logout: drops uploaded records (and categories) not kept.
  void deleteSyncedRecords(const QSet<QString>& keptLocalIds, Done done = {});
  void deleteSyncedCategoryMetas(const QSet<QString>& keptNames, Done done = {});

 Q_SIGNALS:
  void changed();

 private:
  struct RawNameStats {
    int liveCount = 0;
    RecordPtr newest;  // its newest live record
  };

  [[nodiscard]] qint64 nowMs() const;
  void notify() { Q_EMIT changed(); }
  // Tells the screens, then the engine's followers, of a committed change.
  void announceStored(const StoreChange& change);
  // The change of these records: their ids and the days they show on.
  [[nodiscard]] static StoreChange recordsChange(StoreChange::Kind kind, const QList<RecordItem>& records);
  // `synced`: the trackers as the sync queue is to hear of them (none: it hears nothing).
  [[nodiscard]] static StoreChange categoriesChange(StoreChange::Kind kind, const QStringList& names,
                                                    QList<RecordCategoryChange> synced = {});
  void reportFeature(const QString& name);
  void reportEvent(const QString& name);
  void reportClientAction(const QString& action, const RecordItem& record, bool withValue);

  // memory
  void loadState(std::function<void(QString error)> done);
  void setRecords(QList<RecordItem> records);
  void insertSorted(const RecordPtr& record);
  // Puts `record` in the place of the stored record of its id; the one it replaced.
  RecordPtr replaceRecord(const RecordPtr& record);
  // Keep the name indexes in step with one live record coming or going,
  // without walking every record.
  void trackLive(const RecordPtr& record);
  void untrackLive(const RecordPtr& record);
  void replaceTracked(const RecordPtr& record);
  // Keep the stored categories and the name indexes in step with one category
  // stored or removed, without walking every record.
  void trackCategory(const RecordCategory& category);
  void untrackCategory(const QString& name);
  void sortRecords();
  void _rebuildRecordLookupIndex();
  void _rebuildCanonicalNameCache();
  void _ensureCanonicalCacheReady();
  [[nodiscard]] const QString& normalized(const QString& raw);

  // names and settings
  [[nodiscard]] QString _canonicalNameForWrite(const QString& name) { return resolveCategoryName(name); }
  [[nodiscard]] bool _hasCategoryCandidateForNormalized(const QString& normalizedName) const;
  [[nodiscard]] QStringList _categoryCandidatesForNormalized(const QString& normalizedName) const;
  [[nodiscard]] bool _compareRecordNameCandidates(const QString& a, const QString& b) const;
  [[nodiscard]] RecordCategory _buildMergedCategoryMeta(const QString& normalizedName) const;
  [[nodiscard]] QStringList _normalizedCategoryKeys();
  [[nodiscard]] std::vector<RecordPtr> _recordsForNormalized(const QString& normalizedName);
  void _ensureCategoryMetaExistsForWrite(const QString& name, Done done);
  void _saveCategoryMeta(const RecordCategory& category, Done done);
  void storeCategory(const RecordCategory& category, bool queueSync, Done done);
  // Applies `change` to the merged settings and to every stored row of the
  // tracker, stamping now; nothing is written when `change` reports no change.
  void changeCategorySettings(const QString& name, const std::function<bool(RecordCategory&)>& change, Done done);

  // start-up migrations
  void _migrateLegacyRecordCategories(std::function<void(QString)> done);
  void _migrateCategoryAppearance(std::function<void(QString)> done);

  void writeStep(std::function<void(Done finished)> step);
  void cloudStep(std::function<void(Done finished)> step);
  void applyStoredServerChanges(const QList<RecordDatabaseChange>& changes, const RecordServerApplied& applied);
  void applyServerChangesNow(const QList<RecordServerChange>& changes,
                             std::function<void(QSet<QString>, QString)> done);
  void mergeCategoryRows(std::shared_ptr<std::vector<Json>> rows, size_t index, Done done, bool serverOrder = false,
                         bool overOffered = false);

  Engine& _engine;
  std::unique_ptr<RecordDatabase> _db;
  std::unique_ptr<RecordCategoryDatabase> _categoryDb;
  OperationChain _writeQueue;
  OperationChain _cloudQueue;
  bool _initialized = false;
  bool _initializing = false;
  QList<Done> _initWaiters;

  std::vector<RecordPtr> _recordList;  // record order, newest first
  QHash<qint64, RecordPtr> _byId;
  QHash<QString, RecordPtr> _recordByRemoteId;
  QMap<QString, RecordCategory> _categoryMetas;  // by stored name
  // The tracker settings' file did not open or was rebuilt from a damaged one.
  bool _categorySettingsLost = false;
  QHash<QString, QString> _canonicalNames;
  QHash<QString, QSet<QString>> _nameVariants;
  mutable QHash<QString, RecordCategory> _mergedCategoryMetas;
  QHash<QString, RawNameStats> _rawNameStats;
  QHash<QString, std::vector<RecordPtr>> _liveByNormalized;  // record order
  QHash<QString, QStringList> _categoryNamesByNormalized;
  QHash<QString, QString> _normalizedMemo;  // raw → normalised, a pure cache
};
