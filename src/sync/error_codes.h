#pragma once

#include <QString>

// The shared error-code table of the cloud services and the automation replies.
inline constexpr int errCodeInvalidParams = -1;
inline constexpr int errCodeDataEmpty = -17;
inline constexpr int errCodeInvalidPostData = -20;
inline constexpr int errCodeInternal = -27;

// The user-facing text of an error code.
[[nodiscard]] inline QString humanReadableError(int code) {
  switch (code) {
    case errCodeInvalidParams: return QStringLiteral("参数不正确");
    case errCodeDataEmpty: return QStringLiteral("数据为空");
    case errCodeInvalidPostData: return QStringLiteral("提交数据格式错误");
    case errCodeInternal: return QStringLiteral("服务器内部错误，请稍后再试");
    default: break;
  }
  return QStringLiteral("未知错误 (") + QString::number(code) + u')';
}
