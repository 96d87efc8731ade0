#include "note/note_manager.h"

#include "calendar/event/event_store_ports.h"
#include "common/search/text_search.h"
#include "engine/data_alerts.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "engine/held_ids.h"
#include "note/note_database.h"
#include "note/note_store_ports.h"
#include "settings/settings_manager.h"
#include "utils/log.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {
const QString kNoteSaveError = QStringLiteral("便签未能保存到本机，记录可能已被删除，请保留草稿后重试");
}  // namespace

NoteManager::NoteManager(Engine& engine) : _engine(engine) {}

NoteManager::~NoteManager() = default;

DateTime NoteManager::now() const { return DateTime::now(_engine.clock()); }

NoteStorePorts& NoteManager::ports() const { return _engine.get<NoteStorePorts>(); }

void NoteManager::enqueue(std::function<void(Done finished)> step) {
  QPointer<NoteManager> self(this);
  _queue.run([self, step = std::move(step)](OperationChain::Finished finished) {
    if (!self) return finished();
    step([finished](const QString&) { finished(); });
  });
}

// --- reads ---

NotePtr NoteManager::getNoteById(qint64 id) const { return _byId.value(id); }

QList<NotePtr> NoteManager::searchNotes(const QString& query) const {
  if (query.isEmpty()) return _notes;
  const TextSearch search(query);
  QList<NotePtr> out;
  for (const NotePtr& n : _notes)
    if (search.matches(n->title) || search.matches(n->getPlainText()) || search.matches(n->tag)) out << n;
  return out;
}

QList<std::pair<QString, int>> NoteManager::getAllTags() const {
  QList<std::pair<QString, int>> out;
  out.reserve(_tagCounts.size());
  for (auto it = _tagCounts.constBegin(); it != _tagCounts.constEnd(); ++it) out.append({it.key(), it.value()});
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

QList<NotePtr> NoteManager::getNotesByTag(const QString& tag) const {
  QList<NotePtr> out;
  for (const NotePtr& n : _notes)
    if (n->tag == tag && !n->isDeleted) out << n;
  return out;
}

// --- bookkeeping ---

void NoteManager::sortNotes() {
  const QString mode = _engine.get<SettingsManager>().get(Setting::noteSortMode);
  if (mode == QLatin1String("createdAt")) {
    std::stable_sort(_notes.begin(), _notes.end(), [](const NotePtr& a, const NotePtr& b) {
      return a->createdAt.microsecondsSinceEpoch() > b->createdAt.microsecondsSinceEpoch();
    });
  } else if (mode == QLatin1String("title")) {
    std::stable_sort(_notes.begin(), _notes.end(), [](const NotePtr& a, const NotePtr& b) {
      return QStringView(a->title).compare(QStringView(b->title), Qt::CaseSensitive) < 0;
    });
  } else {
    std::stable_sort(_notes.begin(), _notes.end(), [](const NotePtr& a, const NotePtr& b) {
      return a->updatedAt.microsecondsSinceEpoch() > b->updatedAt.microsecondsSinceEpoch();
    });
  }
}

void NoteManager::rebuildIndexes() {
  _byId.clear();
  _byRemoteId.clear();
  _byId.reserve(_notes.size());
  for (const NotePtr& n : _notes) {
    if (!_byId.contains(n->id)) _byId.insert(n->id, n);
    if (n->remoteId && !n->remoteId->isEmpty()) _byRemoteId.insert(*n->remoteId, n);
  }
}

void NoteManager::rebuildTagCounts() {
  _tagCounts.clear();
  for (const NotePtr& n : _notes)
    if (!n->tag.isEmpty() && !n->isDeleted) ++_tagCounts[n->tag];
}

void NoteManager::addTag(const QString& tag) {
  if (!tag.isEmpty()) ++_tagCounts[tag];
}

void NoteManager::removeTag(const QString& tag) {
  if (tag.isEmpty()) return;
  auto it = _tagCounts.find(tag);
  if (it == _tagCounts.end()) return;
  if (--it.value() < 1) _tagCounts.erase(it);
}

void NoteManager::replaceInList(const NoteItem& note) {
  auto ptr = std::make_shared<const NoteItem>(note);
  for (NotePtr& n : _notes)
    if (n->id == note.id) n = ptr;
}

void NoteManager::reportUsage(const QString& event, const Json& parameters) {
  if (auto usage = _engine.get<EventStorePorts>().usage) usage->reportEvent(event, parameters);
}

void NoteManager::announceStored(StoreChange change, QList<qint64> ids, QList<const NoteItem*> shown) {
  if (change.shown) notify();
  if (remoteEditorCall) return;
  change.store = StoreKind::notes;
  change.whole = change.whole || change.kind == StoreChange::Kind::reloaded;
  for (qint64 id : ids) change.ids << QString::number(id);
  for (const NoteItem* n : shown)
    if (n && n->hasDate()) {
      const DateTime day = DateTime::local(n->year, n->month, n->day);
      change.ranges << DateRange{day, day};
    }
  _engine.get<StoreChanges>().announce(change);
}

void NoteManager::applySort() {
  sortNotes();
  notify();
}

// --- loading ---

void NoteManager::init(Done done) {
  if (_loaded) {
    if (done) done({});
    return;
  }
  if (done) _loadWaiters << std::move(done);
  // A note-editor window never opens the file: it is loaded when the main
  // window hands it its note.
  if (_loading || !_engine.isMain()) return;
  _loading = true;
  QPointer<NoteManager> self(this);
  const auto finish = [self](const QString& error) {
    if (!self) return;
    self->_loading = false;
    if (error.isEmpty()) self->_loaded = true;
    const auto waiters = std::exchange(self->_loadWaiters, {});
    for (const auto& w : waiters) w(error);
  };
  if (!_db) {
    _db = std::make_unique<NoteDatabase>(_engine.dataDir());
    _engine.get<DataAlerts>().watchStore(_db->worker(), QStringLiteral("笔记数据库"), {});
    _db->worker().setIdFloor(_engine.get<HeldIds>().floorOf(QStringLiteral("note")));
  }
  _db->init([self, finish](bool ok) {
    if (!self) return;
    if (!ok) {
      self->_db.reset();  // a later init opens the file again
      return finish(QStringLiteral("便签数据库尚未就绪"));
    }
    self->enqueue([self, finish](Done finished) {
      self->_db->getAll([self, finish, finished](NoteDatabase::Loaded loaded, const QString& error) {
        if (!self) return finished({});
        if (!error.isEmpty()) {
          finish(error);
          return finished(error);
        }
        // A row that does not read stays in the file and out of the list.
        for (const QString& bad : loaded.unreadable) logLine(QStringLiteral("NoteManager: 跳过无法读取的便签 ") + bad);
        self->_notes.clear();
        self->_notes.reserve(loaded.notes.size());
        for (NoteItem& n : loaded.notes) self->_notes << std::make_shared<const NoteItem>(std::move(n));
        self->sortNotes();
        self->rebuildTagCounts();
        self->rebuildIndexes();
        self->_loaded = true;
        self->announceStored({.kind = StoreChange::Kind::reloaded}, {}, {});
        finish({});
        finished({});
      });
    });
  });
}

// --- writes ---

void NoteManager::create(const NoteItem& input, NoteDone done) {
  QPointer<NoteManager> self(this);
  enqueue([self, input, done](Done finished) {
    const auto fail = [done, finished](const QString& error) {
      if (done) done(std::nullopt, error);
      finished(error);
    };
    if (!self->_db) return fail(QStringLiteral("便签数据库尚未就绪"));
    // The plain text (search, previews, the sync check) is worked out off the
    // window's thread: a note may be large.
    self->withPlainText(input, [self, done, finished, fail](const NoteItem& warmed) {
      self->_db->create(warmed, [self, warmed, done, finished, fail](qint64 id, const QString& error) {
        if (!self) return finished({});
        if (!error.isEmpty()) return fail(error);
        NoteItem note = warmed;
        note.id = id;
        self->_notes.prepend(std::make_shared<const NoteItem>(note));
        self->sortNotes();
        self->rebuildIndexes();
        self->addTag(note.tag);
        self->reportUsage(QStringLiteral("create_note"));
        self->announceStored({.kind = StoreChange::Kind::saved, .sync = true,
                              .versions = NoteVersions{{.step = NoteStep::added,
                                                        .after = std::make_shared<const NoteItem>(note)}}},
                             {note.id}, {&note});
        if (done) done(note, {});
        finished({});
      });
    });
  });
}

void NoteManager::createAll(const QList<NoteItem>& input, std::function<void(QList<NoteItem>, QString)> done) {
  QPointer<NoteManager> self(this);
  enqueue([self, input, done](Done finished) {
    if (input.isEmpty()) {
      if (done) done({}, {});
      return finished({});
    }
    if (!self->_db) {
      if (done) done({}, QStringLiteral("便签数据库尚未就绪"));
      return finished({});
    }
    QList<NoteItem> copies = input;
    for (NoteItem& n : copies) n.id = 0;
    self->_db->createAll(copies, [self, copies, done, finished](const QList<qint64>& ids, const QString& error) mutable {
      if (!self) return finished({});
      if (!error.isEmpty()) {
        if (done) done({}, error);
        return finished(error);
      }
      for (int i = 0; i < copies.size() && i < ids.size(); ++i) {
        copies[i].id = ids[i];
        self->_notes << std::make_shared<const NoteItem>(copies[i]);
      }
      self->sortNotes();
      self->rebuildTagCounts();
      self->rebuildIndexes();
      QList<qint64> created;
      QList<const NoteItem*> versions;
      for (const NoteItem& n : copies) {
        created << n.id;
        versions << &n;
      }
      self->announceStored({.kind = StoreChange::Kind::saved}, created, versions);
      if (done) done(copies, {});
      finished({});
    });
  });
}

void NoteManager::update(const NoteItem& note, UpdateOptions options, NoteDone done) {
  QPointer<NoteManager> self(this);
  enqueue([self, note, options, done](Done finished) {
    self->storeUpdate(note, std::nullopt, options, [done, finished](std::optional<NoteItem> stored, QString error) {
      if (done) done(std::move(stored), error);
      finished(error);
    });
  });
}

void NoteManager::updateFields(qint64 id, const NoteChanges& changes, UpdateOptions options, NoteDone done) {
  QPointer<NoteManager> self(this);
  enqueue([self, id, changes, options, done](Done finished) {
    const NotePtr current = self->getNoteById(id);
    const auto answer = [done, finished](std::optional<NoteItem> stored, QString error) {
      if (done) done(std::move(stored), error);
      finished(error);
    };
    if (!current) return answer(std::nullopt, kNoteSaveError);
    // The store's copy at this step, not the caller's older one.
    self->storeUpdate(current->copyWith(changes), changes, options, answer);
  });
}

void NoteManager::storeUpdate(NoteItem note, const std::optional<NoteChanges>& changes, UpdateOptions options,
                              NoteDone done) {
  if (remoteEditorCall) return sendWindowSave(note, options.userContentEdit, std::move(done));
  Q_UNUSED(changes);
  const NotePtr existing = getNoteById(note.id);
  const bool groupOnly = options.groupChange && !options.touchTimestamp && !options.userContentEdit;
  if (groupOnly) {
    if (!existing) return done(std::nullopt, {});
    const QString group = note.groupUuid;
    note = *existing;
    note.groupUuid = group;
  } else if (existing) {
    note.groupUuid = existing->groupUuid;
  }
  note.groupDirty = options.groupChange ? true : (existing ? existing->groupDirty : note.groupDirty);
  if ((!note.remoteId || note.remoteId->isEmpty()) && existing && existing->remoteId && !existing->remoteId->isEmpty())
    note.remoteId = existing->remoteId;
  if (options.touchTimestamp) note.updatedAt = now();
  note.syncStatus = groupOnly ? existing->syncStatus : 0;
  if (!_db) return done(std::nullopt, kNoteSaveError);
  QPointer<NoteManager> self(this);
  // The plain text is worked out off the window's thread: a note may be large.
  withPlainText(note, [self, options, done](const NoteItem& warmed) {
    if (self) self->writeUpdate(warmed, options, done);
  });
}

void NoteManager::writeUpdate(const NoteItem& note, UpdateOptions options, NoteDone done) {
  if (!_db) return done(std::nullopt, kNoteSaveError);
  QPointer<NoteManager> self(this);
  _db->update(note, [self, note, options, done](int changed, const QString& error) {
    if (!self) return done(std::nullopt, QStringLiteral("便签数据库尚未就绪"));
    if (!error.isEmpty()) return done(std::nullopt, error);
    if (changed != 1) return done(std::nullopt, kNoteSaveError);
    const auto& ports = self->ports();
    if (options.userContentEdit && !(ports.isDemoSession && ports.isDemoSession())) {
      self->reportUsage(QStringLiteral("update_note"), Json{{"feature_schema", "features_v1"},
                                                            {"feature", "note"},
                                                            {"trigger", "user"},
                                                            {"result", "success"}});
    }
    const NotePtr old = self->getNoteById(note.id);
    if (old) {
      if (old->tag != note.tag) {
        self->removeTag(old->tag);
        self->addTag(note.tag);
      }
      self->replaceInList(note);
      self->sortNotes();
      self->rebuildIndexes();
    }
    self->rememberCloudSave(note);
    self->announceStored({.kind = StoreChange::Kind::saved, .sync = true,
                          .versions = NoteVersions{{.step = NoteStep::updated, .before = old,
                                                    .after = std::make_shared<const NoteItem>(note)}}},
                         {note.id}, {old.get(), &note});
    done(note, {});
  });
}

void NoteManager::withPlainText(const NoteItem& note, std::function<void(const NoteItem&)> then) {
  runInBackground(
      this,
      [note] {
        (void)note.getPlainText();  // remembered by the copy handed back
        return note;
      },
      [then = std::move(then)](const NoteItem& warmed) { then(warmed); });
}

void NoteManager::sendWindowSave(const NoteItem& note, bool userContentEdit, NoteDone done) {
  // Only the fields a user edits travel; the main window applies them to its copy.
  static const char* const keys[] = {"title", "content", "color_value", "is_star", "is_lock",
                                     "tag",   "year",    "month",       "day"};
  const NotePtr current = getNoteById(note.id);
  const Json mine = note.toMap();
  const Json theirs = current ? current->toMap() : Json::object();
  Json changes = Json::object();
  for (const char* key : keys)
    if (!theirs.contains(key) || theirs.at(key) != mine.at(key)) changes[key] = mine.at(key);
  QPointer<NoteManager> self(this);
  remoteEditorCall(QStringLiteral("save"), Json{{"changes", changes}, {"userContentEdit", userContentEdit}},
                   [self, done](std::optional<NoteItem> stored) {
                     if (!stored) return done(std::nullopt, QStringLiteral("主窗口未确认保存，请保留草稿后重试"));
                     if (self) self->acceptRemoteEditorNote(*stored);
                     done(stored, {});
                   });
}

void NoteManager::deleteNote(qint64 id, bool syncToServer, Done done) {
  QPointer<NoteManager> self(this);
  enqueue([self, id, syncToServer, done](Done finished) {
    const auto answer = [done, finished](const QString& error) {
      if (done) done(error);
      finished(error);
    };
    if (self->remoteEditorCall) {
      self->remoteEditorCall(QStringLiteral("delete"), Json::object(), [](std::optional<NoteItem>) {});
      self->_notes.clear();
      self->rebuildIndexes();
      self->rebuildTagCounts();
      self->notify();
      return answer({});
    }
    if (!self->_db) return answer(QStringLiteral("便签数据库尚未就绪"));
    const NotePtr found = self->getNoteById(id);
    self->_db->remove(id, self->now().millisecondsSinceEpoch(), [self, id, found, syncToServer, answer](int, const QString& error) {
      if (!self) return answer({});
      if (!error.isEmpty()) return answer(error);
      if (found) self->removeTag(found->tag);
      self->_notes.removeIf([id](const NotePtr& n) { return n->id == id; });
      self->rebuildIndexes();
      self->_pendingCloudSaves.remove(id);
      self->_lastEditMillis.remove(id);
      if (found && syncToServer) {
        self->reportUsage(QStringLiteral("delete_note"));
        const auto flag = [](bool b) { return b ? "true" : "false"; };
        if (auto usage = self->_engine.get<EventStorePorts>().usage)
          usage->reportClientAction(QStringLiteral("action_note_delete"),
                                    Json{{"has_remote_id", flag(found->remoteId && !found->remoteId->isEmpty())},
                                         {"has_tag", flag(!found->tag.trimmed().isEmpty())},
                                         {"has_content", flag(!found->getPlainText().isEmpty())}});
      }
      StoreChange change{.kind = StoreChange::Kind::removed, .sync = syncToServer};
      if (found) change.versions = NoteVersions{{.step = NoteStep::removed, .before = found}};
      self->announceStored(std::move(change), {id}, {found.get()});
      answer({});
    });
  });
}

void NoteManager::clearAll(Done done) {
  QPointer<NoteManager> self(this);
  enqueue([self, done](Done finished) {
    const auto emptied = [self, done, finished](const QString& error) {
      if (!self) return finished({});
      if (!error.isEmpty()) {
        if (done) done(error);
        return finished(error);
      }
      self->_notes.clear();
      self->_pendingCloudSaves.clear();
      self->_lastEditMillis.clear();
      self->_tagCounts.clear();
      self->rebuildIndexes();
      self->announceStored({.kind = StoreChange::Kind::reloaded}, {}, {});
      if (done) done({});
      finished({});
    };
    if (!self->_db) return emptied({});
    self->_db->removeAll([emptied](int, const QString& error) { emptied(error); });
  });
}

// --- window mode ---

void NoteManager::acceptRemoteEditorNote(const NoteItem& note) {
  _notes = {std::make_shared<const NoteItem>(note)};
  _loaded = true;
  rebuildIndexes();
  rebuildTagCounts();
  notify();
  const auto waiters = std::exchange(_loadWaiters, {});
  for (const auto& w : waiters) w({});
}
