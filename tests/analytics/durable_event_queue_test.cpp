#include "analytics/durable_event_queue.h"
#include "engine/clock.h"
#include "support/event_loop.h"
#include "time/time_zone_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

Json queueTestEvent(int n, qsizetype padding = 0) {
  return Json{{"event", "create_event"},
              {"params", Json{{"n", std::to_string(n)}, {"pad", std::string(size_t(padding), 'x')}}}};
}

Json readJsonFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  return json::parse(f.readAll()).value_or(Json());
}

// A queue on a temporary folder; the sender answers as `acknowledge` says and keeps every body.
struct QueueFixture {
  QueueFixture() : clock(DateTime::utc(2026, 4, 1, 8).microsecondsSinceEpoch()) { make(); }

  void make() {
    queue.reset();
    store = std::make_shared<FileEventQueueStore>(dir.path() + QStringLiteral("/telemetry_v1"),
                                                  [this](const QString& line) { logs << line; });
    queue = std::make_unique<DurableEventQueue>(
        [this](std::function<void(std::optional<Json>)> done) { done(envelope); },
        [this](const QString& line) { logs << line; },
        [this] { return QStringLiteral("f-batch-%1").arg(++ids); },
        [this](const QByteArray& body, std::function<void(bool)> done) {
          sent << body;
          done(acknowledge);
        },
        store, clock);
  }

  bool enqueue(const Json& event, QString* error = nullptr) {
    std::optional<DurableEventQueue::EnqueueResult> result;
    queue->enqueue(event, {}, [&](DurableEventQueue::EnqueueResult r) { result = r; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
    if (error) *error = result ? result->error : QStringLiteral("no answer");
    return result && result->queued;
  }
  void flush() {
    bool done = false;
    queue->flush([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
  }
  QString slot(int n) const { return store->slotPath(n); }

  QTemporaryDir dir;
  ManualClock clock;
  std::shared_ptr<FileEventQueueStore> store;
  std::unique_ptr<DurableEventQueue> queue;
  Json envelope = Json{{"app_id", "tavuri"}, {"device_id", "dev-1"}};
  bool acknowledge = true;
  int ids = 0;
  QList<QByteArray> sent;
  QStringList logs;
};

TEST(DurableEventQueue, SlotsAlternateAndADamagedNewerSlotIsPassedOver) {
  QueueFixture f;
  ASSERT_TRUE(f.enqueue(queueTestEvent(1)));
  EXPECT_EQ(readJsonFile(f.slot(1)).value("revision", 0), 1);
  EXPECT_FALSE(QFile::exists(f.slot(0)));
  ASSERT_TRUE(f.enqueue(queueTestEvent(2)));
  EXPECT_EQ(readJsonFile(f.slot(0)).value("revision", 0), 2);
  ASSERT_TRUE(f.enqueue(queueTestEvent(3)));
  // The newest slot (revision 3, slot 1) is torn: revision 2 is used, and the
  // next save, revision 3 again, replaces the torn slot.
  QFile torn(f.slot(1));
  ASSERT_TRUE(torn.open(QIODevice::WriteOnly | QIODevice::Truncate));
  torn.write(R"({"revision":3,"state":{"version":1,"events":[)");
  torn.close();
  f.make();
  ASSERT_TRUE(f.enqueue(queueTestEvent(4)));
  EXPECT_EQ(f.queue->size(), 3) << "events 1, 2 and 4";
  const Json slot1 = readJsonFile(f.slot(1));
  EXPECT_EQ(slot1.value("revision", 0), 3);
  EXPECT_EQ(slot1.at("state").at("events").size(), 3u);
}

TEST(DurableEventQueue, BothSlotsDamagedStopNothingForGood) {
  QueueFixture f;
  ASSERT_TRUE(f.enqueue(queueTestEvent(1)));
  ASSERT_TRUE(f.enqueue(queueTestEvent(2)));
  for (int s : {0, 1}) {
    QFile file(f.slot(s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{not json");
  }
  f.make();
  // The first failed loads change nothing on disk and send nothing.
  QString error;
  EXPECT_FALSE(f.enqueue(queueTestEvent(3), &error));
  EXPECT_EQ(error, QStringLiteral("No readable telemetry snapshot"));
  f.flush();
  EXPECT_TRUE(f.sent.isEmpty());
  EXPECT_EQ(f.queue->failureCount(), 1);
  QFile same(f.slot(0));
  ASSERT_TRUE(same.open(QIODevice::ReadOnly));
  EXPECT_EQ(same.readAll(), QByteArray("{not json"));
  same.close();
  // The third: both set aside, the queue starts empty and goes on.
  EXPECT_TRUE(f.enqueue(queueTestEvent(4)));
  EXPECT_EQ(f.queue->size(), 1);
  const QStringList aside = QDir(f.dir.path() + QStringLiteral("/telemetry_v1")).entryList({QStringLiteral("*.bad-*")});
  EXPECT_EQ(aside.size(), 2) << aside.join(QLatin1Char(' ')).toStdString();
}

TEST(DurableEventQueue, LimitsOfOneEventAndOfTheQueue) {
  QueueFixture f;
  // An event of exactly 16,384 bytes goes in, one byte more does not.
  const qsizetype base = json::dumpBytes(queueTestEvent(0, 0)).size();
  EXPECT_TRUE(f.enqueue(queueTestEvent(0, DurableEventQueue::maxEventBytes - base)));
  EXPECT_FALSE(f.enqueue(queueTestEvent(0, DurableEventQueue::maxEventBytes - base + 1)));
  EXPECT_TRUE(f.logs.contains(QStringLiteral("Telemetry queue limit reached; new event discarded")));
  for (int i = f.queue->size(); i < 999; ++i) ASSERT_TRUE(f.enqueue(queueTestEvent(i))) << i;
  EXPECT_TRUE(f.enqueue(queueTestEvent(999))) << "the 1,000th";
  EXPECT_FALSE(f.enqueue(queueTestEvent(1000))) << "the 1,001st";
  EXPECT_EQ(f.queue->size(), 1000);
}

TEST(DurableEventQueue, SixtyEventsGoInTwoBatchesOfOneFlush) {
  QueueFixture f;
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(f.enqueue(queueTestEvent(i)));
  f.flush();
  ASSERT_EQ(f.sent.size(), 2);
  const Json first = json::parse(f.sent[0]).value();
  const Json second = json::parse(f.sent[1]).value();
  EXPECT_EQ(first.at("events").size(), 50u);
  EXPECT_EQ(second.at("events").size(), 10u);
  // Envelope first, then the batch id, then the events carrying it.
  QStringList keys;
  for (auto it = first.begin(); it != first.end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys, (QStringList{"app_id", "device_id", "batch_id", "events"}));
  EXPECT_EQ(first.at("events").at(0).at("params").at("client_batch_id"), "f-batch-1");
  EXPECT_EQ(json::dumpBytes(first), f.sent[0]) << "the body is the object's own compact text";
  EXPECT_EQ(f.queue->size(), 0);
}

TEST(DurableEventQueue, TheBodyCapStopsAtTheSeventhEvent) {
  QueueFixture f;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(f.enqueue(queueTestEvent(i, 15000)));
  f.acknowledge = false;
  f.flush();
  ASSERT_EQ(f.sent.size(), 1);
  EXPECT_LE(f.sent[0].size(), DurableEventQueue::maxBatchBytes);
  EXPECT_EQ(json::parse(f.sent[0])->at("events").size(), 6u);
  EXPECT_EQ(readJsonFile(f.store->slotPath(int(f.store->revision() % 2))).at("state").at("frozen_count"), 6);
}

TEST(DurableEventQueue, AnUnacknowledgedBatchStaysFrozenAndBacksOff) {
  QueueFixture f;
  ASSERT_TRUE(f.enqueue(queueTestEvent(1)));
  f.acknowledge = false;
  const qint64 waits[] = {30, 60, 120, 240, 480, 960, 960};
  for (qint64 wait : waits) {
    f.flush();
    ASSERT_TRUE(f.queue->retryAfterMillis());
    EXPECT_EQ(*f.queue->retryAfterMillis() - f.clock.nowMillis(), wait * 1000);
    const int sentBefore = int(f.sent.size());
    f.flush();  // inside the wait: nothing goes
    EXPECT_EQ(f.sent.size(), sentBefore);
    f.clock.advanceMillis(wait * 1000);
  }
  // Every resend is the same text with the same batch id.
  for (const QByteArray& body : f.sent) EXPECT_EQ(body, f.sent.first());
  ASSERT_TRUE(f.enqueue(queueTestEvent(2)));
  f.acknowledge = true;
  f.flush();
  EXPECT_EQ(f.queue->failureCount(), 0);
  EXPECT_FALSE(f.queue->retryAfterMillis());
  EXPECT_EQ(f.queue->size(), 0) << "the frozen batch, then the event queued behind it";
  EXPECT_EQ(json::parse(f.sent.last())->at("events").size(), 1u);
}

TEST(DurableEventQueue, AFrozenBatchSurvivesARestartAndExpiresAfter30Days) {
  QueueFixture f;
  ASSERT_TRUE(f.enqueue(queueTestEvent(1)));
  ASSERT_TRUE(f.enqueue(queueTestEvent(2)));
  f.acknowledge = false;
  f.flush();
  ASSERT_EQ(f.sent.size(), 1);
  f.make();  // a restart: the back-off is gone, the frozen body is not
  f.flush();
  ASSERT_EQ(f.sent.size(), 2);
  EXPECT_EQ(f.sent[1], f.sent[0]);
  ASSERT_TRUE(f.enqueue(queueTestEvent(3)));
  f.make();
  f.clock.advanceMillis(DurableEventQueue::frozenLifetimeSeconds * 1000);
  f.acknowledge = true;
  f.flush();
  EXPECT_TRUE(f.logs.contains(QStringLiteral("Telemetry unacknowledged batch expired after 30 days")));
  ASSERT_EQ(f.sent.size(), 3);
  const Json last = json::parse(f.sent.last()).value();
  ASSERT_EQ(last.at("events").size(), 1u) << "events 1 and 2 went with their batch";
  EXPECT_EQ(last.at("events").at(0).at("params").at("n"), "3");
}

TEST(DurableEventQueue, AFailedSaveKeepsTheBatchFrozen) {
  QueueFixture f;
  ASSERT_TRUE(f.enqueue(queueTestEvent(1)));
  // The folder becomes a file: every save fails from here on.
  const QString folder = f.dir.path() + QStringLiteral("/telemetry_v1");
  f.flush();  // sent and acknowledged, then removed and saved: fine
  ASSERT_EQ(f.queue->size(), 0);
  ASSERT_TRUE(f.enqueue(queueTestEvent(2)));
  f.acknowledge = false;
  f.flush();  // frozen and saved
  ASSERT_TRUE(QDir(folder).removeRecursively());
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  f.clock.advanceMillis(31000);
  f.acknowledge = true;
  f.flush();  // acknowledged, but the removal cannot be saved
  EXPECT_EQ(f.queue->size(), 1) << "memory matches the last saved state";
  EXPECT_EQ(f.queue->failureCount(), 2) << "the refusal, then the failed save";
  ASSERT_TRUE(QFile::remove(folder));
  f.clock.advanceMillis(60000);
  f.flush();
  EXPECT_EQ(f.queue->size(), 0);
  EXPECT_EQ(f.sent.last(), f.sent[f.sent.size() - 2]) << "the same batch went again";
}

TEST(DurableEventQueue, ValidateStateNamesTheFirstFault) {
  const Json body = Json{{"batch_id", "f1"}, {"events", Json::array({Json::object()})}};
  const Json good = Json{{"version", 1},
                         {"events", Json::array({Json{{"event", "a"}}})},
                         {"frozen_body", json::dump(body).toStdString()},
                         {"frozen_count", 1},
                         {"frozen_at", "2026-04-01T08:00:00.000Z"}};
  struct Case {
    const char* field;
    Json value;
    const char* message;
  };
  const Case cases[] = {
      {"version", 2, "Unsupported telemetry snapshot"},
      {"events", Json::array({Json{{"event", 1}}}), "Invalid telemetry events"},
      {"frozen_count", 2, "Invalid frozen event count"},
      {"frozen_body", 5, "Invalid frozen request"},
      {"frozen_at", "yesterday", "Invalid frozen request time"},
      {"frozen_body", R"({"batch_id":"","events":[{}]})", "Invalid frozen batch identity"},
  };
  EXPECT_EQ(DurableEventQueue::validateState(good), std::nullopt);
  Json empty = good;
  empty["frozen_body"] = nullptr;
  empty["frozen_count"] = 0;
  empty["frozen_at"] = nullptr;
  EXPECT_EQ(DurableEventQueue::validateState(empty), std::nullopt);
  for (const Case& c : cases) {
    Json state = good;
    state[c.field] = c.value;
    EXPECT_EQ(DurableEventQueue::validateState(state), QString::fromUtf8(c.message)) << c.field;
  }
}

TEST(DurableEventQueue, StatResponsesAcknowledgeOnlyErrcodeZero) {
  struct Case {
    int status;
    const char* body;
    bool ok;
  };
  const Case cases[] = {{200, R"({"errcode":0})", true},   {201, R"({"errcode":0,"x":1})", true},
                        {200, R"({"errcode":1})", false},  {204, "", false},
                        {200, R"({"errcode":"0"})", false}, {200, "[0]", false},
                        {500, R"({"errcode":0})", false},  {200, "not json", false}};
  for (const Case& c : cases) EXPECT_EQ(isSuccessfulStatResponse(c.status, c.body), c.ok) << c.status << c.body;
}

TEST(DurableEventQueue, EventRecordsCarryTheLocalDayAndOffsetOfTheirZone) {
  const auto shanghai = TimeZoneDatabase::instance().find(QStringLiteral("Asia/Shanghai"));
  const auto newYork = TimeZoneDatabase::instance().find(QStringLiteral("America/New_York"));
  ASSERT_TRUE(shanghai && newYork);
  // 2026-03-08 03:30:00.000250 UTC: Shanghai's morning, New York's evening before (EST).
  const DateTime at = DateTime::utc(2026, 3, 8, 3, 30, 0, 0, 250);
  const UsageParams params{{QStringLiteral("telemetry_source"), QStringLiteral("mine")}, {QStringLiteral("a"), QStringLiteral("1")}};
  const Json east = eventAtOccurrence(QStringLiteral("2.1.0"), QStringLiteral("create_event"), true, at, params, 42,
                                      shanghai.get());
  const Json west = eventAtOccurrence({}, QStringLiteral("create_event"), false, at, params, 42, newYork.get());
  const Json& p = east.at("params");
  EXPECT_EQ(p.at("occurred_at"), "2026-03-08T03:30:00.000250Z");
  EXPECT_EQ(p.at("occurred_date"), "2026-03-08");
  EXPECT_EQ(p.at("utc_offset_minutes"), "480");
  EXPECT_EQ(p.at("telemetry_source"), "desktop_linux") << "the context keys replace a caller's";
  EXPECT_EQ(p.at("__ctx_user_id"), "42");
  EXPECT_EQ(p.at("__ctx_logged_in"), "true");
  EXPECT_EQ(p.at("client_app_version"), "2.1.0");
  const Json& w = west.at("params");
  EXPECT_EQ(w.at("occurred_date"), "2026-03-07");
  EXPECT_EQ(w.at("utc_offset_minutes"), "-300");
  EXPECT_EQ(w.at("__ctx_user_id"), "0");
  EXPECT_EQ(w.at("context_logged_in"), "false");
  QStringList keys;
  for (auto it = p.begin(); it != p.end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys.mid(0, 3), (QStringList{QStringLiteral("telemetry_source"), QStringLiteral("a"), QStringLiteral("telemetry_schema")}))
      << "the caller's parameters first, in the caller's order; a context key replaces a caller's where it stands";
  EXPECT_EQ(keys.last(), QStringLiteral("context_logged_in"));
}

}  // namespace
