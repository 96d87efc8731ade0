#include "time/utils_labels.h"

#include "engine/engine.h"
#include "time/time_zone_helper.h"
#include "time/utils_wall_clock.h"
#include "time/utils_zones.h"
#include "utils/digits.h"

namespace Utils {

namespace {

DateTime today(Engine& engine) { return DateTime::now(engine.clock()).startOfDay(); }

// "2023年3月5日 周日" or, without the year, "3月5日 周日".
QString datePart(const DateTime& value, bool withYear) {
  QString text = withYear ? QString::number(value.year()) + QStringLiteral("年") : QString();
  return text + QString::number(value.month()) + QStringLiteral("月") + QString::number(value.day()) +
         QStringLiteral("日 周") + weekdayName(value.weekday());
}

// "New York (GMT-05:00)": the zone's last path part and its offset at the start's instant.
QString zoneLabel(const QString& zone, const QString& definition, const DateTime& start) {
  if (zone.isEmpty()) return QString();
  const auto rules = resolveTimezoneLocation(zone, definition, start.year());
  if (!rules) return zone;
  const qint64 offset = rules->offsetSecondsAtMicros(toUtcWithTimezone(start, zone, definition).microsecondsSinceEpoch());
  const QString name = zone.contains('/') ? zone.section('/', -1).replace('_', ' ') : zone;
  const qint64 minutes = qAbs(offset) / 60;
  return name + QStringLiteral(" (GMT") + (offset < 0 ? '-' : '+') + twoDigits(int(minutes / 60)) + ':' +
         twoDigits(int(minutes % 60)) + ')';
}
}  // namespace

QString weekdayName(int weekday) {
  static const char16_t* const names[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
  return QString::fromUtf16(names[(weekday - 1 + 7) % 7]);
}

QString formatTimePart(const DateTime& value) { return twoDigits(value.hour()) + ':' + twoDigits(value.minute()); }

QString formatDatePart(Engine& engine, const DateTime& value) {
  return datePart(value, value.year() != DateTime::now(engine.clock()).year());
}

QString formatSmartDateLabel(Engine& engine, const DateTime& value) {
  const DateTime day0 = today(engine);
  const DateTime target = value.plain().startOfDay();
  const qint64 diff = day0.calendarDaysTo(target);
  switch (diff) {
    case 0: return QStringLiteral("今天");
    case 1: return QStringLiteral("明天");
    case 2: return QStringLiteral("后天");
    case -1: return QStringLiteral("昨天");
    case -2: return QStringLiteral("前天");
    default: break;
  }
  // Weeks start on Monday here: this, last and next week by their weekday names.
  const qint64 fromWeekStart = diff + (day0.weekday() - 1);
  const QString name = weekdayName(target.weekday());
  if (fromWeekStart >= 0 && fromWeekStart <= 6) return QStringLiteral("周") + name;
  if (fromWeekStart >= -7 && fromWeekStart <= -1) return QStringLiteral("上周") + name;
  if (fromWeekStart >= 7 && fromWeekStart <= 13) return QStringLiteral("下周") + name;
  return QString::number(target.month()) + QStringLiteral("月") + QString::number(target.day()) + QStringLiteral("日");
}

QString formatClockRange(const DateTime& start, const std::optional<DateTime>& end, const QString& separator) {
  QString text = formatTimePart(start);
  if (end && !isSameDisplayedMinute(start, *end)) text += separator + formatTimePart(*end);
  return text;
}

QString formatScheduleRange(Engine& engine, const DateTime& startValue, const DateTime& endValue, bool allDay,
                            const ScheduleRangeOptions& o) {
  DateTime start = startValue, end = endValue;
  QString startZone = o.startTimezone, endZone = o.endTimezone;
  const QString local = engine.get<TimeZoneHelper>().localZone()->name();
  if (!o.skipTimezoneConversion && !allDay) {
    const QString rangeEndZone = o.endTimezone.isEmpty() ? o.startTimezone : o.endTimezone;
    start = toLocalWithTimezone(engine, startValue, o.startTimezone, o.startTimezoneDefinition);
    end = toLocalWithTimezone(engine, endValue, rangeEndZone,
                              resolveEndTimezoneDefinition(o.endTimezone, o.endTimezoneDefinition, o.startTimezone,
                                                           o.startTimezoneDefinition));
    startZone = endZone = local;
  }

  const bool bothLocal = startZone == local && endZone == local;
  const bool sameZone = startZone == endZone;
  const bool sameDay = start.isSameDate(end) && start.year() == end.year();
  const bool thisYear = start.year() == DateTime::now(engine.clock()).year();
  const bool sameYear = start.year() == end.year();

  const auto label = [&](const QString& zone) {
    if (allDay) return QString();
    const QString& definition = zone == startZone ? o.startTimezoneDefinition : o.endTimezoneDefinition;
    return zoneLabel(zone, definition, start);
  };
  // A group with no label (all-day ranges, no zone) adds no blank or " - " either.
  const auto spaced = [](const QString& text) -> QString { return text.isEmpty() ? text : ' ' + text; };
  const auto joined = [](const QString& a, const QString& b) -> QString {
    if (a.isEmpty() || b.isEmpty()) return a + b;
    return a + QStringLiteral(" - ") + b;
  };
  const QString p = bothLocal ? QString()
                    : sameZone ? spaced(label(startZone))
                               : spaced(joined(label(startZone), label(endZone)));
  const QString s = bothLocal || sameZone ? QString() : spaced(label(startZone));
  const QString e = bothLocal ? QString() : spaced(label(sameZone ? startZone : endZone));

  if (allDay) {
    if (sameDay) return datePart(start, !thisYear) + p;
    return datePart(start, !thisYear) + s + QStringLiteral(" - ") + datePart(end, !sameYear) + e;
  }
  if (!sameDay)
    return datePart(start, !(thisYear && sameYear)) + ' ' + formatTimePart(start) + s + QStringLiteral(" - ") +
           datePart(end, !sameYear) + ' ' + formatTimePart(end) + e;
  if (isSameDisplayedMinute(start, end)) return datePart(start, !thisYear) + ' ' + formatTimePart(start) + p;
  return datePart(start, !thisYear) + ' ' + formatTimePart(start) + s + QStringLiteral(" - ") + formatTimePart(end) + e;
}

}  // namespace Utils
