// The sync client over TLS against the emulator's sync service: pushes of every
// type, receipts, refusals, stale answers, the session's expiry, pulls and cursors.

#include "engine/preferences_store.h"
#include "sync/error_codes.h"
#include "sync/sync_queue_database.h"
#include "sync/sync_service_world.h"

namespace {

using F = SyncServiceEmulator::Fault;

struct SyncClientWorld : SyncServiceWorld {
  using SyncServiceWorld::SyncServiceWorld;
  SyncQueueDatabase& store() { return engine->get<SyncQueueDatabase>(); }
  ServerPushResult push(ServerDataType type, const QList<Json>& rows, ServerSyncClient::PushOptions options = {}) {
    return run(client().pushBatch(type, rows, options));
  }
  BatchPullResult pull(QSet<ServerDataType> need, QSet<ServerDataType> full = {}) {
    ServerSyncClient::PullRequest request;
    request.need = std::move(need);
    request.fullPullTypes = std::move(full);
    return run(client().batchPull(request));
  }
  std::optional<qint64> meta(const QString& key) {
    bool answered = false;
    std::optional<qint64> value;
    store().getMetaInt(key, [&](std::optional<qint64> v, QString) {
      value = v;
      answered = true;
    });
    EXPECT_TRUE(waitUntil([&] { return answered; }));
    return value;
  }
  QSet<QString> staged(int type) {
    std::optional<QSet<QString>> out;
    store().retainedPullIdentities("7", type, [&](QSet<QString> ids, QString) { out = std::move(ids); });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(QSet<QString>());
  }
  void stage(int type, const QList<Json>& rows) {
    bool done = false;
    store().stagePullRows("7", type, rows, [&](QList<Json>, QString) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
};

Json row(const QString& clientId, const QString& data, qint64 id = 0) {
  return Json{{"id", id}, {"client_id", json::toStd(clientId)}, {"is_delete", 0}, {"data", json::toStd(data)},
              {"user_data", json::toStd(clientId)}};
}

// Every type goes up; a character beyond the basic plane travels as the
// escapes of its surrogate pair, which the server keeps as plain text, while
// Chinese text stays as it is. The cursor is held for the queue's next write
// (the pushed item takes its server id first), except for the three types
// whose callers advance their own.
TEST(ServerSyncClient, EveryTypePushesAndEscapesEmoji) {
  SyncClientWorld w;
  for (const ServerDataType type : allServerDataTypes()) {
    SCOPED_TRACE(snakeName(type).toStdString());
    const QString clientId = QStringLiteral("c-") + snakeName(type);
    const ServerPushResult result = w.push(type, {row(clientId, QStringLiteral("{\"t\":\"早安😀\"}"))});
    ASSERT_TRUE(result.success) << result.errmsg.value_or(QString()).toStdString();
    EXPECT_EQ(result.errcode, 0);
    ASSERT_EQ(result.syncedIds.size(), 1);
    EXPECT_EQ(result.serverId, result.syncedIds.first());
    const auto* stored = w.server.rowOf(7, wireNumber(type), clientId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->data, QStringLiteral("{\"t\":\"早安\\ud83d\\ude00\"}"));
    const bool ownCursor =
        type == ServerDataType::note || type == ServerDataType::noteGroup || type == ServerDataType::cycle;
    EXPECT_EQ(w.store().heldMetaInt(cursorKey(type)), ownCursor ? std::nullopt : result.lastServerTime);
    EXPECT_EQ(w.meta(cursorKey(type)), std::nullopt) << "not in the file before the queue's write";
  }
  // Let go, the held cursors go in with the queue's next write.
  w.store().letHeldMetaGo();
  bool written = false;
  w.store().deleteRows({}, [&](const QString&) { written = true; });
  ASSERT_TRUE(waitUntil([&] { return written; }));
  EXPECT_EQ(w.meta(cursorKey(ServerDataType::event)), w.server.rowOf(7, 1, QStringLiteral("c-event"))->updateTime);
  EXPECT_EQ(w.meta(cursorKey(ServerDataType::note)), std::nullopt);
  // The control side shows the escape text exactly as stored.
  const Json state = w.server.services().state(QStringLiteral("sync"));
  EXPECT_EQ(state["rows"]["7"][0]["data"], "{\"t\":\"早安\\ud83d\\ude00\"}");
  // The request said who and where.
  const EmuRequest sent = w.server.requestsTo("/1.0/sync/push").first();
  EXPECT_EQ(sent.header("Authorization"), "Bearer token-7");
  EXPECT_FALSE(sent.header("X-Device-Id").isEmpty());
  EXPECT_TRUE(sent.header("X-JPush-Registration-Id").isEmpty());
  EXPECT_EQ(sent.queryValue("is_delete"), "0");
}

TEST(ServerSyncClient, ADeviceWithAPushRegistrationNamesIt) {
  SyncClientWorld w;
  w.engine->preferences().setString(QStringLiteral("jpushRegistrationId"), QStringLiteral("reg-1"));
  ASSERT_TRUE(w.push(ServerDataType::record, {row(QStringLiteral("c-1"), QStringLiteral("{}"))}).success);
  EXPECT_EQ(w.server.requestsTo("/1.0/sync/push").last().header("X-JPush-Registration-Id"), "reg-1");
}

TEST(ServerSyncClient, ReceiptFaultsStoreNothing) {
  const QList<std::pair<F, QString>> cases{
      {F::shortIds, QStringLiteral("服务端确认数量异常，请重试")},
      {F::idZero, QStringLiteral("服务端确认 ID 异常，请重试")},
      {F::repeatIds, QStringLiteral("服务端确认标识异常，请重试")},
      {F::reorderedClientIds, QStringLiteral("服务端确认标识异常，请重试")},
  };
  for (const auto& [fault, text] : cases) {
    SCOPED_TRACE(text.toStdString());
    SyncClientWorld w;
    w.stage(1, {Json{{"id", 1}, {"update_time", 1}}});
    w.server.pushFaults << fault;
    const ServerPushResult result = w.push(ServerDataType::event, {row("a", "{}"), row("b", "{}")});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errcode, -10);
    EXPECT_EQ(result.errmsg, text);
    EXPECT_TRUE(result.acknowledgementFault);
    EXPECT_TRUE(result.syncedIds.isEmpty());
    EXPECT_FALSE(isNonRetriableErrorCode(*result.errcode));
    EXPECT_EQ(w.meta(cursorKey(ServerDataType::event)), std::nullopt);
    EXPECT_EQ(w.staged(1), QSet<QString>{"1"});
  }
}

TEST(ServerSyncClient, RefusalsAndFailedExchanges) {
  struct Case {
    const char* name;
    F fault;
    int faultCode;
    std::optional<int> code;
    QString text;
    bool needPull;
  };
  const QList<Case> cases{
      {"server code", F::errorCode, -27, -27, QStringLiteral("服务繁忙"), false},
      {"pull first", F::errorCode, -21, -21, QStringLiteral("服务繁忙"), true},
      {"HTTP status", F::status500, 0, 500, QStringLiteral("HTTP 500"), false},
      {"no errcode", F::noErrcode, 0, -100, QStringLiteral("响应格式错误"), false},
      {"not an object", F::nonObjectBody, 0, -100, QStringLiteral("响应格式错误"), false},
      {"cut", F::cutConnection, 0, -100, QStringLiteral("网络连接失败，请检查网络后自动重试"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncClientWorld w;
    w.server.faultCode = c.faultCode;
    w.server.pushFaults << c.fault;
    const ServerPushResult result = w.push(ServerDataType::todo, {row("t1", "{}")});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errcode, c.code);
    EXPECT_EQ(result.errmsg, c.text);
    EXPECT_EQ(result.needPull, c.needPull);
    EXPECT_FALSE(w.user().isSessionExpired);
  }
}

TEST(ServerSyncClient, NothingIsSentWhenPausedOrNotConfigured) {
  SyncClientWorld w;
  w.engine->get<SettingsManager>().setCloudSyncModule(CloudSyncModule::notes, false);
  const ServerPushResult paused = w.push(ServerDataType::note, {row("n", "{}")});
  EXPECT_FALSE(paused.success);
  EXPECT_EQ(paused.errcode, std::nullopt);
  EXPECT_EQ(paused.errmsg, QStringLiteral("此类数据的云同步已暂停"));
  const BatchPullResult none = w.pull({ServerDataType::note});
  EXPECT_TRUE(none.success);
  EXPECT_TRUE(none.data.empty());

  w.client().setConfig({});
  const ServerPushResult unconfigured = w.push(ServerDataType::todo, {row("t", "{}")});
  EXPECT_FALSE(unconfigured.success);
  EXPECT_EQ(unconfigured.errmsg, ServerSyncClient::notConfiguredText);
  EXPECT_FALSE(w.pull({ServerDataType::todo}).success);
  EXPECT_TRUE(w.server.requests().isEmpty());

  w.client().setConfig({.origin = w.server.baseUrl()});
  w.signOut();
  const ServerPushResult signedOut = w.push(ServerDataType::todo, {row("t", "{}")});
  EXPECT_EQ(signedOut.errcode, 401);
  EXPECT_EQ(signedOut.errmsg, humanReadableError(401));
  EXPECT_TRUE(w.server.requests().isEmpty());
}

// A reply held by the server while the session or the cursors move: the answer
// is stale (its own retriable code), and nothing is written from it.
TEST(ServerSyncClient, AnAnswerOvertakenBySignOutOrCursorResetWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(SyncClientWorld&)> meanwhile;
    bool stale;
  };
  const QList<Case> cases{
      {"sign-out", [](SyncClientWorld& w) { w.signOut(); }, true},
      {"another account", [](SyncClientWorld& w) { w.signIn(8); }, true},
      {"settings change", [](SyncClientWorld& w) { w.engine->get<SettingsManager>().cloudSyncChanges.increment(); }, true},
      {"cursor reset", [](SyncClientWorld& w) { w.run(w.client().resetLastServerTimeSilently(ServerDataType::record)); },
       true},
      {"token rotated in the same session",
       [](SyncClientWorld& w) {
         w.server.users.insert("token-7b", 7);
         w.user().token = QStringLiteral("token-7b");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncClientWorld w;
    w.stage(5, {Json{{"id", 1}, {"update_time", 1}}});
    w.server.pushFaults << F::hold;
    std::optional<ServerPushResult> result;
    w.client().pushBatch(ServerDataType::record, {row("r", "{}", 1)}, {}).then([&](const ServerPushResult& r) {
      result = r;
    });
    ASSERT_TRUE(waitUntil([&] { return w.server.heldCount() == 1; }));
    c.meanwhile(w);
    w.server.release();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
    EXPECT_EQ(result->success, !c.stale);
    if (c.stale) {
      EXPECT_EQ(result->errcode, errCodeStaleRequest);
      EXPECT_EQ(result->errmsg, QStringLiteral("同步账号或设置已变更"));
      EXPECT_FALSE(isNonRetriableErrorCode(errCodeStaleRequest));
      EXPECT_NE(w.meta(cursorKey(ServerDataType::record)).value_or(0), w.server.serverTime);
      EXPECT_FALSE(w.store().heldMetaInt(cursorKey(ServerDataType::record)));
      EXPECT_EQ(w.staged(5), QSet<QString>{"1"});
    } else {
      EXPECT_EQ(w.store().heldMetaInt(cursorKey(ServerDataType::record)), w.server.serverTime);
      EXPECT_TRUE(w.staged(5).isEmpty()) << "the push superseded the staged row";
    }
    EXPECT_FALSE(w.user().isSessionExpired);
  }
}

TEST(ServerSyncClient, A401ExpiresTheSessionOnlyForItsOwnToken) {
  SyncClientWorld w;
  w.server.users.remove("token-7");
  const ServerPushResult result = w.push(ServerDataType::event, {row("e", "{}")});
  EXPECT_EQ(result.errcode, 401);
  EXPECT_EQ(result.errmsg, humanReadableError(401));
  EXPECT_TRUE(w.user().isSessionExpired);
  EXPECT_FALSE(w.user().token);
}

TEST(ServerSyncClient, PullValidatesEachTypeAndKeepsTheOthers) {
  struct Case {
    const char* name;
    Json list;  // null Json with `omit` true: the key is missing
    bool omit;
    Json cursor;
    bool valid;
  };
  const QList<Case> cases{
      {"missing list", Json(), true, 5, false},
      {"null list with cursor text 0", Json(), false, "0", true},
      {"cursor -1", Json::array(), false, -1, false},
      {"cursor abc", Json::array(), false, "abc", false},
      {"a list and a cursor", Json::array({Json{{"id", 1}}}), false, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncClientWorld w;
    w.server.services().route("GET", "/1.0/sync/batch_pull", [&c](const EmuRequest&, EmuReply& reply) {
      Json body{{"errcode", 0}, {"errmsg", ""}, {"todo_list", Json::array()}, {"todo_last_server_time", 3}};
      if (!c.omit) body["event_list"] = c.list;
      body["event_last_server_time"] = c.cursor;
      body["note_group_schema_version"] = 1;
      reply.sendJson(200, body);
    });
    const BatchPullResult result = w.pull({ServerDataType::event, ServerDataType::todo});
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.data.contains("event_list"), c.valid);
    EXPECT_EQ(result.typeErrors.contains(ServerDataType::event), !c.valid);
    if (!c.valid) {
      EXPECT_EQ(result.typeErrors.value(ServerDataType::event),
                QStringLiteral("云同步响应缺少或包含无效的 event_list / event_last_server_time，原游标已保留"));
    }
    EXPECT_EQ(result.data["todo_last_server_time"], 3);
    EXPECT_TRUE(result.data.contains("note_group_schema_version"));
    const EmuRequest sent = w.server.services().requests().last();
    EXPECT_EQ(sent.queryValue("event_last_server_time"), "0");
    EXPECT_EQ(sent.queryValue("todo_last_server_time"), "0");
  }
}

// A pull from cursor 0 may take its long deadline; an incremental one may not.
TEST(ServerSyncClient, AFullPullGetsTheLongDeadline) {
  SyncClientWorld w(ServerSyncClient::Config{.deadlineMs = 1000, .fullPullDeadlineMs = 20000});
  emu::Fault slow;
  slow.path = QStringLiteral("/1.0/sync/batch_pull");
  slow.delayMs = 1800;
  w.server.services().addFault(slow);
  const BatchPullResult full = w.pull({ServerDataType::note});
  EXPECT_TRUE(full.success) << full.errmsg.value_or(QString()).toStdString();
  ASSERT_TRUE(w.run(w.client().setLastServerTime(ServerDataType::note, 5)));
  const BatchPullResult incremental = w.pull({ServerDataType::note});
  EXPECT_FALSE(incremental.success);
  EXPECT_EQ(incremental.errcode, -100);
  EXPECT_EQ(incremental.errmsg, QStringLiteral("批量拉取超时(1s)"));
  // A type named for a full pull is sent from 0 whatever its stored cursor.
  EXPECT_TRUE(w.pull({ServerDataType::note}, {ServerDataType::note}).success);
  EXPECT_EQ(w.server.services().requests().last().queryValue("note_last_server_time"), "0");
}

TEST(ServerSyncClient, ALegacyCursorMovesIntoTheStoreOnce) {
  SyncClientWorld w;
  PreferencesStore& prefs = w.engine->preferences();
  prefs.setInt("last_server_time_todo", 77);
  prefs.setInt("last_server_time_note", 0);
  EXPECT_EQ(w.run(w.client().getLastServerTime(ServerDataType::todo)), 77);
  EXPECT_FALSE(prefs.containsKey("last_server_time_todo"));
  EXPECT_EQ(w.meta("last_server_time_todo"), 77);
  EXPECT_EQ(w.client().reminderCursor(ServerDataType::todo), 77);
  EXPECT_EQ(w.run(w.client().getLastServerTime(ServerDataType::note)), 0);
  EXPECT_EQ(prefs.getInt("last_server_time_note"), 0) << "a cursor of 0 stays where it was";
  EXPECT_EQ(w.meta("last_server_time_note"), std::nullopt);
  // Sign-out clears every cursor and keeps the two keys that outlive it.
  ASSERT_TRUE(w.run(w.client().clearLastServerTimes()));
  EXPECT_EQ(w.meta("last_server_time_todo"), std::nullopt);
  EXPECT_EQ(w.client().reminderCursor(ServerDataType::todo), 0);
}

// The answer to a push is cut after the server stored it; the queue resends the
// change after a restart, and the server's client-id check keeps one row.
TEST(ServerSyncClient, AResendAfterACutAnswerMakesNoDuplicate) {
  SyncClientWorld w;
  w.server.pushFaults << F::cutAfterStore;
  const ServerPushResult cut = w.push(ServerDataType::note, {row("n-1", "{\"v\":1}")});
  EXPECT_EQ(cut.errcode, -100);
  ASSERT_EQ(w.server.rows.value(7).size(), 1);
  w.engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = w.dir.path()});
  w.client().setConfig({.origin = w.server.baseUrl()});
  w.signIn(7);
  // The server wants a pull first (its row is newer than the cursor); then the resend.
  EXPECT_TRUE(w.push(ServerDataType::note, {row("n-1", "{\"v\":1}")}).needPull);
  w.server.needPullGuard = false;
  const ServerPushResult again = w.push(ServerDataType::note, {row("n-1", "{\"v\":1}")});
  ASSERT_TRUE(again.success);
  ASSERT_EQ(w.server.rows.value(7).size(), 1);
  EXPECT_EQ(again.serverId, w.server.rows.value(7).first().id);
}

TEST(SyncErrorCodes, TextsAndTheStopSet) {
  const QList<std::pair<int, QString>> texts{
      {0, "成功"},
      {401, "未登录或登录已过期，请重新登录"},
      {408, "网络请求超时，将自动重试"},
      {429, "同步请求较多，将稍后自动重试"},
      {503, "云服务暂时不可用，将自动重试"},
      {600, "未知错误 (600)"},
      {-30, "未知错误 (-30)"},
      {-19, "数据类型不支持"},
      {-21, "需要先拉取最新数据，请稍后自动重试"},
      {-100, "网络连接失败，请检查网络后自动重试"},
      {-101, "同步账号或设置已变更"},
      {405, "Outlook 拒绝修改该日程，请尝试重新同步后再编辑"},
  };
  for (const auto& [code, text] : texts) EXPECT_EQ(humanReadableError(code), text) << code;
  EXPECT_EQ(humanReadableError(-10), humanReadableError(-27));
  for (int code : {-1, -19, -20, 401, 405}) EXPECT_TRUE(isNonRetriableErrorCode(code)) << code;
  for (int code : {0, -10, -21, -100, -101, 500}) EXPECT_FALSE(isNonRetriableErrorCode(code)) << code;
}

}  // namespace
