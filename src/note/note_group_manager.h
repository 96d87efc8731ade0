#pragma once

#include "note/note_group_entry.h"
#include "utils/operation_chain.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class NoteItem;
class NoteManager;
class SqliteWorker;

// The note-group tree of one main engine: the group and defaults entities of
// note_groups.db in memory, every local change (create, rename and recolour,
// delete, reorder, move notes, edit the default group) written first and
// published after (the cloud queue follows), and the tree questions the note
// list asks (effective group, path, containment, depth, colour, counts).
// The default group is the empty uuid. Server rows may hold dangling parents,
// deleted ancestors and loops: every walk up the tree stops at a repeat.
class NoteGroupManager final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const QString& error)>;  // empty: success
  static constexpr const char* fileName = "note_groups.db";

  explicit NoteGroupManager(Engine& engine);
  ~NoteGroupManager() override;

  // Loads after the note store; memoised, tried afresh after a failure.
  void init(Done done = {});
  [[nodiscard]] bool isLoaded() const { return _loaded; }

  // --- queries (copies) ---
  [[nodiscard]] QList<NoteGroupEntry> groups() const;
  [[nodiscard]] std::optional<NoteGroupEntry> entry(const QString& stableKey) const;
  [[nodiscard]] std::optional<NoteGroupEntry> group(const QString& uuid) const {
    return entry(QStringLiteral("group:") + uuid);
  }
  [[nodiscard]] QString groupFor(const NoteItem& note) const;
  [[nodiscard]] QString pathFor(const QString& uuid) const;
  // `uuid` none: every note.
  [[nodiscard]] bool contains(const NoteItem& note, const std::optional<QString>& uuid) const;
  [[nodiscard]] int depthOf(const QString& uuid) const;
  [[nodiscard]] quint32 colorFor(const QString& uuid) const;
  [[nodiscard]] QString defaultGroupName() const;
  [[nodiscard]] quint32 defaultGroupColor() const;
  // Notes per row of the navigator: "" for the default group, each group's
  // uuid (its notes and its descendants'), and the total under the key "*".
  [[nodiscard]] QHash<QString, int> noteCounts() const;

  // --- local changes (serialised) ---
  void createGroup(const QString& name, qint64 color, std::function<void(QString uuid, QString error)> done);
  void updateGroup(const QString& uuid, const QString& name, qint64 color, Done done = {});
  void deleteGroup(const QString& uuid, Done done = {});
  void moveGroup(const QString& uuid, int offset, Done done = {});
  void moveGroupToIndex(const QString& uuid, int index, Done done = {});
  void assign(const QList<NoteItem>& notes, const QString& uuid, Done done = {});
  void updateDefaultGroup(std::optional<qint64> color, std::optional<qint64> token,
                          std::optional<QString> name, Done done = {});

  // Stands for the signed-in account; replaced by the logout clean-up.
  [[nodiscard]] qint64 accountToken() const { return _accountToken; }

  // Capability flags set by the cloud sync engine.
  bool serverSupported = false;
  bool defaultNameSupported = false;
  bool defaultColorSupported = false;

  // --- cloud sync ---
  // Merges pulled rows. A row of a key in `takenWhole` goes over the local
  // entry as it is, its unsent fields with it (the sync weighed them: the
  // pulled copy is the later write); any other keeps the user's unsent fields.
  void applyServerRows(const QList<Json>& rows, std::function<bool()> shouldAbort, Done done,
                       const QSet<QString>& takenWhole = {});
  // A version of a group (or of the default group's settings) that the user
  // kept over the cloud's copy: stored as a new change, its fields unsent.
  void keepVersion(NoteGroupEntry kept, Done done = {});
  [[nodiscard]] QList<NoteGroupEntry> unsynced() const;
  void discardNeverUploaded(const QString& stableKey, Done done = {});
  void deleteSynced(const QSet<QString>& keepKeys, bool preservePendingChanges, Done done = {});

  // The name rule: trimmed, 1–80 code points, no control characters.
  [[nodiscard]] static std::optional<QString> checkedName(const QString& name);

 Q_SIGNALS:
  void changed();

 private:
  [[nodiscard]] NoteManager& notes() const;
  void serialize(std::function<void(Done finished)> action, Done done);
  void writeEntries(const QList<NoteGroupEntry>& entries, const QStringList& removedKeys, Done done);
  // Keeps the entries and tells them; the sync queue takes the dirty ones.
  void publish(const QList<NoteGroupEntry>& entries, Done done, bool pulled = false);
  void loadRows(Done done);
  // Moves a group among its siblings to the place `targetOf` names (-1: stay).
  void reorder(const QString& uuid, std::function<int(int source, int count)> targetOf, Done done);
  [[nodiscard]] QString newUuid() const;
  // uuid, then its ancestors; stops at "", a repeat or (with `stopAtUnknown`) an unknown group.
  [[nodiscard]] QStringList chainOf(const QString& uuid, bool stopAtUnknown) const;

  Engine& _engine;
  std::unique_ptr<SqliteWorker> _db;
  QList<QString> _order;  // stable keys in the order they were first held
  QHash<QString, NoteGroupEntry> _entries;
  bool _loaded = false;
  bool _loading = false;
  QList<Done> _waiters;
  OperationChain _queue;
  qint64 _accountToken = 1;
};
