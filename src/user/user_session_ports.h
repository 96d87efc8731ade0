#pragma once

#include "utils/json.h"

#include <QString>

#include <functional>
#include <optional>

class Engine;
class QWidget;

// What a step of another subsystem told the session: `error` empty on success.
struct SessionStepAnswer {
  QString error;
  bool value = false;  // the step's yes or no (whether changes were kept)
};
using SessionStepDone = std::function<void(SessionStepAnswer)>;

// What the session asks of the other subsystems, set by the wiring. Every call
// with a `done` answers exactly once. An empty port is skipped: without the sync
// engine nothing is kept, cleaned up or synced, and the demo account runs over
// the local data as it is.
struct UserSessionPorts final {
  explicit UserSessionPorts(Engine&) {}

  struct Sync {
    // The account whose unsent changes were kept at a sign-out; none when none.
    std::function<void(std::function<void(std::optional<qint64> accountId)>)> retainedAccount;
    std::function<void(std::function<void()>)> clearRetainedAccount;
    // Whether the account's unsent changes stay on the machine (`value`).
    std::function<void(const std::optional<QString>& userId, SessionStepDone)> retainLocalChangesForLogout;
    std::function<void(bool preservePendingChanges, SessionStepDone)> handleLogoutCleanup;
    std::function<void(SessionStepDone)> clearQueue;
    std::function<void(SessionStepDone)> syncAll;
    std::function<void()> reevaluateSse;
    std::function<void()> pauseCloudSyncForAuthInvalidation;
  };
  Sync sync;

  struct Reminders {
    std::function<void()> reset;
    // Withdraws the account's server-side reminders with the token it had.
    std::function<void(const QString& authToken, const QString& accountId, SessionStepDone)> cancelAllReminders;
  };
  Reminders reminders;

  struct DemoData {
    std::function<void(SessionStepDone)> ensureDemoCourseTables;
    std::function<void(SessionStepDone)> activateDemoAccount;
    std::function<void(SessionStepDone)> clearDemoLocalData;
  };
  DemoData demoData;

  struct Telemetry {
    // Device, platform and app fields merged into sign-in and sign-up bodies.
    std::function<Json()> clientContext;
    std::function<void(const QString& userId)> reportLogin;
    std::function<void(int action)> reportAction;
    // A usage event of the account screens ("view_leaderboard") and a feature's use ("check_in").
    std::function<void(const QString& name)> reportEvent;
    std::function<void(const QString& name)> reportFeatureUsage;
  };
  Telemetry telemetry;

  struct Checkin {
    std::function<void()> init;
    std::function<void()> clear;
  };
  Checkin checkin;

  // The local stores and screens a sign-out walks through.
  struct Local {
    std::function<void(SessionStepDone)> saveNoteEditors;
    std::function<void(qint64 userId)> repairNoteDrafts;
    std::function<void(SessionStepDone)> forgetCycleReminder;
    std::function<void()> suspendNotificationScheduling;
    std::function<void(SessionStepDone)> cancelAllLocalNotifications;
    std::function<void()> scheduleNotificationRebuild;
    std::function<void(bool deferred)> setWidgetRefreshDeferred;
    std::function<void(SessionStepDone)> clearWidgetUserData;
    std::function<void(SessionStepDone)> triggerWidgetRefresh;
    std::function<void()> discardPendingWidgetUpdates;
    // The main window's event, to-do, tag, calendar-list, record and note views re-read.
    std::function<void()> refreshGlobalViews;
  };
  Local local;

  // The screens of the check-in that the account screens open (installed with them).
  struct Screens {
    std::function<void(QWidget* context)> showCheckinDialog;
  };
  Screens screens;

  // The loading overlay and toasts of the account operations.
  struct Feedback {
    std::function<void(const QString& text)> showOverlay;
    std::function<void()> hideOverlay;
    std::function<void(const QString& text, bool error)> toast;
  };
  Feedback feedback;
};
