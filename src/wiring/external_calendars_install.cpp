#include "wiring/external_calendars_install.h"

#include "accounts/desktop/system_calendar_import.h"
#include "accounts/desktop/system_calendar_manager.h"
#include "accounts/outlook/outlook_client.h"
#include "engine/engine.h"
#include "app/home_page_hooks.h"
#include "app/shell_screens.h"
#include "accounts/ui/account_menu_actions.h"
#include "accounts/ui/select_account_list_widget.h"
#include "calendar/add_calendar_action.h"
#include "calendar/event/event_manager.h"
#include "common/ui/common_dialog.h"
#include "common/ui/file_dialogs.h"
#include "utils/ui/my_web_view.h"
#include "wiring/calendar_providers_install.h"
#include "wiring/event_write_back_install.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

void installExternalCalendars(Engine& engine) {
  // Each kind's provider: the listing, pull, write-back and clean-up of its calendars.
  installCalendarProviders(engine);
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
  // The file dialog of the add-calendar menu's imports.
  screens.pickIcsFile = [&engine](QWidget* context, std::function<void(std::optional<QString>)> done) {
    engine.get<FileDialogs>().choose(
        context, {.kind = FileKind::calendar, .nameFilters = {QStringLiteral("iCalendar (*.ics)")}}, std::move(done));
  };
  // The sidebar's account menu.
  screens.editAccount = [&engine](QWidget* context, const CalendarAccount& account) {
    AccountMenuActions::editAccount(engine, context, engine.get<EventManager>(), account);
  };
  screens.systemCalendarReachable = [&engine] { return systemCalendarReachable(engine); };
  screens.importSystemCalendars = [&engine](std::function<void(double, const QString&)> progress) {
    return importSystemCalendars(engine, std::move(progress));
  };
  screens.reauthorizeAccount = [&engine](QWidget* context, const CalendarAccount& account) {
    AccountMenuActions::reauthorize(engine, context, engine.get<EventManager>(), account);
  };
  // From the tools popover the chooser opens in the common dialog titled
  // "添加第三方账号", 420 wide over a 520-high body; by id in its 420 × 600 tool dialog.
  const auto openFromPopover = [&engine] {
    QWidget* home = qobject_cast<QWidget*>(engine.get<HomePageHooks>().homePage.data());
    if (!home) return;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("linked_accounts_body"));
    body->setFixedHeight(520);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SelectAccountListWidget(engine, engine.get<EventManager>(), false));
    CommonDialog::ShowOptions options;
    options.titleText = QStringLiteral("添加第三方账号");
    options.width = 420;
    CommonDialog::show(engine, home, body, options);
  };
  engine.get<ShellScreens>().tools.append(
      {.id = QStringLiteral("linked_accounts"),
       .icon = QStringLiteral("manage_accounts"),
       .label = QStringLiteral("关联账号"),
       .accent = QColor(0xFF43A047u),
       .title = QStringLiteral("添加第三方账号"),
       .dialogSize = QSize(420, 600),
       .openFromPopover = openFromPopover,
       .titleBar = true,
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
    options.title = QStringLiteral("Outlook授权");
    options.interceptNavigation = [navigation](const QString& target) { return navigation(QUrl(target)); };
    auto* page = new MyWebView(engine, options);
    // The page at 480 × 600 where the window has room, else as much as it leaves.
    CommonDialog::ShowOptions show;
    show.titleText = QStringLiteral("Outlook授权");
    show.width = 480 + show.padding.left() + show.padding.right();
    show.height = 600 + show.padding.top() + show.padding.bottom() + int(show.titlePadding) + 28;  // 28: the title
    OvModalDialog* dialog = CommonDialog::show(engine, context, page, show, [closed](std::optional<QVariant>) { closed(); });
    QPointer<OvModalDialog> held(dialog);
    QObject::connect(page, &MyWebView::closeRequested, page, [held] {
      if (held) held->closeWith(std::nullopt);
    });
  };
}
