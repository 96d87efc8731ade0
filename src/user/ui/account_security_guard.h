#pragma once

#include "user/user_info.h"

#include <QString>

#include <functional>

class Engine;
class QWidget;

// Before a login method is removed or the account deleted: the account must have
// a login password (offered on the spot), another method must stay bound, and the
// signed-in user must still be the one the action was started for. Every step
// reads the session again after each wait; a screen closed meanwhile answers false.
namespace account_guard {

// The texts of the callers.
inline constexpr const char* kUnbindTitle = "解绑前设置密码";
inline constexpr const char* kUnbindMessage = "请先设置登录密码，并保留至少一种登录方式，避免解绑后无法登录。";
inline constexpr const char* kDeleteTitle = "先设置密码";
inline constexpr const char* kDeleteMessage = "删除账号前需要验证登录密码。当前账号还未设置密码，请先设置密码后再继续删除账号。";

// True at once with a password; otherwise an alert offers "去设置密码", then the
// password panel, then a silent refresh decides.
void ensureLoginPasswordForAction(Engine& engine, QWidget* context, const QString& message, const QString& title,
                                  std::function<void(bool)> done);
// True when more than one login method of `user` is bound (a toast says why not).
[[nodiscard]] bool ensureCanUnbindLoginMethod(Engine& engine, QWidget* context, const UserInfo& user);
// Both, for the user the unbinding was started for.
void ensurePasswordBeforeUnbinding(Engine& engine, QWidget* context, const UserInfo& user, std::function<void(bool)> done);

}  // namespace account_guard
