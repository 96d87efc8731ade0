#include "wiring/external_calendars_install.h"

#include "accounts/caldav/caldav_client.h"
#include "accounts/caldav/caldav_event_pull.h"
#include "accounts/external_calendar_kinds.h"
#include "accounts/google/calendar_google_pull.h"
#include "accounts/google/google_calendar_auth.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/outlook/calendar_outlook_pull.h"
#include "accounts/outlook/outlook_client.h"
#include "accounts/system_calendar_pull.h"
#include "engine/engine.h"
#include "app/shell_screens.h"
#include "accounts/ui/new_category_widget.h"
#include "accounts/ui/account_menu_actions.h"
#include "accounts/ui/select_account_list_widget.h"
#include "calendar/add_calendar_action.h"
#include "calendar/event/event_manager.h"
#include "common/ui/common_dialog.h"
#include "common/ui/file_dialogs.h"
#include "settings/notification_settings_opener.h"
#include "utils/ui/my_web_view.h"
#include "wiring/event_write_back_install.h"

#include <QApplication>
#include <QPointer>

void installExternalCalendars(Engine& engine) {
  auto& kinds = engine.get<ExternalCalendarKinds>();
  ExternalCalendarKinds::Kind caldav;
  caldav.listCalendars = [&engine](EventManager& events, const CalendarAccount& account, bool forceRefresh,
                                   std::function<bool()> shouldAbort) {
    return CalDavClient::listAccountCalendars(engine, events, account, forceRefresh, std::move(shouldAbort));
  };
  caldav.listEvents = [&engine](EventManager& events, const CalendarCategory& category,
                                const CalendarAccount& account, bool allowUnregisteredAccount, bool forceRefresh,
                                std::function<bool()> shouldAbort) {
    return CalDavEventPull::handleCaldavListEvent(engine, events, category, account, allowUnregisteredAccount,
                                                  forceRefresh, std::move(shouldAbort));
  };
  kinds.kinds[CalendarAccountType::caldav] = std::move(caldav);
  // Google calendars through the Calendar API, when the build has Google's registration.
  if (engine.get<GoogleCalendarAuth>().configured()) {
    ExternalCalendarKinds::Kind google;
    google.listCalendars = [&engine](EventManager& events, const CalendarAccount& account, bool forceRefresh,
                                     std::function<bool()> shouldAbort) {
      return CalendarGooglePull::refreshAccount(engine, events, account, forceRefresh, std::move(shouldAbort));
    };
    google.listEvents = [&engine](EventManager& events, const CalendarCategory& category, const CalendarAccount& account,
                                  bool allowUnregisteredAccount, bool forceRefresh, std::function<bool()> shouldAbort) {
      return CalendarGooglePull::handleGoogleListEvent(engine, events, category, account, allowUnregisteredAccount,
                                                       forceRefresh, std::move(shouldAbort));
    };
    kinds.kinds[CalendarAccountType::google] = std::move(google);
  }
  // Outlook calendars through Microsoft Graph, when the build has the app's registration.
  if (engine.get<OutlookClient>().configured()) {
    ExternalCalendarKinds::Kind outlook;
    outlook.listCalendars = [&engine](EventManager& events, const CalendarAccount& account, bool,
                                      std::function<bool()> shouldAbort) {
      return CalendarOutlookPull::refreshAccount(engine, events, account, std::move(shouldAbort));
    };
    outlook.listEvents = [&engine](EventManager& events, const CalendarCategory& category, const CalendarAccount& account,
                                   bool, bool, std::function<bool()> shouldAbort) {
      // The registered object, whose tokens a refresh during the pull renews.
      std::shared_ptr<const CalendarAccount> held = engine.get<CalendarAccountManager>().getAccount(account.id);
      if (!held) held = std::make_shared<const CalendarAccount>(account);
      return CalendarOutlookPull::handleOutlookListEvent(engine, events, category, held, std::move(shouldAbort));
    };
    kinds.kinds[CalendarAccountType::outlook] = std::move(outlook);
  }
  // The desktop's calendar store: listing runs the device refresh (a forced
  // refresh imports every calendar), a calendar's own pull reads it whole.
  ExternalCalendarKinds::Kind system;
  system.listCalendars = [&engine](EventManager&, const CalendarAccount&, bool forceRefresh,
                                   std::function<bool()> shouldAbort) {
    return engine.get<SystemCalendarSync>().refreshAccount(forceRefresh, std::move(shouldAbort));
  };
  system.listEvents = [&engine](EventManager& events, const CalendarCategory& category, const CalendarAccount& account,
                                bool, bool, std::function<bool()> shouldAbort) {
    return SystemCalendarPull::handleDeviceCalendarListEvent(engine, events, category, account,
                                                             SystemCalendarRefreshMode::full, std::move(shouldAbort));
  };
  kinds.kinds[CalendarAccountType::system] = std::move(system);
  // Local changes of these calendars go back to their accounts through the sync queue.
  installEventWriteBack(engine);
  // Whether the add-calendar menu offers the desktop's calendars.
  if (engine.isMain()) engine.get<SystemCalendarManager>().probe();

  // The add-account chooser: from the add-calendar menu, and as the page of the
  // tools card's and the settings' "关联账号".
  auto& screens = engine.get<CalendarAccountScreens>();
  screens.selectAccountList = [&engine](QWidget* context, bool asPage) {
    SelectAccountListWidget::show(engine, context, engine.get<EventManager>(), asPage);
  };
  // The calendar form of the add-calendar menu, and the file dialog of its imports.
  screens.newCategoryForm = [&engine](QWidget* context, AddCalendarAction action, std::function<void()> saved) {
    NewCategoryWidget::Options options;
    options.action = action;
    options.eventManager = &engine.get<EventManager>();
    options.showCancel = true;
    options.onOpenReminderSettings = [&engine] {
      if (const auto& open = engine.get<NotificationSettingsOpener>().open) open();
    };
    NewCategoryWidget::show(engine, context, options, [saved](const CalendarCategory&, const QList<CalendarEvent>&) {
      if (saved) saved();
    });
  };
  screens.pickIcsFile = [&engine](QWidget* context, std::function<void(std::optional<QString>)> done) {
    engine.get<FileDialogs>().choose(
        context, {.kind = FileKind::calendar, .nameFilters = {QStringLiteral("iCalendar (*.ics)")}}, std::move(done));
  };
  // The sidebar's account menu.
  screens.editAccount = [&engine](QWidget* context, const CalendarAccount& account) {
    AccountMenuActions::editAccount(engine, context, engine.get<EventManager>(), account);
  };
  screens.reauthorizeAccount = [&engine](QWidget* context, const CalendarAccount& account) {
    AccountMenuActions::reauthorize(engine, context, engine.get<EventManager>(), account);
  };
  engine.get<ShellScreens>().tools.append(
      {.id = QStringLiteral("linked_accounts"),
       .icon = QStringLiteral("manage_accounts"),
       .label = QStringLiteral("关联账号"),
       .accent = QColor(0xFF43A047u),
       .title = QStringLiteral("添加第三方账号"),
       .dialogSize = QSize(420, 560),
       .page = [&engine](const std::optional<DateTime>&, std::optional<int>) -> QWidget* {
         return new SelectAccountListWidget(engine, engine.get<EventManager>(), false);
       }});
  // The Microsoft sign-in page, in the app over the active window: each
  // navigation goes to the client, which ends the page at its redirect.
  engine.get<OutlookClient>().authPage = [&engine](const QUrl& url, std::function<bool(const QUrl&)> navigation,
                                                   std::function<void()> closed) {
    QWidget* context = QApplication::activeWindow();
    if (!context) {
      closed();
      return;
    }
    MyWebView::Options options;
    options.url = url;
    options.title = QStringLiteral("Outlook 授权");
    options.interceptNavigation = [navigation](const QString& target) { return navigation(QUrl(target)); };
    auto* page = new MyWebView(engine, options);
    page->setMinimumSize(480, 600);
    CommonDialog::ShowOptions show;
    show.titleText = QStringLiteral("Outlook 授权");
    OvModalDialog* dialog = CommonDialog::show(engine, context, page, show, [closed](std::optional<QVariant>) { closed(); });
    QPointer<OvModalDialog> held(dialog);
    QObject::connect(page, &MyWebView::closeRequested, page, [held] {
      if (held) held->closeWith(std::nullopt);
    });
  };
}
