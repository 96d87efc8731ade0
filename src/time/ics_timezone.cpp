#include "time/ics_timezone.h"

#include "utils/floor_div.h"
#include "utils/text_case.h"
#include "utils/digits.h"

#include <QRegularExpression>

#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <span>

namespace {

constexpr int maxTransitions = IcsTimezone::maxTransitions;

void setError(QString* error, const QString& message) {
  if (error) *error = message;
}

// The rules cache: (definition, year) -> rules, bounded, oldest inserted out
// first. Only built rules are kept: a block that did not build is read
// again when asked again.
class LocationCache {
 public:
  struct Entry {
    TimeZoneRulesPtr rules;
    bool borrowed = false;  // a later year's rules, found for this one
  };
  std::optional<Entry> find(const QString& definition, int year) {
    std::lock_guard lock(_mutex);
    auto it = _entries.find({definition, year});
    if (it == _entries.end()) return std::nullopt;
    return it->second;
  }
  // Rules built for a later year of the definition (at most `ahead` years
  // on) hold this year's too: a file's events ask for neighbouring years.
  TimeZoneRulesPtr findLater(const QString& definition, int year, int ahead) {
    std::lock_guard lock(_mutex);
    for (auto it = _entries.upper_bound({definition, year});
         it != _entries.end() && it->first.first == definition && it->first.second <= year + ahead; ++it)
      if (!it->second.borrowed) return it->second.rules;
    return nullptr;
  }
  void insert(const QString& definition, int year, Entry entry) {
    std::lock_guard lock(_mutex);
    const Key key{definition, year};
    if (_entries.count(key)) return;
    if (int(_order.size()) >= IcsTimezone::cacheSize) {
      _entries.erase(_order.front());
      _order.pop_front();
    }
    _entries.emplace(key, std::move(entry));
    _order.push_back(key);
  }

 private:
  using Key = std::pair<QString, int>;
  // By definition, then year. The callers pass the same few texts again and
  // again (a file's zone blocks): one text is the same at once, unread.
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const {
      if (a.first.constData() != b.first.constData() || a.first.size() != b.first.size())
        if (const int order = a.first.compare(b.first); order != 0) return order < 0;
      return a.second < b.second;
    }
  };
  std::mutex _mutex;
  std::map<Key, Entry, KeyLess> _entries;
  std::deque<Key> _order;
};

LocationCache& locationCache() {
  static LocationCache cache;  // a pure cache of derived rules
  return cache;
}

// The lines of a text as split(QRegularExpression("\\r?\\n")) gives them, without copies.
QList<QStringView> splitLines(QStringView text) {
  QList<QStringView> lines;
  for (qsizetype start = 0;;) {
    const qsizetype newline = text.indexOf(u'\n', start);
    QStringView line = text.mid(start, (newline < 0 ? text.size() : newline) - start);
    if (newline >= 0 && line.endsWith(u'\r')) line.chop(1);
    lines << line;
    if (newline < 0) return lines;
    start = newline + 1;
  }
}


// What one STANDARD or DAYLIGHT component changes to.
struct ObservanceKind {
  qint64 from, to;  // seconds
  bool daylight;
  QString name;
};
// One change: when, and of which kind (index into the kinds).
struct Observance {
  qint64 atMillis;
  int kind;
};

// The rules zone definitions carry (yearly by month and weekday, numbered
// in the month or not, or by days of the month; monthly, weekly and daily
// ones with the same filters), expanded by date arithmetic: a rule from 1601
// spans four centuries, which libical's iterator walks instance by instance
// at a high cost per step. Only shapes whose every case gives libical's
// instances are taken; any other part or value (BYSETPOS, BYYEARDAY, a
// repeated part …) is left to libical.
struct SimpleRule {
  enum class Frequency { yearly, monthly, weekly, daily } frequency = Frequency::yearly;
  int interval = 1;
  std::vector<int> months;                    // 1..12; none: every month (not yearly)
  std::vector<std::pair<int, int>> weekdays;  // (number in the month or 0, 1 = Monday … 7)
  std::vector<int> monthDays;                 // ±1..31
  std::optional<DateTime> until;              // a wall clock, inclusive
  qint64 count = 0;                           // 0: none
};

// An integer in [low, high] written as digits with an optional "-" or "+".
bool parseRuleNumber(QStringView text, int low, int high, int& out) {
  const bool negative = text.startsWith(u'-');
  if (negative || text.startsWith(u'+')) text = text.mid(1);
  if (text.isEmpty() || text.size() > 7) return false;
  int value = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c.unicode() - u'0');
  }
  if (negative) value = -value;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

std::optional<SimpleRule> simpleRule(QStringView rule) {
  static const char16_t* const weekdayCodes[] = {u"MO", u"TU", u"WE", u"TH", u"FR", u"SA", u"SU"};
  SimpleRule r;
  QStringList seen;
  bool frequencyGiven = false;
  for (const QStringView part : rule.split(u';')) {
    const qsizetype eq = part.indexOf(u'=');
    if (eq <= 0) return std::nullopt;
    const QStringView key = part.left(eq), value = part.mid(eq + 1);
    if (seen.contains(key)) return std::nullopt;
    seen << key.toString();
    if (value.isEmpty()) return std::nullopt;
    const QList<QStringView> items = value.split(u',');
    if (key == u"FREQ") {
      if (value == u"YEARLY") r.frequency = SimpleRule::Frequency::yearly;
      else if (value == u"MONTHLY") r.frequency = SimpleRule::Frequency::monthly;
      else if (value == u"WEEKLY") r.frequency = SimpleRule::Frequency::weekly;
      else if (value == u"DAILY") r.frequency = SimpleRule::Frequency::daily;
      else return std::nullopt;
      frequencyGiven = true;
    } else if (key == u"INTERVAL") {
      if (!parseRuleNumber(value, 1, 1000, r.interval)) return std::nullopt;
    } else if (key == u"BYMONTH") {
      for (const QStringView item : items) {
        int month = 0;
        if (!parseRuleNumber(item, 1, 12, month)) return std::nullopt;
        r.months.push_back(month);
      }
    } else if (key == u"BYMONTHDAY") {
      for (const QStringView item : items) {
        int day = 0;
        if (!parseRuleNumber(item, -31, 31, day) || day == 0) return std::nullopt;
        r.monthDays.push_back(day);
      }
    } else if (key == u"BYDAY") {
      for (const QStringView item : items) {
        if (item.size() < 2) return std::nullopt;
        const QStringView code = item.right(2), number = item.chopped(2);
        int weekday = 0;
        for (int k = 0; k < 7; ++k)
          if (code == QStringView(weekdayCodes[k])) weekday = k + 1;
        int n = 0;
        if (weekday == 0) return std::nullopt;
        if (!number.isEmpty() && !parseRuleNumber(number, -5, 5, n)) return std::nullopt;
        if (!number.isEmpty() && n == 0) return std::nullopt;
        r.weekdays.emplace_back(n, weekday);
      }
    } else if (key == u"UNTIL") {
      // The reader's own form: a clock ending in Z.
      if (value.size() != 16 || !value.endsWith(u'Z')) return std::nullopt;
      r.until = IcsTimezone::parseClock(value.toString());
      if (!r.until) return std::nullopt;
    } else if (key == u"COUNT") {
      int count = 0;
      if (!parseRuleNumber(value, 1, 1'000'000, count)) return std::nullopt;
      r.count = count;
    } else if (key == u"WKST") {
      if (value != u"MO") return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (!frequencyGiven || (r.until && r.count)) return std::nullopt;
  const bool yearly = r.frequency == SimpleRule::Frequency::yearly;
  const bool byMonth = yearly || r.frequency == SimpleRule::Frequency::monthly;
  if (yearly && r.months.empty()) return std::nullopt;
  for (const auto& [n, weekday] : r.weekdays) {
    // Weekdays are numbered within months only; a numbered weekday among
    // days of the month reads two ways: both left to libical.
    if (n != 0 && (!byMonth || !r.monthDays.empty())) return std::nullopt;
  }
  // Days of the month with weekly rules are not RFC 5545's, and libical
  // aligns the weeks of a longer interval its own way: both left to it.
  if (r.frequency == SimpleRule::Frequency::weekly &&
      (!r.monthDays.empty() || (r.interval > 1 && !r.weekdays.empty())))
    return std::nullopt;
  // libical reads days counted from a month's end in daily rules its own way.
  if (r.frequency == SimpleRule::Frequency::daily &&
      std::any_of(r.monthDays.begin(), r.monthDays.end(), [](int d) { return d < 0; }))
    return std::nullopt;
  if (r.months.empty())
    for (int month = 1; month <= 12; ++month) r.months.push_back(month);
  std::sort(r.months.begin(), r.months.end());
  r.months.erase(std::unique(r.months.begin(), r.months.end()), r.months.end());
  // libical refuses days of the month that no named month ever has, as it should.
  if (!r.monthDays.empty()) {
    bool possible = false;
    for (const int month : r.months)
      for (const int day : r.monthDays)
        possible = possible || std::abs(day) <= DateTime::daysInMonth(2000, month);
    if (!possible) return std::nullopt;
  }
  return r;
}

// The weekday of a day number (days since 1970-01-01, a Thursday): 1 = Monday … 7.
int weekdayOfDay(qint64 day) { return int(floorMod(day + 3, 7)) + 1; }

// The days of `month` in `year` a yearly or monthly rule names (ascending);
// `startDay` is the start's day of the month, used when the rule names no
// day. `firstDay` is the 1st's day number.
void simpleRuleDays(const SimpleRule& rule, int year, int month, qint64 firstDay, int startDay,
                    std::vector<int>& days) {
  days.clear();
  const int length = DateTime::daysInMonth(year, month);
  const int firstWeekday = weekdayOfDay(firstDay);
  const auto weekdayOf = [&](int day) { return (firstWeekday - 1 + day - 1) % 7 + 1; };
  if (!rule.monthDays.empty()) {
    for (const int d : rule.monthDays) {
      const int day = d > 0 ? d : length + 1 + d;
      if (day < 1 || day > length) continue;
      if (rule.weekdays.empty()) {
        days.push_back(day);
        continue;
      }
      for (const auto& [n, weekday] : rule.weekdays)
        if (weekdayOf(day) == weekday) {
          days.push_back(day);
          break;
        }
    }
  } else if (!rule.weekdays.empty()) {
    for (const auto& [n, weekday] : rule.weekdays) {
      const int first = 1 + (weekday - firstWeekday + 7) % 7;
      if (n == 0) {
        for (int day = first; day <= length; day += 7) days.push_back(day);
      } else if (n > 0) {
        if (const int day = first + 7 * (n - 1); day <= length) days.push_back(day);
      } else {
        const int last = first + 7 * ((length - first) / 7);
        if (const int day = last + 7 * (n + 1); day >= 1) days.push_back(day);
      }
    }
  } else if (startDay <= length) {
    days.push_back(startDay);
  }
  if (days.size() > 1) {
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
  }
}

// Whether a day passes a daily or weekly rule's filters (months, days of the
// month, plain weekdays).
bool simpleRuleKeepsDay(const SimpleRule& rule, qint64 day) {
  const DateTime::Civil civil = DateTime::civilFromDays(day);
  if (!std::binary_search(rule.months.begin(), rule.months.end(), civil.month)) return false;
  if (!rule.monthDays.empty()) {
    const int length = DateTime::daysInMonth(civil.year, civil.month);
    if (std::none_of(rule.monthDays.begin(), rule.monthDays.end(),
                     [&](int d) { return (d > 0 ? d : length + 1 + d) == civil.day; }))
      return false;
  }
  if (rule.frequency == SimpleRule::Frequency::daily && !rule.weekdays.empty()) {
    const int weekday = weekdayOfDay(day);
    if (std::none_of(rule.weekdays.begin(), rule.weekdays.end(), [&](const auto& w) { return w.second == weekday; }))
      return false;
  }
  return true;
}

// The instances of a simple rule from `start` before `limit`, at most
// `stepLimit` + 1 of them, as libical's iterator gives them: instances
// before the start are none, COUNT counts from the first one at or after
// it. The walk goes by days, weeks, months or years, so it ends within the
// limit's year whatever the filters let through.
void expandSimpleRule(const SimpleRule& rule, const DateTime& start, const DateTime& limit, qint64 stepLimit,
                      std::vector<qint64>& starts) {
  constexpr qint64 microsPerDay = 86'400'000'000LL;
  const qint64 startDayNumber = DateTime::daysFromCivil(start.year(), start.month(), start.day());
  const qint64 timeOfDay = start.microsecondsSinceEpoch() - startDayNumber * microsPerDay;
  const qint64 startMicros = start.microsecondsSinceEpoch(), limitMicros = limit.microsecondsSinceEpoch();
  const qint64 untilMicros = rule.until ? rule.until->microsecondsSinceEpoch() : std::numeric_limits<qint64>::max();
  const qint64 limitDay = floorDiv(limitMicros, microsPerDay) + 1;
  qint64 taken = 0;
  // False once the walk is over.
  const auto take = [&](qint64 day) {
    const qint64 micros = day * microsPerDay + timeOfDay;
    if (micros < startMicros) return true;
    if (micros > untilMicros || micros >= limitMicros) return false;
    if (taken > stepLimit || (rule.count && taken >= rule.count)) return false;
    starts.push_back(micros);
    ++taken;
    return true;
  };
  const int startDay = start.day();
  std::vector<int> days;
  switch (rule.frequency) {
    case SimpleRule::Frequency::yearly:
    case SimpleRule::Frequency::monthly: {
      const bool yearly = rule.frequency == SimpleRule::Frequency::yearly;
      const qint64 lastMonth = qint64(limit.year()) * 12 + 11;
      const qint64 step = yearly ? 12LL * rule.interval : rule.interval;
      for (qint64 period = qint64(start.year()) * 12 + (yearly ? 0 : start.month() - 1); period <= lastMonth;
           period += step) {
        const int year = int(floorDiv(period, 12));
        for (const int month : rule.months) {
          if (!yearly && month != int(floorMod(period, 12)) + 1) continue;
          const qint64 firstDay = DateTime::daysFromCivil(year, month, 1);
          simpleRuleDays(rule, year, month, firstDay, startDay, days);
          for (const int day : days)
            if (!take(firstDay + day - 1)) return;
        }
      }
      return;
    }
    case SimpleRule::Frequency::weekly: {
      std::vector<int> weekdays;
      for (const auto& [n, weekday] : rule.weekdays) weekdays.push_back(weekday);
      if (weekdays.empty()) weekdays.push_back(weekdayOfDay(startDayNumber));
      std::sort(weekdays.begin(), weekdays.end());
      weekdays.erase(std::unique(weekdays.begin(), weekdays.end()), weekdays.end());
      // Weeks start on Monday (the only week start read here).
      for (qint64 monday = startDayNumber - (weekdayOfDay(startDayNumber) - 1); monday < limitDay;
           monday += 7LL * rule.interval)
        for (const int weekday : weekdays)
          if (const qint64 day = monday + weekday - 1; simpleRuleKeepsDay(rule, day) && !take(day)) return;
      return;
    }
    case SimpleRule::Frequency::daily:
      for (qint64 day = startDayNumber; day < limitDay; day += rule.interval)
        if (simpleRuleKeepsDay(rule, day) && !take(day)) return;
      return;
  }
}

// libical's iterator over `recur` from `start`: the instances before
// `limit`, at most `stepLimit` + 1 of them.
bool expandWithLibical(const icalrecurrencetype& recur, const DateTime& start, const DateTime& limit, qint64 stepLimit,
                       std::vector<qint64>& starts, QString* error) {
  icaltimetype dtstart = icaltime_null_time();
  dtstart.year = start.year();
  dtstart.month = start.month();
  dtstart.day = start.day();
  dtstart.hour = start.hour();
  dtstart.minute = start.minute();
  dtstart.second = start.second();
  dtstart.is_date = 0;
  dtstart.zone = icaltimezone_get_utc_timezone();
  icalrecur_iterator* it = icalrecur_iterator_new(recur, dtstart);
  if (!it) {
    setError(error, QStringLiteral("Unsupported VTIMEZONE rule: ") + QString::fromUtf8(icalerror_strerror(icalerrno)));
    icalerror_clear_errno();
    return false;
  }
  for (qint64 taken = 0; taken <= stepLimit; ++taken) {
    const icaltimetype next = icalrecur_iterator_next(it);
    if (icaltime_is_null_time(next) || next.year > limit.year()) break;
    const DateTime value = DateTime::utc(next.year, next.month, next.day, next.hour, next.minute, next.second);
    if (!value.isBefore(limit)) break;
    starts.push_back(value.microsecondsSinceEpoch());
  }
  icalrecur_iterator_free(it);
  return true;
}

// Expands `RRULE:<rule>` from `start` over the instances before `limit`.
// Rules repeat yearly, monthly, weekly or daily (an hourly rule under
// BYMONTH filters spins inside libical; a minutely one never ends), and at
// most one instance more than a component may hold is taken, so no rule can
// keep the reader busy.
bool expandRule(const QString& rule, const DateTime& start, const DateTime& limit, std::vector<qint64>& starts,
                QString* error) {
  // libical reports a repeated part as malformed, as it should.
  icalerror_clear_errno();
  const QByteArray ruleText = rule.toUtf8();
  icalrecurrencetype recur = icalrecurrencetype_from_string(ruleText.constData());
  // libical leaves the RSCALE text to the caller.
  struct FreeRscale {
    icalrecurrencetype& r;
    ~FreeRscale() {
      std::free(r.rscale);
      r.rscale = nullptr;
    }
  } freeRscale{recur};
  if (recur.freq == ICAL_NO_RECURRENCE || icalerrno != ICAL_NO_ERROR) {
    const QString reason = icalerrno != ICAL_NO_ERROR ? QString::fromUtf8(icalerror_strerror(icalerrno))
                                                      : QStringLiteral("no frequency");
    icalerror_clear_errno();
    setError(error, QStringLiteral("Unsupported VTIMEZONE rule: ") + reason);
    return false;
  }
  if (recur.freq != ICAL_YEARLY_RECURRENCE && recur.freq != ICAL_MONTHLY_RECURRENCE &&
      recur.freq != ICAL_WEEKLY_RECURRENCE && recur.freq != ICAL_DAILY_RECURRENCE) {
    setError(error, QStringLiteral("Unsupported VTIMEZONE rule: observances repeat at most daily"));
    return false;
  }
  // One more instance than a component may hold: that one makes it too many.
  const qint64 stepLimit = maxTransitions;
  // A yearly or monthly rule naming no day keeps the start's, which libical
  // moves in months that lack it: left to it past the 28th.
  const auto simple = simpleRule(rule);
  const bool monthBased = simple && (simple->frequency == SimpleRule::Frequency::yearly ||
                                     simple->frequency == SimpleRule::Frequency::monthly);
  if (simple && (!monthBased || !simple->weekdays.empty() || !simple->monthDays.empty() || start.day() <= 28)) {
    expandSimpleRule(*simple, start, limit, stepLimit, starts);
  } else if (!expandWithLibical(recur, start, limit, stepLimit, starts, error)) {
    return false;
  }
  // The date arithmetic gives its instances in order already.
  if (!std::is_sorted(starts.begin(), starts.end())) std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  if (int(starts.size()) > maxTransitions) {
    setError(error, QStringLiteral("Excessive VTIMEZONE transitions"));
    return false;
  }
  return true;
}

// The first line of `lines` that reads NAME, optional ;parameters, ":" and
// a value: the value up to any CR, untrimmed (IcsTimezone::property's rule).
std::optional<QStringView> propertyIn(std::span<const QStringView> lines, QStringView name) {
  for (const QStringView line : lines) {
    if (!startsWithIgnoringCase(line, name)) continue;
    const QStringView rest = line.mid(name.size());
    qsizetype colon = -1;
    if (rest.startsWith(u':')) colon = 0;
    else if (rest.startsWith(u';')) colon = rest.indexOf(u':');
    if (colon < 0 || rest.left(colon).contains(u'\r')) continue;
    QStringView value = rest.mid(colon + 1);
    if (const qsizetype cr = value.indexOf(u'\r'); cr >= 0) value = value.left(cr);
    return value;
  }
  return std::nullopt;
}

std::optional<QString> trimmedPropertyIn(std::span<const QStringView> lines, QStringView name) {
  const auto value = propertyIn(lines, name);
  return value ? std::optional<QString>(value->trimmed().toString()) : std::nullopt;
}

// The observances of one STANDARD or DAYLIGHT component, given as its lines
// (BEGIN and END included), each read once.
bool readObservances(std::span<const QStringView> component, bool daylight, const QString& tzid, const DateTime& limit,
                     std::vector<ObservanceKind>& kinds, std::vector<Observance>& out, bool& openEnded,
                     QString* error) {
  const auto start = IcsTimezone::parseClock(trimmedPropertyIn(component, u"DTSTART").value_or(QString()), error);
  if (!start) return false;
  const auto from = IcsTimezone::parseOffset(trimmedPropertyIn(component, u"TZOFFSETFROM").value_or(QString()), error);
  if (!from) return false;
  const auto to = IcsTimezone::parseOffset(trimmedPropertyIn(component, u"TZOFFSETTO").value_or(QString()), error);
  if (!to) return false;
  const QString name = trimmedPropertyIn(component, u"TZNAME").value_or(tzid);

  std::vector<qint64> starts{start->microsecondsSinceEpoch()};
  if (auto rrule = trimmedPropertyIn(component, u"RRULE"); rrule && start->isBefore(limit)) {
    QString rule = *rrule;
    // The patterns below only where their key is present: most rules have neither.
    if (rule.contains(QLatin1String("WKST="), Qt::CaseInsensitive)) {
      static const QRegularExpression weekStart(QStringLiteral("(?:^|;)WKST=([^;]+)"), QRegularExpression::CaseInsensitiveOption);
      if (const auto m = weekStart.match(rule); m.hasMatch() && m.captured(1).compare(QLatin1String("MO"), Qt::CaseInsensitive) != 0) {
        const QString upper = rule.toUpper();
        if (!upper.contains(QLatin1String("FREQ=YEARLY")) || upper.contains(QLatin1String("BYWEEKNO="))) {
          setError(error, QStringLiteral("Unsupported observance week start"));
          return false;
        }
        // Yearly rules without week numbers do not depend on the week start.
        static const QRegularExpression weekStartPart(QStringLiteral(";WKST=[^;]+"), QRegularExpression::CaseInsensitiveOption);
        rule.remove(weekStartPart);
      }
    }
    // UNTIL is a UTC instant; rules work in wall clocks, so move it into the observance's.
    if (rule.contains(QLatin1String("UNTIL="), Qt::CaseInsensitive)) {
      static const QRegularExpression until(QStringLiteral("UNTIL=([^;]+)"), QRegularExpression::CaseInsensitiveOption);
      QString rewritten;
      qsizetype last = 0;
      for (auto it = until.globalMatch(rule); it.hasNext();) {
        const auto m = it.next();
        const auto limitClock = IcsTimezone::parseClock(m.captured(1), error);
        if (!limitClock) return false;
        rewritten += rule.mid(last, m.capturedStart() - last) + QStringLiteral("UNTIL=") +
                     IcsTimezone::clock(limitClock->addSeconds(*from)) + 'Z';
        last = m.capturedEnd();
      }
      rule = rewritten + rule.mid(last);
    }
    const QString upper = rule.toUpper();
    if (!upper.contains(QLatin1String("UNTIL=")) && !upper.contains(QLatin1String("COUNT="))) openEnded = true;
    if (!expandRule(rule, *start, limit, starts, error)) return false;
  }

  // Every RDATE line's dates (what ^RDATE(;params)?:(.+) finds, line by line).
  for (qsizetype i = 0; i < qsizetype(component.size()); ++i) {
    const QStringView line = component[size_t(i)];
    if (!startsWithIgnoringCase(line, QStringView(u"RDATE"))) continue;
    const auto value = propertyIn(component.subspan(size_t(i), 1), u"RDATE");
    if (!value || value->isEmpty()) continue;
    for (const QStringView date : value->split(u',')) {
      const auto clock = IcsTimezone::parseClock(date.toString(), error);
      if (!clock) return false;
      starts.push_back(clock->microsecondsSinceEpoch());
    }
  }
  if (!std::is_sorted(starts.begin(), starts.end())) std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  const int kind = int(kinds.size());
  kinds.push_back(ObservanceKind{*from, *to, daylight, name});
  // (No reserve here: growing by exactly one component's starts each time
  // would copy the whole list once per component.)
  for (qint64 micros : starts) out.push_back(Observance{micros / 1000 - *from * 1000, kind});
  return true;
}

// Each component of that name among `lines` (as IcsTimezone::components
// finds them), as the range of its lines, BEGIN and END included.
std::vector<std::pair<qsizetype, qsizetype>> componentRanges(std::span<const QStringView> lines, QStringView name) {
  const QString begin = QStringLiteral("BEGIN:") + name.toString().toUpper();
  std::vector<std::pair<qsizetype, qsizetype>> found;
  int depth = 0;
  qsizetype first = 0;
  for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
    const QStringView line = lines[size_t(i)];
    const QString key = mayBeComponentBoundary(line) ? line.trimmed().toString().toUpper() : QString();
    if (depth == 0) {
      if (key == begin) {
        depth = 1;
        first = i;
      }
      continue;
    }
    if (key.startsWith(QLatin1String("BEGIN:"))) ++depth;
    else if (key.startsWith(QLatin1String("END:"))) --depth;
    if (depth == 0) found.emplace_back(first, i + 1);
  }
  return found;
}

int findOrAddZone(std::vector<TimeZoneOffset>& zones, const TimeZoneOffset& zone) {
  auto it = std::find(zones.begin(), zones.end(), zone);
  if (it != zones.end()) return int(it - zones.begin());
  zones.push_back(zone);
  return int(zones.size()) - 1;
}

TimeZoneRulesPtr buildLocation(const QString& definition, int year, QString* error) {
  // The definition's lines, unfolded once, read in place.
  const QString unfolded = IcsTimezone::unfold(definition);
  const QList<QStringView> lines = splitLines(unfolded);
  const QString tzid = trimmedPropertyIn(lines, u"TZID").value_or(QString());
  if (tzid.isEmpty()) {
    setError(error, QStringLiteral("VTIMEZONE requires TZID"));
    return nullptr;
  }
  const DateTime limit = DateTime::utc(year + 2, 1, 1);
  const std::vector<std::pair<qsizetype, qsizetype>> ranges[] = {componentRanges(lines, u"STANDARD"),
                                                                  componentRanges(lines, u"DAYLIGHT")};
  // Counted before any is read: a block built to be slow costs one pass over its lines.
  if (const size_t count = ranges[0].size() + ranges[1].size(); count > size_t(IcsTimezone::maxObservances)) {
    setError(error, QStringLiteral("VTIMEZONE %1 holds %2 observances, more than %3")
                        .arg(tzid)
                        .arg(count)
                        .arg(IcsTimezone::maxObservances));
    return nullptr;
  }
  std::vector<ObservanceKind> kinds;
  std::vector<Observance> observances;
  bool openEnded = false;
  for (const bool daylight : {false, true}) {
    for (const auto& [first, end] : ranges[daylight ? 1 : 0]) {
      std::span<const QStringView> component(lines.constData() + first, size_t(end - first));
      // A line of the unfolded text may still start with a blank (after an
      // empty line); the component's own text unfolds it once more.
      QString refolded;
      QList<QStringView> relines;
      if (std::any_of(component.begin() + 1, component.end(),
                      [](QStringView l) { return l.startsWith(u' ') || l.startsWith(u'\t'); })) {
        for (const QStringView l : component) refolded += l + QStringLiteral("\r\n");
        refolded = IcsTimezone::unfold(refolded);
        relines = splitLines(refolded);
        component = std::span<const QStringView>(relines.constData(), size_t(relines.size()));
      }
      if (!readObservances(component, daylight, tzid, limit, kinds, observances, openEnded, error)) return nullptr;
      if (observances.size() > size_t(maxTransitions)) {
        setError(error, QStringLiteral("VTIMEZONE %1 changes more than %2 times").arg(tzid).arg(maxTransitions));
        return nullptr;
      }
    }
  }
  if (observances.empty()) {
    setError(error, QStringLiteral("VTIMEZONE requires observances"));
    return nullptr;
  }
  std::stable_sort(observances.begin(), observances.end(),
                   [](const Observance& a, const Observance& b) { return a.atMillis < b.atMillis; });

  std::vector<TimeZoneOffset> zones{TimeZoneOffset{kinds[observances.front().kind].from, false, tzid}};
  std::vector<int> zoneOfKind(kinds.size(), -1);
  std::vector<TimeZoneRules::Transition> transitions{{TimeZoneRules::earliestMillis, 0}};
  transitions.reserve(observances.size() + 1);
  for (const auto& o : observances) {
    int& zone = zoneOfKind[o.kind];
    if (zone < 0) {
      const ObservanceKind& k = kinds[o.kind];
      zone = findOrAddZone(zones, TimeZoneOffset{k.to, k.daylight, k.name});
    }
    if (o.atMillis == transitions.back().atMillis) transitions.back().zone = zone;
    else transitions.push_back({o.atMillis, zone});
  }
  return std::make_shared<const TimeZoneRules>(tzid, std::move(transitions), std::move(zones),
                                               openEnded ? year + 1 : 0);
}

}  // namespace

QString IcsTimezone::unfold(const QString& text) {
  // Removes every \r?\n followed by a blank or tab, with that blank or tab.
  const auto folded = [&] {
    const QStringView t(text);
    for (qsizetype at = t.indexOf(u'\n'); at >= 0 && at + 1 < t.size(); at = t.indexOf(u'\n', at + 1))
      if (t[at + 1] == u' ' || t[at + 1] == u'\t') return true;
    return false;
  };
  if (!folded()) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype next = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? i + 1 : i;
    if (text[next] == '\n' && next + 1 < text.size() && (text[next + 1] == ' ' || text[next + 1] == '\t')) {
      i = next + 1;
      continue;
    }
    out += text[i];
  }
  return out;
}

QStringList IcsTimezone::components(const QString& text, const QString& name) {
  const QString begin = QStringLiteral("BEGIN:") + name.toUpper();
  const QString unfolded = unfold(text);
  QStringList found, collected;
  int depth = 0;
  for (const QStringView line : splitLines(unfolded)) {
    const QString key = mayBeComponentBoundary(line) ? line.trimmed().toString().toUpper() : QString();
    if (depth == 0) {
      if (key == begin) {
        depth = 1;
        collected = {line.toString()};
      }
      continue;
    }
    collected.append(line.toString());
    if (key.startsWith(QLatin1String("BEGIN:"))) ++depth;
    else if (key.startsWith(QLatin1String("END:"))) --depth;
    if (depth == 0) found.append(collected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  }
  return found;
}

std::optional<QString> IcsTimezone::property(const QString& text, const QString& name) {
  // The first line reading NAME, optional ;parameters, ":" and the value (a
  // scan, as rule texts are read often).
  const QString unfolded = unfold(text);
  qsizetype start = 0;
  while (start <= unfolded.size()) {
    qsizetype end = unfolded.indexOf('\n', start);
    if (end < 0) end = unfolded.size();
    const QStringView line = QStringView(unfolded).mid(start, end - start);
    if (line.startsWith(name, Qt::CaseInsensitive)) {
      QStringView rest = line.mid(name.size());
      qsizetype colon = -1;
      if (rest.startsWith(':')) colon = 0;
      else if (rest.startsWith(';')) colon = rest.indexOf(':');
      if (colon >= 0) {
        QStringView value = rest.mid(colon + 1);
        const qsizetype cr = value.indexOf('\r');
        if (cr >= 0) value = value.left(cr);
        if (!(rest.left(colon).contains('\r'))) return value.trimmed().toString();
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<QString> IcsTimezone::timezoneId(const QString& text, const QString& name) {
  const QString upperName = name.toUpper();
  const bool letterFirst = !upperName.isEmpty() && upperName[0] >= u'A' && upperName[0] <= u'Z';
  const QString unfolded = unfold(text);
  for (const QStringView view : splitLines(unfolded)) {
    if (letterFirst && !mayUpperCaseStartWith(view, upperName[0].unicode())) continue;
    const QString line = view.toString();
    const QString upper = line.toUpper();
    if (!upper.startsWith(upperName + ';') && !upper.startsWith(upperName + ':')) continue;
    static const QRegularExpression tzidParam(QStringLiteral(";TZID=(?:\"([^\"]*)\"|([^;:\\r\\n]*))"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (const auto m = tzidParam.match(line); m.hasMatch()) {
      QString value = m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2);
      // RFC 6868 escapes.
      QString out;
      for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '^' && i + 1 < value.size()) {
          const QChar next = value[i + 1];
          if (next == '^') { out += '^'; ++i; continue; }
          if (next == '\'') { out += '"'; ++i; continue; }
          if (next == 'n' || next == 'N') { out += '\n'; ++i; continue; }
        }
        out += value[i];
      }
      return out;
    }
    int end = int(line.size());
    while (end > 0 && line[end - 1].isSpace()) --end;
    if (end > 0 && (line[end - 1] == 'Z' || line[end - 1] == 'z')) return QStringLiteral("UTC");
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<DateTime> IcsTimezone::parseClock(const QString& text, QString* error) {
  // ^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z?$, read by hand: rules list hundreds of them.
  const QString trimmed = text.trimmed();
  const auto digitsAt = [&](qsizetype from, qsizetype count, int& out) {
    out = 0;
    for (qsizetype i = from; i < from + count; ++i) {
      const char16_t c = trimmed[i].unicode();
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  const bool shaped = (trimmed.size() == 15 || (trimmed.size() == 16 && trimmed[15] == 'Z')) && trimmed[8] == 'T' &&
                      digitsAt(0, 4, y) && digitsAt(4, 2, mo) && digitsAt(6, 2, d) && digitsAt(9, 2, h) &&
                      digitsAt(11, 2, mi) && digitsAt(13, 2, s);
  if (!shaped) {
    setError(error, QStringLiteral("Invalid VTIMEZONE clock: ") + text);
    return std::nullopt;
  }
  const int second = s == 60 ? 59 : s;  // a leap second reads as the second before
  const DateTime value = DateTime::utc(y, mo, d, h, mi, second);
  if (value.year() != y || value.month() != mo || value.day() != d || value.hour() != h || value.minute() != mi ||
      value.second() != second) {
    setError(error, QStringLiteral("Invalid VTIMEZONE date: ") + text);
    return std::nullopt;
  }
  return value;
}

std::optional<qint64> IcsTimezone::parseOffset(const QString& text, QString* error) {
  // The usual form (±hhmm or ±hhmmss in ASCII digits) read by hand: a file
  // with hundreds of zone blocks has thousands. Anything else takes the pattern.
  if ((text.size() == 5 || text.size() == 7) && (text[0] == u'+' || text[0] == u'-')) {
    int fields[3] = {0, 0, 0};
    bool digits = true;
    for (qsizetype i = 1; i < text.size() && digits; ++i) {
      const char16_t c = text[i].unicode();
      digits = c >= u'0' && c <= u'9';
      fields[(i - 1) / 2] = fields[(i - 1) / 2] * 10 + (c - u'0');
    }
    if (digits) {
      if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) {
        setError(error, QStringLiteral("Invalid UTC-OFFSET: ") + text);
        return std::nullopt;
      }
      const qint64 seconds = fields[0] * 3600 + fields[1] * 60 + fields[2];
      return text[0] == u'-' ? -seconds : seconds;
    }
  }
  static const QRegularExpression re(QStringLiteral("^([+-])(\\d{2})(\\d{2})(\\d{2})?$"));
  const auto m = re.match(text);
  const int h = m.captured(2).toInt(), mi = m.captured(3).toInt(), s = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  if (!m.hasMatch() || h > 23 || mi > 59 || s > 59) {
    setError(error, QStringLiteral("Invalid UTC-OFFSET: ") + text);
    return std::nullopt;
  }
  const qint64 seconds = h * 3600 + mi * 60 + s;
  return m.captured(1) == QLatin1String("-") ? -seconds : seconds;
}

QString IcsTimezone::clock(const DateTime& value) {
  return QStringLiteral("%1").arg(value.year(), 4, 10, QLatin1Char('0')) + Utils::twoDigits(value.month()) + Utils::twoDigits(value.day()) +
         'T' + Utils::twoDigits(value.hour()) + Utils::twoDigits(value.minute()) + Utils::twoDigits(value.second());
}

QString IcsTimezone::offset(qint64 offsetSeconds) {
  const qint64 a = qAbs(offsetSeconds);
  QString text = (offsetSeconds < 0 ? QStringLiteral("-") : QStringLiteral("+")) + Utils::twoDigits(a / 3600) + Utils::twoDigits(a / 60 % 60);
  if (a % 60 != 0) text += Utils::twoDigits(a % 60);
  return text;
}

TimeZoneRulesPtr IcsTimezone::location(const QString& definition, int yearIn, QString* error) {
  // Rules are built through `year`: a date-time far outside the calendar's
  // years must not make the build walk millions of years.
  const int year = std::clamp(yearIn, 1, 9999);
  const int through = year;
  if (auto cached = locationCache().find(definition, through)) return cached->rules;
  if (auto later = locationCache().findLater(definition, through, 2)) {
    locationCache().insert(definition, through, {later, true});  // the next ask finds it at once
    return later;
  }
  auto rules = buildLocation(definition, through, error);
  if (rules) locationCache().insert(definition, through, {rules});
  return rules;
}

std::optional<DateTime> IcsTimezone::wallToUtc(const DateTime& wall, const TimeZoneRules& rules, QString* error) {
  if (auto instant = rules.utcMicrosOfWall(wall.wallMicros())) return DateTime::fromMicros(*instant, DateTimeKind::utc);
  setError(error, QStringLiteral("Cannot interpret timezone clock: ") + rules.name() + ' ' + wall.toIso8601());
  return std::nullopt;
}

QString IcsTimezone::exportLocation(const QString& tzid, const TimeZoneRules& rules, qint64 nowMicros,
                                    std::optional<qint64> sinceMicros) {
  struct GroupKey {
    qint64 before, after;
    bool daylight;
    QString abbreviation;
    bool operator==(const GroupKey&) const = default;
  };
  struct Change {
    qint64 atMillis;
    DateTime wall;  // the wall clock just before the change, as VTIMEZONE writes it
  };
  struct Group {
    GroupKey key;
    std::vector<Change> changes;
  };
  std::vector<Group> groups;
  const qint64 lowest = DateTime::utc(1601, 1, 1).millisecondsSinceEpoch();
  const qint64 highest = DateTime::utc(9998, 1, 1).millisecondsSinceEpoch();
  const auto& transitions = rules.transitions();
  int maxYear = 1601;
  // The change in force at `since`: the block starts there.
  qint64 windowStart = std::numeric_limits<qint64>::min();
  for (size_t i = 1; i < transitions.size(); ++i) {
    const qint64 at = transitions[i].atMillis;
    if (at < lowest || at > highest) continue;
    const TimeZoneOffset& before = rules.zoneAtMillis(at - 1);
    const TimeZoneOffset& after = rules.zones()[transitions[i].zone];
    if (before.offsetSeconds == after.offsetSeconds && before.isDst == after.isDst) continue;
    if (sinceMicros && at <= *sinceMicros / 1000) windowStart = at;
    const DateTime wall = DateTime::fromMicros((at + before.offsetSeconds * 1000) * 1000, DateTimeKind::utc);
    const GroupKey key{before.offsetSeconds, after.offsetSeconds, after.isDst, after.abbreviation};
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
    if (group == groups.end()) group = groups.insert(groups.end(), Group{key, {}});
    group->changes.push_back({at, wall});
    maxYear = std::max(maxYear, wall.year());
  }

  static const char* const weekdayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  const QString crlf = QStringLiteral("\r\n");
  QString out = QStringLiteral("BEGIN:VTIMEZONE") + crlf + QStringLiteral("TZID:") + tzid + crlf;
  if (groups.empty()) {
    const QString o = offset(rules.offsetSecondsAtMicros(nowMicros));
    out += QStringLiteral("BEGIN:STANDARD") + crlf + QStringLiteral("DTSTART:16010101T000000") + crlf +
           QStringLiteral("TZOFFSETFROM:") + o + crlf + QStringLiteral("TZOFFSETTO:") + o + crlf +
           QStringLiteral("END:STANDARD") + crlf;
  }
  for (const Group& g : groups) {
    const QString kind = g.key.daylight ? QStringLiteral("DAYLIGHT") : QStringLiteral("STANDARD");
    const auto& d = g.changes;
    const size_t n = d.size();
    const DateTime& last = d.back().wall;

    // The yearly rule the zone still follows: the longest run of changes up to
    // the end of the rules' data, one a year on the same weekday of the month
    // at the same clock, when the rules say it recurs on after their data.
    size_t runStart = n;
    QString rule;
    const bool ruleInForce = rules.recurringThroughYear() > 0 && last.year() >= rules.recurringThroughYear() - 1;
    if (n >= 3 && ruleInForce && last.year() >= maxYear - 1) {
      const auto same = [&](const DateTime& x) {
        return x.month() == last.month() && x.weekday() == last.weekday() && x.hour() == last.hour() &&
               x.minute() == last.minute() && x.second() == last.second();
      };
      const auto inLastWeek = [](const DateTime& x) { return x.addDays(7).month() != x.month(); };
      const auto ordinal = [](const DateTime& x) { return (x.day() - 1) / 7 + 1; };
      bool allLast = inLastWeek(last), allOrdinal = true;
      size_t first = n - 1;
      while (first > 0) {
        const DateTime& x = d[first - 1].wall;
        if (x.year() != d[first].wall.year() - 1 || !same(x)) break;
        const bool nextLast = allLast && inLastWeek(x), nextOrdinal = allOrdinal && ordinal(x) == ordinal(last);
        if (!nextLast && !nextOrdinal) break;
        allLast = nextLast;
        allOrdinal = nextOrdinal;
        --first;
      }
      if (n - first >= 3) {
        runStart = first;
        rule = QStringLiteral("FREQ=YEARLY;BYMONTH=") + QString::number(last.month()) + QStringLiteral(";BYDAY=") +
               (allLast ? QStringLiteral("-1") : QString::number(ordinal(last))) +
               QLatin1String(weekdayCodes[last.weekday() - 1]);
      }
    }

    const QString offsets = QStringLiteral("TZOFFSETFROM:") + offset(g.key.before) + crlf +
                            QStringLiteral("TZOFFSETTO:") + offset(g.key.after) + crlf;
    // The changes from the one in force at `since` on, before the rule's run.
    std::vector<DateTime> listed;
    for (size_t i = 0; i < runStart; ++i)
      if (d[i].atMillis >= windowStart) listed.push_back(d[i].wall);
    if (!listed.empty()) {
      out += QStringLiteral("BEGIN:") + kind + crlf + QStringLiteral("DTSTART:") + clock(listed.front()) + crlf + offsets;
      if (listed.size() > 1) {
        QStringList dates;
        for (size_t i = 1; i < listed.size(); ++i) dates.append(clock(listed[i]));
        out += QStringLiteral("RDATE:") + dates.join(',') + crlf;
      }
      out += QStringLiteral("END:") + kind + crlf;
    }
    if (!rule.isEmpty()) {
      // The rule from its first change the block needs (its last one when
      // `since` lies beyond the rules' data).
      size_t from = runStart;
      while (from + 1 < n && d[from].atMillis < windowStart) ++from;
      out += QStringLiteral("BEGIN:") + kind + crlf + QStringLiteral("DTSTART:") + clock(d[from].wall) + crlf + offsets +
             QStringLiteral("RRULE:") + rule + crlf + QStringLiteral("END:") + kind + crlf;
    }
  }
  out += QStringLiteral("END:VTIMEZONE") + crlf;
  return out;
}
