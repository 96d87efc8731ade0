#include "calendar/month_view/month_grid_notifiers.h"

#include "engine/engine.h"

MonthGridNotifiers::MonthGridNotifiers(Engine& engine) {
  const DateTime now = DateTime::now(engine.clock());
  _selectedDay = DateTime::local(now.year(), now.month(), now.day());
}

void MonthGridNotifiers::setSelectedDay(const DateTime& day) {
  const DateTime d = DateTime::local(day.year(), day.month(), day.day());
  if (d.isSameDate(_selectedDay)) return;
  _selectedDay = d;
  Q_EMIT selectedDayChanged();
}

void MonthGridNotifiers::publishRangePreview(std::optional<MonthDateSelectionDraft> draft) {
  _rangePreview = std::move(draft);
  Q_EMIT rangePreviewChanged();
}

void MonthGridNotifiers::setRangeCreateScrollLock(bool locked) {
  if (locked == _scrollLock) return;
  _scrollLock = locked;
  Q_EMIT rangeCreateScrollLockChanged(locked);
}

void MonthGridNotifiers::setVisibleMonth(const QString& text) {
  if (text == _visibleMonth) return;
  _visibleMonth = text;
  Q_EMIT visibleMonthChanged();
}

void MonthGridNotifiers::setEventDragActive(bool active) {
  _eventDragActive = active;
  Q_EMIT eventDragChanged();
}
