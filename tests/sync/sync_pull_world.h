#pragma once

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "sync/pull/pull_run.h"
#include "sync/sync_queue_world.h"
#include "sync/transport/reminder_compatibility.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"

#include <QFile>
#include <QUuid>

#include <functional>

// The sync queue's world with the real stores loaded and the engine's pull
// installed, pulling from the emulator over TLS as user 7.
struct SyncPullWorld : SyncQueueWorld {
  SyncPullWorld() {
    runner().pullRun = [this](bool) { return runCloudPull(*engine); };
    wireEventStoreForCloud(*engine);
  }

  void start() {
    int loaded = 0;
    auto one = [&loaded](const QString&) { ++loaded; };
    engine->get<CalendarAccountManager>().init(one);
    engine->get<EventManager>().init(nullptr, {}, one);
    engine->get<TodoAccountManager>().init(one);
    engine->get<TodoTagManager>().init(one);
    engine->get<TodoManager>().init(one);
    ASSERT_TRUE(waitUntil([&] { return loaded == 5; }, 20000));
    init();
  }
  void pull() { run(runner().pullFromServer()); }

  // The staged rows' identities of a type.
  QSet<QString> staged(ServerDataType type) {
    std::optional<QSet<QString>> out;
    store().retainedPullIdentities(QStringLiteral("7"), wireNumber(type),
                                   [&](QSet<QString> ids, const QString&) { out = std::move(ids); });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(QSet<QString>());
  }
  std::optional<qint64> meta(const QString& key) {
    std::optional<qint64> value;
    bool done = false;
    store().getMetaInt(key, [&](std::optional<qint64> v, const QString&) {
      value = v;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return value;
  }
  std::optional<qint64> cursor(ServerDataType type) { return meta(cursorKey(type)); }

  // A row of another device: `object` as its JSON text.
  SyncServiceEmulator::Row& seed(ServerDataType type, const Json& object, int isDelete = 0) {
    return server.seedRow(7, wireNumber(type), json::dump(object), isDelete);
  }
  // The rows of a table of cases, seeded as another device wrote them: each
  // case's "object" as the data text, or its raw "data" (a text as it is, any
  // other value sent as that value), its "id" sent instead of the row's own
  // (null: left out) and its "is_delete" sent as given. The rows' own ids.
  QList<qint64> seedFixture(ServerDataType type, const Json& cases) {
    QList<qint64> ids;
    for (const Json& c : cases) {
      const Json object = c.value("object", Json());
      auto& row = server.seedRow(7, wireNumber(type), object.is_null() ? QString() : json::dump(object));
      if (c.contains("data")) {
        if (c.at("data").is_string()) row.data = json::toQ(c.at("data").get<std::string>());
        else row.pulledData = c.at("data");
      }
      if (c.contains("id")) {
        if (c.at("id").is_null()) row.omitId = true;
        else row.pulledId = c.at("id");
      }
      if (c.contains("is_delete")) row.pulledIsDelete = c.at("is_delete");
      ids.append(row.id);
    }
    return ids;
  }
  // Each case of a table seeded by `seedFixture`, with its name, its outcome
  // and the remote id of its row.
  using CaseCheck = std::function<void(const Json& c, const std::string& name, const QString& outcome,
                                       const QString& remote)>;
  static void forEachCase(const Json& cases, const QList<qint64>& ids, const CaseCheck& check) {
    for (int i = 0; i < int(cases.size()); ++i)
      check(cases[i], cases[i].at("case").get<std::string>(), json::toQ(cases[i].at("outcome").get<std::string>()),
            QString::number(ids[i]));
  }
  // The batch pulls' query items "<snake>_last_server_time", in order.
  QList<QMap<QString, QString>> pullCursors() {
    QList<QMap<QString, QString>> out;
    for (const auto& request : server.requestsTo(QStringLiteral("/1.0/sync/batch_pull"))) {
      QMap<QString, QString> cursors;
      for (const auto& [key, value] : request.query.queryItems())
        if (key.endsWith(QLatin1String("_last_server_time"))) cursors.insert(key, value);
      out.append(cursors);
    }
    return out;
  }
  static Json fixture(const QString& name) {
    QFile file(QStringLiteral(TEST_DATA_DIR "/sync/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return json::parse(file.readAll()).value_or(Json::array());
  }
  std::optional<CalendarCategory> calendarOfRemote(const QString& remoteId) {
    for (const CalendarCategory& c : engine->get<CalendarAccountManager>().getAllCategories())
      if (c.remoteId == remoteId) return c;
    return std::nullopt;
  }
};
