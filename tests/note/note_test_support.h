#pragma once

#include "calendar/event/event_store_fakes.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "note/note_item.h"
#include "note/note_manager.h"
#include "note/note_store_ports.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

// A recording stand-in for the cloud sync queue.
struct RecordingNoteSync final : NoteSyncQueue {
  struct Task {
    NoteItem note;
    SyncOperationType operation;
  };
  QList<Task> tasks;
  QList<std::pair<QString, bool>> cancelled;  // note id, includeProcessing
  QSet<QString> pendingRemoteIds;
  QStringList groupTasks;
  std::optional<qint64> retainedAccount;
  void addNoteSyncTask(const NoteItem& note, SyncOperationType op, Done done) override {
    tasks.append({note, op});
    if (done) done({});
  }
  void cancelPendingNoteTask(const QString& id, bool includeProcessing) override {
    cancelled.append({id, includeProcessing});
  }
  bool hasPendingNoteMutation(const QString& remoteId) const override { return pendingRemoteIds.contains(remoteId); }
  void addNoteGroupSyncTask(const NoteGroupEntry&, Done done) override {
    groupTasks << QStringLiteral("group");
    if (done) done({});
  }
  void retainedLocalAccount(std::function<void(std::optional<qint64>)> done) override { done(retainedAccount); }
};

inline DateTime noteAt(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

// A main engine over a temporary data directory with recording neighbours.
struct NoteStore {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(noteAt(2025, 3, 9, 9).microsecondsSinceEpoch());
  std::shared_ptr<RecordingNoteSync> sync = std::make_shared<RecordingNoteSync>();
  RecordingPorts eventPorts;
  std::unique_ptr<Engine> engine;
  bool demo = false;

  NoteStore() { open(); }
  void open() {
    engine.reset();
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    auto& ports = engine->get<NoteStorePorts>();
    ports.syncQueue = sync;
    ports.isDemoSession = [this] { return demo; };
    eventPorts.install(*engine);
  }
  NoteManager& manager() { return engine->get<NoteManager>(); }
  DateTime now() const { return DateTime::now(*clock); }

  QString load() {
    std::optional<QString> error;
    manager().init([&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    return error.value_or(QStringLiteral("<no answer>"));
  }
  NoteItem make(const QString& title, const QString& content = {}) { return NoteItem(content, title, now()); }
  // Stores a note; the stored copy (with its id).
  NoteItem create(const NoteItem& note) {
    std::optional<NoteItem> stored;
    bool answered = false;
    manager().create(note, [&](std::optional<NoteItem> n, const QString& e) {
      EXPECT_EQ(e, QString());
      stored = std::move(n);
      answered = true;
    });
    EXPECT_TRUE(waitUntil([&] { return answered; }));
    return stored.value_or(note);
  }
  std::pair<std::optional<NoteItem>, QString> update(const NoteItem& note, NoteManager::UpdateOptions options = {}) {
    std::optional<NoteItem> stored;
    std::optional<QString> error;
    manager().update(note, options, [&](std::optional<NoteItem> n, const QString& e) {
      stored = std::move(n);
      error = e;
    });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    return {stored, error.value_or(QString())};
  }
  QString remove(qint64 id, bool syncToServer = true) {
    std::optional<QString> error;
    manager().deleteNote(id, syncToServer, [&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    return error.value_or(QStringLiteral("<no answer>"));
  }
  QStringList titles() const {
    QStringList out;
    for (const NotePtr& n : engine->get<NoteManager>().notes()) out << n->title;
    return out;
  }
};
