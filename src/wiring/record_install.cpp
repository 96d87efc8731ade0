#include "wiring/record_install.h"

#include "app/app_startup.h"
#include "calendar/event/event_manager.h"
#include "calendar/event_item_actions.h"
#include "calendar/server/calendar_server_dispatcher.h"
#include "calendar/server/record_automation_methods.h"
#include "engine/engine.h"
#include "record/record_calendar_source.h"
#include "record/record_manager.h"

void installRecords(Engine& engine) {
  engine.get<AppStartup>().setStep(QStringLiteral("RecordManager"),
                                   [&engine](StartupDone done) { loadRecords(engine, std::move(done)); });

  engine.get<CalendarServerDispatcher>().addMethodSet(std::make_shared<RecordAutomationMethods>(engine));

  auto& records = engine.get<RecordManager>();
  auto& entries = engine.get<CalendarVirtualEntries>();
  entries.recordExists = [&records](qint64 id) {
    const RecordPtr r = records.getRecord(id);
    return r && !r->isDeleted;
  };
  entries.isRecordLocked = [&records](qint64 id) {
    const RecordPtr r = records.getRecord(id);
    return r && records.getCategoryMeta(r->name).isLock;
  };
  entries.deleteRecord = [&records](qint64 id, CalendarVirtualEntries::Done done) {
    records.remove(id, [done](const QString& error) {
      if (done) done(error.isEmpty());
    });
  };
  entries.setRecordDate = [&records](qint64 id, const DateTime& day, CalendarVirtualEntries::Done done) {
    const RecordPtr r = records.getRecord(id);
    if (!r) {
      if (done) done(false);
      return;
    }
    RecordItem moved = *r;
    moved.year = day.year();
    moved.month = day.month();
    moved.day = day.day();
    records.update(moved, [done](std::optional<RecordItem>, const QString& error) {
      if (done) done(error.isEmpty());
    });
  };
}

void loadRecords(Engine& engine, std::function<void(const QString& error)> done) {
  auto& records = engine.get<RecordManager>();
  auto& events = engine.get<EventManager>();
  auto source = std::make_shared<RecordCalendarSource>(engine, records);
  source->connectTo(events);
  events.addItemSource(source);
  records.init([done](const QString& error) {
    if (done) done(error);
  });
}
