#pragma once

#include "user/api_result.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class Engine;

// The signed-in user's check-in as the service tells it.
struct CheckinStatus {
  bool checkedToday = false;
  int currentStreak = 0;  // ending today, or yesterday while today is not done
  int bestStreak = 0;
  int makeupCards = 0;
  QStringList recentDates;  // "yyyy-MM-dd" texts of the days with a check-in

  // The reply's "data"; none (with `error`) when a key holds a value of another type.
  [[nodiscard]] static std::optional<CheckinStatus> fromJson(const Json& data, QString* error);
  bool operator==(const CheckinStatus&) const = default;
};

struct CheckinResult {
  int currentStreak = 0;
  [[nodiscard]] static std::optional<CheckinResult> fromJson(const Json& data, QString* error);
  bool operator==(const CheckinResult&) const = default;
};

struct LeaderboardEntry {
  QString nickName;  // may be empty
  int bestStreak = 0;
  int rank = 0;
  bool operator==(const LeaderboardEntry&) const = default;
};

struct LeaderboardData {
  QList<LeaderboardEntry> topUsers;  // in the service's order
  int position = 0;                  // below 1: not ranked
  int bestStreak = 0;
  double percentile = 0;
  int totalUsers = 0;
  [[nodiscard]] static std::optional<LeaderboardData> fromJson(const Json& data, QString* error);
  bool operator==(const LeaderboardData&) const = default;
};

// An answer of the check-in service: the outcome and, on success, its value.
template <class T>
struct CheckinReply {
  ApiResult result;
  std::optional<T> data;
};

// The daily check-in of the engine's session: the status, checking in, spending a
// make-up card on yesterday and the streak leaderboard, from the account service
// (10 s for each exchange, the session's token) or, for the demo account, from a
// simulation kept in the preferences. A 401 fails with "请先登录" and leaves the
// session alone. Only a successful status load changes `status`.
class CheckinManager final : public QObject {
  Q_OBJECT

 public:
  explicit CheckinManager(Engine& engine);

  [[nodiscard]] const std::optional<CheckinStatus>& status() const { return _status; }

  // Loads the status once the session is known to be good (nothing when signed out).
  void init();
  // Empties the status (a sign-out, a rejected session).
  void clear();

  QCoro::Task<CheckinReply<CheckinStatus>> fetchStatus();
  QCoro::Task<CheckinReply<CheckinResult>> checkin();
  QCoro::Task<ApiResult> useMakeupCard();
  QCoro::Task<CheckinReply<LeaderboardData>> fetchLeaderboard();

  static constexpr int requestTimeoutMs = 10000;
  static constexpr const char* kLastDateKey = "checkin_last_date";
  static constexpr const char* kDemoDatesKey = "checkin_demo_dates";
  static constexpr const char* kDemoCardsKey = "checkin_demo_makeup_cards";

  // A local date as the service writes it: "2026-03-05".
  [[nodiscard]] static QString dateText(const DateTime& day);
  // Today's and yesterday's texts by the engine's clock; yesterday is the
  // calendar day before (not 24 hours back, which misses on a clock change).
  [[nodiscard]] QString todayText() const;
  [[nodiscard]] QString yesterdayText() const;
  // The demo's streak over sorted date texts: back from today (or from yesterday
  // while today is not in the list), one calendar day at a time.
  [[nodiscard]] static int calcConsecutive(const QStringList& sortedDates, const DateTime& today);

 Q_SIGNALS:
  void statusChanged();

 private:
  struct Exchange;
  QCoro::Task<Exchange> _request(const QByteArray& method, const QString& path);
  void _setStatus(std::optional<CheckinStatus> status);
  [[nodiscard]] bool _isDemo() const;
  [[nodiscard]] DateTime _today() const;
  [[nodiscard]] QStringList _getDemoDates() const;
  QCoro::Task<> _saveDemoDates(QStringList dates);
  CheckinReply<CheckinStatus> _loadDemoStatus();
  QCoro::Task<CheckinReply<CheckinResult>> _demoCheckin();
  QCoro::Task<ApiResult> _demoMakeup();

  Engine& _engine;
  std::optional<CheckinStatus> _status;
};
