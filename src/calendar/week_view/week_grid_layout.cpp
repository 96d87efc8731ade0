#include "calendar/week_view/week_grid_layout.h"

#include "calendar/month_view/month_grid_layout.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <cmath>
#include <numeric>
#include <set>

namespace {

DateTime weekGridDayOf(const DateTime& t) { return DateTime::local(t.year(), t.month(), t.day()); }

// The day's date at `minutes` after its midnight; 1440 is 00:00 of the next day.
DateTime weekGridDayAt(const DateTime& day, int minutes) {
  const DateTime d = weekGridDayOf(day).addDays(minutes / 1440);
  const int rest = minutes % 1440;
  return d.withTime(rest / 60, rest % 60);
}

int weekGridClockMinutes(const DateTime& t) { return t.hour() * 60 + t.minute(); }

}  // namespace

bool WeekEventBlock::isStartDay() const {
  return event && event->start.year() == year && event->start.month() == month && event->start.day() == day;
}

bool WeekEventBlock::isEndDay() const {
  return event && event->end && event->end->year() == year && event->end->month() == month && event->end->day() == day;
}

std::vector<WeekEventPlacement> layoutWeekEventColumns(const std::vector<WeekEventSpan>& spans) {
  const size_t n = spans.size();
  std::vector<WeekEventPlacement> out(n);
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return spans[a].start < spans[b].start; });
  size_t i = 0;
  while (i < n) {
    // The cluster: spans that start before the running end (less 0.5 px).
    size_t j = i;
    double runningEnd = spans[order[i]].end;
    ++j;
    while (j < n && spans[order[j]].start < runningEnd - 0.5) {
      runningEnd = std::max(runningEnd, spans[order[j]].end);
      ++j;
    }
    std::multiset<std::pair<double, int>> active;  // (end, column), smallest end first
    std::set<int> freeColumns;
    int opened = 0;
    for (size_t k = i; k < j; ++k) {
      const WeekEventSpan& s = spans[order[k]];
      while (!active.empty() && active.begin()->first <= s.start + 0.5) {
        freeColumns.insert(active.begin()->second);
        active.erase(active.begin());
      }
      int column;
      if (!freeColumns.empty()) {
        column = *freeColumns.begin();
        freeColumns.erase(freeColumns.begin());
      } else {
        column = opened++;
      }
      out[order[k]].column = column;
      active.insert({s.end, column});
    }
    for (size_t k = i; k < j; ++k) out[order[k]].columns = opened;
    i = j;
  }
  return out;
}

namespace WeekGridMath {

std::optional<QPointF> getPos(const DateTime& firstDay, int dayCount, double cellWidth, int year, int month, int day,
                              int hour, int minute, double cellHeight) {
  const qint64 dayIndex = weekGridDayOf(firstDay).calendarDaysTo(DateTime::local(year, month, day));
  if (dayIndex < 0 || dayIndex >= dayCount) return std::nullopt;
  return QPointF(cellWidth * double(dayIndex) + 1, hour * cellHeight + cellHeight / 60 * minute);
}

bool isTimedBodyEntry(const Event& e) {
  return !e.fullDay && getVisualDurationInDaysForMonthView(e.start, e.end, e.fullDay) == 0;
}

std::vector<WeekEventBlock> buildEventBlocks(const QList<EventRef>& events, const DateTime& firstDay, int dayCount,
                                             double cellWidth, double cellHeight) {
  std::vector<WeekEventBlock> blocks;
  if (cellWidth <= 0) return blocks;
  blocks.reserve(size_t(events.size()) + 4);
  const DateTime pageFirst = weekGridDayOf(firstDay);
  const DateTime pageLast = pageFirst.addDays(dayCount - 1);
  for (const EventRef& e : events) {
    const DateTime end = e->end.value_or(e->start);
    const DateTime first = weekGridDayOf(e->start);
    const DateTime last = weekGridDayOf(end);
    const bool exclusive = hasExclusiveMidnightEnd(e->start, e->end, e->fullDay);
    // Only the days inside the page can make blocks.
    DateTime d = first.isBefore(pageFirst) ? pageFirst : first;
    const DateTime stop = last.isAfter(pageLast) ? pageLast : last;
    for (; !d.isAfter(stop); d = d.addDays(1)) {
      const bool isLast = d.isSameDate(last);
      if (isLast && exclusive) continue;
      const bool isFirst = d.isSameDate(first);
      const int segStartMinutes = isFirst ? weekGridClockMinutes(e->start) : 0;
      const DateTime segStart = isFirst ? e->start.withTime(e->start.hour(), e->start.minute()) : d;
      const auto pos = getPos(pageFirst, dayCount, cellWidth, d.year(), d.month(), d.day(), segStartMinutes / 60,
                              segStartMinutes % 60, cellHeight);
      if (!pos) continue;
      const int minutes = isLast ? std::max(0, weekGridClockMinutes(end) - segStartMinutes) : 1440 - segStartMinutes;
      WeekEventBlock b;
      b.event = e;
      b.year = d.year();
      b.month = d.month();
      b.day = d.day();
      b.dayIndex = int(pageFirst.calendarDaysTo(d));
      b.segmentStart = segStart;
      b.left = pos->x();
      b.top = pos->y();
      b.width = cellWidth - 1;
      b.height = cellHeight / 60 * std::max(minutes, 15);
      blocks.push_back(std::move(b));
    }
  }
  adjustEventWidths(blocks, cellWidth);
  return blocks;
}

namespace {

// Whether [from, to] lies within `covered` (disjoint spans by their start);
// then adds it there.
bool coveredThenAdd(std::map<double, double>& covered, double from, double to) {
  auto next = covered.upper_bound(from);
  if (next != covered.begin() && std::prev(next)->second >= to) return true;
  double lo = from, hi = to;
  if (next != covered.begin() && std::prev(next)->second >= from) {
    const auto before = std::prev(next);
    lo = before->first;
    hi = std::max(hi, before->second);
    next = covered.erase(before);
  }
  while (next != covered.end() && next->first <= hi) {
    hi = std::max(hi, next->second);
    next = covered.erase(next);
  }
  covered.emplace(lo, hi);
  return false;
}

// In each lane of a crowded cluster the later blocks are drawn over the
// earlier ones: the ones they cover whole are not drawn at all.
void hideCoveredBlocks(std::vector<WeekEventBlock>& blocks, const std::vector<size_t>& group) {
  QHash<qint64, std::map<double, double>> lanes;  // by left edge
  for (size_t k = group.size(); k-- > 0;) {
    WeekEventBlock& b = blocks[group[k]];
    // Drawn 1 px shorter than its height.
    b.hidden = coveredThenAdd(lanes[std::llround(b.left * 64)], b.top, b.top + std::max(0.0, b.height - 1));
  }
}

}  // namespace

void adjustEventWidths(std::vector<WeekEventBlock>& blocks, double cellWidth) {
  if (cellWidth <= 0) return;
  std::vector<long> keys;
  QHash<long, std::vector<size_t>> groups;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const long key = std::lround(blocks[i].left / cellWidth);
    if (!groups.contains(key)) keys.push_back(key);
    groups[key].push_back(i);
  }
  for (long key : keys) {
    const auto& group = groups[key];
    if (group.size() == 1) {
      blocks[group[0]].left = key * cellWidth + 1;
      blocks[group[0]].width = cellWidth - 1;
      continue;
    }
    std::vector<WeekEventSpan> spans;
    spans.reserve(group.size());
    for (size_t i : group) spans.push_back({blocks[i].top, blocks[i].top + blocks[i].height});
    const auto placements = layoutWeekEventColumns(spans);
    // Each block is 2 px narrower than its share.
    const int lanes = std::max(1, int(cellWidth / (minBlockWidth + 2)));
    bool crowded = false;
    for (size_t k = 0; k < group.size(); ++k) {
      WeekEventBlock& b = blocks[group[k]];
      crowded = crowded || placements[k].columns > lanes;
      const int columns = std::min(placements[k].columns, lanes);
      const double share = cellWidth / columns;
      b.left = key * cellWidth + share * (placements[k].column % columns) + 1;
      b.width = share - 2;
    }
    if (crowded) hideCoveredBlocks(blocks, group);
  }
}

double clampGridDy(double dy, double cellHeight) { return std::clamp(dy, 0.0, 24 * cellHeight); }

int snapMinutes(double dy, double cellHeight) {
  const long m = std::lround(dy / cellHeight * 60);
  const long q = std::lround(double(m) / 15) * 15;
  return int(std::clamp(q, 0L, 1440L));
}

DateTime timeForSelection(const DateTime& firstDay, int dayIndex, double dy, double cellHeight) {
  return weekGridDayAt(weekGridDayOf(firstDay).addDays(dayIndex), snapMinutes(dy, cellHeight));
}

int dayIndexAt(double x, double cellWidth, int dayCount) {
  if (cellWidth <= 0) return 0;
  return std::clamp(int(std::floor(x / cellWidth)), 0, std::max(0, dayCount - 1));
}

TimeRange dragCreateRange(const DateTime& firstDay, int dayIndex, double startDy, double currentDy,
                          double cellHeight) {
  const double top = std::min(startDy, currentDy);
  const double bottom = std::max(startDy, currentDy);
  TimeRange r{timeForSelection(firstDay, dayIndex, top, cellHeight),
              timeForSelection(firstDay, dayIndex, bottom, cellHeight)};
  if (bottom - top < cellHeight / 4) {
    r.end = r.start.addHours(1);
  } else if (!r.end.isAfter(r.start)) {
    r.end = r.start.addMinutes(15);
  }
  return r;
}

TimeRange clickCreateRange(const DateTime& firstDay, int dayCount, double cellWidth, QPointF point,
                           double cellHeight) {
  const int dayIndex = dayIndexAt(point.x(), cellWidth, dayCount);
  const DateTime start = timeForSelection(firstDay, dayIndex, clampGridDy(point.y(), cellHeight), cellHeight);
  return {start, start.addHours(1)};
}

int roundToQuarter(int minutes) {
  minutes = std::max(0, minutes);
  return minutes / 15 * 15 + (minutes % 15 >= 8 ? 15 : 0);
}

DateTime resizeEdgeTime(const DateTime& day, double y, double cellHeight) {
  return weekGridDayAt(day, std::min(1440, roundToQuarter(int(std::lround(y / cellHeight * 60)))));
}

QString blockDescriptionText(const QString& description) {
  QString text = description;
  text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  text.replace(u'\n', QChar::LineSeparator);
  text.replace(u'\r', QChar::LineSeparator);
  return text;
}

DateTime timeAtOffset(const DateTime& day, double y, double cellHeight) {
  return weekGridDayAt(day, std::clamp(int(std::lround(y / cellHeight * 60)), 0, 1440));
}

std::optional<std::pair<double, double>> dragTopStep(double top, double height, double d) {
  double newHeight = height - d;
  if (newHeight < 15) return std::nullopt;
  double newTop = top + d;
  if (newTop < 0) {
    newHeight += newTop;
    newTop = 0;
  }
  return std::make_pair(newTop, newHeight);
}

std::optional<double> dragBottomStep(double top, double height, double d, double gridHeight) {
  const double newHeight = height + d;
  if (newHeight < 15) return std::nullopt;
  return std::min(newHeight, gridHeight - top);
}

int getNearestMinute(int m) {
  int best = 0;
  for (int c : {0, 15, 30, 45})
    if (std::abs(m - c) < std::abs(m - best)) best = c;
  return best;
}

std::optional<DropResult> hourCellDrop(const Event& shown, const DateTime& segmentStart, const DateTime& day, int hour,
                                       double dy, double cellHeight) {
  const int r = int(std::lround(dy / cellHeight * 60));
  const DateTime cellDay = weekGridDayOf(day);
  if (shown.fullDay) {
    DropResult out;
    out.start = cellDay.withTime(hour, getNearestMinute(r));
    const qint64 span = shown.end ? weekGridDayOf(shown.start).calendarDaysTo(weekGridDayOf(*shown.end)) : 0;
    out.end = span >= 1 ? out.start.addDays(span) : out.start.addHours(1);
    out.fullDay = false;
    return out;
  }
  const Duration length = shown.start.durationTo(shown.end.value_or(shown.start));
  const long t = long(hour) * 60 + r;
  const int q = int(std::clamp(std::lround(double(t) / 15) * 15, 0L, 1425L));
  // The block's top edge moves to the dropped quarter hour; the entry moves with it.
  const qint64 days = weekGridDayOf(segmentStart).calendarDaysTo(cellDay);
  const int minutes = q - weekGridClockMinutes(segmentStart);
  DropResult out;
  out.start = shown.start.addDays(days).addMinutes(minutes);
  out.end = out.start.add(length);
  if (out.start == shown.start && out.end == shown.end.value_or(shown.start)) return std::nullopt;
  if (!shown.end) out.end.reset();
  return out;
}

std::optional<DropResult> allDayDrop(const Event& shown, const DateTime& firstDay, double x, double cellWidth) {
  if (cellWidth <= 0) return std::nullopt;
  const long k = std::lround(x / cellWidth);
  const DateTime target = weekGridDayOf(firstDay).addDays(k);
  const DateTime startDay = weekGridDayOf(shown.start);
  if (shown.fullDay || shown.getMonthViewDurationInDays() > 0) {
    const qint64 shift = startDay.calendarDaysTo(target);
    if (shift == 0) return std::nullopt;
    DropResult out;
    out.start = shown.start.addDays(shift);
    if (shown.end) out.end = shown.end->addDays(shift);
    out.fullDay = shown.fullDay;
    return out;
  }
  const qint64 span = shown.end ? startDay.calendarDaysTo(weekGridDayOf(*shown.end)) : 0;
  DropResult out;
  out.start = target;
  out.end = span >= 1 ? target.addDays(span) : target;
  out.fullDay = true;
  return out;
}

double clampCellHeight(double h) { return std::clamp(h, minCellHeight, maxCellHeight); }

double clampAllDayHeight(double h) { return std::clamp(h, minAllDayHeight, maxAllDayHeight); }

double wheelZoomStep(double cellHeight, double deltaY) {
  return clampCellHeight(cellHeight * (deltaY > 0 ? 0.92 : 1.08));
}

double zoomAnchorOffset(double h0, double h1, double base, double a) {
  return MonthListMath::anchoredOffset(h0, h1, base, a);
}

int allDaySlotCount(double allDayHeight) { return int(std::floor(allDayHeight / PosInfoManager::slotPitch)); }

double timeOffset(int hour, int minute, double cellHeight) { return hour * cellHeight + cellHeight / 60 * minute; }

double offsetShowingTime(int hour, int minute, double cellHeight) {
  return std::max(0.0, timeOffset(hour, minute, cellHeight) - 60);
}

double gridHeight(double cellHeight) { return 24 * cellHeight; }

QList<DateTime> buildPageStarts(const DateTime& date, int dayCount, int weekColumn) {
  DateTime centre = weekGridDayOf(date);
  if (dayCount == 7) centre = centre.addDays(-weekColumn);
  QList<DateTime> out;
  for (int i = -2; i <= 2; ++i) out << centre.addDays(qint64(i) * dayCount);
  return out;
}

double widthChangeOffset(double offset, double oldPageWidth, double newPageWidth, int dayCount, double maxExtent) {
  if (oldPageWidth <= 0 || dayCount <= 0) return offset;
  return std::clamp(offset / (oldPageWidth / dayCount) * (newPageWidth / dayCount), 0.0, std::max(0.0, maxExtent));
}

int firstVisibleDayIndex(double offset, double pageWidth, int dayCount) {
  if (pageWidth <= 0 || dayCount <= 0) return 0;
  return int(std::lround(offset / (pageWidth / dayCount)));
}

double autoSnapTarget(double offset, double pageWidth, int dayCount) {
  if (pageWidth <= 0 || dayCount <= 0) return offset;
  const double w = pageWidth / dayCount;
  return double(std::lround(offset / w)) * w;
}

std::vector<AllDayBar> buildFullDayEventList(PosInfoManager& allocator, const QList<EventRef>& items,
                                             const DateTime& firstDay, int dayCount, double cellWidth,
                                             double allDayHeight, const DateTime& now) {
  allocator.clear();
  allocator.setEventViewSize(cellWidth, allDayHeight);
  const DateTime first = weekGridDayOf(firstDay);
  for (int i = 0; i < dayCount; ++i) {
    const DateTime d = first.addDays(i);
    allocator.addDay(PosInfo(d.year(), d.month(), d.day(), i * cellWidth, 0));
  }
  const DateTime beyond = first.addDays(dayCount);
  const QString upper = PosInfoManager::formatDate(beyond.year(), beyond.month(), beyond.day());
  const QString lower = PosInfoManager::formatDate(first.year(), first.month(), first.day());
  QList<EventRef> sorted = items;
  std::stable_sort(sorted.begin(), sorted.end(), [](const EventRef& a, const EventRef& b) {
    const DateTime da = weekGridDayOf(a->start), db = weekGridDayOf(b->start);
    if (da != db) return da.isBefore(db);
    const int la = a->getDurationInDays(), lb = b->getDurationInDays();
    if (la != lb) return la > lb;
    return a->compareTo(*b) < 0;
  });
  std::vector<AllDayBar> out;
  for (const EventRef& e : sorted) {
    const auto piece = allocator.getEventPosInWeek(e, e->start, e->end.value_or(e->start), upper, lower);
    if (!piece) continue;
    const EventPosInfo& p = allocator.pieces()[size_t(*piece)];
    out.push_back({e, p.year, p.month, p.day, p.x, p.y, p.width, false});
  }
  const int slots = allDaySlotCount(allDayHeight);
  const double moreTop = (slots - 1) * PosInfoManager::slotPitch;
  for (const PosInfo* day : allocator.getPosInfoList(upper, lower)) {
    const int n = int(day->events.size());
    const int placed = int(day->placed.size());
    if (placed >= n) continue;
    QSet<const Event*> withBar;
    for (int index : day->placed) withBar.insert(allocator.pieces()[size_t(index)].event.get());
    EventRef without;
    for (const EventRef& e : day->events)
      if (!withBar.contains(e.get())) {
        without = e;
        break;
      }
    if (placed + 1 == n && n == slots && without && without->getDurationInDays() == 0) {
      out.push_back({without, day->year, day->month, day->day, day->x, moreTop, cellWidth, false});
    } else {
      out.push_back({std::make_shared<const Event>(Event::more(n - placed, now)), day->year, day->month, day->day,
                     day->x, moreTop, cellWidth, true});
    }
  }
  return out;
}

}  // namespace WeekGridMath
