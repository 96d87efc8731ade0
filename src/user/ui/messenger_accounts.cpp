#include "user/ui/messenger_accounts.h"

#include "common/ui/ov_loading_overlay.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "engine/engine.h"
#include "remote_config/remote_config_manager.h"
#include "user/messenger_login.h"
#include "user/ui/messenger_login_dialog.h"
#include "user/user_manager.h"

#include <QWidget>

MessengerAccounts::MessengerAccounts(Engine& engine) : _engine(engine) {}

messenger::MessengerSettings MessengerAccounts::settings() const {
  return messenger::MessengerSettings::fromBuild(_engine.get<RemoteConfigManager>().wxRedirectUri());
}

bool MessengerAccounts::available() const { return settings().available(); }

void MessengerAccounts::startLogin(QWidget* context, std::function<void()> done) {
  showMessengerDialog(_engine, context, false, [done = std::move(done)](std::optional<bool>) {
    if (done) done();
  });
}

void MessengerAccounts::startBind(QWidget* context, std::function<void()> done) {
  auto& users = _engine.get<UserManager>();
  if (!users.isLoggedIn()) {
    _engine.get<AdaptiveOperationFeedback>().show(context, QStringLiteral("请先登录账号"));
    if (done) QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
    return;
  }
  QPointer<MessengerAccounts> self(this);
  showMessengerDialog(_engine, context, true, [self, done = std::move(done)](std::optional<bool>) {
    if (!self) return;
    // Whatever the dialog did, the record is read again and the listeners hear of it.
    self->_engine.get<UserManager>().fetchUserInfo(std::nullopt, true).then([self, done](const ApiResult&) {
      if (!self) return;
      self->_notifyAccountChanged();
      if (done) done();
    });
  });
}

void MessengerAccounts::startUnbind(QWidget* context, std::function<void()> done) {
  auto& users = _engine.get<UserManager>();
  auto& feedback = _engine.get<AdaptiveOperationFeedback>();
  if (!users.isLoggedIn()) {
    feedback.show(context, QStringLiteral("未登录"));
    if (done) QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
    return;
  }
  QPointer<OvLoadingOverlay> busy = new OvLoadingOverlay(_engine, context, QStringLiteral("解绑中..."));
  busy->show();
  QPointer<MessengerAccounts> self(this);
  QPointer<QWidget> screen(context);
  users.unbindWeixin().then([self, busy, screen, done = std::move(done)](const ApiResult& result) {
    if (busy) busy->deleteLater();
    if (!self) return;
    auto& feedback = self->_engine.get<AdaptiveOperationFeedback>();
    if (!result.success) {
      feedback.show(screen, result.message.value_or(QStringLiteral("解绑失败(%1)").arg(result.errCode)),
                    AdaptiveOperationFeedbackType::error);
      if (done) done();
      return;
    }
    feedback.success(screen, QStringLiteral("已解绑"));
    self->_engine.get<UserManager>().fetchUserInfo(std::nullopt, true).then([self, done](const ApiResult&) {
      if (!self) return;
      self->_notifyAccountChanged();
      if (done) done();
    });
  });
}

void MessengerAccounts::addAccountListener(QObject* owner, std::function<void()> callback) {
  for (const Listener& l : std::as_const(_accountListeners))
    if (l.owner == owner) return;
  _accountListeners.append({owner, std::move(callback)});
}

void MessengerAccounts::removeAccountListener(QObject* owner) {
  _accountListeners.removeIf([owner](const Listener& l) { return l.owner == owner || !l.owner; });
}

void MessengerAccounts::_notifyAccountChanged() {
  const QList<Listener> round = _accountListeners;
  for (const Listener& l : round)
    if (l.owner && l.callback) l.callback();
}
