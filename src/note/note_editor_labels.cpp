#include "note/note_editor_labels.h"

#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"

namespace NoteEditorLabels {

namespace {
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
}  // namespace

QString wordCountText(int count, bool fullScreen, bool mobile) {
  if (mobile)
    return count >= warningThreshold ? QStringLiteral("%1/%2字").arg(count).arg(characterLimit)
                                     : QStringLiteral("%1字").arg(count);
  return fullScreen ? QStringLiteral("%1/%2 字").arg(count).arg(characterLimit) : QStringLiteral("%1 字").arg(count);
}

CountTone wordCountTone(int count) {
  if (count >= characterLimit) return CountTone::over;
  if (count >= warningThreshold) return CountTone::warning;
  return CountTone::normal;
}

QString saveTimeLabel(const std::optional<DateTime>& savedAt, const DateTime& now) {
  if (!savedAt) return QStringLiteral("未保存");
  const qint64 seconds = (now.microsecondsSinceEpoch() - savedAt->microsecondsSinceEpoch()) / 1'000'000;
  if (seconds < 10) return QStringLiteral("刚刚保存");
  if (seconds < 60) return QStringLiteral("%1秒前保存").arg(seconds);
  if (seconds / 60 < 60) return QStringLiteral("%1分钟前保存").arg(seconds / 60);
  if (seconds / 3600 < 24) return QStringLiteral("%1小时前保存").arg(seconds / 3600);
  const DateTime local = savedAt->toLocal();
  return QStringLiteral("%1月%2日 %3:%4").arg(local.month()).arg(local.day()).arg(two(local.hour()), two(local.minute()));
}

QString lastEditedLabel(const std::optional<DateTime>& savedAt) {
  if (!savedAt) return QStringLiteral("尚未保存");
  const DateTime local = savedAt->toLocal();
  return QStringLiteral("上次编辑：%1年%2月%3日 %4:%5")
      .arg(local.year())
      .arg(local.month())
      .arg(local.day())
      .arg(two(local.hour()), two(local.minute()));
}

QString currentTimeStamp(const DateTime& localNow) {
  static const char16_t* const weekdays[] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
  const Lunar lunar = Lunar::fromSolar(Solar::fromYmd(localNow.year(), localNow.month(), localNow.day()));
  return QStringLiteral("%1年%2月%3日 农历").arg(localNow.year()).arg(localNow.month()).arg(localNow.day()) +
         lunar.getMonthInChinese() + QStringLiteral("月") + lunar.getDayInChinese() + QLatin1Char(' ') +
         QString::fromUtf16(weekdays[localNow.weekday() - 1]) +
         QStringLiteral(" %1:%2").arg(two(localNow.hour()), two(localNow.minute()));
}

}  // namespace NoteEditorLabels
