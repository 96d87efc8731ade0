#include "time/utils_wall_clock.h"

#include "engine/engine.h"
#include "time/ics_timezone.h"
#include "utils/log.h"
#include "time/time_zone_helper.h"
#include "time/utils_zones.h"

#include <QRegularExpression>

using namespace std::chrono_literals;

namespace Utils {

namespace {
// The end's zone: its own text when given, else the start's.
QString endZoneOf(const QString& endZone, const QString& startZone) { return endZone.isEmpty() ? startZone : endZone; }

// Rules are consistent by construction, so a wall clock always has an instant;
// should one not, the device zone reads it rather than losing the value.
DateTime wallToUtcOrDevice(const DateTime& wall, const TimeZoneRules& rules) {
  QString error;
  if (auto utc = IcsTimezone::wallToUtc(wall, rules, &error)) return *utc;
  logLine(error);
  return wall.toUtc();
}
}  // namespace

DateTime toUtcWithTimezone(const DateTime& value, const QString& zone, const QString& definition) {
  if (value.isUtc()) return value;
  return toUtcWithRules(value, resolveTimezoneLocation(zone, definition, value.year()).get());
}

DateTime toUtcWithRules(const DateTime& value, const TimeZoneRules* rules) {
  if (value.isUtc()) return value;
  if (rules) return wallToUtcOrDevice(value, *rules);
  return value.toUtc();
}

DateTime toUtcWithTimezone(const ZonedDateTime& value, const QString&, const QString&) { return value.toUtc(); }

DateTime toTimezoneWallClock(const DateTime& value, const QString& zone, const QString& definition) {
  // A plain value is its own wall clock in any zone, known or not.
  if (zone.isEmpty() || value.isLocal()) return value.plain();
  return toWallClockWithRules(value, resolveTimezoneLocation(zone, definition, value.year()).get());
}

DateTime toWallClockWithRules(const DateTime& value, const TimeZoneRules* rules) {
  if (value.isLocal()) return value;
  return rules ? value.toWallClockIn(*rules) : value.toLocal();
}

DateTime toTimezoneWallClock(const ZonedDateTime& value, const QString& zone, const QString& definition) {
  if (zone.isEmpty()) return value.wallClock();
  const auto rules = resolveTimezoneLocation(zone, definition, value.year());
  if (!rules) return value.wallClock();
  return value.toUtc().toWallClockIn(*rules);
}

DateTime localDisplayToTimezoneWallClock(Engine& engine, const DateTime& value, const QString& zone,
                                         const QString& definition) {
  if (zone.isEmpty()) return value.plain();
  return localDisplayToWallClockWithRules(value, resolveTimezoneLocation(zone, definition, value.year()).get(),
                                          *engine.get<TimeZoneHelper>().localZone());
}

DateTime localDisplayToWallClockWithRules(const DateTime& value, const TimeZoneRules* rules, const TimeZoneRules& local) {
  const DateTime shown = value.isUtc() ? value.toLocal() : value;
  if (!rules) return shown;
  return wallToUtcOrDevice(shown, local).toWallClockIn(*rules);
}

DateTime toLocalWithTimezone(Engine& engine, const DateTime& value, const QString& zone, const QString& definition) {
  if (zone.isEmpty()) return value;
  return toLocalWithRules(value, zone, resolveTimezoneLocation(zone, definition, value.year()).get(),
                          *engine.get<TimeZoneHelper>().localZone());
}

DateTime toLocalWithRules(const DateTime& value, const QString& zone, const TimeZoneRules* rules,
                          const TimeZoneRules& local) {
  if (!rules) {
    logLine(QStringLiteral("toLocalWithTimezone: unknown timezone \"") + zone + QStringLiteral("\", treating as local"));
    return value.isUtc() ? value.toLocal() : value;
  }
  // The value's wall clock in its zone (a plain value is one already), as an instant.
  const DateTime instant = wallToUtcOrDevice(value.isLocal() ? value.plain() : value.toWallClockIn(*rules), *rules);
  return instant.toWallClockIn(local);
}

std::optional<DateTime> clientWallClock(Engine& engine, QStringView text, const QString& zone,
                                        const QString& definition) {
  const std::optional<DateTime> value = DateTime::parseIso8601(text);
  if (!value || value->isLocal()) return value;
  if (!zone.isEmpty())
    if (const auto rules = resolveTimezoneLocation(zone, definition, value->year())) return value->toWallClockIn(*rules);
  return value->toWallClockIn(*engine.get<TimeZoneHelper>().localZone());
}

std::optional<ClientTime> readClientTime(Engine& engine, QStringView text, const QString& zone,
                                         const QString& definition) {
  const std::optional<DateTime> value = DateTime::parseIso8601(text);
  if (!value) return std::nullopt;
  if (value->isLocal()) return ClientTime{*value, {}};
  if (!zone.isEmpty())
    if (const auto rules = resolveTimezoneLocation(zone, definition, value->year()))
      return ClientTime{value->toWallClockIn(*rules), {}};
  const TimeZoneRulesPtr& local = engine.get<TimeZoneHelper>().localZone();
  if (local && !local->name().isEmpty()) {
    const DateTime wall = value->toWallClockIn(*local);
    if (IcsTimezone::wallToUtc(wall, *local) == *value) return ClientTime{wall, local->name()};
  }
  // The text's own offset: its digits read without it, less the instant.
  static const QRegularExpression suffix(QStringLiteral("(?:[Zz]|[+-][0-9]{2}(?::?[0-9]{2})?)$"));
  const QString trimmed = text.trimmed().toString();
  const QRegularExpressionMatch m = suffix.match(trimmed);
  const std::optional<DateTime> sentWall = m.hasMatch() ? DateTime::parseIso8601(trimmed.left(m.capturedStart())) : std::nullopt;
  if (!sentWall) return ClientTime{local ? value->toWallClockIn(*local) : value->toLocal(), {}};
  const QString offset = m.captured().toUpper() == QLatin1String("Z") ? QString() : m.captured();
  return ClientTime{*sentWall, canonicalizeTimezoneId(QStringLiteral("UTC") + offset).value_or(QStringLiteral("UTC"))};
}

Json clientWallClockJson(Engine& engine, const Json& value, const QString& zone, const QString& definition) {
  if (!value.is_string()) return value;
  const QString text = QString::fromStdString(value.get<std::string>());
  const std::optional<DateTime> sent = DateTime::parseIso8601(text);
  if (!sent || sent->isLocal()) return value;  // a wall clock already, or no time: the reader decides
  return Json(clientWallClock(engine, text, zone, definition)->toIso8601().toStdString());
}

DateTime normalizeAllDayDate(const DateTime& value, const QString& zone) {
  if (!value.isUtc()) return value.startOfDay();
  if (!zone.isEmpty()) {
    // Without a definition the year does not matter.
    if (const auto rules = resolveTimezoneLocation(zone, {}, value.year()))
      return value.toWallClockIn(*rules).startOfDay();
  }
  return value.toLocal().startOfDay();
}

DateTime normalizeAllDayDate(const ZonedDateTime& value, const QString&) { return value.wallClock().startOfDay(); }

std::optional<DateTime> parseStoredDateTime(const std::optional<DateTime>& stored, const QString& zone, bool allDay,
                                            const QString& definition) {
  if (!stored) return std::nullopt;
  if (allDay) return normalizeAllDayDate(*stored, zone);
  return toTimezoneWallClock(*stored, zone, definition);
}

std::optional<DateTime> parseStoredDateTime(const QString& stored, const QString& zone, bool allDay,
                                            const QString& definition) {
  if (stored.isNull()) return std::nullopt;
  return parseStoredDateTime(DateTime::parseIso8601(stored), zone, allDay, definition);
}

std::optional<DateTime> parseStoredDateTime(const Json& stored, const QString& zone, bool allDay,
                                            const QString& definition) {
  if (stored.is_null()) return std::nullopt;
  const QString text = stored.is_string() ? QString::fromStdString(stored.get<std::string>())
                                          : QString::fromStdString(stored.dump());
  return parseStoredDateTime(text, zone, allDay, definition);
}

const QString& resolveEndTimezoneDefinition(const QString& endZone, const QString& endDefinition,
                                            const QString& startZone, const QString& startDefinition) {
  static const QString none;
  if (!endDefinition.isEmpty()) return endDefinition;
  if (!endZone.isEmpty() && endZone != startZone) return none;
  return startDefinition;
}

TimeRange adjustEventTimes(const DateTime& start, const DateTime& end, const AdjustEventTimesOptions& o) {
  const auto move = [&o](const DateTime& s, const DateTime& e, const std::optional<DateTime>& newStart,
                         const std::optional<DateTime>& newEnd) {
    const Duration length = Duration(qAbs((e - s).count()));
    if (newStart) return TimeRange{*newStart, *newStart + length};
    if (newEnd) {
      if (newEnd->isBefore(s)) return TimeRange{*newEnd - length, *newEnd};
      return TimeRange{s, *newEnd};
    }
    return TimeRange{s, e};
  };
  if (o.startTimezone.isEmpty() && o.endTimezone.isEmpty()) return move(start, end, o.newStart, o.newEnd);

  const QString endZone = endZoneOf(o.endTimezone, o.startTimezone);
  const QString endDefinition = resolveEndTimezoneDefinition(o.endTimezone, o.endTimezoneDefinition,
                                                             o.startTimezone, o.startTimezoneDefinition);
  const DateTime startUtc = toUtcWithTimezone(start, o.startTimezone, o.startTimezoneDefinition);
  const DateTime endUtc = toUtcWithTimezone(end, endZone, endDefinition);
  std::optional<DateTime> newStart, newEnd;
  if (o.newStart) newStart = toUtcWithTimezone(*o.newStart, o.startTimezone, o.startTimezoneDefinition);
  else if (o.newEnd) newEnd = toUtcWithTimezone(*o.newEnd, endZone, endDefinition);
  const TimeRange moved = move(startUtc, endUtc, newStart, newEnd);
  return TimeRange{toTimezoneWallClock(moved.start, o.startTimezone, o.startTimezoneDefinition),
                   toTimezoneWallClock(moved.end, endZone, endDefinition)};
}

// A stored end before its start (an old editor wrote only the end's time of
// day) is put on the start's date, or the day after when it is still earlier.
std::optional<DateTime> normalizeLoadedRangeEnd(bool allDay, const std::optional<DateTime>& end,
                                                const QString& endZone, const QString& endDefinition, bool lunar,
                                                const std::optional<DateTime>& start, const QString& startZone,
                                                const QString& startDefinition) {
  if (!start || !end) return end;
  if (!allDay && !lunar && (!startZone.isEmpty() || !endZone.isEmpty())) {
    const QString zone = endZoneOf(endZone, startZone);
    const QString definition = resolveEndTimezoneDefinition(endZone, endDefinition, startZone, startDefinition);
    const DateTime startUtc = toUtcWithTimezone(*start, startZone, startDefinition);
    if (!toUtcWithTimezone(*end, zone, definition).isBefore(startUtc)) return end;
    const DateTime s = toTimezoneWallClock(startUtc, zone, definition);
    const DateTime candidate = copyTimeToDate(*end, s);
    if (!toUtcWithTimezone(candidate, zone, definition).isBefore(startUtc)) return candidate;
    return copyTimeToDate(*end, s.addDays(1));
  }
  if (!end->isBefore(*start)) return end;
  const DateTime candidate = copyTimeToDate(*end, *start);
  // 24 elapsed hours, not a calendar day.
  return candidate.isBefore(*start) ? candidate + 24h : candidate;
}

ShiftedRange shiftRangeToDatePreservingDuration(const DateTime& start, const std::optional<DateTime>& end,
                                                const DateTime& targetDate) {
  const DateTime newStart = copyTimeToDate(start, targetDate);
  if (!end) return ShiftedRange{newStart, std::nullopt};
  const TimeRange moved = adjustEventTimes(start, *end, AdjustEventTimesOptions{.newStart = newStart});
  return ShiftedRange{moved.start, moved.end};
}

DateTime moveByWallClock(const DateTime& value, const DateTime& from, const DateTime& to) {
  if (from.isUtc() != to.isUtc()) return value + (to - from);
  const qint64 step = to.wallMicros() - from.wallMicros();
  return value.isUtc() ? value.addMicros(step) : DateTime::fromWallMicros(value.wallMicros() + step);
}

DateTime copyTimeToDate(const DateTime& timeSource, const DateTime& dateSource) {
  return dateSource.plain().withTime(timeSource.hour(), timeSource.minute(), timeSource.second(),
                                     timeSource.millisecond(), timeSource.microsecond());
}

bool isSameDateTime(const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
  if (!a || !b) return !a && !b;
  return isSameDisplayedMinute(*a, *b);
}

bool isSameDisplayedMinute(const DateTime& a, const DateTime& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day() && a.hour() == b.hour() &&
         a.minute() == b.minute();
}

}  // namespace Utils
