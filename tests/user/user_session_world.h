#pragma once

#include "engine/clock.h"
#include "engine/engine.h"
#include "platform/file_credential_store.h"
#include "platform/json_file_preferences_store.h"
#include "support/event_loop.h"
#include "support/keyring_stand_in.h"
#include "support/maker_services/account.h"
#include "user/user_manager.h"
#include "user/user_session_ports.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// A main window's session over a real data folder: the preferences in their JSON
// file, the token in the credential file the user chose (no keyring on the test's bus), a manual
// clock, and the account service's emulator over TLS. The session's ports are a
// recording fake: each call is noted by name, answers at once unless told to fail
// (`failing`) or hold (`held`), and the kept-account mark is `retained`.
class UserSessionWorld {
 public:
  static constexpr const char* demoPassword = "demo-pass-1";
  static constexpr const char* demoIdentifier = "demo@oruvelia.invalid";

  // `secretsInFile`: the user chose, at an earlier start, to keep secrets in the
  // credential file; else they live in memory, as where no keyring ever was.
  explicit UserSessionWorld(bool secretsInFile = true) {
    if (secretsInFile) {
      EXPECT_TRUE(chooseCredentialFile(dir.path()));
    }
    start();
  }
  ~UserSessionWorld() { stop(); }

  void start() {
    _prefs = std::make_shared<JsonFilePreferencesStore>(dir.filePath(QStringLiteral("preferences.json")));
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .preferences = _prefs, .clock = clock});
    users().setConfig({account.baseUrl(), QString::fromLatin1(demoPassword), QString::fromLatin1(demoIdentifier)});
    record();
  }
  void stop() {
    if (!engine) return;
    _prefs->flush();
    drainEvents(50);
    engine.reset();
    _prefs.reset();
  }
  // A new engine over the same folder, as after a quit.
  void restart() {
    stop();
    start();
  }

  [[nodiscard]] UserManager& users() { return engine->get<UserManager>(); }
  [[nodiscard]] PreferencesStore& prefs() { return engine->preferences(); }

  // The credential file's token; none when the file holds none.
  [[nodiscard]] std::optional<QString> storedToken() const {
    QFile file(FileCredentialStore::pathIn(dir.path()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto map = json::parse(file.readAll());
    if (!map || !map->is_object() || !map->contains("session_token")) return std::nullopt;
    return json::getString(*map, "session_token");
  }
  [[nodiscard]] QByteArray preferencesFile() {
    _prefs->flush();
    drainEvents(50);
    QFile file(dir.filePath(QStringLiteral("preferences.json")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  template <class T>
  T run(QCoro::Task<T>&& task, int timeoutMs = 30000) {
    auto out = std::make_shared<std::optional<T>>();
    std::move(task).then([out](T value) { *out = std::move(value); });
    EXPECT_TRUE(waitUntil([&] { return out->has_value(); }, timeoutMs)) << "the flow did not end";
    return out->value_or(T{});
  }
  void run(QCoro::Task<>&& task, int timeoutMs = 30000) {
    auto finished = std::make_shared<bool>(false);
    std::move(task).then([finished] { *finished = true; });
    EXPECT_TRUE(waitUntil([&] { return *finished; }, timeoutMs)) << "the flow did not end";
  }

  ApiResult signIn(const QString& phone = QStringLiteral("13800138000"), const QString& password = QStringLiteral("secret-7")) {
    return run(users().loginWithPhonePassword(phone, password));
  }
  // Steps named so far that start with `prefix`.
  [[nodiscard]] QStringList stepsOf(const QString& prefix) const {
    QStringList out;
    for (const QString& s : steps)
      if (s.startsWith(prefix)) out << s;
    return out;
  }

  QTemporaryDir dir;
  MakerServices services;
  AccountServiceEmulator account{&services};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'760'000'000'000'000LL);
  std::unique_ptr<Engine> engine;

  QStringList steps;
  QMap<QString, QString> failing;  // step → its error
  std::optional<qint64> retained;
  bool keepChanges = false;        // what the sync engine answers at a sign-out
  std::function<void()> onStep;    // runs inside every step (a sign-in during a sign-out)

 private:
  void record() {
    auto& p = engine->get<UserSessionPorts>();
    const auto step = [this](const QString& name) {
      return [this, name](SessionStepDone done) {
        steps << name;
        if (onStep) onStep();
        done({failing.value(name), name == u"sync.retainLocalChangesForLogout" && keepChanges});
      };
    };
    const auto note = [this](const QString& name) {
      return [this, name] {
        steps << name;
        if (onStep) onStep();
      };
    };
    p.sync.retainedAccount = [this](std::function<void(std::optional<qint64>)> done) { done(retained); };
    p.sync.clearRetainedAccount = [this](std::function<void()> done) {
      steps << QStringLiteral("sync.clearRetainedAccount");
      retained.reset();
      done();
    };
    p.sync.retainLocalChangesForLogout = [this, step](const std::optional<QString>& userId, SessionStepDone done) {
      if (keepChanges && userId) retained = userId->toLongLong();
      step(QStringLiteral("sync.retainLocalChangesForLogout"))(std::move(done));
    };
    p.sync.handleLogoutCleanup = [step](bool, SessionStepDone done) { step(QStringLiteral("sync.handleLogoutCleanup"))(std::move(done)); };
    p.sync.clearQueue = step(QStringLiteral("sync.clearQueue"));
    p.sync.syncAll = step(QStringLiteral("sync.syncAll"));
    p.sync.reevaluateSse = note(QStringLiteral("sync.reevaluateSse"));
    p.sync.pauseCloudSyncForAuthInvalidation = note(QStringLiteral("sync.pause"));
    p.reminders.reset = note(QStringLiteral("reminders.reset"));
    p.reminders.cancelAllReminders = [this](const QString& authToken, const QString& accountId, SessionStepDone done) {
      steps << QStringLiteral("reminders.cancelAll:") + accountId + u':' + authToken;
      done({});
    };
    p.demoData.ensureDemoCourseTables = step(QStringLiteral("demo.ensureCourses"));
    p.demoData.activateDemoAccount = step(QStringLiteral("demo.activate"));
    p.demoData.clearDemoLocalData = step(QStringLiteral("demo.clear"));
    p.telemetry.clientContext = [] { return Json{{"device_id", "dev-1"}, {"platform", "linux"}}; };
    p.telemetry.reportLogin = [this](const QString& id) { steps << QStringLiteral("telemetry.login:") + id; };
    p.telemetry.reportAction = [this](int action) { steps << QStringLiteral("telemetry.action:%1").arg(action); };
    p.checkin.init = note(QStringLiteral("checkin.init"));
    p.checkin.clear = note(QStringLiteral("checkin.clear"));
    p.local.saveNoteEditors = step(QStringLiteral("local.saveNotes"));
    p.local.repairNoteDrafts = [this](qint64 id) { steps << QStringLiteral("local.repairDrafts:%1").arg(id); };
    p.local.forgetCycleReminder = step(QStringLiteral("local.forgetCycle"));
    p.local.suspendNotificationScheduling = note(QStringLiteral("local.suspendNotifications"));
    p.local.cancelAllLocalNotifications = step(QStringLiteral("local.cancelNotifications"));
    p.local.scheduleNotificationRebuild = note(QStringLiteral("local.rebuildNotifications"));
    p.local.setWidgetRefreshDeferred = [this](bool on) { steps << QStringLiteral("local.widgetsDeferred:%1").arg(on); };
    p.local.clearWidgetUserData = step(QStringLiteral("local.clearWidgets"));
    p.local.triggerWidgetRefresh = step(QStringLiteral("local.refreshWidgets"));
    p.local.discardPendingWidgetUpdates = note(QStringLiteral("local.discardWidgetUpdates"));
    p.local.refreshGlobalViews = note(QStringLiteral("views.refresh"));
    p.feedback.showOverlay = [this](const QString& text) { steps << QStringLiteral("overlay.show:") + text; };
    p.feedback.hideOverlay = note(QStringLiteral("overlay.hide"));
    p.feedback.toast = [this](const QString& text, bool error) {
      steps << (error ? QStringLiteral("toast.error:") : QStringLiteral("toast:")) + text;
    };
  }

  std::shared_ptr<JsonFilePreferencesStore> _prefs;
};
