#pragma once

#include "accounts/google/google_calendar_errors.h"
#include "accounts/google/google_sign_in.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class Engine;

// The one gateway of an engine between the Google Calendar client and the
// sign-in facility: connects an account interactively, hands the requests a
// fresh access token for an account's e-mail before every attempt, and turns
// any Google error into one sentence for the screens. Only one Google
// account is signed in at a time.
class GoogleCalendarAuth final {
 public:
  explicit GoogleCalendarAuth(Engine& engine);

  // Whether Google accounts are offered at all (the build's registration and origins).
  [[nodiscard]] bool configured() const;

  [[nodiscard]] QCoro::Task<GoogleResult<bool>> initialize();
  // The signed-in account's e-mail. With `expectedEmail` a silently restored
  // matching account is used, and another account is refused.
  [[nodiscard]] QCoro::Task<GoogleResult<QString>> connect(std::optional<QString> expectedEmail = std::nullopt);
  [[nodiscard]] QCoro::Task<GoogleResult<QString>> accessTokenFor(QString email);
  // Drops the cached token of the account; true while it can be renewed, so
  // a request answered 401 is sent once more.
  bool invalidateAccessToken(const QString& email);

  [[nodiscard]] bool isConnecting() const { return _connecting; }
  [[nodiscard]] std::optional<QString> account() const { return _account; }

  [[nodiscard]] static QString errorMessage(const GoogleError& error);

 private:
  [[nodiscard]] static GoogleError fromSignIn(const GoogleSignIn::Error& error);

  Engine& _engine;
  std::optional<QString> _account;  // lower-case e-mail
  bool _connecting = false;
};
