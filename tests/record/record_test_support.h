#pragma once

#include "calendar/event/event_store_fakes.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "record/record_item.h"
#include "record/record_manager.h"
#include "record/record_store_ports.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

// A recording stand-in for the cloud sync queue.
struct RecordingRecordSync final : RecordSyncQueue {
  struct CategoryTask {
    RecordCategory category;
    SyncOperationType operation;
    QStringList deletedRecordRemoteIds;
  };
  QList<RecordItem> recordTasks;
  QList<CategoryTask> categoryTasks;
  QSet<QString> pendingRemoteIds;
  void addRecordSyncTask(const RecordItem& r, SyncOperationType, Done done) override {
    recordTasks << r;
    if (done) done({});
  }
  void addRecordSyncTasks(const QList<RecordItem>& rs, Done done) override {
    recordTasks << rs;
    if (done) done({});
  }
  bool hasPendingRecordMutation(const QString& remoteId) const override { return pendingRemoteIds.contains(remoteId); }
  void addRecordCategorySyncTask(const RecordCategory& c, SyncOperationType op, const QStringList& ids) override {
    categoryTasks << CategoryTask{c, op, ids};
  }
};

inline RecordItem recordOf(const QString& name, const QString& value, int y, int m, int d, int h = 8, int min = 0) {
  RecordItem r;
  r.name = name;
  r.value = value;
  r.year = y;
  r.month = m;
  r.day = d;
  r.hour = h;
  r.minute = min;
  return r;
}

// A main engine over a temporary data directory with recording neighbours.
struct RecordStore {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2025, 3, 9, 9).microsecondsSinceEpoch());
  std::shared_ptr<RecordingRecordSync> sync = std::make_shared<RecordingRecordSync>();
  RecordingPorts eventPorts;
  std::unique_ptr<Engine> engine;

  RecordStore() { open(); }
  // A fresh engine over the same files (a restart).
  void open() {
    engine.reset();
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    engine->get<RecordStorePorts>().syncQueue = sync;
    eventPorts.install(*engine);
  }
  RecordManager& manager() { return engine->get<RecordManager>(); }

  QString load() {
    std::optional<QString> error;
    manager().init([&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    return error.value_or(QStringLiteral("<no answer>"));
  }
  RecordItem create(const RecordItem& r) {
    std::optional<RecordItem> stored;
    std::optional<QString> error;
    manager().create(r, [&](std::optional<RecordItem> s, const QString& e) {
      stored = std::move(s);
      error = e;
    });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error.value_or("<none>"), QString());
    return stored.value_or(r);
  }
  QString createError(const RecordItem& r) {
    std::optional<QString> error;
    manager().create(r, [&](std::optional<RecordItem>, const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    return error.value_or("<none>");
  }
  QString update(const RecordItem& r) {
    std::optional<QString> error;
    manager().update(r, [&](std::optional<RecordItem>, const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    return error.value_or("<none>");
  }
  QString remove(qint64 id) {
    std::optional<QString> error;
    manager().remove(id, [&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    return error.value_or("<none>");
  }
  QMap<qint64, QString> removeByName(const QString& name, bool whole = false) {
    bool answered = false;
    QMap<qint64, QString> out;
    auto done = [&](QMap<qint64, QString> removed, const QString& e) {
      EXPECT_EQ(e, QString());
      out = removed;
      answered = true;
    };
    if (whole)
      manager().removeCategoryByName(name, done);
    else
      manager().removeByName(name, done);
    EXPECT_TRUE(waitUntil([&] { return answered; }));
    return out;
  }
  // Waits for a settings operation.
  void settle(FunctionRef<void(RecordManager::Done)> op) {
    std::optional<QString> error;
    op([&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error.value_or("<none>"), QString());
  }
  QStringList namesOfList() {
    QStringList out;
    for (const RecordItem& r : manager().getRecordList()) out << r.name;
    return out;
  }
};
