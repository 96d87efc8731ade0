// Reading an imported RRULE/RDATE into EventRecurrence: exactly onto the
// fields where they can hold it, else kept as text beside the nearest rule.
#include "calendar/event/event_recurrence.h"
#include "calendar/event/ics_rule_expansion.h"
#include "calendar/event/item_zones.h"


#include <algorithm>
#include <limits>

namespace {

struct ByDay {
  std::optional<int> ordinal;
  Weekday day;
};

// Upper-case texts of a rule, as views: into the rule's own text when it is
// in upper case already (as written by nearly every peer), else into an
// upper-case copy kept here. Views into a copy stay valid: a QString's
// characters do not move when the string object does.
class UpperTexts {
 public:
  QStringView of(QStringView text) {
    bool upper = true;
    for (const QChar c : text)
      if (c.unicode() >= 0x80 || (c >= u'a' && c <= u'z')) upper = false;
    if (upper) return text;
    _copies.append(text.toString().toUpper());
    return _copies.last();
  }

 private:
  QList<QString> _copies;
};

struct Parts {
  QList<std::pair<QStringView, QStringView>> items;  // upper-case name, trimmed value
  [[nodiscard]] const QStringView* find(QLatin1String name) const {
    for (const auto& [n, v] : items)
      if (n == name) return &v;
    return nullptr;
  }
  [[nodiscard]] bool has(QLatin1String name) const { return find(name) != nullptr; }
};

// The pieces of a text between separators, as views (the text's own split
// without a list of copies).
template <typename Visit>
void forEachPiece(QStringView text, char16_t separator, bool skipEmpty, Visit&& visit) {
  for (qsizetype from = 0;;) {
    qsizetype to = text.indexOf(QChar(separator), from);
    if (to < 0) to = text.size();
    const QStringView piece = text.sliced(from, to - from);
    if (!(skipEmpty && piece.isEmpty()) && !visit(piece)) return;
    if (to == text.size()) return;
    from = to + 1;
  }
}

// A weekday's two-letter code, in upper case.
std::optional<Weekday> weekdayOfCode(QStringView code) {
  static const char* const codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  for (int i = 0; i < 7; ++i)
    if (code == QLatin1String(codes[i], 2)) return Weekday(i);
  return std::nullopt;
}

// One BYDAY item, upper case: an optional signed ordinal of one or two
// digits, then the weekday ("MO", "-1SU", "+2TH"). Read by hand: a pattern
// per item was a tenth of reading a rule.
std::optional<ByDay> byDayOf(QStringView itemIn) {
  const QStringView item = itemIn.trimmed();
  if (item.size() < 2) return std::nullopt;
  const QStringView number = item.first(item.size() - 2);
  const auto day = weekdayOfCode(item.last(2));
  if (!day) return std::nullopt;
  if (number.isEmpty()) return ByDay{std::nullopt, *day};
  const qsizetype digits = number.size() - (number.front() == u'+' || number.front() == u'-' ? 1 : 0);
  if (digits < 1 || digits > 2) return std::nullopt;
  for (const QChar c : number.last(digits))
    if (c < u'0' || c > u'9') return std::nullopt;
  return ByDay{number.toInt(), *day};
}

std::optional<QList<int>> intList(QStringView value) {
  QList<int> out;
  bool good = true;
  forEachPiece(value, u',', false, [&](QStringView item) {
    bool ok = false;
    const int v = item.trimmed().toInt(&ok);
    if (ok) out << v;
    return good = ok;
  });
  if (!good) return std::nullopt;
  return out;
}

// The UNTIL of an imported rule as the model keeps it. An all-day series
// ends on the date as written, whatever the device zone. A timed one ends at
// an instant: UTC moves into the start zone's wall clock; a time that lands
// exactly on midnight is nudged by a microsecond so that it is not taken for
// a date-only end.
std::optional<DateTime> readUntil(QStringView value, const IcsRuleSource& src) {
  const auto parsed = DateTime::parseIso8601(value.trimmed());
  if (!parsed || parsed->year() < 1 || parsed->year() > 9999) return std::nullopt;
  if (src.allDay) return DateTime::local(parsed->year(), parsed->month(), parsed->day());
  if (!value.contains(u'T') && !value.contains(u't')) return DateTime::local(parsed->year(), parsed->month(), parsed->day());
  DateTime until = *parsed;
  if (until.isUtc() && src.zone && !src.zone->isEmpty()) until = itemzones::wallClock(until, src.zone, src.definition).plain();
  return EventRecurrence::untilWithTime(until);
}

QString ruleLabel(const QString& rrule) { return QStringLiteral("RRULE:") + rrule; }

}  // namespace

IcsRuleReading EventRecurrence::fromIcsRule(const IcsRuleSource& src) {
  IcsRuleReading reading;
  QStringList problems;
  QString text = src.rrule.trimmed();
  if (text.startsWith(QLatin1String("RRULE:"), Qt::CaseInsensitive)) text = text.mid(6).trimmed();
  // The listed dates, without values that carry no occurrence here (before
  // the start, unreadable): what is kept is what export writes back.
  IcsRuleExpansion::Request dates;
  for (const QString& line : src.rdateLines)
    if (!line.trimmed().isEmpty()) dates.rdateLines << line.trimmed();
  dates.start = src.start;
  dates.allDay = src.allDay;
  dates.zone = src.zone;
  dates.definition = src.definition;
  dates.limit = DateTime::local(9999, 12, 31, 23, 59, 59);
  dates.rangeStart = src.start;
  const QStringList rdates = IcsRuleExpansion::currentRdateLines(dates);

  // RDATE alone: the listed dates are the series, as many occurrences as
  // there are days from the start on (the start included). Dates that add
  // nothing to the start leave a single event.
  QString rejection;
  const auto rdateOnly = [&]() -> IcsRuleReading {
    IcsRuleReading r;
    r.problem = problems.join(u' ');
    r.rejection = rejection;
    const qsizetype later = IcsRuleExpansion::expand(dates).starts.size();
    if (later == 0) return r;
    Options o;
    o.count = int(std::min<qsizetype>(later + 1, std::numeric_limits<int>::max()));
    o.icsRuleText = rdates.join(u'\n');
    r.rule = EventRecurrence(FrequencyType::daily, std::move(o));
    return r;
  };
  const auto unusable = [&](const QString& why) -> IcsRuleReading {
    problems << QStringLiteral("重复规则无法识别，已按不重复处理: ") + ruleLabel(text) + QStringLiteral(" (") + why + u')';
    rejection = ruleLabel(text) + QStringLiteral(" (") + why + u')';
    if (!rdates.isEmpty()) return rdateOnly();
    IcsRuleReading r;
    r.problem = problems.join(u' ');
    r.rejection = rejection;
    return r;
  };

  // An empty RRULE line (holiday feeds write one under every event) states
  // no rule: the event does not repeat, and imports.
  if (text.isEmpty()) {
    if (!rdates.isEmpty()) return rdateOnly();
    IcsRuleReading r = unusable(QStringLiteral("empty"));
    r.rejection.clear();
    return r;
  }

  Parts parts;
  UpperTexts upper;
  std::optional<QString> malformed;  // the first piece without a name
  std::optional<QString> repeated;   // the first name given twice
  forEachPiece(text, u';', true, [&](QStringView piece) {
    const qsizetype eq = piece.indexOf(u'=');
    if (eq <= 0) {
      malformed = piece.toString();
      return false;
    }
    const QStringView name = upper.of(piece.first(eq).trimmed());
    if (name.startsWith(QLatin1String("X-"))) return true;
    for (const auto& [n, v] : parts.items)
      if (n == name) {
        repeated = name.toString();
        return false;
      }
    parts.items.append({name, piece.sliced(eq + 1).trimmed()});
    return true;
  });
  if (malformed) return unusable(QStringLiteral("malformed part ") + *malformed);
  if (repeated) return unusable(QStringLiteral("repeated part ") + *repeated);
  const QStringView* freqValue = parts.find(QLatin1String("FREQ"));
  const QStringView freq = freqValue ? upper.of(*freqValue) : QStringView();
  static const QLatin1String knownFrequencies[] = {
      QLatin1String("SECONDLY"), QLatin1String("MINUTELY"), QLatin1String("HOURLY"), QLatin1String("DAILY"),
      QLatin1String("WEEKLY"),   QLatin1String("MONTHLY"),  QLatin1String("YEARLY")};
  if (std::none_of(std::begin(knownFrequencies), std::end(knownFrequencies),
                   [&](QLatin1String known) { return freq == known; }))
    return unusable(QStringLiteral("missing or unknown FREQ"));

  Options o;
  if (const QStringView* v = parts.find(QLatin1String("INTERVAL"))) {
    bool ok = false;
    const int n = v->toInt(&ok);
    if (ok && n >= 1) o.interval = n;
    else problems << QStringLiteral("INTERVAL 无效，已按 1 处理: ") + ruleLabel(text);
  }
  if (const QStringView* v = parts.find(QLatin1String("COUNT"))) {
    bool ok = false;
    const int n = v->toInt(&ok);
    if (ok && n >= 1) o.count = n;
    else problems << QStringLiteral("COUNT 无效，已忽略: ") + ruleLabel(text);
  }
  if (const QStringView* v = parts.find(QLatin1String("UNTIL"))) {
    o.until = readUntil(*v, src);
    if (!o.until) problems << QStringLiteral("UNTIL 无效，已忽略: ") + ruleLabel(text);
  }
  if (const QStringView* v = parts.find(QLatin1String("WKST")))
    o.weekStart = WeekdayIcs::fromIcs(v->toString()).value_or(Weekday::mo);

  QList<ByDay> byDay;
  if (const QStringView* v = parts.find(QLatin1String("BYDAY"))) {
    std::optional<QString> bad;
    forEachPiece(upper.of(*v), u',', false, [&](QStringView item) {
      const auto read = byDayOf(item);
      if (!read) bad = item.toString();
      else byDay << *read;
      return bool(read);
    });
    if (bad) return unusable(QStringLiteral("bad BYDAY ") + *bad);
  }
  // Every numeric part must read; three of them shape the plain rule.
  QList<int> monthDays, months, setPos;
  for (const char* name : {"BYMONTHDAY", "BYMONTH", "BYSETPOS", "BYYEARDAY", "BYWEEKNO", "BYHOUR", "BYMINUTE", "BYSECOND"}) {
    const QLatin1String key(name);
    if (const QStringView* v = parts.find(key)) {
      auto list = intList(*v);
      if (!list) return unusable(QStringLiteral("bad ") + key);
      if (key == QLatin1String("BYMONTHDAY")) monthDays = std::move(*list);
      else if (key == QLatin1String("BYMONTH")) months = std::move(*list);
      else if (key == QLatin1String("BYSETPOS")) setPos = std::move(*list);
    }
  }

  // The nearest plain rule (what the editor and the descriptions show).
  FrequencyType frequency = FrequencyType::daily;
  if (freq == QLatin1String("WEEKLY")) frequency = FrequencyType::weekly;
  else if (freq == QLatin1String("MONTHLY")) frequency = FrequencyType::monthly;
  else if (freq == QLatin1String("YEARLY")) frequency = FrequencyType::yearly;
  const bool subDaily = freq == QLatin1String("HOURLY") || freq == QLatin1String("MINUTELY") || freq == QLatin1String("SECONDLY");
  const auto firstRefinement = [&](bool useSetPos) -> std::optional<MonthlyType> {
    if (!monthDays.isEmpty()) {
      const MonthlyDay md = MonthlyDay::multiple(monthDays);
      if (!md.days.isEmpty()) return MonthlyType(md);
      return std::nullopt;
    }
    if (!byDay.isEmpty()) {
      const int n = byDay.first().ordinal.value_or(useSetPos && !setPos.isEmpty() ? setPos.first() : 1);
      return MonthlyType(MonthlyWeekday{n, byDay.first().day});
    }
    return std::nullopt;
  };
  QList<Weekday> weekdays;
  bool allPlain = true;
  for (const auto& d : byDay) {
    weekdays << d.day;
    if (d.ordinal) allPlain = false;
  }
  if (subDaily) o.interval = 1;  // the nearest plain rule: every day
  if (!subDaily) {
    switch (frequency) {
      case FrequencyType::daily:
      case FrequencyType::weekly:
        if (!weekdays.isEmpty()) o.byWeekdays = weekdays;
        break;
      case FrequencyType::monthly: o.monthlyType = firstRefinement(true); break;
      case FrequencyType::yearly: {
        QList<Month> ms;
        for (int m : months)
          if (m >= 1 && m <= 12) ms << Month(m - 1);
        if (!ms.isEmpty()) o.byMonths = ms;
        o.monthlyType = firstRefinement(false);
        break;
      }
    }
  }

  // Whether the fields say exactly what the rule says. (The parts' names
  // are distinct: a repeated one made the rule unusable above.)
  QList<QStringView> others;
  for (const auto& [name, value] : parts.items)
    if (name != QLatin1String("FREQ") && name != QLatin1String("INTERVAL") && name != QLatin1String("COUNT") &&
        name != QLatin1String("UNTIL") && name != QLatin1String("WKST"))
      others << name;
  const auto only = [&](std::initializer_list<const char*> names) {
    if (others.size() != qsizetype(names.size())) return false;
    for (const char* n : names)
      if (!others.contains(QLatin1String(n))) return false;
    return true;
  };
  const auto safeMonthDay = [](int d) { return (d >= 1 && d <= 28) || (d <= -1 && d >= -28); };
  const auto safeOrdinal = [](int n) { return n != 0 && n >= -5 && n <= 5; };
  bool exact = rdates.isEmpty() && !subDaily;
  if (exact) {
    switch (frequency) {
      case FrequencyType::daily:
        if (others.isEmpty()) break;
        // Every weekday and the like: the same days as a weekly rule.
        if (only({"BYDAY"}) && allPlain && o.interval == 1) {
          frequency = FrequencyType::weekly;
          break;
        }
        exact = false;
        break;
      case FrequencyType::weekly: exact = others.isEmpty() || (only({"BYDAY"}) && allPlain); break;
      case FrequencyType::monthly:
        if (others.isEmpty()) exact = src.start.day() <= 28;  // RFC skips months without the day; the model clamps
        else if (only({"BYMONTHDAY"})) exact = std::all_of(monthDays.begin(), monthDays.end(), safeMonthDay);
        else if (only({"BYDAY"})) exact = byDay.size() == 1 && byDay.first().ordinal && safeOrdinal(*byDay.first().ordinal);
        else if (only({"BYDAY", "BYSETPOS"}))
          exact = byDay.size() == 1 && !byDay.first().ordinal && setPos.size() == 1 && safeOrdinal(setPos.first());
        else exact = false;
        break;
      case FrequencyType::yearly: {
        // The model repeats on the start's month and day.
        const bool startMonth = months == QList<int>{src.start.month()};
        const bool startDay = monthDays == QList<int>{src.start.day()};
        exact = others.isEmpty() || (only({"BYMONTH"}) && startMonth) || (only({"BYMONTHDAY"}) && startDay) ||
                (only({"BYMONTH", "BYMONTHDAY"}) && startMonth && startDay);
        if (exact) {
          o.byMonths.reset();
          o.monthlyType.reset();
        }
        break;
      }
    }
  }
  if (!exact) {
    QString reason;
    if (!IcsRuleExpansion::isReadable(text, &reason)) return unusable(reason);
    // Kept without its end: the fields hold it (so an edit of the end, a
    // split of the series, is what export writes and expansion uses).
    QStringList body;
    for (const QString& piece : text.split(u';', Qt::SkipEmptyParts)) {
      const QString name = piece.section(u'=', 0, 0).trimmed().toUpper();
      if (name != QLatin1String("UNTIL") && name != QLatin1String("COUNT")) body << piece.trimmed();
    }
    QStringList kept{ruleLabel(body.join(u';'))};
    kept << rdates;
    o.icsRuleText = kept.join(u'\n');
  }
  reading.rule = EventRecurrence(frequency, std::move(o));
  reading.problem = problems.join(u' ');
  return reading;
}
