#include "net/http_date.h"

#include <QRegularExpression>
#include <QString>

namespace net {

namespace {

int httpDateMonth(QStringView name) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i)
    if (name == QLatin1String(kMonths[i])) return i + 1;
  return 0;
}

std::optional<DateTime> httpDateOf(int year, int month, int day, int hour, int minute, int second) {
  if (month < 1 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  const DateTime value = DateTime::utc(year, month, day, hour, minute, second);
  if (value.day() != day) return std::nullopt;  // 31 Feb and the like
  return value;
}

}  // namespace

std::optional<DateTime> parseHttpDate(QByteArrayView raw) {
  const QString text = QString::fromLatin1(raw).trimmed();
  static const QRegularExpression fixdate(
      QStringLiteral(R"(^[A-Z][a-z]{2}, (\d{2}) ([A-Z][a-z]{2}) (\d{4}) (\d{2}):(\d{2}):(\d{2}) GMT$)"));
  static const QRegularExpression rfc850(
      QStringLiteral(R"(^[A-Z][a-z]+, (\d{2})-([A-Z][a-z]{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}) GMT$)"));
  static const QRegularExpression asctime(
      QStringLiteral(R"(^[A-Z][a-z]{2} ([A-Z][a-z]{2}) ([ \d]\d) (\d{2}):(\d{2}):(\d{2}) (\d{4})$)"));
  if (const auto m = fixdate.match(text); m.hasMatch())
    return httpDateOf(m.captured(3).toInt(), httpDateMonth(m.capturedView(2)), m.captured(1).toInt(),
                      m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  if (const auto m = rfc850.match(text); m.hasMatch()) {
    // A two-digit year more than 50 years ahead is of the last century (RFC 9110).
    const int yy = m.captured(3).toInt();
    return httpDateOf(yy < 70 ? 2000 + yy : 1900 + yy, httpDateMonth(m.capturedView(2)), m.captured(1).toInt(),
                      m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  }
  if (const auto m = asctime.match(text); m.hasMatch())
    return httpDateOf(m.captured(6).toInt(), httpDateMonth(m.capturedView(1)), m.captured(2).trimmed().toInt(),
                      m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt());
  return std::nullopt;
}

}  // namespace net
