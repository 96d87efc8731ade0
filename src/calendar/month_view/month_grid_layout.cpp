#include "calendar/month_view/month_grid_layout.h"

#include "calendar/calendar_manager.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

DateTime monthGridDay(int y, int m, int d) { return DateTime::local(y, m, d); }

qint64 monthGridDayNumber(const DateTime& t) { return DateTime::daysFromCivil(t.year(), t.month(), t.day()); }

}  // namespace

int monthGridRowCount(int firstDayColumn, int monthDays, bool showOtherMonthDates) {
  if (showOtherMonthDates) return 6;
  return (firstDayColumn + monthDays + 6) / 7;
}

MonthGridGeometry computeMonthGrid(const MonthGridOptions& o, int c, double w, double hg, double dayTextColumnHeight,
                                   PosInfoManager& positions) {
  MonthGridGeometry g;
  positions.clear();
  const int n = CalendarManager::getMonthDays(o.year, o.month);
  int rows = monthGridRowCount(c, n, o.showOtherMonthDates);
  if (o.isPreview && o.previewEndDate) {
    const qint64 d = monthGridDayNumber(*o.previewEndDate) - DateTime::daysFromCivil(o.year, o.month, 1);
    rows = std::max<int>(rows, int(std::floor(double(d + c + 7) / 7.0)));
  }
  g.rows = rows;
  g.firstDayColumn = c;
  g.cellWidth = w / 7.0;
  g.cellHeight = rows > 0 ? hg / rows : 0;
  g.compactLayout = g.cellWidth < 100;
  g.dayTextHeight = g.compactLayout ? std::max(dayTextColumnHeight, 42.0) : 28.0;
  g.eventAreaHeight = std::max(0.0, g.cellHeight - g.dayTextHeight);
  positions.setEventViewSize(g.cellWidth, g.eventAreaHeight);
  g.slots = positions.slotCount();
  g.useDots = o.showEvent && (o.forceUseDotOnly || g.slots <= 0);

  const DateTriple prev = CalendarManager::addMonths(o.year, o.month, 1, -1);
  const int prevDays = CalendarManager::getMonthDays(prev.year, prev.month);
  g.cells.reserve(size_t(rows) * 7);
  for (int j = 0; j < rows * 7; ++j) {
    GridCell cell;
    cell.row = j / 7;
    cell.column = j % 7;
    if (j < c) {
      if (o.showOtherMonthDates && o.showPreviousMonth) {
        cell.kind = GridCellKind::otherMonth;
        cell.year = prev.year;
        cell.month = prev.month;
        cell.day = prevDays - c + j + 1;
        cell.isOtherMonth = o.dimOtherMonthDates;
      }
    } else if (j < c + n) {
      cell.kind = GridCellKind::month;
      cell.year = o.year;
      cell.month = o.month;
      cell.day = j - c + 1;
      positions.addDay(PosInfo(o.year, o.month, cell.day, cell.column * g.cellWidth,
                               cell.row * g.cellHeight + g.dayTextHeight));
    } else if (o.showOtherMonthDates && o.showNextMonth) {
      const DateTime d = monthGridDay(o.year, o.month, n).addDays(j - (c + n) + 1);
      cell.kind = GridCellKind::otherMonth;
      cell.year = d.year();
      cell.month = d.month();
      cell.day = d.day();
      cell.isOtherMonth = o.dimOtherMonthDates;
    }
    g.cells.push_back(cell);
  }
  return g;
}

namespace monthgriddetail {

LayoutSortKey layoutSortKeyOf(const Event& e) {
  return {monthGridDayNumber(e.start), e.getMonthViewDurationInDays(), e.fullDay, e.start};
}

int compareLayoutKeys(const LayoutSortKey& a, const LayoutSortKey& b) {
  if (a.day != b.day) return a.day < b.day ? -1 : 1;
  if (a.span != b.span) return a.span > b.span ? -1 : 1;
  if (a.fullDay != b.fullDay) return a.fullDay ? -1 : 1;
  return a.start.compare(b.start);
}

}  // namespace monthgriddetail

int compareLayoutEvents(const Event& a, const Event& b) {
  return monthgriddetail::compareLayoutKeys(monthgriddetail::layoutSortKeyOf(a), monthgriddetail::layoutSortKeyOf(b));
}

void LayoutEventOrder::add(QList<EventRef> events) {
  const auto before = [](const auto& a, const auto& b) { return monthgriddetail::compareLayoutKeys(a.first, b.first) < 0; };
  const size_t sortedSize = _sorted.size();
  for (EventRef& e : events) _sorted.emplace_back(monthgriddetail::layoutSortKeyOf(*e), std::move(e));
  const auto middle = _sorted.begin() + qsizetype(sortedSize);
  std::stable_sort(middle, _sorted.end(), before);
  // Those added before come first among equals, as in one stable sort of all.
  std::inplace_merge(_sorted.begin(), middle, _sorted.end(), before);
}

QList<EventRef> LayoutEventOrder::take() {
  QList<EventRef> out;
  out.reserve(qsizetype(_sorted.size()));
  for (auto& keyed : _sorted) out.append(std::move(keyed.second));
  _sorted = {};
  return out;
}

void sortLayoutEvents(QList<EventRef>& events) {
  LayoutEventOrder order;
  order.add(std::move(events));
  events = order.take();
}

bool monthBarHasLeadingIcon(const Event& e) {
  if (e.eventType == EventType::todo || e.fullDay) return true;
  static const QStringList kIconCategories = {
      QStringLiteral("default_category_record"),   QStringLiteral("default_category_holiday"),
      QStringLiteral("default_category_solar_term"), QStringLiteral("default_category_note"),
      QStringLiteral("default_category_birthday"), QStringLiteral("default_category_anniversary"),
      QStringLiteral("default_category_countdown"), QStringLiteral("default_category_course")};
  return e.categoryId && kIconCategories.contains(*e.categoryId);
}

bool monthBarShowsTime(const Event& e, bool compactLayout, double barWidth) {
  if (e.id.isEmpty() || e.fullDay) return false;
  if (!compactLayout) return true;
  return !monthBarHasLeadingIcon(e) && e.getMonthViewDurationInDays() == 0 && barWidth >= 60;
}

MonthBarLayout layoutMonthBars(PosInfoManager& positions, const MonthGridGeometry& g, int year, int month,
                               const QList<EventRef>& events, const EventRef& preview, const DateTime& now,
                               const std::function<bool(const QString&, double, double)>& textTallerIn) {
  const auto textTaller = textTallerIn ? textTallerIn : [](const QString& t, double h, double w) {
    return PosInfoManager::isTextOverflowing(t, h, w);
  };
  MonthBarLayout out;
  const DateTime monthStart = monthGridDay(year, month, 1);
  const DateTime monthEnd = monthGridDay(year, month, CalendarManager::getMonthDays(year, month));
  QList<int> barPieces;
  auto place = [&](const EventRef& e, bool isPreview) {
    const DateTime from = e->start.isBefore(monthStart) ? monthStart : e->start;
    DateTime to = e->getMonthViewVisibleEndDate();
    if (to.isAfter(monthEnd)) to = monthEnd;
    const QList<int> placed = positions.getEventPos(e, from, to);
    if (isPreview) {
      for (int i : placed) out.previewPosInfos.push_back(positions.pieces()[size_t(i)]);
    } else {
      barPieces.append(placed);
    }
  };
  if (preview) place(preview, true);
  for (const auto& e : events) place(e, false);

  const int S = g.slots;
  const double A = g.eventAreaHeight;
  const double w = g.cellWidth;
  auto spansOneDay = [](const EventRef& e) { return e->getMonthViewDurationInDays() == 0; };
  auto fitText = [&](const EventPosInfo& p) {
    QString text = monthBarHasLeadingIcon(*p.event) ? QStringLiteral("    ") : QString();
    text += p.event->title + u'\n' + CalendarManager::formatTime(p.event->start.hour(), p.event->start.minute());
    return text;
  };
  for (PosInfo& day : positions.days()) {
    auto& pieces = positions.pieces();
    const int shown = int(day.placed.size());
    const int total = day.entryCount();
    const double moreTop = day.y + (S - 1) * PosInfoManager::slotPitch;
    bool moreBar = false;
    if (total == shown + 1 && total == S && spansOneDay(day.events.last())) {
      const int idx = positions.addPiece({day.events.last(), day.year, day.month, day.day, day.x, moreTop, w, 16, false});
      barPieces.append(idx);
      day.placed.append(idx);
    } else if (shown < total) {
      auto more = std::make_shared<const Event>(Event::more(total - shown, now));
      barPieces.append(positions.addPiece({more, day.year, day.month, day.day, day.x, moreTop, w, 16, false}));
      moreBar = true;
    }
    if (!g.compactLayout || moreBar) continue;
    const double bottom = day.y + A;
    auto& piecesNow = positions.pieces();
    if (day.placed.size() == 1) {
      EventPosInfo& p = piecesNow[size_t(day.placed.first())];
      if (!spansOneDay(p.event)) continue;
      double limit = bottom;
      for (double u : day.used)
        if (u > p.y && u < limit) limit = u;
      const double room = limit - p.y;
      if (room > 18) {
        if (textTaller(fitText(p), room, w - 4)) {
          p.height = room - 6;
          p.twoLine = true;
        } else {
          p.height = -1;
        }
      }
    } else if (day.placed.size() >= 2) {
      double spare = A - shown * PosInfoManager::slotPitch;
      for (int k = 0; k < day.placed.size() && spare > 34; ++k) {
        EventPosInfo& p = piecesNow[size_t(day.placed[k])];
        if (p.event->fullDay || !spansOneDay(p.event)) continue;
        bool blocked = false;
        for (int other : day.placed) {
          const EventPosInfo& q = piecesNow[size_t(other)];
          if (&q != &p && q.y == p.y + PosInfoManager::slotPitch && !spansOneDay(q.event)) blocked = true;
        }
        if (blocked) continue;
        p.height += 16;
        p.twoLine = true;
        for (int later = k + 1; later < day.placed.size(); ++later)
          piecesNow[size_t(day.placed[later])].y += PosInfoManager::slotPitch;
        spare -= PosInfoManager::slotPitch;
      }
      int lastTimed = -1;
      for (int k = 0; k < day.placed.size(); ++k) {
        const EventPosInfo& p = piecesNow[size_t(day.placed[k])];
        if (!p.event->fullDay && spansOneDay(p.event)) lastTimed = k;
      }
      if (lastTimed < 0) continue;
      EventPosInfo& p = piecesNow[size_t(day.placed[lastTimed])];
      double limit = bottom;
      for (double u : day.used)
        if (u > p.y && u < limit) limit = u;
      for (int later = lastTimed + 1; later < day.placed.size(); ++later) {
        const double top = piecesNow[size_t(day.placed[later])].y;
        if (top > p.y && top < limit) limit = top;
      }
      const double room = limit - p.y;
      if (room > p.height + 2) {
        p.height = textTaller(fitText(p), room, w - 4) ? room - 6 : -1;
        p.twoLine = true;
      }
    }
    (void)pieces;
  }
  for (int i : barPieces) {
    const EventPosInfo& p = positions.pieces()[size_t(i)];
    out.bars.push_back(p);
    const double h = std::clamp(p.height < 0 ? 32.0 : p.height, 16.0, std::max(16.0, g.cellHeight));
    out.eventRects.emplace_back(p.x + 1, p.y, std::max(p.width - 2, 0.0), h);
  }
  return out;
}

DateTime firstVisibleGridDateForMonth(const MonthHitGeometry& g, int year, int month) {
  const int col = g.firstColumnOf ? g.firstColumnOf(year, month) : 0;
  return monthGridDay(year, month, 1).addDays(-col);
}

int monthRowCountFor(const MonthHitGeometry& g, int year, int month) {
  const int col = g.firstColumnOf ? g.firstColumnOf(year, month) : 0;
  return monthGridRowCount(col, CalendarManager::getMonthDays(year, month), g.showOtherMonthDates);
}

std::optional<DateTime> dateForGridPosition(const MonthHitGeometry& g, QPointF p, bool clamp,
                                            bool allowVisibleOtherMonth) {
  const double W = g.cellWidth, R = g.cellHeight;
  const int N = g.rowCount;
  if (W <= 0 || R <= 0 || N <= 0) return std::nullopt;
  double x = p.x(), y = p.y();
  if (clamp) {
    x = std::clamp(x, 0.0, 7 * W - 0.1);
  } else if (x < 0 || x >= 7 * W) {
    return std::nullopt;
  }
  const double G = R * N, H = g.headerHeight;
  const int k = H + G > 0 ? int(std::floor((y + H) / (H + G))) : 0;
  const DateTriple target = CalendarManager::addMonths(g.year, g.month, 1, k);
  const int rows = monthRowCountFor(g, target.year, target.month);
  double yy = y - k * (H + G);
  if (clamp) {
    yy = std::clamp(yy, 0.0, G - 0.1);
  } else if (yy < 0 || yy >= G) {
    return std::nullopt;
  }
  const int column = std::clamp(int(std::floor(x / W)), 0, 6);
  const int row = std::clamp(int(std::floor(yy / (G / rows))), 0, rows - 1);
  const DateTime date = firstVisibleGridDateForMonth(g, target.year, target.month).addDays(column + 7 * row);
  if (allowVisibleOtherMonth || g.showOtherMonthDates || date.month() == target.month) return date;
  return std::nullopt;
}

std::optional<QRectF> cellRectForDate(const MonthHitGeometry& g, const DateTime& date) {
  const double W = g.cellWidth, R = g.cellHeight;
  const int N = g.rowCount;
  if (W <= 0 || R <= 0 || N <= 0) return std::nullopt;
  const int Y = date.year(), M = date.month();
  const int rows = monthRowCountFor(g, Y, M);
  const qint64 i = monthGridDayNumber(date) - monthGridDayNumber(firstVisibleGridDateForMonth(g, Y, M));
  if (i < 0 || i >= 7 * rows) return std::nullopt;
  const double G = R * N, H = g.headerHeight;
  const double top = ((Y - g.year) * 12 + (M - g.month)) * (H + G) + double(i / 7) * (G / rows);
  return QRectF(double(i % 7) * W, top, W, G / rows);
}

bool isPointOnEvent(const std::vector<QRectF>& rects, QPointF p) {
  for (const QRectF& r : rects) {
    const QRectF grown = r.adjusted(-2, -2, 2, 2);
    if (p.x() >= grown.left() && p.x() < grown.right() && p.y() >= grown.top() && p.y() < grown.bottom()) return true;
  }
  return false;
}

std::vector<QRectF> rangeSelectionRowBars(const MonthHitGeometry& g, const DateTime& rangeStart,
                                          const DateTime& rangeEnd, double D) {
  std::vector<QRectF> out;
  const int N = g.rowCount;
  const double W = g.cellWidth, R = g.cellHeight;
  if (N <= 0 || W <= 0 || R <= 0) return out;
  const qint64 first = monthGridDayNumber(firstVisibleGridDateForMonth(g, g.year, g.month));
  qint64 s = monthGridDayNumber(rangeStart) - first;
  qint64 e = monthGridDayNumber(rangeEnd) - first;
  if (e < 0 || s >= 7 * N) return out;
  s = std::clamp<qint64>(s, 0, 7 * N - 1);
  e = std::clamp<qint64>(e, 0, 7 * N - 1);
  const double T = R >= D + 16 + 3 ? D + 1 : std::clamp(R - 16 - 2, 1.0, R);
  for (int r = 0; r < N; ++r) {
    const qint64 a = std::max<qint64>(s, 7 * r), b = std::min<qint64>(e, 7 * r + 6);
    if (a > b) continue;
    const double width = double(b - a + 1) * W - 2;
    if (width <= 0) continue;
    out.emplace_back(double(a - 7 * r) * W + 1, r * R + T, width, 16);
  }
  return out;
}

std::optional<QPointF> indicatorOffset(const MonthHitGeometry& g, const DateTime& date, bool compact, double S,
                                       double C) {
  if (date.year() != g.year || date.month() != g.month) return std::nullopt;
  if (g.cellWidth <= 0 || g.cellHeight <= 0 || g.rowCount <= 0) return std::nullopt;
  const int index = g.firstDayColumn + date.day() - 1;
  const int row = index / 7;
  if (row < 0 || row >= g.rowCount) return std::nullopt;
  const int column = index % 7;
  const double x = compact ? column * g.cellWidth + (g.cellWidth - S) / 2 : column * g.cellWidth + 8;
  return QPointF(x, row * g.cellHeight + (C - S) / 2);
}

namespace {
// A box of `size` placed in `outer` as alignment values -1 … 1 place it.
QRectF alignedIn(const QRectF& outer, QSizeF size, double ax, double ay) {
  return QRectF(outer.left() + (outer.width() - size.width()) * (ax + 1) / 2,
                outer.top() + (outer.height() - size.height()) * (ay + 1) / 2, size.width(), size.height());
}
}  // namespace

IndicatorParts indicatorParts(const IndicatorPartsInput& in) {
  const double S = in.markSize, C = in.textColumnHeight;
  double W = in.cellWidth > 0 ? in.cellWidth : S;
  if (in.tableBorder) W -= 0.2;
  const double inset = in.compactLayout ? (W - S) / 2 : 8;
  IndicatorParts out;
  out.cellTextColumn = QRectF(in.mark.x() - inset, in.mark.y() - (C - S) / 2, W, C);
  const QRectF& cell = out.cellTextColumn;
  if (in.compactLayout) {
    if (in.workMarkDiameter)
      out.workMark = alignedIn(cell, QSizeF(*in.workMarkDiameter, *in.workMarkDiameter), 0.9, -0.9);
    if (in.weatherSize) out.weather = alignedIn(cell, *in.weatherSize, -0.9, -0.9);
  } else {
    // The row after the number: 2, the mark, 2, the weather, 3, the badge.
    double x = in.mark.x() + in.numberBoxWidth;
    if (in.workMarkDiameter) {
      out.workMark = QRectF(x + 2, cell.top(), *in.workMarkDiameter, *in.workMarkDiameter);
      x = out.workMark->right();
    }
    if (in.weatherSize) {
      out.weather = QRectF(QPointF(x + 2, cell.top()), *in.weatherSize);
      x = out.weather->right();
    }
    if (in.badgeSize && in.horizontalBadge)
      out.badge = QRectF(QPointF(x + 3, cell.top() + (C - in.badgeSize->height()) / 2), *in.badgeSize);
  }
  if (in.badgeSize && !in.horizontalBadge)
    out.badge = QRectF(QPointF(cell.left() + (in.compactLayout ? 2 : 3), cell.top() + (in.isDesktopPopup ? 10 : 0)),
                       *in.badgeSize);
  return out;
}

namespace MonthListMath {

int monthIndex(int year, int month) { return std::clamp((year - 1900) * 12 + month - 1, 0, monthCount - 1); }

double targetDateScrollOffset(int index, double h, double V, double headerHeight, int rows, int rowIndex,
                              double maxOffset) {
  double offset = index * h;
  if (h <= 0) return offset;
  if (V <= 0) V = h;
  const double header = std::min(headerHeight, h);
  const double body = std::max(h - header, 0.0);
  // The bottom of the date's week row comes to 72 % of the view, never above
  // the top of its month: a date late in the month is not left at the edge.
  if (body > 0 && rows > 0)
    offset += std::max(header + body / rows * (rowIndex + 1) - 0.72 * V, 0.0);
  return std::clamp(offset, 0.0, std::max(0.0, maxOffset));
}

int primaryVisibleMonthIndex(double top, double V, double h) {
  if (h <= 0) return -1;
  const double bottom = top + V;
  int best = -1;
  double bestShare = -1;
  const int first = std::clamp(int(std::floor(top / h)), 0, monthCount - 1);
  const int last = std::clamp(int(std::floor(bottom / h)), 0, monthCount - 1);
  for (int i = first; i <= last; ++i) {
    const double share = (std::min(bottom, (i + 1) * h) - std::max(top, i * h)) / h;
    if (share > bestShare) {
      bestShare = share;
      best = i;
    }
  }
  return best;
}

std::pair<int, int> visibleMonths(double top, double V, double h) {
  if (h <= 0) return {-1, -1};
  const int first = std::clamp(int(std::floor(top / h)), 0, monthCount - 1);
  const int last = std::clamp(int(std::ceil((top + std::max(V, 0.0)) / h)) - 1, first, monthCount - 1);
  return {first, last};
}

int snapTarget(double offset, double h) {
  const double f = offset / h;
  int k = int(f);
  if (f - k > 0.5) ++k;
  return k;
}

double clampMonthHeight(double h) { return std::clamp(h, minMonthHeight, maxMonthHeight); }

double anchoredOffset(double oldHeight, double newHeight, double base, double anchorY) {
  return std::max(newHeight / oldHeight * (base + anchorY) - anchorY, 0.0);
}

}  // namespace MonthListMath

DateTime singleWeekStartDate(const DateTime& date, int weekStart) {
  const int s = weekStart == 0 ? 7 : weekStart;
  const DateTime day = monthGridDay(date.year(), date.month(), date.day());
  return day.addDays(-((day.weekday() + 7 - s) % 7));
}

namespace {

// Whole days from the grid's first cell (the week that holds day 1) to `d`.
qint64 daysFromFirstCell(const MonthGridGeometry& geo, int year, int month, const DateTime& d) {
  const qint64 firstCell = DateTime::daysFromCivil(year, month, 1) - geo.firstDayColumn;
  return DateTime::daysFromCivil(d.year(), d.month(), d.day()) - firstCell;
}

}  // namespace

bool rangeSpansVisibleOtherMonth(const MonthGridGeometry& geo, int year, int month, bool showOtherMonthDates,
                                 const DateTime& first, const DateTime& last) {
  if (!showOtherMonthDates) return false;
  const qint64 cells = 7LL * geo.rows;
  const qint64 s = daysFromFirstCell(geo, year, month, first), e = daysFromFirstCell(geo, year, month, last);
  if (e < 0 || s >= cells) return false;
  // Cell k holds day 1 moved by k − firstDayColumn days.
  const auto monthOf = [&](qint64 cell) {
    return DateTime::local(year, month, 1).addDays(int(cell - geo.firstDayColumn)).month();
  };
  return monthOf(std::clamp<qint64>(s, 0, cells - 1)) != month || monthOf(std::clamp<qint64>(e, 0, cells - 1)) != month;
}

std::vector<QRectF> rangePreviewRowBars(const MonthGridGeometry& geo, int year, int month, const DateTime& first,
                                        const DateTime& last) {
  std::vector<QRectF> bars;
  const qint64 cells = 7LL * geo.rows;
  qint64 s = daysFromFirstCell(geo, year, month, first), e = daysFromFirstCell(geo, year, month, last);
  if (e < 0 || s >= cells) return bars;
  s = std::clamp<qint64>(s, 0, cells - 1);
  e = std::clamp<qint64>(e, 0, cells - 1);
  const double W = geo.cellWidth, R = geo.cellHeight, D = geo.dayTextHeight;
  const double top = R >= D + 16 + 3 ? D + 1 : std::clamp(R - 16 - 2, 1.0, std::max(1.0, R));
  for (int r = 0; r < geo.rows; ++r) {
    const qint64 from = std::max<qint64>(s, 7LL * r), to = std::min<qint64>(e, 7LL * r + 6);
    if (from > to) continue;
    const double width = double(to - from + 1) * W - 2;
    if (width <= 0) continue;
    bars.emplace_back(double(from - 7LL * r) * W + 1, r * R + top, width, 16);
  }
  return bars;
}
