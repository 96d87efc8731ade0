#include "user/checkin/checkin_manager.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "net/http_client.h"
#include "engine/preferences_store.h"
#include "user/user_manager.h"
#include "utils/log.h"

#include <QDate>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

QString checkinText(const char* text) { return QString::fromUtf8(text); }

// Reads the reply's fields strictly: a key that is absent or null takes its
// default, a present value of another type fails the whole reply.
class CheckinFields {
 public:
  CheckinFields(const Json& object, QString* error) : _object(object), _error(error) {}

  [[nodiscard]] bool ok() const { return _failed.isEmpty(); }
  [[nodiscard]] const Json* present(const char* key) const {
    if (!_object.is_object()) return nullptr;
    const auto it = _object.find(key);
    return it == _object.end() || it->is_null() ? nullptr : &*it;
  }
  int integer(const char* key, int fallback = 0) {
    const Json* v = present(key);
    if (!v) return fallback;
    if (!v->is_number_integer()) return fail(key), fallback;
    return int(std::clamp<qint64>(v->get<qint64>(), INT_MIN, INT_MAX));
  }
  std::optional<int> optionalInteger(const char* key) {
    if (!present(key)) return std::nullopt;
    return integer(key);
  }
  double number(const char* key) {
    const Json* v = present(key);
    if (!v) return 0;
    if (!v->is_number()) return fail(key), 0;
    return v->get<double>();
  }
  bool flag(const char* key) {
    const Json* v = present(key);
    if (!v) return false;
    if (!v->is_boolean()) return fail(key), false;
    return v->get<bool>();
  }
  QString text(const char* key) {
    const Json* v = present(key);
    if (!v) return {};
    if (!v->is_string()) return fail(key), QString();
    return json::toQ(v->get<std::string>());
  }
  const Json* list(const char* key) {
    const Json* v = present(key);
    if (v && !v->is_array()) return fail(key), nullptr;
    return v;
  }
  const Json* object(const char* key) {
    const Json* v = present(key);
    if (v && !v->is_object()) return fail(key), nullptr;
    return v;
  }
  void fail(const char* key) {
    if (_failed.isEmpty()) _failed = QString::fromLatin1(key);
    if (_error && _error->isEmpty()) *_error = checkinText("字段类型错误: ") + QString::fromLatin1(key);
  }

 private:
  const Json& _object;
  QString* _error;
  QString _failed;
};

// A value of the list as text: a string as it is, anything else as its JSON.
QString checkinElementText(const Json& value) {
  return value.is_string() ? json::toQ(value.get<std::string>()) : json::toQ(value.dump());
}

int checkinStreakField(CheckinFields& f) {
  return f.present("current_streak") ? f.integer("current_streak") : f.integer("consecutive_days");
}

// How a reply read: its "data" on errcode 0, else the failure to answer.
struct CheckinEnvelope {
  std::optional<Json> data;
  ApiResult failure;
  bool notJson = false;  // the body was no JSON text at all
};

CheckinEnvelope checkinReadEnvelope(const QByteArray& body) {
  CheckinEnvelope out;
  QString parseError;
  const std::optional<Json> parsed = json::parse(body, &parseError);
  if (!parsed) {
    out.notJson = true;
    out.failure = ApiResult::failure(parseError.isEmpty() ? checkinText("返回内容不是 JSON") : parseError);
    return out;
  }
  if (!parsed->is_object()) {
    out.failure = ApiResult::failure(checkinText("返回内容不是对象"));
    return out;
  }
  QString error;
  CheckinFields f(*parsed, &error);
  const int code = f.integer("errcode");
  const Json* data = f.object("data");
  if (!f.ok()) {
    out.failure = ApiResult::failure(error);
    return out;
  }
  if (code != 0) {
    const Json* message = f.present("errmsg");
    out.failure = ApiResult{false, code, message ? std::optional(checkinElementText(*message)) : std::nullopt, nullptr};
    return out;
  }
  out.data = data ? *data : Json::object();
  return out;
}

}  // namespace

// ---- the values -----------------------------------------------------------------

std::optional<CheckinStatus> CheckinStatus::fromJson(const Json& data, QString* error) {
  CheckinFields f(data, error);
  CheckinStatus s;
  s.checkedToday = f.flag("checked_today");
  s.currentStreak = checkinStreakField(f);
  s.bestStreak = f.integer("best_streak");
  s.makeupCards = f.integer("makeup_cards");
  if (const Json* dates = f.list("recent_dates"))
    for (const Json& d : *dates) s.recentDates << checkinElementText(d);
  (void)f.list("makeup_dates");
  (void)f.integer("total_days");
  if (const Json* rank = f.object("rank")) {
    CheckinFields r(*rank, error);
    (void)r.integer("position");
    (void)r.number("percentile");
    (void)r.integer("total_users");
    if (!r.ok()) return std::nullopt;
  }
  if (!f.ok()) return std::nullopt;
  return s;
}

std::optional<CheckinResult> CheckinResult::fromJson(const Json& data, QString* error) {
  CheckinFields f(data, error);
  CheckinResult r;
  r.currentStreak = checkinStreakField(f);
  (void)f.flag("checked_in");
  for (const char* key : {"best_streak", "total_days", "makeup_cards"}) (void)f.optionalInteger(key);
  if (!f.ok()) return std::nullopt;
  return r;
}

std::optional<LeaderboardData> LeaderboardData::fromJson(const Json& data, QString* error) {
  CheckinFields f(data, error);
  LeaderboardData out;
  if (const Json* users = f.list("top_users")) {
    out.topUsers.reserve(qsizetype(users->size()));
    for (const Json& u : *users) {
      if (!u.is_object()) {
        f.fail("top_users");
        break;
      }
      CheckinFields e(u, error);
      (void)e.integer("user_id");
      LeaderboardEntry entry{e.text("nick_name"), e.integer("best_streak"), e.integer("rank")};
      if (!e.ok()) return std::nullopt;
      out.topUsers << entry;
    }
  }
  if (const Json* mine = f.object("my_rank")) {
    CheckinFields m(*mine, error);
    out.position = m.integer("position");
    out.bestStreak = m.integer("best_streak");
    out.percentile = m.number("percentile");
    out.totalUsers = m.integer("total_users");
    if (!m.ok()) return std::nullopt;
  }
  if (!f.ok()) return std::nullopt;
  return out;
}

// ---- the manager ----------------------------------------------------------------

struct CheckinManager::Exchange {
  int status = 0;   // 0: no HTTP answer
  QString failure;  // then why
  QByteArray body;
  QByteArray contentType;
};

CheckinManager::CheckinManager(Engine& engine) : _engine(engine) {}

bool CheckinManager::_isDemo() const { return _engine.get<UserManager>().isDemoSession; }

DateTime CheckinManager::_today() const { return DateTime::now(_engine.clock()).startOfDay(); }

QString CheckinManager::dateText(const DateTime& day) {
  return QStringLiteral("%1-%2-%3")
      .arg(day.year())
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString CheckinManager::todayText() const { return dateText(_today()); }

QString CheckinManager::yesterdayText() const { return dateText(_today().addDays(-1)); }

int CheckinManager::calcConsecutive(const QStringList& dates, const DateTime& today) {
  if (dates.isEmpty()) return 0;
  // The day walks back one at a time with its text rewritten in place:
  // formatting every day anew was most of the cost of a streak of years.
  QDate cursor(today.year(), today.month(), today.day());
  QString cursorText = dateText(today);
  const auto stepBack = [&] {
    cursor = cursor.addDays(-1);
    int y = 0, m = 0, d = 0;
    cursor.getDate(&y, &m, &d);
    if (y < 1000 || y > 9999 || cursorText.size() != 10) {
      cursorText = dateText(DateTime::local(y, m, d));
      return;
    }
    QChar* out = cursorText.data();
    const auto put = [](QChar* at, int value, int width) {
      for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = QChar(u'0' + value % 10);
    };
    put(out, y, 4);
    put(out + 5, m, 2);
    put(out + 8, d, 2);
  };
  if (!dates.contains(cursorText)) stepBack();
  int count = 0;
  for (qsizetype i = dates.size() - 1; i >= 0; --i) {
    const QString& d = dates.at(i);
    if (d == cursorText) {
      ++count;
      stepBack();
    } else if (d < cursorText) {
      break;
    }  // a later date or a repeat: skipped
  }
  return count;
}

void CheckinManager::_setStatus(std::optional<CheckinStatus> status) {
  _status = std::move(status);
  Q_EMIT statusChanged();
}

void CheckinManager::init() {
  if (!_engine.get<UserManager>().isLoggedIn()) return;
  if (_isDemo()) {
    _loadDemoStatus();
    return;
  }
  fetchStatus();  // the result is dropped: the status tells the screens
}

void CheckinManager::clear() { _setStatus(std::nullopt); }

QCoro::Task<CheckinManager::Exchange> CheckinManager::_request(const QByteArray& method, const QString& path_) {
  const QString path = path_;
  auto& users = _engine.get<UserManager>();
  Exchange out;
  if (users.config().apiBaseUrl.isEmpty()) {
    out.failure = checkinText("未配置账号服务");
    co_return out;
  }
  if (!_engine.isMain()) {
    out.failure = checkinText("账号服务只在主窗口中使用");
    co_return out;
  }
  net::HttpRequest request;
  request.method = method;
  request.url = QUrl(users.apiUrl(path));
  request.setHeader("Content-Type", "application/json");
  if (users.token && !users.token->isEmpty()) request.setHeader("Authorization", "Bearer " + users.token->toUtf8());
  request.deadlineMs = requestTimeoutMs;
  request.maxBodyBytes = UserManager::maxReplyBytes;
  const quint64 generation = users.sessionGeneration();
  QPointer<CheckinManager> self(this);
  QCoro::Task<net::HttpResponse> fetch = _engine.get<net::HttpClient>().fetch(request, this);
  const net::HttpResponse response = co_await fetch;
  // A sign-in, sign-out or expiry meanwhile: the answer belongs to a session that has gone, and
  // must not show its streak, cards and dates to the next user.
  if (!self || _engine.get<UserManager>().sessionGeneration() != generation) {
    out.failure = checkinText("登录状态已变化，忽略旧响应");
    co_return out;
  }
  if (response.failure != net::Failure::none && response.failure != net::Failure::httpStatus) {
    out.failure = response.failure == net::Failure::timeout ? checkinText("请求超时，请稍后重试")
                  : response.failure == net::Failure::cancelled
                      ? checkinText("请求已取消")
                      : checkinText("网络连接失败，请稍后重试");
    co_return out;
  }
  out.status = response.status;
  out.body = response.body;
  out.contentType = response.header("content-type");
  co_return out;
}

QCoro::Task<CheckinReply<CheckinStatus>> CheckinManager::fetchStatus() {
  if (_isDemo()) co_return _loadDemoStatus();
  QPointer<CheckinManager> self(this);
  QCoro::Task<Exchange> request = _request("GET", QStringLiteral("user/checkin/status"));
  const Exchange reply = co_await request;
  if (!self) co_return {ApiResult::failure(checkinText("请求已取消")), std::nullopt};
  if (reply.status == 0) co_return {ApiResult::failure(reply.failure), std::nullopt};
  if (reply.status == 401) co_return {ApiResult::failure(checkinText("请先登录")), std::nullopt};
  const CheckinEnvelope envelope = checkinReadEnvelope(reply.body);
  if (!envelope.data) co_return {envelope.failure, std::nullopt};
  QString error;
  std::optional<CheckinStatus> status = CheckinStatus::fromJson(*envelope.data, &error);
  if (!status) co_return {ApiResult::failure(error), std::nullopt};
  _setStatus(status);
  co_return {ApiResult::ok(), status};
}

QCoro::Task<CheckinReply<CheckinResult>> CheckinManager::checkin() {
  if (_isDemo()) {
    QCoro::Task<CheckinReply<CheckinResult>> demo = _demoCheckin();
    co_return co_await demo;
  }
  QPointer<CheckinManager> self(this);
  QCoro::Task<Exchange> request = _request("POST", QStringLiteral("user/checkin"));
  const Exchange reply = co_await request;
  if (!self) co_return {ApiResult::failure(checkinText("请求已取消")), std::nullopt};
  if (reply.status == 0) co_return {ApiResult::failure(reply.failure), std::nullopt};
  if (reply.status == 401) co_return {ApiResult::failure(checkinText("请先登录")), std::nullopt};
  const CheckinEnvelope envelope = checkinReadEnvelope(reply.body);
  if (!envelope.data) co_return {envelope.failure, std::nullopt};
  QString error;
  const std::optional<CheckinResult> result = CheckinResult::fromJson(*envelope.data, &error);
  if (!result) co_return {ApiResult::failure(error), std::nullopt};
  _engine.preferences().setString(QString::fromLatin1(kLastDateKey), todayText());
  QCoro::Task<CheckinReply<CheckinStatus>> refresh = fetchStatus();
  co_await refresh;  // its outcome does not change the check-in's
  co_return {ApiResult::ok(), result};
}

QCoro::Task<ApiResult> CheckinManager::useMakeupCard() {
  if (_isDemo()) {
    QCoro::Task<ApiResult> demo = _demoMakeup();
    co_return co_await demo;
  }
  QPointer<CheckinManager> self(this);
  QCoro::Task<Exchange> request = _request("POST", QStringLiteral("user/checkin/makeup"));
  const Exchange reply = co_await request;
  if (!self) co_return ApiResult::failure(checkinText("请求已取消"));
  if (reply.status == 0) co_return ApiResult::failure(reply.failure);
  if (reply.status == 401) co_return ApiResult::failure(checkinText("请先登录"));
  const CheckinEnvelope envelope = checkinReadEnvelope(reply.body);
  if (!envelope.data) co_return envelope.failure;
  QCoro::Task<CheckinReply<CheckinStatus>> refresh = fetchStatus();
  co_await refresh;
  co_return ApiResult::ok();
}

QCoro::Task<CheckinReply<LeaderboardData>> CheckinManager::fetchLeaderboard() {
  if (_isDemo()) {
    LeaderboardData fixed;
    fixed.position = 1;
    fixed.percentile = 100;
    fixed.totalUsers = 1;
    co_return {ApiResult::ok(), fixed};
  }
  const QString unavailable = checkinText("连续签到榜暂时不可用，请稍后再试");
  const QString failed = checkinText("连续签到榜加载失败，请稍后再试");
  QPointer<CheckinManager> self(this);
  QCoro::Task<Exchange> request = _request("GET", QStringLiteral("user/checkin/leaderboard"));
  const Exchange reply = co_await request;
  if (!self) co_return {ApiResult::failure(failed), std::nullopt};
  if (reply.status == 0) {
    logLine(QStringLiteral("fetchLeaderboard failed: ") + reply.failure);
    // Without a service there is nothing to retry later: say so.
    co_return {ApiResult::failure(reply.failure == checkinText("未配置账号服务") ? reply.failure : failed), std::nullopt};
  }
  if (reply.status == 401) co_return {ApiResult::failure(checkinText("请先登录")), std::nullopt};
  if (reply.status < 200 || reply.status > 299)
    co_return {ApiResult::failure(reply.status < 500 ? failed : unavailable, reply.status), std::nullopt};
  const QByteArray head = reply.body.trimmed().left(16);
  if (reply.contentType.toLower().contains("text/html") || head.startsWith("<!DOCTYPE html") || head.startsWith("<html")) {
    logLine(QStringLiteral("fetchLeaderboard received html response"));
    co_return {ApiResult::failure(unavailable), std::nullopt};
  }
  const CheckinEnvelope envelope = checkinReadEnvelope(reply.body);
  if (envelope.notJson) {
    logLine(QStringLiteral("fetchLeaderboard parse failed: ") + envelope.failure.message.value_or(QString()));
    co_return {ApiResult::failure(unavailable), std::nullopt};
  }
  if (!envelope.data) {
    if (envelope.failure.errCode != -1) co_return {envelope.failure, std::nullopt};
    logLine(QStringLiteral("fetchLeaderboard failed: ") + envelope.failure.message.value_or(QString()));
    co_return {ApiResult::failure(failed), std::nullopt};
  }
  QString error;
  const std::optional<LeaderboardData> data = LeaderboardData::fromJson(*envelope.data, &error);
  if (!data) {
    logLine(QStringLiteral("fetchLeaderboard failed: ") + error);
    co_return {ApiResult::failure(failed), std::nullopt};
  }
  co_return {ApiResult::ok(), data};
}

// ---- the demo account's simulation ---------------------------------------------

QStringList CheckinManager::_getDemoDates() const {
  return _engine.preferences().getStringList(QString::fromLatin1(kDemoDatesKey)).value_or(QStringList());
}

QCoro::Task<> CheckinManager::_saveDemoDates(QStringList dates) {
  std::sort(dates.begin(), dates.end());
  auto& prefs = _engine.preferences();
  net::Answer<bool> stored([&prefs, dates](std::function<void(bool)> done) {
    prefs.setStringList(QString::fromLatin1(kDemoDatesKey), dates, std::move(done));
  });
  co_await stored;
}

CheckinReply<CheckinStatus> CheckinManager::_loadDemoStatus() {
  const QStringList dates = _getDemoDates();
  CheckinStatus status;
  status.checkedToday = dates.contains(todayText());
  status.currentStreak = status.bestStreak = calcConsecutive(dates, _today());
  status.makeupCards = int(_engine.preferences().getInt(QString::fromLatin1(kDemoCardsKey)).value_or(0));
  status.recentDates = dates;
  _setStatus(status);
  return {ApiResult::ok(), status};
}

QCoro::Task<CheckinReply<CheckinResult>> CheckinManager::_demoCheckin() {
  QPointer<CheckinManager> self(this);
  QStringList dates = _getDemoDates();
  if (const QString today = todayText(); !dates.contains(today)) {
    dates << today;
    std::sort(dates.begin(), dates.end());
    QCoro::Task<> saved = _saveDemoDates(dates);
    co_await saved;
    if (!self) co_return {ApiResult::failure(checkinText("请求已取消")), std::nullopt};
  }
  const int streak = calcConsecutive(dates, _today());
  if (streak > 0 && streak % 30 == 0) {
    auto& prefs = _engine.preferences();
    const qint64 cards = prefs.getInt(QString::fromLatin1(kDemoCardsKey)).value_or(0) + 1;
    net::Answer<bool> stored([&prefs, cards](std::function<void(bool)> done) {
      prefs.setInt(QString::fromLatin1(kDemoCardsKey), cards, std::move(done));
    });
    co_await stored;
    if (!self) co_return {ApiResult::failure(checkinText("请求已取消")), std::nullopt};
  }
  _loadDemoStatus();
  co_return {ApiResult::ok(), CheckinResult{streak}};
}

QCoro::Task<ApiResult> CheckinManager::_demoMakeup() {
  QPointer<CheckinManager> self(this);
  auto& prefs = _engine.preferences();
  const qint64 cards = prefs.getInt(QString::fromLatin1(kDemoCardsKey)).value_or(0);
  if (cards < 1) co_return ApiResult::failure(checkinText("没有可用的补签卡"));
  QStringList dates = _getDemoDates();
  const QString yesterday = yesterdayText();
  if (dates.contains(yesterday)) co_return ApiResult::failure(checkinText("昨天已签到，无需补签"));
  dates << yesterday;
  QCoro::Task<> saved = _saveDemoDates(dates);
  co_await saved;
  if (!self) co_return ApiResult::failure(checkinText("请求已取消"));
  net::Answer<bool> stored([&prefs, cards](std::function<void(bool)> done) {
    prefs.setInt(QString::fromLatin1(kDemoCardsKey), cards - 1, std::move(done));
  });
  co_await stored;
  if (!self) co_return ApiResult::failure(checkinText("请求已取消"));
  _loadDemoStatus();
  co_return ApiResult::ok();
}
