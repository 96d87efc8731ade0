#include "engine/engine.h"
#include "note/note_database.h"
#include "note/note_draft_store.h"
#include "note/note_manager.h"
#include "note/note_sequence.h"
#include "note/note_store_ports.h"
#include "note/utils/quill_html_converter.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>


// --- debounced upload after edits ---

void NoteManager::rememberCloudSave(const NoteItem& note) {
  _pendingCloudSaves.insert(note.id, note);
  _lastEditMillis.insert(note.id, now().millisecondsSinceEpoch());
}

std::optional<NoteItem> NoteManager::takeDueCloudSave(qint64 id) {
  if (!_pendingCloudSaves.contains(id) || !_lastEditMillis.contains(id)) return std::nullopt;
  if (now().millisecondsSinceEpoch() - _lastEditMillis.value(id) < syncDebounceMs) return std::nullopt;
  return _pendingCloudSaves.take(id);
}

QList<NotePtr> NoteManager::getUnsyncedNotes() const {
  const bool groupsSynced = serverSupportsGroups && serverSupportsGroups();
  QList<NotePtr> out;
  for (const NotePtr& n : _notes) {
    const bool pending = n->syncStatus == 0 || n->syncStatus == 2 || (n->groupDirty && groupsSynced);
    if (pending && (n->remoteId || !n->getPlainText().isEmpty())) out << n;
  }
  return out;
}

void NoteManager::updateSyncStatus(qint64 id, int status, const std::optional<QString>& error,
                                   const std::optional<QString>& remoteId, Done done) {
  QPointer<NoteManager> self(this);
  enqueue([self, id, status, error, remoteId, done](Done finished) {
    const auto answer = [done, finished](const QString& e) {
      if (done) done(e);
      finished(e);
    };
    if (!self->_db) return answer(QStringLiteral("便签数据库尚未就绪"));
    self->_db->updateSyncStatus(id, status, error, remoteId, [self, id, status, error, remoteId, answer](int, const QString& e) {
      if (!self) return answer({});
      if (!e.isEmpty()) return answer(e);
      if (const NotePtr n = self->getNoteById(id)) {
        NoteItem copy = *n;
        copy.syncStatus = status;
        copy.syncError = error.value_or(QString());
        if (remoteId) copy.remoteId = remoteId;
        self->replaceInList(copy);
        self->rebuildIndexes();
        self->announceStored({.kind = StoreChange::Kind::saved}, {id}, {});
      }
      answer({});
    });
  });
}

void NoteManager::acknowledgeCloudSave(qint64 id, bool groupConfirmed, std::function<bool(const NoteItem&)> matches,
                                       const QString& remoteId, const std::optional<QString>& confirmedGroup,
                                       std::function<bool()> shouldAbort, NoteDone done) {
  QPointer<NoteManager> self(this);
  enqueue([=](Done finished) {
    const auto answer = [done, finished](std::optional<NoteItem> n, const QString& e) {
      if (done) done(std::move(n), e);
      finished(e);
    };
    if (shouldAbort && shouldAbort()) return answer(std::nullopt, {});
    const auto withNote = [=](std::optional<NoteItem> held) {
      if (!self || !held || (shouldAbort && shouldAbort())) return answer(std::nullopt, {});
      const NoteItem& note = *held;
      const bool match = !note.isDeleted && matches && matches(note);
      const QString effective = self->effectiveGroupFor ? self->effectiveGroupFor(note) : note.groupUuid;
      const bool groupInOrder = !note.groupDirty || (confirmedGroup && *confirmedGroup == effective);
      NoteItem copy = note;
      if (groupConfirmed && match && groupInOrder && confirmedGroup) copy.groupUuid = *confirmedGroup;
      if (groupConfirmed && match && groupInOrder) copy.groupDirty = false;
      copy.syncStatus = (match || note.syncStatus == 1) ? 1 : 0;
      copy.syncError = QString();
      copy.remoteId = remoteId;
      self->_db->update(copy, [=](int changed, const QString& e) {
        if (!self) return answer(std::nullopt, {});
        if (!e.isEmpty()) return answer(std::nullopt, e);
        if (changed != 1) return answer(std::nullopt, QStringLiteral("便签上传确认未能保存，请重试同步"));
        if (shouldAbort && shouldAbort()) return answer(std::nullopt, {});
        NoteItem result = copy;
        if (match) {
          self->_pendingCloudSaves.remove(id);
          self->_lastEditMillis.remove(id);
        } else if (self->_pendingCloudSaves.contains(id)) {
          // The newer edit uploads next, now under the assigned remote id.
          NoteItem& pending = self->_pendingCloudSaves[id];
          pending.remoteId = remoteId;
          pending.syncStatus = copy.syncStatus;
          pending.syncError = copy.syncError;
          pending.groupUuid = copy.groupUuid;
          pending.groupDirty = copy.groupDirty;
        }
        if (self->getNoteById(id)) self->replaceInList(result);
        self->rebuildIndexes();
        // Its sync state and server id only: no view shows them.
        self->announceStored({.kind = StoreChange::Kind::saved, .shown = false}, {id}, {});
        answer(result, {});
      });
    };
    if (!self->_db) return answer(std::nullopt, QStringLiteral("便签数据库尚未就绪"));
    if (const NotePtr listed = self->getNoteById(id)) return withNote(*listed);
    self->_db->getById(id, [withNote, answer](std::optional<NoteItem> n, const QString& e) {
      if (!e.isEmpty()) return answer(std::nullopt, e);
      withNote(std::move(n));
    });
  });
}

void NoteManager::applyServerChanges(const QList<NoteServerChange>& changes,
                                     std::function<void(QSet<QString>, QString)> done) {
  QPointer<NoteManager> self(this);
  enqueue([self, changes, done](Done finished) {
    const auto answer = [done, finished](QSet<QString> applied, const QString& e) {
      if (done) done(std::move(applied), e);
      finished(e);
    };
    if (changes.isEmpty()) return answer({}, {});
    for (const NoteServerChange& c : changes)
      if (c.remoteId.isEmpty()) return answer({}, QStringLiteral("Note remote id cannot be empty"));
    if (!self->_db) return answer({}, QStringLiteral("Database not initialized"));
    const QSet<qint64> editing(self->_editorNoteIds.cbegin(), self->_editorNoteIds.cend());
    auto queue = self->ports().syncQueue;
    // Accepted changes, the later of two for one remote id in the later place.
    QList<NoteServerChange> accepted;
    for (const NoteServerChange& c : changes) {
      const NotePtr local = self->getNoteByRemoteId(c.remoteId);
      if (local && local->syncStatus != 1 && !c.overUnsent) continue;
      if (local && editing.contains(local->id)) continue;
      if (!c.overUnsent && queue && queue->hasPendingNoteMutation(c.remoteId)) continue;
      accepted.removeIf([&](const NoteServerChange& a) { return a.remoteId == c.remoteId; });
      accepted << c;
    }
    QList<NoteDatabaseChange> batch;
    QList<qint64> cancelIds;
    QSet<QString> applied;
    for (const NoteServerChange& c : accepted) {
      applied.insert(c.remoteId);
      const NotePtr local = self->getNoteByRemoteId(c.remoteId);
      if (!c.note) {
        batch << NoteDatabaseChange{std::nullopt, c.remoteId};
        // (An edit the queue keeps for the user, too.)
        if (local && (c.overUnsent || (local->groupDirty && local->syncStatus == 1))) cancelIds << local->id;
        continue;
      }
      // The edit the queue keeps for the user is not to go up again on its own.
      if (local && c.overUnsent) cancelIds << local->id;
      NoteItem n = *c.note;
      n.id = local ? local->id : 0;
      n.remoteId = c.remoteId;
      n.groupDirty = local ? local->groupDirty : false;
      if (local && !(!local->groupDirty && c.note->groupFieldPresent)) n.groupUuid = local->groupUuid;
      batch << NoteDatabaseChange{n, std::nullopt};
    }
    QList<qint64> gone;
    NoteVersions removed;
    for (const NoteServerChange& c : accepted)
      if (const NotePtr local = self->getNoteByRemoteId(c.remoteId); local && !c.note) {
        gone << local->id;
        removed << NoteVersion{.step = NoteStep::removed, .before = local};
      }
    self->_db->applyServerChanges(batch, [self, accepted, cancelIds, applied, gone, removed, answer](
                                             NoteDatabase::Written written, const QString& e) {
      if (!self) return answer({}, {});
      if (!e.isEmpty()) return answer({}, e);
      for (qint64 id : cancelIds) {
        self->_pendingCloudSaves.remove(id);
        self->_lastEditMillis.remove(id);
      }
      for (const QString& bad : written.unreadable) logLine(QStringLiteral("NoteManager: 跳过无法读取的便签 ") + bad);
      // Memory follows the rows the chunk wrote, as a reload would read them;
      // the other rows are as memory already holds them.
      QSet<QString> deletedRemoteIds;
      for (const NoteServerChange& c : accepted)
        if (!c.note) deletedRemoteIds.insert(c.remoteId);
      const QSet<qint64> writtenIds(written.ids.cbegin(), written.ids.cend());
      self->_notes.removeIf([&](const NotePtr& n) {
        return writtenIds.contains(n->id) || (n->remoteId && deletedRemoteIds.contains(*n->remoteId));
      });
      for (NoteItem& n : written.notes) {
        // A group-only pending change keeps its unsent snapshot.
        if (n.groupDirty && n.syncStatus == 1 && n.remoteId && applied.contains(*n.remoteId) &&
            self->_pendingCloudSaves.contains(n.id))
          n = self->_pendingCloudSaves.value(n.id);
        self->_notes << std::make_shared<const NoteItem>(std::move(n));
      }
      self->sortNotes();
      self->rebuildTagCounts();
      self->rebuildIndexes();
      // A pull is told like the user's own change: the notes it wrote or removed.
      QList<qint64> ids = gone;
      QList<const NoteItem*> versions;
      for (const NotePtr& n : self->_notes)
        if (n->remoteId && applied.contains(*n->remoteId)) {
          ids << n->id;
          versions << n.get();
        }
      self->announceStored({.kind = StoreChange::Kind::saved, .pulled = true, .versions = removed}, ids, versions);
      answer(applied, {});
    });
  });
}

void NoteManager::deleteSyncedNotes(const QSet<QString>& keepIds, Done done) {
  QPointer<NoteManager> self(this);
  enqueue([self, keepIds, done](Done finished) {
    const auto answer = [done, finished](const QString& e) {
      if (done) done(e);
      finished(e);
    };
    if (!self->_loaded || !self->_db) return answer({});
    auto doomed = std::make_shared<QList<NotePtr>>();
    for (const NotePtr& n : self->_notes)
      if (n->remoteId && !n->remoteId->isEmpty() && !keepIds.contains(QString::number(n->id))) *doomed << n;
    auto removed = std::make_shared<int>(0);
    const auto finishAll = [self, removed, doomed, answer](const QString& e) {
      if (self) {
        if (e.isEmpty())
          logLine(QStringLiteral("NoteManager: 已删除 ") + QString::number(*removed) + QStringLiteral(" 条已同步笔记"));
        self->rebuildIndexes();
        QList<qint64> ids;
        for (const NotePtr& n : *doomed)
          if (!self->getNoteById(n->id)) ids << n->id;
        self->announceStored({.kind = StoreChange::Kind::removed}, ids, {});
      }
      answer(e);
    };
    runNoteStepsInOrder(int(doomed->size()), [self, doomed, removed](int i, NoteManager::Done next) {
      if (!self) return next({});
      const NotePtr n = doomed->at(i);
      self->_db->removeForce(n->id, [self, n, removed, next](int, const QString& e) {
        if (e.isEmpty() && self) {
          self->removeTag(n->tag);
          self->_notes.removeIf([&](const NotePtr& x) { return x->id == n->id; });
          ++*removed;
        }
        next(e);
      });
    }, finishAll);
  });
}

void NoteManager::repairSavedRecoveryDrafts(qint64 accountId) {
  const QDir folder(QDir(_engine.dataDir()).filePath(QString::fromLatin1(NoteDraftStore::folderName)));
  if (!folder.exists()) return;
  const QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
  for (const NotePtr& n : std::as_const(_notes)) {
    const QString name = NoteDraftStore::fileName(accountId, n->id, n->createdAt);
    if (!names.contains(name)) continue;
    const NoteDraftStore draft(folder.filePath(name));
    const QString saved = json::dump(QuillHtmlConverter::htmlToDelta(n->content).toJson());
    NoteDraftError error;
    const auto first = draft.read(&error);
    if (!first && QFile::exists(draft.path())) {
      logLine(QStringLiteral("保留未能确认已保存的便签恢复副本：") + error.message);
      continue;
    }
    if (!first || json::dump(*first) != saved) continue;
    // Read once more: an editor may have written meanwhile.
    const auto second = draft.read(&error);
    if (second && json::dump(*second) == saved) QFile::remove(draft.path());
  }
}

// --- open editors ---

void NoteManager::registerEditorSaver(EditorKey key, std::function<void(Done)> save) {
  _editorSavers.insert(key, std::move(save));
}

void NoteManager::unregisterEditorSaver(EditorKey key) {
  _editorSavers.remove(key);
  _dirtyEditors.removeAll(key);
  _editorNoteIds.remove(key);
}

void NoteManager::setEditorDraftDirty(EditorKey key, bool dirty, std::optional<qint64> noteId) {
  if (dirty) {
    if (!_dirtyEditors.contains(key)) _dirtyEditors << key;
    if (noteId) _editorNoteIds.insert(key, *noteId);
  } else {
    _dirtyEditors.removeAll(key);
    _editorNoteIds.remove(key);
  }
  Q_EMIT editorDraftsDirtyChanged(!_dirtyEditors.isEmpty());
}

bool NoteManager::hasUnconfirmedCloudEdits() const { return !_dirtyEditors.isEmpty() || !_pendingCloudSaves.isEmpty(); }

void NoteManager::saveEditorsBeforeLogout(Done done) {
  // In the order they became dirty; an editor without a saver is passed over.
  QList<std::function<void(Done)>> savers;
  for (EditorKey key : std::as_const(_dirtyEditors))
    if (auto save = _editorSavers.value(key)) savers << save;
  runNoteStepsInOrder(int(savers.size()), [savers](int i, Done next) { savers.at(i)(next); },
                 [done](const QString& e) {
                   if (done) done(e);
                 });
}
