#include "engine/method_channel.h"
#include "host/reminder_runtime.h"
#include "platform/freedesktop_notification_center.h"
#include "engine/memory_preferences_store.h"
#include "platform/sound_player.h"
#include "reminders/continuous_reminder.h"
#include "support/event_loop.h"
#include "support/notification_server.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <memory>

namespace {

struct RecordingSound final : SoundPlayer {
  QStringList played;
  int stops = 0;
  int beeps = 0;
  bool playing = false;
  bool play(const QString& file, bool loop) override {
    if (!file.startsWith(QLatin1String(":/")) && !file.endsWith(QLatin1String(".wav"))) return false;
    played << file + (loop ? QStringLiteral(" loop") : QString());
    playing = true;
    return true;
  }
  void stop() override {
    ++stops;
    playing = false;
  }
  void beep() override { ++beeps; }
};

constexpr qint64 t0 = 1'800'000'000'000;  // 2027-01-15T08:00:00Z

class ReminderRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
    desktop = std::make_unique<FakeDesktop>();
    ASSERT_TRUE(desktop->ok());
    server = desktop->server.get();
    center = desktop->center(QStringLiteral("host"), [this] { return now.load(); });
    auto player = std::make_unique<RecordingSound>();
    sound = player.get();
    runtime = std::make_unique<ReminderRuntime>(ReminderRuntime::Options{
        .defaults = &prefs, .center = center.get(), .nowMillis = [this] { return now.load(); }, .player = std::move(player)});
    MethodChannel::link(app, host);
    runtime->registerChannel(host);
    app.setMethodCallHandler([this](const QString& method, const Json& args, Reply reply) {
      appCalls << method + (args.is_string() ? u' ' + args.get<QString>() : QString());
      reply(CallResult::success());
    });
    call("configure", Json{{"enabled", true}});
  }
  void TearDown() override {
    runtime.reset();
    center.reset();
    desktop.reset();
  }

  CallResult call(const QString& method, Json args = nullptr) {
    std::optional<CallResult> result;
    app.invokeMethod(method, std::move(args), [&](const CallResult& r) { result = r; });
    waitUntil([&] { return result.has_value(); }, 3000);
    return result.value_or(CallResult::failure(QStringLiteral("no answer")));
  }

  Json job(const QString& eventId, qint64 at, const QString& title = QStringLiteral("晨会")) {
    ContinuousReminder r{eventId, title, QStringLiteral("时间: 01-15 08:00  准时 *"), DateTime::fromMillis(at)};
    Json j = r.toJson();
    j["alarm"] = false;
    j["sound"] = "gentle";
    j["soundPath"] = "/nonexistent/ov_gentle.wav";
    j["soundName"] = "ov_gentle.wav";
    j["soundUri"] = nullptr;
    j["rawSound"] = "ov_gentle";
    j["payload"] = r.payload({QStringLiteral("gentle"), QStringLiteral("ov_gentle.wav"), QStringLiteral("/nonexistent/ov_gentle.wav")});
    return j;
  }
  QString scheduleAndFire(const Json& j) {
    EXPECT_EQ(call("schedule", j).value, Json(true));
    const QString id = j.at("id").get<QString>();
    now = j.at("time").get<qint64>();
    runtime->fireDesktop(id);
    return id;
  }

  std::atomic<qint64> now{t0};
  MemoryPreferencesStore prefs;
  std::unique_ptr<FakeDesktop> desktop;
  FakeNotificationServer* server = nullptr;
  std::shared_ptr<FreedesktopNotificationCenter> center;
  RecordingSound* sound = nullptr;
  std::unique_ptr<ReminderRuntime> runtime;
  MethodChannel app{QStringLiteral("tavuri/reminder")};
  MethodChannel host{QStringLiteral("tavuri/reminder")};
  QStringList appCalls;
};

TEST_F(ReminderRuntimeTest, ARemindersRingsWithItsTextSoundAndWindowAtItsTime) {
  const Json j = job("evt1", t0 + 150);
  ASSERT_EQ(call("schedule", j).value, Json(true));
  EXPECT_EQ(call("pendingCount").value, Json(1));
  now = t0 + 150;  // the armed timer looks at the clock when it fires
  ASSERT_TRUE(waitUntil([&] { return runtime->isRinging(); }, 3000));
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 1; }));
  EXPECT_EQ(server->posted[0].summary, QStringLiteral("晨会"));
  EXPECT_EQ(server->posted[0].body, QStringLiteral("时间: 01-15 08:00  准时 *"));
  EXPECT_TRUE(server->posted[0].actions.contains("ov_snooze"));
  // The chosen file is missing: the default alarm loops instead.
  EXPECT_EQ(sound->played, QStringList{ReminderRuntime::defaultSoundFile + " loop"});
  ASSERT_TRUE(waitUntil([&] { return appCalls.contains("present"); }));
  const Json active = call("activeSessions").value;
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0], j.at("payload"));
}

TEST_F(ReminderRuntimeTest, SoundInThirtySecondBurstsAndTheSessionEndsAfterFiveMinutes) {
  const QString id = scheduleAndFire(job("evt1", t0 + 60'000));
  EXPECT_TRUE(runtime->isSounding());
  now += 30'000;
  runtime->updateDesktopAudio();
  EXPECT_FALSE(runtime->isSounding());
  now += 30'000;
  runtime->updateDesktopAudio();
  EXPECT_TRUE(runtime->isSounding());
  EXPECT_EQ(sound->played.size(), 2);
  now += 240'000;  // 300 s after it began
  runtime->updateDesktopAudio();
  EXPECT_FALSE(sound->playing);
  ASSERT_TRUE(waitUntil([&] { return !runtime->isRinging(); }));
  EXPECT_TRUE(runtime->jobs().empty());
  EXPECT_EQ(call("activeSessions").value, Json::array());
  Q_UNUSED(id);
}

TEST_F(ReminderRuntimeTest, SnoozeMakesANewSessionFiveMinutesAhead) {
  const QString id = scheduleAndFire(job("evt1", t0 + 60'000));
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 1; }));
  waitUntil([&] { return false; }, 100);
  server->invokeAction(server->posted[0].id, QStringLiteral("ov_snooze"));
  ASSERT_TRUE(waitUntil([&] { return !runtime->isRinging(); }));
  const auto store = runtime->jobs();
  ASSERT_EQ(store.size(), 1u);
  const auto& [newId, next] = *store.begin();
  EXPECT_NE(newId, id);
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(newId).hasMatch());
  EXPECT_EQ(next.at("time"), Json(now.load() + 300'000));
  EXPECT_EQ(next.at("snoozed"), Json(true));
  // Its payload is the new job, without a payload inside.
  const auto decoded = ReminderRuntime::decode(next.at("payload").get<QString>());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->at("id"), Json(newId));
  EXPECT_FALSE(decoded->contains("payload"));
  const auto parsed = ContinuousReminder::parse(next.at("payload").get<QString>());
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->snoozed);
  EXPECT_EQ(parsed->id(), newId);
  EXPECT_EQ(runtime->armedIds(), QStringList{newId});
}

TEST_F(ReminderRuntimeTest, ExpiryStopsNothingADismissalStopsTheItem) {
  scheduleAndFire(job("evt1", t0 + 60'000));
  call("schedule", job("evt1__2027-01-16", t0 + 86'400'000));
  call("schedule", job("evt2", t0 + 86'400'000));
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 1; }));
  waitUntil([&] { return false; }, 100);
  server->closeByUser(server->posted[0].id, 1);
  drainEvents(100);
  EXPECT_TRUE(runtime->isRinging());
  EXPECT_EQ(runtime->jobs().size(), 3u);

  // A second session of the same item rings; the user closes its notification.
  const Json second = job("evt1", t0 + 120'000);
  call("schedule", second);
  now = t0 + 120'000;
  runtime->fireDesktop(second.at("id").get<QString>());
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 2; }));
  waitUntil([&] { return false; }, 100);
  server->closeByUser(server->posted[1].id, 2);
  ASSERT_TRUE(waitUntil([&] { return !runtime->isRinging(); }));
  const auto left = runtime->jobs();
  ASSERT_EQ(left.size(), 1u);  // the item and its occurrences stop, the other item stays
  EXPECT_EQ(left.begin()->second.at("eventId"), Json("evt2"));
}

// A fire five minutes late (the machine slept, the host was not running)
// neither rings nor shows, and the session ends.
TEST_F(ReminderRuntimeTest, AFireTooLateNeitherRingsNorShowsAndEnds) {
  const Json early = job("evt1", t0 + 60'000);
  call("schedule", early);
  now = t0 + 60'000 + 299'000;  // 299 s late still rings
  runtime->fireDesktop(early.at("id").get<QString>());
  EXPECT_TRUE(runtime->isRinging());
  call("stop", Json{{"id", early.at("id")}});
  ASSERT_FALSE(runtime->isRinging());
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 1; }));

  const Json j = job("evt1", now + 1000);
  call("schedule", j);
  now += 1000 + 300'000;
  runtime->fireDesktop(j.at("id").get<QString>());
  EXPECT_FALSE(runtime->isRinging());
  EXPECT_TRUE(runtime->jobs().empty());
  waitUntil([&] { return false; }, 200);
  EXPECT_EQ(server->posted.size(), 1);
  EXPECT_EQ(sound->played.size(), 1);

  // Found past due when the app configures the runtime: removed, not shown.
  call("schedule", job("evt2", now + 1000, QStringLiteral("复盘")));
  call("schedule", job("evt3", now + 60'000, QStringLiteral("周会")));
  now += 2000;
  call("configure", Json{{"enabled", true}});
  const auto left = runtime->jobs();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->second.at("eventId"), Json("evt3"));
  waitUntil([&] { return false; }, 200);
  EXPECT_EQ(server->posted.size(), 1);
  EXPECT_FALSE(runtime->isRinging());
}

TEST_F(ReminderRuntimeTest, AStoreWithAnEntryThatIsNotAJobReadsAsEmptyUntilTheNextWrite) {
  call("schedule", job("evt1", t0 + 60'000));
  auto text = prefs.getString(ReminderRuntime::jobsKey);
  ASSERT_TRUE(text);
  Json store = *json::parse(*text);
  store["broken"] = "not a job";
  prefs.setString(ReminderRuntime::jobsKey, json::dump(store));
  EXPECT_TRUE(runtime->jobs().empty());
  EXPECT_EQ(call("pendingCount").value, Json(0));
  EXPECT_EQ(call("activeSessions").value, Json::array());
  call("schedule", job("evt2", t0 + 90'000));
  // The next write replaces the unreadable store.
  const auto left = runtime->jobs();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->second.at("eventId"), Json("evt2"));
  EXPECT_FALSE(json::parse(*prefs.getString(ReminderRuntime::jobsKey))->contains("broken"));
}

TEST_F(ReminderRuntimeTest, CancelOwnersStopsOnlyForAListOfTexts) {
  call("schedule", job("evt1", t0 + 60'000));
  call("schedule", job("evt2", t0 + 60'000));
  for (const Json& owners : {Json("evt1"), Json{"evt1", 2}, Json{Json(nullptr), "evt2"}}) {
    EXPECT_EQ(call("cancelOwners", Json{{"owners", owners}}).status, CallResult::Status::success);
    EXPECT_EQ(runtime->jobs().size(), 2u) << owners.dump();
  }
  call("cancelOwners", Json{{"owners", Json{"evt2", "nobody"}}});
  const auto left = runtime->jobs();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->second.at("eventId"), Json("evt1"));
}

TEST_F(ReminderRuntimeTest, SnoozeWhileSwitchedOffChangesNothingAndIsNoError) {
  const QString id = scheduleAndFire(job("evt1", t0 + 60'000));
  prefs.setBool(ReminderRuntime::enabledKey, false);
  const CallResult result = call("snooze", Json{{"id", id}});
  EXPECT_EQ(result.status, CallResult::Status::success);
  EXPECT_EQ(result.value, Json(nullptr));
  EXPECT_TRUE(runtime->isRinging());
  ASSERT_EQ(runtime->jobs().size(), 1u);
  EXPECT_EQ(runtime->jobs().begin()->first, id);
}

TEST_F(ReminderRuntimeTest, ChannelAnswersAsTheProtocolSays) {
  EXPECT_EQ(call("capabilities").value, (Json{{"alarmSupported", false}, {"alarmAuthorized", false}}));
  EXPECT_EQ(call("authorizeAlarm").value, (Json{{"alarmSupported", false}, {"alarmAuthorized", false}}));
  EXPECT_EQ(call("Capabilities").status, CallResult::Status::notImplemented);
  EXPECT_EQ(call("schedule", job("evt1", t0)).value, Json(false));  // not in the future
  Json bad = job("evt1", t0 + 1000);
  bad["time"] = "soon";
  EXPECT_EQ(call("schedule", bad).value, Json(false));
  EXPECT_EQ(call("cancelOwners", Json{{"owners", "evt1"}}).status, CallResult::Status::success);
  EXPECT_EQ(call("takePendingOpen").value, Json(nullptr));
  call("configure", Json::object());  // no arguments: off, everything stopped
  EXPECT_EQ(call("schedule", job("evt1", t0 + 1000)).value, Json(false));
}

TEST_F(ReminderRuntimeTest, ClickingTheBodyStoresTheOpenAndTellsTheApp) {
  const Json j = job("evt1", t0 + 60'000);
  scheduleAndFire(j);
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 1; }));
  waitUntil([&] { return false; }, 100);
  server->invokeAction(server->posted[0].id, QStringLiteral("default"));
  const QString payload = j.at("payload").get<QString>();
  ASSERT_TRUE(waitUntil([&] { return appCalls.contains("open " + payload); }));
  EXPECT_EQ(call("takePendingOpen").value, Json(payload));
  EXPECT_EQ(call("takePendingOpen").value, Json(nullptr));
  EXPECT_TRUE(runtime->isRinging());  // opening does not stop it
}

TEST(ReminderRuntimeHelpers, NumericIdsAndPayloadDecoding) {
  EXPECT_EQ(ReminderRuntime::numericID(""), QStringLiteral("18652613"));
  EXPECT_EQ(ReminderRuntime::numericID("a"), QStringLiteral("1678518572"));
  EXPECT_EQ(ReminderRuntime::numericID("abc"), QStringLiteral("440920331"));
  const QString full = ContinuousReminder::encodePayload(Json{{"id", "s"}, {"x", "?\?>>"}});
  QString unpadded = full;
  while (unpadded.endsWith(u'=')) unpadded.chop(1);
  for (const QString& text : {full, unpadded}) {
    const auto decoded = ReminderRuntime::decode(text);
    ASSERT_TRUE(decoded) << text.toStdString();
    EXPECT_EQ(decoded->at("x"), Json("?\?>>"));
  }
  EXPECT_FALSE(ReminderRuntime::decode(QStringLiteral("other:abc")));
  EXPECT_FALSE(ReminderRuntime::decode(ContinuousReminder::encodePayload(Json::array({1, 2}))));
  EXPECT_FALSE(ReminderRuntime::decode(QStringLiteral("ovrem:%%%")));
  EXPECT_FALSE(ReminderRuntime::decode(std::nullopt));
}

}  // namespace
