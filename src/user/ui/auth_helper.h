#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class Engine;
class QObject;
class QWidget;
class UserManager;
class LocalAuthentication;

// The check before locked notes and records open: the system's authentication and,
// for a signed-in user, the account password.
namespace AuthHelper {

// `done(true)` when the user proved who they are. `context` is the calling screen;
// when it is gone by the time a dialog would show, the answer is false.
void authenticate(Engine& engine, QWidget* context, const QString& reason, const QString& title,
                  std::function<void(bool)> done);

// True when `password` is the signed-in account's password (demo account: its
// configured password, no request). Answers on a later turn of the event loop.
void verifyPassword(UserManager& users, const QString& password, std::function<void(bool)> done);

// The floating red notice shown when nothing can authenticate the user.
inline constexpr const char* kSnackBarName = "authSnackBar";

}  // namespace AuthHelper
