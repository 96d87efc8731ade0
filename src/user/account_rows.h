#pragma once

#include "lunar/date_info.h"
#include "user/user_info.h"
#include "time/date_time.h"

#include <QList>
#include <QString>

#include <optional>

// What the account screens show of a user record, as plain values: the name,
// the usage line, the birthday text and the rows with their actions and tones.
// The screens draw these; the tests read them as tables.
namespace account_rows {

// The trimmed nick name, else the trimmed phone, else the trimmed e-mail, else "用户".
[[nodiscard]] QString displayName(const UserInfo& user);

// "今天是您使用 Oruvelia 的第 1 天" within the first 24 hours, else "自2024年3月5日起，
// 已使用 12 天" (whole 24-hour periods since the creation, the date in local time);
// none without a creation time.
[[nodiscard]] std::optional<QString> usageLine(qint64 createTimeSeconds, const DateTime& now);

// 1990年3月5日, or 农历1990年闰五月十五; a lunar day outside 1 to 30 as its digits and "日".
[[nodiscard]] QString formatBirthday(const DateInfo& birthday);

// The colour of a row's action.
enum class Tone { neutral, primary, error };
// A set neutral flag gives neutral; otherwise ok gives primary and not ok error.
[[nodiscard]] Tone badgeTone(bool neutral, bool ok);

// What a row's action starts.
enum class RowAction { none, nickName, birthday, checkin, phone, email, weixin, password };

struct Row {
  int card = 0;  // rows of one card share the number, cards in order
  QString label;
  QString value;
  bool valueFaded = false;  // drawn at 40 % ("未设置" of a missing birthday)
  QString action;           // empty: the row has no button
  Tone tone = Tone::neutral;
  RowAction kind = RowAction::none;
  bool operator==(const Row&) const = default;
};

// The invitation of the check-in rows.
[[nodiscard]] QString checkinInvitation();

// The account page's rows: the profile (with the check-in while it is on), the
// sign-in methods and the password. "解绑" is red, the other buttons primary.
[[nodiscard]] QList<Row> pageRows(const UserInfo& user, const std::optional<DateInfo>& birthday, bool checkinEnabled);
// The popover's detail list: the profile, the sign-in methods (QQ only when set),
// the password and, while it is on, the check-in, each with its badge tone.
[[nodiscard]] QList<Row> detailListRows(const UserInfo& user, const std::optional<DateInfo>& birthday,
                                        bool checkinEnabled);

}  // namespace account_rows
