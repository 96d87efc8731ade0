#pragma once

#include "calendar/event/calendar_item_source.h"

#include <QPointer>

class Engine;
class EventManager;
class NoteItem;
class NoteManager;

// The dated notes as the calendar's range queries see them: one all-day item
// "note_<id>" at midnight of the note's date. Connected to a store, it tells
// the store of the note changes its engine tells that touch a day, so edits of
// undated notes leave the calendar alone.
class NoteCalendarSource final : public CalendarItemSource {
 public:
  static constexpr quint32 fallbackColor = 0xFFFFB300;

  NoteCalendarSource(Engine& engine, NoteManager& manager);

  void connectTo(EventManager& store);

  [[nodiscard]] QList<std::shared_ptr<CalendarItem>> itemsInRange(const DateTime& start, const DateTime& end) override;
  [[nodiscard]] QString categoryIdOf(const CalendarItem& item) const override;

  [[nodiscard]] std::shared_ptr<CalendarItem> itemFor(const NoteItem& note) const;

 private:
  Engine& _engine;
  QPointer<NoteManager> _manager;
};
