#include "record/record_calendar_source.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "record/record_manager.h"

namespace {
const QString kRecordCategoryId = QStringLiteral("default_category_record");
}  // namespace

RecordCalendarSource::RecordCalendarSource(Engine& engine, RecordManager& manager)
    : _engine(engine), _manager(&manager) {}

void RecordCalendarSource::connectTo(EventManager& store) {
  if (!_manager) return;
  // A record, or a tracker's colour and name, shows on its days.
  QObject::connect(&_engine.get<StoreChanges>(), &StoreChanges::changed, &store, [&store](const StoreChange& change) {
    if ((change.store == StoreKind::records || change.store == StoreKind::recordCategories) && change.shown)
      store.virtualEventsChanged();
  });
}

QString RecordCalendarSource::titleOf(const RecordItem& r) {
  const QString title = r.name + r.type + r.value + r.unit;
  return title.isEmpty() ? QStringLiteral("追踪") : title;
}

std::shared_ptr<CalendarItem> RecordCalendarSource::itemFor(const RecordItem& r) const {
  CalendarEventFields fields;
  fields.id = QStringLiteral("record_") + QString::number(r.id);
  fields.title = titleOf(r);
  fields.description = r.desc;
  fields.categoryId = kRecordCategoryId;
  fields.allDay = false;
  fields.start = DateTime::local(r.year, r.month, r.day, r.hour, r.minute);
  fields.end = fields.start;
  const qint64 own = _manager ? _manager->getCategoryMeta(r.name).colorValue : 0;
  if (own != 0) {
    fields.color = quint32(own);
  } else {
    const auto& calendars = _engine.get<EventStorePorts>().calendars;
    const auto category = calendars ? calendars->getCategory(kRecordCategoryId) : std::nullopt;
    fields.color = category && category->color ? *category->color : fallbackColor;
  }
  return std::make_shared<CalendarEvent>(std::move(fields));
}

QList<std::shared_ptr<CalendarItem>> RecordCalendarSource::itemsInRange(const DateTime& start, const DateTime& end) {
  QList<std::shared_ptr<CalendarItem>> out;
  if (!_manager || end.isBefore(start)) return out;
  for (const RecordPtr& r : _manager->getRecordsInRange(start, end)) out << itemFor(*r);
  return out;
}

QString RecordCalendarSource::categoryIdOf(const CalendarItem&) const { return kRecordCategoryId; }
