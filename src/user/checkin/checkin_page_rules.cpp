#include "user/checkin/checkin_page_rules.h"

#include <cmath>

namespace checkin_rules {

namespace {
QString rulesText(const char* text) { return QString::fromUtf8(text); }
DateTime firstOfMonth(const DateTime& day) { return DateTime::local(day.year(), day.month(), 1); }
}  // namespace

Chip makeupChip(const CheckinStatus& s, bool yesterdayDone) {
  if (s.makeupCards <= 0) return {rulesText("还没有补签卡（连续签满30天可获得）"), false, true};
  const QString count = rulesText("补签卡 ") + QString::number(s.makeupCards) + rulesText(" 张 · ");
  if (!s.checkedToday) return {count + rulesText("先签今天"), false, false};
  if (yesterdayDone) return {count + rulesText("昨日已签"), false, false};
  return {count + rulesText("点击补签"), true, false};
}

CheckinButton checkinButton(const CheckinStatus& s, bool checkingIn) {
  if (s.checkedToday) return {checkingIn ? QString() : QStringLiteral("check"), rulesText("今天已签到"), false};
  if (checkingIn) return {QString(), rulesText("签到中..."), false};
  return {QStringLiteral("add_circle_outline"), rulesText("签到"), true};
}

bool showsMakeupButton(const CheckinStatus& s, bool yesterdayDone) { return s.makeupCards > 0 && !yesterdayDone; }

QString makeupRefusal(const CheckinStatus& s, bool yesterdayDone) {
  if (s.makeupCards <= 0) return rulesText("当前没有补签卡");
  if (yesterdayDone) return rulesText("昨天已签到，无需补签");
  if (!s.checkedToday) return rulesText("请先完成今天的签到");
  return {};
}

std::optional<DateTime> parseDate(const QString& text) {
  const QStringList parts = text.split(u'-');
  if (parts.size() != 3) return std::nullopt;
  bool okY = false, okM = false, okD = false;
  const int y = parts[0].toInt(&okY), m = parts[1].toInt(&okM), d = parts[2].toInt(&okD);
  if (!okY || !okM || !okD || m < 1 || m > 12 || d < 1 || d > DateTime::daysInMonth(y, m)) return std::nullopt;
  return DateTime::local(y, m, d);
}

QHash<qint64, int> marks(const QStringList& recentDates) {
  QHash<qint64, int> out;
  out.reserve(recentDates.size());
  for (const QString& text : recentDates)
    if (const auto day = parseDate(text)) out.insert(DateTime::daysFromCivil(day->year(), day->month(), day->day()), 1);
  return out;
}

std::optional<DateTime> earliestMarkedMonth(const QStringList& recentDates) {
  std::optional<DateTime> earliest;
  for (const QString& text : recentDates)
    if (const auto day = parseDate(text); day && (!earliest || day->isBefore(*earliest))) earliest = day;
  if (!earliest) return std::nullopt;
  return firstOfMonth(*earliest);
}

QString monthRangeLabel(const DateTime& currentMonth) {
  const DateTime start = firstOfMonth(currentMonth).addMonths(-1);
  QString label = QString::number(start.year()) + rulesText("年") + QString::number(start.month()) + rulesText("月-");
  if (start.year() != currentMonth.year()) label += QString::number(currentMonth.year()) + rulesText("年");
  return label + QString::number(currentMonth.month()) + rulesText("月");
}

bool previousEnabled(const DateTime& currentMonth, const std::optional<DateTime>& earliestMarked) {
  if (!earliestMarked) return false;
  return firstOfMonth(currentMonth).addMonths(-1).isAfter(*earliestMarked);
}

bool nextEnabled(const DateTime& currentMonth, const DateTime& thisMonth) {
  return firstOfMonth(currentMonth).isBefore(firstOfMonth(thisMonth));
}

DateTime previousRange(const DateTime& currentMonth) { return firstOfMonth(currentMonth).addMonths(-2); }

DateTime nextRange(const DateTime& currentMonth, const DateTime& thisMonth) {
  const DateTime next = firstOfMonth(currentMonth).addMonths(2);
  const DateTime limit = firstOfMonth(thisMonth);
  return next.isAfter(limit) ? limit : next;
}

QString rankText(int position) { return position < 1 ? rulesText("未上榜") : u'#' + QString::number(position); }

QString percentText(double percentile) {
  if (!std::isfinite(percentile)) return QStringLiteral("0%");
  const double rounded = std::round(percentile);  // halves away from zero
  return QString::number(int(std::clamp(rounded, 0.0, 99.0))) + u'%';
}

QString participantsText(int totalUsers) { return totalUsers < 1 ? QStringLiteral("-") : QString::number(totalUsers); }

QString entryName(const QString& nickName) { return nickName.isEmpty() ? rulesText("匿名用户") : nickName; }

}  // namespace checkin_rules
