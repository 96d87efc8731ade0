#include "analytics/stat_manager.h"
#include "engine/clock.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "settings/usage_settings_snapshot.h"
#include "support/event_loop.h"
#include "support/maker_services/telemetry.h"
#include "user/user_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrlQuery>

#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The main window's statistics over the emulator, on a data folder that outlives
// one engine (a restart is a second engine on the same folder and preferences).
struct StatFixture {
  StatFixture() : prefs(std::make_shared<MemoryPreferencesStore>()), clock(std::make_shared<ManualClock>()) {
    clock->setMicros(DateTime::utc(2026, 6, 1, 2).microsecondsSinceEpoch());
    start();
  }

  void start() {
    engine.reset();
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .preferences = prefs, .clock = clock});
    StatManager& s = stats();
    s.setConfig({.origin = telemetry.baseUrl(), .reportToken = QString::fromLatin1(telemetry.token),
                 .queueFolder = dir.path() + QStringLiteral("/telemetry_v1")});
    s.consentGiven = [this] { return consent; };
  }
  StatManager& stats() { return engine->get<StatManager>(); }
  QString initStats() {
    std::optional<QString> error;
    stats().init([&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }, 20000));
    return error.value_or(QStringLiteral("no answer"));
  }
  void flush() {
    bool done = false;
    stats().flushEventQueue([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
  }
  bool queueFilesHold(const char* text) const {
    for (const char* name : {"/telemetry_v1/events.0.json", "/telemetry_v1/events.1.json"}) {
      QFile file(dir.path() + QLatin1String(name));
      if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) return true;
    }
    return false;
  }
  bool queueFolderExists() const { return QDir(dir.path() + QStringLiteral("/telemetry_v1")).exists(); }

  TelemetryServiceEmulator telemetry;
  QTemporaryDir dir;
  std::shared_ptr<MemoryPreferencesStore> prefs;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
  bool consent = true;
};

TEST(StatManager, NothingLeavesOrIsWrittenBeforeConsentOrWithoutTheService) {
  struct Case {
    const char* name;
    bool consent;
    bool origin;
    bool token;
  };
  for (const Case c : {Case{"no consent", false, true, true}, Case{"no origin", true, false, true},
                       Case{"no token", true, true, false}}) {
    SCOPED_TRACE(c.name);
    StatFixture f;
    f.consent = c.consent;
    StatManager::Config config = f.stats().config();
    if (!c.origin) config.origin.clear();
    if (!c.token) config.reportToken.clear();
    f.stats().setConfig(config);
    EXPECT_EQ(f.initStats(), QString());
    f.stats().reportEvent(QStringLiteral("app_startup"));
    bool answered = false;
    bool acknowledged = true;
    f.stats().reportAction(3, [&](bool ok) {
      acknowledged = ok;
      answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(acknowledged);
    f.flush();
    drainEvents(100);
    EXPECT_TRUE(f.telemetry.services().requests().isEmpty());
    EXPECT_FALSE(f.queueFolderExists());
  }
}

TEST(StatManager, TheInstallReportRepeatsUntilAcknowledged) {
  StatFixture f;
  f.telemetry.actionFault = TelemetryServiceEmulator::Fault::errcode1;
  ASSERT_EQ(f.initStats(), QString());
  EXPECT_EQ(f.telemetry.actionNumbers(), QList<int>{1});
  EXPECT_FALSE(f.prefs->getBool(StatManager::installReportedKey).value_or(false));
  // The next launch asks again; acknowledged, the install event goes with source "app".
  f.telemetry.actionFault = TelemetryServiceEmulator::Fault::none;
  f.start();
  ASSERT_EQ(f.initStats(), QString());
  EXPECT_EQ(f.telemetry.actionNumbers(), (QList<int>{1, 1}));
  EXPECT_TRUE(f.prefs->getBool(StatManager::installReportedKey).value_or(false));
  f.flush();
  ASSERT_TRUE(waitUntil([&] { return !f.telemetry.uniqueEvents().isEmpty(); }, 20000));
  const Json install = f.telemetry.uniqueEvents().first();
  EXPECT_EQ(install.at("event"), "app_install");
  EXPECT_EQ(install.at("params").at("source"), "app");
  EXPECT_EQ(install.at("params").at("install_method"), "source");
  EXPECT_FALSE(install.at("params").at("__ctx_app_version").is_null());
  // A third launch does not report the install again.
  f.start();
  ASSERT_EQ(f.initStats(), QString());
  EXPECT_EQ(f.telemetry.actionNumbers(), (QList<int>{1, 1}));
  // The action carries the device context, the token stays in its header.
  const EmuRequest& action = f.telemetry.actions.last();
  EXPECT_EQ(action.queryValue(QStringLiteral("platform")), QStringLiteral("1"));
  EXPECT_EQ(action.queryValue(QStringLiteral("os_name")), QStringLiteral("linux"));
  EXPECT_FALSE(action.target.contains(f.telemetry.token));
}

TEST(StatManager, TheTwentiethEventFlushesAtOnceAndStartupSendsTheSettingsSnapshot) {
  StatFixture f;
  ASSERT_EQ(f.initStats(), QString());
  f.flush();
  const int before = int(f.telemetry.uniqueEvents().size());
  f.stats().settingsSnapshot = [&] { return usageSettingsSnapshot(f.engine->get<SettingsManager>()); };
  f.stats().reportStartup();
  ASSERT_TRUE(waitUntil([&] { return f.stats().queue() && f.stats().queue()->size() == 2; }, 20000));
  for (int i = 0; i < 17; ++i) f.stats().reportEvent(QStringLiteral("open_anything"), {{QStringLiteral("i"), QString::number(i)}});
  drainEvents(300);
  EXPECT_EQ(f.telemetry.uniqueEvents().size(), before) << "19 queued: they wait for the timer";
  f.stats().reportEvent(QStringLiteral("open_anything"), {{QStringLiteral("i"), QStringLiteral("20th")}});
  ASSERT_TRUE(waitUntil([&] { return f.telemetry.uniqueEvents().size() == before + 20; }, 20000));
  Json snapshot;
  for (const Json& e : f.telemetry.uniqueEvents())
    if (e.at("event") == "settings_snapshot") snapshot = e.at("params");
  ASSERT_TRUE(snapshot.is_object());
  int settingKeys = 0;
  for (const char* key : {"theme", "color_preset", "week_start", "show_weather", "show_week_numbers", "cloud_sync",
                          "notifications", "launch_at_startup", "tray_icon", "todo_group", "note_display_mode",
                          "haptic_feedback", "ai_smart_date", "home_tab_mode"})
    settingKeys += snapshot.contains(key) ? 1 : 0;
  EXPECT_EQ(settingKeys, 14);
  EXPECT_EQ(f.telemetry.actionNumbers().last(), 3);
  EXPECT_TRUE(f.telemetry.refusals.isEmpty()) << f.telemetry.refusals.join(QLatin1Char(',')).toStdString();
}

TEST(StatManager, AfterARestartTheSameBatchGoesByteForByte) {
  StatFixture f;
  ASSERT_EQ(f.initStats(), QString());
  f.flush();
  f.telemetry.nextEventFaults = {TelemetryServiceEmulator::Fault::errcode1, TelemetryServiceEmulator::Fault::empty204,
                                 TelemetryServiceEmulator::Fault::resetAfterRead};
  f.stats().reportEvent(QStringLiteral("create_event"));
  ASSERT_TRUE(waitUntil([&] { return f.queueFilesHold("create_event"); }, 20000)) << "saved before the restart";
  // Three launches meet a refusal, an empty answer and a reset; the fourth is acknowledged.
  for (int attempt = 0; attempt < 4; ++attempt) {
    f.start();  // each launch sends at once, whatever the back-off was
    ASSERT_EQ(f.initStats(), QString());
    f.flush();
  }
  ASSERT_TRUE(waitUntil([&] { return f.telemetry.uniqueEvents().size() >= 1; }, 20000));
  EXPECT_EQ(f.telemetry.duplicateBatches, 3);
  EXPECT_EQ(f.telemetry.resendMismatches, 0);
  int creates = 0;
  for (const Json& e : f.telemetry.uniqueEvents()) creates += e.at("event") == "create_event" ? 1 : 0;
  EXPECT_EQ(creates, 1);
  EXPECT_EQ(f.stats().queue()->size(), 0);
}

// The log's lines (written to standard error) while it lives.
class StderrCapture final {
 public:
  StderrCapture() {
    _file.open();
    std::fflush(stderr);
    _saved = ::dup(STDERR_FILENO);
    ::dup2(_file.handle(), STDERR_FILENO);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(_saved, STDERR_FILENO);
    ::close(_saved);
  }
  [[nodiscard]] QString text() {
    std::fflush(stderr);
    QFile read(_file.fileName());
    return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
  }

 private:
  QTemporaryFile _file;
  int _saved = -1;
};

// An event is told as queued only once its slot file holds it, so nothing
// told before a crash is lost to it.
TEST(StatManager, AnEventIsToldQueuedOnlyOnceItIsOnDisk) {
  StatFixture f;
  ASSERT_EQ(f.initStats(), QString());
  f.flush();
  StderrCapture log;
  for (const char* name : {"create_event", "feature_view", "create_todo"}) {
    SCOPED_TRACE(name);
    f.stats().reportEvent(QString::fromLatin1(name));
    const QString line = QStringLiteral("reportEvent: ") + QString::fromLatin1(name);
    bool heldWhenTold = true;
    ASSERT_TRUE(waitUntil([&] {
      if (!log.text().contains(line)) return false;
      heldWhenTold = f.queueFilesHold(name);
      return true;
    }, 20000));
    EXPECT_TRUE(heldWhenTold);
  }
}

// Slot files that do not read (garbage, cut short, a folder in their place,
// unreadable, empty) are set aside once the reads have failed a few times, the
// user is told, and the queue starts afresh and keeps new events on disk.
TEST(StatManager, DamagedSlotFilesAreSetAsideAndTheUserTold) {
  enum class Damage { garbage, truncated, folder, unreadable, empty };
  for (const Damage damage : {Damage::garbage, Damage::truncated, Damage::folder, Damage::unreadable, Damage::empty}) {
    SCOPED_TRACE(int(damage));
    StatFixture f;
    const QString folder = f.dir.path() + QStringLiteral("/telemetry_v1");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"/events.0.json", "/events.1.json"}) {
      const QString path = folder + QLatin1String(name);
      if (damage == Damage::folder) {
        ASSERT_TRUE(QDir().mkpath(path));
        continue;
      }
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      if (damage == Damage::garbage) file.write(QByteArray(512, 'x'));
      if (damage == Damage::truncated) file.write(R"({"revision":1,"state":{"version":1,"events":["{\"event\":)");
      if (damage == Damage::unreadable) {
        file.write(R"({"revision":1,"state":{"version":1,"events":[]}})");
        file.close();
        ASSERT_TRUE(QFile::setPermissions(path, {}));
      }
    }
    // Root reads a file of mode 000 (and that one holds a valid state).
    const bool readable = damage == Damage::unreadable && QFile(folder + "/events.0.json").open(QIODevice::ReadOnly);
    if (readable) continue;
    ASSERT_EQ(f.initStats(), QString());
    const auto alerts = [&] { return f.engine->get<DataAlerts>().raised(); };
    ASSERT_TRUE(waitUntil([&] {
      if (!alerts().isEmpty()) return true;
      f.stats().reportEvent(QStringLiteral("create_event"));
      return false;
    }, 20000));
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_TRUE(alerts()[0].startsWith(QStringLiteral("使用统计队列已损坏"))) << alerts()[0].toStdString();
    EXPECT_EQ(QDir(folder).entryList({"events.*.json.bad-*"}, QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
    f.stats().reportEvent(QStringLiteral("feature_view"));
    EXPECT_TRUE(waitUntil([&] { return f.queueFilesHold("feature_view"); }, 20000));
  }
}

TEST(StatManager, AttributionOfLinks) {
  struct Case {
    const char* link;
    UsageParams expected;  // empty: nothing reported or stored
  };
  const Case cases[] = {
      {"tavuri://open?utm_source=wx&utm_campaign=c1", {{"source", "wx"}, {"campaign_id", "c1"}}},
      {"tavuri://open?source=s&utm_source=wx", {{"source", "s"}}},
      {"tavuri://open?campaign_id=WIN_Spring",
       {{"source", "windows"}, {"campaign_id", "WIN_Spring"}, {"from_platform", "windows"}}},
      {"tavuri://open?source=windows",
       {{"source", "windows"}, {"campaign_id", "win_app_guide_v1"}, {"from_platform", "windows"}}},
      {"tavuri://open?entry=%20banner%20", {{"entry", "banner"}}},
      {"tavuri://open?x=1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    StatFixture f;
    f.stats().reportAttributionOpen(QUrl(QString::fromLatin1(c.link)));
    EXPECT_EQ(f.stats().currentAttributionParams(), c.expected);
    EXPECT_EQ(f.prefs->containsKey(StatManager::attributionKey), !c.expected.isEmpty());
  }
}

TEST(StatManager, StoredAttributionLastsSevenDays) {
  const qint64 week = StatManager::attributionLifetimeMs;
  struct Case {
    const char* name;
    Json capturedAt;
    bool kept;
  };
  StatFixture probe;
  const qint64 now = probe.clock->nowMillis();
  const Case cases[] = {
      {"exactly seven days", now - week, true},
      {"one millisecond more", now - week - 1, false},
      {"a number as text", std::to_string(now - 1000), true},
      {"unreadable time", "soon", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatFixture f;
    f.prefs->setString(StatManager::attributionKey,
                       json::dump(Json{{"params", Json{{"source", "wx"}, {"other", "x"}}}, {"captured_at_ms", c.capturedAt}}));
    bool done = false;
    f.stats().restoreAttribution([&] { done = true; });
    ASSERT_TRUE(done);
    const UsageParams expected = c.kept ? UsageParams{{"source", "wx"}} : UsageParams{};
    EXPECT_EQ(f.stats().currentAttributionParams(), expected);
    EXPECT_EQ(f.prefs->containsKey(StatManager::attributionKey), c.kept);
  }
}

TEST(StatManager, TheClientContextOfAccountRequests) {
  StatFixture f;
  f.prefs->setString(QStringLiteral("deviceUniqueId"), QStringLiteral("dev-42"));
  f.stats().reportAttributionOpen(QUrl(QStringLiteral("tavuri://open?source=wx&entry=banner")));
  const Json context = f.stats().clientContextNow();
  QStringList keys;
  for (auto it = context.begin(); it != context.end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys, (QStringList{"device_id", "platform", "app_version", "os_name", "os_version", "device_model",
                               "device_brand", "cpu_arch", "screen_size", "channel", "source", "entry"}));
  EXPECT_EQ(context.at("device_id"), "dev-42");
  EXPECT_EQ(context.at("platform"), 1);
  EXPECT_EQ(context.at("os_name"), "linux");
  std::optional<Json> later;
  f.stats().apiClientContextParams([&](Json value) { later = std::move(value); });
  ASSERT_TRUE(waitUntil([&] { return later.has_value(); }, 20000));
  EXPECT_EQ(later->at("device_id"), "dev-42");
}

}  // namespace
