#include "user/ui/messenger_login_dialog.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_loading_overlay.h"
#include "engine/engine.h"
#include "user/ui/account_panel_kit.h"
#include "user/ui/messenger_accounts.h"
#include "user/ui/profile_completion_panel.h"
#include "user/user_manager.h"
#include "utils/ui/my_web_view.h"

#include <QVBoxLayout>

#include <utility>

namespace {

QString messengerUiText(const char* text) { return QString::fromUtf8(text); }

}  // namespace

MessengerLoginPanel::MessengerLoginPanel(Engine& engine, bool bindMode, const messenger::MessengerSettings& settings,
                                         QWidget* parent)
    : OvWidget(engine, parent),
      _bindMode(bindMode),
      _settings(settings),
      _state(messenger::newState()),
      _matcher(settings.redirectUri, _state) {
  setObjectName(QStringLiteral("messengerLoginPanel"));
  const auto& users = engine.get<UserManager>();
  if (bindMode && users.currentUser) _bindUserId = users.currentUser->id;
  setFixedSize(520, 480);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  QPointer<MessengerLoginPanel> self(this);
  _web = new MyWebView(engine,
                       MyWebView::Options{.url = QUrl(pageAddress()),
                                          .title = bindMode ? messengerUiText("绑定微信") : messengerUiText("微信登录"),
                                          .interceptNavigation =
                                              [self](const QString& address) { return self && self->handleNavigation(address); }},
                       this);
  column->addWidget(_web);
  connect(_web, &MyWebView::closeRequested, this, [this] {
    // The redirect that starts an exchange closes the dialog when the exchange
    // ends; any other handled redirect, and the close button, close it at once
    // (a running exchange still finishes and tells its outcome below).
    if (std::exchange(_closeLeftToExchange, false)) return;
    if (account_ui::panelShown(this)) account_ui::closePanel(this);
  });
}

bool MessengerLoginPanel::handleNavigation(const QString& address) {
  const messenger::RedirectDecision decision = _matcher.decide(address, _busy, _handled);
  switch (decision.verdict) {
    case messenger::RedirectVerdict::proceed: return false;
    case messenger::RedirectVerdict::swallow: return true;
    case messenger::RedirectVerdict::exchange: break;
  }
  _handled.insert(decision.code);
  _closeLeftToExchange = true;
  runExchange(decision.code);
  return true;
}

void MessengerLoginPanel::runExchange(const QString& code) {
  Engine& e = engine();
  _busy = true;
  _window = window();
  if (OvModalDialog* dialog = OvModalDialog::of(this)) _window = dialog->parentWidget();
  QPointer<OvLoadingOverlay> overlay =
      new OvLoadingOverlay(e, this, _bindMode ? messengerUiText("绑定中...") : messengerUiText("登录中..."));
  overlay->show();
  QPointer<MessengerLoginPanel> self(this);
  QPointer<QWidget> mainWindow = _window;
  Engine* engine = &e;
  const bool bindMode = _bindMode;
  e.get<messenger::MessengerLogin>()
      .exchange(code, _state, _bindMode, _bindUserId)
      .then([self, overlay, mainWindow, engine, bindMode](const messenger::ExchangeOutcome& outcome) {
        if (overlay) overlay->deleteLater();
        if (self) self->_busy = false;
        // The dialog closes either way: the outcome is told over the window below it.
        if (!outcome.toast.isEmpty() && mainWindow)
          engine->get<AdaptiveOperationFeedback>().show(
              mainWindow, outcome.toast,
              outcome.toastIsError ? AdaptiveOperationFeedbackType::error : AdaptiveOperationFeedbackType::success);
        if (outcome.ok && outcome.newAccount && !bindMode) showProfileCompletionDialog(*engine);
        if (self) self->finish(outcome.ok);
      });
}

void MessengerLoginPanel::finish(bool ok) {
  if (!account_ui::panelShown(this)) return;  // closed meanwhile
  // Each handled redirect closes the dialog once; the user opens it again to retry.
  account_ui::closePanel(this, ok ? std::optional<QVariant>(true) : std::nullopt);
}

void showMessengerDialog(Engine& engine, QWidget* context, bool bindMode, std::function<void(std::optional<bool>)> done) {
  const messenger::MessengerSettings settings = engine.get<MessengerAccounts>().settings();
  auto* panel = new MessengerLoginPanel(engine, bindMode, settings);
  account_ui::openPanelDialog(engine, context, panel, {520, {0, 0, 0, 0}, {56, 56, 56, 56}, 16},
                              [done = std::move(done)](std::optional<QVariant> result) {
                                if (done) done(result && result->toBool() ? std::optional<bool>(true) : std::nullopt);
                              });
}
