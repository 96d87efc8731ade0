#include "calendar/calendar_accessible_text.h"
#include "calendar/month_grid/ui/month_view.h"
#include "calendar/month_view/day_widget.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "engine/engine.h"

#include <QPointer>

// The day cells of the months in view, each with what it holds, then the bars
// drawn on them (the "more" marks included).
QList<PaintedElement> MonthView::accessibleElements() const {
  QList<PaintedElement> out;
  if (_monthHeight <= 0) return out;
  QPointer<MonthView> guard(const_cast<MonthView*>(this));
  const DateTime selected = _engine.get<MonthGridNotifiers>().selectedDay();
  const QRectF view(QPointF(0, 0), QSizeF(viewport()->size()));
  QList<PaintedElement> bars;
  const auto [first, last] = MonthListMath::visibleMonths(_offset, listHeight(), _monthHeight);
  for (int index = first; index <= last; ++index) {
    const auto it = _cache.find(index);
    if (it == _cache.end()) continue;
    MonthWidget& grid = *it->second.grid;
    const double top = monthTop(index) + headerHeight();
    const MonthHitGeometry g = hitGeometry(index);
    for (const PosInfo& info : grid.posInfoManager().days()) {
      if (info.month != grid.month() || info.year != grid.year()) continue;
      const DateTime day = DateTime::local(info.year, info.month, info.day);
      const auto local = cellRectForDate(g, day);
      if (!local) continue;
      const QRectF rect = local->translated(0, top);
      if (!rect.intersects(view)) continue;
      int count = info.countedOnly;
      for (const EventRef& e : info.events)
        if (!e->id.isEmpty() && e->id != QLatin1String(Event::rangePreviewId)) ++count;
      const DayCellFacts facts = DayWidget::facts(_engine, info.year, info.month, info.day);
      PaintedElement cell;
      cell.name = calendar_accessible_text::dayCell(info.year, info.month, info.day, facts.strLunar, facts.workState, count);
      cell.rect = rect.toAlignedRect();
      cell.selected = selected.isSameDate(day);
      cell.press = [guard, day, rect] {
        if (guard) Q_EMIT guard->dayPopupRequested(day, rect.center().toPoint());
      };
      out << cell;
    }
    const MonthBarLayout& layout = grid.bars();
    for (size_t i = 0; i < layout.bars.size() && i < layout.eventRects.size(); ++i) {
      const EventRef& event = layout.bars[i].event;
      if (event->id == QLatin1String(Event::rangePreviewId)) continue;
      const QRectF rect = layout.eventRects[i].translated(0, top);
      if (!rect.intersects(view)) continue;
      PaintedElement bar;
      bar.role = QAccessible::ListItem;
      bar.name = calendar_accessible_text::entry(*event);
      bar.rect = rect.toAlignedRect();
      if (event->id.isEmpty()) {
        const DateTime day = DateTime::local(layout.bars[i].year, layout.bars[i].month, layout.bars[i].day);
        bar.press = [guard, day, rect] {
          if (guard) Q_EMIT guard->moreClicked(day, rect.center().toPoint());
        };
      } else {
        const Event entry = *event;
        bar.press = [guard, entry, rect] {
          if (guard) Q_EMIT guard->eventClicked(entry, rect.center().toPoint());
        };
        bar.showMenu = [guard, entry, rect] {
          if (guard) Q_EMIT guard->eventContextMenuRequested(entry, rect.center().toPoint());
        };
      }
      bars << bar;
    }
  }
  return out + bars;
}
