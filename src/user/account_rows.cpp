#include "user/account_rows.h"

namespace account_rows {

namespace {

QString accountRowsText(const char* text) { return QString::fromUtf8(text); }

// "Stored" for the phone and the e-mail: any text at all, blanks included.
bool accountRowsStored(const QString& value) { return !value.isEmpty(); }

QString lunarMonthName(int month) {
  static const char* const names[] = {"正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "腊"};
  if (month >= 1 && month <= 12) return accountRowsText(names[month - 1]);
  return QString::number(month);
}

QString lunarDayName(int day) {
  static const char* const digits[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
  if (day < 1 || day > 30) return QString::number(day) + accountRowsText("日");
  if (day <= 10) return accountRowsText("初") + accountRowsText(digits[day - 1]);
  if (day < 20) return accountRowsText("十") + accountRowsText(digits[day - 11]);
  if (day == 20) return accountRowsText("二十");
  if (day < 30) return accountRowsText("廿") + accountRowsText(digits[day - 21]);
  return accountRowsText("三十");
}

}  // namespace

QString displayName(const UserInfo& user) {
  for (const QString& candidate : {user.nickName, user.phone, user.email})
    if (!candidate.trimmed().isEmpty()) return candidate.trimmed();
  return accountRowsText("用户");
}

std::optional<QString> usageLine(qint64 createTimeSeconds, const DateTime& now) {
  // Up to the year 9999: a later time is no date.
  constexpr qint64 lastSecond = 253402300799LL;
  if (createTimeSeconds <= 0 || createTimeSeconds > lastSecond) return std::nullopt;
  const DateTime created = DateTime::fromMicros(createTimeSeconds * 1'000'000, DateTimeKind::local);
  const qint64 elapsedMicros = now.microsecondsSinceEpoch() - created.microsecondsSinceEpoch();
  const qint64 days = elapsedMicros <= 0 ? 0 : elapsedMicros / (24LL * 3600 * 1'000'000);
  if (days == 0) return accountRowsText("今天是您使用 Oruvelia 的第 1 天");
  return accountRowsText("自") + QString::number(created.year()) + accountRowsText("年") +
         QString::number(created.month()) + accountRowsText("月") + QString::number(created.day()) +
         accountRowsText("日起，已使用 ") + QString::number(days) + accountRowsText(" 天");
}

QString formatBirthday(const DateInfo& b) {
  if (!b.isLunar)
    return QString::number(b.year) + accountRowsText("年") + QString::number(b.month) + accountRowsText("月") +
           QString::number(b.day) + accountRowsText("日");
  return accountRowsText("农历") + QString::number(b.year) + accountRowsText("年") +
         (b.isLeapMonth ? accountRowsText("闰") : QString()) + lunarMonthName(b.month) + accountRowsText("月") +
         lunarDayName(b.day);
}

Tone badgeTone(bool neutral, bool ok) {
  if (neutral) return Tone::neutral;
  return ok ? Tone::primary : Tone::error;
}

QString checkinInvitation() { return accountRowsText("坚持每日签到"); }

QList<Row> pageRows(const UserInfo& user, const std::optional<DateInfo>& birthday, bool checkinEnabled) {
  const QString unbound = accountRowsText("未绑定");
  const auto bindAction = [](bool bound) { return bound ? accountRowsText("解绑") : accountRowsText("绑定"); };
  const auto bindTone = [](bool bound) { return bound ? Tone::error : Tone::primary; };
  QList<Row> rows;
  rows << Row{0, accountRowsText("昵称"), displayName(user), false, accountRowsText("修改"), Tone::primary, RowAction::nickName};
  rows << Row{0, accountRowsText("生日"), birthday ? formatBirthday(*birthday) : accountRowsText("未设置"), !birthday,
              accountRowsText("设置"), Tone::primary, RowAction::birthday};
  if (checkinEnabled)
    rows << Row{0, accountRowsText("签到"), checkinInvitation(), false, accountRowsText("去签到"), Tone::primary,
                RowAction::checkin};
  // Every sign-in method of the page counts as stored with any text at all, its action likewise.
  const bool phone = accountRowsStored(user.phone), email = accountRowsStored(user.email),
             weixin = accountRowsStored(user.weixinId);
  rows << Row{1, accountRowsText("手机"), phone ? user.phone : unbound, false, bindAction(phone), bindTone(phone), RowAction::phone};
  rows << Row{1, accountRowsText("邮箱"), email ? user.email : unbound, false, bindAction(email), bindTone(email), RowAction::email};
  rows << Row{1, accountRowsText("微信"), weixin ? accountRowsText("已绑定") : unbound, false, bindAction(weixin),
              bindTone(weixin), RowAction::weixin};
  rows << Row{2, accountRowsText("密码"), user.hasPassword ? accountRowsText("已设置") : accountRowsText("未设置"), false,
              user.hasPassword ? accountRowsText("修改密码") : accountRowsText("设置密码"), Tone::primary,
              RowAction::password};
  return rows;
}

QList<Row> detailListRows(const UserInfo& user, const std::optional<DateInfo>& birthday, bool checkinEnabled) {
  const QString unbound = accountRowsText("未绑定");
  const auto bindAction = [](bool bound) { return bound ? accountRowsText("解绑") : accountRowsText("绑定"); };
  QList<Row> rows;
  const QString nick = user.nickName.trimmed();
  rows << Row{0, accountRowsText("昵称"), nick.isEmpty() ? accountRowsText("未设置") : nick, false, accountRowsText("修改"),
              Tone::neutral, RowAction::nickName};
  rows << Row{0, accountRowsText("生日"), birthday ? formatBirthday(*birthday) : accountRowsText("未设置"), !birthday,
              accountRowsText("设置"), badgeTone(!birthday, true), RowAction::birthday};
  const bool phone = accountRowsStored(user.phone), email = accountRowsStored(user.email);
  const bool weixin = !user.weixinId.trimmed().isEmpty();
  rows << Row{1, accountRowsText("手机"), phone ? user.phone : unbound, false, bindAction(phone),
              badgeTone(!phone, user.phoneVerified), RowAction::phone};
  rows << Row{1, accountRowsText("邮箱"), email ? user.email : unbound, false, bindAction(email),
              badgeTone(!email, user.emailVerified), RowAction::email};
  rows << Row{1, accountRowsText("微信"), weixin ? user.nickName : unbound, false, bindAction(weixin),
              badgeTone(!weixin, true), RowAction::weixin};
  if (const QString qq = user.qq.value_or(QString()).trimmed(); !qq.isEmpty())
    rows << Row{1, QStringLiteral("QQ"), qq, false, {}, Tone::neutral, RowAction::none};
  rows << Row{2, accountRowsText("密码"), user.hasPassword ? accountRowsText("已设置") : accountRowsText("未设置"), false,
              user.hasPassword ? accountRowsText("修改") : accountRowsText("设置"), badgeTone(!user.hasPassword, true),
              RowAction::password};
  if (checkinEnabled)
    rows << Row{3, accountRowsText("签到"), checkinInvitation(), false, accountRowsText("去签到"), Tone::neutral,
                RowAction::checkin};
  return rows;
}

}  // namespace account_rows
