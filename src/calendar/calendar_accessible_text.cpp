#include "calendar/calendar_accessible_text.h"

#include "calendar/month_view/event.h"

namespace calendar_accessible_text {

namespace {

QString monthDay(const DateTime& t) {
  return QString::number(t.month()) + QStringLiteral("月") + QString::number(t.day()) + QStringLiteral("日");
}

QString clock(const DateTime& t) {
  return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QChar('0')).arg(t.minute(), 2, 10, QChar('0'));
}

}  // namespace

QString date(int year, int month, int day) {
  return QString::number(year) + QStringLiteral("年") + QString::number(month) + QStringLiteral("月") +
         QString::number(day) + QStringLiteral("日");
}

QString dayCell(int year, int month, int day, const QString& subtitle, const QString& workState, int entryCount) {
  QString out = date(year, month, day);
  if (!subtitle.isEmpty()) out += QStringLiteral("，") + subtitle;
  if (!workState.isEmpty()) out += QStringLiteral("，") + workState;
  if (entryCount > 0) out += QStringLiteral("，%1项").arg(entryCount);
  return out;
}

QString entry(const Event& e) {
  // The "more" entry's title ("  +N项") is all there is to say.
  if (e.id.isEmpty()) return e.title.trimmed();
  const QString title = e.title.trimmed().isEmpty() ? QStringLiteral("无标题") : e.title.trimmed();
  const DateTime end = e.end.value_or(e.start);
  if (e.fullDay) {
    const bool oneDay = end.isSameDate(e.start);
    return title + QStringLiteral("，") + monthDay(e.start) + (oneDay ? QString() : QStringLiteral("至") + monthDay(end)) +
           QStringLiteral("，全天");
  }
  QString when = monthDay(e.start) + u' ' + clock(e.start);
  if (e.end) {
    const bool sameDay = end.isSameDate(e.start);
    when += QStringLiteral("至") + (sameDay ? QString() : monthDay(end) + u' ') + clock(end);
  }
  return title + QStringLiteral("，") + when;
}

}  // namespace calendar_accessible_text
