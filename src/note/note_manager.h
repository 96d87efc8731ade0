#pragma once

#include "platform/store_changes.h"
#include "note/note_item.h"
#include "utils/json.h"
#include "utils/operation_chain.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Engine;
class NoteDatabase;
struct NoteStorePorts;

using NotePtr = std::shared_ptr<const NoteItem>;
// The notes a change touched, for the followers that need them.
using NoteVersion = StoreVersion<NoteItem>;
using NoteVersions = StoreVersions<NoteItem>;
using NoteStep = NoteVersion::Step;

// One change pulled from the cloud: a note, or none for a deletion.
struct NoteServerChange {
  QString remoteId;
  std::optional<NoteItem> note;
  // The pulled copy is the later write and goes over this device's unsent
  // change of the note, which the sync queue keeps for the user.
  bool overUnsent = false;
  [[nodiscard]] static NoteServerChange upsert(const NoteItem& note) {
    return NoteServerChange{note.remoteId.value_or(QString()), note};
  }
};

// Every note of one window engine in memory, in the user's sort order, with
// an index by remote id and the tag counts. Reads answer from memory; every
// write is one step of a serial queue and answers after the row is stored
// (a failed write leaves memory as it was). `changed` follows every change.
//
// In the main window it owns notes.db and couples the notes to the cloud
// queue (debounced upload after edits, acknowledgements, pulled changes) and
// to the open editors. In a note-editor window it holds the window's one
// note and sends its writes to the main window through `remoteEditorCall`.
class NoteManager final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const QString& error)>;  // empty: success
  using NoteDone = std::function<void(std::optional<NoteItem> note, QString error)>;

  static constexpr int syncDebounceMs = 3000;

  explicit NoteManager(Engine& engine);
  ~NoteManager() override;

  // --- reads ---
  [[nodiscard]] QList<NotePtr> notes() const { return _notes; }
  [[nodiscard]] NotePtr getNoteById(qint64 id) const;
  [[nodiscard]] NotePtr getNoteByRemoteId(const QString& remoteId) const { return _byRemoteId.value(remoteId); }
  // Empty query: every note; else those whose title, plain text or tag holds the whole query (any case).
  [[nodiscard]] QList<NotePtr> searchNotes(const QString& query) const;
  // Tag and count, most used first.
  [[nodiscard]] QList<std::pair<QString, int>> getAllTags() const;
  [[nodiscard]] QList<NotePtr> getNotesByTag(const QString& tag) const;
  [[nodiscard]] bool isLoaded() const { return _loaded; }

  // --- loading ---
  void init(Done done = {});

  // --- writes ---
  void create(const NoteItem& note, NoteDone done = {});
  void createAll(const QList<NoteItem>& notes, std::function<void(QList<NoteItem>, QString)> done = {});
  struct UpdateOptions {
    bool groupChange = false;
    bool touchTimestamp = true;
    bool userContentEdit = false;
  };
  // Stores the caller's copy (every field but the group).
  void update(const NoteItem& note, UpdateOptions options, NoteDone done = {});
  void update(const NoteItem& note, NoteDone done = {}) { update(note, UpdateOptions{}, std::move(done)); }
  // Applies `changes` to the store's current copy inside the write step, so a
  // save running meanwhile is not undone by an older copy. Fails when the note is gone.
  void updateFields(qint64 id, const NoteChanges& changes, UpdateOptions options, NoteDone done = {});
  void deleteNote(qint64 id, bool syncToServer = true, Done done = {});
  void clearAll(Done done = {});
  void applySort();

  // --- cloud sync ---
  [[nodiscard]] QList<NotePtr> getUnsyncedNotes() const;
  void updateSyncStatus(qint64 id, int status, const std::optional<QString>& error = std::nullopt,
                        const std::optional<QString>& remoteId = std::nullopt, Done done = {});
  void acknowledgeCloudSave(qint64 id, bool groupConfirmed, std::function<bool(const NoteItem&)> matches,
                            const QString& remoteId, const std::optional<QString>& confirmedGroup,
                            std::function<bool()> shouldAbort, NoteDone done);
  void applyServerChanges(const QList<NoteServerChange>& changes,
                          std::function<void(QSet<QString> applied, QString error)> done);
  void deleteSyncedNotes(const QSet<QString>& keepIds, Done done = {});
  // Removes the account's recovery drafts whose document the store already holds.
  void repairSavedRecoveryDrafts(qint64 accountId);
  [[nodiscard]] bool hasPendingCloudSave(qint64 id) const { return _pendingCloudSaves.contains(id); }
  // The stamp of the edit waiting for its upload, or none.
  [[nodiscard]] std::optional<DateTime> pendingCloudSaveStamp(qint64 id) const {
    const auto found = _pendingCloudSaves.constFind(id);
    return found == _pendingCloudSaves.cend() ? std::nullopt : std::optional<DateTime>(found->updatedAt);
  }
  // The edit of the note waiting for its upload, once `syncDebounceMs` have
  // passed since the note's last edit: taken out, for the sync queue. None
  // while edits still come in, or when nothing waits.
  [[nodiscard]] std::optional<NoteItem> takeDueCloudSave(qint64 id);

  // --- open editors ---
  using EditorKey = const void*;
  void registerEditorSaver(EditorKey key, std::function<void(Done)> save);
  void unregisterEditorSaver(EditorKey key);
  void setEditorDraftDirty(EditorKey key, bool dirty, std::optional<qint64> noteId = std::nullopt);
  [[nodiscard]] bool hasUnsavedEditorDrafts() const { return !_dirtyEditors.isEmpty(); }
  [[nodiscard]] bool hasUnconfirmedCloudEdits() const;
  void saveEditorsBeforeLogout(Done done);

  // --- note-editor window ---
  void acceptRemoteEditorNote(const NoteItem& note);
  // (command, argument map, answer with the stored note or none)
  std::function<void(const QString& command, const Json& args, std::function<void(std::optional<NoteItem>)> answer)>
      remoteEditorCall;

  // Groups (installed by the note-group store): whether the server keeps
  // note groups, and the group a note counts in.
  std::function<bool()> serverSupportsGroups;
  std::function<QString(const NoteItem&)> effectiveGroupFor;

 Q_SIGNALS:
  void changed();
  // Whether any open editor holds unsaved text (the note-editor window tells the main window).
  void editorDraftsDirtyChanged(bool anyDirty);

 private:
  [[nodiscard]] DateTime now() const;
  [[nodiscard]] NoteStorePorts& ports() const;
  void enqueue(std::function<void(Done finished)> step);
  void sortNotes();
  void rebuildIndexes();
  void rebuildTagCounts();
  void addTag(const QString& tag);
  void removeTag(const QString& tag);
  void replaceInList(const NoteItem& note);
  void notify() { Q_EMIT changed(); }
  // Tells the screens, then the engine's followers, of a committed change;
  // `shown` are the notes before and after it (their days are its ranges).
  // A note-editor window's writes are the main window's to tell.
  void announceStored(StoreChange change, QList<qint64> ids, QList<const NoteItem*> shown);
  // Keeps the edit for its debounced upload (the sync queue takes it when due).
  void rememberCloudSave(const NoteItem& note);
  void reportUsage(const QString& event, const Json& parameters = Json::object());
  void storeUpdate(NoteItem note, const std::optional<NoteChanges>& changes, UpdateOptions options, NoteDone done);
  // The write of a prepared update (the plain text worked out).
  void writeUpdate(const NoteItem& note, UpdateOptions options, NoteDone done);
  // Hands `then` the note with its plain text worked out on a worker.
  void withPlainText(const NoteItem& note, std::function<void(const NoteItem&)> then);
  void sendWindowSave(const NoteItem& note, bool userContentEdit, NoteDone done);

  Engine& _engine;
  std::unique_ptr<NoteDatabase> _db;
  QList<NotePtr> _notes;
  QHash<qint64, NotePtr> _byId;
  QHash<QString, NotePtr> _byRemoteId;
  QHash<QString, int> _tagCounts;
  bool _loaded = false;
  bool _loading = false;
  QList<Done> _loadWaiters;
  OperationChain _queue;

  QHash<qint64, NoteItem> _pendingCloudSaves;
  QHash<qint64, qint64> _lastEditMillis;
  QList<EditorKey> _dirtyEditors;
  QHash<EditorKey, qint64> _editorNoteIds;
  QHash<EditorKey, std::function<void(Done)>> _editorSavers;
};
