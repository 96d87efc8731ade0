#include "note/note_calendar_source.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "note/note_manager.h"

#include <algorithm>

namespace {
const QString kNoteCategoryId = QStringLiteral("default_category_note");
}  // namespace

NoteCalendarSource::NoteCalendarSource(Engine& engine, NoteManager& manager) : _engine(engine), _manager(&manager) {}

void NoteCalendarSource::connectTo(EventManager& store) {
  if (!_manager) return;
  // A change of undated notes only (no days, not a reload) leaves the calendar alone.
  QObject::connect(&_engine.get<StoreChanges>(), &StoreChanges::changed, &store, [&store](const StoreChange& change) {
    if (change.store == StoreKind::notes && change.shown && (change.whole || !change.ranges.isEmpty()))
      store.virtualEventsChanged();
  });
}

std::shared_ptr<CalendarItem> NoteCalendarSource::itemFor(const NoteItem& note) const {
  CalendarEventFields fields;
  fields.id = QStringLiteral("note_") + QString::number(note.id);
  fields.title = note.title.isEmpty() ? QStringLiteral("便签") : note.title;
  fields.description = note.getPlainText();
  fields.categoryId = kNoteCategoryId;
  fields.allDay = true;
  fields.start = DateTime::local(note.year, note.month, note.day);
  fields.end = fields.start;
  if (note.colorValue != 0) {
    fields.color = quint32(note.colorValue);
  } else {
    const auto& calendars = _engine.get<EventStorePorts>().calendars;
    const auto category = calendars ? calendars->getCategory(kNoteCategoryId) : std::nullopt;
    fields.color = category && category->color ? *category->color : fallbackColor;
  }
  return std::make_shared<CalendarEvent>(std::move(fields));
}

QList<std::shared_ptr<CalendarItem>> NoteCalendarSource::itemsInRange(const DateTime& start, const DateTime& end) {
  QList<std::shared_ptr<CalendarItem>> out;
  if (!_manager || end.isBefore(start)) return out;
  const DateTime from = start.startOfDay();
  for (const NotePtr& n : _manager->notes()) {
    if (!n->hasDate() || n->isDeleted) continue;
    const DateTime day = DateTime::local(n->year, n->month, n->day);
    if (day.isBefore(from) || day.isAfter(end)) continue;
    out << itemFor(*n);
  }
  return out;
}

QString NoteCalendarSource::categoryIdOf(const CalendarItem&) const { return kNoteCategoryId; }
