// Range queries of EventManager: merging, filtering, expanding and sorting,
// with the range and day caches.

#include "calendar/event/event_manager.h"
#include "calendar/event/optional_zone.h"

#include <QScopedValueRollback>

#include "common/search/text_search.h"
#include "engine/engine.h"
#include "platform/heap_release.h"
#include "utils/log.h"
#include "time/time_zone_helper.h"
#include "time/utils_wall_clock.h"
#include "time/utils_zones.h"
#include "time/zone_offset_span.h"
#include "utils/floor_div.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <list>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <string_view>
#include <utility>

namespace {

constexpr qint64 kRangeDayMicros = 86'400'000'000LL;

bool isMidnight(const DateTime& v) {
  return v.hour() == 0 && v.minute() == 0 && v.second() == 0 && v.millisecond() == 0 && v.microsecond() == 0;
}
// The local midnight of a value's date, and the last millisecond of that
// date (23:59:59.999), worked out from its wall clock: reading its year,
// month and day each works out the whole date again, and filling the day
// caches asks for these for every day of every item of a month.
DateTime dateOf(const DateTime& v) { return v.startOfDay().plain(); }
DateTime endOfDay(const DateTime& v) { return DateTime::fromWallMicros(dateOf(v).wallMicros() + kRangeDayMicros - 1000); }
// The local midnight of the day after a local midnight.
DateTime nextDay(const DateTime& midnight) { return midnight.addDays(1); }

// The zones isOverlap reads for an item: none for an item without a start
// zone, whose wall clocks it compares as they are whatever its end zone.
OverlapZones zonesOf(const CalendarItem& item) {
  if (item.allDay || isEmptyZone(item.startTimezone)) return {};
  return OverlapZones{item.startTimezone, item.timezoneDefinitionFor(item.startTimezone), item.effectiveEndTimezone(),
                      item.effectiveEndTimezoneDefinition()};
}

// A series master is expanded; occurrences and holidays stand for themselves.
bool isExpandedSeries(const CalendarItem& item) {
  if (!item.recurrence) return false;
  // Searched as UTF-16 text: Qt's search for a Latin-1 needle costs more than
  // the rest of this test, which every query runs for every candidate.
  const std::u16string_view id(reinterpret_cast<const char16_t*>(item.id.constData()), size_t(item.id.size()));
  return id.find(u"__") == id.npos && !item.id.startsWith(QLatin1String("holiday_"));
}

// Whether a yearly series whose occurrences keep its start's month and day
// (no given months or days, no lunar dates, no imported rule text: a filter
// only drops dates) has none within `margin` of the wall-clock days from
// `from` to `to`: most of a calendar's birthdays and anniversaries fall in
// other months than the one shown. Ranges of a year or more are not tested.
bool yearlyDayMisses(const CalendarItem& series, qint64 from, qint64 to, qint64 margin) {
  const EventRecurrence& rule = *series.recurrence;
  if (rule.frequency() != FrequencyType::yearly || rule.expandsIcsRuleText() || rule.byMonths() ||
      rule.monthlyType() || rule.byWeekdays() || series.isLunar())
    return false;
  const qint64 start = series.start->wallMicros();
  const qint64 span = std::max<qint64>(0, (series.end ? series.end->wallMicros() : start) - start);
  const qint64 firstDay = floorDiv(from - margin - span, kRangeDayMicros), lastDay = floorDiv(to + margin, kRangeDayMicros);
  if (lastDay - firstDay >= 365) return false;
  const DateTime::Civil anchor = DateTime::civilFromDays(floorDiv(start, kRangeDayMicros));
  const qint64 interval = std::max(1, rule.interval());
  for (qint64 year = DateTime::civilFromDays(firstDay).year; year <= DateTime::civilFromDays(lastDay).year; ++year) {
    if (year < anchor.year || (year - anchor.year) % interval != 0) continue;
    // A day the year lacks (29 February) is taken as its month's last: a near miss is tested exactly later.
    const qint64 day = DateTime::daysFromCivil(year, anchor.month, std::min(anchor.day, DateTime::daysInMonth(year, anchor.month)));
    if (day >= firstDay && day <= lastDay) return false;
  }
  return true;
}

// A cheap first test of an item against a range, before its zones and
// calendar are looked up: wall clocks of any two zones (or of UTC and the
// device zone) lie less than two days apart, so a single item whose
// wall-clock span misses the range by more than that cannot overlap it.
// `expanded` takes isExpandedSeries(item) where the test reads it, so that
// the query's next steps need not search the id again.
bool missesRange(const CalendarItem& item, const DateTime& start, const DateTime& end, std::optional<bool>& expanded) {
  if (!item.start) return true;
  constexpr qint64 margin = 2 * kRangeDayMicros;
  const qint64 a = item.start->wallMicros();
  const qint64 b = item.end ? item.end->wallMicros() : a;
  const qint64 after = end.wallMicros() + margin;
  // No occurrence of a series comes before its start, so one that starts
  // after the range has none in it; listed dates of an imported rule may.
  // Tested first, on the item's own fields: many series of a large store
  // start after the range, and their id's text lies elsewhere in memory.
  if (std::min(a, b) > after) {
    if (!(item.recurrence && item.recurrence->expandsIcsRuleText())) return true;
    expanded = isExpandedSeries(item);
    return !*expanded;
  }
  expanded = isExpandedSeries(item);
  if (*expanded)
    return (!item.recurrence->expandsIcsRuleText() && a > after) ||
           yearlyDayMisses(item, start.wallMicros(), end.wallMicros(), margin);
  return std::max(a, b) < start.wallMicros() - margin;
}

bool hasExDateOn(const CalendarItem& item, const DateTime& day) {
  if (!item.exDates) return false;
  for (const DateTime& ex : *item.exDates)
    if (isSameDay(ex, day)) return true;
  return false;
}


// A value without a zone in local time: a UTC value becomes the engine's
// local wall clock (its UTC fields name another day near midnight).
DateTime localOf(const TimeZoneRules& local, const DateTime& value) {
  return value.isUtc() ? value.toWallClockIn(local) : value;
}

// What a series whose rule reads no work-day table is walked with.
const WorkStateLookup kNoWorkDayTable;

// Whether a series' rule reads the statutory work-day table: it keeps only
// work days or rest days, or skips some (OccurrenceDateFilter asks nothing
// for any other rule).
bool readsWorkDayTable(const CalendarItem& series) {
  const EventRecurrence& rule = *series.recurrence;
  return rule.dateFilter() || rule.skipHolidays() || rule.skipAdjustedWorkdays();
}

// Whether a query may leave a series to other threads (see
// RangeResult::defer): its walk, its copies and the days they show on then
// read the series alone, its zones, the local zone and the work-day table the
// query read, and nothing the engine or the store's thread owns (the lunar
// calendar's years are a cache shared by threads). Its rule expands no
// imported rule text; it comes from no item source, or from one whose
// occurrences read the series alone (CalendarItemSource::expandsOnAnyThread).
bool expandsOnItsOwn(const CalendarItem& series, const CalendarItemSource* source) {
  if ((source && !source->expandsOnAnyThread()) || !series.start) return false;
  return !series.recurrence->expandsIcsRuleText();
}

// The threads that expand a query's series, and sort its items, beside the
// thread that asked. Two at most: a query then keeps no more than about two
// and a half cores busy, where each thread added beyond them shortened the
// first month of an imported calendar by less than it cost, most of it
// waiting for memory the other threads had written, and took the cores of
// whatever else ran.
constexpr int kMostExpansionHelpers = 2;
struct ExpansionThreads : QThreadPool {
  ExpansionThreads() { setMaxThreadCount(kMostExpansionHelpers); }
};
QThreadPool& expansionThreads() {
  static ExpansionThreads pool;
  return pool;
}
// How many of them one query asks for: one core stays the asking thread's.
int expansionHelpers() { return std::clamp(QThread::idealThreadCount() - 1, 0, kMostExpansionHelpers); }

// The items a thread's share of a step over a query's items (their order,
// their places, their days) takes at least: a few microseconds' work for
// each thousand, where waking a helper costs about as much again, and the
// asking thread then waits for the last share a helper took, which on a busy
// machine may wait for a core.
constexpr qsizetype kLeastItemsPerThread = 2048;
// How many expansion threads such a step over `items` items asks for beside
// the asking thread: one for each further share, and one at most. These
// steps mostly wait for memory, and they come after the expansion, which
// the threads share with the asking one: a second helper on them took a
// large month's processor time past two and a half times its wall time, for
// a tenth of it.
int helpersFor(qsizetype items) {
  return int(std::clamp<qsizetype>(items / kLeastItemsPerThread - 1, 0, std::min(expansionHelpers(), 1)));
}

// Runs `work` on `count` expansion threads. The first starts the others: the
// first start of each waits for its thread to be made (the pool lets idle
// threads go), which the calling thread then waits for once.
void startHelpers(int count, const std::function<void()>& work) {
  if (count <= 0) return;
  expansionThreads().start([work, others = count - 1] {
    for (int i = 0; i < others; ++i) expansionThreads().start(work);
    work();
  });
}

// Runs job(0) … job(count - 1), each once, on the calling thread and up to
// `helpers` expansion threads, and returns once every job has run. Each
// thread takes the next job left, so that the caller does them all where no
// helper comes in time (the threads are busy, or none can run). The jobs
// must not throw.
class SpreadJobs {
 public:
  static void run(int count, int helpers, const std::function<void(int)>& job) {
    if (count <= 1 || helpers == 0) {
      for (int i = 0; i < count; ++i) job(i);
      return;
    }
    const auto spread = std::make_shared<SpreadJobs>(count, job);
    startHelpers(std::min(helpers, count - 1), [spread] { spread->work(); });
    spread->work();
    std::unique_lock lock(spread->_mutex);
    spread->_changed.wait(lock, [&] { return spread->_done == count; });
  }
  SpreadJobs(int count, const std::function<void(int)>& job) : _count(count), _job(&job) {
    // Released for the helpers: what the jobs read was written before.
    _next.store(0, std::memory_order_release);
  }

 private:
  // A helper that comes after the caller returned finds no job left and
  // reads nothing of the caller's.
  void work() {
    int ran = 0;
    for (int i; (i = _next.fetch_add(1, std::memory_order_acq_rel)) < _count; ++ran) (*_job)(i);
    if (ran == 0) return;
    std::lock_guard lock(_mutex);
    _done += ran;
    if (_done == _count) _changed.notify_all();
  }

  const int _count;
  const std::function<void(int)>* const _job;
  std::atomic<int> _next;
  std::mutex _mutex;  // guards _done
  std::condition_variable _changed;
  int _done = 0;
};

// The item's start and end as wall clocks of the engine's local zone.
DateTime localStartOf(const TimeZoneRules& local, const CalendarItem& item) {
  if (item.allDay) return *item.start;
  if (isEmptyZone(item.startTimezone)) return localOf(local, *item.start);
  const QString& zone = zoneText(item.startTimezone);
  const DateTime& start = *item.start;
  return Utils::toLocalWithRules(
      start, zone, Utils::resolveTimezoneLocation(zone, item.timezoneDefinitionTextFor(zone), start.year()).get(), local);
}

DateTime localEndOf(const TimeZoneRules& local, const CalendarItem& item) {
  const DateTime end = item.end.value_or(*item.start);
  if (item.allDay) return end;
  // The end's zone is the start's where the end names none.
  if (isEmptyZone(item.endTimezone) && isEmptyZone(item.startTimezone)) return localOf(local, end);
  const QString& zone = item.effectiveEndTimezoneText();
  return Utils::toLocalWithRules(
      end, zone, Utils::resolveTimezoneLocation(zone, item.effectiveEndTimezoneDefinitionText(), end.year()).get(), local);
}

// The zones that one thread's part of a query has resolved, each once for
// all the series it expands (a calendar names few zones, and its events
// share their texts): by name, a zone is looked up in the zone database,
// shared by the threads.
class ZoneResolvers {
 public:
  Utils::TimezoneLocationResolver* operator()(const QString& zone, const QString& definition) {
    // The events of one calendar file mostly share their zones' texts.
    const auto same = [](const QString& a, const QString& b) {
      return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
    };
    for (Resolved& r : _resolved)
      if (same(r.zone, zone) && same(r.definition, definition)) return &r.resolver;
    return &_resolved.emplace_back(Resolved{zone, definition, Utils::TimezoneLocationResolver(zone, definition)}).resolver;
  }
  // The conversions of rules that these resolvers, or the query, keep alive,
  // each with the span of its last value kept for the next.
  ZoneOffsetSpan& spanOf(const TimeZoneRules& rules) {
    for (ZoneOffsetSpan& span : _spans)
      if (&span.rules() == &rules) return span;
    return _spans.emplace_back(rules);
  }
  // A value as a zone's wall clock, worked out by `convert` once for each
  // zone: the query's range, which every series of that zone asks for.
  template <class Convert>
  DateTime shownIn(const Utils::TimezoneLocationResolver* zone, const DateTime& value, Convert convert) {
    for (const Shown& s : _shown)
      if (s.zone == zone && s.value == value) return s.wallClock;
    return _shown.emplace_back(Shown{zone, value, convert(value)}).wallClock;
  }

 private:
  struct Resolved {
    QString zone, definition;
    Utils::TimezoneLocationResolver resolver;
  };
  // Lists, whose elements stay in place as they grow, and which take no
  // room until one is added: each part of a query's series has resolvers
  // of its own, which most leave unused (see RangeResult::zones()).
  std::list<Resolved> _resolved;
  std::list<ZoneOffsetSpan> _spans;
  struct Shown {
    const Utils::TimezoneLocationResolver* zone;
    DateTime value, wallClock;
  };
  std::vector<Shown> _shown;
};

// What one thread expands a query's series with, kept from one series to
// the next (and, on a helper, from one part of the series to the next) rather
// than taken afresh for each: every allocation of a query's threads that the
// thread's own cache of small blocks cannot serve takes the lock of its
// heap, which other threads may share (see limitHeapArenas). Its zones, the
// lists one series is worked out in, and the blocks its occurrences' ids and
// copies go into.
struct ExpansionRoom {
  // UTF-16 units of one block of ids: about a hundred ids of a series named
  // by a UUID.
  static constexpr qsizetype idUnitsPerBlock = 4096;

  ZoneResolvers zones;
  QList<DateTime> starts;
  std::vector<OccurrenceChanges> shown;
  std::vector<qint64> minors;
  std::vector<quint64> shownDays;
  std::vector<ItemPtr> copies;
  TextBlocks ids{idUnitsPerBlock};
  OccurrenceCopyBlocks copyBlocks;
  // The items of the last part of series this thread expanded: the next
  // part's lists are given about as much room at once.
  qsizetype lastPartItems = 0;
};

// A zoned series' zones, resolved once (through its thread's resolvers) for
// all the occurrences one query reads (by its text, every conversion would
// look it up again, a definition's text hashed whole), with the conversions
// the query makes of each occurrence as the item's own would make them: the
// start's instant and the end's (the overlap test and the order), the end of
// an occurrence (CalendarItem::endForOccurrence) and both as local wall
// clocks (the days it shows on). Each zone converts through the span of
// offsets its last value fell in (ZoneOffsetSpan), so the occurrences
// between two of its transitions search none. Only for a timed series whose
// start names a zone. Reads the master's zone texts in place: it must
// outlive this.
class SeriesZones {
 public:
  SeriesZones(const CalendarItem& master, const TimeZoneRules& local, ZoneResolvers& resolver)
      : _resolvers(resolver),
        _local(local),
        _localSpan(resolver.spanOf(local)),
        _startZone(zoneText(master.startTimezone)),
        _endZone(master.effectiveEndTimezoneText()) {
    _start.resolver = resolver(_startZone, master.timezoneDefinitionTextFor(_startZone));
    _end.resolver = resolver(_endZone, master.effectiveEndTimezoneDefinitionText());
    _occurrenceStart.resolver = resolver(_startZone, zoneText(master.startTimezoneDefinition));
    _occurrenceEnd.resolver = resolver(_endZone, master.timezoneDefinitionTextFor(_endZone));
  }
  SeriesZones(const SeriesZones&) = delete;
  SeriesZones& operator=(const SeriesZones&) = delete;

  // CalendarItem::recurrenceDuration of the series, not lunar.
  std::optional<Duration> recurrenceDuration(const CalendarItem& master) {
    if (!master.start || !master.end) return std::nullopt;
    return toUtc(*master.end, _occurrenceEnd) - toUtc(*master.start, _occurrenceStart);
  }
  DateTime startInstant(const DateTime& start) { return toUtc(start, _start); }
  DateTime endInstant(const DateTime& end) { return toUtc(end, _end); }
  // The end of the occurrence that starts at `start` (whose instant is `startInstant`).
  DateTime occurrenceEnd(const DateTime& start, const DateTime& startInstant, Duration duration) {
    const DateTime from = _occurrenceStart.resolver == _start.resolver ? startInstant : toUtc(start, _occurrenceStart);
    return toWallClock(from + duration, _occurrenceEnd);
  }
  // Utils::localDisplayToTimezoneWallClock into the start's zone.
  DateTime localDisplayToWallClock(const DateTime& value) {
    return _resolvers.shownIn(_start.resolver, value, [this](const DateTime& v) {
      return Utils::localDisplayToWallClockWithRules(v, _start.resolver->rulesFor(v), _local);
    });
  }
  // The start and the end as local wall clocks, given their instants: a
  // wall clock of a known zone is that instant in the local zone.
  DateTime localStart(const DateTime& start, const DateTime& startInstant) {
    return local(start, startInstant, _startZone, _start.resolver->rulesFor(start));
  }
  DateTime localEnd(const DateTime& end, const DateTime& endInstant) {
    return local(end, endInstant, _endZone, _end.resolver->rulesFor(end));
  }

 private:
  // One of the series' zones, with the conversions of the rules it last read a value with.
  struct Zone {
    Utils::TimezoneLocationResolver* resolver = nullptr;
    const TimeZoneRules* rules = nullptr;
    ZoneOffsetSpan* span = nullptr;
  };
  // The rules a value is read with in a zone, and their conversions (none without rules).
  ZoneOffsetSpan* spanFor(Zone& zone, const DateTime& value) {
    const TimeZoneRules* rules = zone.resolver->rulesFor(value);
    if (rules != zone.rules) {
      zone.rules = rules;
      zone.span = rules ? &_resolvers.spanOf(*rules) : nullptr;
    }
    return zone.span;
  }
  // Utils::toUtcWithRules with the zone's rules for the value.
  DateTime toUtc(const DateTime& value, Zone& zone) {
    if (value.isUtc()) return value;
    if (ZoneOffsetSpan* span = spanFor(zone, value)) {
      if (const auto instant = span->utcMicrosOfWall(value.wallMicros())) return DateTime::fromMicros(*instant, DateTimeKind::utc);
      return Utils::toUtcWithRules(value, &span->rules());  // rules no zone has: as the plain conversion fails
    }
    return Utils::toUtcWithRules(value, nullptr);
  }
  // Utils::toWallClockWithRules likewise.
  DateTime toWallClock(const DateTime& value, Zone& zone) {
    if (value.isLocal()) return value;
    if (ZoneOffsetSpan* span = spanFor(zone, value)) return DateTime::fromWallMicros(span->wallMicrosAt(value.microsecondsSinceEpoch()));
    return Utils::toWallClockWithRules(value, nullptr);
  }
  DateTime local(const DateTime& value, const DateTime& instant, const QString& zone, const TimeZoneRules* rules) {
    if (rules && value.isLocal()) return DateTime::fromWallMicros(_localSpan.wallMicrosAt(instant.microsecondsSinceEpoch()));
    return Utils::toLocalWithRules(value, zone, rules, _local);
  }

  ZoneResolvers& _resolvers;
  const TimeZoneRules& _local;
  ZoneOffsetSpan& _localSpan;
  const QString &_startZone, &_endZone;
  Zone _start, _end, _occurrenceStart, _occurrenceEnd;
};

// The start's instant (the order of local display times, without an engine).
qint64 startInstantOf(const CalendarItem& item) {
  if (isEmptyZone(item.startTimezone)) return item.start->microsecondsSinceEpoch();
  const QString& zone = zoneText(item.startTimezone);
  return Utils::toUtcWithTimezone(*item.start, zone, item.timezoneDefinitionTextFor(zone))
      .microsecondsSinceEpoch();
}

// The terms of the search box, split as every search splits them (the
// ideographic and the other Unicode spaces included).
QStringList searchTermsOf(const QString& keyword) {
  // Most queries search nothing: they need no splitting.
  if (keyword.trimmed().isEmpty()) return {};
  return TextSearch(keyword, true).terms();
}

bool matchesAllTerms(const CalendarItem& item, const QStringList& terms) {
  const QString text =
      item.title + u'\n' + item.location.value_or(QString()) + u'\n' + item.description.value_or(QString());
  for (const QString& term : terms)
    if (!text.contains(term, Qt::CaseInsensitive)) return false;
  return true;
}

// A server id written as a whole number ("-?[0-9]+", a final line break
// allowed), as most synced items have; none for any other text. Checked by
// hand: it runs for every item a query sorts.
std::optional<qint64> wholeNumber(const QString& text) {
  qsizetype n = text.size();
  if (n > 0 && text[n - 1] == u'\n') --n;
  qsizetype i = n > 0 && text[0] == u'-' ? 1 : 0;
  if (i >= n) return std::nullopt;
  for (; i < n; ++i)
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

// What the result order looks at, worked out once per item; what only a tie
// needs is worked out when a tie asks for it.
struct SortKey {
  bool allDay = false;
  int kind = 0;
  qint64 lengthDays = 0;   // all-day items: only they compare by length
  qint64 startMicros = 0;  // timed items
  std::optional<qint64> remoteNumber;
  const CalendarItem* item = nullptr;
  mutable std::optional<qint64> created;

  qint64 createdMicros() const {
    if (!created) created = item->createdAt ? item->createdAt->microsecondsSinceEpoch() : 0;
    return *created;
  }
};

int kindOf(const CalendarItem& item) { return typeid(item) == typeid(CalendarEvent) ? 0 : 1; }  // the class is final

qint64 lengthDaysOf(const CalendarItem& item) {
  if (!item.allDay || !item.start || !item.end) return 0;
  return (item.end->microsecondsSinceEpoch() - item.start->microsecondsSinceEpoch()) / kRangeDayMicros;
}

// With `startInstant`, the start's instant as the caller worked it out.
SortKey sortKeyOf(const CalendarItem& item, std::optional<qint64> startInstant = std::nullopt) {
  SortKey k;
  k.allDay = item.allDay;
  k.kind = kindOf(item);
  k.lengthDays = lengthDaysOf(item);
  if (item.start && !item.allDay) k.startMicros = startInstant ? *startInstant : startInstantOf(item);
  k.remoteNumber = wholeNumber(item.remoteId);
  k.item = &item;
  return k;
}

// Two ids in QString::compare's order (unit by UTF-16 unit, then the
// shorter first), compared in line: the order of a month compares thousands
// of ids that share their first units, where Qt's comparison of any two
// texts costs a call and its set-up each time.
int compareIds(QStringView a, QStringView b) {
  return std::u16string_view(a.utf16(), size_t(a.size())).compare(std::u16string_view(b.utf16(), size_t(b.size())));
}

int compareKeys(const SortKey& a, const SortKey& b) {
  if (a.allDay != b.allDay) return a.allDay ? -1 : 1;
  if (a.allDay) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (a.lengthDays != b.lengthDays) return a.lengthDays > b.lengthDays ? -1 : 1;
  } else if (a.startMicros != b.startMicros) {
    return a.startMicros < b.startMicros ? -1 : 1;
  }
  // Ties: items without a numeric server id (local, not yet uploaded, or
  // from an external calendar) first, then synced ones by server id, larger
  // (newer) first; then newer creation first; then id. Keeping these as one
  // key per item makes the order transitive, so sorting is consistent.
  if (a.remoteNumber.has_value() != b.remoteNumber.has_value()) return a.remoteNumber ? 1 : -1;
  if (a.remoteNumber && *a.remoteNumber != *b.remoteNumber) return *a.remoteNumber > *b.remoteNumber ? -1 : 1;
  if (const qint64 ca = a.createdMicros(), cb = b.createdMicros(); ca != cb) return ca > cb ? -1 : 1;
  return compareIds(a.item->id, b.item->id);
}

// An item's place in the result order (all-day first; all-day items by
// kind, then longer first; timed ones by start; then the server id, the
// creation time and the id), read once, while the item is at hand, so that
// sorting reads no item again but where all but the id ties. Thirty-two
// bytes: a large query's keys are a good part of the memory it fills.
struct OrderKey {
  qint64 minor;    // all-day: kind over length (longer first); timed: start
  qint64 remote;   // the server id, inverted (~): larger (newer) first
  qint64 created;  // inverted (~): newer first
  int index;  // the item's position in the unsorted list
  quint8 timed;
  quint8 hasRemote;
};
static_assert(sizeof(OrderKey) == 32);

// Day counts stay far below 2^47, so the kind outweighs any length.
qint64 orderMinorOf(bool allDay, int kind, qint64 lengthDays, qint64 startMicros) {
  return allDay ? (qint64(kind) << 48) - lengthDays : startMicros;
}

// The minor part of an item's order key alone.
qint64 orderMinorOf(const CalendarItem& item) {
  if (item.allDay) return orderMinorOf(true, kindOf(item), lengthDaysOf(item), 0);
  return item.start ? startInstantOf(item) : 0;
}

OrderKey orderKeyOf(const CalendarItem& item, qsizetype index, std::optional<qint64> startInstant = std::nullopt) {
  const SortKey k = sortKeyOf(item, startInstant);
  return OrderKey{orderMinorOf(k.allDay, k.kind, k.lengthDays, k.startMicros),
                  k.remoteNumber ? ~*k.remoteNumber : 0,
                  ~k.createdMicros(),
                  int(index),
                  quint8(k.allDay ? 0 : 1),
                  quint8(k.remoteNumber ? 1 : 0)};
}

// The whole order of two keys of `items`, then the position (so the order is
// the stable one).
bool isOrderedBefore(const OrderKey& a, const OrderKey& b, const ItemList& items) {
  if (a.timed != b.timed) return a.timed < b.timed;
  if (a.minor != b.minor) return a.minor < b.minor;
  if (a.hasRemote != b.hasRemote) return a.hasRemote < b.hasRemote;
  if (a.remote != b.remote) return a.remote < b.remote;
  if (a.created != b.created) return a.created < b.created;
  if (const int byId = compareIds(items[a.index]->id, items[b.index]->id); byId != 0)
    return byId < 0;
  return a.index < b.index;
}

// A key's leading part (all-day first, then the minor part) as one unsigned
// number that orders as the part does. A minor part beyond what the number
// holds is clamped, which keeps the order but may make two leads equal; ties
// of the lead are ordered by the whole key.
quint64 leadOf(const OrderKey& key) {
  constexpr qint64 bias = qint64(1) << 62;
  const qint64 minor = std::clamp(key.minor, -bias, bias - 1);
  return (quint64(key.timed) << 63) | quint64(minor + bias);
}

// A minute in the units of a timed lead.
constexpr quint64 kLeadMinute = 60'000'000;

// What the leads of one part of the keys (the all-day or the timed ones) span.
struct LeadSpan {
  size_t count = 0;
  quint64 least = ~quint64(0);
  quint64 most = 0;
  quint64 all = ~quint64(0);  // the bits set in every lead
  quint64 any = 0;            // the bits set in some lead
  quint64 first = 0;
  bool minutesApart = true;  // every lead lies whole minutes from the first

  void add(quint64 lead) {
    if (count++ == 0) first = lead;
    // Two leads of one part differ by less than 2^63.
    minutesApart &= qint64(lead - first) % qint64(kLeadMinute) == 0;
    least = std::min(least, lead);
    most = std::max(most, lead);
    all &= lead;
    any |= lead;
  }
  quint64 differ() const { return any & ~all; }  // the bits in which two leads differ
  // Adds the leads another span holds (their order does not matter).
  void add(const LeadSpan& other) {
    if (other.count == 0) return;
    if (count == 0) {
      *this = other;
      return;
    }
    minutesApart &= other.minutesApart && qint64(other.first - first) % qint64(kLeadMinute) == 0;
    count += other.count;
    least = std::min(least, other.least);
    most = std::max(most, other.most);
    all &= other.all;
    any |= other.any;
  }
};

// An allocator whose lists grown by resize() leave plain values unwritten:
// a list filled in slices by several threads is then first written by them.
template <class T>
struct UnwrittenRoom : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnwrittenRoom<U>;
  };
  UnwrittenRoom() = default;
  template <class U>
  UnwrittenRoom(const UnwrittenRoom<U>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// The order keys of a list of items (one per item, in the items' order),
// with what sortByKeys needs to know of them all, gathered as each is added
// rather than in a read of them all: each part's span of leads, and the
// span of the server ids.
struct OrderKeys {
  std::vector<OrderKey, UnwrittenRoom<OrderKey>> keys;
  LeadSpan allDay, timed;
  quint8 anyRemote = 0, allRemote = 1;
  qint64 leastRemote = std::numeric_limits<qint64>::max(), mostRemote = std::numeric_limits<qint64>::min();

  void add(const OrderKey& key) {
    // Told apart by a test rather than by indexing with the flag: most
    // neighbours share it, and each part's figures then stay in registers.
    const quint64 lead = leadOf(key);
    if (key.timed)
      timed.add(lead);
    else
      allDay.add(lead);
    anyRemote |= key.hasRemote;
    allRemote &= key.hasRemote;
    leastRemote = std::min(leastRemote, key.remote);
    mostRemote = std::max(mostRemote, key.remote);
    keys.push_back(key);
  }
  // Takes in the figures of other keys, whose keys the caller adds itself.
  void addFiguresOf(const OrderKeys& other) {
    allDay.add(other.allDay);
    timed.add(other.timed);
    anyRemote |= other.anyRemote;
    allRemote &= other.allRemote;
    leastRemote = std::min(leastRemote, other.leastRemote);
    mostRemote = std::max(mostRemote, other.mostRemote);
  }
  // Whether the keys tie in everything between the lead and the creation
  // time, as the items of a local calendar do: one server id for all or
  // none, and no lead clamped (taken as clamped where it lies at a bound).
  bool tieUpToCreation() const {
    const auto unclamped = [](const LeadSpan& span) {
      constexpr quint64 minorBits = ~quint64(0) >> 1;
      return span.count == 0 || ((span.least & minorBits) != 0 && (span.most & minorBits) != minorBits);
    };
    return anyRemote == allRemote && leastRemote == mostRemote && unclamped(allDay) && unclamped(timed);
  }
};

// How a part's leads become the digits the sort orders by: (lead - least) >>
// shift, `bits` wide, from the lowest bit in which two leads differ. Where
// they would not fit above the keys' positions, their lowest bits are
// dropped (`coarse`): the order stays, but leads that differ may then tie.
// Timed items mostly start on whole minutes, and a minute is no power of
// two, so the shift leaves the digits that whole minutes never use: where
// the leads lie whole minutes apart and that takes fewer digits, they are
// counted in minutes instead (`inMinutes`, no shift), which takes a month's
// sort from five passes to two.
struct LeadDigits {
  quint64 least = 0;
  int shift = 0;
  int bits = 0;
  bool coarse = false;
  bool inMinutes = false;

  quint64 of(quint64 lead) const {
    const quint64 offset = lead - least;
    return inMinutes ? offset / kLeadMinute : offset >> shift;
  }
};

LeadDigits leadDigitsOf(const LeadSpan& span, int positionBits) {
  LeadDigits d;
  if (span.count == 0) return d;
  d.least = span.least;
  if (span.differ() == 0) return d;
  d.shift = std::countr_zero(span.differ());
  d.bits = int(std::bit_width((span.most - span.least) >> d.shift));
  if (span.minutesApart) {
    const int minuteBits = int(std::bit_width((span.most - span.least) / kLeadMinute));
    if (minuteBits < d.bits && minuteBits + positionBits <= 64) {
      d.shift = 0;
      d.bits = minuteBits;
      d.inMinutes = true;
      return d;
    }
  }
  if (const int over = d.bits + positionBits - 64; over > 0) {
    d.shift += over;
    d.bits -= over;
    d.coarse = true;
  }
  return d;
}

// The sort's entry for a key: its lead's digits above its position in the
// list of keys, and its creation time where that orders runs of equal leads
// (see sortByKeys), else 0. Sixteen bytes, which every pass moves.
struct OrderLead {
  quint64 word;
  qint64 created;
};

// Sorts by the digits above the lowest `positionBits` bits (sortByKeys orders
// each run of equal digits itself). A few leads are sorted by comparison;
// more by their digits from the lowest, each pass moving every entry once,
// where a comparison sort moves each about log2(n) times and mispredicts at
// every other comparison. The passes are of equal width up to 8 bits: a
// month's timed items lie within weeks of each other and start on whole
// minutes, some 35 bits that five passes of 7 bits cover. Fewer, wider digits
// would scatter each pass into more places at once, which costs more than a
// pass. Every pass's digits are counted in one read before the first pass
// moves them.
void radixSortByDigits(std::vector<OrderLead>& leads, int positionBits, int digitBits) {
  constexpr size_t fewLeads = 256;
  if (digitBits == 0 || leads.size() < 2) return;
  if (leads.size() < fewLeads) {
    // The positions are distinct, so ordering by the whole word orders by the digits.
    std::sort(leads.begin(), leads.end(), [](const OrderLead& a, const OrderLead& b) { return a.word < b.word; });
    return;
  }
  constexpr int widest = 8;
  const int passes = (digitBits + widest - 1) / widest;
  const int width = (digitBits + passes - 1) / passes;
  const quint64 mask = (quint64(1) << width) - 1;
  constexpr int mostPasses = (64 + widest - 1) / widest;
  using Places = std::array<quint32, size_t(1) << widest>;
  std::array<Places, mostPasses> places{};
  for (const OrderLead& l : leads) {
    const quint64 digits = l.word >> positionBits;
    for (int pass = 0; pass < passes; ++pass) ++places[size_t(pass)][size_t((digits >> (pass * width)) & mask)];
  }
  std::vector<OrderLead> spare(leads.size());
  for (int pass = 0; pass < passes; ++pass) {
    const int shift = positionBits + pass * width;
    Places& place = places[size_t(pass)];
    quint32 at = 0;
    for (quint32& p : place) at += std::exchange(p, at);
    for (const OrderLead& l : leads) spare[place[size_t((l.word >> shift) & mask)]++] = l;
    leads.swap(spare);
  }
}

// Sorts the items by their keys in the order of isOrderedBefore: all-day
// items apart from timed ones (each part's leads then span far fewer bits),
// each part by lead first, then each run of equal leads (items that start at
// one moment) by the whole key. Where the keys tie up to the creation time,
// the entries carry it, so that a run is sorted side by side, reading a
// whole key only where creation times tie. `along`, when given, holds a
// value for each item, in the items' order, and takes their new order.
void sortByKeys(ItemList& items, const OrderKeys& keys, std::vector<quint64>* along = nullptr) {
  const auto& order = keys.keys;
  if (order.empty()) return;
  const bool byCreation = keys.tieUpToCreation();
  const int positionBits = int(std::bit_width(order.size() - 1));
  const quint64 positionMask = (quint64(1) << positionBits) - 1;
  const std::array<LeadDigits, 2> digits{leadDigitsOf(keys.allDay, positionBits),
                                         leadDigitsOf(keys.timed, positionBits)};
  std::array<std::vector<OrderLead>, 2> parts{std::vector<OrderLead>(keys.allDay.count),
                                              std::vector<OrderLead>(keys.timed.count)};
  OrderLead* allDayEntry = parts[0].data();
  OrderLead* timedEntry = parts[1].data();
  for (size_t i = 0; i < order.size(); ++i) {
    const OrderKey& k = order[i];
    const LeadDigits& d = digits[k.timed];
    const OrderLead entry{(d.of(leadOf(k)) << positionBits) | quint64(i), byCreation ? k.created : 0};
    if (k.timed)
      *timedEntry++ = entry;
    else
      *allDayEntry++ = entry;
  }
  // The items are taken in their new order into a fresh list: the entries
  // name them by position, and the reads, independent of each other, overlap
  // in memory, where following a permutation's cycles in place waits for
  // each. Each item (and, where runs read them, key) is asked for a few
  // entries ahead, for more overlap. The list is taken once both parts are
  // sorted, so that it can reuse the sort's spare room rather than add to the
  // query's peak of memory.
  for (int p : {0, 1}) radixSortByDigits(parts[size_t(p)], positionBits, digits[size_t(p)].bits);
  // A large list is taken in slices of whole runs, each into its own place,
  // spread over the expansion threads: most of the time goes to waiting for
  // memory, and more threads wait at once. A run's items are read only by
  // its own slice.
  struct Slice {
    int part;
    size_t begin, end;  // of the part's entries
    qsizetype at;       // where its first item goes
  };
  constexpr size_t leastPerSlice = 256;
  const int helpers = helpersFor(qsizetype(order.size()));
  const size_t perSlice = std::max(leastPerSlice, order.size() / size_t(helpers + 1) + 1);
  std::vector<Slice> slices;
  for (int p : {0, 1}) {
    const std::vector<OrderLead>& leads = parts[size_t(p)];
    const qsizetype first = p == 0 ? 0 : qsizetype(parts[0].size());
    for (size_t begin = 0; begin < leads.size();) {
      size_t end = std::min(leads.size(), begin + perSlice);
      while (end < leads.size() && (leads[end].word >> positionBits) == (leads[end - 1].word >> positionBits)) ++end;
      slices.push_back({p, begin, end, first + qsizetype(begin)});
      begin = end;
    }
  }
  ItemList sorted(items.size());
  std::vector<quint64> alongSorted(along ? along->size() : 0);
  ItemPtr* const into = sorted.data();
  ItemPtr* const unsorted = items.data();
  const auto positionOf = [positionMask](const OrderLead& l) { return size_t(l.word & positionMask); };
  const auto takeSlice = [&](int s) {
    const Slice& slice = slices[size_t(s)];
    std::vector<OrderLead>& leads = parts[size_t(slice.part)];
    const bool createdFirst = byCreation && !digits[size_t(slice.part)].coarse;
    const auto before = [&](const OrderLead& a, const OrderLead& b) {
      if (createdFirst && a.created != b.created) return a.created < b.created;
      return isOrderedBefore(order[positionOf(a)], order[positionOf(b)], items);
    };
    // A run ordered by creation and then id (see OrderKeys::tieUpToCreation)
    // reads each of its items' ids once, into `runIds`, rather than two
    // items' at each comparison: the items lie apart in memory.
    struct ByCreation {
      qint64 created;
      QStringView id;
      OrderLead lead;
    };
    std::vector<ByCreation> runIds;
    const auto byCreation = [&](const ByCreation& a, const ByCreation& b) {
      if (a.created != b.created) return a.created < b.created;
      if (const int byId = compareIds(a.id, b.id); byId != 0) return byId < 0;
      return positionOf(a.lead) < positionOf(b.lead);  // a key's index is its position
    };
    constexpr ptrdiff_t ahead = 16;
    const auto begin = leads.begin() + ptrdiff_t(slice.begin), end = leads.begin() + ptrdiff_t(slice.end);
    qsizetype at = slice.at;
    auto asked = begin;
    // Where runs read their items' ids, the runs after the one at hand are
    // asked for in three steps, each reading what the one before brought:
    // the items' places in the list, the items, then their ids' texts. The
    // items were mostly made on other threads, and each read of one waits.
    constexpr ptrdiff_t placesAhead = 48, itemsAhead = 32, idsAhead = 16;
    auto itemAsked = begin, idAsked = begin;
    for (auto from = begin; from != end;) {
      const quint64 run = from->word >> positionBits;
      const auto to = std::find_if(from + 1, end, [&](const OrderLead& l) { return (l.word >> positionBits) != run; });
      if (createdFirst) {
        for (const auto until = to + std::min(placesAhead, end - to); asked < until; ++asked)
          __builtin_prefetch(unsorted + positionOf(*asked));
        for (const auto until = to + std::min(itemsAhead, end - to); itemAsked < until; ++itemAsked)
          __builtin_prefetch(&unsorted[positionOf(*itemAsked)]->id);
        for (const auto until = to + std::min(idsAhead, end - to); idAsked < until; ++idAsked)
          __builtin_prefetch(unsorted[positionOf(*idAsked)]->id.constData());
      } else {
        for (const auto until = from + std::min(ahead, end - from); asked < until; ++asked) {
          __builtin_prefetch(unsorted + positionOf(*asked));
          // A key may span two lines.
          const auto* key = reinterpret_cast<const char*>(order.data() + positionOf(*asked));
          __builtin_prefetch(key);
          __builtin_prefetch(key + sizeof(OrderKey) - 1);
        }
      }
      if (to - from > 1 && createdFirst) {
        runIds.clear();
        for (auto l = from; l != to; ++l) runIds.push_back({l->created, QStringView(unsorted[positionOf(*l)]->id), *l});
        std::sort(runIds.begin(), runIds.end(), byCreation);
        for (size_t k = 0; k < runIds.size(); ++k) from[ptrdiff_t(k)] = runIds[k].lead;
      } else if (to - from > 1) {
        std::sort(from, to, before);
      }
      for (auto l = from; l != to; ++l, ++at) {
        into[at] = std::move(unsorted[positionOf(*l)]);
        if (along) alongSorted[size_t(at)] = (*along)[positionOf(*l)];
      }
      from = to;
    }
  };
  SpreadJobs::run(int(slices.size()), helpers, takeSlice);
  items = std::move(sorted);
  if (along) *along = std::move(alongSorted);
}

void sortItems(ItemList& items) {
  OrderKeys keys;
  keys.keys.reserve(size_t(items.size()));
  for (qsizetype i = 0; i < items.size(); ++i) keys.add(orderKeyOf(*items[i], i));
  sortByKeys(items, keys);
}

// Sorts places of the store's map, each listed once: marked in a bitmap and
// read back in order, in two passes where a comparison sort takes about
// log2(n) of them.
void sortPlaces(std::vector<int>& places) {
  if (places.size() < 2) return;
  const int last = *std::max_element(places.begin(), places.end());
  std::vector<quint64> marks(size_t(last) / 64 + 1);
  for (const int p : places) marks[size_t(p) / 64] |= quint64(1) << (p % 64);
  places.clear();
  for (size_t word = 0; word < marks.size(); ++word)
    for (quint64 bits = marks[word]; bits != 0; bits &= bits - 1)
      places.push_back(int(word * 64 + size_t(std::countr_zero(bits))));
}

// The end of each occurrence of a series (CalendarItem::endForOccurrence),
// with what the occurrences share worked out once per series.
class OccurrenceEnds {
 public:
  // `duration` is the master's recurrenceDuration(), which its caller has at hand.
  OccurrenceEnds(const CalendarItem& master, std::optional<Duration> duration) : _master(master), _duration(duration) {
    _plain = master.allDay || master.isLunar() || (isEmptyZone(master.startTimezone) && isEmptyZone(master.endTimezone));
    // Whole-day spans keep their length in calendar days across DST changes.
    if (_duration && _plain && master.usesDateOnlyTime()) _days = master.start->calendarDaysTo(*master.end);
  }
  OptionalDateTime operator()(const DateTime& occurrenceStart) const {
    if (!_duration) return std::nullopt;
    if (!_plain) return OptionalDateTime(_master.endForOccurrence(occurrenceStart));
    return _days ? occurrenceStart.addDays(*_days) : occurrenceStart + *_duration;
  }
  // The same, given the instant of the start (occurrenceStart + duration
  // would work it out again).
  OptionalDateTime operator()(const DateTime& occurrenceStart, qint64 startInstant) const {
    if (!_duration || !_plain || _days) return (*this)(occurrenceStart);
    return DateTime::fromMicros(startInstant + _duration->count(), occurrenceStart.kind());
  }

 private:
  const CalendarItem& _master;
  std::optional<Duration> _duration;
  bool _plain = false;
  std::optional<qint64> _days;
};

// Adds what makes an occurrence's copy out of its series' master, made in
// its place in the list. The copy keeps the master's zones as they are:
// setting them to the same values would change nothing but cost a copy of
// each.
void addOccurrence(std::vector<OccurrenceChanges>& shown, QString id, const DateTime& start,
                   const OptionalDateTime& end) {
  shown.emplace_back(std::move(id), start, std::nullopt, end, std::nullopt);
}

}  // namespace

// The days of a month's range (at most 64, from its first) that each item of
// its answer shows on, as the day entries take them (deriveDayCachesFromResult):
// worked out as the query finds each item, while the item is at hand. Read
// after the sort, a month's items lie apart in memory, and each read waits.
struct EventManager::ItemDays {
  static constexpr qint64 mostDays = 64;

  ItemDays(TimeZoneRulesPtr local, const DateTime& start, const DateTime& end)
      : local(std::move(local)), firstDay(dateOf(start)), lastDay(dateOf(end)) {}
  // Whether the range's days fit the bits of an item's days.
  bool fits() const { return firstDay.calendarDaysTo(lastDay) < mostDays; }

  // The days an item shows on, as bits from the first day's: those its local
  // span overlaps.
  quint64 of(const CalendarItem& item) const {
    if (!item.start) return 0;
    return of(localStartOf(*local, item), localEndOf(*local, item));
  }
  // The same, of a span of local wall clocks.
  quint64 of(const DateTime& localStart, const DateTime& localEnd) const {
    // Wall clocks of the local kind, as the day bounds are, compare as
    // numbers: the span shows on each of its dates in the range but the
    // first, where it starts after that day's last millisecond.
    if (localStart.isLocal() && localEnd.isLocal()) {
      const qint64 startDay = floorDiv(localStart.wallMicros(), kRangeDayMicros);
      const qint64 from = std::max(startDay, firstDayNumber);
      const qint64 to = std::min(floorDiv(localEnd.wallMicros(), kRangeDayMicros), lastDayNumber);
      if (from > to) return 0;
      quint64 shown = (~quint64(0) >> (63 - (to - firstDayNumber))) & (~quint64(0) << (from - firstDayNumber));
      if (from == startDay && localStart.wallMicros() > startDay * kRangeDayMicros + kRangeDayMicros - 1000)
        shown &= ~(quint64(1) << (from - firstDayNumber));
      return shown;
    }
    DateTime from = dateOf(localStart);
    if (from.isBefore(firstDay)) from = firstDay;
    DateTime to = dateOf(localEnd);
    if (to.isAfter(lastDay)) to = lastDay;
    quint64 shown = 0;
    for (DateTime day = from; !day.isAfter(to); day = nextDay(day))
      if (isOverlap(localStart, localEnd, day, endOfDay(day), noZones))
        shown |= quint64(1) << firstDay.calendarDaysTo(day);
    return shown;
  }

  // The engine's local zone, as the asking thread read it: the threads
  // beside it read this one.
  const TimeZoneRulesPtr local;
  const DateTime firstDay, lastDay;
  const qint64 firstDayNumber = floorDiv(firstDay.wallMicros(), kRangeDayMicros);
  const qint64 lastDayNumber = floorDiv(lastDay.wallMicros(), kRangeDayMicros);
  // Made once: a value of four optional texts is made and unmade at each call that makes its own.
  const OverlapZones noZones;
  // Each item's days, in the order the items were found, then in the answer's.
  std::vector<quint64> days;
};

// The items a query found, each with its order key, read as it is added.
struct EventManager::RangeResult {
  ItemList items;
  OrderKeys keys;
  // Where the query fills day entries, the days of each item.
  ItemDays* itemDays = nullptr;
  // The statutory work-day table, asked for once per query by the first
  // series whose rule reads it (most queries have none), of
  // `workStateSource` on the asking thread; a part of deferred series is
  // given the asking thread's.
  const EventManager* workStateSource = nullptr;
  std::optional<WorkStateLookup> workStateLookup;
  const WorkStateLookup& workState() {
    if (!workStateLookup) workStateLookup = workStateSource ? workStateSource->workStateLookup() : WorkStateLookup{};
    return *workStateLookup;
  }
  // The engine's local zone, read once per query by the asking thread.
  TimeZoneRulesPtr localZone;
  // Whether done to-dos show (showCompletedTodos), read once per query by the asking thread.
  bool showCompleted = false;
  // Whether the span from one instant to another (a zoned item's, worked out
  // through its zones) misses the query's range, as isOverlap tests it: the
  // instants of the range's bounds are read once, where each test of a UTC
  // value against a local bound would convert the bound again.
  bool missesRange(const DateTime& from, const DateTime& to, const DateTime& start, const DateTime& end) {
    if (!rangeMicros) rangeMicros.emplace(start.microsecondsSinceEpoch(), end.microsecondsSinceEpoch());
    const auto compare = [](const DateTime& v, const DateTime& bound, qint64 boundMicros) {
      if (v.kind() == bound.kind()) return v.compare(bound);
      const qint64 a = v.microsecondsSinceEpoch();
      return a < boundMicros ? -1 : (a > boundMicros ? 1 : 0);
    };
    return compare(to, start, rangeMicros->first) < 0 || compare(from, end, rangeMicros->second) > 0;
  }
  std::optional<std::pair<qint64, qint64>> rangeMicros;  // of the one range this result answers
  // What the series expanded into this result are expanded with: its own
  // room, or that of the thread that expands it, which serves all the parts
  // that thread takes of one query.
  ExpansionRoom ownRoom;
  ExpansionRoom* threadRoom = nullptr;
  ExpansionRoom& room() { return threadRoom ? *threadRoom : ownRoom; }
  ZoneResolvers& zones() { return room().zones; }

  // Leaves a series (see expandsOnItsOwn) to be expanded beside the rest of
  // the query, on the expansion threads, from the moment a few are
  // found; its occurrences take its place among the items found.
  void defer(EventManager& manager, const Candidate& series, const DateTime& start, const DateTime& end);
  // Expands what is left of the deferred series, waits for the rest, and
  // puts each series' occurrences where expanding it in its turn would have:
  // the answer and its order are the same.
  void takeDeferred();

  // With `days`, the days the item shows on, and `startInstant`, its start's
  // instant, as the caller worked them out.
  void add(ItemPtr item, std::optional<quint64> days = std::nullopt, std::optional<qint64> startInstant = std::nullopt) {
    keys.add(orderKeyOf(*item, items.size(), startInstant));
    if (itemDays) itemDays->days.push_back(days ? *days : itemDays->of(*item));
    items.append(std::move(item));
  }
  // An item whose key differs from `like` in its minor part alone (an
  // occurrence of the series `like` was read from).
  void addAlike(ItemPtr item, const OrderKey& like, qint64 minor, std::optional<quint64> days = std::nullopt) {
    OrderKey key = like;
    key.minor = minor;
    key.index = int(items.size());
    keys.add(key);
    if (itemDays) itemDays->days.push_back(days ? *days : itemDays->of(*item));
    items.append(std::move(item));
  }
  ItemList sorted() && {
    sortByKeys(items, keys, itemDays ? &itemDays->days : nullptr);
    return std::move(items);
  }

  ~RangeResult();

 private:
  struct Expansion;
  struct Part;

  std::shared_ptr<Expansion> _expansion;
  std::unique_ptr<Part> _filling;  // the part the next deferred series join
};

// A few deferred series, expanded together by one thread.
struct EventManager::RangeResult::Part {
  static constexpr size_t mostSeries = 16;

  struct Series {
    Candidate series;
    qsizetype itemsBefore = 0;  // the items found before it
  };
  std::vector<Series> series;
  // Its work-day table is the asking thread's, given where one of its series
  // reads it; the lookup is made to be read by several threads at once.
  RangeResult found;
  std::vector<qsizetype> seriesEnds;  // the count of found items after each series
  std::optional<ItemDays> days;
  std::exception_ptr failure;
};

// What the threads expanding one query's deferred series share: the parts,
// in the order found, that each thread takes in turn. Each helper holds it,
// so that one that starts only after the query ended finds no part left and
// reads nothing the query owned.
struct EventManager::RangeResult::Expansion {
  EventManager* manager = nullptr;
  const ItemDays* days = nullptr;
  TimeZoneRulesPtr localZone;
  bool showCompleted = false;
  DateTime start, end;

  std::mutex mutex;  // guards the rest
  std::condition_variable changed;
  std::vector<std::unique_ptr<Part>> parts;
  size_t nextPart = 0;
  size_t partsDone = 0;
  bool closed = false;  // every part is in

  // Expands parts as they come; a helper waits for more until every part
  // is in, the asking thread takes only those that are there.
  void run(bool waitForMore, ExpansionRoom& room) {
    std::unique_lock lock(mutex);
    for (;;) {
      if (waitForMore) changed.wait(lock, [this] { return nextPart < parts.size() || closed; });
      if (nextPart == parts.size()) return;
      Part& part = *parts[nextPart++];
      lock.unlock();
      expand(part, room);
      lock.lock();
      ++partsDone;
      if (closed) changed.notify_all();  // the asking thread may be waiting
    }
  }
  // Ends the expansion before its end (the query is left by an exception):
  // no part is started after it, and those started are waited for, as they
  // read what the query owns.
  void cancel() {
    std::unique_lock lock(mutex);
    closed = true;
    const size_t started = nextPart;
    nextPart = parts.size();
    changed.notify_all();
    changed.wait(lock, [&] { return partsDone == started; });
  }
  void expand(Part& part, ExpansionRoom& room) {
    part.found.threadRoom = &room;
    try {
      if (days) part.found.itemDays = &part.days.emplace(days->local, days->firstDay, days->lastDay);
      part.found.localZone = localZone;
      part.found.showCompleted = showCompleted;
      part.seriesEnds.reserve(part.series.size());
      // Room for about as many items as the thread's last part found, taken
      // at once rather than grown to it step by step.
      const qsizetype expected = std::max<qsizetype>(64, room.lastPartItems + room.lastPartItems / 4);
      part.found.items.reserve(expected);
      part.found.keys.keys.reserve(size_t(expected));
      if (part.found.itemDays) part.found.itemDays->days.reserve(size_t(expected));
      for (const Part::Series& s : part.series) {
        manager->expandSeries(s.series, start, end, part.found);
        part.seriesEnds.push_back(part.found.items.size());
      }
      room.lastPartItems = part.found.items.size();
    } catch (...) {
      part.failure = std::current_exception();
    }
    part.found.threadRoom = nullptr;
  }
  // Hands a part on to the helpers.
  void add(std::unique_ptr<Part> part) {
    {
      std::lock_guard lock(mutex);
      parts.push_back(std::move(part));
    }
    changed.notify_one();
  }
};

EventManager::RangeResult::~RangeResult() {
  if (_expansion) _expansion->cancel();
}

void EventManager::RangeResult::defer(EventManager& manager, const Candidate& series, const DateTime& start,
                                      const DateTime& end) {
  if (!_expansion) {
    _expansion = std::make_shared<Expansion>();
    _expansion->manager = &manager;
    _expansion->days = itemDays;
    _expansion->localZone = localZone;
    _expansion->showCompleted = showCompleted;
    _expansion->start = start;
    _expansion->end = end;
  }
  if (!_filling) {
    _filling = std::make_unique<Part>();
    _filling->series.reserve(Part::mostSeries);
  }
  if (!_filling->found.workStateLookup && readsWorkDayTable(*series.item))
    _filling->found.workStateLookup = workState();
  _filling->series.push_back({series, items.size()});
  if (_filling->series.size() < Part::mostSeries) return;
  // The helpers start with the first whole part: a query with fewer series
  // expands them here.
  if (_expansion->parts.empty())
    startHelpers(expansionHelpers(), [expansion = _expansion] {
      ExpansionRoom room;  // this thread's, for all the parts it takes
      expansion->run(true, room);
    });
  _expansion->add(std::move(_filling));
}

void EventManager::RangeResult::takeDeferred() {
  if (!_expansion) return;
  Expansion& expansion = *_expansion;
  if (_filling) expansion.add(std::move(_filling));
  {
    std::lock_guard lock(expansion.mutex);
    expansion.closed = true;
  }
  expansion.changed.notify_all();
  expansion.run(false, room());
  std::vector<std::unique_ptr<Part>> parts;
  {
    std::unique_lock lock(expansion.mutex);
    expansion.changed.wait(lock, [&] { return expansion.partsDone == expansion.parts.size(); });
    parts = std::move(expansion.parts);
    expansion.parts.clear();
    expansion.nextPart = 0;
  }
  _expansion.reset();
  for (const auto& part : parts)
    if (part->failure) std::rethrow_exception(part->failure);

  // The items in the order found: those found here up to each series, then
  // its occurrences. Each part's series, with the items found here before
  // each, are moved into their places by a job of their own, spread over the
  // expansion threads: the merged lists are fresh memory, and each first
  // write into a page of it waits. Each job then frees its part, beside the
  // others, rather than the asking thread all of them in turn.
  std::vector<qsizetype> occurrencesBefore(parts.size() + 1, 0);  // of each part, in all parts before it
  std::vector<qsizetype> lastItemsBefore(parts.size());  // the items found here before each part's last series
  for (size_t p = 0; p < parts.size(); ++p) {
    occurrencesBefore[p + 1] = occurrencesBefore[p] + parts[p]->found.items.size();
    lastItemsBefore[p] = parts[p]->series.back().itemsBefore;
  }
  const qsizetype total = items.size() + occurrencesBefore.back();
  OrderKeys merged;
  merged.keys.resize(size_t(total));
  merged.addFiguresOf(keys);
  for (const auto& part : parts) merged.addFiguresOf(part->found.keys);
  ItemList mergedItems(total);
  std::vector<quint64> mergedDays(itemDays ? size_t(total) : 0);
  ItemPtr* const into = mergedItems.data();
  ItemPtr* const mine = items.data();
  // Moves item `i` of `from`, whose items begin at `fromItems`, to place `to`.
  const auto place = [&](const RangeResult& from, ItemPtr* fromItems, qsizetype i, qsizetype to) {
    OrderKey key = from.keys.keys[size_t(i)];
    key.index = int(to);
    merged.keys[size_t(to)] = key;
    if (itemDays) mergedDays[size_t(to)] = from.itemDays->days[size_t(i)];
    into[to] = std::move(fromItems[i]);
  };
  // The items found here from `from` to `until`, after the `occurrences` of the series before them.
  const auto placeMine = [&](qsizetype from, qsizetype until, qsizetype occurrences) {
    for (qsizetype i = from; i < until; ++i) place(*this, mine, i, i + occurrences);
  };
  const auto placePart = [&](int p) {
    Part& part = *parts[size_t(p)];
    ItemPtr* const theirs = part.found.items.data();
    qsizetype mineFrom = p == 0 ? 0 : lastItemsBefore[size_t(p) - 1];
    for (size_t k = 0; k < part.series.size(); ++k) {
      const qsizetype first = k == 0 ? 0 : part.seriesEnds[k - 1];  // the series' first occurrence in the part
      placeMine(mineFrom, part.series[k].itemsBefore, occurrencesBefore[size_t(p)] + first);
      mineFrom = part.series[k].itemsBefore;
      for (qsizetype i = first; i < part.seriesEnds[k]; ++i)
        place(part.found, theirs, i, mineFrom + occurrencesBefore[size_t(p)] + i);
    }
    parts[size_t(p)].reset();
  };
  SpreadJobs::run(int(parts.size()), helpersFor(total), placePart);
  placeMine(lastItemsBefore.back(), items.size(), occurrencesBefore.back());
  items = std::move(mergedItems);
  keys = std::move(merged);
  if (itemDays) itemDays->days = std::move(mergedDays);
}

void EventManager::prepareRangeQueryThreads() {
  // The first of them makes the rest; idle, they wait for the pool's time,
  // as after a query. Each opens room in its heap for the first query's
  // copies, which would otherwise take a page fault for each page they
  // first write (a third of a month's processor time on ten thousand
  // events, on every thread at once): about what one's share of such a
  // month fills. Each waits for the others (a moment at most), so that each
  // holds a thread of its own rather than one thread serving them all in
  // turn.
  constexpr size_t heapRoom = 448 * 1024;
  struct Arrivals {
    std::mutex mutex;
    std::condition_variable all;
    int left;
  };
  const int helpers = expansionHelpers();
  auto arrivals = std::make_shared<Arrivals>();
  arrivals->left = helpers;
  startHelpers(helpers, [arrivals] {
    openHeapRoom(heapRoom);
    std::unique_lock lock(arrivals->mutex);
    if (--arrivals->left == 0) arrivals->all.notify_all();
    arrivals->all.wait_for(lock, std::chrono::milliseconds(100), [&] { return arrivals->left <= 0; });
  });
}

int EventManager::compareCalendarItems(const CalendarItem& a, const CalendarItem& b) {
  return compareKeys(sortKeyOf(a), sortKeyOf(b));
}

void EventManager::addItemSource(std::shared_ptr<CalendarItemSource> source) {
  if (!source || _sources.contains(source)) return;
  _sources << std::move(source);
  _rangeCache.clear();
}

void EventManager::removeItemSource(const std::shared_ptr<CalendarItemSource>& source) {
  if (_sources.removeAll(source) > 0) _rangeCache.clear();
}

ItemList EventManager::getAllItemsInRange(const DateTime& start, const DateTime& end) {
  checkSourceRevisions();
  const QScopedValueRollback unfiltered(_ignoreViewFilters, true);
  return computeEventsInRange(start, end, QString());
}

bool EventManager::isCategoryVisible(const QString& categoryId) const {
  auto calendars = ports().calendars;
  const auto category = calendars ? calendars->getCategory(categoryId) : std::nullopt;
  if (!category) return false;
  if (_spotlightCategoryIds.isEmpty()) return category->isEnabled;
  return _spotlightCategoryIds.contains(categoryId);
}

void EventManager::setSearchKeyword(const QString& keyword) {
  if (keyword == _searchKeyword) return;
  _searchKeyword = keyword;
  Q_EMIT searchKeywordChanged(keyword);
  announceAll();
}

QString EventManager::rangeSuffix() const {
  QStringList spotlight(_spotlightCategoryIds.begin(), _spotlightCategoryIds.end());
  spotlight.sort();
  return (applySearchAndCategoryFilter ? QStringLiteral("true") : QStringLiteral("false")) + u'_' +
         spotlight.join(u',');
}

QString EventManager::rangeCacheKey(const DateTime& start, const DateTime& end, const QString& suffix) const {
  QString key = QString::number(start.microsecondsSinceEpoch()) + u'_' + QString::number(end.microsecondsSinceEpoch()) +
                (showCompletedTodos() ? QStringLiteral("_ct1") : QStringLiteral("_ct0"));
  if (!suffix.isEmpty()) key += u'_' + suffix;
  return key;
}

QString EventManager::dayKey(const DateTime& day) const { return rangeCacheKey(dateOf(day), endOfDay(day)); }

ItemList EventManager::getEventsForDay(const DateTime& date) {
  const DateTime midnight = dateOf(date);
  return getEventsInRange(midnight, midnight);
}

ItemList EventManager::getDisplayEventsInRange(const DateTime& start, const DateTime& end) {
  return withDisplayOnlyItems(getEventsInRange(start, end), start, end);
}

ItemList EventManager::computeDisplayEventsInRange(const DateTime& start, const DateTime& end) {
  return withDisplayOnlyItems(computeEventsInRange(start, end), start, end);
}

ItemList EventManager::withDisplayOnlyItems(ItemList out, const DateTime& start, const DateTime& end) {
  if (isTemp || !_searchKeyword.trimmed().isEmpty()) return out;
  for (const auto& source : _sources) {
    if (!source->displayOnly()) continue;
    out << source->itemsInRange(start, end);
  }
  return out;
}

void EventManager::checkSourceRevisions() {
  if (isTemp) return;
  qint64 revision = 0;
  bool any = false;
  for (const auto& source : _sources) {
    if (auto r = source->revision()) {
      revision = revision * 31 + *r;
      any = true;
    }
  }
  if (any && revision != _courseRevision) {
    _rangeCache.clear();
    _courseRevision = revision;
  }
}

ItemList EventManager::getEventsInRange(const DateTime& startIn, const DateTime& endIn,
                                        const std::optional<QString>& searchKeywordOverride) {
  checkSourceRevisions();
  const QString keyword = searchKeywordOverride.value_or(_searchKeyword).trimmed();
  const DateTime start = startIn;
  const DateTime end = isMidnight(startIn) && isMidnight(endIn) ? endOfDay(endIn) : endIn;

  std::optional<QString> key;
  if (keyword.isEmpty() && (applySearchAndCategoryFilter || !_spotlightCategoryIds.isEmpty()))
    key = rangeCacheKey(start, end, rangeSuffix());
  if (key) {
    if (auto hit = _rangeCache.read(*key)) return *hit;
    bool assembled = false;
    ItemList fromDays = assembleFromDayCaches(start, end, &assembled);
    if (assembled) {
      _rangeCache.write(*key, fromDays);
      return fromDays;
    }
  }
  // A month's answer also fills the entries of its days.
  std::optional<ItemDays> days;
  if (key) {
    const qint64 length = (end.microsecondsSinceEpoch() - start.microsecondsSinceEpoch()) / kRangeDayMicros;
    if (length >= 1 && length <= 31 && isMidnight(start))
      days.emplace(_engine.get<TimeZoneHelper>().localZone(), start, end);
    if (days && !days->fits()) days.reset();
  }
  ItemList result = computeRange(start, end, keyword, days ? &*days : nullptr);
  if (key) {
    _rangeCache.write(*key, result);
    if (days) deriveDayCachesFromResult(result, *days, end);
  }
  return result;
}

ItemList EventManager::computeEventsInRange(const DateTime& start, const DateTime& end,
                                            const std::optional<QString>& searchKeywordOverride) {
  return computeRange(start, end, searchKeywordOverride, nullptr);
}

ItemList EventManager::computeRange(const DateTime& startIn, const DateTime& endIn,
                                    const std::optional<QString>& searchKeywordOverride, ItemDays* days) {
  const DateTime start = startIn;
  const DateTime end = isMidnight(startIn) && isMidnight(endIn) ? endOfDay(endIn) : endIn;
  const QStringList terms = searchTermsOf(searchKeywordOverride.value_or(_searchKeyword));

  // The calendar directory is asked once per calendar, not once per candidate.
  const bool filtersCalendars = !_ignoreViewFilters && (applySearchAndCategoryFilter || !_spotlightCategoryIds.isEmpty());
  QHash<QString, bool> shownCalendars;
  // The last calendar asked about: the events of one calendar mostly share
  // its id's text, which is then known without a lookup.
  std::optional<QString> lastCategoryId;
  bool lastCategoryShown = false;
  RangeResult result;
  result.itemDays = days;
  result.workStateSource = this;
  result.localZone = _engine.get<TimeZoneHelper>().localZone();
  result.showCompleted = showCompletedTodos();
  // Each candidate is tested while it is at hand: the events of a large
  // store lie apart in memory, and a second pass would fetch each again.
  const auto consider = [&](const Candidate& c) {
    std::optional<bool> expanded;
    if (missesRange(*c.item, start, end, expanded)) return;
    if (filtersCalendars) {
      // A stored event's calendar is read in place: its text is shared by
      // the events of that calendar, and a share taken of it here would be
      // an atomic step on a count the threads copying occurrences step too.
      const QString fromSource = c.source ? c.source->categoryIdOf(*c.item) : QString();
      const QString& categoryId = c.source ? fromSource : c.item->categoryId;
      if (!lastCategoryId || categoryId.constData() != lastCategoryId->constData() ||
          categoryId.size() != lastCategoryId->size()) {
        auto shown = shownCalendars.constFind(categoryId);
        if (shown == shownCalendars.constEnd()) shown = shownCalendars.insert(categoryId, isCategoryVisible(categoryId));
        lastCategoryId = categoryId;
        lastCategoryShown = *shown;
      }
      if (!lastCategoryShown) return;
    }
    filterCandidate(c, start, end, terms, result, expanded);
  };
  // The stored events near the range, in the store's order.
  std::vector<int> near;
  _timeIndex.collect(start.wallMicros(), end.wallMicros(), near);
  sortPlaces(near);
  // The events lie apart in memory, each a wait for memory when first read:
  // the places a few steps ahead are asked for early, first their entry in
  // the map, then (once that has come) the event it points to.
  // A series' id is read too (isExpandedSeries), once its event has come.
  constexpr size_t entryAhead = 16, eventAhead = 8, idAhead = 4;
  for (size_t i = 0; i < near.size(); ++i) {
    if (i + entryAhead < near.size()) __builtin_prefetch(&_eventsById.valueAt(near[i + entryAhead]));
    if (i + eventAhead < near.size()) {
      if (const CalendarEvent* ahead = _eventsById.valueAt(near[i + eventAhead]).get()) {
        __builtin_prefetch(ahead);
        __builtin_prefetch(&ahead->start);
      }
    }
    if (i + idAhead < near.size()) {
      const CalendarEvent* ahead = _eventsById.valueAt(near[i + idAhead]).get();
      if (ahead && ahead->recurrence) __builtin_prefetch(ahead->id.constData());
    }
    const EventPtr& event = _eventsById.valueAt(near[i]);
    consider(Candidate{event.get(), nullptr, &event, {}});
    if (event->specialData && event->specialData->type == SpecialEventType::anniversary)
      for (const ItemPtr& extra : eventExtras(*event)) consider(Candidate{extra.get(), nullptr, nullptr, extra});
  }
  for (const auto& source : _sources) {
    if (source->displayOnly()) continue;
    if (isTemp && !source->joinsTemporaryManagers()) continue;
    for (ItemPtr& item : source->itemsInRange(start, end)) {
      ItemPtr shown = withBuiltInReminders(item);
      consider(Candidate{shown.get(), source.get(), nullptr, std::move(shown)});
    }
  }
  if (_todoSource && !_sources.contains(_todoSource)) {
    for (ItemPtr& item : _todoSource->itemsInRange(start, end))
      consider(Candidate{item.get(), _todoSource.get(), nullptr, std::move(item)});
  }
  result.takeDeferred();
  return std::move(result).sorted();
}

ItemList EventManager::eventExtras(const CalendarEvent& event) const {
  return milestoneProvider ? milestoneProvider(event) : ItemList{};
}

bool EventManager::passesCompletedFilter(const Candidate& candidate, const CalendarItem& item, const DateTime& at,
                                         bool showCompleted) {
  if (!candidate.source || showCompleted) return true;
  return !candidate.source->isCompletedAt(item, at);
}

void EventManager::filterCandidate(const Candidate& candidate, const DateTime& start, const DateTime& end,
                                   const QStringList& terms, RangeResult& out, std::optional<bool> expanded) {
  const CalendarItem& item = *candidate.item;
  // The caller has ruled out the items that miss the range by far (missesRange).
  if (!_ignoreViewFilters && applySearchAndCategoryFilter && !terms.isEmpty() && !matchesAllTerms(item, terms)) return;
  // The calendar's visibility was checked by the caller.
  if (expanded ? *expanded : isExpandedSeries(item)) {
    if (expandsOnItsOwn(item, candidate.source)) out.defer(*this, candidate, start, end);
    else expandSeries(candidate, start, end, out);
    return;
  }
  const DateTime itemEnd = item.end.value_or(*item.start);
  if (hasExDateOn(item, *item.start)) return;
  if (!item.allDay && !isEmptyZone(item.startTimezone)) {
    // A zoned item's instants, worked out once through the query's resolved
    // zones for the overlap test, its order and its days (each by its zone's
    // name would look the zone up again).
    SeriesZones zones(item, *out.localZone, out.zones());
    const DateTime startInstant = zones.startInstant(*item.start), endInstant = zones.endInstant(itemEnd);
    if (out.missesRange(startInstant, endInstant, start, end)) return;
    if (!passesCompletedFilter(candidate, item, *item.start, out.showCompleted)) return;
    const std::optional<quint64> days =
        out.itemDays ? std::optional<quint64>(out.itemDays->of(zones.localStart(*item.start, startInstant),
                                                               zones.localEnd(itemEnd, endInstant)))
                     : std::nullopt;
    out.add(candidate.shared(), days, startInstant.microsecondsSinceEpoch());
    return;
  }
  if (!isOverlap(*item.start, itemEnd, start, end, zonesOf(item))) return;
  if (!passesCompletedFilter(candidate, item, *item.start, out.showCompleted)) return;
  out.add(candidate.shared());
}

void EventManager::expandSeries(const Candidate& candidate, const DateTime& start, const DateTime& end,
                                RangeResult& out) {
  const CalendarItem& master = *candidate.item;
  const DateTime first = *master.start;
  const DateTime firstEnd = master.end.value_or(first);
  const WorkStateLookup& workState = readsWorkDayTable(master) ? out.workState() : kNoWorkDayTable;
  // The zones the overlap test reads (zonesOf), resolved once for the series;
  // a zoned series' own conversions read them through these, not by name.
  std::optional<SeriesZones> zoned;
  if (!master.allDay && !isEmptyZone(master.startTimezone)) zoned.emplace(master, *out.localZone, out.zones());
  const OverlapZones zones = zoned ? OverlapZones{} : zonesOf(master);

  DateTime lower = start, upper = end;
  if (zoned && !master.isLunar()) {
    lower = zoned->localDisplayToWallClock(start);
    upper = zoned->localDisplayToWallClock(end);
  }
  const std::optional<Duration> duration =
      zoned && !master.isLunar() ? zoned->recurrenceDuration(master) : master.recurrenceDuration();
  const qint64 spanDays = duration ? std::abs(duration->count() / kRangeDayMicros) : 0;
  ExpansionRoom& room = out.room();
  QList<DateTime>& starts = room.starts;
  master.generateOccurrencesSafely(upper.addDays(1), lower.addDays(-(spanDays + 1)), workState, starts);

  // Without a source to prepare them, and with the master's creation and
  // update times (a copy without them takes the time it is made), the
  // copies differ from each other only in their ids and dates: their order
  // keys share all but the minor part, read once.
  const bool alike = !candidate.source && master.createdAt && master.updatedAt;
  // That part of a timed copy is its start's instant, which its end is
  // worked out from as well (and the overlap test reads, for a zoned
  // series): read once for all.
  const bool minorIsInstant = alike && !master.allDay && isEmptyZone(master.startTimezone);
  std::vector<qint64>& minors = room.minors;
  minors.clear();
  // A zoned series' occurrences, whose days the zones' conversions give, have their days read here.
  std::vector<quint64>& days = room.shownDays;
  days.clear();

  // The occurrences shown are found first and copied at once (see occurrenceCopiesWith).
  std::vector<OccurrenceChanges>& shown = room.shown;
  shown.clear();
  shown.reserve(size_t(starts.size()) + 1);
  if (minorIsInstant || zoned) minors.reserve(shown.capacity());
  // A zoned occurrence's minor part and days, from its start's instant.
  const auto addZonedFigures = [&](const DateTime& at, const DateTime& instant, const DateTime& atEnd,
                                   const DateTime& endInstant) {
    minors.push_back(instant.microsecondsSinceEpoch());
    if (out.itemDays)
      days.push_back(out.itemDays->of(zoned->localStart(at, instant), zoned->localEnd(atEnd, endInstant)));
  };
  // The first start's instants, for a zoned series: the overlap test reads them as well.
  std::optional<std::pair<DateTime, DateTime>> firstInstants;
  if (zoned) firstInstants.emplace(zoned->startInstant(first), zoned->endInstant(firstEnd));
  const bool firstOverlaps = firstInstants ? !out.missesRange(firstInstants->first, firstInstants->second, start, end)
                                           : isOverlap(first, firstEnd, start, end, zones);
  if (firstOverlaps && master.matchesRecurrenceDateFilter(first, true, workState) && !hasExDateOn(master, first) &&
      passesCompletedFilter(candidate, master, first, out.showCompleted)) {
    addOccurrence(shown, master.id, first, firstEnd);
    if (minorIsInstant) minors.push_back(first.microsecondsSinceEpoch());
    if (zoned) addZonedFigures(first, firstInstants->first, firstEnd, firstInstants->second);
  }
  const bool firstShown = !shown.empty();
  const OccurrenceEnds endFor(master, duration);
  OccurrenceIdMaker idOf(master, room.ids);
  for (const DateTime& occurrence : starts) {
    if (zoned) {
      // isOverlap with the series' zones, and the end endForOccurrence gives.
      const DateTime instant = zoned->startInstant(occurrence);
      const OptionalDateTime occurrenceEnd = !duration || master.isLunar()
                                                 ? endFor(occurrence)
                                                 : OptionalDateTime(zoned->occurrenceEnd(occurrence, instant, *duration));
      const DateTime& endValue = occurrenceEnd ? *occurrenceEnd : occurrence;
      const DateTime endInstant = zoned->endInstant(endValue);
      if (out.missesRange(instant, endInstant, start, end)) continue;
      if (hasExDateOn(master, occurrence)) continue;
      if (!passesCompletedFilter(candidate, master, occurrence, out.showCompleted)) continue;
      addOccurrence(shown, idOf(occurrence), occurrence, occurrenceEnd);
      addZonedFigures(occurrence, instant, endValue, endInstant);
      continue;
    }
    const qint64 instant = minorIsInstant ? occurrence.microsecondsSinceEpoch() : 0;
    const auto occurrenceEnd = minorIsInstant ? endFor(occurrence, instant) : endFor(occurrence);
    if (!isOverlap(occurrence, occurrenceEnd.value_or(occurrence), start, end, zones)) continue;
    if (hasExDateOn(master, occurrence)) continue;
    if (!passesCompletedFilter(candidate, master, occurrence, out.showCompleted)) continue;
    addOccurrence(shown, idOf(occurrence), occurrence, occurrenceEnd);
    if (minorIsInstant) minors.push_back(instant);
  }

  std::vector<ItemPtr>& copies = room.copies;
  master.occurrenceCopiesWith(shown, copies, &room.copyBlocks);
  std::optional<OrderKey> like;
  for (size_t i = 0; i < copies.size(); ++i) {
    ItemPtr& copy = copies[i];
    const DateTime& at = *shown[i].start;
    // The series' first start keeps the master's special data; a lunar
    // series' later occurrences follow their own lunar date, other special
    // data stays as the copy has it from the master.
    if (master.isLunar() && (i > 0 || !firstShown))
      copy->specialData = CalendarItem::reanchorLunarSpecialData(master.specialData, at, shown[i].end);
    if (candidate.source) candidate.source->prepareOccurrence(master, *copy, at);
    const std::optional<quint64> shownOn = days.empty() ? std::nullopt : std::optional<quint64>(days[i]);
    if (!alike) {
      // A zoned copy's start instant was read through the series' zones: by
      // the zone's name its key would look the zone up again.
      out.add(std::move(copy), shownOn, zoned ? std::optional<qint64>(minors[i]) : std::nullopt);
      continue;
    }
    if (!like) like = zoned ? orderKeyOf(*copy, 0, minors[i]) : orderKeyOf(*copy, 0);
    // Read before the copy moves into the call: the order of a call's arguments is the compiler's.
    const qint64 minor = minorIsInstant || zoned ? minors[i] : orderMinorOf(*copy);
    out.addAlike(std::move(copy), *like, minor, shownOn);
  }
}

WorkStateLookup EventManager::workStateLookup() const {
  return workStateProvider ? workStateProvider() : WorkStateLookup{};
}

ItemList EventManager::assembleFromDayCaches(const DateTime& start, const DateTime& end, bool* ok) {
  *ok = false;
  if (!isMidnight(start)) return {};
  const qint64 days = DateTime::daysFromCivil(end.year(), end.month(), end.day()) -
                      DateTime::daysFromCivil(start.year(), start.month(), start.day()) + 1;
  if (days < 1 || days > 31) return {};
  QList<RangeCache::Items> dayLists;
  for (qint64 i = 0; i < days; ++i) {
    const DateTime day = DateTime::local(start.year(), start.month(), start.day() + int(i));
    auto entry = _rangeCache.read(dayKey(day));
    if (!entry) return {};
    dayLists << *entry;
  }
  QSet<QString> taken;
  ItemList out;
  for (const auto& list : dayLists) {
    for (const ItemPtr& item : list) {
      if (!item->start || taken.contains(item->id)) continue;
      taken.insert(item->id);
      if (isOverlap(*item->start, item->end.value_or(*item->start), start, end, zonesOf(*item))) out.append(item);
    }
  }
  sortItems(out);
  *ok = true;
  return out;
}

void EventManager::deriveDayCachesFromResult(const ItemList& result, const ItemDays& days, const DateTime& end) {
  // The whole days of the range without an entry yet, with their entries' keys.
  struct FreshDay {
    int day;  // from the range's first
    QString key;
    ItemList items;
  };
  std::vector<FreshDay> fresh;
  quint64 freshDays = 0;
  int d = 0;
  for (DateTime day = days.firstDay; !day.isAfter(days.lastDay); day = nextDay(day), ++d) {
    if (endOfDay(day).isAfter(end)) continue;
    QString key = dayKey(day);
    if (_rangeCache.contains(key)) continue;
    freshDays |= quint64(1) << d;
    fresh.push_back({d, std::move(key), {}});
  }
  if (fresh.empty()) return;
  // The items are taken in slices, each by a job of its own spread over the
  // expansion threads, into its own places in each day's list (after the
  // items of the slices before it): each item a list takes steps the count
  // kept beside the item, a wait for memory where the items lie apart, and
  // more threads wait at once.
  constexpr qsizetype leastPerSlice = 512;
  const int helpers = helpersFor(result.size());
  const qsizetype perSlice = std::max(leastPerSlice, result.size() / (helpers + 1) + 1);
  const int slices = int((result.size() + perSlice - 1) / perSlice);
  using DayCounts = std::array<qsizetype, ItemDays::mostDays>;
  std::vector<DayCounts> firstPlaces(static_cast<size_t>(slices));  // of each slice in each list
  DayCounts counts{};
  for (int slice = 0; slice < slices; ++slice) {
    firstPlaces[size_t(slice)] = counts;
    const qsizetype until = std::min(result.size(), (slice + 1) * perSlice);
    for (qsizetype i = slice * perSlice; i < until; ++i)
      for (quint64 bits = days.days[size_t(i)] & freshDays; bits != 0; bits &= bits - 1)
        ++counts[size_t(std::countr_zero(bits))];
  }
  std::array<ItemPtr*, ItemDays::mostDays> lists{};
  for (FreshDay& f : fresh) {
    f.items.resize(counts[size_t(f.day)]);
    lists[size_t(f.day)] = f.items.data();
  }
  SpreadJobs::run(slices, helpers, [&](int slice) {
    DayCounts next = firstPlaces[size_t(slice)];
    const qsizetype until = std::min(result.size(), (slice + 1) * perSlice);
    for (qsizetype i = slice * perSlice; i < until; ++i)
      for (quint64 bits = days.days[size_t(i)] & freshDays; bits != 0; bits &= bits - 1) {
        const size_t day = size_t(std::countr_zero(bits));
        lists[day][next[day]++] = result[i];
      }
  });
  for (FreshDay& f : fresh) _rangeCache.write(f.key, std::move(f.items));
}
