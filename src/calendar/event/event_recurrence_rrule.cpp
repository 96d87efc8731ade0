// RRULE (RFC 5545) form of EventRecurrence.
#include "calendar/event/event_recurrence.h"
#include "calendar/event/item_zones.h"
#include "utils/digits.h"

#include <QRegularExpression>

#include <array>

namespace {

QString frequencyName(FrequencyType f) {
  switch (f) {
    case FrequencyType::daily: return QStringLiteral("DAILY");
    case FrequencyType::weekly: return QStringLiteral("WEEKLY");
    case FrequencyType::monthly: return QStringLiteral("MONTHLY");
    case FrequencyType::yearly: return QStringLiteral("YEARLY");
  }
  return {};
}

QString refinementPart(const std::optional<MonthlyType>& type) {
  if (!type) return {};
  if (const auto* day = std::get_if<MonthlyDay>(&*type)) {
    QStringList days;
    for (int d : day->days) days << QString::number(d);
    return QStringLiteral(";BYMONTHDAY=") + days.join(u',');
  }
  const auto& wd = std::get<MonthlyWeekday>(*type);
  return QStringLiteral(";BYDAY=") + QString::number(wd.weekNumber) + WeekdayIcs::icsCode(wd.weekday);
}


QString formatBasic(const DateTime& v, bool withTime) {
  QString s = QString::number(v.year()).rightJustified(4, u'0') + Utils::twoDigits(v.month()) + Utils::twoDigits(v.day());
  if (withTime) s += u'T' + Utils::twoDigits(v.hour()) + Utils::twoDigits(v.minute()) + Utils::twoDigits(v.second());
  return s;
}

std::optional<int> parseDecimal(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<DateTime> parseIcsUntil(const QString& raw) {
  const QString v = raw.trimmed();
  if (v.isEmpty()) return std::nullopt;
  const auto date = [&](QStringView s) -> std::optional<std::array<int, 3>> {
    const int y = s.mid(0, 4).toInt(), m = s.mid(4, 2).toInt(), d = s.mid(6, 2).toInt();
    if (m < 1 || m > 12 || d < 1 || d > DateTime::daysInMonth(y, m)) return std::nullopt;
    return std::array<int, 3>{y, m, d};
  };
  if (v.size() == 8) {
    if (!Utils::allDigits(v)) return std::nullopt;
    auto ymd = date(v);
    if (!ymd) return std::nullopt;
    return DateTime::local((*ymd)[0], (*ymd)[1], (*ymd)[2]);
  }
  const bool utc = v.size() == 16 && v.endsWith(u'Z');
  if (!(v.size() == 15 || utc) || v[8] != u'T') return std::nullopt;
  const QStringView dpart = QStringView(v).left(8), tpart = QStringView(v).mid(9, 6);
  if (!Utils::allDigits(dpart) || !Utils::allDigits(tpart)) return std::nullopt;
  auto ymd = date(dpart);
  const int h = tpart.mid(0, 2).toInt(), mi = tpart.mid(2, 2).toInt(), s = tpart.mid(4, 2).toInt();
  if (!ymd || h > 23 || mi > 59 || s > 60) return std::nullopt;
  return utc ? DateTime::utc((*ymd)[0], (*ymd)[1], (*ymd)[2], h, mi, s)
             : DateTime::local((*ymd)[0], (*ymd)[1], (*ymd)[2], h, mi, s);
}

}  // namespace

// The end part (";UNTIL=…" or ";COUNT=…") of a written rule.
QString EventRecurrence::icsEndPart(bool allDay, const std::optional<QString>& timezoneDefinition,
                                    const std::optional<QString>& timezoneName) const {
  if (!_o.until) return _o.count ? QStringLiteral(";COUNT=") + QString::number(*_o.count) : QString();
  DateTime end = *_o.until;
  // A local until at midnight means "through that whole day" (the same test
  // as the expansion's: a value with fractions of a second is an instant).
  if (end.isLocal() && end == end.startOfDay()) end = end.withTime(23, 59, 59);
  QString out = QStringLiteral(";UNTIL=");
  if (allDay) {
    out += formatBasic(end, false);
  } else if (timezoneName && !timezoneName->trimmed().isEmpty()) {
    out += formatBasic(itemzones::toUtc(end, *timezoneName, timezoneDefinition), true) + u'Z';
  } else {
    // A floating rule needs a floating UNTIL: a UTC end is read on the local
    // clock rather than written with its UTC fields.
    out += formatBasic(end.isUtc() ? end.toLocal() : end, true);
  }
  return out;
}

QString EventRecurrence::keptRrule() const {
  if (!_o.icsRuleText) return {};
  for (const QString& line : _o.icsRuleText->split(u'\n', Qt::SkipEmptyParts))
    if (line.startsWith(QLatin1String("RRULE:"), Qt::CaseInsensitive)) return line.mid(6).trimmed();
  return {};
}

QStringList EventRecurrence::keptRdateLines() const {
  QStringList out;
  if (!_o.icsRuleText) return out;
  for (const QString& line : _o.icsRuleText->split(u'\n', Qt::SkipEmptyParts))
    if (line.startsWith(QLatin1String("RDATE"), Qt::CaseInsensitive)) out << line.trimmed();
  return out;
}

QString EventRecurrence::toIcsString(bool allDay, const std::optional<QString>& timezoneDefinition,
                                     const std::optional<QString>& timezoneName) const {
  if (_o.dateFilter) return toStandardRecurrenceFallback().toIcsString(allDay, timezoneDefinition, timezoneName);

  if (const QString kept = keptRrule(); !kept.isEmpty()) {
    // The received rule as it came, with the end the series has now.
    QStringList parts;
    for (const QString& part : kept.split(u';', Qt::SkipEmptyParts)) {
      const QString name = part.section(u'=', 0, 0).trimmed().toUpper();
      if (name != QLatin1String("UNTIL") && name != QLatin1String("COUNT")) parts << part;
    }
    return QStringLiteral("RRULE:") + parts.join(u';') + icsEndPart(allDay, timezoneDefinition, timezoneName);
  }

  QString out = QStringLiteral("RRULE:FREQ=") + frequencyName(_frequency);
  if (_o.interval >= 2) out += QStringLiteral(";INTERVAL=") + QString::number(_o.interval);
  switch (_frequency) {
    case FrequencyType::daily: break;
    case FrequencyType::weekly:
      if (_o.byWeekdays && !_o.byWeekdays->isEmpty()) {
        QStringList codes;
        for (Weekday w : *_o.byWeekdays) codes << WeekdayIcs::icsCode(w);
        out += QStringLiteral(";BYDAY=") + codes.join(u',') + QStringLiteral(";WKST=") + WeekdayIcs::icsCode(_o.weekStart);
      }
      break;
    case FrequencyType::monthly: out += refinementPart(_o.monthlyType); break;
    case FrequencyType::yearly:
      if (_o.byMonths && !_o.byMonths->isEmpty()) {
        QStringList months;
        for (Month m : *_o.byMonths) months << QString::number(int(m) + 1);
        out += QStringLiteral(";BYMONTH=") + months.join(u',');
      }
      out += refinementPart(_o.monthlyType);
      break;
  }
  // With an until, no COUNT even when one is set.
  return out + icsEndPart(allDay, timezoneDefinition, timezoneName);
}

std::optional<EventRecurrence> EventRecurrence::fromIcsString(const QString& textIn) {
  QString text = textIn.trimmed();
  if (text.toUpper().startsWith(QLatin1String("RRULE:"))) text = text.mid(6);

  static const QRegularExpression byDayItem(QStringLiteral("^([+-]?\\d{1,2})?(MO|TU|WE|TH|FR|SA|SU)$"));
  std::optional<FrequencyType> frequency;
  Options o;
  for (const QString& part : text.split(u';')) {
    const qsizetype eq = part.indexOf(u'=');
    if (eq < 0) continue;
    const QString name = part.left(eq).toUpper();
    const QString value = part.mid(eq + 1);
    if (name == QLatin1String("FREQ")) {
      const QString f = value.toUpper();
      if (f == QLatin1String("DAILY")) frequency = FrequencyType::daily;
      else if (f == QLatin1String("WEEKLY")) frequency = FrequencyType::weekly;
      else if (f == QLatin1String("MONTHLY")) frequency = FrequencyType::monthly;
      else if (f == QLatin1String("YEARLY")) frequency = FrequencyType::yearly;
    } else if (name == QLatin1String("INTERVAL")) {
      o.interval = parseDecimal(value).value_or(1);
    } else if (name == QLatin1String("BYDAY")) {
      QList<Weekday> days;
      for (const QString& item : value.split(u',')) {
        const auto m = byDayItem.match(item);
        if (!m.hasMatch()) continue;
        const Weekday w = *WeekdayIcs::fromIcs(m.captured(2));
        if (m.capturedLength(1) > 0) o.monthlyType = MonthlyWeekday{m.captured(1).toInt(), w};
        else days << w;
      }
      if (!days.isEmpty()) o.byWeekdays = days;
    } else if (name == QLatin1String("WKST")) {
      o.weekStart = WeekdayIcs::fromIcs(value).value_or(Weekday::mo);
    } else if (name == QLatin1String("BYMONTHDAY")) {
      QList<int> days;
      for (const QString& item : value.split(u','))
        if (auto d = parseDecimal(item)) days << *d;
      // Any number read replaces the refinement, even when none of them is a valid day.
      if (!days.isEmpty()) o.monthlyType = MonthlyDay::multiple(days);
    } else if (name == QLatin1String("BYMONTH")) {
      QList<Month> months;
      for (const QString& item : value.split(u','))
        if (auto m = parseDecimal(item); m && *m >= 1 && *m <= 12) months << Month(*m - 1);
      o.byMonths = months;
    } else if (name == QLatin1String("UNTIL")) {
      o.until = parseIcsUntil(value);
    } else if (name == QLatin1String("COUNT")) {
      o.count = parseDecimal(value);
    }
  }
  if (!frequency) return std::nullopt;
  return EventRecurrence(*frequency, std::move(o));
}
