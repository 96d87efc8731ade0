#include "arrange/arrange_manager.h"

#include "arrange/arrange_database.h"
#include "common/search/text_search.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "engine/held_ids.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>

namespace {
using ArrangeStep = StoreVersion<ArrangeItem>::Step;

// A plan the server has never seen goes up as new.
ArrangeStep arrangeSaveStep(const ArrangeItem& plan) { return plan.syncId < 1 ? ArrangeStep::added : ArrangeStep::updated; }

// A change of plans, for the followers (the sync queue takes those with `sync`).
StoreChange arrangeChange(StoreChange::Kind kind, bool sync, const QList<std::pair<ArrangeStep, ArrangeItem>>& plans) {
  StoreChange change = StoreChange::of(StoreKind::shiftPlans, kind);
  change.sync = sync;
  StoreVersions<ArrangeItem> versions;
  for (const auto& [step, plan] : plans) {
    auto held = std::make_shared<const ArrangeItem>(plan);
    versions << StoreVersion<ArrangeItem>{.step = step,
                                          .before = step == ArrangeStep::removed ? held : nullptr,
                                          .after = step == ArrangeStep::removed ? nullptr : held};
  }
  change.versions = versions;
  return change;
}
}  // namespace

ArrangeManager::ArrangeManager(Engine& engine) : _engine(engine) {}

ArrangeManager::~ArrangeManager() = default;

void ArrangeManager::init(Done done) {
  if (_isInitialized) {
    if (done) done({});
    return;
  }
  _initWaiting.push_back(std::move(done));
  if (_initializing) return;
  auto finish = [this](const QString& error) {
    _initializing = false;
    const auto waiting = std::exchange(_initWaiting, {});
    for (const auto& d : waiting)
      if (d) d(error);
  };
  if (!_engine.isMain()) {
    finish(QStringLiteral("ArrangeManager: only the main window opens arranges.db"));
    return;
  }
  _initializing = true;
  if (!_db) {
    _db = std::make_unique<ArrangeDatabase>(_engine.dataDir());
    _engine.get<DataAlerts>().watchStore(_db->worker(), QStringLiteral("排班数据库"), {});
    _db->worker().setIdFloor(_engine.get<HeldIds>().floorOf(QStringLiteral("arrange")));
  }
  QPointer<ArrangeManager> self(this);
  _db->init([self, finish](bool ok, const QString& error) {
    if (!self) return;
    if (!ok) {
      finish(error.isEmpty() ? QStringLiteral("arranges.db did not open") : error);
      return;
    }
    self->_db->getAll([self, finish](ArrangeDatabase::Loaded loaded, const QString& loadError) {
      if (!self) return;
      // A failed read leaves the manager unloaded, so the next change tries
      // again instead of working on an empty list.
      if (!loadError.isEmpty()) {
        logLine(QStringLiteral("ArrangeManager: load failed: ") + loadError);
        finish(loadError);
        return;
      }
      for (const QString& bad : loaded.unreadable)
        logLine(QStringLiteral("ArrangeManager: skipped unreadable plan row ") + bad);
      self->_plans = std::move(loaded.plans);
      self->sortPlans();
      self->_isInitialized = true;
      finish({});
    });
  });
}

void ArrangeManager::ensureInit(Done then) {
  // A manager filled from the popup snapshot has no file: its plans are read-only.
  if (_isInitialized) return then(_db ? QString() : QStringLiteral("ArrangeManager: these plans are a read-only copy"));
  init(std::move(then));
}

void ArrangeManager::sortPlans() {
  std::stable_sort(_plans.begin(), _plans.end(),
                   [](const ArrangeItem& a, const ArrangeItem& b) { return a.compareTo(b) < 0; });
}

int ArrangeManager::indexOf(qint64 id) const {
  for (int i = 0; i < _plans.size(); ++i)
    if (_plans[i].id == id) return i;
  return -1;
}

QList<ArrangeItem> ArrangeManager::getAll(const QString& keyword) const {
  const TextSearch search(keyword.trimmed());
  if (search.isEmpty()) return _plans;
  QList<ArrangeItem> out;
  for (const ArrangeItem& p : _plans)
    if (search.matches(p.name)) out.push_back(p);
  return out;
}

std::optional<ArrangeItem> ArrangeManager::getById(qint64 id) const {
  const int i = indexOf(id);
  return i < 0 ? std::nullopt : std::optional<ArrangeItem>(_plans[i]);
}

const ArrangeItem* ArrangeManager::getEnableItem() const {
  for (const ArrangeItem& p : _plans)
    if (p.enable && !p.isDelete) return &p;
  return nullptr;
}

const WorkItem* ArrangeManager::getWorkForDate(int year, int month, int day) const {
  const ArrangeItem* plan = getEnableItem();
  return plan ? plan->workForDate(year, month, day) : nullptr;
}

QList<ArrangeItem> ArrangeManager::getUnsyncedArranges() const {
  QList<ArrangeItem> out;
  for (const ArrangeItem& p : _plans)
    if (!p.isSync) out.push_back(p);
  return out;
}

void ArrangeManager::create(const ArrangeItem& plan, std::function<void(ArrangeItem, QString)> done,
                            bool syncToServer) {
  QPointer<ArrangeManager> self(this);
  ensureInit([self, plan, done, syncToServer](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done ? done(plan, error) : void();
    ArrangeItem stored = plan;
    stored.isSync = !syncToServer;
    stored.isDelete = false;
    self->_db->create(stored, [self, stored, done, syncToServer](qint64 id, const QString& writeError) mutable {
      if (!self) return;
      if (!writeError.isEmpty() || id < 1) {
        const QString why = writeError.isEmpty() ? QStringLiteral("arranges.db stored nothing") : writeError;
        logLine(QStringLiteral("ArrangeManager: create failed: ") + why);
        if (done) done(stored, why);
        return;
      }
      stored.id = id;
      self->_plans.push_back(stored);
      self->sortPlans();
      self->announceStored(arrangeChange(StoreChange::Kind::saved, syncToServer, {{ArrangeStep::added, stored}}));
      if (done) done(stored, {});
    });
  });
}

void ArrangeManager::storeAndHold(const ArrangeItem& plan, std::optional<StoreChange> told, Done done) {
  QPointer<ArrangeManager> self(this);
  _db->update(plan, [self, plan, told, done](int changed, const QString& error) {
    if (!self) return;
    if (!error.isEmpty() || (changed < 1 && plan.id >= 1)) {
      const QString why = error.isEmpty() ? QStringLiteral("arranges.db has no row %1").arg(plan.id) : error;
      logLine(QStringLiteral("ArrangeManager: write failed: ") + why);
      if (done) done(why);
      return;
    }
    const int i = self->indexOf(plan.id);
    if (i >= 0) {
      self->_plans[i] = plan;
      self->sortPlans();
    }
    if (told) self->announceStored(*told);
    else Q_EMIT self->changed();
    if (done) done({});
  });
}

void ArrangeManager::update(const ArrangeItem& plan, Done done) {
  QPointer<ArrangeManager> self(this);
  ensureInit([self, plan, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done ? done(error) : void();
    ArrangeItem stored = plan;
    stored.isSync = false;
    self->storeAndHold(stored, arrangeChange(StoreChange::Kind::saved, true, {{arrangeSaveStep(stored), stored}}), done);
  });
}

void ArrangeManager::setCustomDate(qint64 planId, const QString& dateKey, std::optional<qint64> workId, Done done) {
  QPointer<ArrangeManager> self(this);
  ensureInit([self, planId, dateKey, workId, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done ? done(error) : void();
    auto plan = self->getById(planId);
    if (!plan || dateKey.isEmpty()) {
      if (done) done(QStringLiteral("no shift plan %1").arg(planId));
      return;
    }
    if (workId && *workId >= 1) {
      plan->dateWorkMap.insert(dateKey, *workId);
    } else {
      plan->dateWorkMap.remove(dateKey);
    }
    self->update(*plan, done);
  });
}

void ArrangeManager::remove(qint64 id, Done done) {
  QPointer<ArrangeManager> self(this);
  ensureInit([self, id, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done ? done(error) : void();
    auto plan = self->getById(id);
    if (!plan) {
      if (done) done({});
      return;
    }
    if (plan->syncId < 1) {
      self->_db->remove(id, [self, id, done](int, const QString& writeError) {
        if (!self) return;
        if (!writeError.isEmpty()) return done ? done(writeError) : void();
        const int i = self->indexOf(id);
        if (i >= 0) self->_plans.removeAt(i);
        self->announceStored(StoreChange::of(StoreKind::shiftPlans, StoreChange::Kind::removed));
        if (done) done({});
      });
      return;
    }
    ArrangeItem deleted = *plan;
    deleted.isDelete = true;
    deleted.isSync = false;
    self->_db->update(deleted, [self, deleted, done](int, const QString& writeError) {
      if (!self) return;
      if (!writeError.isEmpty()) return done ? done(writeError) : void();
      const int i = self->indexOf(deleted.id);
      if (i >= 0) self->_plans.removeAt(i);
      // The server hears of the delete of a plan it holds.
      self->announceStored(arrangeChange(StoreChange::Kind::removed, true, {{ArrangeStep::removed, deleted}}));
      if (done) done({});
    });
  });
}

void ArrangeManager::setEnable(qint64 id, Done done) {
  QPointer<ArrangeManager> self(this);
  ensureInit([self, id, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done ? done(error) : void();
    // The plans held now, changed as copies: memory follows only the commit.
    QList<ArrangeItem> changedPlans = self->_plans;
    for (ArrangeItem& p : changedPlans) {
      p.enable = p.id == id;
      p.isSync = false;
    }
    self->_db->updateAll(changedPlans, [self, changedPlans, done](const QString& writeError) {
      if (!self) return;
      if (!writeError.isEmpty()) {
        logLine(QStringLiteral("ArrangeManager: setEnable failed: ") + writeError);
        if (done) done(writeError);
        return;
      }
      for (const ArrangeItem& p : changedPlans) {
        const int i = self->indexOf(p.id);
        if (i >= 0) self->_plans[i] = p;
      }
      QList<std::pair<ArrangeStep, ArrangeItem>> told;
      for (const ArrangeItem& p : changedPlans) told << std::pair{arrangeSaveStep(p), p};
      self->announceStored(arrangeChange(StoreChange::Kind::saved, true, told));
      if (done) done({});
    });
  });
}

void ArrangeManager::markSynced(qint64 id, Done done) {
  auto plan = getById(id);
  if (!plan || !_db) {
    if (done) done({});
    return;
  }
  plan->isSync = true;
  storeAndHold(*plan, std::nullopt, std::move(done));
}

void ArrangeManager::updateSyncStatus(qint64 id, qint64 serverId, Done done) {
  auto plan = getById(id);
  if (!plan || !_db) {
    if (done) done({});
    return;
  }
  plan->syncId = serverId;
  plan->isSync = true;
  storeAndHold(*plan, std::nullopt, std::move(done));
}

void ArrangeManager::updateBySyncId(const ArrangeItem& plan, std::function<void(bool, QString)> done) {
  QPointer<ArrangeManager> self(this);
  ensureInit([self, plan, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done ? done(false, error) : void();
    int found = -1;
    for (int i = 0; i < self->_plans.size(); ++i)
      if (self->_plans[i].syncId == plan.syncId) {
        found = i;
        break;
      }
    if (found < 0) return done ? done(false, {}) : void();
    ArrangeItem stored = plan;
    stored.id = self->_plans[found].id;
    stored.isSync = true;
    // A pulled plan is told like the user's own.
    StoreChange pulled = StoreChange::of(StoreKind::shiftPlans, StoreChange::Kind::saved);
    pulled.pulled = true;
    self->storeAndHold(stored, pulled, [done](const QString& writeError) {
      if (done) done(writeError.isEmpty(), writeError);
    });
  });
}

void ArrangeManager::upsertFromServer(const ArrangeItem& plan, Done done) {
  ArrangeItem downloaded = plan;
  downloaded.isSync = true;
  downloaded.isDelete = false;
  QPointer<ArrangeManager> self(this);
  updateBySyncId(downloaded, [self, downloaded, done](bool found, const QString& error) {
    if (!self) return;
    if (found || !error.isEmpty()) return done ? done(error) : void();
    self->create(
        downloaded, [done](const ArrangeItem&, const QString& createError) { if (done) done(createError); }, false);
  });
}

void ArrangeManager::removeBySyncId(qint64 syncId, Done done) {
  QPointer<ArrangeManager> self(this);
  ensureInit([self, syncId, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done ? done(error) : void();
    self->_db->removeBySyncId(syncId, [self, syncId, done](int, const QString& writeError) {
      if (!self) return;
      if (!writeError.isEmpty()) return done ? done(writeError) : void();
      self->_plans.removeIf([syncId](const ArrangeItem& p) { return p.syncId == syncId; });
      self->announceStored(StoreChange::of(StoreKind::shiftPlans, StoreChange::Kind::removed));
      if (done) done({});
    });
  });
}

void ArrangeManager::deleteSyncedArranges(const QSet<QString>& keepIds, Done done) {
  QPointer<ArrangeManager> self(this);
  ensureInit([self, keepIds, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return done ? done(error) : void();
    QList<qint64> ids;
    for (const ArrangeItem& p : self->_plans)
      if (p.syncId >= 1 && !keepIds.contains(QString::number(p.id))) ids.push_back(p.id);
    if (ids.isEmpty()) return done ? done({}) : void();
    self->_db->removeIds(ids, [self, ids, done](int, const QString& writeError) {
      if (!self) return;
      if (!writeError.isEmpty()) return done ? done(writeError) : void();
      self->_plans.removeIf([&ids](const ArrangeItem& p) { return ids.contains(p.id); });
      logLine(QStringLiteral("ArrangeManager: 已删除 ") + QString::number(ids.size()) + QStringLiteral(" 条已同步排班"));
      self->announceStored(StoreChange::of(StoreKind::shiftPlans, StoreChange::Kind::removed));
      if (done) done({});
    });
  });
}

Json ArrangeManager::exportPopupSnapshot() const {
  Json list = Json::array();
  for (const ArrangeItem& p : _plans) list.push_back(p.toQueueJson());
  return list;
}

void ArrangeManager::applyPopupSnapshot(const Json& list) {
  _isInitialized = true;
  _plans.clear();
  if (list.is_array())
    for (const Json& e : list)
      if (e.is_object()) _plans.push_back(ArrangeItem::fromQueueJson(e));
  sortPlans();
  announceStored(StoreChange::of(StoreKind::shiftPlans, StoreChange::Kind::reloaded));
}

void ArrangeManager::announceStored(StoreChange change) {
  Q_EMIT changed();
  // A plan's days are the whole calendar it repeats over.
  change.store = StoreKind::shiftPlans;
  change.whole = true;
  _engine.get<StoreChanges>().announce(change);
}
