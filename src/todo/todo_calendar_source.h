#pragma once

#include "calendar/event/calendar_item_source.h"

#include <QMetaObject>
#include <QPointer>

class EventManager;
class TodoManager;

// The to-dos as the event store's range queries see them: every dated master
// (the store expands series), shown under the to-do category, with the
// completion of each occurrence. Connected to a store, each to-do change its
// engine tells (the user's own, a pull, a load) hands the store the days it
// touched: the days of the to-dos before and after, every day for a series,
// a reload or many to-dos at once, none for undated ones.
class TodoCalendarSource final : public CalendarItemSource {
 public:
  explicit TodoCalendarSource(TodoManager& manager);
  ~TodoCalendarSource() override;

  // Makes the store hear of the to-do changes of its engine.
  void connectTo(EventManager& store);
  // More to-dos than this in one change redraw every day.
  static constexpr int rangedChangeLimit = 20;

  [[nodiscard]] QList<std::shared_ptr<CalendarItem>> itemsInRange(const DateTime& start, const DateTime& end) override;
  [[nodiscard]] QString categoryIdOf(const CalendarItem& item) const override;
  [[nodiscard]] bool isCompletedAt(const CalendarItem& item, const DateTime& at) const override;
  void prepareOccurrence(const CalendarItem& master, CalendarItem& copy, const DateTime& at) const override;
  // Both read the to-do alone.
  [[nodiscard]] bool expandsOnAnyThread() const override { return true; }
  [[nodiscard]] RefreshHint consumeCalendarRefreshHint() override;

 private:
  QPointer<TodoManager> _manager;
  RefreshHint _hint;
  QMetaObject::Connection _changes;
};
