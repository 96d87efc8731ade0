#include "accounts/ui/account_menu_actions.h"

#include "calendar/event/account_category_list_notifier.h"
#include "accounts/ui/new_account_widget.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_refresh.h"
#include "accounts/google/google_calendar_auth.h"
#include "accounts/outlook/outlook_client.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_loading_overlay.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "utils/log.h"

#include <QPointer>

#include <map>

namespace account_menu_detail {

// Parameters, not captures: a coroutine outlives the lambda that would start it.
QCoro::Task<> reauthorizeGoogle(Engine* e, QPointer<QWidget> ctx, CalendarAccount account) {
  auto& feedback = e->get<AdaptiveOperationFeedback>();
  const QString address = account.email.value_or(account.username.value_or(QString())).trimmed();
  const auto fail = [&](const GoogleError& error) {
    logLine(QStringLiteral("Google 授权更新失败: ") + GoogleCalendarAuth::errorMessage(error));
    if (ctx) feedback.error(ctx, GoogleCalendarAuth::errorMessage(error));
  };
  if (address.isEmpty()) {
    logLine(QStringLiteral("Google 授权更新失败: Google 账号缺少邮箱，请重新添加"));
    if (ctx) feedback.error(ctx, QStringLiteral("Google 账号缺少邮箱，请重新添加"));
    co_return;
  }
  QPointer<OvLoadingOverlay> overlay;
  if (ctx) {
    overlay = new OvLoadingOverlay(*e, ctx, QStringLiteral("正在连接 Google 账号..."));
    overlay->show();
  }
  QCoro::Task<GoogleResult<QString>> connecting = e->get<GoogleCalendarAuth>().connect(address);
  const GoogleResult<QString> signedIn = co_await connecting;
  if (overlay) overlay->deleteLater();
  if (!signedIn.ok()) co_return fail(*signedIn.error);
  QCoro::Task<CalendarRefreshOutcome> pulling = e->get<CalendarAccountRefresh>().listCalendars(account.id);
  if (const CalendarRefreshOutcome failed = co_await pulling) {
    logLine(QStringLiteral("Google 授权更新失败: ") + failed->error);
    if (ctx) feedback.error(ctx, failed->userMessage);
    co_return;
  }
  e->get<AccountCategoryListNotifier>().update();
  if (ctx) feedback.success(ctx, QStringLiteral("Google 授权已更新"));
}

QCoro::Task<> reauthorizeOutlook(Engine* e, QPointer<QWidget> ctx, QString accountId) {
  using Outcome = OutlookReauthorization::Outcome;
  auto& feedback = e->get<AdaptiveOperationFeedback>();
  auto& outlook = e->get<OutlookClient>();
  QCoro::Task<std::optional<std::pair<QString, QString>>> opening = outlook.openAuth();
  const auto code = co_await opening;
  if (!code || code->first.isEmpty()) {
    if (ctx) feedback.error(ctx, QStringLiteral("Outlook授权取消"));
    co_return;
  }
  const auto held = e->get<CalendarAccountManager>().getAccount(accountId);
  if (!held) {
    if (ctx) feedback.error(ctx, QStringLiteral("Outlook授权失败"));
    co_return;
  }
  QPointer<OvLoadingOverlay> overlay;
  if (ctx) {
    overlay = new OvLoadingOverlay(*e, ctx, QStringLiteral("正在更新授权..."));
    overlay->show();
  }
  // The client's road: tokens of another mailbox never reach the account.
  QCoro::Task<OutlookReauthorization> signing = outlook.reauthorizeWithCode(held, code->first, code->second);
  const OutlookReauthorization signedIn = co_await signing;
  QString error = signedIn.ok() ? QString() : signedIn.error.value_or(QString());
  if (signedIn.ok()) {
    QCoro::Task<CalendarRefreshOutcome> pulling = e->get<CalendarAccountRefresh>().listCalendars(accountId, true);
    if (const CalendarRefreshOutcome failed = co_await pulling) error = failed->error;
  }
  if (overlay) overlay->deleteLater();
  QString text;
  if (error.isEmpty()) {
    text = QStringLiteral("Outlook授权已更新");
  } else if (signedIn.outcome == Outcome::noTokens) {
    text = error;
  } else if (signedIn.outcome == Outcome::otherMailbox) {
    logLine(QStringLiteral("更新 Outlook 授权失败: ") + error);
    text = error;
  } else {
    logLine(QStringLiteral("更新 Outlook 授权失败: ") + error);
    text = QStringLiteral("Outlook授权更新失败，请稍后重试");
  }
  if (!ctx) co_return;
  if (error.isEmpty()) {
    e->get<AccountCategoryListNotifier>().update();
    feedback.success(ctx, text);
  } else {
    feedback.error(ctx, text);
  }
}

}  // namespace account_menu_detail

namespace AccountMenuActions {

void editAccount(Engine& engine, QWidget* context, EventManager& events, const CalendarAccount& account) {
  NewAccountWidget::Options options;
  options.type = account.type;
  options.account = account;
  options.eventManager = &events;
  auto* form = new NewAccountWidget(engine, options);
  CommonDialog::ShowOptions show;
  show.titleText = QStringLiteral("编辑账号");
  show.width = 280;
  CommonDialog::show(engine, context, form, show);
}

void reauthorize(Engine& engine, QWidget* context, EventManager&, const CalendarAccount& account) {
  using Flow = void (*)(Engine&, QWidget*, const CalendarAccount&);
  // The sign-in flow at the service's page of each kind that signs in there.
  static const std::map<CalendarAccountType, Flow> flows{
      {CalendarAccountType::google,
       [](Engine& e, QWidget* c, const CalendarAccount& a) {
         (void)account_menu_detail::reauthorizeGoogle(&e, QPointer<QWidget>(c), a);
       }},
      {CalendarAccountType::outlook, [](Engine& e, QWidget* c, const CalendarAccount& a) {
         (void)account_menu_detail::reauthorizeOutlook(&e, QPointer<QWidget>(c), a.id);
       }}};
  if (const auto flow = flows.find(account.type); flow != flows.end()) flow->second(engine, context, account);
}

}  // namespace AccountMenuActions
