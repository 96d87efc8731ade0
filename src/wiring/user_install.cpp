#include "wiring/user_install.h"

#include "app/app_startup.h"
#include "app/home_page_hooks.h"
#include "app/root_app_state.h"
#include "app/shell_screens.h"
#include "calendar/event/account_category_list_notifier.h"
#include "calendar/event/event_manager.h"
#include "reminders/notifications/notification_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_loading_overlay.h"
#include "cycle/cycle_manager.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "note/note_manager.h"
#include "platform/credentials.h"
#include "record/record_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "user/checkin/checkin_manager.h"
#include "user/checkin/ui/checkin_page.h"
#include "user/user_manager.h"
#include "user/ui/auth_dialog.h"
#include "user/ui/auth_issue_dialog.h"
#include "user/ui/messenger_accounts.h"
#include "user/ui/user_info_page.h"
#include "user/ui/user_info_popover.h"
#include "user/user_session_ports.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

QWidget* userInstallWindow(Engine& engine) { return qobject_cast<QWidget*>(engine.get<HomePageHooks>().homePage.data()); }

// The one overlay of a sign-out in progress.
struct UserOverlay final {
  explicit UserOverlay(Engine&) {}
  QPointer<OvLoadingOverlay> overlay;
};


}  // namespace

void installUsers(Engine& engine) {
  auto& users = engine.get<UserManager>();
  auto& ports = engine.get<UserSessionPorts>();

  // The stores ask whether a sign-out runs.
  engine.get<NotificationManager>().isLoggingOut = [&users] { return users.isLoggingOut(); };
  engine.get<WidgetManager>().isLoggingOut = [&users] { return users.isLoggingOut(); };

  // The keyring is asked only once the user has accepted the policies: a first
  // start shows no unlock prompt of it before the consent.
  auto& credentials = engine.get<Credentials>();
  credentials.mayAskKeyring = [&engine] { return RootAppState::storedPoliciesAccepted(engine); };
  if (engine.isMain()) {
    QObject::connect(&engine.get<RootAppState>(), &RootAppState::policiesAcceptedChanged, &credentials,
                     &Credentials::keyringAllowed);
    auto& startup = engine.get<AppStartup>();
    startup.setStep(AppStartup::user, [&users](StartupDone done) {
      users.init().then([done] { done({}); });
    });
    // Restoring the session reads the keyring, whose unlock prompt waits on the
    // person: the step has the minutes a person takes to answer it.
    startup.setStepTimeout(AppStartup::user, 5 * 60 * 1000);
  }

  auto& local = ports.local;
  local.saveNoteEditors = [&engine](SessionStepDone done) {
    engine.get<NoteManager>().saveEditorsBeforeLogout([done](const QString& error) { done({error}); });
  };
  local.repairNoteDrafts = [&engine](qint64 userId) { engine.get<NoteManager>().repairSavedRecoveryDrafts(userId); };
  local.forgetCycleReminder = [&engine](SessionStepDone done) {
    engine.get<CycleManager>().forgetLocalReminder([done](const QString& error) { done({error}); });
  };
  local.suspendNotificationScheduling = [&engine] { engine.get<NotificationManager>().suspendSchedulingForLogout(); };
  local.cancelAllLocalNotifications = [&engine](SessionStepDone done) {
    engine.get<NotificationManager>().cancelAllLocalNotifications([done] { done({}); });
  };
  local.scheduleNotificationRebuild = [&engine] { engine.get<NotificationManager>().scheduleStartupRebuild(); };
  local.setWidgetRefreshDeferred = [&engine](bool deferred) { engine.get<WidgetManager>().setWidgetRefreshDeferred(deferred); };
  local.clearWidgetUserData = [&engine](SessionStepDone done) {
    engine.get<WidgetManager>().clearUserEventData([done](const QString& error) { done({error}); });
  };
  local.triggerWidgetRefresh = [&engine](SessionStepDone done) {
    engine.get<WidgetManager>().triggerWidgetRefresh(std::nullopt, [done](const QString& error) { done({error}); });
  };
  local.discardPendingWidgetUpdates = [&engine] { engine.get<WidgetManager>().discardPendingUpdatesForLogout(); };
  local.refreshGlobalViews = [&engine] {
    auto& events = engine.get<EventManager>();
    events.clearDayCache();
    events.queryInputsChanged();
    engine.get<TodoManager>().refresh();
    engine.get<TodoTagManager>().loadFromDatabase();
    // The local account's calendars belong to the signed-in user: the sidebar lists them anew.
    engine.get<AccountCategoryListNotifier>().update();
    Q_EMIT engine.get<RecordManager>().changed();
    Q_EMIT engine.get<NoteManager>().changed();
  };

  // The check-in follows the session: loaded once it is known good, emptied when it ends.
  ports.checkin.init = [&engine] { engine.get<CheckinManager>().init(); };
  ports.checkin.clear = [&engine] { engine.get<CheckinManager>().clear(); };
  // The account screens open the check-in through this port: its pages sit above them.
  ports.screens.showCheckinDialog = [&engine](QWidget* context) { showCheckinDialog(engine, context); };

  auto& feedback = ports.feedback;
  feedback.showOverlay = [&engine](const QString& text) {
    QWidget* window = userInstallWindow(engine);
    auto& held = engine.get<UserOverlay>();
    if (!window || held.overlay) return;
    held.overlay = new OvLoadingOverlay(engine, window, text);
    held.overlay->show();
  };
  feedback.hideOverlay = [&engine] {
    if (auto& held = engine.get<UserOverlay>(); held.overlay) held.overlay->deleteLater();
  };
  feedback.toast = [&engine](const QString& text, bool error) {
    engine.get<AdaptiveOperationFeedback>().show(
        userInstallWindow(engine), text,
        error ? AdaptiveOperationFeedbackType::error : AdaptiveOperationFeedbackType::info);
  };

  // The sign-in panel, for every screen that offers a way in (the rail's user entry,
  // the sidebar header, the settings, the date detail, the popup's weather request).
  // Only the main window talks to the account service.
  if (engine.isMain()) {
    engine.get<ShellScreens>().signIn = [&engine](QWidget* context, std::function<void()> closed) {
      AuthDialog::show(engine, context, std::move(closed));
    };
    engine.get<HomePageHooks>().weatherLoginCallback = [&engine](std::function<void()> done) {
      QWidget* window = userInstallWindow(engine);
      if (!window) {
        if (done) done();
        return;
      }
      AuthDialog::show(engine, window, std::move(done));
    };
    engine.get<MessengerAccounts>().mainWindow = [&engine] { return userInstallWindow(engine); };
    // The account page (the sidebar and settings headers) and the popover (the rail).
    engine.get<ShellScreens>().accountPage = [&engine](QWidget* context, std::function<void()> changed) {
      showAccountPage(engine, context, std::move(changed));
    };
    engine.get<ShellScreens>().accountPopover = [&engine](QWidget* anchor, std::function<void()> changed) {
      openUserInfoPopover(engine, anchor, std::move(changed));
    };
    // The popup window's account request (it arrives after the window came forward).
    engine.get<HomePageHooks>().openUserActionCallback = [&engine] {
      QWidget* window = userInstallWindow(engine);
      if (!window) return;
      auto& users = engine.get<UserManager>();
      const bool signIn = !users.currentUser || users.isSessionExpired ||
                          (!users.isDemoSession && (!users.token || users.token->isEmpty()));
      QPointer<QWidget> shell(window);
      const auto refresh = [shell] {
        if (shell) shell->update();
      };
      if (signIn) AuthDialog::show(engine, window, refresh);
      else openUserInfoPopoverCentered(engine, window, refresh);
    };
  }

  // The main window shows a session problem once, after the frame that follows
  // it, in one dialog at a time; "重新登录" opens the sign-in.
  if (engine.isMain())
    QObject::connect(&users.authIssueVersion, &ChangeCounter::changed, &users, [&engine, &users] {
      const std::optional<QString> message = users.consumePendingAuthIssueMessage();
      if (!message || message->isEmpty()) return;
      QTimer::singleShot(0, &users, [&engine, &users, text = *message] {
        QWidget* window = userInstallWindow(engine);
        if (!window) return;
        for (const QWidget* shown : window->findChildren<QWidget*>(QStringLiteral("auth_issue_dialog")))
          if (shown->isVisible()) return;
        const QPointer<QWidget> context(window);
        showAuthIssueDialog(engine, window, text, [&engine, &users, context](bool relogin) {
          if (!context) return;
          if (relogin) AuthDialog::show(engine, context);
          else if (users.isSessionExpired)
            engine.get<AdaptiveOperationFeedback>().show(context, QStringLiteral("云同步已暂停，请重新登录"));
        });
      });
    });
}
