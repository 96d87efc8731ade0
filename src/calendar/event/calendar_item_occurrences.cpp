// Expansion of a repeating item into the start dates of its occurrences.
#include "calendar/event/calendar_item.h"
#include "calendar/event/ics_rule_expansion.h"
#include "calendar/event/lunar_helper.h"
#include "calendar/event/occurrence_date_filter.h"
#include "utils/log.h"
#include "calendar/event/item_zones.h"
#include "calendar/event/optional_zone.h"
#include "utils/floor_div.h"

#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <limits>


namespace {

constexpr int kIterationLimit = 10000;
constexpr int kLunarYearSteps = 1000;
constexpr int kLunarMonthSteps = 10000;
constexpr int kLunarMonthResults = 1000;
constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

bool isLocalDateOnly(const DateTime& v) {
  return !v.isUtc() && v.hour() == 0 && v.minute() == 0 && v.second() == 0 && v.millisecond() == 0 &&
         v.microsecond() == 0;
}

// A date-only until means "through that whole local day".
DateTime effectiveRecurrenceUntil(const DateTime& until) {
  if (isLocalDateOnly(until)) return until.startOfDay().addDays(1).addMicros(-1);
  return until;
}

// The last wall clock a series may reach.
DateTime lastWallClock() { return DateTime::local(9999, 12, 31, 23, 59, 59); }

// The candidate of a date at the template's clock time.
DateTime candidateAt(const DateTime& date, const DateTime& tmpl, bool withFraction) {
  qint64 time = tmpl.wallMicros() - tmpl.startOfDay().wallMicros();
  if (!withFraction) time -= time % 1'000'000;
  return DateTime::fromWallMicros(date.startOfDay().wallMicros() + time);
}

std::optional<DateTime> monthlyDayOccurrence(int year, int month, int day, const DateTime& tmpl) {
  const int length = DateTime::daysInMonth(year, month);
  if (day < 1) day = day + length + 1;
  else if (day > length) day = length;
  if (day < 1 || day > length) return std::nullopt;
  return DateTime::local(year, month, day, tmpl.hour(), tmpl.minute(), tmpl.second());
}

std::optional<DateTime> monthlyWeekdayOccurrence(int year, int month, int n, Weekday weekday, const DateTime& tmpl) {
  QList<int> days;
  const int length = DateTime::daysInMonth(year, month);
  for (int d = 1; d <= length; ++d)
    if (DateTime::local(year, month, d).weekday() == isoWeekday(weekday)) days << d;
  int pick = 0;
  if (n >= 1 && n <= days.size()) pick = days[n - 1];
  else if (n < 0 && -n <= days.size()) pick = days[days.size() + n];
  if (pick == 0) return std::nullopt;
  return DateTime::local(year, month, pick, tmpl.hour(), tmpl.minute(), tmpl.second());
}

// The day number of a value's fields.
qint64 dayKey(const DateTime& v) { return floorDiv(v.wallMicros(), kMicrosPerDay); }

bool containsDay(const QList<DateTime>& list, const DateTime& v) {
  return std::any_of(list.begin(), list.end(), [&](const DateTime& x) { return isSameDay(x, v); });
}

bool isBeforeRangeStartDay(const DateTime& v, const DateTime& rangeStart) { return v.calendarDaysTo(rangeStart) > 0; }

// Whole elapsed days from a to b (truncated toward zero).
qint64 wholeDaysBetween(const DateTime& a, const DateTime& b) { return (b - a).count() / kMicrosPerDay; }

// The kept RRULE/RDATE text of an item's rule as libical expands it, up to
// `limit` (a wall clock of the start zone).
IcsRuleExpansion::Request keptRuleRequest(const CalendarItem& item, const EventRecurrence& rule, const DateTime& tmpl,
                                          const DateTime& limit) {
  IcsRuleExpansion::Request request;
  request.rrule = rule.keptRrule();
  request.rdateLines = rule.keptRdateLines();
  request.start = tmpl;
  request.allDay = item.usesDateOnlyTime();
  request.count = rule.count();
  request.zone = item.startTimezone;
  request.definition = item.startTimezoneDefinition;
  request.limit = limit;
  // The until and count end the RRULE; listed dates beside one stand.
  if (!request.rrule.isEmpty()) request.rdateLimit = lastWallClock();
  request.stepLimit = kIterationLimit;
  return request;
}

// The start's wall clock as the rule walks it (the date of an all-day item).
// The zone texts are read in place: a range query walks thousands of series
// on several threads, and a copy of a text the events share is an atomic
// step on its count, which those threads all step.
DateTime ruleTemplate(const CalendarItem& item) {
  return item.usesDateOnlyTime()
             ? Utils::normalizeAllDayDate(*item.start, zoneText(item.startTimezone))
             : Utils::toTimezoneWallClock(*item.start, zoneText(item.startTimezone), zoneText(item.startTimezoneDefinition));
}

}  // namespace

QStringList CalendarItem::currentRdateLines() const {
  if (!recurrence || !start) return {};
  DateTime limit = lastWallClock();
  if (recurrence->until()) limit = effectiveRecurrenceUntil(*recurrence->until());
  return IcsRuleExpansion::currentRdateLines(keptRuleRequest(*this, *recurrence, ruleTemplate(*this), limit));
}

EventRecurrence CalendarItem::withShownListedDates(const EventRecurrence& rule, const std::optional<DateTime>& cutDay) const {
  if (!start || rule.keptRrule().isEmpty() || rule.keptRdateLines().isEmpty()) return rule;
  IcsRuleExpansion::Request request = keptRuleRequest(*this, rule, ruleTemplate(*this), lastWallClock());
  if (cutDay) request.rdateLimit = cutDay->startOfDay().addMicros(-1);
  return rule.copyWith({.keptRdateLines = IcsRuleExpansion::currentRdateLines(request)});
}

bool CalendarItem::matchesRecurrenceDateFilter(const DateTime& dateIn, bool includeSkip,
                                               const WorkStateLookup& workState) const {
  const DateTime date = dateIn.isUtc() ? dateIn.toLocal() : dateIn;
  // A wall clock in a gap of the start zone keeps its occurrence (see
  // OccurrenceDateFilter, the form for series walks; the two must agree).
  return OccurrenceDateFilter::matchesWorkDayRules(recurrence ? &*recurrence : nullptr, date, includeSkip, workState);
}

QList<DateTime> CalendarItem::generateAllOccurrences(const DateTime& rangeEnd, const DateTime& rangeStart,
                                                     const WorkStateLookup& workState) const {
  QList<DateTime> out;
  walkOccurrences(rangeEnd, rangeStart, workState, true, out);
  return out;
}

QList<DateTime> CalendarItem::generateOccurrencesSafely(const DateTime& rangeEnd, const DateTime& rangeStart,
                                                        const WorkStateLookup& workState) const {
  QList<DateTime> out;
  walkOccurrences(rangeEnd, rangeStart, workState, false, out);
  return out;
}

void CalendarItem::generateOccurrencesSafely(const DateTime& rangeEnd, const DateTime& rangeStart,
                                             const WorkStateLookup& workState, QList<DateTime>& into) const {
  walkOccurrences(rangeEnd, rangeStart, workState, false, into);
}

void CalendarItem::walkOccurrences(const DateTime& rangeEnd, const DateTime& rangeStart,
                                   const WorkStateLookup& workState, bool throwAtLimit, QList<DateTime>& out) const {
  out.clear();
  if (!recurrence || !start) return;
  const EventRecurrence& rule = *recurrence;
  if (isLunar() && (rule.frequency() == FrequencyType::monthly || rule.frequency() == FrequencyType::yearly)) {
    out = generateLunarOccurrences(rangeEnd, rangeStart, workState);
    return;
  }

  const DateTime& s = *start;
  const DateTime tmpl = ruleTemplate(*this);
  // The start's date and the template's clock time, read once: the monthly
  // and yearly steps ask for them at every step, and each read of a date's
  // field works out the whole date again.
  const DateTime::Civil startDate = DateTime::civilFromDays(floorDiv(s.wallMicros(), kMicrosPerDay));
  const int startYear = int(startDate.year), startMonth = startDate.month, startDay = startDate.day;
  const int tmplHour = tmpl.hour(), tmplMinute = tmpl.minute(), tmplSecond = tmpl.second();
  const int n = std::max(1, rule.interval());
  const bool unlimited = !rule.count();
  const int remaining = unlimited ? 0 : std::max(0, *rule.count() - 1);
  DateTime limit = rangeEnd;
  if (rule.until()) {
    const DateTime u = effectiveRecurrenceUntil(*rule.until());
    if (u.isBefore(limit)) limit = u;
  }
  const bool mayFastForward = unlimited && rangeStart.isAfter(s);

  OccurrenceDateFilter filter(*this, workState);
  if (rule.expandsIcsRuleText()) {
    IcsRuleExpansion::Request request = keptRuleRequest(*this, rule, tmpl, limit);
    if (request.rdateLimit) request.rdateLimit = rangeEnd;
    request.rangeStart = rangeStart;
    const IcsRuleExpansion::Result expanded = IcsRuleExpansion::expand(request);
    if (expanded.hitLimit) {
      if (throwAtLimit) throw RecurrenceLimitError();
      logLine(QStringLiteral("[CalendarItem] ") + QString::fromUtf8(RecurrenceLimitError().what()) + QStringLiteral(" id=") +
              id + QStringLiteral(" 已生成 ") + QString::number(expanded.starts.size()));
    }
    for (const DateTime& v : expanded.starts)
      if (filter.matches(v, false) && filter.matches(v, true)) out << v;
    return;
  }
  // Room for what a daily or weekly walk finds, made once: a query expands
  // thousands of series, and growing each list step by step costs more than
  // the walk.
  if (rule.frequency() == FrequencyType::daily || rule.frequency() == FrequencyType::weekly) {
    const qint64 days = wholeDaysBetween(rangeStart.isAfter(s) ? rangeStart : s, limit);
    if (days >= 0) {
      const qint64 perWeek = rule.byWeekdays() && !rule.byWeekdays()->isEmpty() ? rule.byWeekdays()->size() : 1;
      qint64 expected = rule.frequency() == FrequencyType::daily ? days / n + 2 : (days / (7 * n) + 2) * perWeek;
      if (!unlimited) expected = std::min<qint64>(expected, remaining + 1);
      // A list that serves one walk after another grows by doubling, not
      // to each walk's own count.
      if (const qsizetype room = qsizetype(std::min<qint64>(expected, 4096)); room > out.capacity())
        out.reserve(std::max(room, 2 * out.capacity()));
    }
  }
  // Only weekly and monthly steps can reach a day twice: a weekday or a day
  // of the month listed twice, or two days that fall on one (the 30th and
  // the 31st in a month of 30). Their candidates come in order of day, so a
  // day taken twice comes right after itself: the last day taken is all
  // they need to know.
  qint64 lastAcceptedDay = std::numeric_limits<qint64>::min();
  const bool tracksDays = rule.frequency() == FrequencyType::weekly || rule.frequency() == FrequencyType::monthly;
  int produced = 0;
  int iterations = 0;
  qint64 passed = 0;  // dates a walk stepped over, counted but not listed
  DateTime cursor = s.startOfDay().plain();  // local midnight of the start's date
  const auto reached = [&] { return !unlimited && produced >= remaining; };
  const auto inBounds = [&](const DateTime& v) { return !v.isAfter(limit) && !v.isAfter(rangeEnd); };
  const auto accept = [&](const DateTime& candidate) {
    if (!filter.matches(candidate, false)) return;
    out << candidate;
    if (tracksDays) lastAcceptedDay = dayKey(candidate);
    ++produced;
  };
  // Daily and yearly steps take the candidate of the cursor's date and test
  // it, as every other step does: an end between local midnight and the
  // series' time of day must not let one more occurrence through.
  const auto acceptCursor = [&] {
    const DateTime candidate = candidateAt(cursor, tmpl, true);
    if (!isSameDay(candidate, s) && candidate.isAfter(s) && inBounds(candidate)) accept(candidate);
  };
  // Yearly series keep the start's month and day; years without that day
  // (29 February) are skipped, as RFC 5545 does.
  int yearIndex = 0;
  const auto yearlyCursor = [&](int index) {
    const int y = startYear + n * index;
    const int length = DateTime::daysInMonth(y, startMonth);
    return DateTime::local(y, startMonth, std::min(startDay, length), tmplHour, tmplMinute, tmplSecond);
  };
  const auto yearlyDayExists = [&](int index) { return startDay <= DateTime::daysInMonth(startYear + n * index, startMonth); };

  // A daily walk, the commonest, steps by whole days: each candidate is its
  // cursor's day at the template's time of day, read from day numbers, in a
  // loop of its own (the same steps as the daily case below).
  if (rule.frequency() == FrequencyType::daily) {
    const qint64 timeOfDay = floorMod(tmpl.wallMicros(), kMicrosPerDay);
    const qint64 startDay = floorDiv(s.wallMicros(), kMicrosPerDay);
    const bool takesEveryDate = filter.takesEveryDate();
    const auto acceptDayOf = [&](const DateTime& at) {
      const qint64 day = floorDiv(at.wallMicros(), kMicrosPerDay);
      const DateTime candidate = DateTime::fromWallMicros(day * kMicrosPerDay + timeOfDay);
      if (day == startDay || !candidate.isAfter(s) || !inBounds(candidate)) return;
      if (!takesEveryDate && !filter.matches(candidate, false)) return;
      out << candidate;
      ++produced;
    };
    // A counted walk that takes every date steps over the dates before the
    // range that it would take only to drop them below, counting them: from
    // step `firstPassed` on, until one could fall on the range's first day or
    // reach its end. Wall clocks more than two days apart lie in that order
    // as instants too, whatever the zones: a candidate that far after the
    // start comes after it, one that far before an end stays inside it.
    qint64 firstPassed = 0, lastPassed = -1;
    if (!unlimited && takesEveryDate && rangeStart.isAfter(s)) {
      constexpr qint64 margin = 2 * kMicrosPerDay;
      const qint64 step = n * kMicrosPerDay, firstCandidate = startDay * kMicrosPerDay + timeOfDay;
      firstPassed = std::max<qint64>(1, floorDiv(s.wallMicros() + margin - firstCandidate, step) + 1);
      const qint64 bound = std::min({rangeStart.startOfDay().wallMicros(), limit.wallMicros() - margin,
                                     rangeEnd.wallMicros() - margin});
      lastPassed = floorDiv(bound - 1 - firstCandidate, step);
    }
    while (unlimited || produced < remaining) {
      if (cursor.isAfter(limit) || iterations > kIterationLimit - 1) break;
      if (iterations == firstPassed - 1 && lastPassed >= firstPassed) {
        const qint64 steps =
            std::min<qint64>({lastPassed - firstPassed + 1, remaining - produced, kIterationLimit - iterations});
        cursor = cursor.addDays(n * steps);
        iterations += int(steps);
        produced += int(steps);
        passed = steps;
        continue;
      }
      ++iterations;
      if (mayFastForward && iterations == 1 && isSameDay(cursor, s)) {
        cursor = s.addDays(n * (wholeDaysBetween(s, rangeStart) / n));
        acceptDayOf(cursor);
      }
      cursor = cursor.addDays(n);
      acceptDayOf(cursor);
      if (cursor.isAfter(limit)) break;
    }
  }
  while (rule.frequency() != FrequencyType::daily && (unlimited || produced < remaining)) {
    if (cursor.isAfter(limit) || iterations > kIterationLimit - 1) break;
    ++iterations;
    const bool fastForward = mayFastForward && iterations == 1 && isSameDay(cursor, s);
    switch (rule.frequency()) {
      case FrequencyType::daily: {
        if (fastForward) {
          const qint64 k = wholeDaysBetween(s, rangeStart) / n;
          cursor = s.addDays(n * k);
          acceptCursor();
        }
        cursor = cursor.addDays(n);
        acceptCursor();
        break;
      }
      case FrequencyType::weekly: {
        // Copied into room on the stack: a list of its own, or the rule's
        // list read through a non-const loop, would take an allocation at
        // each walk.
        QVarLengthArray<Weekday, 8> days;
        if (rule.byWeekdays() && !rule.byWeekdays()->isEmpty())
          days.append(rule.byWeekdays()->constData(), rule.byWeekdays()->size());
        else
          days.append(weekdayFromIso(s.weekday()));
        const int ws = int(rule.weekStart());
        const auto place = [&](Weekday w) { return (int(w) - ws + 7) % 7; };
        const auto byPlace = [&](Weekday a, Weekday b) { return place(a) < place(b); };
        // Mostly listed in order already: sorted only where not.
        if (!std::is_sorted(days.cbegin(), days.cend(), byPlace)) std::stable_sort(days.begin(), days.end(), byPlace);
        if (fastForward) {
          const qint64 d = wholeDaysBetween(s, rangeStart);
          if (d > 14) {
            const qint64 w = n * ((d / 7 - 2) / n);
            if (w > 0) cursor = s.addDays(7 * w);
          }
        }
        while ((unlimited || produced < remaining) && iterations < kIterationLimit) {
          const int back = (cursor.weekday() - 1 - ws + 7) % 7;
          const DateTime weekFirst = cursor.addDays(-back);
          ++iterations;
          if (weekFirst.isAfter(limit)) {
            cursor = weekFirst;
            break;
          }
          for (Weekday w : days) {
            if (reached()) break;
            const DateTime date = weekFirst.addDays(place(w));
            const DateTime candidate = candidateAt(date, tmpl, true);
            if (!isSameDay(candidate, s) && !candidate.isBefore(s) && inBounds(candidate) && dayKey(candidate) != lastAcceptedDay) {
              accept(candidate);
              if (reached()) break;
            }
          }
          if (reached()) break;
          cursor = cursor.addDays(7 * n);
        }
        break;
      }
      case FrequencyType::monthly: {
        if (fastForward) {
          const int m = ((rangeStart.year() - startYear) * 12 + rangeStart.month() - startMonth) / n;
          if (m > 0) {
            const DateTime first = DateTime::local(startYear, startMonth, 1).addMonths(m * n);
            cursor = first.withTime(tmplHour, tmplMinute, tmplSecond);
          }
        }
        const int y = cursor.year(), mo = cursor.month();
        const int length = DateTime::daysInMonth(y, mo);
        const auto test = [&](const std::optional<DateTime>& c, bool checkSameDay) {
          if (c && !isSameDay(*c, s) && c->isAfter(s) && inBounds(*c) && !(checkSameDay && dayKey(*c) == lastAcceptedDay))
            accept(*c);
        };
        const auto& type = rule.monthlyType();
        if (type && std::holds_alternative<MonthlyDay>(*type)) {
          QList<int> days = std::get<MonthlyDay>(*type).days;
          const auto resolved = [&](int d) { return d < 1 ? d + length + 1 : std::min(d, length); };
          std::stable_sort(days.begin(), days.end(), [&](int a, int b) { return resolved(a) < resolved(b); });
          for (int d : days) {
            if (reached()) break;
            test(monthlyDayOccurrence(y, mo, std::min(d, length), tmpl), true);
          }
        } else if (type) {
          const auto& wd = std::get<MonthlyWeekday>(*type);
          test(monthlyWeekdayOccurrence(y, mo, wd.weekNumber, wd.weekday, tmpl), false);
        } else {
          test(DateTime::local(y, mo, std::min(startDay, length), tmplHour, tmplMinute, tmplSecond), false);
        }
        cursor = DateTime::local(y, mo, 1).addMonths(n).withTime(cursor.hour(), cursor.minute(), cursor.second());
        break;
      }
      case FrequencyType::yearly: {
        if (fastForward) {
          const int y = (rangeStart.year() - startYear) / n;
          if (y > 0) {
            yearIndex = y;
            cursor = yearlyCursor(yearIndex);
          }
        }
        if (yearlyDayExists(yearIndex)) acceptCursor();
        ++yearIndex;
        cursor = yearlyCursor(yearIndex);
        break;
      }
    }
    if (cursor.isAfter(limit)) break;
  }

  if (iterations >= kIterationLimit) {
    if (throwAtLimit) throw RecurrenceLimitError();
    logLine(QStringLiteral("[CalendarItem] ") + QString::fromUtf8(RecurrenceLimitError().what()) + QStringLiteral(" id=") +
            id + QStringLiteral(" 已生成 ") + QString::number(out.size() + passed));
  }
  // The dates before the range start's (isBeforeRangeStartDay) are the wall
  // clocks before its midnight, worked out once rather than a day per value.
  const qint64 rangeStartMidnight = rangeStart.startOfDay().wallMicros();
  const auto beforeRangeStartDay = [rangeStartMidnight](const DateTime& v) { return v.wallMicros() < rangeStartMidnight; };
  // Where no date is turned down, the walk's own list is the answer, less
  // the dates before the range.
  if (filter.takesEveryDate()) {
    out.removeIf(beforeRangeStartDay);
    return;
  }
  out.removeIf([&](const DateTime& v) { return !filter.matches(v, true) || beforeRangeStartDay(v); });
}

QList<DateTime> CalendarItem::generateLunarOccurrences(const DateTime& rangeEnd, const DateTime& rangeStart,
                                                       const WorkStateLookup& workState) const {
  const EventRecurrence& rule = *recurrence;
  const DateTime& s = *start;
  const SpecialEventData& data = *specialData;
  DateTime endBound = rangeEnd;
  if (rule.until()) {
    const DateTime u = effectiveRecurrenceUntil(*rule.until());
    if (u.isBefore(endBound)) endBound = u;
  }
  const DateTime tmpl = usesDateOnlyTime() ? itemzones::allDayDate(s, startTimezone)
                                           : itemzones::wallClock(s, startTimezone, startTimezoneDefinition);
  const int n = std::max(1, rule.interval());
  // Occurrences after the first that the count allows; no count: no limit.
  const int remaining = rule.count() ? std::max(0, *rule.count() - 1) : std::numeric_limits<int>::max();
  const auto startLunar = LunarHelper::solarToLunar(s.year(), s.month(), s.day());
  if (!startLunar) return {};

  QList<DateTime> out;
  const auto acceptable = [&](const DateTime& c) {
    return !isSameDay(c, s) && c.isAfter(s) && !isBeforeRangeStartDay(c, rangeStart) && !c.isAfter(endBound);
  };
  const auto candidateOf = [&](const DateTime& date) { return candidateAt(date, tmpl, false); };

  if (rule.frequency() == FrequencyType::yearly) {
    const bool validOrigin = data.hasValidOriginYear();
    const int base = validOrigin ? data.normalizedOriginYear() : startLunar->year;
    const auto rangeLunar = LunarHelper::solarToLunar(rangeStart.year(), rangeStart.month(), rangeStart.day());
    const int rangeYear = rangeLunar ? rangeLunar->year : rangeStart.year();
    // Skip the years well before the range, counting them: occurrence k of
    // the series is the base year plus k steps, so the count holds for
    // every range.
    int index = 0;
    int year = base;
    if (const int target = rangeYear - 2; target > base + n) {
      index = (target - base) / n;
      year = base + n * index;
      if (index >= remaining) return {};
    }
    for (int step = 0; step < kLunarYearSteps; ++step) {
      ++index;
      if (index > remaining) break;
      year += n;
      if (year > endBound.year() + 2) break;
      const auto date = LunarHelper::getAnniversaryDate(data, s, year);
      if (!date) {
        logLine(QStringLiteral("❌ LunarHelper 返回 null，跳过 ") + QString::number(year) + QStringLiteral(" 年"));
        continue;
      }
      const DateTime c = candidateOf(*date);
      if (c.isAfter(endBound)) break;
      if (acceptable(c) && !containsDay(out, c)) out << c;
    }
  } else {
    int lunarDay = data.lunarDay.value_or(s.day());
    if (const auto& type = rule.monthlyType(); type && std::holds_alternative<MonthlyDay>(*type)) {
      const auto& days = std::get<MonthlyDay>(*type).days;
      if (!days.isEmpty()) lunarDay = days.first();
    }
    int m = std::abs(startLunar->month);
    int y = startLunar->year;
    int accepted = 0;
    for (int steps = 1; steps <= kLunarMonthSteps; ++steps) {
      m += n;
      while (m > 12) {
        m -= 12;
        ++y;
      }
      if (steps > remaining || y > endBound.year() + 2) break;
      const auto date = LunarHelper::lunarToSolar(y, m, lunarDay, false);
      if (!date) continue;
      const DateTime c = candidateOf(*date);
      if (c.isAfter(endBound)) break;
      if (acceptable(c)) {
        out << c;
        if (++accepted >= kLunarMonthResults) break;
      }
    }
  }

  OccurrenceDateFilter filter(*this, workState);
  QList<DateTime> result;
  for (const DateTime& v : out)
    if (filter.matches(v, true)) result << v;
  if (result.size() > remaining) result = result.mid(0, remaining);
  return result;
}

std::optional<QList<DateTime>> CalendarItem::shiftExDatesForRecurrenceSplit(const std::optional<QList<DateTime>>& exDates,
                                                                             FrequencyType frequency, int intervalIn,
                                                                             const DateTime& newAnchor,
                                                                             const DateTime& reference,
                                                                             const DateTime& cutOff) {
  if (!exDates) return std::nullopt;
  const int interval = std::max(1, intervalIn);
  QList<DateTime> out;
  for (const DateTime& e : *exDates) {
    if (e.isBefore(cutOff)) continue;
    DateTime date;
    switch (frequency) {
      case FrequencyType::daily: {
        const qint64 k = reference.calendarDaysTo(e) / interval;
        date = newAnchor.addDays(interval * k);
        break;
      }
      case FrequencyType::weekly: {
        const qint64 k = reference.calendarDaysTo(e) / (7 * interval);
        date = newAnchor.addDays(7 * interval * k);
        break;
      }
      case FrequencyType::monthly: {
        const int months = (e.year() - reference.year()) * 12 + e.month() - reference.month();
        const int k = months / interval;
        const DateTime first = DateTime::local(newAnchor.year(), newAnchor.month(), 1).addMonths(interval * k);
        const int day = std::min(newAnchor.day(), DateTime::daysInMonth(first.year(), first.month()));
        date = DateTime::local(first.year(), first.month(), day);
        break;
      }
      case FrequencyType::yearly: continue;
    }
    out << DateTime::local(date.year(), date.month(), date.day());
  }
  return out;
}
