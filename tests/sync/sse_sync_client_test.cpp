// The realtime channel against the emulator's event stream over TLS: frames
// split anywhere, heartbeats, back-off, 429 and 401, and the notice another
// device's push sends.

#include "cycle/cycle_sync_ports.h"
#include "platform/device_identity.h"
#include "sync/sync_service_world.h"
#include "sync/transport/sse_sync_client.h"
#include "wiring/sync_install.h"

namespace {

TEST(SseSyncFrames, ParseTable) {
  struct Case {
    const char* name;
    QString frame;
    std::optional<SseSyncEvent> event;
  };
  const QList<Case> cases{
      {"event line and data with the type as text", "event: message\ndata: {\"action\":\"sync_notify\",\"data_type\":\"7\"}",
       SseSyncEvent{"sync_notify", 7}},
      {"two data lines joined by a line break", "data: {\"action\":\ndata: \"connected\"}", SseSyncEvent{"connected", {}}},
      {"data without a space, CRLF", "id: 4\r\ndata:{\"action\":\"sync_notify\",\"data_type\":13}\r\n",
       SseSyncEvent{"sync_notify", 13}},
      {"no action", "data: {\"data_type\":2}", SseSyncEvent{"", 2}},
      {"an unreadable type", "data: {\"action\":\"sync_notify\",\"data_type\":\"x\"}", SseSyncEvent{"sync_notify", {}}},
      {"a comment", ": keep-alive", std::nullopt},
      {"blank", "  \n ", std::nullopt},
      {"no data line", "event: message\nid: 3", std::nullopt},
      {"data that is no object", "data: [1,2]", std::nullopt},
      {"data that is no JSON", "data: hello", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseSseFrame(c.frame), c.event) << c.name;
  EXPECT_EQ(SseSyncEvent({"sync_notify", 7}).toString(), "SseSyncEvent(action=sync_notify, dataType=7)");
}

TEST(SseSyncFrames, RetryAfterTable) {
  const QList<std::pair<QByteArray, std::optional<int>>> cases{
      {"5", 60}, {"7200", 3600}, {" 120 ", 120}, {"", std::nullopt}, {"0", std::nullopt}, {"soon", std::nullopt},
      {"-5", std::nullopt}};
  for (const auto& [header, delay] : cases) EXPECT_EQ(SseSyncClient::_retryAfterDelay(header), delay) << header.constData();
}

struct SseWorld : SyncServiceWorld {
  QList<int> delays;
  QList<SseSyncEvent> events;

  explicit SseWorld(int secondMs = 20, std::shared_ptr<Clock> clock = nullptr) : SyncServiceWorld({}, std::move(clock)) {
    SseSyncClient::Timings timings;
    timings.secondMs = secondMs;
    timings.connectTimeoutSeconds = 15000 / secondMs;  // a real 15 s: the TLS handshake is not shortened
    sse().setTimings(timings);
    QObject::connect(&sse(), &SseSyncClient::reconnectScheduled, &sse(), [this](int s) { delays << s; });
    QObject::connect(&sse(), &SseSyncClient::event, &sse(), [this](const SseSyncEvent& e) { events << e; });
  }
  SseSyncClient& sse() { return engine->get<SseSyncClient>(); }
  bool connected() { return waitUntil([&] { return sse().isConnected() && server.openStreams() == 1; }, 20000); }
  // Sends a comment and waits until the client has read it: the "connected"
  // frame of type 0 behind it marks nothing healthy, it only shows the comment
  // was read (the service's own "connected" has no type).
  bool commentRead() {
    const SseSyncEvent marker{"connected", 0};
    const qsizetype before = events.count(marker);
    server.sendSse(7, ": keep-alive\n\ndata: {\"action\":\"connected\",\"data_type\":0}\n\n");
    return waitUntil([&] { return events.count(marker) > before; });
  }
};

// A frame, and a UTF-8 character inside it, split across two writes.
TEST(SseSyncClient, FramesAndCharactersSplitAcrossChunks) {
  for (const int at : {1, 7, 17, 18, 19, 40}) {
    SCOPED_TRACE(at);
    SseWorld w;
    w.sse().startIfEligible();
    ASSERT_TRUE(w.connected());
    w.server.sseSplitAt = at;
    // "同" takes bytes 17 to 19 of this frame: 18 and 19 split the character itself.
    w.server.sendSse(7, "data: {\"action\":\"同步\",\"data_type\":7}\n\n");
    ASSERT_TRUE(waitUntil([&] { return w.events.size() == 2; }));
    EXPECT_EQ(w.events[0].action, "connected");
    EXPECT_EQ(w.events[1], (SseSyncEvent{"同步", 7}));
    EXPECT_TRUE(w.sse().isConnected());
  }
}

TEST(SseSyncClient, InvalidUtf8EndsTheStream) {
  SseWorld w;
  w.sse().startIfEligible();
  ASSERT_TRUE(w.connected());
  w.server.sendSse(7, "data: {\"action\":\"\xff\xfe\"}\n\n");
  ASSERT_TRUE(waitUntil([&] { return !w.delays.isEmpty(); }));
  EXPECT_EQ(w.delays.first(), 1);
  EXPECT_EQ(w.events.size(), 1) << "the frame is not read";
}

// "connected" and then silence: after the heartbeat the stream is dropped and
// the reconnect waits 1 s. On a clock the test moves, a comment read within
// the heartbeat keeps the stream a whole heartbeat more, and a heartbeat after
// the last one the stream goes.
TEST(SseSyncClient, HeartbeatLossReconnectsAndCommentsKeepItOpen) {
  {
    SseWorld w;
    w.server.sseCommentMs = 0;
    w.sse().startIfEligible();
    ASSERT_TRUE(w.connected());
    ASSERT_TRUE(waitUntil([&] { return !w.delays.isEmpty(); }, 20000));
    EXPECT_EQ(w.delays.first(), 1);
    ASSERT_TRUE(waitUntil([&] { return w.server.requestsTo("/1.0/user/sse").size() == 2; }, 20000));
  }
  {
    const auto clock = std::make_shared<ManualClock>(SystemClock().nowMicros());
    SseWorld w(20, clock);
    w.server.sseCommentMs = 0;
    w.sse().startIfEligible();
    ASSERT_TRUE(w.connected());
    const int heartbeatMs = w.sse().timings().heartbeatSeconds * w.sse().timings().secondMs;
    for (int i = 0; i < 3; ++i) {
      clock->advanceMillis(heartbeatMs * 3 / 4);
      ASSERT_TRUE(w.commentRead());
    }
    clock->advanceMillis(heartbeatMs * 3 / 4);
    // Nothing to wait for: the heartbeat's timer wakes within this and finds time left.
    QTest::qWait(heartbeatMs * 2);
    EXPECT_TRUE(w.delays.isEmpty());
    EXPECT_EQ(w.server.requestsTo("/1.0/user/sse").size(), 1);
    clock->advanceMillis(heartbeatMs / 4);
    ASSERT_TRUE(waitUntil([&] { return !w.delays.isEmpty(); }, 20000));
    EXPECT_EQ(w.delays.first(), 1);
  }
}

TEST(SseSyncClient, FailedConnectsBackOffByTheTable) {
  SseWorld w(5);
  for (int i = 0; i < 8; ++i) w.server.sseAnswers << SyncServiceEmulator::SseAnswer{503, {}};
  w.sse().startIfEligible();
  ASSERT_TRUE(waitUntil([&] { return w.delays.size() == 8; }, 20000));
  EXPECT_EQ(w.delays, (QList<int>{1, 3, 5, 10, 30, 60, 60, 60}));
  ASSERT_TRUE(w.connected());
  // A healthy frame starts the table again.
  ASSERT_TRUE(w.commentRead());
  w.server.closeStreams();
  ASSERT_TRUE(waitUntil([&] { return w.delays.size() == 9; }, 20000));
  EXPECT_EQ(w.delays.last(), 1);
}

TEST(SseSyncClient, TooManyConnections) {
  {
    // Three 429s are waited out; the fourth connect goes through.
    SseWorld w(1);
    for (const QByteArray& after : {QByteArray("5"), QByteArray("7200"), QByteArray()})
      w.server.sseAnswers << SyncServiceEmulator::SseAnswer{429, after};
    w.sse().startIfEligible();
    ASSERT_TRUE(w.connected());
    EXPECT_EQ(w.delays, (QList<int>{60, 3600, 600}));
  }
  {
    // A fourth 429 in a row stops retrying until the next start.
    SseWorld w(1);
    for (int i = 0; i < 4; ++i) w.server.sseAnswers << SyncServiceEmulator::SseAnswer{429, "60"};
    w.sse().startIfEligible();
    ASSERT_TRUE(waitUntil([&] { return w.server.requestsTo("/1.0/user/sse").size() == 4; }, 20000));
    QTest::qWait(300);
    EXPECT_FALSE(w.sse().reconnectPending());
    EXPECT_FALSE(w.sse().isConnected());
    EXPECT_EQ(w.delays.size(), 3);
    w.sse().startIfEligible();
    ASSERT_TRUE(w.connected());
  }
}

// The wait a 429 asks for (600 s without Retry-After) holds through a start
// meanwhile, as the session refresh at start-up makes one.
TEST(SseSyncClient, AStartDuringTheWaitOfA429KeepsTheWait) {
  SseWorld w(50);  // 600 s are 30 s here: far beyond the checks below
  w.server.sseAnswers << SyncServiceEmulator::SseAnswer{429, {}};
  w.sse().startIfEligible();
  ASSERT_TRUE(waitUntil([&] { return !w.delays.isEmpty(); }, 20000));
  EXPECT_EQ(w.delays, QList<int>{600});
  w.sse().startIfEligible();
  drainEvents(100);
  EXPECT_TRUE(w.sse().reconnectPending());
  EXPECT_FALSE(w.sse().isConnected());
  EXPECT_EQ(w.server.requestsTo("/1.0/user/sse").size(), 1) << "no connect before the wait ends";
}

TEST(SseSyncClient, A401ExpiresTheSessionAndStops) {
  SseWorld w;
  w.server.users.remove("token-7");
  w.sse().startIfEligible();
  ASSERT_TRUE(waitUntil([&] { return w.user().isSessionExpired; }, 20000));
  QTest::qWait(200);
  EXPECT_FALSE(w.sse().isConnected());
  EXPECT_FALSE(w.sse().reconnectPending());
  EXPECT_EQ(w.server.requestsTo("/1.0/user/sse").size(), 1);
}

// A push from the user's second device reaches the first one's stream, and
// through the cloud sync's wiring the cycle records' events.
TEST(SseSyncClient, AnotherDevicesPushNotifiesThisOne) {
  // The heartbeat runs on the engine's clock, which stands still here until the
  // end: however long the second device takes on a loaded machine, the stream
  // stays the one that was opened and no reconnect's "connected" comes first.
  const auto clock = std::make_shared<ManualClock>(SystemClock().nowMicros());
  SseWorld w(20, clock);
  installCloudSync(*w.engine);
  QList<std::pair<QString, int>> cycleEvents;
  QObject::connect(&w.engine->get<CycleSyncPorts>().events, &CycleSyncEvents::received, w.engine.get(),
                   [&](const QString& action, int type) { cycleEvents.append({action, type}); });
  w.sse().startIfEligible();
  ASSERT_TRUE(w.connected());

  QTemporaryDir otherDir;
  Engine other(Engine::Options{.kind = EngineKind::main, .dataDir = otherDir.path()});
  other.get<DeviceIdentity>().setPlatformLookup([](auto answer) { answer(QStringLiteral("second-device"), {}); });
  other.get<ServerSyncClient>().setConfig({.origin = w.server.baseUrl()});
  UserInfo info;
  info.id = 7;
  other.get<UserManager>().currentUser = info;
  other.get<UserManager>().token = QStringLiteral("token-7");
  std::optional<ServerPushResult> pushed;
  other.get<ServerSyncClient>()
      .pushBatch(ServerDataType::cycle,
                 {Json{{"id", 0}, {"client_id", "day:1"}, {"user_data", "day:1"}, {"is_delete", 0}, {"data", "{}"}}}, {})
      .then([&](const ServerPushResult& r) { pushed = r; });
  ASSERT_TRUE(waitUntil([&] { return pushed.has_value(); }, 20000));
  ASSERT_TRUE(pushed->success);
  ASSERT_TRUE(waitUntil([&] { return w.events.size() == 2; }, 20000));
  EXPECT_EQ(w.events[1], (SseSyncEvent{"sync_notify", 13}));
  ASSERT_TRUE(waitUntil([&] { return cycleEvents.size() == 2; }));
  EXPECT_EQ(cycleEvents[1], (std::pair<QString, int>{"sync_notify", 13}));

  // This device's own push tells nobody here.
  std::optional<ServerPushResult> own;
  w.engine->get<ServerSyncClient>()
      .pushBatch(ServerDataType::cycle,
                 {Json{{"id", 0}, {"client_id", "day:2"}, {"user_data", "day:2"}, {"is_delete", 0}, {"data", "{}"}}},
                 {.lastServerTimeOverride = w.server.serverTime})
      .then([&](const ServerPushResult& r) { own = r; });
  ASSERT_TRUE(waitUntil([&] { return own.has_value(); }, 20000));
  ASSERT_TRUE(own->success) << own->errmsg.value_or(QString()).toStdString();
  QTest::qWait(100);
  EXPECT_EQ(w.events.size(), 2);
  EXPECT_TRUE(w.delays.isEmpty()) << "the stream was dropped";
  EXPECT_EQ(w.server.requestsTo("/1.0/user/sse").size(), 1);

  // A heartbeat without a healthy frame on the engine's clock drops the stream.
  clock->advanceMillis(qint64(w.sse().timings().heartbeatSeconds) * w.sse().timings().secondMs);
  ASSERT_TRUE(waitUntil([&] { return !w.delays.isEmpty(); }, 20000));
  EXPECT_EQ(w.delays.first(), 1);
  w.sse().stop();
  EXPECT_FALSE(w.sse().isConnected());
}

}  // namespace
