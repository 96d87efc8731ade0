#pragma once

#include <QString>

#include <optional>
#include <utility>

// A refused answer of the Google Calendar API.
struct GoogleCalendarApiException {
  int statusCode = 0;
  QString operation;              // "读取 Google 日程", …
  std::optional<QString> reason;  // Google's error reason

  [[nodiscard]] bool isRateLimited() const {
    return statusCode == 429 || (statusCode == 403 && (reason == QStringLiteral("rateLimitExceeded") ||
                                                       reason == QStringLiteral("userRateLimitExceeded")));
  }
  [[nodiscard]] bool needsReauthorization() const {
    return statusCode == 401 || (statusCode == 403 && reason == QStringLiteral("insufficientPermissions"));
  }
  [[nodiscard]] QString userMessage() const {
    if (isRateLimited()) return QStringLiteral("Google 日历请求过于频繁，请稍后重试 (%1)").arg(statusCode);
    if (needsReauthorization()) return QStringLiteral("Google 日历授权已失效或权限不足，请重新授权 (%1)").arg(statusCode);
    QString text = operation + QStringLiteral(" 失败 (") + QString::number(statusCode);
    if (reason) text += QStringLiteral(", ") + *reason;
    return text + QLatin1Char(')');
  }
  [[nodiscard]] QString toString() const { return userMessage(); }
};

// Whatever the Google side can fail with, as a value.
struct GoogleError {
  enum class Kind {
    state,    // a rule of the client refused the call; the message is for the user
    format,   // an answer or an event that cannot be read or written
    timeout,  // the two-minute bound of a request
    api,      // a refused status (`api`)
    network,  // no answer: socket, TLS, cut, the attempt's time-out
    signIn,   // the sign-in facility (`signInCode`)
  };
  enum class SignInCode { cancelled, interrupted, mismatch, other };

  Kind kind = Kind::state;
  QString message;
  std::optional<GoogleCalendarApiException> api;
  SignInCode signInCode = SignInCode::other;

  [[nodiscard]] static GoogleError state(QString m) { return {Kind::state, std::move(m), {}, {}}; }
  [[nodiscard]] static GoogleError format(QString m) { return {Kind::format, std::move(m), {}, {}}; }
  [[nodiscard]] static GoogleError timeout(QString m) { return {Kind::timeout, std::move(m), {}, {}}; }
  [[nodiscard]] static GoogleError network(QString m) { return {Kind::network, std::move(m), {}, {}}; }
  [[nodiscard]] static GoogleError refused(GoogleCalendarApiException e) {
    return {Kind::api, e.userMessage(), std::move(e), {}};
  }
  [[nodiscard]] static GoogleError signIn(SignInCode code, QString m) { return {Kind::signIn, std::move(m), {}, code}; }

  // The text a failed step keeps (the refused answer's user message).
  [[nodiscard]] QString toString() const { return api ? api->toString() : message; }
};

// A value or the error that stopped it.
template <class T>
struct GoogleResult {
  std::optional<T> value;
  std::optional<GoogleError> error;

  GoogleResult() = default;
  GoogleResult(T v) : value(std::move(v)) {}  // NOLINT: a value converts
  GoogleResult(GoogleError e) : error(std::move(e)) {}  // NOLINT: an error converts
  [[nodiscard]] bool ok() const { return !error.has_value(); }
};
