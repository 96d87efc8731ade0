#include "record/record_manager.h"

#include "calendar/event/event_store_ports.h"
#include "common/search/text_search.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "engine/held_ids.h"
#include "record/record_database.h"
#include "record/record_steps.h"
#include "record/record_store_ports.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>

namespace {

bool isInvisibleNameChar(char16_t c) { return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF; }

bool isSpaceLikeNameChar(char16_t c) {
  return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isCollapsedWhitespace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool recordBefore(const RecordPtr& a, const RecordPtr& b) { return a->compareTo(*b) < 0; }

}  // namespace

RecordManager::RecordManager(Engine& engine) : _engine(engine) {}

RecordManager::~RecordManager() = default;

qint64 RecordManager::nowMs() const { return _engine.clock().nowMillis(); }

void RecordManager::reportFeature(const QString& name) {
  if (auto usage = _engine.get<EventStorePorts>().usage) usage->reportFeatureUsage(name);
}

void RecordManager::reportEvent(const QString& name) {
  if (auto usage = _engine.get<EventStorePorts>().usage) usage->reportEvent(name);
}

void RecordManager::reportClientAction(const QString& action, const RecordItem& r, bool withValue) {
  auto usage = _engine.get<EventStorePorts>().usage;
  if (!usage) return;
  const auto has = [](const QString& s) { return s.trimmed().isEmpty() ? "false" : "true"; };
  Json params{{"has_type", has(r.type)}, {"has_unit", has(r.unit)}};
  if (withValue) params["has_value"] = has(r.value);
  usage->reportClientAction(action, params);
}

void RecordManager::writeStep(std::function<void(Done finished)> step) {
  _writeQueue.run([step = std::move(step)](OperationChain::Finished finished) {
    step([finished](const QString&) { finished(); });
  });
}

void RecordManager::cloudStep(std::function<void(Done finished)> step) {
  _cloudQueue.run([step = std::move(step)](OperationChain::Finished finished) {
    step([finished](const QString&) { finished(); });
  });
}

// --- start-up ---

void RecordManager::init(Done done) {
  if (_initialized) {
    if (done) done({});
    return;
  }
  if (done) _initWaiters << std::move(done);
  // Only the main window owns the record files.
  if (_initializing || !_engine.isMain()) return;
  _initializing = true;
  QPointer<RecordManager> self(this);
  const auto finish = [self](const QString& error) {
    if (!self) return;
    self->_initializing = false;
    const auto waiters = std::exchange(self->_initWaiters, {});
    for (const auto& w : waiters) w(error);
  };
  if (!_db) {
    _db = std::make_unique<RecordDatabase>(_engine.dataDir());
    _engine.get<DataAlerts>().watchStore(_db->worker(), QStringLiteral("追踪记录数据库"), {});
    _db->worker().setIdFloor(_engine.get<HeldIds>().floorOf(QStringLiteral("record")));
  }
  if (!_categoryDb) {
    _categoryDb = std::make_unique<RecordCategoryDatabase>(_engine.dataDir());
    _engine.get<DataAlerts>().watchStore(_categoryDb->worker(), QStringLiteral("追踪分类数据库"), {});
  }
  _db->init([self, finish](bool ok) {
    if (!self) return;
    // The categories' file is not required: without it settings live in memory only.
    self->_categoryDb->init([self, finish, ok](bool categoriesOk, bool rebuilt) {
      if (!self) return;
      self->_categorySettingsLost = !categoriesOk || rebuilt;
      if (!ok) {
        logLine(QStringLiteral("RecordManager init failed"));
        self->_db.reset();  // a later init opens the file again
        return finish(kRecordStoreNotInitialized);
      }
      self->_initialized = true;
      self->loadState([self, finish](const QString& error) {
        if (!self) return;
        if (!error.isEmpty()) return finish(error);
        self->_migrateLegacyRecordCategories([self, finish](const QString& error) {
          if (!self) return;
          if (!error.isEmpty()) return finish(error);
          self->_migrateCategoryAppearance([self, finish](const QString& error) {
            if (!self) return;
            if (error.isEmpty())
              logLine(QStringLiteral("RecordManager initialized with %1 records, %2 categories")
                          .arg(self->_recordList.size())
                          .arg(self->_categoryMetas.size()));
            self->announceStored(StoreChange::of(StoreKind::records, StoreChange::Kind::reloaded));
            finish(error);
          });
        });
      });
    });
  });
}

void RecordManager::loadState(std::function<void(QString)> done) {
  QPointer<RecordManager> self(this);
  _db->getAll([self, done](RecordDatabase::Loaded loaded, const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done(error);
    for (const QString& bad : loaded.unreadable) logLine(QStringLiteral("RecordManager: 跳过无法读取的追踪记录 ") + bad);
    self->_categoryDb->getAll([self, done, records = std::move(loaded.records)](RecordCategoryDatabase::Loaded cats,
                                                                                const QString& error) mutable {
      if (!self) return;
      if (!error.isEmpty()) return done(error);
      for (const QString& bad : cats.unreadable) logLine(QStringLiteral("RecordManager: 跳过无法读取的追踪分类 ") + bad);
      self->setRecords(std::move(records));
      self->_categoryMetas.clear();
      for (const RecordCategory& c : cats.categories) self->_categoryMetas.insert(c.name, c);
      self->_rebuildCanonicalNameCache();
      done({});
    });
  });
}

void RecordManager::setRecords(QList<RecordItem> records) {
  _recordList.clear();
  _recordList.reserve(size_t(records.size()));
  for (RecordItem& r : records) _recordList.push_back(std::make_shared<const RecordItem>(std::move(r)));
  sortRecords();
  _byId.clear();
  _byId.reserve(qsizetype(_recordList.size()));
  for (const RecordPtr& r : _recordList) _byId.insert(r->id, r);
  _rebuildRecordLookupIndex();
}

void RecordManager::sortRecords() { std::stable_sort(_recordList.begin(), _recordList.end(), recordBefore); }

void RecordManager::insertSorted(const RecordPtr& record) {
  _recordList.insert(std::upper_bound(_recordList.begin(), _recordList.end(), record, recordBefore), record);
  _byId.insert(record->id, record);
}

RecordPtr RecordManager::replaceRecord(const RecordPtr& record) {
  RecordPtr old;
  auto it = std::find_if(_recordList.begin(), _recordList.end(), [&](const RecordPtr& r) { return r->id == record->id; });
  if (it != _recordList.end()) {
    old = *it;
    _recordList.erase(it);
  }
  insertSorted(record);
  return old;
}

void RecordManager::trackLive(const RecordPtr& r) {
  if (r->isDeleted) return;
  RawNameStats& stats = _rawNameStats[r->name];
  ++stats.liveCount;
  if (!stats.newest || recordBefore(r, stats.newest)) stats.newest = r;
  const QString& n = normalized(r->name);
  if (n.isEmpty()) return;
  auto& live = _liveByNormalized[n];
  live.insert(std::upper_bound(live.begin(), live.end(), r, recordBefore), r);
  _nameVariants[n].insert(r->name);
  _canonicalNames.insert(n, n);
  _mergedCategoryMetas.remove(n);
}

void RecordManager::untrackLive(const RecordPtr& r) {
  if (!r || r->isDeleted) return;
  const QString& n = normalized(r->name);
  auto live = _liveByNormalized.find(n);
  if (live != _liveByNormalized.end()) {
    std::erase(live.value(), r);
    if (live.value().empty()) _liveByNormalized.erase(live);
  }
  auto stats = _rawNameStats.find(r->name);
  if (stats != _rawNameStats.end() && --stats->liveCount <= 0) {
    _rawNameStats.erase(stats);
    // The spelling stays a variant while a stored category carries it.
    if (!n.isEmpty() && !_categoryMetas.contains(r->name)) {
      auto variants = _nameVariants.find(n);
      if (variants != _nameVariants.end()) {
        variants->remove(r->name);
        if (variants->isEmpty()) {
          _nameVariants.erase(variants);
          _canonicalNames.remove(n);
        }
      }
    }
  } else if (stats != _rawNameStats.end() && stats->newest == r) {
    stats->newest.reset();
    for (const RecordPtr& other : _liveByNormalized.value(n))
      if (other->name == r->name) {
        stats->newest = other;
        break;
      }
  }
  if (!n.isEmpty()) _mergedCategoryMetas.remove(n);
}

void RecordManager::trackCategory(const RecordCategory& category) {
  _categoryMetas.insert(category.name, category);
  const QString& n = normalized(category.name);
  if (n.isEmpty()) return;
  QStringList& names = _categoryNamesByNormalized[n];
  if (!names.contains(category.name)) names << category.name;
  _nameVariants[n].insert(category.name);
  _canonicalNames.insert(n, n);
  _mergedCategoryMetas.remove(n);
}

void RecordManager::untrackCategory(const QString& name) {
  if (!_categoryMetas.remove(name)) return;
  const QString& n = normalized(name);
  if (n.isEmpty()) return;
  _mergedCategoryMetas.remove(n);
  auto names = _categoryNamesByNormalized.find(n);
  if (names != _categoryNamesByNormalized.end()) {
    names->removeAll(name);
    if (names->isEmpty()) _categoryNamesByNormalized.erase(names);
  }
  // The spelling stays a variant while a live record carries it.
  if (_rawNameStats.contains(name)) return;
  auto variants = _nameVariants.find(n);
  if (variants == _nameVariants.end()) return;
  variants->remove(name);
  if (variants->isEmpty()) {
    _nameVariants.erase(variants);
    _canonicalNames.remove(n);
  }
}

void RecordManager::replaceTracked(const RecordPtr& record) {
  const RecordPtr old = replaceRecord(record);
  untrackLive(old);
  trackLive(record);
  if (old && old->remoteId == record->remoteId) {
    if (!old->remoteId.isEmpty() && _recordByRemoteId.value(old->remoteId) == old)
      _recordByRemoteId.insert(old->remoteId, record);
  } else if ((!old || old->remoteId.isEmpty()) && !record->remoteId.isEmpty() &&
             !_recordByRemoteId.contains(record->remoteId)) {
    // A first server id that no other record holds: the index gains it alone.
    _recordByRemoteId.insert(record->remoteId, record);
  } else {
    _rebuildRecordLookupIndex();
  }
}

void RecordManager::_rebuildRecordLookupIndex() {
  _recordByRemoteId.clear();
  for (const RecordPtr& r : _recordList)
    if (!r->remoteId.isEmpty()) _recordByRemoteId.insert(r->remoteId, r);
}

void RecordManager::_migrateLegacyRecordCategories(std::function<void(QString)> done) {
  QStringList missing;
  QSet<QString> seen;
  for (const RecordPtr& r : _recordList) {
    if (r->isDeleted) continue;
    const QString& n = normalized(r->name);
    if (n.isEmpty() || seen.contains(n)) continue;
    seen.insert(n);
    if (!_hasCategoryCandidateForNormalized(n)) missing << n;
  }
  if (missing.isEmpty()) return done({});
  const qint64 now = nowMs();
  // A lock fails closed: a tracker whose settings were lost with a damaged
  // or unreadable file may have been locked, so it is until set again.
  const bool locked = _categorySettingsLost;
  if (locked) logLine(QStringLiteral("RecordManager: 追踪分类设置无法读取，%1 个追踪项按已加锁处理").arg(missing.size()));
  QPointer<RecordManager> self(this);
  forEachInOrder<QString>(
      std::make_shared<QStringList>(missing),
      [self, now, locked](const QString& name, std::function<void(const QString&)> next) {
        if (!self) return;
        RecordCategory category = RecordCategory::make(name, now);
        category.isLock = locked;
        self->_categoryDb->upsert(category, [self, category, next](qint64 id, const QString& error) {
          if (!self) return;
          if (!error.isEmpty()) return next(error);
          RecordCategory stored = category;
          if (id > 0) stored.id = id;
          self->_categoryMetas.insert(stored.name, stored);
          next({});
        });
      },
      [self, done](const QString& error) {
        if (!self) return;
        self->_rebuildCanonicalNameCache();
        done(error);
      });
}

void RecordManager::_migrateCategoryAppearance(std::function<void(QString)> done) {
  QPointer<RecordManager> self(this);
  _db->getNameIconColorSnapshot([self, done](QHash<QString, RecordAppearance> snapshot) {
    if (!self) return;
    // The spellings of one tracker fill it once: a spelling with an appearance of
    // its own (written by an earlier version) goes before the column defaults,
    // then the names in code-unit order.
    QStringList names = snapshot.keys();
    const auto ownAppearance = [&snapshot](const QString& name) {
      const RecordAppearance& a = snapshot[name];
      return a.icon != RecordDatabase::legacyIconDefault || a.color != RecordDatabase::legacyColorDefault;
    };
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
      const bool ownA = ownAppearance(a), ownB = ownAppearance(b);
      return ownA != ownB ? ownA : a < b;
    });
    QSet<QString> filled;
    QList<RecordCategory> toSave;
    for (const QString& raw : std::as_const(names)) {
      const RecordAppearance& a = snapshot[raw];
      if (a.icon == 0 && a.color == 0) continue;
      const QString target = self->resolveCategoryName(raw);
      if (target.isEmpty() || filled.contains(target)) continue;
      const auto found = self->_categoryMetas.constFind(target);
      RecordCategory category =
          found != self->_categoryMetas.cend() ? *found : RecordCategory::make(target, self->nowMs());
      if (category.iconCodePoint != 0 || category.colorValue != 0) continue;
      // Settings stored under another spelling of the tracker already give it an
      // icon or a colour: a row under the shown name would cover them.
      const RecordCategory merged = self->getCategoryMeta(target);
      if (merged.iconCodePoint != 0 || merged.colorValue != 0) continue;
      category.iconCodePoint = a.icon;
      category.colorValue = a.color;
      filled.insert(target);
      toSave << category;
    }
    forEachInOrder<RecordCategory>(
        std::make_shared<QList<RecordCategory>>(toSave),
        [self](const RecordCategory& c, std::function<void(const QString&)> next) {
          if (self) self->storeCategory(c, false, next);
        },
        done);
  });
}

void RecordManager::clearAllData(Done done) {
  QPointer<RecordManager> self(this);
  writeStep([self, done](Done finished) {
    const auto reply = [done, finished](const QString& error) {
      if (done) done(error);
      finished(error);
    };
    if (!self || !self->_initialized) return reply({});
    self->_db->removeAll([self, reply](const QString& error) {
      if (!self) return reply({});
      if (!error.isEmpty()) return reply(error);
      self->_categoryDb->deleteAll([self, reply](const QString& error) {
        if (!self) return reply({});
        self->setRecords({});
        if (error.isEmpty()) self->_categoryMetas.clear();
        self->_rebuildCanonicalNameCache();
        self->announceStored(StoreChange::of(StoreKind::records, StoreChange::Kind::reloaded));
        if (error.isEmpty()) self->announceStored(StoreChange::of(StoreKind::recordCategories, StoreChange::Kind::reloaded));
        reply(error);
      });
    });
  });
}

// --- names ---

QString RecordManager::normalizeRecordName(const QString& name) {
  QString out;
  out.reserve(name.size());
  bool pendingSpace = false;
  for (QChar ch : name) {
    const char16_t c = ch.unicode();
    if (isInvisibleNameChar(c)) continue;
    if (isCollapsedWhitespace(c) || isSpaceLikeNameChar(c)) {
      pendingSpace = true;
      continue;
    }
    if (pendingSpace && !out.isEmpty()) out += u' ';
    pendingSpace = false;
    out += ch;
  }
  // The trim also takes U+0085 (next line) at both ends.
  qsizetype from = 0;
  qsizetype to = out.size();
  while (from < to && (out[from] == u' ' || out[from].unicode() == 0x85)) ++from;
  while (to > from && (out[to - 1] == u' ' || out[to - 1].unicode() == 0x85)) --to;
  return from == 0 && to == out.size() ? out : out.mid(from, to - from);
}

const QString& RecordManager::normalized(const QString& raw) {
  auto it = _normalizedMemo.find(raw);
  if (it == _normalizedMemo.end()) it = _normalizedMemo.insert(raw, normalizeRecordName(raw));
  return it.value();
}

void RecordManager::_rebuildCanonicalNameCache() {
  _canonicalNames.clear();
  _nameVariants.clear();
  _mergedCategoryMetas.clear();
  _rawNameStats.clear();
  _liveByNormalized.clear();
  _categoryNamesByNormalized.clear();
  for (const RecordPtr& r : _recordList) {
    if (r->isDeleted) continue;
    RawNameStats& stats = _rawNameStats[r->name];
    if (stats.liveCount++ == 0) stats.newest = r;  // the list runs newest first
    const QString& n = normalized(r->name);
    if (n.isEmpty()) continue;
    _liveByNormalized[n].push_back(r);
    _nameVariants[n].insert(r->name);
  }
  for (auto it = _categoryMetas.cbegin(); it != _categoryMetas.cend(); ++it) {
    const QString& n = normalized(it.key());
    if (n.isEmpty()) continue;
    _nameVariants[n].insert(it.key());
    _categoryNamesByNormalized[n] << it.key();
  }
  for (auto it = _nameVariants.cbegin(); it != _nameVariants.cend(); ++it) _canonicalNames.insert(it.key(), it.key());
}

void RecordManager::_ensureCanonicalCacheReady() {
  if (_canonicalNames.isEmpty() && (!_recordList.empty() || !_categoryMetas.isEmpty())) _rebuildCanonicalNameCache();
}

QString RecordManager::resolveCategoryName(const QString& name) {
  const QString n = normalized(name);
  if (n.isEmpty()) return {};
  _ensureCanonicalCacheReady();
  return _canonicalNames.value(n, n);
}

QStringList RecordManager::getAllCategoryNames() {
  _ensureCanonicalCacheReady();
  QSet<QString> names;
  for (auto it = _nameVariants.cbegin(); it != _nameVariants.cend(); ++it) {
    const QString c = _canonicalNames.value(it.key(), it.key());
    if (!c.trimmed().isEmpty()) names.insert(c);
  }
  QStringList out(names.begin(), names.end());
  std::sort(out.begin(), out.end());
  return out;
}

bool RecordManager::_hasCategoryCandidateForNormalized(const QString& n) const {
  return !n.isEmpty() && _categoryNamesByNormalized.contains(n);
}

bool RecordManager::_compareRecordNameCandidates(const QString& a, const QString& b) const {
  const RawNameStats sa = _rawNameStats.value(a);
  const RawNameStats sb = _rawNameStats.value(b);
  if (sa.liveCount != sb.liveCount) return sa.liveCount > sb.liveCount;
  const bool ca = a == normalizeRecordName(a);
  const bool cb = b == normalizeRecordName(b);
  if (ca != cb) return ca;
  if (sa.liveCount > 0 && sb.liveCount > 0 && sa.newest != sb.newest) return recordBefore(sa.newest, sb.newest);
  return a < b;
}

QStringList RecordManager::_categoryCandidatesForNormalized(const QString& n) const {
  if (n.isEmpty()) return {};
  QStringList out = _categoryNamesByNormalized.value(n);
  std::sort(out.begin(), out.end(),
            [this](const QString& a, const QString& b) { return _compareRecordNameCandidates(a, b); });
  return out;
}

RecordCategory RecordManager::_buildMergedCategoryMeta(const QString& n) const {
  const QStringList candidates = _categoryCandidatesForNormalized(n);
  const QString display = _canonicalNames.value(n, n);
  if (candidates.isEmpty()) return RecordCategory::make(display, nowMs());
  QString primaryName = candidates.first();
  if (candidates.contains(display)) primaryName = display;
  const RecordCategory primary = _categoryMetas.value(primaryName);
  QList<RecordCategory> byTime;
  for (const QString& c : candidates) byTime << _categoryMetas.value(c);
  std::stable_sort(byTime.begin(), byTime.end(),
                   [](const RecordCategory& a, const RecordCategory& b) { return a.updatedAt > b.updatedAt; });
  RecordCategory merged;
  merged.id = primary.id;
  merged.remoteId = primary.remoteId;
  merged.name = display;
  merged.quickCheckInBehavior = primary.quickCheckInBehavior;
  for (const RecordCategory& c : byTime) {
    if (merged.tag.isEmpty() && !c.tag.isEmpty()) merged.tag = c.tag;
    if (merged.iconCodePoint == 0) merged.iconCodePoint = c.iconCodePoint;
    if (merged.colorValue == 0) merged.colorValue = c.colorValue;
    merged.isCheckIn = merged.isCheckIn || c.isCheckIn;
    if (merged.quickCheckInBehavior == RecordQuickCheckInBehavior::autoMode)
      merged.quickCheckInBehavior = c.quickCheckInBehavior;
    merged.syncedAt = std::max(merged.syncedAt, c.syncedAt);
    merged.updatedAt = std::max(merged.updatedAt, c.updatedAt);
    merged.isStar = merged.isStar || c.isStar;
    merged.isLock = merged.isLock || c.isLock;
  }
  if (!merged.isCheckIn) merged.quickCheckInBehavior = RecordQuickCheckInBehavior::autoMode;
  return merged;
}

QStringList RecordManager::_normalizedCategoryKeys() {
  QStringList out;
  QSet<QString> seen;
  for (auto it = _categoryMetas.cbegin(); it != _categoryMetas.cend(); ++it) {
    const QString& n = normalized(it.key());
    if (n.isEmpty() || seen.contains(n)) continue;
    seen.insert(n);
    out << n;
  }
  return out;
}

// --- tracker settings ---

RecordCategory RecordManager::getCategoryMeta(const QString& name) {
  const QString n = normalized(name);
  if (n.isEmpty()) return RecordCategory::make(QString(), nowMs());
  _ensureCanonicalCacheReady();
  if (_hasCategoryCandidateForNormalized(n)) {
    auto it = _mergedCategoryMetas.find(n);
    if (it == _mergedCategoryMetas.end()) it = _mergedCategoryMetas.insert(n, _buildMergedCategoryMeta(n));
    return it.value();
  }
  const QString canonical = _canonicalNameForWrite(name);
  return RecordCategory::make(canonical.isEmpty() ? n : canonical, nowMs());
}

QList<RecordCategory> RecordManager::getAllCategoryMetas() {
  _ensureCanonicalCacheReady();
  QList<RecordCategory> out;
  for (const QString& n : _normalizedCategoryKeys()) out << _buildMergedCategoryMeta(n);
  return out;
}

QStringList RecordManager::getLockedNames() {
  QStringList out;
  for (const RecordCategory& c : getAllCategoryMetas())
    if (c.isLock) out << c.name;
  return out;
}

QStringList RecordManager::getStarredNames() {
  QStringList out;
  for (const RecordCategory& c : getAllCategoryMetas())
    if (c.isStar) out << c.name;
  return out;
}

QStringList RecordManager::getAllCategoryTags() {
  QSet<QString> tags;
  for (const RecordCategory& c : getAllCategoryMetas())
    if (!c.tag.isEmpty()) tags.insert(c.tag);
  QStringList out(tags.begin(), tags.end());
  std::sort(out.begin(), out.end());
  return out;
}

void RecordManager::announceStored(const StoreChange& change) {
  if (change.shown) notify();
  _engine.get<StoreChanges>().announce(change);
}

StoreChange RecordManager::recordsChange(StoreChange::Kind kind, const QList<RecordItem>& records) {
  StoreChange change = StoreChange::of(StoreKind::records, kind);
  // The records the cloud has yet to hear of, each as it stands last: every
  // write reaches the sync queue through this announcement, whoever made it.
  QHash<qint64, qsizetype> lastOf;
  for (qsizetype i = 0; i < records.size(); ++i) lastOf.insert(records[i].id, i);
  StoreVersions<RecordItem> unsent;
  for (qsizetype i = 0; i < records.size(); ++i) {
    const RecordItem& r = records[i];
    const QString id = QString::number(r.id);
    if (!change.ids.contains(id)) change.ids << id;
    if (r.needsCloudSync && lastOf.value(r.id) == i) {
      const auto item = std::make_shared<const RecordItem>(r);
      using Step = StoreVersion<RecordItem>::Step;
      if (r.isDeleted) unsent.append({Step::removed, item, nullptr});
      else unsent.append({r.remoteId.isEmpty() ? Step::added : Step::updated, nullptr, item});
    }
    if (!r.hasDate()) continue;
    const DateTime day = DateTime::local(r.year, r.month, r.day);
    change.ranges << DateRange{day, day};
  }
  if (!unsent.isEmpty()) {
    change.sync = true;
    change.versions = std::move(unsent);
  }
  return change;
}

StoreChange RecordManager::categoriesChange(StoreChange::Kind kind, const QStringList& names,
                                            QList<RecordCategoryChange> synced) {
  // A tracker's settings (colour, icon, lock) show on every day of its records.
  StoreChange change = StoreChange::of(StoreKind::recordCategories, kind, names);
  change.whole = true;
  change.sync = !synced.isEmpty();
  if (change.sync) change.versions = std::move(synced);
  return change;
}

void RecordManager::storeCategory(const RecordCategory& category, bool queueSync, Done done) {
  QPointer<RecordManager> self(this);
  if (!_categoryDb) {
    if (done) done(kRecordStoreNotInitialized);
    return;
  }
  _categoryDb->upsert(category, [self, category, queueSync, done](qint64 id, const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) {
      if (done) done(error);
      return;
    }
    RecordCategory stored = category;
    if (id >= 1) stored.id = id;
    // A row updated by id may have been stored under another spelling.
    QStringList respelt;
    for (auto it = self->_categoryMetas.cbegin(); it != self->_categoryMetas.cend(); ++it)
      if (stored.id >= 1 && it.value().id == stored.id && it.key() != stored.name) respelt << it.key();
    for (const QString& name : respelt) self->untrackCategory(name);
    self->trackCategory(stored);
    QList<RecordCategoryChange> synced;
    if (queueSync) synced << RecordCategoryChange{.category = stored};
    self->announceStored(categoriesChange(StoreChange::Kind::saved, {stored.name}, synced));
    if (done) done({});
  });
}

void RecordManager::_saveCategoryMeta(const RecordCategory& category, Done done) {
  storeCategory(category, true, std::move(done));
}

void RecordManager::saveCategoryMetaSynced(const RecordCategory& category, Done done) {
  storeCategory(category, false, std::move(done));
}

void RecordManager::setCategorySettings(const RecordCategory& settings, Done done) {
  changeCategorySettings(settings.name, [settings](RecordCategory& c) {
    c.isStar = settings.isStar;
    c.isLock = settings.isLock;
    c.tag = settings.tag;
    c.iconCodePoint = settings.iconCodePoint;
    c.colorValue = settings.colorValue;
    c.isCheckIn = settings.isCheckIn;
    c.quickCheckInBehavior = settings.quickCheckInBehavior;
    return true;
  }, std::move(done));
}

void RecordManager::_ensureCategoryMetaExistsForWrite(const QString& name, Done done) {
  const QString n = normalized(name);
  _ensureCanonicalCacheReady();
  if (n.isEmpty() || _hasCategoryCandidateForNormalized(n)) {
    if (done) done({});
    return;
  }
  _saveCategoryMeta(RecordCategory::make(name, nowMs()), std::move(done));
}

void RecordManager::ensureCategoryMeta(const QString& name, Done done) {
  const QString canonical = resolveCategoryName(name);
  if (canonical.isEmpty()) {
    if (done) done({});
    return;
  }
  _ensureCategoryMetaExistsForWrite(canonical, std::move(done));
}

void RecordManager::changeCategorySettings(const QString& name, const std::function<bool(RecordCategory&)>& change,
                                           Done done) {
  const QString n = normalized(name);
  RecordCategory merged = getCategoryMeta(name);
  if (n.isEmpty() || !change(merged)) {
    if (done) done({});
    return;
  }
  const qint64 now = nowMs();
  merged.updatedAt = now;
  // Every stored spelling of the tracker takes the change too: the merged
  // settings read star and lock as "any row", so one row alone cannot unset them.
  QList<RecordCategory> rows;
  const QStringList candidates = _categoryCandidatesForNormalized(n);
  if (candidates.isEmpty()) rows << merged;
  for (const QString& c : candidates) {
    const RecordCategory row = _categoryMetas.value(c);
    RecordCategory copy = merged;
    copy.id = row.id;
    copy.remoteId = row.remoteId;
    copy.name = row.name;
    copy.syncedAt = row.syncedAt;
    rows << copy;
  }
  QPointer<RecordManager> self(this);
  forEachInOrder<RecordCategory>(
      std::make_shared<QList<RecordCategory>>(rows),
      [self](const RecordCategory& c, std::function<void(const QString&)> next) {
        if (self) self->_saveCategoryMeta(c, next);
      },
      [done](const QString& error) {
        if (done) done(error);
      });
}

void RecordManager::setCategoryTag(const QString& name, const QString& tag, Done done) {
  // Written even when unchanged: the stamp and the upload say the tag was chosen now.
  changeCategorySettings(name, [&tag](RecordCategory& c) {
    c.tag = tag;
    return true;
  }, std::move(done));
}

void RecordManager::setCategoryCheckInConfig(const QString& name, bool isCheckIn, Done done) {
  changeCategorySettings(name, [isCheckIn](RecordCategory& c) {
    const auto behavior = isCheckIn ? c.quickCheckInBehavior : RecordQuickCheckInBehavior::autoMode;
    if (c.isCheckIn == isCheckIn && c.quickCheckInBehavior == behavior) return false;
    c.isCheckIn = isCheckIn;
    c.quickCheckInBehavior = behavior;
    return true;
  }, std::move(done));
}

void RecordManager::setCategoryAppearance(const QString& name, qint64 icon, qint64 color, Done done) {
  changeCategorySettings(name, [icon, color](RecordCategory& c) {
    if (c.iconCodePoint == icon && c.colorValue == color) return false;
    c.iconCodePoint = icon;
    c.colorValue = color;
    return true;
  }, std::move(done));
}

void RecordManager::toggleLock(const QString& name, Done done) {
  changeCategorySettings(name, [](RecordCategory& c) {
    c.isLock = !c.isLock;
    return true;
  }, std::move(done));
}

void RecordManager::setLock(const QString& name, bool locked, Done done) {
  changeCategorySettings(name, [locked](RecordCategory& c) {
    if (c.isLock == locked) return false;
    c.isLock = locked;
    return true;
  }, std::move(done));
}

void RecordManager::toggleStar(const QString& name, Done done) {
  changeCategorySettings(name, [](RecordCategory& c) {
    c.isStar = !c.isStar;
    return true;
  }, std::move(done));
}

// --- queries ---

std::vector<RecordPtr> RecordManager::_recordsForNormalized(const QString& n) {
  if (n.isEmpty()) return {};
  _ensureCanonicalCacheReady();
  return _liveByNormalized.value(n);
}

QList<RecordItem> RecordManager::getRecordList(const QString& keyword) {
  _ensureCanonicalCacheReady();
  const std::optional<TextSearch> search = keyword.isEmpty() ? std::nullopt : std::optional<TextSearch>(TextSearch(keyword));
  std::vector<RecordPtr> latest;
  latest.reserve(size_t(_liveByNormalized.size()));
  for (auto it = _liveByNormalized.cbegin(); it != _liveByNormalized.cend(); ++it) {
    if (search) {
      // A keyword may be found in any record of the tracker, across the joins.
      QString text;
      for (const RecordPtr& r : it.value()) text += r->name + r->desc + r->type + r->unit + r->value;
      if (!search->matches(text)) continue;
    }
    latest.push_back(it.value().front());
  }
  std::sort(latest.begin(), latest.end(), recordBefore);
  QList<RecordItem> out;
  out.reserve(qsizetype(latest.size()));
  for (const RecordPtr& r : latest) {
    RecordItem item = *r;
    const QString& n = normalized(r->name);
    item.name = _canonicalNames.value(n, n);
    out << item;
  }
  return out;
}

QList<RecordItem> RecordManager::getRecordListByName(const QString& name) {
  const QString n = normalized(name);
  if (n.isEmpty()) return {};
  const QString canonical = resolveCategoryName(name);
  QList<RecordItem> out;
  for (const RecordPtr& r : _recordsForNormalized(n)) {
    RecordItem item = *r;
    item.name = canonical;
    out << item;
  }
  return out;
}

QStringList RecordManager::getRecordTypesByName(const QString& name) {
  QSet<QString> types;
  for (const RecordPtr& r : _recordsForNormalized(normalized(name)))
    if (!r->type.isEmpty()) types.insert(r->type);
  QStringList out(types.begin(), types.end());
  std::sort(out.begin(), out.end());
  return out;
}

QList<RecordPtr> RecordManager::getRecordsInRange(const DateTime& start, const DateTime& end) const {
  // Records are wall-clock values: compare the range's local wall clock, to the minute.
  const DateTime s = start.isUtc() ? start.toLocal() : start;
  const DateTime e = end.isUtc() ? end.toLocal() : end;
  qint64 startKey = RecordItem::minuteKeyOf(s.year(), s.month(), s.day(), s.hour(), s.minute());
  if (s.second() != 0 || s.millisecond() != 0 || s.microsecond() != 0) ++startKey;  // the next minute
  const qint64 endKey = RecordItem::minuteKeyOf(e.year(), e.month(), e.day(), e.hour(), e.minute());
  QList<RecordPtr> out;
  // Newest first: skip what lies after the end, stop at the first before the start.
  auto it = std::lower_bound(_recordList.begin(), _recordList.end(), endKey,
                             [](const RecordPtr& r, qint64 key) { return r->minuteKey() > key; });
  for (; it != _recordList.end(); ++it) {
    const RecordItem& r = **it;
    if (r.minuteKey() < startKey) break;
    if (r.year <= 0 || r.month <= 0 || r.day <= 0 || r.isDeleted) continue;
    out << *it;
  }
  return out;
}

std::optional<RecordProfile> RecordManager::getRecordProfile(const QString& name) {
  const QList<RecordItem> records = getRecordListByName(name);
  const bool hasCategory = _hasCategoryCandidateForNormalized(normalized(name));
  if (records.isEmpty() && !hasCategory) return std::nullopt;
  const RecordCategory meta = getCategoryMeta(name);
  return RecordProfile{meta.isCheckIn, records.isEmpty() ? QString() : records.first().unit, meta.iconCodePoint,
                       meta.colorValue};
}
