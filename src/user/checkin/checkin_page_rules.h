#pragma once

#include "user/checkin/checkin_manager.h"
#include "time/date_time.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// What the check-in page and the leaderboard show of a status, as plain values.
namespace checkin_rules {

// The make-up chip under the streak.
struct Chip {
  QString text;
  bool tappable = false;  // opens the make-up
  bool dimmed = false;
  bool operator==(const Chip&) const = default;
};
[[nodiscard]] Chip makeupChip(const CheckinStatus& status, bool yesterdayDone);

// The check-in button.
struct CheckinButton {
  QString icon;  // Material icon name; empty: a small progress ring
  QString label;
  bool enabled = false;
  bool operator==(const CheckinButton&) const = default;
};
[[nodiscard]] CheckinButton checkinButton(const CheckinStatus& status, bool checkingIn);
// "补签" shows while there are cards and yesterday is open.
[[nodiscard]] bool showsMakeupButton(const CheckinStatus& status, bool yesterdayDone);
// Why a make-up cannot start ("当前没有补签卡", …); empty when it may be asked for.
[[nodiscard]] QString makeupRefusal(const CheckinStatus& status, bool yesterdayDone);

// A "yyyy-MM-dd" text as a local date; none unless it is three integer parts of a real day.
[[nodiscard]] std::optional<DateTime> parseDate(const QString& text);
// The calendar's marks: one per parsed date, by DateTime::daysFromCivil.
[[nodiscard]] QHash<qint64, int> marks(const QStringList& recentDates);
// The first day of the earliest marked month; none without marks.
[[nodiscard]] std::optional<DateTime> earliestMarkedMonth(const QStringList& recentDates);

// The two months ending at `currentMonth`: "2025年12月-2026年1月", "2026年3月-4月".
[[nodiscard]] QString monthRangeLabel(const DateTime& currentMonth);
[[nodiscard]] bool previousEnabled(const DateTime& currentMonth, const std::optional<DateTime>& earliestMarked);
[[nodiscard]] bool nextEnabled(const DateTime& currentMonth, const DateTime& thisMonth);
// Two months back; two forward but never past this month.
[[nodiscard]] DateTime previousRange(const DateTime& currentMonth);
[[nodiscard]] DateTime nextRange(const DateTime& currentMonth, const DateTime& thisMonth);

// The leaderboard's figures.
[[nodiscard]] QString rankText(int position);
[[nodiscard]] QString percentText(double percentile);
[[nodiscard]] QString participantsText(int totalUsers);
[[nodiscard]] QString entryName(const QString& nickName);

}  // namespace checkin_rules
