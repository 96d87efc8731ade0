#pragma once

#include "calendar/event/calendar_item_source.h"

#include <QPointer>

class EventManager;
class TodoManager;

// The to-dos as the event store's range queries see them: every dated master
// (the store expands series), shown under the to-do category, with the
// completion of each occurrence. Connected to a store, each burst of to-do
// changes hands the store the manager's refresh hint.
class TodoCalendarSource final : public CalendarItemSource {
 public:
  explicit TodoCalendarSource(TodoManager& manager);

  // Makes the store hear of every change burst (the manager's change counter).
  void connectTo(EventManager& store);

  [[nodiscard]] QList<std::shared_ptr<CalendarItem>> itemsInRange(const DateTime& start, const DateTime& end) override;
  [[nodiscard]] QString categoryIdOf(const CalendarItem& item) const override;
  [[nodiscard]] bool isCompletedAt(const CalendarItem& item, const DateTime& at) const override;
  void prepareOccurrence(const CalendarItem& master, CalendarItem& copy, const DateTime& at) const override;
  [[nodiscard]] RefreshHint consumeCalendarRefreshHint() override;

 private:
  QPointer<TodoManager> _manager;
};
