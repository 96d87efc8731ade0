#include "accounts/desktop/system_calendar_exclusions.h"

#include "time/time_zone_rules.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>

namespace system_exclusions_detail {

// 100,000,000 days either side of 1970: past it a start is no date at all.
constexpr qint64 kMaxMs = 100'000'000LL * 86'400'000LL;

bool isDigits(QStringView s) {
  for (QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

}  // namespace system_exclusions_detail

std::optional<QList<DateTime>> parseSystemCalendarExclusions(const Json& record, const TimeZoneRules& zone) {
  using namespace system_exclusions_detail;
  // Keyed by the civil day: a later value of a day replaces the earlier one.
  QMap<qint64, DateTime> days;
  const auto addDay = [&days](int y, int m, int d) { days.insert(DateTime::daysFromCivil(y, m, d), DateTime::local(y, m, d)); };
  const auto addInstant = [&](const DateTime& utc) {
    const DateTime wall = utc.toWallClockIn(zone);
    addDay(wall.year(), wall.month(), wall.day());
  };
  QString text;
  if (record.is_object() && record.contains("exdate")) {
    const Json& v = record["exdate"];
    text = v.is_string() ? v.get<QString>() : v.is_null() ? QString() : json::toQ(v.dump());
  }
  for (const QString& rawLine : text.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
    QStringView line(rawLine);
    if (const qsizetype colon = line.indexOf(u':'); colon >= 0) line = line.mid(colon + 1);
    for (QStringView piece : line.split(u',')) {
      piece = piece.trimmed();
      if (piece.isEmpty()) continue;
      // YYYYMMDDTHHMMSSZ: an instant in UTC.
      if (piece.size() == 16 && piece[8] == u'T' && piece[15] == u'Z' && isDigits(piece.left(8)) &&
          isDigits(piece.mid(9, 6))) {
        const DateTime utc = DateTime::utc(piece.left(4).toInt(), piece.mid(4, 2).toInt(), piece.mid(6, 2).toInt(),
                                           piece.mid(9, 2).toInt(), piece.mid(11, 2).toInt(), piece.mid(13, 2).toInt());
        addInstant(utc);
        continue;
      }
      // Anything else counts by the date it begins with; an impossible date is dropped.
      if (piece.size() < 8 || !isDigits(piece.left(8))) continue;
      const int y = piece.left(4).toInt(), m = piece.mid(4, 2).toInt(), d = piece.mid(6, 2).toInt();
      if (m < 1 || m > 12 || d < 1 || d > DateTime::daysInMonth(y, m)) continue;
      addDay(y, m, d);
    }
  }
  if (record.is_object() && record.contains("exceptionStartsMs")) {
    const Json& starts = record["exceptionStartsMs"];
    if (!starts.is_null()) {
      if (!starts.is_array()) return std::nullopt;
      for (const Json& item : starts) {
        if (!item.is_number()) continue;
        const double ms = item.get<double>();
        if (ms > double(kMaxMs) || ms < -double(kMaxMs)) return std::nullopt;
        addInstant(DateTime::fromMillis(qint64(ms), DateTimeKind::utc));
      }
    }
  }
  return days.values();
}
