#include "calendar/calendar_accessible_text.h"
#include "calendar/month_view/day_widget.h"
#include "calendar/ui/week_view/week_view.h"
#include "calendar/week_view/week_grid_layout.h"

#include <QPointer>
#include <QSet>

#include <cmath>

// The days of the pages in view (their header cells, or their all-day cells
// without a header) with what each holds, then every entry of those days: the
// all-day bars and the timed blocks, scrolled out of view or not, so a screen
// reader reaches the whole day.
QList<PaintedElement> WeekView::accessibleElements() const {
  QList<PaintedElement> out;
  if (_pageWidth <= 0) return out;
  auto* self = const_cast<WeekView*>(this);
  QPointer<WeekView> guard(self);
  const double W = cellWidth();
  const double left = WeekGridMath::timelineWidth;
  const double right = viewport()->width();
  QList<PaintedElement> entries;
  for (int i = 0; i < _pageCount; ++i) {
    const double x0 = pageLeft(i);
    if (x0 + _pageWidth <= left || x0 >= right) continue;
    WeekWidget* page = cachedPage(pageStart(i));
    if (!page) continue;
    const auto& blocks = page->blocks(W, cellHeight());
    const auto& bars = page->fullDayBars(W, allDayHeight());
    for (int d = 0; d < _options.dayCount; ++d) {
      const double cx = x0 + d * W;
      if (cx + W <= left || cx >= right) continue;
      const DateTime day = pageStart(i).addDays(d);
      // What the day holds: its timed entries and the all-day ones across it.
      QSet<QString> ids;
      for (const auto& b : blocks)
        if (b.dayIndex == d && !b.event->id.isEmpty()) ids.insert(b.event->id);
      for (const EventRef& e : page->fullDayEvents())
        if (!e->id.isEmpty() && !day.isBefore(e->start.startOfDay()) && !e->getMonthViewVisibleEndDate().isBefore(day))
          ids.insert(e->id);
      const DayCellFacts facts = DayWidget::facts(_engine, day.year(), day.month(), day.day());
      PaintedElement cell;
      cell.name = calendar_accessible_text::dayCell(day.year(), day.month(), day.day(), facts.strLunar,
                                                    facts.workState, int(ids.size()));
      cell.focused = hasFocus() && day.isSameDate(keyDay());
      cell.rect = (_headerType == HeaderType::none ? QRectF(cx, allDayTop(), W, allDayHeight())
                                                   : QRectF(cx, 0, W, headerHeight()))
                      .toAlignedRect();
      if (_options.enableDayTap && !_options.isPreview && _options.dayCount == 7)
        cell.press = [guard, day] {
          if (guard) Q_EMIT guard->dayTapped(day);
        };
      out << cell;
    }
    const auto entryElement = [&](const EventRef& event, const QRectF& rect, const DateTime& day) {
      PaintedElement e;
      e.role = QAccessible::ListItem;
      e.name = calendar_accessible_text::entry(*event);
      e.rect = rect.toAlignedRect();
      if (!event->id.isEmpty()) {
        const Event entry = *event;
        e.press = [guard, entry, rect] {
          if (guard) Q_EMIT guard->eventClicked(entry, guard->viewport()->mapToGlobal(rect.center().toPoint()));
        };
        e.showMenu = [guard, entry, rect, day] {
          if (guard)
            Q_EMIT guard->contextMenuRequested(entry, day, guard->viewport()->mapToGlobal(rect.center().toPoint()));
        };
      }
      entries << e;
    };
    for (const auto& bar : bars)
      entryElement(bar.event, QRectF(x0 + bar.x + 1, allDayTop() + bar.y, std::max(0.0, bar.width - 2), 16),
                   DateTime::local(bar.year, bar.month, bar.day));
    for (const auto& b : blocks)
      entryElement(b.event, QRectF(x0 + b.left, bodyTop() - _vOffset + b.top, b.width, std::max(0.0, b.height - 1)),
                   DateTime::local(b.year, b.month, b.day));
  }
  return out + entries;
}
