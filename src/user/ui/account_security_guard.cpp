#include "user/ui/account_security_guard.h"

#include "engine/engine.h"
#include "sync/error_codes.h"
#include "user/ui/account_panel_kit.h"
#include "user/ui/change_password.h"
#include "user/user_manager.h"

#include <QPointer>

namespace account_guard {

namespace {

QString guardText(const char* text) { return QString::fromUtf8(text); }

}  // namespace

void ensureLoginPasswordForAction(Engine& engine, QWidget* context, const QString& message, const QString& title,
                                  std::function<void(bool)> done) {
  auto& users = engine.get<UserManager>();
  if (!users.isLoggedIn()) {
    account_ui::panelToast(engine, context, guardText("请先登录账号"));
    return done(false);
  }
  if (users.currentUser->hasPassword) return done(true);
  QPointer<QWidget> screen(context);
  account_ui::askYesNo(engine, context, title, message, guardText("取消"), guardText("去设置密码"),
                       [&engine, screen, done](bool go) {
    if (!go || !account_ui::panelShown(screen)) return done(false);
    showChangePassword(engine, screen, [&engine, screen, done](std::optional<bool>) {
      auto& users = engine.get<UserManager>();
      if (!account_ui::panelShown(screen) || !users.isLoggedIn()) return done(false);
      // The record as the service has it now: the panel's own answer is not enough.
      users.fetchUserInfo(std::nullopt, true).then([&engine, screen, done](const ApiResult&) {
        auto& users = engine.get<UserManager>();
        if (!users.currentUser || !users.currentUser->hasPassword) {
          account_ui::panelToast(engine, screen, guardText("请先完成密码设置"));
          return done(false);
        }
        done(true);
      });
    });
  })->setObjectName(QStringLiteral("passwordGuardAlert"));
}

bool ensureCanUnbindLoginMethod(Engine& engine, QWidget* context, const UserInfo& user) {
  if (!engine.get<UserManager>().isLoggedIn()) {
    account_ui::panelToast(engine, context, guardText("请先登录账号"));
    return false;
  }
  if (user.boundLoginMethodCount() > 1) return true;
  account_ui::panelToast(engine, context, humanReadableError(errCodeUnbindLastBinding));
  return false;
}

void ensurePasswordBeforeUnbinding(Engine& engine, QWidget* context, const UserInfo& user, std::function<void(bool)> done) {
  if (!ensureCanUnbindLoginMethod(engine, context, user)) return done(false);
  auto& users = engine.get<UserManager>();
  if (!users.currentUser || users.currentUser->id != user.id) return done(false);
  QPointer<QWidget> screen(context);
  const qint64 id = user.id;
  ensureLoginPasswordForAction(engine, context, guardText(kUnbindMessage), guardText(kUnbindTitle),
                               [&engine, screen, id, done](bool ok) {
                                 if (!ok || !account_ui::panelShown(screen)) return done(false);
                                 const auto& fresh = engine.get<UserManager>().currentUser;
                                 if (!fresh || fresh->id != id || !fresh->hasPassword) return done(false);
                                 // Judged again: the refresh may have changed the methods.
                                 done(ensureCanUnbindLoginMethod(engine, screen, *fresh));
                               });
}

}  // namespace account_guard
