#pragma once

#include "utils/json.h"

#include "user/api_result.h"
#include "user/user_info.h"
#include "user/user_remote_settings.h"
#include "engine/change_counter.h"
#include "lunar/date_info.h"
#include "utils/date_time.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class QWidget;
namespace net {
struct HttpResponse;
}

// The engine's session: who is signed in (a user of the account service with a
// token, or the local demo account) and the account operations that need it.
class UserManager final : public QObject {
  Q_OBJECT

 public:
  // Build settings of the account service; nothing secret lives in the code.
  struct Config {
    QString apiBaseUrl;    // origin of the account service; empty: no service
    QString demoPassword;  // the demo account's password; empty: no demo sign-in matches
    // The account service's origin and the build's demo password.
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
  // A real (not demo) account with a token and a live session, and no sign-out running.
  [[nodiscard]] bool isCloudSyncEnabled() const {
    return !isDemoSession && currentUser && !isSessionExpired && token && !token->isEmpty() && !isLoggingOut;
  }
  bool isLoggingOut = false;
  // The service's text of the refusal that ended the session, shown once at the next sign-in.
  std::optional<QString> pendingSessionExpiredMessage;

  // The user's settings on the account service and the channels it can reach;
  // none until the service told them.
  std::optional<UserRemoteSettings> userSettings;
  std::optional<UserNotificationTargets> notificationTargets;

  // The fields of the user's remote settings a save changes; absent ones stay.
  struct SettingsUpdate {
    std::optional<bool> appNotify;
    std::optional<bool> emailNotify;
    std::optional<bool> weixinNotify;
    std::optional<QString> birthday;
    std::optional<bool> birthdayIsLunar;
    std::optional<qint64> weixinCreateEventCategoryRemoteId;
    std::optional<qint64> weixinCreateTodoListRemoteId;
    std::optional<QString> weixinCreateTodoListName;
    std::optional<int> weixinCreateTodoPriority;
    // The body the service takes: only the given keys, flags as 0 or 1.
    [[nodiscard]] Json toJson() const;
  };
  // Saves the given fields; on success the service's settings replace the copy here
  // and the three notification flags reach the settings store. Demo session: applied
  // here alone. `done` always runs on a later turn of the event loop.
  void updateUserSettings(const SettingsUpdate& update, std::function<void(const ApiResult&)> done);
  // Asks whether the user follows the official account; refreshes the notification
  // targets from the answer. False without a token and on any failure.
  void checkWeixinMpSubscribe(std::function<void(bool followed)> done);

  // The sign-in panel; `closed` runs when it has gone. Empty until accounts are installed.
  using SignInPanel = std::function<void(QWidget* context, std::function<void()> closed)>;
  // Where `ensureLogin` finds the panel and shows its message: set by the wiring.
  std::function<SignInPanel()> signInPanel;
  std::function<void(QWidget* context, const QString& message)> showSignInMessage;
  [[nodiscard]] bool canSignIn() const { return signInPanel && signInPanel(); }
  // True at once when signed in; otherwise the pending session message (or the
  // standard one after an expiry), the sign-in panel, then whether the user is
  // signed in. Without a panel the answer is false.
  void ensureLogin(QWidget* context, std::function<void(bool signedIn)> done);

  // Raised by one on every sign-in, sign-out, session change or profile update.
  ChangeCounter authStateCounter;
  void notifyAuthStateChanged() { authStateCounter.increment(); }

  // The session as the popup window needs it: whether there is a token (never
  // the token itself), the demo and expiry flags and the current user.
  [[nodiscard]] Json exportPopupSnapshot() const;
  // Takes such a map without storing anything; a session with a token gets the
  // placeholder "__popup__" in its place.
  void applyPopupSnapshot(const Json& snapshot);

  // The user's birthday as a local midnight: "user_birthday_iso"; none when unset or unreadable.
  [[nodiscard]] std::optional<DateTime> getBirthday() const;
  // The signed-in user's birthday; none when nobody is signed in.
  [[nodiscard]] std::optional<DateTime> cachedBirthday() const {
    return isLoggedIn() ? getBirthday() : std::nullopt;
  }
  // Stores the birthday ("user_birthday_iso" when it converts to a solar date,
  // the picked form as "user_birthday_info"), or removes both; then raises
  // `birthdayRevision`. `done(ok)` once stored.
  void setBirthday(const std::optional<DateInfo>& info, std::function<void(bool ok)> done = {});
  // A picked date as a solar local midnight (a lunar one converted); none when it does not convert.
  [[nodiscard]] static std::optional<DateTime> _dateInfoToSolar(const DateInfo& info);
  // Grows whenever the birthday is set or cleared; observers read it again.
  ChangeCounter birthdayRevision;
  static constexpr const char* kBirthdayIsoKey = "user_birthday_iso";
  static constexpr const char* kBirthdayInfoKey = "user_birthday_info";

  [[nodiscard]] const Config& config() const { return _config; }
  // Replaces the account settings (a test's local service, a changed setting).
  void setConfig(Config config) { _config = std::move(config); }

  // Changes the password; with both equal it only tells whether the password is right.
  // Demo account: no request, success exactly when both equal the demo password.
  void updatePasswordByOld(const QString& newPassword, const QString& oldPassword,
                           std::function<void(const ApiResult&)> done);

  // The lower-case hexadecimal MD5 of the UTF-8 text: how passwords travel to the service.
  [[nodiscard]] static QString md5Hex(const QString& text);

  // The address of a service path: under the base's "/1.0", with or without a leading "/".
  [[nodiscard]] QString apiUrl(const QString& path) const;
  static constexpr int requestTimeoutMs = 15000;

 Q_SIGNALS:
  // The service's settings arrived (or the demo account's changed); the settings
  // store mirrors the reminder channels from them before the caller hears back.
  void remoteSettingsArrived(const UserRemoteSettings& settings);

 private:
  // Posts `body` to `path` with the session's token. A 401 ends the session; a reply
  // for a session that has changed since is refused.
  void postAuthorized(const QString& path, const Json& body, std::function<void(const ApiResult&)> done);
  // A POST of JSON with the session's token to the account service; `done` runs on a later turn unless this goes.
  void postJson(const QString& path, const Json& body, std::function<void(net::HttpResponse)> done);
  void answerLater(std::function<void(const ApiResult&)> done, ApiResult result);

  Engine& _engine;
  Config _config;
};
