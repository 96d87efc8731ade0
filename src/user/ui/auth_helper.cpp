#include "user/ui/auth_helper.h"

#include "engine/engine.h"
#include "platform/local_authentication.h"
#include "user/user_manager.h"
#include "utils/log.h"
#include "utils/ui/password_dialog.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace {

bool onScreen(const QPointer<QWidget>& context) { return context && context->isVisible(); }

void showPasswordDialog(Engine& engine, QWidget* context, const QString& title, bool canUseBiometric,
                        std::function<void(bool)> done) {
  UserManager& users = engine.get<UserManager>();
  LocalAuthentication& auth = engine.get<LocalAuthenticationService>().backend();
  PasswordDialog::show(
      engine, context, title, canUseBiometric, auth,
      [&users](const QString& password, std::function<void(bool)> answer) {
        AuthHelper::verifyPassword(users, password, std::move(answer));
      },
      std::move(done));
}

void showSnackBar(QWidget* context) {
  QWidget* window = context->window();
  auto* bar = new QLabel(QStringLiteral("设备不支持生物识别且未设置密码"), window);
  bar->setObjectName(QString::fromLatin1(AuthHelper::kSnackBarName));
  bar->setStyleSheet(QStringLiteral("background:#D32F2F;color:white;border-radius:10px;padding:12px 16px;"));
  bar->adjustSize();
  bar->move((window->width() - bar->width()) / 2, window->height() - bar->height() - 24);
  bar->show();
  bar->raise();
  QTimer::singleShot(4000, bar, &QObject::deleteLater);
}

void tryBiometricAuth(LocalAuthentication& auth, QWidget* parent, const QString& reason, std::function<void(bool)> done) {
  if (!auth.deviceSupportsBiometrics() && !auth.isDeviceSupported()) return done(false);
  auth.authenticate(parent, reason, [done](bool passed, const QString& error) {
    if (!error.isEmpty()) {
      logLine(QStringLiteral("生物识别失败: ") + error);
      return done(false);
    }
    done(passed);
  });
}

}  // namespace

void AuthHelper::authenticate(Engine& engine, QWidget* context, const QString& reason, const QString& title,
                              std::function<void(bool)> done) {
  const QPointer<QWidget> screen(context);
  const bool signedIn = engine.get<UserManager>().currentUser.has_value();
  LocalAuthentication& auth = engine.get<LocalAuthenticationService>().backend();
  const bool available = auth.canCheckBiometrics() || auth.isDeviceSupported();

  if (signedIn && !available) return showPasswordDialog(engine, context, title, false, std::move(done));
  if (signedIn) {
    if (!onScreen(screen)) return done(false);
    return showPasswordDialog(engine, context, title, true, std::move(done));
  }
  if (available) return tryBiometricAuth(auth, context ? context->window() : nullptr, reason, std::move(done));
  if (onScreen(screen)) showSnackBar(context);
  done(false);
}

void AuthHelper::verifyPassword(UserManager& users, const QString& password, std::function<void(bool)> done) {
  const auto later = [&users, done](bool ok) { QTimer::singleShot(0, &users, [done, ok] { done(ok); }); };
  if (!users.currentUser) return later(false);
  if (users.isDemoSession) {
    return later(!users.config().demoPassword.isEmpty() && password == users.config().demoPassword);
  }
  // Changing the password to itself tells whether it is right and leaves it as it was.
  users.updatePasswordByOld(password, password, [done](const ApiResult& result) {
    if (!result.success && result.errCode == -1 && result.message) {
      logLine(QStringLiteral("密码验证失败: ") + *result.message);
    }
    done(result.success);
  });
}
