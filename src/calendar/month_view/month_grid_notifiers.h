#pragma once

#include "time/date_time.h"

#include <QObject>
#include <QString>

#include <optional>

class Engine;

// A live range selection of the month grids: the pressed day and the day under the pointer.
struct MonthDateSelectionDraft {
  DateTime anchorDate;
  DateTime focusDate;
  [[nodiscard]] DateTime rangeStart() const { return anchorDate.isAfter(focusDate) ? focusDate : anchorDate; }
  [[nodiscard]] DateTime rangeEnd() const { return anchorDate.isAfter(focusDate) ? anchorDate : focusDate; }
  bool operator==(const MonthDateSelectionDraft&) const = default;
};

// What the month grids of one window share: the selected day, the range
// selection preview, the scroll lock while a range is selected, the visible
// month and the bar-drag state. One per engine (`engine.get<MonthGridNotifiers>()`).
class MonthGridNotifiers final : public QObject {
  Q_OBJECT

 public:
  explicit MonthGridNotifiers(Engine& engine);

  // selectDayNotifier: today's midnight on first use.
  [[nodiscard]] const DateTime& selectedDay() const { return _selectedDay; }
  void setSelectedDay(const DateTime& day);

  [[nodiscard]] const std::optional<MonthDateSelectionDraft>& rangePreview() const { return _rangePreview; }
  // Every publication notifies, so that each grid redraws.
  void publishRangePreview(std::optional<MonthDateSelectionDraft> draft);

  [[nodiscard]] bool rangeCreateScrollLock() const { return _scrollLock; }
  void setRangeCreateScrollLock(bool locked);

  [[nodiscard]] const QString& visibleMonth() const { return _visibleMonth; }
  void setVisibleMonth(const QString& text);

  // globalEventDragNotifier and globalEventDragStartTime.
  [[nodiscard]] bool eventDragActive() const { return _eventDragActive; }
  void setEventDragActive(bool active);
  std::optional<DateTime> globalEventDragStartTime;

 Q_SIGNALS:
  void selectedDayChanged();
  void rangePreviewChanged();
  void rangeCreateScrollLockChanged(bool locked);
  void visibleMonthChanged();
  void eventDragChanged();

 private:
  DateTime _selectedDay;
  std::optional<MonthDateSelectionDraft> _rangePreview;
  bool _scrollLock = false;
  QString _visibleMonth;
  bool _eventDragActive = false;
};
