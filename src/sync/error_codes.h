#pragma once

#include <QString>

#include <array>
#include <algorithm>

// The shared error-code table of the cloud services, the account service and the
// automation replies.
inline constexpr int errCodeInvalidParams = -1;
inline constexpr int errCodeInvalidAccount = -2;
inline constexpr int errCodeInvalidPassword = -3;
inline constexpr int errCodeInvalidSmsCode = -4;
inline constexpr int errCodeExpiredSmsCode = -5;
inline constexpr int errCodeSmsCodeFailed = -6;
inline constexpr int errCodeSignupTooMany = -7;
inline constexpr int errCodeEmailExist = -8;
inline constexpr int errCodePhoneExist = -9;
inline constexpr int errCodeDatabaseError = -10;
inline constexpr int errCodeTokenExpired = -11;
inline constexpr int errCodeWeixinServer = -12;
inline constexpr int errCodeUnauthorized = -13;
inline constexpr int errCodeInvalidWeixinData = -16;
inline constexpr int errCodeDataEmpty = -17;
inline constexpr int errCodeWeixinAlreadyBind = -18;
inline constexpr int errCodeInvalidDataType = -19;
inline constexpr int errCodeInvalidPostData = -20;
inline constexpr int errCodeNeedPull = -21;
inline constexpr int errCodeSendEmailFailed = -23;
inline constexpr int errCodeInvalidEmailCode = -24;
inline constexpr int errCodeExpiredEmailCode = -25;
inline constexpr int errCodeTooFrequent = -26;
inline constexpr int errCodeInternal = -27;
inline constexpr int errCodeUnbindLastBinding = -28;
inline constexpr int errCodeNeedSetPassword = -29;

// Codes of the client's own: an exchange that failed (no connection, a time-out,
// an unreadable reply), and a request that a sign-out, a new token, a settings
// change or a cursor reset overtook. The second is retried as soon as the
// session is current again; it never expires the session.
inline constexpr int errCodeNetworkFailure = -100;
inline constexpr int errCodeStaleRequest = -101;
// A write-back the remote calendar refused because it holds a newer version
// than the one the change was made on: it waits for the user, never retried.
inline constexpr int errCodeWriteConflict = -102;
// A write-back the remote calendar (or the app before sending it) refused as
// such: read-only, malformed, a form it does not take. The same write would be
// refused again: it waits for the user with the reason, never retried on its own.
inline constexpr int errCodeWriteRefused = -103;

// A change not yet sent to the app's cloud that a newer copy of the item from
// the cloud replaced here (the later write wins): it waits with its version for
// the user to keep it or let it go, never sent on its own.
inline constexpr int errCodeReplacedByServer = -104;

// After these codes the sync queue stops retrying an entry until the user asks.
inline constexpr std::array<int, 8> kNonRetriableErrorCodes{errCodeInvalidParams, errCodeInvalidDataType,
                                                            errCodeInvalidPostData, 401, 405, errCodeWriteConflict,
                                                            errCodeWriteRefused, errCodeReplacedByServer};

[[nodiscard]] inline bool isNonRetriableErrorCode(int code) {
  return std::find(kNonRetriableErrorCodes.begin(), kNonRetriableErrorCodes.end(), code) !=
         kNonRetriableErrorCodes.end();
}

// The user-facing text of an error code.
[[nodiscard]] inline QString humanReadableError(int code) {
  switch (code) {
    case 0: return QStringLiteral("成功");
    case 401: return QStringLiteral("未登录或登录已过期，请重新登录");
    case 408: return QStringLiteral("网络请求超时，将自动重试");
    case 429: return QStringLiteral("同步请求较多，将稍后自动重试");
    default: break;
  }
  if (code >= 500 && code <= 599) return QStringLiteral("云服务暂时不可用，将自动重试");
  switch (code) {
    case errCodeInvalidParams: return QStringLiteral("参数不正确");
    case errCodeInvalidAccount: return QStringLiteral("账号不存在");
    case errCodeInvalidPassword: return QStringLiteral("账号或密码错误");
    case errCodeInvalidSmsCode: return QStringLiteral("验证码错误");
    case errCodeExpiredSmsCode: return QStringLiteral("验证码已过期");
    case errCodeSmsCodeFailed: return QStringLiteral("验证码发送失败，请稍后再试");
    case errCodeSignupTooMany: return QStringLiteral("注册尝试过多，请稍后再试");
    case errCodeEmailExist: return QStringLiteral("该邮箱已注册");
    case errCodePhoneExist: return QStringLiteral("该手机号已注册");
    case errCodeDatabaseError: return QStringLiteral("服务器内部错误，请稍后再试");
    case errCodeTokenExpired: return QStringLiteral("登录状态已过期，请重新登录");
    case errCodeWeixinServer: return QStringLiteral("微信服务暂时不可用");
    case errCodeUnauthorized: return QStringLiteral("未授权访问，请重新登录");
    case errCodeInvalidWeixinData: return QStringLiteral("微信返回数据无效");
    case errCodeDataEmpty: return QStringLiteral("数据为空");
    case errCodeWeixinAlreadyBind: return QStringLiteral("微信账号已绑定其它用户");
    case errCodeInvalidDataType: return QStringLiteral("数据类型不支持");
    case errCodeInvalidPostData: return QStringLiteral("提交数据格式错误");
    case errCodeNeedPull: return QStringLiteral("需要先拉取最新数据，请稍后自动重试");
    case errCodeSendEmailFailed: return QStringLiteral("邮箱验证码发送失败，请稍后再试");
    case errCodeInvalidEmailCode: return QStringLiteral("邮箱验证码错误");
    case errCodeExpiredEmailCode: return QStringLiteral("邮箱验证码已过期");
    case errCodeTooFrequent: return QStringLiteral("操作过于频繁，请稍后再试");
    case errCodeInternal: return QStringLiteral("服务器内部错误，请稍后再试");
    case errCodeUnbindLastBinding: return QStringLiteral("不能解绑最后一个绑定方式");
    case errCodeNeedSetPassword: return QStringLiteral("请先设置密码后再进行此操作");
    case errCodeNetworkFailure: return QStringLiteral("网络连接失败，请检查网络后自动重试");
    case errCodeStaleRequest: return QStringLiteral("同步账号或设置已变更");
    case 405: return QStringLiteral("Outlook 拒绝修改该日程，请尝试重新同步后再编辑");
    default: break;
  }
  return QStringLiteral("未知错误 (") + QString::number(code) + u')';
}
