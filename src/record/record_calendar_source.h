#pragma once

#include "calendar/event/calendar_item_source.h"

#include <QPointer>

class Engine;
class EventManager;
class RecordManager;
struct RecordItem;

// The dated live records as the calendar's range queries see them: one item
// "record_<id>" at the record's wall-clock minute, titled with its name, type,
// value and unit, in its tracker's colour.
class RecordCalendarSource final : public CalendarItemSource {
 public:
  static constexpr quint32 fallbackColor = 0xFF26A69A;

  RecordCalendarSource(Engine& engine, RecordManager& manager);

  // The store hears of every change of the records and trackers its engine
  // tells (it debounces its refresh).
  void connectTo(EventManager& store);

  [[nodiscard]] QList<std::shared_ptr<CalendarItem>> itemsInRange(const DateTime& start, const DateTime& end) override;
  [[nodiscard]] QString categoryIdOf(const CalendarItem& item) const override;

  [[nodiscard]] std::shared_ptr<CalendarItem> itemFor(const RecordItem& record) const;
  // name + type + value + unit, or "追踪".
  [[nodiscard]] static QString titleOf(const RecordItem& record);

 private:
  Engine& _engine;
  QPointer<RecordManager> _manager;
};
