#include "accounts/calendar_export.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_csv.h"
#include "calendar/event/ics_calendar_writer.h"
#include "calendar/event/recurrence_anchor.h"
#include "time/utils_wall_clock.h"
#include "utils/text_blocks.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace CalendarExport {

namespace {

constexpr qint64 kDaySeconds = 86400;
constexpr qint64 kHorizonSeconds = 157680000;  // 1825 days

bool exportExcludedOn(const CalendarEvent& event, const DateTime& day) {
  if (!event.exDates) return false;
  return std::any_of(event.exDates->begin(), event.exDates->end(), [&](const DateTime& d) { return isSameDay(d, day); });
}

// The zones the range test reads of an event (made once for a series' occurrences).
OverlapZones exportZonesOf(const CalendarEvent& e) {
  OverlapZones zones;
  if (!e.allDay) {
    zones.startATz = e.startTimezone ? std::optional<QString>(*e.startTimezone) : std::nullopt;
    zones.endATz = e.endTimezone ? std::optional<QString>(*e.endTimezone) : std::nullopt;
  }
  return zones;
}

// What the order of the export reads of an event, held together so that a
// sort of many reads no event itself (they lie apart in memory) but to tell
// two of the same times apart by their titles.
struct ExportOrder {
  DateTime start, end;
  bool allDay = false;
  const QString* title = nullptr;
};

ExportOrder exportOrderOf(const CalendarEvent& e) {
  const DateTime start = e.start ? *e.start : DateTime();
  return {start, e.end ? *e.end : start, e.allDay, &e.title};
}

int compareOrders(const ExportOrder& a, const ExportOrder& b) {
  if (a.start != b.start) return a.start < b.start ? -1 : 1;
  if (a.allDay != b.allDay) return a.allDay ? -1 : 1;
  if (a.end != b.end) return a.end < b.end ? -1 : 1;
  return QString::compare(*a.title, *b.title, Qt::CaseSensitive);
}

// Whether a stored event cannot give anything in the range, read from its
// own wall clocks before it is copied and its zones converted: the wall
// clocks of any two zones lie less than two days apart. A series gives
// nothing before its start (listed dates of an imported rule may).
bool missesRange(const CalendarEvent& e, const DateTime& rangeStart, const DateTime& rangeEnd, bool series) {
  constexpr qint64 margin = 2 * kDaySeconds * 1'000'000;
  const qint64 start = e.start->wallMicros(), end = e.end ? e.end->wallMicros() : start;
  if (std::min(start, end) > rangeEnd.wallMicros() + margin) return !(series && e.recurrence->expandsIcsRuleText());
  return !series && std::max(start, end) < rangeStart.wallMicros() - margin;
}

}  // namespace

QString presetLabel(RangePreset preset) {
  switch (preset) {
    case RangePreset::month1: return QStringLiteral("近 1 个月");
    case RangePreset::month3: return QStringLiteral("近 3 个月");
    case RangePreset::month6: return QStringLiteral("近 6 个月");
    case RangePreset::year1: return QStringLiteral("近 1 年");
    case RangePreset::all: return QStringLiteral("全部");
    case RangePreset::custom: return QStringLiteral("自定义");
  }
  return {};
}

DateTime startOfDay(const DateTime& value) { return value.toLocal().startOfDay(); }

DateTime endOfDay(const DateTime& value) { return startOfDay(value).withTime(23, 59, 59, 999); }

Range normalizeRange(const DateTime& a, const DateTime& b) {
  DateTime first = startOfDay(a), second = startOfDay(b);
  if (first > second) std::swap(first, second);
  return {first, second};
}

CalendarEvent normalizeEventForExport(Engine& engine, const CalendarEvent& event) {
  const QString startZone = event.startTimezone ? *event.startTimezone : QString();
  if (event.allDay || startZone.isEmpty() || !event.start) return event;
  CalendarEvent copy = event;
  const DateTime start = Utils::toLocalWithTimezone(engine, *event.start, startZone,
                                             event.timezoneDefinitionFor(startZone).value_or(QString()));
  const QString endZone = event.endTimezone ? *event.endTimezone : QString();
  if (event.end && !endZone.isEmpty())
    copy.end = Utils::toLocalWithTimezone(engine, *event.end, endZone, event.timezoneDefinitionFor(endZone).value_or(QString()));
  if (event.recurrence) copy.recurrence = shiftRecurrenceToLocalStart(*event.recurrence, *event.start, start);
  copy.start = start;
  copy.startTimezone = QString();
  copy.endTimezone = QString();
  return copy;
}

Range buildCategoryRange(Engine& engine, const QList<std::shared_ptr<CalendarEvent>>& events, const DateTime& now) {
  const DateTime today = startOfDay(now);
  const DateTime horizon = startOfDay(now.addSeconds(kHorizonSeconds));
  std::optional<DateTime> first, last;
  for (const auto& stored : events) {
    if (!stored || !stored->start) continue;
    const CalendarEvent e = normalizeEventForExport(engine, *stored);
    const DateTime firstDay = startOfDay(*e.start);
    const DateTime lastDay = startOfDay(e.end ? *e.end : *e.start);
    DateTime reach = lastDay;
    if (e.recurrence) {
      const auto& until = e.recurrence->until();
      reach = std::max(lastDay, until ? startOfDay(*until) : horizon);
    }
    if (!first || firstDay < *first) first = firstDay;
    if (!last || reach > *last) last = reach;
  }
  if (!first) return {today, today};
  return {*first, *last};
}

Range presetRange(RangePreset preset, const Range& bounds, const DateTime& now) {
  const DateTime today = startOfDay(now);
  const auto back = [&](qint64 days) { return Range{startOfDay(today.addSeconds(-days * kDaySeconds)), today}; };
  switch (preset) {
    case RangePreset::month3: return back(90);
    case RangePreset::month6: return back(180);
    case RangePreset::year1: return back(365);
    case RangePreset::all: return bounds;
    case RangePreset::month1:
    case RangePreset::custom: return back(30);
  }
  return back(30);
}

int compareEvents(const CalendarEvent& a, const CalendarEvent& b) { return compareOrders(exportOrderOf(a), exportOrderOf(b)); }

QList<CalendarEvent> collectEvents(Engine& engine, const QList<std::shared_ptr<CalendarEvent>>& events,
                                   const DateTime& start, const DateTime& end) {
  const Range range = normalizeRange(start, end);
  const DateTime rangeStart = range.start, rangeEnd = endOfDay(range.end);
  QList<CalendarEvent> out;
  QSet<QString> seen;
  // A series of statutory work days or rest days follows the engine's table, as the calendar shows it.
  const WorkStateLookup workState = engine.get<CalendarManager>().workStateLookup();
  // The first event of an id is kept (one look-up: the set grows only for a new id).
  const auto add = [&](CalendarEvent&& e) {
    const qsizetype before = seen.size();
    seen.insert(e.id);
    if (seen.size() != before) out << std::move(e);
  };
  for (const auto& stored : events) {
    if (!stored || !stored->start) continue;
    const bool series =
        stored->recurrence && !stored->id.contains(QLatin1String("__")) && !stored->id.startsWith(QLatin1String("holiday_"));
    if (missesRange(*stored, rangeStart, rangeEnd, series)) continue;
    CalendarEvent e = normalizeEventForExport(engine, *stored);
    const DateTime s = *e.start;
    const OverlapZones zones = exportZonesOf(e);
    if (!series) {
      if (isOverlap(s, e.end ? *e.end : s, rangeStart, rangeEnd, zones) && !exportExcludedOn(e, s)) add(std::move(e));
      continue;
    }
    const std::optional<Duration> duration = e.end ? std::optional<Duration>(*e.end - s) : std::nullopt;
    CalendarEvent plain = e;
    plain.recurrence.reset();
    if (isOverlap(s, e.end ? *e.end : s, rangeStart, rangeEnd, zones) && e.matchesRecurrenceDateFilter(s, true, workState) &&
        !exportExcludedOn(e, s)) {
      CalendarEvent first = plain;
      if (!first.end) first.end = s;
      add(std::move(first));
    }
    // What the later occurrences share.
    plain.startTimezone = QString();
    plain.endTimezone = QString();
    const QList<DateTime> starts = e.generateAllOccurrences(rangeEnd, rangeStart, workState);
    // Their own UIDs (the series' and the date's part of their ids): with
    // the series' UID and no RECURRENCE-ID, importers would collapse the
    // occurrences into one. Ids and UIDs are written into a few shared
    // blocks per series rather than one allocation each.
    const QString seriesUid = e.icsUid().isEmpty() ? e.id : e.icsUid();
    OccurrenceIdMaker idOf(e, starts.size());
    TextBlocks uids(std::max<qsizetype>(starts.size(), 1) * (seriesUid.size() + 13));
    for (const DateTime& at : starts) {
      const std::optional<DateTime> occurrenceEnd = duration ? std::optional<DateTime>(at.add(*duration)) : std::nullopt;
      if (!isOverlap(at, occurrenceEnd.value_or(at), rangeStart, rangeEnd, zones) || exportExcludedOn(e, at)) continue;
      CalendarEvent copy = plain;
      copy.id = idOf(at);
      const QStringView dated = QStringView(copy.id).sliced(e.id.size());
      char16_t* uid = uids.room(seriesUid.size() + dated.size());
      std::copy_n(reinterpret_cast<const char16_t*>(seriesUid.constData()), seriesUid.size(), uid);
      std::copy_n(dated.utf16(), dated.size(), uid + seriesUid.size());
      copy.setIcsUid(uids.take(seriesUid.size() + dated.size()));
      copy.start = at;
      copy.end = occurrenceEnd;
      add(std::move(copy));
    }
  }
  // Sorted by what the order reads, gathered in one list, then each event
  // moved once: an event is large to swap.
  std::vector<std::pair<ExportOrder, qsizetype>> order;
  order.reserve(size_t(out.size()));
  const QList<CalendarEvent>& found = out;
  for (qsizetype i = 0; i < found.size(); ++i) order.emplace_back(exportOrderOf(found[i]), i);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return compareOrders(a.first, b.first) < 0; });
  QList<CalendarEvent> sorted;
  sorted.reserve(out.size());
  for (const auto& [key, i] : order) sorted << std::move(out[i]);
  return sorted;
}

QString baseFileName(const QString& categoryName, const DateTime& now) {
  QString name = categoryName;
  for (QChar c : QStringLiteral("\\/:*?\"<>|")) name.replace(c, QLatin1Char('_'));
  const DateTime today = now.toLocal();
  return QStringLiteral("tavuri_") + name + QLatin1Char('_') +
         QStringLiteral("%1%2%3").arg(today.year(), 4, 10, QLatin1Char('0')).arg(today.month(), 2, 10, QLatin1Char('0'))
             .arg(today.day(), 2, 10, QLatin1Char('0'));
}

QByteArray icsText(const QList<CalendarEvent>& events) { return IcsCalendarWriter::write(events, {}); }

QString csvText(const QList<CalendarEvent>& events) { return QChar(0xFEFF) + CalendarCsv::exportEvents(events); }

}  // namespace CalendarExport
