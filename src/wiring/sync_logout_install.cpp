#include "wiring/sync_logout_install.h"

#include "app/main_window_messages.h"
#include "automation/calendar_server_dispatcher.h"
#include "engine/engine.h"
#include "sync/engine/sync_logout_cleanup.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/engine/sync_repairs.h"
#include "sync/pull/pull_run.h"
#include "sync/sync_queue_database.h"
#include "user/user_manager.h"
#include "user/user_session_ports.h"
#include "utils/log.h"

void installSyncLogout(Engine& engine) {
  auto& sync = engine.get<SyncQueueManager>();
  auto& repairs = engine.get<SyncRepairs>();
  auto& cleanup = engine.get<SyncLogoutCleanup>();
  sync.initSteps.repairLegacyPulledEventStatus = [&repairs]() -> QCoro::Task<> {
    QCoro::Task<QString> repairing = repairs.repairLegacyPulledEventStatus();
    if (const QString error = co_await repairing; !error.isEmpty())
      logLine(QStringLiteral("_repairLegacyPulledEventStatus 失败: ") + error);
  };
  sync.initSteps.finishPendingLogoutCleanup = [&cleanup]() -> QCoro::Task<> {
    QCoro::Task<QString> finishing = cleanup.checkAndRetryPendingLogoutCleanup();
    if (const QString error = co_await finishing; !error.isEmpty())
      logLine(QStringLiteral("[LogoutCleanup] 补充清理失败: ") + error);
  };
  sync.initSteps.migrateCategoryIconColorSync = [&repairs] { repairs.migrateCategoryIconColorSync(); };
  cleanup.forgetUserMarks = [&engine](std::function<void(const QString&)> done) {
    PullRun::forgetCategoryRepairMarks(engine, std::move(done));
  };

  // No change from outside the main window is taken while a sign-out runs
  // (no request of the automation socket, none of the popup window's edits):
  // a change made then would belong to neither the account that leaves (its
  // clean-up decided what stays) nor the next one.
  const auto signingOut = [&engine] { return engine.get<UserManager>().isLoggingOut(); };
  engine.get<CalendarServerDispatcher>().isSigningOut = signingOut;
  auto& messages = engine.get<MainWindowMessages>();
  messages.isSigningOut = signingOut;
  messages.holdWhileSigningOut({QStringLiteral("createEventFromPopup"), QStringLiteral("updateEventFromPopup"),
                                QStringLiteral("deleteEventFromPopup"), QStringLiteral("transferEventFromPopup"),
                                QStringLiteral("setArrangeCustomDate")});

  auto& session = engine.get<UserSessionPorts>().sync;
  auto& db = engine.get<SyncQueueDatabase>();
  session.retainedAccount = [&db](std::function<void(std::optional<qint64>)> done) {
    db.retainedAccountId([done](std::optional<qint64> id, const QString&) { done(id); });
  };
  session.clearRetainedAccount = [&db](std::function<void()> done) {
    db.clearRetainedAccount([done](const QString& error) {
      if (!error.isEmpty()) logLine(QStringLiteral("clearRetainedAccount 失败: ") + error);
      done();
    });
  };
  session.retainLocalChangesForLogout = [&cleanup](const std::optional<QString>& userId, SessionStepDone done) {
    bool numeric = false;
    const qint64 id = userId ? userId->toLongLong(&numeric) : 0;
    cleanup.retainLocalChangesForLogout(numeric ? std::optional<qint64>(id) : std::nullopt)
        .then([done](const SyncLogoutCleanup::Retaining& r) { done({.error = r.error, .value = r.kept}); });
  };
  session.handleLogoutCleanup = [&cleanup](bool preservePendingChanges, SessionStepDone done) {
    cleanup.handleLogoutCleanup(preservePendingChanges).then([done](const QString& error) { done({.error = error}); });
  };
}
