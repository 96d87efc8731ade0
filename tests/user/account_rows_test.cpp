#include "user/account_rows.h"

#include <gtest/gtest.h>

namespace {

using account_rows::Row;
using account_rows::Tone;

UserInfo rowsUser(const QString& nick, const QString& phone, const QString& email) {
  UserInfo u;
  u.id = 9;
  u.nickName = nick;
  u.phone = phone;
  u.email = email;
  return u;
}

const Row* rowLabelled(const QList<Row>& rows, const QString& label) {
  for (const Row& r : rows)
    if (r.label == label) return &r;
  return nullptr;
}

}  // namespace

TEST(AccountText, DisplayNameFallsBackFromNickToPhoneToEmailToUser) {
  const struct {
    const char* nick;
    const char* phone;
    const char* email;
    const char* shown;
  } cases[] = {
      {" 小林 ", "13800138000", "a@b.cn", "小林"},
      {"  ", " 13800138000 ", "a@b.cn", "13800138000"},
      {"", "", " lin@example.org ", "lin@example.org"},
      {"", " ", "", "用户"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(account_rows::displayName(rowsUser(QString::fromUtf8(c.nick), QString::fromUtf8(c.phone),
                                                 QString::fromUtf8(c.email))),
              QString::fromUtf8(c.shown))
        << c.shown;
}

// The date is the creation's local date, so it runs under both zones of the suite.
TEST(AccountText, UsageLineCountsWholeDaysSinceTheAccountWasMade) {
  const DateTime created = DateTime::local(2024, 3, 5, 10, 0);
  const qint64 seconds = created.millisecondsSinceEpoch() / 1000;
  const DateTime after20h = DateTime::fromMicros(created.microsecondsSinceEpoch() + 20LL * 3600 * 1'000'000);
  const DateTime after36h = DateTime::fromMicros(created.microsecondsSinceEpoch() + 36LL * 3600 * 1'000'000);
  EXPECT_EQ(account_rows::usageLine(seconds, after20h), QStringLiteral("今天是您使用 Oruvelia 的第 1 天"));
  EXPECT_EQ(account_rows::usageLine(seconds, after36h), QStringLiteral("自2024年3月5日起，已使用 1 天"));
  EXPECT_EQ(account_rows::usageLine(0, after36h), std::nullopt);
  EXPECT_EQ(account_rows::usageLine(-5, after36h), std::nullopt);
  EXPECT_EQ(account_rows::usageLine(999'999'999'999LL, after36h), std::nullopt) << "past any date";
}

// The record reads milliseconds as seconds; the line then shows the same day.
TEST(AccountText, UsageLineOfAMillisecondCreationTime) {
  const DateTime created = DateTime::local(2025, 12, 31, 23, 30);
  const std::optional<UserInfo> user =
      UserInfo::fromJson(Json{{"id", 1}, {"create_time", created.millisecondsSinceEpoch()}});
  ASSERT_TRUE(user);
  const DateTime now = DateTime::fromMicros(created.microsecondsSinceEpoch() + 36LL * 3600 * 1'000'000);
  EXPECT_EQ(account_rows::usageLine(user->createTime, now), QStringLiteral("自2025年12月31日起，已使用 1 天"));
}

TEST(AccountText, BirthdayTexts) {
  const struct {
    DateInfo date;
    const char* text;
  } cases[] = {
      {{1990, 3, 5, false, false}, "1990年3月5日"},
      {{1990, 5, 15, true, true}, "农历1990年闰五月十五"},
      {{1990, 1, 1, true, false}, "农历1990年正月初一"},
      {{1990, 11, 20, true, false}, "农历1990年冬月二十"},
      {{1990, 12, 21, true, false}, "农历1990年腊月廿一"},
      {{1990, 10, 30, true, false}, "农历1990年十月三十"},
      {{1990, 2, 0, true, false}, "农历1990年二月0日"},
      {{1990, 2, 31, true, false}, "农历1990年二月31日"},
  };
  for (const auto& c : cases) EXPECT_EQ(account_rows::formatBirthday(c.date), QString::fromUtf8(c.text)) << c.text;
}

TEST(AccountText, BadgeTones) {
  EXPECT_EQ(account_rows::badgeTone(true, true), Tone::neutral);
  EXPECT_EQ(account_rows::badgeTone(true, false), Tone::neutral);
  EXPECT_EQ(account_rows::badgeTone(false, true), Tone::primary);
  EXPECT_EQ(account_rows::badgeTone(false, false), Tone::error);
}

TEST(AccountText, BoundLoginMethodCount) {
  const struct {
    const char* phone;
    const char* email;
    const char* weixin;
    std::optional<const char*> qq;
    int count;
  } cases[] = {
      {"", "", "", std::nullopt, 0},
      {" ", "", "", std::nullopt, 0},
      {"138", "", "", std::nullopt, 1},
      {"138", "a@b.cn", "", std::nullopt, 2},
      {"", "", "wx", "  ", 1},
      {"138", "", "", "12345", 2},
      {"138", "a@b.cn", "wx", "12345", 4},
  };
  for (const auto& c : cases) {
    UserInfo u = rowsUser({}, QString::fromUtf8(c.phone), QString::fromUtf8(c.email));
    u.weixinId = QString::fromUtf8(c.weixin);
    if (c.qq) u.qq = QString::fromUtf8(*c.qq);
    EXPECT_EQ(u.boundLoginMethodCount(), c.count) << c.phone << "/" << c.email << "/" << c.weixin;
  }
}

// The popover's list: values, badges and tones by record.
TEST(AccountText, DetailListRowsAndTones) {
  UserInfo u = rowsUser(QStringLiteral("小林"), QStringLiteral(" "), {});
  u.phoneVerified = false;
  const QList<Row> rows = account_rows::detailListRows(u, std::nullopt, true);
  const Row* phone = rowLabelled(rows, QStringLiteral("手机"));
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone->action, QStringLiteral("解绑")) << "a phone of one space counts as bound";
  EXPECT_EQ(phone->tone, Tone::error) << "bound and not verified";
  const Row* email = rowLabelled(rows, QStringLiteral("邮箱"));
  EXPECT_EQ(email->value, QStringLiteral("未绑定"));
  EXPECT_EQ(email->action, QStringLiteral("绑定"));
  EXPECT_EQ(email->tone, Tone::neutral);
  const Row* birthday = rowLabelled(rows, QStringLiteral("生日"));
  EXPECT_EQ(birthday->value, QStringLiteral("未设置"));
  EXPECT_TRUE(birthday->valueFaded);
  EXPECT_EQ(birthday->tone, Tone::neutral);
  EXPECT_EQ(rowLabelled(rows, QStringLiteral("QQ")), nullptr) << "no qq key: no row";
  const Row* password = rowLabelled(rows, QStringLiteral("密码"));
  EXPECT_EQ(password->value, QStringLiteral("未设置"));
  EXPECT_EQ(password->action, QStringLiteral("设置"));
  EXPECT_EQ(password->tone, Tone::neutral);
  EXPECT_EQ(rows.last().label, QStringLiteral("签到"));
  EXPECT_EQ(rows.last().card, 3);

  u.phone = QStringLiteral("13800138000");
  u.phoneVerified = true;
  u.weixinId = QStringLiteral("wx-1");
  u.qq = QStringLiteral("   ");
  u.hasPassword = true;
  const QList<Row> again = account_rows::detailListRows(u, DateInfo{1990, 3, 5}, false);
  EXPECT_EQ(rowLabelled(again, QStringLiteral("手机"))->tone, Tone::primary);
  EXPECT_EQ(rowLabelled(again, QStringLiteral("微信"))->value, QStringLiteral("小林")) << "the nick name shows";
  EXPECT_EQ(rowLabelled(again, QStringLiteral("微信"))->tone, Tone::primary);
  EXPECT_EQ(rowLabelled(again, QStringLiteral("QQ")), nullptr) << "a blank qq shows no row";
  EXPECT_EQ(rowLabelled(again, QStringLiteral("生日"))->tone, Tone::primary);
  EXPECT_EQ(rowLabelled(again, QStringLiteral("密码"))->action, QStringLiteral("修改"));
  EXPECT_EQ(rowLabelled(again, QStringLiteral("签到")), nullptr) << "check-in switched off";
  u.qq = QStringLiteral(" 12345 ");
  const QList<Row> withQq = account_rows::detailListRows(u, std::nullopt, false);
  const Row* qq = rowLabelled(withQq, QStringLiteral("QQ"));
  ASSERT_TRUE(qq);
  EXPECT_EQ(qq->value, QStringLiteral("12345"));
  EXPECT_TRUE(qq->action.isEmpty());
}

TEST(AccountText, PageRows) {
  UserInfo u = rowsUser({}, QStringLiteral("13800138000"), {});
  const QList<Row> rows = account_rows::pageRows(u, std::nullopt, false);
  QStringList labels;
  for (const Row& r : rows) labels << r.label;
  EXPECT_EQ(labels, (QStringList{"昵称", "生日", "手机", "邮箱", "微信", "密码"}));
  EXPECT_EQ(rows[0].value, QStringLiteral("13800138000")) << "the display name";
  EXPECT_EQ(rowLabelled(rows, QStringLiteral("手机"))->action, QStringLiteral("解绑"));
  EXPECT_EQ(rowLabelled(rows, QStringLiteral("手机"))->tone, Tone::error);
  EXPECT_EQ(rowLabelled(rows, QStringLiteral("邮箱"))->action, QStringLiteral("绑定"));
  EXPECT_EQ(rowLabelled(rows, QStringLiteral("邮箱"))->tone, Tone::primary);
  EXPECT_EQ(rowLabelled(rows, QStringLiteral("微信"))->value, QStringLiteral("未绑定"));
  EXPECT_EQ(rowLabelled(rows, QStringLiteral("密码"))->value, QStringLiteral("未设置"));
  EXPECT_EQ(rowLabelled(rows, QStringLiteral("密码"))->action, QStringLiteral("设置密码"));
  u.hasPassword = true;
  u.weixinId = QStringLiteral("wx");
  const QList<Row> withCheckin = account_rows::pageRows(u, DateInfo{2000, 1, 2}, true);
  EXPECT_EQ(withCheckin[2].label, QStringLiteral("签到"));
  EXPECT_EQ(withCheckin[2].action, QStringLiteral("去签到"));
  EXPECT_EQ(rowLabelled(withCheckin, QStringLiteral("微信"))->value, QStringLiteral("已绑定"));
  EXPECT_EQ(rowLabelled(withCheckin, QStringLiteral("密码"))->action, QStringLiteral("修改密码"));
  EXPECT_EQ(rowLabelled(withCheckin, QStringLiteral("生日"))->value, QStringLiteral("2000年1月2日"));
  // An identifier of blanks: stored on the page (any text counts), none on the popover's list.
  u.weixinId = QStringLiteral("  \t");
  const QList<Row> pageRowsNow = account_rows::pageRows(u, std::nullopt, false);
  const Row* onPage = rowLabelled(pageRowsNow, QStringLiteral("微信"));
  ASSERT_NE(onPage, nullptr);
  EXPECT_EQ(onPage->value, QStringLiteral("已绑定"));
  EXPECT_EQ(onPage->action, QStringLiteral("解绑"));
  const QList<Row> listRows = account_rows::detailListRows(u, std::nullopt, false);
  const Row* onList = rowLabelled(listRows, QStringLiteral("微信"));
  ASSERT_NE(onList, nullptr);
  EXPECT_EQ(onList->value, QStringLiteral("未绑定"));
  EXPECT_EQ(onList->action, QStringLiteral("绑定"));
}
