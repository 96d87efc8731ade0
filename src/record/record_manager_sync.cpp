// The record store's side of cloud sync: what to upload, acknowledgements,
// pulled records and category rows, and the logout clean-up.
#include "record/record_manager.h"

#include "record/record_database.h"
#include "record/record_steps.h"
#include "record/record_store_ports.h"
#include "engine/engine.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>
#include <iterator>

QList<RecordPtr> RecordManager::getUnsyncedRecords() const {
  QList<RecordPtr> out;
  for (const RecordPtr& r : _recordList) {
    if (!r->remoteId.isEmpty() ? r->needsCloudSync : !r->isDeleted) out << r;
  }
  return out;
}

QList<RecordCategory> RecordManager::getUnsyncedCategoryMetas() {
  _ensureCanonicalCacheReady();
  QList<RecordCategory> out;
  for (const QString& n : _normalizedCategoryKeys()) {
    RecordCategory merged = _buildMergedCategoryMeta(n);
    if (merged.isUnsynced()) out << merged;
  }
  return out;
}

void RecordManager::synchronizeCloudRecords(std::function<void(std::function<void()> finished)> action) {
  cloudStep([action = std::move(action)](Done finished) { action([finished] { finished({}); }); });
}

void RecordManager::acknowledgeServerId(qint64 localId, const QString& remoteId,
                                        const std::optional<QString>& uploadedJson, qint64 serverTime,
                                        std::function<bool()> isStale, bool deleted, Done done) {
  QPointer<RecordManager> self(this);
  writeStep([=](Done finished) {
    const auto reply = [done, finished](const QString& error) {
      if (done) done(error);
      finished(error);
    };
    if (isStale && isStale()) return reply({});
    if (!self || !self->_initialized || !self->_db || remoteId.isEmpty()) return reply({});
    const RecordPtr stored = self->getRecord(localId);
    if (!stored) return reply({});
    const bool unchanged = uploadedJson && stored->isDeleted == deleted &&
                           json::dump(stored->toJson()) == *uploadedJson;
    const std::optional<bool> flag = unchanged ? std::optional<bool>(false) : std::nullopt;
    const std::optional<qint64> revision =
        stored->serverRevision < serverTime ? std::optional<qint64>(serverTime) : std::nullopt;
    self->_db->bindRemoteId(localId, remoteId, flag, revision, [self, localId, remoteId, flag, revision, reply](const QString& error) {
      if (!self) return reply({});
      if (!error.isEmpty()) return reply(error);
      const RecordPtr current = self->getRecord(localId);
      if (current) {
        RecordItem r = *current;
        r.remoteId = remoteId;
        if (flag) r.needsCloudSync = false;
        if (revision) r.serverRevision = *revision;
        // Kept up to date in place: a queue of thousands of new records
        // acknowledges them one by one.
        self->replaceTracked(std::make_shared<const RecordItem>(r));
      }
      // Another local row of the same remote id left the table in the bind.
      bool removed = false;
      for (auto it = self->_recordList.begin(); it != self->_recordList.end();) {
        if ((*it)->remoteId == remoteId && (*it)->id != localId) {
          self->_byId.remove((*it)->id);
          it = self->_recordList.erase(it);
          removed = true;
        } else {
          ++it;
        }
      }
      if (removed) {
        self->_rebuildRecordLookupIndex();
        self->_rebuildCanonicalNameCache();
      }
      // The record as bound now (its server id, and unsent only if edited meanwhile).
      const RecordPtr bound = self->getRecord(localId);
      StoreChange change = recordsChange(StoreChange::Kind::saved, bound ? QList<RecordItem>{*bound} : QList<RecordItem>{});
      change.ids = QStringList{QString::number(localId)};
      // Its server id and sync state only, unless rows went: no view shows them.
      change.shown = removed;
      self->announceStored(change);
      reply({});
    });
  });
}

void RecordManager::applyServerChanges(const QList<RecordServerChange>& changes,
                                       std::function<void(QSet<QString>, QString)> done) {
  QPointer<RecordManager> self(this);
  cloudStep([self, changes, done](Done cloudFinished) {
    if (!self) return cloudFinished({});
    // The pull runs inside the write queue; the cloud queue waits for it.
    self->writeStep([self, changes, done, cloudFinished](Done writeFinished) {
      if (!self) {
        writeFinished({});
        return cloudFinished({});
      }
      self->applyServerChangesNow(changes, [done, writeFinished, cloudFinished](QSet<QString> handled, const QString& error) {
        if (done) done(std::move(handled), error);
        writeFinished(error);
        cloudFinished(error);
      });
    });
  });
}

void RecordManager::applyServerChangesNow(const QList<RecordServerChange>& input,
                                          std::function<void(QSet<QString>, QString)> done) {
  if (!_initialized || !_db) return done({}, kRecordStoreNotInitialized);
  if (input.isEmpty()) return done({}, {});
  // The last change of each remote id, at the place of its last occurrence.
  QHash<QString, qsizetype> lastIndex;
  for (qsizetype i = 0; i < input.size(); ++i) {
    if (input[i].remoteId.isEmpty()) return done({}, QStringLiteral("Record remote id cannot be empty"));
    lastIndex.insert(input[i].remoteId, i);
  }
  QList<RecordServerChange> kept;
  for (qsizetype i = 0; i < input.size(); ++i)
    if (lastIndex.value(input[i].remoteId) == i) kept << input[i];
  QHash<QString, QString> canonical;
  for (const RecordServerChange& c : kept) {
    if (!c.record) continue;
    const QString name = _canonicalNameForWrite(c.record->name);
    if (name.isEmpty()) return done({}, QStringLiteral("Record name cannot be empty"));
    canonical.insert(c.remoteId, name);
  }
  auto queue = _engine.get<RecordStorePorts>().syncQueue;
  QSet<QString> handled;
  QList<RecordDatabaseChange> prepared;
  QStringList newTrackers;
  QSet<QString> seenTrackers;
  for (const RecordServerChange& c : kept) {
    const RecordPtr local = _recordByRemoteId.value(c.remoteId);
    if (local && local->needsCloudSync && !c.overUnsent) continue;  // the local change wins
    if (!c.overUnsent && queue && queue->hasPendingRecordMutation(c.remoteId)) continue;
    handled.insert(c.remoteId);
    // A deletion without a revision still deletes; only a revision it carries is compared.
    const bool compared = c.record || c.serverRevision > 0;
    if (compared && local && local->serverRevision > 0 && local->serverRevision >= c.serverRevision) continue;
    if (!c.record) {
      prepared << RecordDatabaseChange{std::nullopt, c.remoteId};
      continue;
    }
    RecordItem r = *c.record;
    r.id = local ? local->id : 0;
    r.remoteId = c.remoteId;
    r.name = canonical.value(c.remoteId);
    r.needsCloudSync = false;
    r.serverRevision = c.serverRevision;
    r.updatedAt = c.record->updatedAt >= 1 ? c.record->updatedAt : (local ? local->updatedAt : 0);
    if (!seenTrackers.contains(r.name)) {
      seenTrackers.insert(r.name);
      newTrackers << r.name;
    }
    prepared << RecordDatabaseChange{r, {}};
  }
  QPointer<RecordManager> self(this);
  const auto write = [self, prepared, handled, done] {
    if (!self) return;
    self->_db->applyServerChanges(prepared, [self, prepared, handled, done](const RecordServerApplied& applied,
                                                                           const QString& error) {
      if (!self) return;
      if (!error.isEmpty()) return done({}, error);
      self->applyStoredServerChanges(prepared, applied);
      // A pull is told like the user's own change: the records it wrote or removed.
      QList<RecordItem> written;
      for (const RecordDatabaseChange& c : prepared)
        if (c.record) written << *c.record;
      StoreChange change = recordsChange(StoreChange::Kind::saved, written);
      change.ids.clear();
      for (qint64 id : applied.ids) change.ids << QString::number(id);
      for (qint64 id : applied.removedIds) change.ids << QString::number(id);
      change.pulled = true;
      self->announceStored(change);
      done(handled, {});
    });
  };
  // Trackers new to this device get their settings row (queued for upload).
  forEachInOrder<QString>(
      std::make_shared<QStringList>(newTrackers),
      [self](const QString& name, std::function<void(const QString&)> next) {
        if (self) self->_ensureCategoryMetaExistsForWrite(name, next);
      },
      [write, done](const QString& error) {
        if (!error.isEmpty()) return done({}, error);
        write();
      });
}

// The table after a pull, applied to memory record by record, as a local
// write is: the versions the batch replaced or removed leave the list, the
// indexes and the name caches, and the stored ones are merged into the list in
// record order. (Sorting and indexing every record again after each chunk
// grew with the store; the result is the same.)
void RecordManager::applyStoredServerChanges(const QList<RecordDatabaseChange>& changes,
                                             const RecordServerApplied& applied) {
  _ensureCanonicalCacheReady();
  const QSet<qint64> removed(applied.removedIds.begin(), applied.removedIds.end());
  QSet<qint64> storedIds;
  std::vector<RecordPtr> stored;
  for (qsizetype i = 0; i < changes.size() && i < applied.ids.size(); ++i) {
    if (!changes[i].record || removed.contains(applied.ids[i])) continue;
    RecordItem r = *changes[i].record;
    r.id = applied.ids[i];
    storedIds.insert(r.id);
    stored.push_back(std::make_shared<const RecordItem>(std::move(r)));
  }
  std::vector<RecordPtr> kept;
  kept.reserve(_recordList.size());
  for (const RecordPtr& r : _recordList) {
    if (!storedIds.contains(r->id) && !removed.contains(r->id)) {
      kept.push_back(r);
      continue;
    }
    untrackLive(r);
    if (!r->remoteId.isEmpty() && _recordByRemoteId.value(r->remoteId) == r) _recordByRemoteId.remove(r->remoteId);
    _byId.remove(r->id);
  }
  // Newest first; the id breaks ties, so the order is total.
  const auto before = [](const RecordPtr& a, const RecordPtr& b) { return a->compareTo(*b) < 0; };
  std::sort(stored.begin(), stored.end(), before);
  _recordList.clear();
  _recordList.reserve(kept.size() + stored.size());
  std::merge(kept.begin(), kept.end(), stored.begin(), stored.end(), std::back_inserter(_recordList), before);
  for (const RecordPtr& r : stored) {
    _byId.insert(r->id, r);
    if (!r->remoteId.isEmpty()) _recordByRemoteId.insert(r->remoteId, r);
    trackLive(r);
  }
}

void RecordManager::mergeRecordCategoriesFromServer(const Json& rows, Done done) {
  if (!_initialized) {
    if (done) done(QStringLiteral("记录尚未就绪"));
    return;
  }
  auto list = std::make_shared<std::vector<Json>>();
  if (rows.is_array())
    for (const Json& r : rows) list->push_back(r);
  mergeCategoryRows(list, 0, std::move(done));
}

void RecordManager::mergePulledRecordCategory(const Json& settings, bool serverOrder, bool overOffered, Done done) {
  QPointer<RecordManager> self(this);
  writeStep([self, settings, serverOrder, overOffered, done](Done finished) {
    const auto reply = [done, finished](const QString& error) {
      if (done) done(error);
      finished(error);
    };
    if (!self || !self->_initialized) return reply(QStringLiteral("记录尚未就绪"));
    auto one = std::make_shared<std::vector<Json>>(std::vector<Json>{settings});
    self->mergeCategoryRows(one, 0, reply, serverOrder, overOffered);
  });
}

void RecordManager::mergeCategoryRows(std::shared_ptr<std::vector<Json>> rows, size_t index, Done done,
                                      bool serverOrder, bool overOffered) {
  if (index >= rows->size()) {
    if (done) done({});
    return;
  }
  QPointer<RecordManager> self(this);
  const auto next = [self, rows, index, done, serverOrder, overOffered](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) {
      if (done) done(error);
      return;
    }
    self->mergeCategoryRows(rows, index + 1, done, serverOrder, overOffered);
  };
  QString why;
  const auto pulled = RecordCategory::fromServerJson((*rows)[index], &why);
  if (!pulled) return next(why.isEmpty() ? QStringLiteral("记录分类格式无效") : why);
  if (pulled->name.isEmpty()) return next(QStringLiteral("记录分类名称为空"));
  RecordCategory incoming = *pulled;
  const std::optional<RecordCategory> local =
      _categoryMetas.contains(incoming.name) ? std::optional<RecordCategory>(_categoryMetas.value(incoming.name))
                                             : std::nullopt;
  // Check-in inference: a tracker whose live records of exactly this name all
  // lack type and value is a check-in habit.
  bool inferred = false;
  if (!incoming.isCheckIn) {
    bool any = false;
    bool allPlain = true;
    for (const RecordPtr& r : _recordList) {
      if (r->isDeleted || r->name != incoming.name) continue;
      any = true;
      if (!r->type.isEmpty() || !r->value.isEmpty()) {
        allPlain = false;
        break;
      }
    }
    inferred = any && allPlain;
  }
  // By the server's order the pulled copy is the later write; else newer wins
  // on the times as sent: an inferred flag does not make an old row newer
  // than an unsent local change.
  if (!local || serverOrder || incoming.updatedAt >= local->updatedAt) {
    // The inferred check-in flag is this device's reading, stamped now.
    if (inferred) {
      incoming.isCheckIn = true;
      incoming.updatedAt = nowMs();
    }
    RecordCategory merged = incoming;
    merged.id = 0;
    // A local value the cloud lacks is added, unless it is an unsent change
    // the copy goes over (it waits offered, never sent in part): the queue
    // says so, whatever this device's clock stamped on it.
    const bool fillIn = local && !overOffered && (!serverOrder || !local->isUnsynced());
    const bool localIcon = incoming.iconCodePoint == 0 && fillIn && local->iconCodePoint != 0;
    const bool localColor = incoming.colorValue == 0 && fillIn && local->colorValue != 0;
    if (localIcon) merged.iconCodePoint = local->iconCodePoint;
    if (localColor) merged.colorValue = local->colorValue;
    if (merged.remoteId.isEmpty() && local) merged.remoteId = local->remoteId;
    if (!localIcon && !localColor) {
      merged.syncedAt = incoming.updatedAt;
      merged.updatedAt = incoming.updatedAt;
      return saveCategoryMetaSynced(merged, next);
    }
    // The cloud lacks what this device adds: upload it, once.
    merged.syncedAt = local ? local->syncedAt : 0;
    merged.updatedAt = nowMs();
    return _saveCategoryMeta(merged, next);
  }
  if (!incoming.remoteId.isEmpty() && local->remoteId.isEmpty()) {
    RecordCategory kept = *local;
    kept.remoteId = incoming.remoteId;
    return saveCategoryMetaSynced(kept, next);
  }
  next({});
}

void RecordManager::deleteCategoryMetaSynced(const QString& name, Done done) {
  if (!_categoryDb) {
    if (done) done({});
    return;
  }
  QPointer<RecordManager> self(this);
  _categoryDb->deleteByName(name, [self, name, done](const QString& error) {
    if (!self) return;
    if (error.isEmpty()) {
      self->untrackCategory(name);
      self->announceStored(categoriesChange(StoreChange::Kind::removed, {name}));
    }
    if (done) done(error);
  });
}

void RecordManager::deleteSyncedRecords(const QSet<QString>& keptLocalIds, Done done) {
  QPointer<RecordManager> self(this);
  writeStep([self, keptLocalIds, done](Done finished) {
    const auto reply = [done, finished](const QString& error) {
      if (done) done(error);
      finished(error);
    };
    if (!self || !self->_initialized || !self->_db) return reply({});
    QList<qint64> ids;
    for (const RecordPtr& r : self->_recordList)
      if (!r->remoteId.isEmpty() && !keptLocalIds.contains(QString::number(r->id))) ids << r->id;
    const auto finish = [self, ids, reply](const QString& error) {
      if (!self) return reply({});
      if (!error.isEmpty()) return reply(error);
      const QSet<qint64> gone(ids.begin(), ids.end());
      std::erase_if(self->_recordList, [&](const RecordPtr& r) { return gone.contains(r->id); });
      for (qint64 id : ids) self->_byId.remove(id);
      logLine(QStringLiteral("RecordManager: 已删除 %1 条已同步记录").arg(ids.size()));
      self->_rebuildRecordLookupIndex();
      self->_rebuildCanonicalNameCache();
      StoreChange change = StoreChange::of(StoreKind::records, StoreChange::Kind::removed);
      for (qint64 id : ids) change.ids << QString::number(id);
      change.whole = true;
      self->announceStored(change);
      reply({});
    };
    if (ids.isEmpty()) return finish({});
    self->_db->removeMany(ids, finish);
  });
}

void RecordManager::deleteSyncedCategoryMetas(const QSet<QString>& keptNames, Done done) {
  if (!_initialized || !_categoryDb) {
    if (done) done({});
    return;
  }
  QStringList names;
  for (auto it = _categoryMetas.cbegin(); it != _categoryMetas.cend(); ++it)
    if (!it.value().remoteId.isEmpty() && !keptNames.contains(it.key())) names << it.key();
  if (names.isEmpty()) {
    if (done) done({});
    return;
  }
  QPointer<RecordManager> self(this);
  _categoryDb->deleteByNames(names, [self, names, done](const QString& error) {
    if (!self) return;
    if (error.isEmpty()) {
      for (const QString& n : names) self->untrackCategory(n);
      logLine(QStringLiteral("RecordManager: 已删除 %1 条已同步记录分类").arg(names.size()));
      self->announceStored(categoriesChange(StoreChange::Kind::removed, names));
    }
    if (done) done(error);
  });
}
