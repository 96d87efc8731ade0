#include "user/checkin/checkin_manager.h"
#include "user/user_session_world.h"

#include <gtest/gtest.h>

namespace {

using Raw = AccountServiceEmulator::Raw;

// A signed-in session of user 7 and its check-in manager.
class CheckinWorld : public UserSessionWorld {
 public:
  CheckinWorld() { EXPECT_TRUE(signIn().success); }
  CheckinManager& checkins() { return engine->get<CheckinManager>(); }
  void script(int status, const char* body, const QByteArray& type = "application/json") {
    account.scripted << Raw{status, QByteArray(body), type};
  }
};

// A demo session over the real preferences file, its clock at `now`.
class CheckinDemoWorld : public UserSessionWorld {
 public:
  explicit CheckinDemoWorld(const DateTime& now) {
    setNow(now);
    EXPECT_TRUE(run(users().loginWithDemoAccount(QString::fromLatin1(demoIdentifier), QString::fromLatin1(demoPassword))).success);
  }
  void setNow(const DateTime& now) { clock->setMicros(now.microsecondsSinceEpoch()); }
  CheckinManager& checkins() { return engine->get<CheckinManager>(); }
  void seed(const QStringList& dates, int cards) {
    bool stored = false;
    prefs().setStringList(QString::fromLatin1(CheckinManager::kDemoDatesKey), dates, [&](bool) { stored = true; });
    EXPECT_TRUE(waitUntil([&] { return stored; }));
    stored = false;
    prefs().setInt(QString::fromLatin1(CheckinManager::kDemoCardsKey), cards, [&](bool) { stored = true; });
    EXPECT_TRUE(waitUntil([&] { return stored; }));
  }
  [[nodiscard]] QStringList days(const DateTime& last, int count) const {
    QStringList out;
    for (int i = count - 1; i >= 0; --i) out << CheckinManager::dateText(last.addDays(-i));
    return out;
  }
};

}  // namespace

TEST(CheckinClient, StatusFromTheServiceFillsTheStatus) {
  CheckinWorld w;
  w.account.checkinToday = QStringLiteral("2026-03-05");
  w.account.checkins[7] = {{"2026-03-03", "2026-03-04", "2026-03-05"}, 2};
  const auto reply = w.run(w.checkins().fetchStatus());
  ASSERT_TRUE(reply.result.success) << reply.result.message.value_or(QString()).toStdString();
  ASSERT_TRUE(w.checkins().status());
  EXPECT_TRUE(w.checkins().status()->checkedToday);
  EXPECT_EQ(w.checkins().status()->currentStreak, 3);
  EXPECT_EQ(w.checkins().status()->makeupCards, 2);
  EXPECT_EQ(w.checkins().status()->recentDates.size(), 3);
  const auto request = w.account.requestsTo(QStringLiteral("/1.0/user/checkin/status")).last();
  EXPECT_EQ(request.header("Authorization"), "Bearer " + w.users().token->toUtf8());
  EXPECT_TRUE(request.body.isEmpty());
}

// The status replies the service may give, each against a fresh manager.
TEST(CheckinClient, StatusReplyCases) {
  CheckinWorld w;
  const struct {
    const char* name;
    int status;
    const char* body;
    bool ok;
    int code;
    const char* message;  // empty: not checked
    int streak;
  } cases[] = {
      {"consecutive_days only", 200, R"({"errcode":0,"data":{"consecutive_days":4}})", true, 0, "", 4},
      {"neither streak key", 200, R"({"errcode":0,"data":{}})", true, 0, "", 0},
      {"no data", 200, R"({"errcode":null})", true, 0, "", 0},
      {"dates as numbers", 200, R"({"data":{"recent_dates":[20260305, "2026-03-04"]}})", true, 0, "", 0},
      {"service refusal", 200, R"({"errcode":-30,"errmsg":"签到服务维护中"})", false, -30, "签到服务维护中", 0},
      {"refusal without message", 500, R"({"errcode":-30})", false, -30, "", 0},
      {"401", 401, R"({"errcode":0})", false, -1, "请先登录", 0},
      {"not JSON", 200, "<<oops>>", false, -1, "", 0},
      {"not an object", 200, "[1,2]", false, -1, "", 0},
      {"streak as text", 200, R"({"errcode":0,"data":{"current_streak":"3"}})", false, -1, "", 0},
      {"flag as number", 200, R"({"errcode":0,"data":{"checked_today":1}})", false, -1, "", 0},
      {"errcode as text", 200, R"({"errcode":"0","data":{}})", false, -1, "", 0},
      {"rank not an object", 200, R"({"errcode":0,"data":{"rank":[]}})", false, -1, "", 0},
  };
  for (const auto& c : cases) {
    w.checkins().clear();
    w.script(c.status, c.body);
    const auto reply = w.run(w.checkins().fetchStatus());
    EXPECT_EQ(reply.result.success, c.ok) << c.name;
    EXPECT_EQ(reply.result.errCode, c.code) << c.name;
    if (*c.message) { EXPECT_EQ(reply.result.message, QString::fromUtf8(c.message)) << c.name; }
    if (!c.ok) {
      EXPECT_FALSE(w.checkins().status()) << c.name << ": a failure never sets the status";
      if (c.code == -1 && !*c.message) { EXPECT_FALSE(reply.result.message.value_or(QString()).isEmpty()) << c.name; }
    } else {
      ASSERT_TRUE(w.checkins().status()) << c.name;
      EXPECT_EQ(w.checkins().status()->currentStreak, c.streak) << c.name;
    }
  }
  w.script(200, R"({"data":{"recent_dates":[20260305, "2026-03-04"]}})");
  (void)w.run(w.checkins().fetchStatus());
  EXPECT_EQ(w.checkins().status()->recentDates, (QStringList{"20260305", "2026-03-04"}));
  EXPECT_TRUE(w.users().isLoggedIn()) << "a 401 of the check-in leaves the session alone";
}

TEST(CheckinClient, FailedLoadKeepsTheLastStatus) {
  CheckinWorld w;
  w.account.checkins[7] = {{w.account.today()}, 0};
  ASSERT_TRUE(w.run(w.checkins().fetchStatus()).result.success);
  w.script(503, R"({"errcode":503,"errmsg":"busy"})");
  EXPECT_FALSE(w.run(w.checkins().fetchStatus()).result.success);
  ASSERT_TRUE(w.checkins().status());
  EXPECT_TRUE(w.checkins().status()->checkedToday);
}

TEST(CheckinClient, CheckinAndMakeupRefreshTheStatus) {
  CheckinWorld w;
  w.account.checkinToday = QStringLiteral("2026-04-10");
  w.account.checkins[7] = {{"2026-04-07", "2026-04-08"}, 1};
  const auto checked = w.run(w.checkins().checkin());
  ASSERT_TRUE(checked.result.success);
  ASSERT_TRUE(checked.data);
  EXPECT_EQ(checked.data->currentStreak, 1);
  EXPECT_EQ(w.prefs().getString(QString::fromLatin1(CheckinManager::kLastDateKey)), w.checkins().todayText());
  ASSERT_TRUE(w.checkins().status());
  EXPECT_TRUE(w.checkins().status()->checkedToday);
  ASSERT_TRUE(w.run(w.checkins().useMakeupCard()).success);
  EXPECT_EQ(w.checkins().status()->currentStreak, 4) << "yesterday joins the run before it";
  EXPECT_EQ(w.checkins().status()->makeupCards, 0);
  const ApiResult again = w.run(w.checkins().useMakeupCard());
  EXPECT_FALSE(again.success);
  EXPECT_EQ(again.message, QStringLiteral("没有可用的补签卡"));
  // A check-in whose following status load fails still succeeded.
  w.account.checkins[7] = {{}, 0};
  w.services.addFault({.path = QStringLiteral("/1.0/user/checkin/status"), .status = 503, .count = 1});
  EXPECT_TRUE(w.run(w.checkins().checkin()).result.success);
}

TEST(CheckinClient, LeaderboardReplyCases) {
  CheckinWorld w;
  const QString failed = QStringLiteral("连续签到榜加载失败，请稍后再试");
  const QString unavailable = QStringLiteral("连续签到榜暂时不可用，请稍后再试");
  const struct {
    const char* name;
    int status;
    const char* body;
    QByteArray type;
    int code;
    QString message;
  } cases[] = {
      {"404", 404, R"({"errcode":404})", "application/json", 404, failed},
      {"503", 503, R"({"errcode":503})", "application/json", 503, unavailable},
      {"401", 401, R"({})", "application/json", -1, QStringLiteral("请先登录")},
      {"html by header", 200, R"({"errcode":0,"data":{}})", "text/html; charset=utf-8", -1, unavailable},
      {"html by body", 200, "  <!DOCTYPE html><html></html>", "application/json", -1, unavailable},
      {"html tag", 200, "\n<html><body>x</body></html>", "application/json", -1, unavailable},
      {"not JSON", 200, "{oops", "application/json", -1, unavailable},
      {"wrong type", 200, R"({"errcode":0,"data":{"top_users":{}}})", "application/json", -1, failed},
      {"entry of wrong type", 200, R"({"errcode":0,"data":{"top_users":[{"rank":"1"}]}})", "application/json", -1, failed},
      {"refused", 200, R"({"errcode":-40,"errmsg":"榜单未开放"})", "application/json", -40, QStringLiteral("榜单未开放")},
  };
  for (const auto& c : cases) {
    w.script(c.status, c.body, c.type);
    const auto reply = w.run(w.checkins().fetchLeaderboard());
    EXPECT_FALSE(reply.result.success) << c.name;
    EXPECT_EQ(reply.result.errCode, c.code) << c.name;
    EXPECT_EQ(reply.result.message, c.message) << c.name;
  }
  w.script(200, R"({"errcode":0,"data":{"top_users":[{"user_id":1,"nick_name":"","best_streak":9,"rank":1},)"
                R"({"user_id":2,"nick_name":"阿青","best_streak":5,"rank":2}],)"
                R"("my_rank":{"position":0,"best_streak":3,"percentile":42.5,"total_users":12}}})");
  const auto ok = w.run(w.checkins().fetchLeaderboard());
  ASSERT_TRUE(ok.result.success);
  ASSERT_TRUE(ok.data);
  ASSERT_EQ(ok.data->topUsers.size(), 2);
  EXPECT_EQ(ok.data->topUsers[1].nickName, QStringLiteral("阿青"));
  EXPECT_EQ(ok.data->percentile, 42.5);
  EXPECT_EQ(ok.data->totalUsers, 12);
}

// The whole exchange is limited to ten seconds.
TEST(CheckinClient, ReplyPastTenSecondsIsAFailure) {
  CheckinWorld w;
  w.services.addFault({.path = QStringLiteral("/1.0/user/checkin/status"), .delayMs = 12000, .count = 1});
  const auto reply = w.run(w.checkins().fetchStatus(), 20000);
  EXPECT_FALSE(reply.result.success);
  EXPECT_EQ(reply.result.errCode, -1);
  EXPECT_EQ(reply.result.message, QStringLiteral("请求超时，请稍后重试"));
}

TEST(CheckinClient, WithoutAServiceItSaysSoAndSendsNothing) {
  CheckinWorld w;
  w.users().setConfig({});
  const auto reply = w.run(w.checkins().fetchStatus());
  EXPECT_FALSE(reply.result.success);
  EXPECT_EQ(reply.result.message, QStringLiteral("未配置账号服务"));
  EXPECT_EQ(w.run(w.checkins().fetchLeaderboard()).result.message, QStringLiteral("未配置账号服务"));
  EXPECT_TRUE(w.account.requestsTo(QStringLiteral("/1.0/user/checkin")).isEmpty());
}

TEST(CheckinClient, InitLoadsOnlyWhenSignedIn) {
  CheckinWorld w;
  w.account.checkins[7] = {{w.account.today()}, 0};
  w.checkins().init();
  EXPECT_TRUE(waitUntil([&] { return w.checkins().status().has_value(); }));
  w.checkins().clear();
  EXPECT_FALSE(w.checkins().status());
  ASSERT_TRUE(w.run(w.users().logout()));
  w.checkins().init();
  drainEvents(100);
  EXPECT_FALSE(w.checkins().status());
}

// A load that lands after the session ended fills nothing: the next user would see the old
// account's streak, cards and dates. A check-in answered then stores no check-in day either.
TEST(CheckinClient, RepliesOfAnEndedSessionAreDropped) {
  for (const bool checkin : {false, true}) {
    SCOPED_TRACE(checkin ? "check-in" : "status");
    CheckinWorld w;
    w.account.checkins[7] = {{w.account.today()}, 3};
    const QString path = checkin ? QStringLiteral("/1.0/user/checkin") : QStringLiteral("/1.0/user/checkin/status");
    w.services.addFault({.path = path, .delayMs = 1500, .count = 1});
    bool done = false;
    ApiResult result;
    if (checkin) {
      w.checkins().checkin().then([&](const CheckinReply<CheckinResult>& r) { result = r.result, done = true; });
    } else {
      w.checkins().fetchStatus().then([&](const CheckinReply<CheckinStatus>& r) { result = r.result, done = true; });
    }
    ASSERT_TRUE(w.run(w.users().logout()));
    ASSERT_FALSE(done);
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, QStringLiteral("登录状态已变化，忽略旧响应"));
    EXPECT_FALSE(w.checkins().status());
    EXPECT_FALSE(w.prefs().getString(QString::fromLatin1(CheckinManager::kLastDateKey)));
  }
}

// Today is 9 March 2026, the day after New York's clocks went forward: yesterday
// had 23 hours, so "24 hours back" from today's midnight lands on the 7th.
TEST(CheckinDemo, StreakAcrossAClockChange) {
  const DateTime now = DateTime::local(2026, 3, 9, 0, 30);
  CheckinDemoWorld w(now);
  w.seed({"2026-03-05", "2026-03-06", "2026-03-07", "2026-03-09"}, 1);
  EXPECT_EQ(w.checkins().yesterdayText(), QStringLiteral("2026-03-08"));
  ASSERT_TRUE(w.run(w.checkins().fetchStatus()).result.success);
  EXPECT_EQ(w.checkins().status()->currentStreak, 1);
  EXPECT_TRUE(w.checkins().status()->checkedToday);
  ASSERT_TRUE(w.run(w.checkins().useMakeupCard()).success);
  EXPECT_EQ(w.checkins().status()->currentStreak, 5);
  EXPECT_EQ(w.checkins().status()->makeupCards, 0);
  EXPECT_EQ(w.prefs().getStringList(QString::fromLatin1(CheckinManager::kDemoDatesKey)),
            (QStringList{"2026-03-05", "2026-03-06", "2026-03-07", "2026-03-08", "2026-03-09"}));
  EXPECT_TRUE(w.account.requestsTo(QStringLiteral("/1.0/user/checkin")).isEmpty()) << "the demo sends nothing";
  // The day the clocks go back (25 hours) as today, late in the evening.
  w.setNow(DateTime::local(2026, 11, 1, 23, 45));
  w.seed({"2026-10-30", "2026-10-31"}, 0);
  ASSERT_TRUE(w.run(w.checkins().fetchStatus()).result.success);
  EXPECT_EQ(w.checkins().status()->currentStreak, 2);
  EXPECT_FALSE(w.checkins().status()->checkedToday);
  EXPECT_EQ(w.run(w.checkins().checkin()).data.value_or(CheckinResult{}).currentStreak, 3);
}

TEST(CheckinDemo, CardsAtEveryThirtiethDayButNotForAMakeup) {
  const DateTime today = DateTime::local(2026, 6, 15, 9, 0);
  CheckinDemoWorld w(today);
  w.seed(w.days(today.startOfDay().addDays(-1), 29), 0);
  const auto checked = w.run(w.checkins().checkin());
  ASSERT_TRUE(checked.result.success);
  EXPECT_EQ(checked.data->currentStreak, 30);
  EXPECT_EQ(w.checkins().status()->makeupCards, 1) << "the 30th day gives a card";
  // A make-up that makes the 30th day gives none.
  QStringList dates = w.days(today.startOfDay().addDays(-2), 28);
  dates << CheckinManager::dateText(today);
  w.seed(dates, 1);
  ASSERT_TRUE(w.run(w.checkins().useMakeupCard()).success);
  EXPECT_EQ(w.checkins().status()->currentStreak, 30);
  EXPECT_EQ(w.checkins().status()->makeupCards, 0);
  // No card, and yesterday already done.
  const ApiResult none = w.run(w.checkins().useMakeupCard());
  EXPECT_EQ(none.message, QStringLiteral("没有可用的补签卡"));
  dates << CheckinManager::dateText(today.startOfDay().addDays(-1));
  w.seed(dates, 2);
  const ApiResult done = w.run(w.checkins().useMakeupCard());
  EXPECT_EQ(done.message, QStringLiteral("昨天已签到，无需补签"));
  EXPECT_EQ(w.prefs().getInt(QString::fromLatin1(CheckinManager::kDemoCardsKey)), 2) << "a refused make-up changes nothing";
  const auto board = w.run(w.checkins().fetchLeaderboard());
  ASSERT_TRUE(board.data);
  EXPECT_EQ(board.data->position, 1);
  EXPECT_EQ(board.data->percentile, 100);
  EXPECT_EQ(board.data->totalUsers, 1);
  EXPECT_TRUE(board.data->topUsers.isEmpty());
}

TEST(CheckinDemo, StreakTable) {
  const DateTime today = DateTime::local(2026, 1, 2);
  const struct {
    QStringList dates;
    int streak;
  } cases[] = {
      {{}, 0},
      {{"2025-12-31", "2026-01-01"}, 2},
      {{"2025-12-30", "2026-01-01", "2026-01-02"}, 2},
      {{"2026-01-01", "2026-01-02", "2026-01-05"}, 2},
      {{"2025-12-31"}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckinManager::calcConsecutive(c.dates, today), c.streak) << c.dates.join(u',').toStdString();
  // A leap day, and ten years without a gap through every month's end.
  EXPECT_EQ(CheckinManager::calcConsecutive({"2024-02-28", "2024-02-29", "2024-03-01"}, DateTime::local(2024, 3, 1)), 3);
  const DateTime end = DateTime::local(2030, 1, 1);
  QStringList years;
  for (int i = 3649; i >= 0; --i) years << CheckinManager::dateText(end.addDays(-i));
  EXPECT_EQ(CheckinManager::calcConsecutive(years, end), 3650);
  years.removeAt(1000);
  EXPECT_EQ(CheckinManager::calcConsecutive(years, end), 3649 - 1000);
}
