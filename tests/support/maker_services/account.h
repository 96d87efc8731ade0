#pragma once

#include "support/maker_services/maker_services.h"

#include <QMap>

#include <optional>

// The maker's account service ("/1.0/user/…"): password sign-in and sign-up by
// phone or e-mail, verification codes per target and purpose ("from"), the
// existence checks, the user record with its token refresh, the remote settings,
// the official-account follow check, bindings and passwords. Authenticated calls
// carry "Bearer <token>"; an unknown token answers 401. Replies put their payload
// beside "errcode" at the top level. The users, tokens and issued codes are
// readable under /_emu/state/account.
//
// The messenger's web sign-in ("/1.0/user/weixin/web/login", GET) and binding
// ("/1.0/user/weixin/web/bind", POST with the token) exchange one-time codes
// issued by issueWeixinCode, or by a scan of the QR page: "/connect/qrconnect"
// serves a page that polls "/connect/poll" and, after POST /_emu/account/weixin/scan
// {"weixin_id", "code"?, "state"?}, navigates to its redirect address with a new
// code and the state it received (or the scripted one).
//
// `stall` never answers; `delayMs` answers late; `refuse` answers a settings save
// with a service error; `scripted` answers the next requests with raw replies
// (a code as digit text, a body that is no JSON); the emulator's faults
// (/_emu/faults) cover statuses, codes, delays and cuts.
class AccountServiceEmulator final : public emu::ServiceFamily {
 public:
  struct User {
    qint64 id = 0;
    QString phone;
    QString email;
    QString passwordMd5;  // empty: no password set
    QString nickName;
    QString weixinId;
  };
  struct Raw {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
  };

  // User 7 ("13800138000", "lin@example.org", password "secret-7") holds `token`.
  explicit AccountServiceEmulator(MakerServices* shared = nullptr, QByteArray token = "tk-valid");

  [[nodiscard]] QList<EmuRequest> requests() const { return requestsUnder({QStringLiteral("/1.0/user")}); }
  [[nodiscard]] QList<EmuRequest> requestsTo(const QString& path) const;
  // The bodies of the settings saves, in order.
  [[nodiscard]] QList<Json> settingsBodies() const;

  // Adds a user with a password; returns it.
  User& addUser(qint64 id, const QString& phone, const QString& email, const QString& password,
                const QString& nickName = {});
  [[nodiscard]] const User* user(qint64 id) const;
  // The last code issued to a phone number or address for a purpose; empty when none.
  [[nodiscard]] QString issuedCode(const QString& target, const QString& from) const;
  // A token the service accepts for the user (issued at sign-in, sign-up or refresh).
  QByteArray issueToken(qint64 userId);
  [[nodiscard]] bool tokenValid(const QByteArray& presented) const {
    return (!presented.isEmpty() && presented == token) || _tokens.contains(presented);
  }
  // A token the service no longer accepts, in any family (an expired session).
  void revokeToken(const QByteArray& revoked) {
    _tokens.remove(revoked);
    if (token == revoked) token.clear();
  }

  QByteArray token;          // the token of user 7 from the start
  Json settings;             // the stored remote settings
  Json notificationTargets;  // what the service can reach
  bool subscribed = false;   // whether the user follows the official account
  bool stall = false;
  int delayMs = 0;
  std::optional<QString> refuse;  // the service's message for a refused save
  QList<Raw> scripted;            // the next replies, as they stand

  // Every refresh hands out a new token; the old one stays valid unless revoked.
  bool rotateOnRefresh = false;
  bool revokeRotatedToken = false;
  // The password reply carries a new token (the old one is then revoked).
  bool passwordReplyToken = false;
  int passwordReplyDelayMs = 0;

  // A one-time messenger code for the messenger account `weixinId`.
  QString issueWeixinCode(const QString& weixinId);
  // Replaces the sign-in reply's `created` (a string, a number…); none: true
  // exactly when the sign-in made the account.
  std::optional<Json> weixinCreated;
  // The scan the QR page hands out at its next poll.
  struct Scan {
    QString code;
    std::optional<QString> state;  // none: the state the page was opened with
  };
  std::optional<Scan> pendingScan;

  // The daily check-in ("/1.0/user/checkin…"): the days each user checked in
  // ("yyyy-MM-dd", kept sorted) and the make-up cards held. "Today" is
  // `checkinToday` when set, else the machine's date. A check-in that brings the
  // streak to a multiple of 30 gives a card; a make-up fills yesterday. The
  // leaderboard ranks every user with check-ins (and `leaderboardExtra`) by the
  // longest streak. Seeded over HTTP by POST /_emu/account/checkin {"user_id",
  // "dates"?, "cards"?, "today"?, "extra"?: [{"nick_name", "best_streak"}]}.
  struct Checkin {
    QStringList dates;
    int cards = 0;
  };
  QMap<qint64, Checkin> checkins;
  QString checkinToday;
  QList<QPair<QString, int>> leaderboardExtra;  // nick name, best streak
  [[nodiscard]] QString today() const;
  // The streak ending today (or yesterday while today is open) and the longest one.
  [[nodiscard]] static int currentStreak(const QStringList& dates, const QString& today);
  [[nodiscard]] static int bestStreak(const QStringList& dates);

 private:
  void answer(const EmuRequest& request, EmuReply& reply);
  void answerAuthorized(qint64 userId, const EmuRequest& request, const Json& body, EmuReply& reply);
  [[nodiscard]] Json userInfo(const User& user) const;
  [[nodiscard]] User* findBy(const QString& key, const QString& value);
  [[nodiscard]] bool codeMatches(const QString& target, const QString& from, const QString& code) const;
  [[nodiscard]] Json state() const;
  void resetState();
  void answerQrPage(const EmuRequest& request, EmuReply& reply);
  void answerWeixin(const QString& path, const EmuRequest& request, std::optional<qint64> signedIn, EmuReply& reply);
  void answerCheckin(User& user, const QString& path, const EmuRequest& request, EmuReply& reply);
  void answerUnbind(User& user, const QString& path, const Json& body, EmuReply& reply);

  QList<User> _users;
  QMap<QByteArray, qint64>& _tokens;                // token → user: the services' one store
  QMap<QString, QMap<QString, QString>> _codes;     // target → from → code
  QMap<QString, QString> _weixinCodes;              // messenger code → messenger account, until used
  int _serial = 0;
};
