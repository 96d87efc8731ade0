#pragma once

#include "utils/json.h"

#include "user/api_result.h"
#include "user/user_info.h"
#include "engine/change_counter.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class QNetworkAccessManager;

// The engine's session: who is signed in (a user of the account service with a
// token, or the local demo account) and the account operations that need it.
class UserManager final : public QObject {
  Q_OBJECT

 public:
  // Build settings of the account service; nothing secret lives in the code.
  struct Config {
    QString apiBaseUrl;    // origin of the account service; empty: no service
    QString demoPassword;  // the demo account's password; empty: no demo sign-in matches
    [[nodiscard]] static Config fromBuild();
  };

  explicit UserManager(Engine& engine, Config config = Config::fromBuild());
  ~UserManager() override;

  std::optional<UserInfo> currentUser;
  std::optional<QString> token;
  bool isDemoSession = false;
  bool isSessionExpired = false;

  // A user record, a session that has not expired, and a token or the demo session.
  [[nodiscard]] bool isLoggedIn() const {
    return currentUser && !isSessionExpired && (isDemoSession || (token && !token->isEmpty()));
  }
  // Raised by one on every sign-in, sign-out, session change or profile update.
  ChangeCounter authStateCounter;
  void notifyAuthStateChanged() { authStateCounter.increment(); }

  // The session as the popup window needs it: whether there is a token (never
  // the token itself), the demo and expiry flags and the current user.
  [[nodiscard]] Json exportPopupSnapshot() const;
  // Takes such a map without storing anything; a session with a token gets the
  // placeholder "__popup__" in its place.
  void applyPopupSnapshot(const Json& snapshot);

  [[nodiscard]] const Config& config() const { return _config; }
  // Replaces the account settings (a test's local service, a changed setting).
  void setConfig(Config config) { _config = std::move(config); }

  // Changes the password; with both equal it only tells whether the password is right.
  // Demo account: no request, success exactly when both equal the demo password.
  void updatePasswordByOld(const QString& newPassword, const QString& oldPassword,
                           std::function<void(const ApiResult&)> done);

  // The lower-case hexadecimal MD5 of the UTF-8 text: how passwords travel to the service.
  [[nodiscard]] static QString md5Hex(const QString& text);

 private:
  Config _config;
  QNetworkAccessManager* _network;
};
