// Changes to the stored events: local edits, cloud pulls and external calendars.

#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/series_changes.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "utils/log.h"
#include "time/utils_wall_clock.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace {

using EventStep = StoreVersion<CalendarEvent>::Step;

QStringList mutatedEventIds(const QList<EventPtr>& events) {
  QStringList ids;
  for (const EventPtr& e : events) ids << e->id;
  return ids;
}

bool isCycleCalendarEventId(const QString& id) { return id.startsWith(QLatin1String("private_cycle:")); }
bool isMilestoneId(const QString& id) { return id.contains(QLatin1String("__milestone_")); }

QList<Json> mutationRowsOf(const QList<EventPtr>& events) {
  QList<Json> rows;
  rows.reserve(events.size());
  for (const EventPtr& e : events) rows << e->toJsonFull();
  return rows;
}

// Copies of the events as they are now, for the store's worker to build
// their rows from while the index's own may change.
QList<CalendarEvent> snapshotsOf(const QList<EventPtr>& events) {
  QList<CalendarEvent> copies;
  copies.reserve(events.size());
  for (const EventPtr& e : events) copies << *e;
  return copies;
}

}  // namespace

// ---------------------------------------------------------------------------
// addEvent / updateEvent

void EventManager::writeEventRow(const EventPtr& event, bool insert, EventPtr before, std::function<void()> committed,
                                 Done done) {
  QPointer<EventManager> self(this);
  auto written = [self, id = event->id, before = std::move(before), committed = std::move(committed),
                  done = std::move(done)](const QString& error) {
    if (!self) return;
    if (error.isEmpty()) {
      committed();
      if (done) done({});
      return;
    }
    self->_engine.get<DataAlerts>().raise(QStringLiteral("日程未能保存，已恢复为保存前的内容：") + error);
    // The caller hears of the failure once the index shows the file again.
    self->restoreStoredRow(id, before, [done, error] {
      if (done) done(error);
    });
  };
  if (insert)
    database()->insertRows({event->toJsonFull()}, std::move(written));
  else
    database()->updateRows({event->toJsonFull()}, std::move(written));
}

void EventManager::restoreStoredRow(const QString& id, const EventPtr& before, std::function<void()> restoredDone) {
  QPointer<EventManager> self(this);
  database()->selectById(id, [self, id, before, restoredDone](QList<Json> rows, const QString& error) {
    if (!self) return;
    const EventPtr current = self->_eventsById.value(id);
    EventPtr restored;
    bool keep = false;
    if (!error.isEmpty()) {
      // The file cannot say: the copy from before the change, else leave it.
      restored = before;
      keep = !before;
    } else if (!rows.isEmpty()) {
      try {
        restored = std::make_shared<CalendarEvent>(CalendarEvent::fromJson(rows.first()));
      } catch (const std::exception&) {
        restored = before;
        keep = !before;
      }
    } else if (before && before->isDraft) {
      restored = before;  // a draft lives in memory only
    }
    if (restored) {
      restored->updateCachedFields();
      self->storeEvent(restored, current);
    } else if (current && !keep) {
      self->unstoreEvent(id, current);
    }
    // The reminders follow what the file holds again.
    StoreVersions<CalendarEvent> versions;
    if (restored) versions << StoreVersion<CalendarEvent>{.step = EventStep::updated, .after = restored};
    else if (current || before) versions << StoreVersion<CalendarEvent>{.step = EventStep::removed, .before = current ? current : before};
    self->announceStored({.kind = StoreChange::Kind::saved, .ids = {id}, .whole = true,
                          .reminders = StoreChange::Reminders::follow, .versions = versions});
    self->queryInputsChanged();
    self->notifyChange();
    restoredDone();
  });
}

void EventManager::addEvent(const EventPtr& event, AddOptions o, Done done) {
  if (!event || isCycleCalendarEventId(event->id) || event->isAnniversaryMilestone()) {
    if (done) done({});
    return;
  }
  event->updateCachedFields();
  _rangeCache.clear();
  const EventPtr stored = _eventsById.value(event->id);
  // What the index held, when the caller did not change that object in place.
  const EventPtr before = stored && stored != event ? stored : nullptr;
  const bool isNew = !stored;
  const bool draft = event->isDraft;
  if (draft) {
    event->syncStatus = SyncStatus::localOnly;
    event->setSyncError(std::nullopt);
    event->syncRetryCount = 0;
    event->setLastSyncAttempt(std::nullopt);
  }
  // Previews never schedule real notifications.
  const bool notify = !draft && !startupLoading && o.syncToServer && !isTemp;
  if (isNew && o.touchTimestamps) event->createdAt = now();
  if (o.touchTimestamps) event->updatedAt = now();
  ItemsChange change = changeOf({event->id}, {before.get(), event.get()});
  if (stored == event) change.whole = true;  // changed in place: where it was is unknown
  storeEvent(event, stored);

  // Reminders, the sync queue and usage follow the write, never run ahead of it.
  auto committed = [this, event, isNew, draft, notify, o, change] {
    if (isNew && !draft && o.syncToServer) {
      if (auto usage = ports().usage) usage->reportFeatureUsage(QStringLiteral("create_event"));
    }
    if (isMainManagerForSave() && !draft) {
      StoreChange told = storeChangeOf(StoreChange::Kind::saved, change);
      told.sync = isNew && o.syncToServer;
      told.pulled = o.pulled;
      // Previews never schedule real notifications; a write that may not schedule still cancels.
      told.reminders = notify ? StoreChange::Reminders::follow
                              : isNew ? StoreChange::Reminders::keep : StoreChange::Reminders::cancel;
      told.serverReminders = o.syncToServer ? StoreChange::ServerReminders::follow : StoreChange::ServerReminders::keep;
      told.versions = StoreVersions<CalendarEvent>{{.step = isNew ? EventStep::added : EventStep::updated, .after = event}};
      announceStored(std::move(told));
    }
    if (o.notifyChange) notifyChange();
    announce(change);
  };
  if (saveProxy && !draft) saveProxy(*event, !isNew);
  if (!saveProxy || draft) {
    if (o.persistToDb && !isTemp && !draft) return writeEventRow(event, isNew, before, std::move(committed), std::move(done));
  }
  afterCommit(std::move(committed));
  if (done) done({});
}

void EventManager::saveTogether(const QList<EventPtr>& added, const QList<EventPtr>& updated,
                                const QStringList& removedIds, TogetherOptions o, Done done) {
  QList<EventPtr> inserts, updates;
  QHash<QString, EventPtr> befores;
  // What goes: the stored events (a draft lives in memory only, so it has no row to delete).
  QStringList deletes, gone;
  QSet<QString> removing;
  for (const QString& id : removedIds) {
    if (id.isEmpty() || removing.contains(id) || isCycleCalendarEventId(id) || isMilestoneId(id)) continue;
    removing.insert(id);
    gone << id;
    const EventPtr stored = _eventsById.value(id);
    if (!stored || !stored->isDraft) deletes << id;
  }
  // The rows' reminders, sync tasks and change signal wait for the one transaction.
  QList<std::function<void()>> steps;
  _pendingCommitSteps = &steps;
  for (const EventPtr& e : added) {
    if (!e || removing.contains(e->id)) continue;
    if (const EventPtr stored = _eventsById.value(e->id); stored && stored != e) befores.insert(e->id, stored);
    addEvent(e, AddOptions{.notifyChange = false, .persistToDb = false, .syncToServer = o.syncAdded});
    if (_eventsById.value(e->id) == e) inserts << e;
  }
  for (const EventPtr& e : updated) {
    const EventPtr stored = e ? _eventsById.value(e->id) : nullptr;
    if (!stored || removing.contains(e->id)) continue;
    if (stored != e) befores.insert(e->id, stored);
    updateEvent(e, UpdateOptions{.notifyChange = false, .persistToDb = false, .syncToServer = o.syncUpdated});
    updates << e;
  }
  _pendingCommitSteps = nullptr;
  // The deleted events leave the index once their rows are gone, never before.
  auto removeFromIndex = [this, gone] {
    for (const QString& id : gone) {
      const EventPtr event = _eventsById.value(id);
      if (!event) continue;
      _rangeCache.clear();
      const ItemsChange change = changeOf({id}, {event.get()});
      unstoreEvent(id, event);
      if (event->isDraft) {
        announce(change);
        continue;
      }
      if (!isTemp) {
        if (auto usage = ports().usage) usage->reportEvent(QStringLiteral("delete_event"));
      }
      if (isMainManagerForDelete()) {
        StoreChange told = storeChangeOf(StoreChange::Kind::removed, change);
        told.sync = true;
        told.reminders = StoreChange::Reminders::cancel;
        told.serverReminders = StoreChange::ServerReminders::drop;
        told.versions = StoreVersions<CalendarEvent>{{.step = EventStep::removed, .before = event}};
        announceStored(std::move(told));
      }
      announce(change);
    }
  };
  auto committed = [this, steps, removeFromIndex] {
    for (const auto& step : steps) step();
    removeFromIndex();
    notifyChange();
  };
  if (deleteProxy)
    for (const QString& id : deletes) deleteProxy(id);
  if (isTemp || saveProxy || deleteProxy || (inserts.isEmpty() && updates.isEmpty() && deletes.isEmpty())) {
    committed();
    if (done) done({});
    return;
  }
  QStringList ids;
  for (const EventPtr& e : inserts + updates) ids << e->id;
  QPointer<EventManager> self(this);
  database()->writeRows(mutationRowsOf(inserts), mutationRowsOf(updates), deletes,
                        [self, ids, befores, committed, done](const QString& error) {
                          if (!self) return;
                          if (error.isEmpty()) {
                            committed();
                            if (done) done({});
                            return;
                          }
                          self->_engine.get<DataAlerts>().raise(
                              QStringLiteral("日程未能保存，已恢复为保存前的内容：") + error);
                          if (ids.isEmpty()) {
                            if (done) done(error);
                            return;
                          }
                          auto left = std::make_shared<int>(int(ids.size()));
                          for (const QString& id : ids)
                            self->restoreStoredRow(id, befores.value(id), [left, done, error] {
                              if (--*left == 0 && done) done(error);
                            });
                        });
}

void EventManager::updateEvent(const EventPtr& event, UpdateOptions o, Done done) {
  const EventPtr stored = event ? _eventsById.value(event->id) : nullptr;
  if (!event || isCycleCalendarEventId(event->id) || event->isAnniversaryMilestone() || !stored) {
    if (done) done({});
    return;
  }
  const EventPtr before = stored != event ? stored : nullptr;
  const bool publish = event->isDraft || stored->isDraft;
  if (publish) {
    event->isDraft = false;
    event->setSyncError(std::nullopt);
    event->syncRetryCount = 0;
    event->setLastSyncAttempt(std::nullopt);
    event->syncStatus = o.syncToServer ? SyncStatus::pending : SyncStatus::localOnly;
  }
  const bool notify = o.refreshNotifications && !startupLoading && o.syncToServer && !isTemp;
  if (o.touchTimestamps) {
    if (publish) event->createdAt = now();
    event->updatedAt = now();
  }
  event->updateCachedFields();
  _rangeCache.clear();
  ItemsChange change = changeOf({event->id}, {before.get(), event.get()});
  if (!before) change.whole = true;  // changed in place: where it was is unknown
  storeEvent(event, stored);

  // Reminders, the sync queue and usage follow the write, never run ahead of it.
  auto committed = [this, event, before, publish, notify, o, change] {
    if (!saveProxy && !isTemp && o.syncToServer && publish && shouldQueue(*event)) {
      if (auto usage = ports().usage) usage->reportFeatureUsage(QStringLiteral("create_event"));
    }
    if (!isTemp && o.syncToServer && !publish) {
      if (auto usage = ports().usage) {
        static const char* kinds[] = {"none", "anniversary", "birthday", "countdown"};
        const int kind = event->specialData ? int(event->specialData->type) : 0;
        usage->reportClientAction(
            QStringLiteral("action_event_update"),
            Json{{"all_day", event->allDay ? "true" : "false"},
                 {"has_recurrence", event->recurrence ? "true" : "false"},
                 {"has_reminder", event->reminders && !event->reminders->isEmpty() ? "true" : "false"},
                 {"special_type", kind >= 0 && kind < 4 ? kinds[kind] : "none"}});
      }
    }
    if (isMainManagerForSave()) {
      StoreChange told = storeChangeOf(StoreChange::Kind::saved, change);
      told.sync = o.syncToServer;
      told.pulled = o.pulled;
      told.reminders = notify                   ? StoreChange::Reminders::follow
                       : o.refreshNotifications ? StoreChange::Reminders::cancel
                                                : StoreChange::Reminders::keep;
      told.serverReminders = o.syncToServer ? StoreChange::ServerReminders::follow : StoreChange::ServerReminders::keep;
      told.versions = StoreVersions<CalendarEvent>{
          {.step = publish ? EventStep::added : EventStep::updated, .before = before, .after = event}};
      told.shown = !o.syncStateOnly;
      announceStored(std::move(told));
    }
    if (o.syncStateOnly) return;
    if (o.notifyChange) notifyChange();
    announce(change);
  };
  if (saveProxy) saveProxy(*event, !publish);
  else if (o.persistToDb && !isTemp) return writeEventRow(event, publish, before, std::move(committed), std::move(done));
  afterCommit(std::move(committed));
  if (done) done({});
}

// ---------------------------------------------------------------------------
// Deletion

bool EventManager::excludeOccurrence(const QString& occurrenceId, DeleteOptions o, Done done) {
  const int cut = occurrenceId.indexOf(QLatin1String("__"));
  if (cut <= 0 || _eventsById.contains(occurrenceId)) return false;
  const EventPtr master = _eventsById.value(occurrenceId.left(cut));
  if (!master || !master->recurrence) return false;
  const EventPtr occurrence = getEvent(occurrenceId);
  if (!occurrence || !occurrence->start) return false;
  // The excluded date is the occurrence's start as the series' own wall clock,
  // the clock the range query compares excluded dates with.
  auto changed = std::make_shared<CalendarEvent>(*master);
  SeriesChanges::excludeDay(*changed, *occurrence->start);
  logLine(QStringLiteral("CALL EventManager deleteEvent ") + occurrenceId);
  UpdateOptions update;
  update.notifyChange = o.notifyChange;
  update.syncToServer = o.syncToServer;
  updateEvent(changed, update, std::move(done));
  return true;
}

void EventManager::deleteEvent(const QString& idIn, DeleteOptions o, Done done) {
  auto finish = [done](const QString& error) {
    if (done) done(error);
  };
  if (isCycleCalendarEventId(idIn)) return finish({});

  if (isMilestoneId(idIn)) {
    const EventPtr milestone = getEvent(idIn);
    const std::optional<QString> sourceId = milestone ? milestone->anniversarySourceId() : std::nullopt;
    const EventPtr source = sourceId ? _eventsById.value(*sourceId) : nullptr;
    if (!milestone || !source || !milestoneRemover) return finish({});
    auto changed = std::make_shared<CalendarEvent>(*source);
    if (!milestoneRemover(*changed, milestone->anniversaryDays().value_or(0))) return finish({});
    UpdateOptions update;
    update.syncToServer = o.syncToServer;
    update.notifyChange = o.notifyChange;
    updateEvent(changed, update);
    return finish({});
  }

  // Deleting one occurrence of a series removes only that occurrence.
  // One occurrence: answered once the series' row (with the date excluded) is written.
  if (excludeOccurrence(idIn, o, finish)) return;

  const QString id = idIn;
  logLine(QStringLiteral("CALL EventManager deleteEvent ") + id);
  const EventPtr event = getEvent(id);
  const bool draft = event && event->isDraft;
  _rangeCache.clear();
  const ItemsChange change = changeOf({id}, {event.get()});
  const EventPtr stored = _eventsById.value(id);
  unstoreEvent(id, stored ? stored : nullptr);

  // Reminders, the sync queue and usage follow the write, never run ahead of it.
  auto after = [this, o, draft, event, id, change, finish]() {
    if (!draft && !isTemp && o.syncToServer) {
      if (auto usage = ports().usage) usage->reportEvent(QStringLiteral("delete_event"));
    }
    if (!isTemp && !draft && !deleteProxy) {
      StoreChange told = storeChangeOf(StoreChange::Kind::removed, change);
      told.sync = o.syncToServer;
      told.pulled = o.pulled;
      told.reminders = StoreChange::Reminders::cancel;
      told.serverReminders = StoreChange::ServerReminders::drop;
      if (event) told.versions = StoreVersions<CalendarEvent>{{.step = EventStep::removed, .before = event}};
      announceStored(std::move(told));
    }
    if (o.notifyChange) notifyChange();
    announce(change);
    finish({});
  };
  if (deleteProxy && !draft) {
    deleteProxy(id);
    return after();
  }
  if (isTemp || draft) return after();
  QPointer<EventManager> self(this);
  database()->deleteIds({id}, [self, id, stored, after, finish](const QString& error) {
    if (!self) return;
    if (error.isEmpty()) return after();
    // The row is still in the file: the index shows it again before the caller hears.
    self->restoreStoredRow(id, stored, [finish, error] { finish(error); });
  });
}

void EventManager::deleteEventList(const QStringList& ids, DeleteListOptions o, Done done) {
  auto state = std::make_shared<DeleteListOptions>(std::move(o));
  auto finish = [done](const QString& error) {
    if (done) done(error);
  };
  auto aborted = [state] { return state->shouldAbort && state->shouldAbort(); };
  if (aborted()) return finish(QString::fromUtf8(abortedError));

  QStringList plain;
  for (const QString& id : ids) {
    if (isMilestoneId(id)) {
      if (aborted()) return finish(QString::fromUtf8(abortedError));
      deleteEvent(id, DeleteOptions{.notifyChange = false, .syncToServer = state->syncToServer});
      continue;
    }
    // Occurrence ids exclude their date; they never remove the series.
    if (excludeOccurrence(id, DeleteOptions{.notifyChange = false, .syncToServer = state->syncToServer})) continue;
    plain << id;
  }
  _rangeCache.clear();

  const bool persistFirst = !state->syncToServer && !isTemp && !deleteProxy;
  QPointer<EventManager> self(this);
  auto removeFromIndex = [this, self, plain, state, aborted, persistFirst, finish]() {
    if (!self) return;
    if (aborted()) return finish(QString::fromUtf8(abortedError));
    QStringList remembered;
    StoreVersions<CalendarEvent> removed;
    QList<EventPtr> unstored;
    for (const QString& id : plain) {
      if (aborted()) return finish(QString::fromUtf8(abortedError));
      const EventPtr event = getEvent(id);
      if (event) {
        unstored << event;
        const QString trimmed = event->id.trimmed();
        if (!trimmed.isEmpty()) remembered << trimmed;
        removed << StoreVersion<CalendarEvent>{.step = EventStep::removed, .before = event};
      }
      unstoreEvent(id, _eventsById.value(id));
    }
    auto after = [this, state, remembered, removed, finish]() {
      if (!isTemp && !deleteProxy)
        announceStored({.kind = StoreChange::Kind::removed, .ids = remembered, .whole = true,
                        .sync = state->syncToServer,
                        .reminders = state->cancelNotifications ? StoreChange::Reminders::cancel : StoreChange::Reminders::keep,
                        .serverReminders = state->cancelRemoteReminders ? StoreChange::ServerReminders::drop
                                                                        : StoreChange::ServerReminders::keep,
                        .versions = removed});
      notifyChange();
      announce(ItemsChange{.ids = remembered, .whole = true});
      finish({});
    };
    if (deleteProxy) {
      for (const QString& id : plain) deleteProxy(id);
      return after();
    }
    if (isTemp || persistFirst || plain.isEmpty()) return after();
    database()->deleteIds(plain, [self, unstored, after, finish](const QString& error) {
      if (!self) return;
      if (error.isEmpty()) return after();
      // The rows are still in the file: the index shows them again before the caller hears.
      if (unstored.isEmpty()) return finish(error);
      auto left = std::make_shared<int>(int(unstored.size()));
      for (const EventPtr& event : unstored)
        self->restoreStoredRow(event->id, event, [left, finish, error] {
          if (--*left == 0) finish(error);
        });
    });
  };
  if (persistFirst && !plain.isEmpty()) {
    database()->deleteIds(plain, [self, removeFromIndex, finish](const QString& error) {
      if (!self) return;
      if (!error.isEmpty()) return finish(error);
      removeFromIndex();
    });
    return;
  }
  removeFromIndex();
}

// ---------------------------------------------------------------------------
// Bulk additions

void EventManager::addEventList(const QList<EventPtr>& events, bool syncToDb) {
  logLine(QStringLiteral("CALL EventManager addEventList ") + QString::number(events.size()) + QStringLiteral(" events"));
  _rangeCache.clear();
  QList<EventPtr> fresh, replaced;
  StoreVersions<CalendarEvent> versions;
  for (const EventPtr& event : events) {
    if (event->anniversaryDays() || isMilestoneId(event->id)) continue;
    event->updateCachedFields();
    const EventPtr stored = _eventsById.value(event->id);
    if (!stored) event->createdAt = now();
    event->updatedAt = now();
    storeEvent(event, stored);
    (stored ? replaced : fresh) << event;
    versions << StoreVersion<CalendarEvent>{.step = stored ? EventStep::updated : EventStep::added, .before = stored,
                                            .after = event};
  }
  if (!isTemp) {
    if (syncToDb) {
      if (!replaced.isEmpty()) database()->updateEvents(snapshotsOf(replaced));
      if (!fresh.isEmpty()) database()->insertEvents(snapshotsOf(fresh));
    }
  }
  // A replaced event's reminders are cancelled; none is scheduled.
  if (!events.isEmpty())
    announceStored({.kind = StoreChange::Kind::saved, .ids = mutatedEventIds(events), .whole = true,
                    .reminders = StoreChange::Reminders::cancel, .versions = versions});
  notifyChange();
  announceAll();
}

void EventManager::addEventListAsync(const QList<EventPtr>& events, const QString& categoryId, Done done) {
  logLine(QStringLiteral("CALL EventManager addEventListAsync ") + QString::number(events.size()) +
          QStringLiteral(" events"));
  for (const EventPtr& event : events) event->categoryId = categoryId;
  addEventsTogether(events, std::move(done));
}

void EventManager::addEventsTogether(const QList<EventPtr>& events, Done done) {
  const bool schedule = !startupLoading && !isTemp && !saveProxy && !deleteProxy;
  const DateTime at = now();
  QList<EventPtr> taken, fresh, updated;
  for (const EventPtr& event : events) {
    if (event->anniversaryDays() || isMilestoneId(event->id)) continue;
    event->updateCachedFields();
    const bool stored = _eventsById.contains(event->id);
    if (!stored) event->createdAt = at;
    event->updatedAt = at;
    taken << event;
    (stored ? updated : fresh) << event;
  }
  QPointer<EventManager> self(this);
  // The index takes the events once the file holds every one of them: a
  // batch lands whole or not at all, and the views never show what a failed
  // write left out.
  auto finishAll = [this, self, events, taken, schedule, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) {
      if (done) done(error);
      return;
    }
    _rangeCache.clear();
    StoreVersions<CalendarEvent> versions;
    versions.reserve(taken.size());
    // Each id lands anywhere in the id map: room for the batch is made once,
    // and the slots of all its ids are read at once first (as the load does),
    // so that 100,000 events are filed without waiting on each slot in turn.
    std::vector<size_t> hashes;
    hashes.reserve(std::size_t(taken.size()));
    for (const EventPtr& event : taken) hashes.push_back(OrderedMap<EventPtr>::hashOf(event->id));
    _eventsById.reserve(_eventsById.size() + int(taken.size()));
    _eventsById.touchSlots(hashes);
    for (qsizetype i = 0; i < taken.size(); ++i) {
      const EventPtr& event = taken[i];
      const EventPtr stored = _eventsById.value(event->id, hashes[std::size_t(i)]);
      storeEvent(event, stored, hashes[std::size_t(i)]);
      versions << StoreVersion<CalendarEvent>{.step = stored ? EventStep::updated : EventStep::added, .before = stored,
                                              .after = event};
    }
    if (!events.isEmpty())
      announceStored({.kind = StoreChange::Kind::saved, .ids = mutatedEventIds(events), .whole = true, .sync = true,
                      .reminders = schedule ? StoreChange::Reminders::follow : StoreChange::Reminders::cancel,
                      .serverReminders = StoreChange::ServerReminders::follow, .versions = versions});
    notifyChange();
    announceAll();
    if (done) done({});
  };
  if (isTemp || taken.isEmpty()) return finishAll({});
  database()->writeEvents(snapshotsOf(fresh), snapshotsOf(updated), finishAll);
}

void EventManager::clearAllLocalData(Done done) {
  // Every cleared event's reminders go (not while the start-up load has scheduled none).
  StoreVersions<CalendarEvent> cleared;
  if (!startupLoading && !isTemp)
    _eventsById.forEach([&](const QString&, const EventPtr& e) { cleared << StoreVersion<CalendarEvent>{.step = EventStep::removed, .before = e}; });
  _eventsById.clear();
  _timeIndex.clear();
  _remoteIdIndex.clear();
  _rangeCache.clear();
  auto after = [this, cleared, done](const QString& error) {
    if (!error.isEmpty()) {
      if (done) done(error);
      return;
    }
    if (!isTemp && !saveProxy) {
      StoreChange told = StoreChange::of(StoreKind::events, StoreChange::Kind::reloaded);
      told.reminders = StoreChange::Reminders::cancel;
      told.versions = cleared;
      announceStored(std::move(told));
    }
    queryInputsChanged();
    notifyChange();
    if (done) done({});
  };
  if (isTemp) return after({});
  QPointer<EventManager> self(this);
  database()->clearAll([self, after](const QString& error) {
    if (self) after(error);
  });
}

// ---------------------------------------------------------------------------
// Changes from the app's cloud and from external calendars

void EventManager::upsertFromServer(const EventPtr& event, const Json& rawRecord,
                                    std::function<void(bool, QString)> done) {
  auto finish = [done](bool applied, const QString& error) {
    if (done) done(applied, error);
  };
  if (isTemp || event->remoteId.isEmpty()) return finish(false, {});
  event->syncStatus = SyncStatus::synced;
  event->syncRetryCount = 0;
  event->setSyncError(std::nullopt);
  // The local copy lies in a calendar of the app's cloud, or (a subscription
  // calendar the cloud carries) in the calendar the pull places the event in.
  EventPtr local = getCloudEventByRemoteId(event->remoteId);
  if (!local) local = getEventByRemoteIdInCategory(event->remoteId, event->categoryId);
  if (const EventPtr sameId = _eventsById.value(event->id); sameId && sameId->remoteId != event->remoteId)
    event->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const AddOptions quiet{
      .notifyChange = false, .persistToDb = false, .syncToServer = false, .touchTimestamps = false, .pulled = true};
  QPointer<EventManager> self(this);
  if (!local) {
    addEvent(event, quiet);
    database()->insertRows({event->toJsonFull()}, [self, finish](const QString& error) {
      if (self) finish(error.isEmpty(), error);
    });
    return;
  }
  // The pulled copy is the later write in the server's order (the pull
  // weighed it against an unsent change here first): no clock decides.
  if (reminderPreserver) event->reminders = reminderPreserver(local->reminders, event->reminders, rawRecord);
  auto copy = std::make_shared<CalendarEvent>(*event);
  copy->id = local->id;
  copy->remoteId = local->remoteId;
  copy->createdAt = event->createdAt ? event->createdAt : local->createdAt;
  copy->updatedAt = event->updatedAt ? event->updatedAt : local->updatedAt;
  updateEvent(copy, UpdateOptions{.notifyChange = false, .persistToDb = false, .refreshNotifications = true,
                                  .syncToServer = false, .touchTimestamps = false, .pulled = true});
  database()->updateRows({copy->toJsonFull()}, [self, finish](const QString& error) {
    if (self) finish(error.isEmpty(), error);
  });
}

void EventManager::deleteByRemoteId(const QString& remoteId, Done done) {
  const EventPtr local = getCloudEventByRemoteId(remoteId);
  if (!local) {
    if (done) done({});
    return;
  }
  // Quiet, as the pull's other writes: the views and reminders follow the
  // delete itself, the change counter the pull's end (triggerChangeNotify).
  deleteEvent(local->id, DeleteOptions{.notifyChange = false, .syncToServer = false, .pulled = true}, std::move(done));
}

// One external calendar's changes on their way in: the index takes them 200
// items a turn of the loop, so a calendar of thousands of events does not
// freeze the window, and the file takes them at the end in three batches at
// most (deletions, insertions, replacements), each one transaction on the
// store's writer.
struct EventManager::ExternalApply {
  QStringList deletedIds;
  QList<EventPtr> additions;
  QList<EventPtr> replacements;
  qsizetype nextDeletion = 0;
  qsizetype nextAddition = 0;
  qsizetype nextReplacement = 0;
  DateTime at;
  // What the loops changed, for the writes and the one announcement after them.
  QStringList removed;
  QList<EventPtr> inserted;
  QList<EventPtr> replaced;
  StoreVersions<CalendarEvent> versions;
  Done done;
  [[nodiscard]] bool finished() const {
    return nextDeletion == deletedIds.size() && nextAddition == additions.size() &&
           nextReplacement == replacements.size();
  }
};

void EventManager::applyExternalCalendarChanges(const QStringList& deletedIds, const QList<EventPtr>& additions,
                                                const QList<EventPtr>& replacements, Done done) {
  if (deletedIds.isEmpty() && additions.isEmpty() && replacements.isEmpty()) {
    if (done) done({});
    return;
  }
  auto apply = std::make_shared<ExternalApply>();
  apply->deletedIds = deletedIds;
  apply->additions = additions;
  apply->replacements = replacements;
  apply->at = now();
  apply->done = std::move(done);
  _rangeCache.clear();
  // The first stretch runs now: a small change is in the index when this returns.
  applyExternalSlice(apply);
}

void EventManager::applyExternalSlice(const std::shared_ptr<ExternalApply>& apply) {
  // Items of one loop between two turns of the event loop.
  constexpr qsizetype kYieldEvery = 200;
  ExternalApply& a = *apply;
  bool yield = false;
  while (!yield && a.nextDeletion < a.deletedIds.size()) {
    const QString& id = a.deletedIds[a.nextDeletion++];
    yield = a.nextDeletion % kYieldEvery == 0;
    const EventPtr event = _eventsById.value(id);
    if (!event) continue;
    unstoreEvent(id, event);
    if (!id.trimmed().isEmpty()) a.removed << id.trimmed();
    a.versions << StoreVersion<CalendarEvent>{.step = EventStep::removed, .before = event};
  }
  while (!yield && a.nextDeletion == a.deletedIds.size() && a.nextAddition < a.additions.size()) {
    const EventPtr& event = a.additions[a.nextAddition++];
    yield = a.nextAddition % kYieldEvery == 0;
    const QString rid = event->remoteId.trimmed();
    if (!rid.isEmpty() && getEventByRemoteIdInCategory(rid, event->categoryId)) continue;
    event->updateCachedFields();
    if (!event->createdAt) event->createdAt = a.at;
    event->updatedAt = a.at;
    const EventPtr stored = _eventsById.value(event->id);
    storeEvent(event, stored);
    // An addition is written whole, over a row of the same id.
    a.inserted << event;
    a.versions << StoreVersion<CalendarEvent>{.step = stored ? EventStep::updated : EventStep::added, .before = stored,
                                              .after = event};
  }
  while (!yield && a.nextAddition == a.additions.size() && a.nextReplacement < a.replacements.size()) {
    const EventPtr& event = a.replacements[a.nextReplacement++];
    yield = a.nextReplacement % kYieldEvery == 0;
    const EventPtr stored = _eventsById.value(event->id);
    event->updateCachedFields();
    if (!event->createdAt) event->createdAt = stored && stored->createdAt ? stored->createdAt : std::optional(a.at);
    event->updatedAt = a.at;
    storeEvent(event, stored);
    (stored ? a.replaced : a.inserted) << event;
    a.versions << StoreVersion<CalendarEvent>{.step = stored ? EventStep::updated : EventStep::added, .before = stored,
                                              .after = event};
  }
  QPointer<EventManager> self(this);
  if (!a.finished()) {
    // A timer's turn, so the loop serves what waited meanwhile: Qt runs
    // timers only once no posted event (a zero-delay call) is waiting.
    QTimer::singleShot(1, this, [this, self, apply] {
      if (self) applyExternalSlice(apply);
    });
    return;
  }
  const auto complete = [this, self, apply](const QString& error) {
    if (!self) return;
    const ExternalApply& a = *apply;
    // A failed write reaches the pull; the index keeps what it took.
    if (!error.isEmpty()) {
      if (a.done) a.done(error);
      return;
    }
    const bool schedule = !startupLoading && !isTemp && !saveProxy && !deleteProxy;
    if (!isTemp && !deleteProxy) {
      // The calendar's own reminders follow, and so does the server's set,
      // which withdraws the rows of events that are no longer its own.
      announceStored({.kind = StoreChange::Kind::saved, .ids = a.removed + mutatedEventIds(a.inserted + a.replaced),
                      .whole = true, .pulled = true,
                      .reminders = schedule ? StoreChange::Reminders::follow : StoreChange::Reminders::cancel,
                      .serverReminders = StoreChange::ServerReminders::follow, .versions = a.versions});
    }
    notifyChange();
    announceAll();
    if (a.done) a.done({});
  };

  if (deleteProxy || saveProxy) {
    if (deleteProxy)
      for (const QString& id : a.removed) deleteProxy(id);
    if (saveProxy) {
      for (const EventPtr& e : a.inserted) saveProxy(*e, false);
      for (const EventPtr& e : a.replaced) saveProxy(*e, true);
    }
    return complete({});
  }
  if (isTemp) return complete({});
  // What the user changed while the loops ran reached the writer before these
  // batches, so each id is written as the index holds it now: an id stored
  // again is not deleted, a deleted one not written, an edited one written
  // with the edit.
  QStringList deletes;
  for (const QString& id : a.deletedIds)
    if (!_eventsById.value(id)) deletes << id;
  const auto current = [this](const QList<EventPtr>& events) {
    QList<CalendarEvent> copies;
    copies.reserve(events.size());
    for (const EventPtr& e : events)
      if (const EventPtr stored = _eventsById.value(e->id)) copies << *stored;
    return copies;
  };
  QList<CalendarEvent> inserts = current(a.inserted);
  QList<CalendarEvent> updates = current(a.replaced);
  EventDatabase* db = database();
  // Each batch waits for the one before: a failed one stops the rest.
  const auto writeUpdates = [db, updates = std::move(updates), complete] {
    if (updates.isEmpty()) return complete({});
    db->updateEvents(updates, complete);
  };
  const auto writeInserts = [self, db, inserts = std::move(inserts), writeUpdates, complete] {
    if (inserts.isEmpty()) return writeUpdates();
    db->insertEvents(inserts, [self, writeUpdates, complete](const QString& error) {
      if (!self) return;
      if (!error.isEmpty()) return complete(error);
      writeUpdates();
    });
  };
  if (deletes.isEmpty()) return writeInserts();
  db->deleteIds(std::move(deletes), [self, writeInserts, complete](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return complete(error);
    writeInserts();
  });
}

void EventManager::deleteSyncedEvents(const QSet<QString>& idsToKeep, Done done) {
  QStringList ids;
  _eventsById.forEach([&](const QString& id, const EventPtr& e) {
    if (!e->remoteId.isEmpty() && !idsToKeep.contains(id) && isCloudCategory(e->categoryId)) ids << id;
  });
  if (ids.isEmpty()) {
    if (done) done({});
    return;
  }
  const int count = int(ids.size());
  deleteEventList(ids,
                  DeleteListOptions{.cancelNotifications = false, .cancelRemoteReminders = false, .shouldAbort = {},
                                    .syncToServer = false},
                  [count, done](const QString& error) {
                    if (error.isEmpty())
                      logLine(QStringLiteral("deleteSyncedEvents 删除 ") + QString::number(count) +
                              QStringLiteral(" 条Oruvel云已同步事件"));
                    if (done) done(error);
                  });
}

void EventManager::announceReminders(const QStringList& ids, bool local, std::function<void()> done) {
  StoreVersions<CalendarEvent> versions;
  QStringList found;
  for (const QString& id : ids)
    if (const EventPtr event = getEvent(id)) {
      found << event->id;
      versions << StoreVersion<CalendarEvent>{.step = EventStep::updated, .before = event, .after = event};
    }
  if (found.isEmpty() || isTemp) {
    if (done) done();
    return;
  }
  StoreChange change{.store = StoreKind::events, .kind = StoreChange::Kind::saved, .ids = found,
                     .reminders = local ? StoreChange::Reminders::follow : StoreChange::Reminders::keep,
                     .serverReminders = StoreChange::ServerReminders::follow, .versions = versions};
  _engine.get<StoreChanges>().announceAndWait(std::move(change), [done = std::move(done)](const StoreChangeOutcome&) {
    if (done) done();
  });
}

void EventManager::repairLegacyPulledSyncStatus(qint64 cutoffSeconds, const QSet<QString>& queuedIds,
                                                const QSet<QString>& queuedRemoteIds,
                                                std::function<void(int, QString)> done) {
  struct Candidate {
    EventPtr event;
    std::optional<DateTime> updatedAt;
  };
  QList<Candidate> candidates;
  _eventsById.forEach([&](const QString& id, const EventPtr& e) {
    if (e->isDraft || e->deletedAt() || e->remoteId.isEmpty()) return;
    if (!isCloudCategory(e->categoryId)) return;
    if (e->syncStatus != SyncStatus::pending || e->syncRetryCount != 0 || e->lastSyncAttempt()) return;
    if (e->syncError() && !e->syncError()->trimmed().isEmpty()) return;
    if (e->updatedAt && !(cutoffSeconds >= 1 && e->updatedAt->millisecondsSinceEpoch() <= cutoffSeconds * 1000)) return;
    if (queuedIds.contains(id) || queuedRemoteIds.contains(e->remoteId)) return;
    candidates << Candidate{e, e->updatedAt};
  });
  if (candidates.isEmpty()) {
    if (done) done(0, {});
    return;
  }
  auto applyInMemory = [this, candidates, done]() {
    for (const Candidate& c : candidates) {
      const EventPtr stored = _eventsById.value(c.event->id);
      if (stored == c.event && stored->updatedAt == c.updatedAt && stored->syncStatus == SyncStatus::pending)
        stored->syncStatus = SyncStatus::synced;
    }
    notifyChange();
    if (done) done(int(candidates.size()), {});
  };
  if (isTemp) return applyInMemory();
  QList<EventDatabase::PendingRow> rows;
  for (const Candidate& c : candidates)
    rows << EventDatabase::PendingRow{c.event->id, c.updatedAt ? std::optional(c.updatedAt->toIso8601()) : std::nullopt};
  QPointer<EventManager> self(this);
  database()->markPendingRowsSynced(rows, [self, applyInMemory, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) {
      if (done) done(0, error);
      return;
    }
    applyInMemory();
  });
}

QList<EventPtr> EventManager::getUnsyncedEvents() const {
  QList<EventPtr> out;
  _eventsById.forEach([&](const QString&, const EventPtr& e) {
    if (!e->isDraft && e->remoteId.isEmpty()) out << e;
  });
  return out;
}
