#pragma once

#include "utils/json.h"

#include "user/api_result.h"
#include "user/remote_reminder_status.h"
#include "user/user_info.h"
#include "user/user_remote_settings.h"
#include "user/user_session_ports.h"
#include "engine/change_counter.h"
#include "lunar/date_info.h"
#include "time/date_time.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Engine;
class QWidget;

// The engine's session: who is signed in (a user of the account service with a
// token, or the local demo account), the account operations that need it, and
// the one client through which they reach the account service. The main
// window's session lives in the credential store (the token) and the
// preferences (the rest); the popup window's is a snapshot of the main one.
class UserManager final : public QObject {
  Q_OBJECT

 public:
  // Build settings of the account service; nothing secret lives in the code.
  struct Config {
    QString apiBaseUrl;    // origin of the account service; empty: no service
    QString demoPassword;  // the demo account's password; empty: no demo sign-in matches
    QString demoIdentifier = QStringLiteral("demo@oruvelia.invalid");  // the demo account's e-mail
    // The account service's origin and the build's demo account.
    [[nodiscard]] static Config fromBuild();
  };

  explicit UserManager(Engine& engine, Config config = Config::fromBuild());
  ~UserManager() override;

  // Whether the session last stored (before a sign-in under way) was the demo account's.
  [[nodiscard]] bool storedSessionIsDemo() const;

  std::optional<UserInfo> currentUser;
  std::optional<QString> token;
  bool isDemoSession = false;
  bool isSessionExpired = false;
  // The text of the last session problem, not yet shown by the main window.
  std::optional<QString> pendingAuthIssueMessage;

  // Whether the preferences still hold a token of an older version, not yet moved
  // into the credential store.
  [[nodiscard]] bool hasLegacyStoredToken() const;
  // A user record, a session that has not expired, and a token or the demo session.
  [[nodiscard]] bool isLoggedIn() const {
    return currentUser && !isSessionExpired && (isDemoSession || (token && !token->isEmpty()));
  }
  // A real (not demo) account with a token and a live session, and no sign-out running.
  [[nodiscard]] bool isCloudSyncEnabled() const {
    return !_loggingOut && !isDemoSession && currentUser && !isSessionExpired && token && !token->isEmpty();
  }
  [[nodiscard]] bool isLoggingOut() const { return _loggingOut; }
  // The message of the last failed sign-out; none after a completed one.
  [[nodiscard]] const std::optional<QString>& logoutError() const { return _logoutError; }
  // Whether the service may remind the user on its channels: true until it says otherwise.
  [[nodiscard]] bool canUseRemoteReminders() const { return !remoteReminderStatus || remoteReminderStatus->enabled; }
  std::optional<RemoteReminderStatus> remoteReminderStatus;

  // The user's settings on the account service and the channels it can reach;
  // none until the service told them.
  std::optional<UserRemoteSettings> userSettings;
  std::optional<UserNotificationTargets> notificationTargets;

  // Raised by one on every sign-in, sign-out, session change or profile update.
  ChangeCounter authStateVersion;
  void notifyAuthStateChanged() { authStateVersion.increment(); }
  // Raised when the session newly expires or its message changes; the main
  // window then shows consumePendingAuthIssueMessage() once.
  ChangeCounter authIssueVersion;
  [[nodiscard]] std::optional<QString> consumePendingAuthIssueMessage();
  // Grows whenever the birthday is set or cleared; observers read it again.
  ChangeCounter birthdayVersion;

  // Raised by every sign-in, sign-out, expiry and popup snapshot (not by a token
  // the service rotates): a reply for an older session is dropped.
  [[nodiscard]] quint64 sessionGeneration() const { return _sessionGeneration; }

  // ---- start-up and expiry

  // Restores the stored session (moving a token kept by older versions into the
  // credential store), then refreshes it from the service in the background.
  QCoro::Task<> init();
  // The service refused the session: drops the token (in memory at once, stored
  // soon after), keeps the user record for the screens, pauses cloud sync. A
  // blank message takes the standard one.
  void markSessionExpired(const std::optional<QString>& message = std::nullopt);
  void handleRemoteReminderStatus(const RemoteReminderStatus& status);

  // ---- sign-in, sign-up, codes (passwords leave as MD5 digests only)

  QCoro::Task<ApiResult> loginWithPhonePassword(const QString& phone, const QString& password);
  QCoro::Task<ApiResult> loginWithEmailPassword(const QString& email, const QString& password);
  QCoro::Task<ApiResult> signupPhone(const QString& code, const QString& password, const QString& phone);
  QCoro::Task<ApiResult> signupEmail(const QString& code, const QString& email, const QString& password);
  QCoro::Task<ApiResult> sendSmsCode(const QString& phone, const QString& from);
  QCoro::Task<ApiResult> sendEmailCode(const QString& email, const QString& from);
  // True when the number (address) already has an account, or the service could not say.
  QCoro::Task<bool> checkPhoneExists(const QString& phone);
  QCoro::Task<bool> checkEmailExists(const QString& email);
  // Installs a sign-in the WeChat dialog obtained; none when it was not installed.
  QCoro::Task<std::optional<UserInfo>> applyWeixinLogin(const QString& token, const Json& userInfo);
  // Whether `identifier` (any case, blanks around it) names the demo account of a
  // build that has one (a demo password).
  [[nodiscard]] bool isDemoIdentifier(const QString& identifier) const;
  // The local demo account: no service, the demo data set in place of the local data.
  QCoro::Task<ApiResult> loginWithDemoAccount(const QString& identifier, const QString& password);
  // Installs the token and record of a service's sign-in reply.
  QCoro::Task<ApiResult> _consumeLogin(const Json& reply);

  // ---- sign-out

  // Ends the session in its fixed order; false when one runs already or a step
  // failed (then logoutError() says what). `discardPendingChanges` (account
  // deletion) keeps nothing and saves no note editor.
  QCoro::Task<bool> logout(bool discardPendingChanges = false);

  // ---- profile and settings

  // Refreshes the record, channels and settings; the reply may rotate the token.
  // With `expectedGeneration`, a reply for a changed session is dropped.
  QCoro::Task<ApiResult> fetchUserInfo(std::optional<quint64> expectedGeneration = std::nullopt, bool silent = false,
                                       bool suppressNotify = false);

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
  QCoro::Task<ApiResult> updateUserSettingsTask(const SettingsUpdate& update);
  // Asks whether the user follows the official account; refreshes the notification
  // targets from the answer. False without a token and on any failure.
  void checkWeixinMpSubscribe(std::function<void(bool followed)> done);

  // ---- bindings, password, birthday

  QCoro::Task<ApiResult> bindPhone(const QString& code, const std::optional<QString>& password, const QString& phone);
  QCoro::Task<ApiResult> bindEmail(const QString& code, const QString& email, const std::optional<QString>& password);
  // Changes the password; with both equal it only tells whether the password is right.
  // Demo account: no request, success exactly when both equal the demo password.
  // A new token in the reply becomes the session's.
  void updatePasswordByOld(const QString& newPassword, const QString& oldPassword,
                           std::function<void(const ApiResult&)> done);
  QCoro::Task<ApiResult> updatePasswordByOldTask(const QString& newPassword, const QString& oldPassword);
  QCoro::Task<ApiResult> resetPasswordByPhone(const QString& code, const QString& password, const QString& phone);
  QCoro::Task<ApiResult> resetPasswordByEmail(const QString& code, const QString& email, const QString& password);
  // Removing a login method, each with the code sent to it (the messenger needs
  // none). The method is gone once the service said so: a refresh of the record
  // that fails afterwards is only logged, and the answer is success.
  QCoro::Task<ApiResult> unbindPhone(const QString& code);
  QCoro::Task<ApiResult> unbindEmail(const QString& code);
  QCoro::Task<ApiResult> unbindWeixin();
  // The nick name on the service; the record here takes it on success (it is not
  // stored or announced: the next refresh brings it everywhere).
  QCoro::Task<ApiResult> updateNickName(const QString& nickName);
  // Deletes the account on the service (the password travels as its MD5), then
  // signs out dropping the unsent changes. Success only when that sign-out
  // completed; when it failed the session is marked expired (the token dropped)
  // and the answer carries the sign-out's error.
  QCoro::Task<ApiResult> deleteAccount(const QString& password);

  // A token the service handed over (after a password change): the session's from now on.
  void setToken(const QString& newToken);

  // The birthday: the remote settings' first, else "user_birthday_iso"; none when unset.
  [[nodiscard]] std::optional<DateTime> getBirthday() const;
  // The remote settings' birthday alone; no storage is read.
  [[nodiscard]] std::optional<DateTime> cachedBirthday() const;
  // The birthday as it was picked (a lunar one with its lunar numbers).
  [[nodiscard]] std::optional<DateInfo> getBirthdayDateInfo() const;
  // Stores the birthday ("user_birthday_iso" when it converts to a solar date,
  // the picked form as "user_birthday_info"), or removes both, and tells the
  // service when signed in; then raises `birthdayVersion`. `done(ok)` once stored.
  void setBirthday(const std::optional<DateInfo>& info, std::function<void(bool ok)> done = {});
  QCoro::Task<bool> setBirthdayTask(const std::optional<DateInfo>& info);
  // A picked date as a solar local midnight (a lunar one converted); none when it does not convert.
  [[nodiscard]] static std::optional<DateTime> _dateInfoToSolar(const DateInfo& info);
  static constexpr const char* kBirthdayIsoKey = "user_birthday_iso";
  static constexpr const char* kBirthdayInfoKey = "user_birthday_info";

  // ---- screens

  // The sign-in panel; `closed` runs when it has gone. Empty until accounts are installed.
  using SignInPanel = std::function<void(QWidget* context, std::function<void()> closed)>;
  // Where `ensureLogin` finds the panel and shows its message: set by the wiring.
  std::function<SignInPanel()> signInPanel;
  std::function<void(QWidget* context, const QString& message)> showSignInMessage;
  [[nodiscard]] bool canSignIn() const { return signInPanel && signInPanel(); }
  // True at once when signed in; otherwise the pending session message (left
  // pending for the main window), the sign-in panel, then whether the user is
  // signed in. Without a panel the answer is false.
  void ensureLogin(QWidget* context, std::function<void(bool signedIn)> done);

  // The session as the popup window needs it: whether there is a token (never
  // the token itself), the demo and expiry flags, the user and the settings.
  [[nodiscard]] Json exportPopupSnapshot() const;
  // Takes such a map without storing anything; a session with a token gets the
  // placeholder "__popup__", which never reaches the service.
  void applyPopupSnapshot(const Json& snapshot);

  // ---- the service client

  [[nodiscard]] const Config& config() const { return _config; }
  // Replaces the account settings (a test's local service, a changed setting).
  void setConfig(Config config) { _config = std::move(config); }
  // The lower-case hexadecimal MD5 of the UTF-8 text: how passwords travel to the service.
  [[nodiscard]] static QString md5Hex(const QString& text);
  // The address of a service path: under the base's "/1.0", with or without a leading "/".
  [[nodiscard]] QString apiUrl(const QString& path) const;
  static constexpr int requestTimeoutMs = 15000;
  static constexpr qint64 maxReplyBytes = 1 << 20;
  // The service's nick name, decoded when it came base64-encoded UTF-8.
  [[nodiscard]] static QString _tryDecodeBase64(const QString& nickName);
  // Where the token is kept in the credential store.
  static inline const QString tokenKey = QStringLiteral("session_token");

  using Query = QList<std::pair<QString, QString>>;
  QCoro::Task<ApiResult> _get(const QString& path, const Query& query = {}, bool auth = false);
  QCoro::Task<ApiResult> _post(const QString& path, const Json& body = nullptr, bool auth = false);

 Q_SIGNALS:
  // The service's settings arrived (or the demo account's changed); the settings
  // store mirrors the reminder channels from them before the caller hears back.
  void remoteSettingsArrived(const UserRemoteSettings& settings);
  void loggingOutChanged(bool loggingOut);
  void logoutErrorChanged();
  void remoteReminderStatusChanged();

 private:
  QCoro::Task<ApiResult> _exchange(const QByteArray& method, const QString& path, const Query& query, const Json& body,
                                   bool auth);
  [[nodiscard]] ApiResult _parseResponse(int status, const std::optional<Json>& json, const QString& error) const;
  [[nodiscard]] static bool _isAuthFailureCode(int code);
  QCoro::Task<> _refreshUserInfoAfterStartup(quint64 generation);
  QCoro::Task<> _runAuthInvalidationPause();
  // Posts a sign-in or sign-up body (with the client context) and installs its reply.
  QCoro::Task<ApiResult> _signIn(const QString& path, const Json& fields);
  QCoro::Task<ApiResult> _passwordLogin(const QString& path, const char* key, const QString& account,
                                        const QString& password);
  QCoro::Task<ApiResult> _sendCode(const QString& path, const char* key, const QString& target, const QString& from,
                                   int action);
  QCoro::Task<bool> _checkExists(const QString& path, const char* key, const QString& value);
  QCoro::Task<ApiResult> _bind(const QString& path, const char* key, const QString& value, const QString& code,
                               const std::optional<QString>& password);
  QCoro::Task<ApiResult> _unbind(const QString& path, const Json& body, const char* what);
  QCoro::Task<std::optional<qint64>> _retainedAccount();
  // Whether a sign-in or sign-up with these fields may be the kept account's:
  // false for a sign-up, and for a name other than the kept account's own.
  [[nodiscard]] bool _mayBeRetainedAccount(qint64 retained, const QString& path, const Json& fields) const;
  // The kept account's name as its record holds it; empty when unknown.
  [[nodiscard]] QString _retainedAccountName(qint64 retained) const;
  // Stores the kept account's sign-in names (none: forgets them).
  void _rememberRetainedSignIn(const std::optional<UserInfo>& user);
  // Runs a port's step and waits for its answer; an empty port answers success at once.
  QCoro::Task<SessionStepAnswer> _step(const std::function<void(SessionStepDone)>& call);
  // Empty when stored; else why the credential store refused.
  QCoro::Task<QString> _persistToken(const std::optional<QString>& value);
    QCoro::Task<bool> _persistUserInfo(const std::optional<UserInfo>& user);
  QCoro::Task<QString> _clearPersistedSessionState();
  QCoro::Task<bool> _persistDemoSession(bool demo);
  // The token, the user record and the demo flag, each stored before the next;
  // false when this object went meanwhile.
  QCoro::Task<bool> _persistSession(const std::optional<QString>& token, bool demo);
  void _applySignedOutState();
  void _clearAuthIssueState();
  void _clearRemoteReminderStatus();
  void _refreshGlobalViews();
  void _setLoggingOut(bool value);
  void _setLogoutError(std::optional<QString> value);
  void _applyRemoteSettings();
  [[nodiscard]] UserInfo _demoUser() const;
  [[nodiscard]] Json _clientContext() const;
  [[nodiscard]] UserSessionPorts& _ports() const;
  void answerLater(std::function<void(const ApiResult&)> done, ApiResult result);
  // A flow's result handed to a callback on a later turn.
  void answerWhenDone(QCoro::Task<ApiResult>&& task, std::function<void(const ApiResult&)> done);

  Engine& _engine;
  Config _config;
  quint64 _sessionGeneration = 0;
  bool _loggingOut = false;
  std::optional<QString> _logoutError;
  bool _authInvalidationPauseRunning = false;
  bool _remoteStatusRefreshRunning = false;
  std::optional<qint64> _lastRemoteStatusRefreshAtMs;
};
