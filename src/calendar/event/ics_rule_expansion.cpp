#include "calendar/event/ics_rule_expansion.h"

#include "calendar/event/item_zones.h"
#include "ics/format/ics_text.h"
#include "time/utils_zones.h"

#include <libical/ical.h>

#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// A parsed rule; libical hands the RSCALE text to the caller to free.
class ParsedRule {
 public:
  explicit ParsedRule(const QString& text) {
    icalerror_clear_errno();
    const QByteArray bytes = text.toUtf8();
    _value = icalrecurrencetype_from_string(bytes.constData());
    _ok = _value.freq != ICAL_NO_RECURRENCE && icalerrno == ICAL_NO_ERROR;
    if (!_ok)
      _error = icalerrno != ICAL_NO_ERROR ? QString::fromUtf8(icalerror_strerror(icalerrno))
                                          : QStringLiteral("no frequency");
    icalerror_clear_errno();
    // libical bounds the matches it returns, not the steps it takes to find
    // one: an hourly or finer rule filtered by days or months can step
    // through centuries of minutes for a date that never comes.
    if (_ok && subDaily() && filtersDays()) {
      _ok = false;
      _error = QStringLiteral("a rule finer than daily filtered by days or months");
    }
  }
  ~ParsedRule() { std::free(_value.rscale); }
  ParsedRule(const ParsedRule&) = delete;
  ParsedRule& operator=(const ParsedRule&) = delete;

  [[nodiscard]] bool ok() const { return _ok; }
  [[nodiscard]] bool subDaily() const {
    return _value.freq == ICAL_SECONDLY_RECURRENCE || _value.freq == ICAL_MINUTELY_RECURRENCE ||
           _value.freq == ICAL_HOURLY_RECURRENCE;
  }
  [[nodiscard]] bool filtersDays() const {
    const auto present = [](const short* list) { return list[0] != ICAL_RECURRENCE_ARRAY_MAX; };
    return present(_value.by_day) || present(_value.by_month_day) || present(_value.by_year_day) ||
           present(_value.by_week_no) || present(_value.by_month) || present(_value.by_set_pos);
  }
  [[nodiscard]] const QString& error() const { return _error; }
  [[nodiscard]] const icalrecurrencetype& value() const { return _value; }

 private:
  icalrecurrencetype _value{};
  bool _ok = false;
  QString _error;
};

// The rule without its own end: the series' count is put back by the caller,
// and the until is applied to each start the same way as for every rule.
QString withoutEnd(const QString& rrule) {
  QStringList parts;
  for (const QString& part : rrule.split(u';', Qt::SkipEmptyParts)) {
    const QString name = part.section(u'=', 0, 0).trimmed().toUpper();
    if (name != QLatin1String("UNTIL") && name != QLatin1String("COUNT")) parts << part.trimmed();
  }
  return parts.join(u';');
}

icaltimetype floatingTime(const DateTime& v, bool allDay) {
  icaltimetype t = icaltime_null_time();
  t.year = v.year();
  t.month = v.month();
  t.day = v.day();
  if (!allDay) {
    t.hour = v.hour();
    t.minute = v.minute();
    t.second = v.second();
  }
  t.is_date = allDay ? 1 : 0;
  return t;
}

qint64 dayNumber(const DateTime& v) { return DateTime::daysFromCivil(v.year(), v.month(), v.day()); }

// One RDATE value as a start of the series: a date keeps its day (at the
// start's time for a timed series); a zoned or UTC time moves into the
// start zone; a floating time keeps its fields.
std::optional<DateTime> rdateStart(const QString& piece, const std::optional<QString>& tzid,
                                   const IcsRuleExpansion::Request& r) {
  const QString raw = piece.section(u'/', 0, 0).trimmed();  // a PERIOD starts at its first half
  const auto parsed = DateTime::parseIso8601(raw);
  if (!parsed || parsed->year() < 1 || parsed->year() > 9999) return std::nullopt;
  if (r.allDay || !raw.contains(u'T')) {
    const DateTime day = DateTime::local(parsed->year(), parsed->month(), parsed->day());
    if (r.allDay) return day;
    return day.withTime(r.start.hour(), r.start.minute(), r.start.second());
  }
  std::optional<QString> zone;
  if (tzid) zone = Utils::canonicalizeTimezoneId(*tzid);
  if (parsed->isUtc() || (zone && !zone->isEmpty())) {
    const std::optional<QString> definition = zone == r.zone ? r.definition : std::nullopt;
    const DateTime instant = parsed->isUtc() ? *parsed : itemzones::toUtc(*parsed, zone, definition);
    return itemzones::wallClock(instant, r.zone, r.definition).plain();
  }
  return parsed->plain();
}

}  // namespace

namespace IcsRuleExpansion {

bool isReadable(const QString& rrule, QString* reason) {
  ParsedRule rule(withoutEnd(rrule));
  if (!rule.ok() && reason) *reason = rule.error();
  return rule.ok();
}

Result expand(const Request& r) {
  Result result;
  QList<DateTime> found;
  QSet<qint64> days;
  const qint64 startDay = dayNumber(r.start);
  // Listed dates with a count are counted from the start, whatever the range.
  const bool countedDates = r.rrule.trimmed().isEmpty() && r.count;
  const qint64 firstDay = countedDates ? startDay : dayNumber(r.rangeStart);
  const auto offer = [&](const DateTime& v, const DateTime& limit) {
    const qint64 day = dayNumber(v);
    if (day <= startDay || day < firstDay || v.isAfter(limit) || days.contains(day)) return;
    days.insert(day);
    found << v;
  };

  if (!r.rrule.trimmed().isEmpty()) {
    // The count is kept here, not by libical: the start is the first of
    // COUNT whether or not the rule gives its date (RFC 5545), and libical
    // counts only the dates the rule gives.
    ParsedRule rule(withoutEnd(r.rrule));
    const int afterStart = r.count ? std::max(0, *r.count - 1) : std::numeric_limits<int>::max();
    int counted = 0;
    if (rule.ok()) {
      const icaltimetype dtstart = floatingTime(r.start, r.allDay);
      icalrecur_iterator* it = icalrecur_iterator_new(rule.value(), dtstart);
      if (it) {
        // Without a count the walk may begin just before the range; a
        // counted one must count from the start.
        const DateTime jump = r.rangeStart.startOfDay().addDays(-1);
        if (!r.count && jump.isAfter(r.start)) {
          if (!icalrecur_iterator_set_start(it, floatingTime(jump, r.allDay))) {
            icalrecur_iterator_free(it);
            it = icalrecur_iterator_new(rule.value(), dtstart);
          }
        }
        icalerror_clear_errno();
        for (int steps = 0; it && counted < afterStart; ++steps) {
          if (steps >= r.stepLimit) {
            result.hitLimit = true;
            break;
          }
          const icaltimetype t = icalrecur_iterator_next(it);
          if (icaltime_is_null_time(t) || t.year > 9999) break;
          const DateTime v = r.allDay ? DateTime::local(t.year, t.month, t.day)
                                      : DateTime::local(t.year, t.month, t.day, t.hour, t.minute, t.second);
          if (v.isAfter(r.limit)) break;
          if (!v.isAfter(r.start)) continue;  // the start itself, counted already
          ++counted;
          offer(v, r.limit);
        }
        if (it) icalrecur_iterator_free(it);
        icalerror_clear_errno();
      }
    }
  }

  for (const QString& line : r.rdateLines) {
    const auto parsed = ics::parseContentLine(line);
    if (!parsed) continue;
    const auto tzid = parsed->parameter(QStringLiteral("TZID"));
    for (const QString& piece : parsed->value.split(u',', Qt::SkipEmptyParts))
      if (auto v = rdateStart(piece, tzid, r)) offer(*v, r.rdateLimit.value_or(r.limit));
  }
  std::sort(found.begin(), found.end(), [](const DateTime& a, const DateTime& b) { return a.wallMicros() < b.wallMicros(); });
  if (countedDates) {
    found = found.mid(0, std::max(0, *r.count - 1));
    const qint64 rangeDay = dayNumber(r.rangeStart);
    found.removeIf([&](const DateTime& v) { return dayNumber(v) < rangeDay; });
  }
  result.starts = found;
  return result;
}

QStringList currentRdateLines(const Request& request) {
  if (request.rdateLines.isEmpty()) return {};
  // The days the listed dates give (without the RRULE's), plus the start's.
  Request dates = request;
  dates.limit = request.rdateLimit.value_or(request.limit);
  dates.rdateLimit.reset();
  dates.rrule.clear();
  if (!request.rrule.trimmed().isEmpty()) dates.count.reset();
  dates.rangeStart = request.start;
  QSet<qint64> kept{dayNumber(request.start)};
  for (const DateTime& v : expand(dates).starts) kept.insert(dayNumber(v));

  QStringList out;
  for (const QString& line : request.rdateLines) {
    auto parsed = ics::parseContentLine(line);
    if (!parsed) continue;
    const auto tzid = parsed->parameter(QStringLiteral("TZID"));
    const QStringList pieces = parsed->value.split(u',', Qt::SkipEmptyParts);
    QStringList keep;
    for (const QString& piece : pieces) {
      const auto v = rdateStart(piece, tzid, request);
      if (v && kept.contains(dayNumber(*v))) keep << piece;
    }
    if (keep.size() == pieces.size()) {
      out << line;
    } else if (!keep.isEmpty()) {
      parsed->value = keep.join(u',');
      out << ics::formatContentLine(*parsed);
    }
  }
  return out;
}

}  // namespace IcsRuleExpansion
