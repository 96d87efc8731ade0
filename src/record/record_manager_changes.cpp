// The record writes: each runs on the write queue, stores the row first and
// then applies the change to memory, and answers after both.
#include "record/record_manager.h"

#include "record/record_database.h"
#include "record/record_steps.h"
#include "record/record_store_ports.h"

#include <QPointer>

namespace {
const QString kEmptyName = QStringLiteral("Record name cannot be empty");
const QString kNoRecord = QStringLiteral("Record not found");
}  // namespace

void RecordManager::create(const RecordItem& input, RecordDone done) {
  QPointer<RecordManager> self(this);
  writeStep([self, input, done](Done finished) {
    const auto fail = [done, finished](const QString& error) {
      if (done) done(std::nullopt, error);
      finished(error);
    };
    if (!self || !self->_initialized || !self->_db) return fail(kRecordStoreNotInitialized);
    RecordItem record = input;
    record.name = self->_canonicalNameForWrite(record.name);
    if (record.name.isEmpty()) return fail(kEmptyName);
    self->_ensureCategoryMetaExistsForWrite(record.name, [self, record, done, finished, fail](const QString& error) mutable {
      if (!self) return fail(kRecordStoreNotInitialized);
      if (!error.isEmpty()) return fail(error);
      record.updatedAt = self->nowMs();
      record.needsCloudSync = true;
      self->_db->create(record, [self, record, done, finished, fail](qint64 id, const QString& error) mutable {
        if (!self) return fail(kRecordStoreNotInitialized);
        if (!error.isEmpty()) return fail(error);
        record.id = id;
        const auto stored = std::make_shared<const RecordItem>(record);
        self->insertSorted(stored);
        self->trackLive(stored);
        // (A record brought back over its server row is found by it.)
        if (!record.remoteId.isEmpty()) self->_recordByRemoteId.insert(record.remoteId, stored);
        self->announceStored(recordsChange(StoreChange::Kind::saved, {record}));
        self->reportFeature(QStringLiteral("create_record"));
        if (done) done(record, {});
        finished({});
      });
    });
  });
}

void RecordManager::createAll(const QList<RecordItem>& input, bool syncToServer,
                              std::function<void(QList<RecordItem>, QString)> done) {
  QPointer<RecordManager> self(this);
  writeStep([self, input, syncToServer, done](Done finished) {
    const auto reply = [done, finished](QList<RecordItem> stored, const QString& error) {
      if (done) done(std::move(stored), error);
      finished(error);
    };
    if (!self || !self->_initialized || !self->_db) return reply({}, kRecordStoreNotInitialized);
    if (input.isEmpty()) return reply({}, {});
    QList<RecordItem> records;
    records.reserve(input.size());
    for (const RecordItem& r : input) {
      RecordItem copy = r;
      copy.id = 0;
      copy.name = self->_canonicalNameForWrite(r.name);
      if (copy.name.isEmpty()) return reply({}, kEmptyName);  // before anything is written
      copy.needsCloudSync = syncToServer;
      records << copy;
    }
    // Each new tracker gets its settings row first.
    auto names = std::make_shared<QStringList>();
    for (const RecordItem& r : records)
      if (!names->contains(r.name)) *names << r.name;
    const auto store = [self, records, syncToServer, reply](const QString& error) mutable {
      if (!self) return reply({}, kRecordStoreNotInitialized);
      if (!error.isEmpty()) return reply({}, error);
      const qint64 now = self->nowMs();
      for (RecordItem& r : records) r.updatedAt = now;
      self->_db->createAll(records, [self, records, syncToServer, reply](QList<qint64> ids, const QString& error) mutable {
        if (!self) return reply({}, kRecordStoreNotInitialized);
        if (!error.isEmpty()) return reply({}, error);
        for (qsizetype i = 0; i < records.size() && i < ids.size(); ++i) {
          records[i].id = ids[i];
          self->_recordList.push_back(std::make_shared<const RecordItem>(records[i]));
          self->_byId.insert(ids[i], self->_recordList.back());
        }
        self->sortRecords();
        self->_rebuildRecordLookupIndex();
        self->_rebuildCanonicalNameCache();
        self->announceStored(recordsChange(StoreChange::Kind::saved, records));
        if (syncToServer) self->reportFeature(QStringLiteral("create_record"));
        reply(records, {});
      });
    };
    forEachInOrder<QString>(
        names,
        [self](const QString& name, std::function<void(const QString&)> next) {
          if (self) self->_ensureCategoryMetaExistsForWrite(name, next);
        },
        store);
  });
}

void RecordManager::update(const RecordItem& input, RecordDone done) {
  QPointer<RecordManager> self(this);
  writeStep([self, input, done](Done finished) {
    const auto fail = [done, finished](const QString& error) {
      if (done) done(std::nullopt, error);
      finished(error);
    };
    if (!self || !self->_initialized || !self->_db) return fail(kRecordStoreNotInitialized);
    const RecordPtr stored = self->getRecord(input.id);
    // No success without a write: a record that is gone is reported as such.
    if (!stored) return fail(kNoRecord);
    RecordItem record = input;
    if (record.remoteId.isEmpty()) record.remoteId = stored->remoteId;
    // Deletion and the cloud's revision are the store's, not the editor's copy's.
    record.isDeleted = stored->isDeleted;
    record.serverRevision = stored->serverRevision;
    record.name = self->_canonicalNameForWrite(record.name);
    if (record.name.isEmpty()) return fail(kEmptyName);
    const RecordItem before = *stored;
    self->_ensureCategoryMetaExistsForWrite(record.name, [self, record, before, done, finished, fail](const QString& error) mutable {
      if (!self) return fail(kRecordStoreNotInitialized);
      if (!error.isEmpty()) return fail(error);
      record.updatedAt = self->nowMs();
      record.needsCloudSync = true;
      self->_db->updateMany({record}, [self, record, before, done, finished, fail](int changed, const QString& error) {
        if (!self) return fail(kRecordStoreNotInitialized);
        if (!error.isEmpty()) return fail(error);
        if (changed != 1 || !self->getRecord(record.id)) return fail(kNoRecord);
        self->replaceTracked(std::make_shared<const RecordItem>(record));
        self->announceStored(recordsChange(StoreChange::Kind::saved, {before, record}));
        self->reportClientAction(QStringLiteral("action_record_update"), record, true);
        if (done) done(record, {});
        finished({});
      });
    });
  });
}

void RecordManager::remove(qint64 id, Done done) {
  QPointer<RecordManager> self(this);
  writeStep([self, id, done](Done finished) {
    const auto reply = [done, finished](const QString& error) {
      if (done) done(error);
      finished(error);
    };
    if (!self || !self->_initialized || !self->_db) return reply({});
    const RecordPtr stored = self->getRecord(id);
    if (!stored) return reply({});
    RecordItem record = *stored;
    record.isDeleted = true;
    record.needsCloudSync = true;
    record.updatedAt = self->nowMs();
    self->_db->updateMany({record}, [self, record, reply](int, const QString& error) {
      if (!self) return reply({});
      if (!error.isEmpty()) return reply(error);
      self->replaceTracked(std::make_shared<const RecordItem>(record));
      self->announceStored(recordsChange(StoreChange::Kind::removed, {record}));
      self->reportEvent(QStringLiteral("delete_record"));
      self->reportClientAction(QStringLiteral("action_record_delete"), record, false);
      reply({});
    });
  });
}

void RecordManager::removeByName(const QString& name, RemovedDone done) {
  QPointer<RecordManager> self(this);
  writeStep([self, name, done](Done finished) {
    const auto reply = [done, finished](QMap<qint64, QString> removed, const QString& error) {
      if (done) done(std::move(removed), error);
      finished(error);
    };
    if (!self || !self->_initialized || !self->_db) return reply({}, {});
    const QString n = self->normalized(name);
    if (n.isEmpty()) return reply({}, {});
    const qint64 now = self->nowMs();
    QList<RecordItem> changed;
    QMap<qint64, QString> removed;
    for (const RecordPtr& r : self->_recordsForNormalized(n)) {
      RecordItem copy = *r;
      copy.isDeleted = true;
      copy.needsCloudSync = true;
      copy.updatedAt = now;
      changed << copy;
      removed.insert(copy.id, copy.remoteId);
    }
    if (changed.isEmpty()) return reply({}, {});
    // One transaction first; memory follows only what is stored.
    self->_db->updateMany(changed, [self, changed, removed, reply](int, const QString& error) {
      if (!self) return reply({}, {});
      if (!error.isEmpty()) return reply({}, error);
      for (const RecordItem& r : changed) self->replaceTracked(std::make_shared<const RecordItem>(r));
      self->announceStored(recordsChange(StoreChange::Kind::removed, changed));
      reply(removed, {});
    });
  });
}

void RecordManager::removeCategoryByName(const QString& name, RemovedDone done) {
  QPointer<RecordManager> self(this);
  removeByName(name, [self, name, done](QMap<qint64, QString> removed, const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) {
      if (done) done({}, error);
      return;
    }
    // The settings rows go on the write queue too, behind the records.
    self->writeStep([self, name, removed, done](Done finished) {
      const auto reply = [done, finished, removed](const QString& error) {
        if (done) done(removed, error);
        finished(error);
      };
      if (!self) return reply({});
      const QString n = self->normalized(name);
      const QString canonical = self->resolveCategoryName(name);
      QStringList remoteIds;
      for (const QString& id : removed)
        if (!id.trimmed().isEmpty() && !remoteIds.contains(id)) remoteIds << id;
      const QStringList candidates = self->_categoryCandidatesForNormalized(n);
      using TrackerStep = StoreVersion<RecordCategory>::Step;
      if (candidates.isEmpty()) {
        // No settings row, but the server still hears that the tracker's records went.
        if (!remoteIds.isEmpty())
          self->announceStored(categoriesChange(
              StoreChange::Kind::removed, {},
              {{.step = TrackerStep::removed,
                .category = RecordCategory::make(canonical.isEmpty() ? n : canonical, self->nowMs()),
                .deletedRecordRemoteIds = remoteIds}}));
        return reply({});
      }
      QList<RecordCategory> gone;
      for (const QString& c : candidates) gone << self->_categoryMetas.value(c);
      self->_categoryDb->deleteByNames(candidates, [self, gone, candidates, remoteIds, reply](const QString& error) {
        if (!self) return reply({});
        if (!error.isEmpty()) return reply(error);
        for (const QString& c : candidates) self->untrackCategory(c);
        QList<RecordCategoryChange> synced;
        for (qsizetype i = 0; i < gone.size(); ++i)
          synced << RecordCategoryChange{.step = TrackerStep::removed, .category = gone[i],
                                         .deletedRecordRemoteIds = i == 0 ? remoteIds : QStringList()};
        self->announceStored(categoriesChange(StoreChange::Kind::removed, candidates, synced));
        reply({});
      });
    });
  });
}
