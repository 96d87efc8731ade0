// Two devices on one account of the sync service, each with its own folder,
// device id and clock, pushing and pulling through the engine's own queue and
// pull. Whatever happens between them (an edit made offline, a clock that runs
// ahead), they and the server end with the same items, and a push interrupted
// by a crash leaves one server row, not two. A server that keeps asking for a
// pull is asked less and less often.

#include "sync/sync_converge_devices.h"

#include "accounts/calendar_account_manager.h"
#include "app/main_window_messages.h"
#include "arrange/arrange_manager.h"
#include "automation/calendar_server_dispatcher.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "course/course_entity_codec.h"
#include "course/course_manager.h"
#include "net/server_clock.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "support/app_sync_processors.h"
#include "support/calendar_providers.h"
#include "support/event_loop.h"
#include "support/maker_services/sync.h"
#include "sync/sync_service_world.h"
#include "sync/sync_offline_records.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "sync/engine/event_write_conflicts.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/ui/conflict_from_the_popup.h"
#include "sync/engine/sync_runner.h"
#include "sync/engine/sync_logout_cleanup.h"
#include "sync/pull/pull_run.h"
#include "sync/sync_queue_database.h"
#include "sync/sync_wire.h"
#include "sync/transport/reminder_compatibility.h"
#include "sync/transport/server_sync_client.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "wiring/calendar_install.h"
#include "wiring/sync_install.h"
#include "wiring/sync_logout_install.h"
#include "wiring/sync_queue_install.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ui_test_support.h"

#include <iostream>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

// Every device and the server hold the same title for each kind; and each
// device's status says synced only now that they do.
void expectConverged(ConvergeDevice& a, ConvergeDevice& b, const QString& event, const QString& todo) {
  const SyncServiceEmulator& server = a.server;
  EXPECT_EQ(convergeServerTitle(server, kConvergeEventType), event);
  EXPECT_EQ(convergeServerTitle(server, kConvergeTodoType), todo);
  const QString eventId = convergeRemoteId(server, kConvergeEventType);
  const QString todoId = convergeRemoteId(server, kConvergeTodoType);
  const QString noteId = convergeRemoteId(server, kConvergeNoteType);
  const QString note = convergeServerTitle(server, kConvergeNoteType);
  for (ConvergeDevice* d : {&a, &b}) {
    SCOPED_TRACE(d->deviceId.toStdString());
    EXPECT_EQ(d->eventTitle(eventId), event);
    EXPECT_EQ(d->todoTitle(todoId), todo);
    EXPECT_EQ(d->noteTitle(noteId), note);
    EXPECT_EQ(d->runner().globalSyncStatus(), SyncStatusGlobal::allSynced);
  }
}

// A edits while offline; B edits the same three later and sends them; A comes
// back. B's later copies replace A's unsent changes there, which are
// kept for A to choose instead of going over B's; once A lets them go, every
// side holds B's.
TEST(SyncDevicesConverge, AnEditMadeOfflineAndALaterOneElsewhereEndEqualEverywhere) {
  SyncServiceEmulator server;
  ConvergeDevice a(server, QStringLiteral("device-a"));
  ConvergeDevice b(server, QStringLiteral("device-b"));
  convergeShareThree(a, b);
  const QString noteId = convergeRemoteId(server, kConvergeNoteType);
  const QString eventId = convergeRemoteId(server, kConvergeEventType);
  const QString todoId = convergeRemoteId(server, kConvergeTodoType);

  a.offline();
  a.editEvent(eventId, QStringLiteral("周会（A 离线）"));
  a.editTodo(todoId, QStringLiteral("买菜（A 离线）"));
  a.editNote(noteId, QStringLiteral("读书笔记（A 离线）"));
  QTest::qWait(20);  // B's edits are stamped later
  b.editEvent(eventId, QStringLiteral("周会（B）"));
  b.editTodo(todoId, QStringLiteral("买菜（B）"));
  b.editNote(noteId, QStringLiteral("读书笔记（B）"));
  ASSERT_TRUE(b.drained());

  a.online();
  a.run(a.runner().syncAll(true));
  // B's later event, to-do and note replace A's unsent changes of them, which
  // wait in A's queue for A's choice instead of going over B's.
  ASSERT_TRUE(a.replacedOnly(3));
  EXPECT_EQ(convergeServerTitle(server, kConvergeEventType), QStringLiteral("周会（B）")) << "A's older edit did not go up";
  EXPECT_EQ(a.eventTitle(eventId), QStringLiteral("周会（B）"));
  EXPECT_NE(a.runner().globalSyncStatus(), SyncStatusGlobal::allSynced) << "A's replaced changes wait for a choice";
  ASSERT_TRUE(b.syncNow());
  // A lets its replaced changes go, as the panel's remove does.
  for (const SyncQueueEntryPtr& e : a.sync().queueItems()) a.engine->get<EventWriteConflicts>().removeQueueItem(e);
  ASSERT_TRUE(a.syncNow());
  ASSERT_TRUE(b.syncNow());
  expectConverged(a, b, QStringLiteral("周会（B）"), QStringLiteral("买菜（B）"));
  EXPECT_EQ(a.eventTitle(eventId), QStringLiteral("周会（B）"));
  EXPECT_EQ(a.todoTitle(todoId), QStringLiteral("买菜（B）"));
}

// One kind in the test below: the field A changes while offline, another
// field B changes later, and A's field as a device and the server hold it.
struct ReplacedKindCase {
  SyncEntityType type;
  std::function<void(ConvergeDevice& a, const QString& remoteId)> editOnA;
  std::function<void(ConvergeDevice& b, const QString& remoteId)> editOnB;
  std::function<QString(ConvergeDevice& d, const QString& remoteId)> heldField;
  std::function<QString(const Json& serverData)> serverField;
  int wireType;     // the server rows' type
  QString mine;     // A's value of the field, and its line on A's side only
  QString mineLine;
  QString before;   // the field as both held it before
  QString theirs;   // the first line of the server's version
};

// The field A changed, for each kind: the event's place, the to-do's title,
// the note's text, the record's value, the course's teacher (B changes the
// event's title, the to-do's notes, the note's title, the record's
// description, the course's place, later). Back online, A takes B's later copies (the later
// write wins), but its own changes are not dropped: the sync panel lists
// each with both versions, A's change on A's side only. Kept in the conflict
// dialog, opened from the sync status popup as the app opens it, A's version
// goes up again, and both devices and the server end holding it.
TEST(SyncDevicesConverge, AnUnsentChangeALaterOneReplacedIsOfferedBackAndKeptEverywhere) {
  SyncServiceEmulator server;
  ConvergeDevice a(server, QStringLiteral("device-a"));
  // B's clock a little ahead, within what the server's time allows: its edits are the later ones.
  ConvergeDevice b(server, QStringLiteral("device-b"), std::make_shared<ShiftedClock>(std::chrono::seconds(30)));
  convergeShareThree(a, b);
  a.addRecord();
  a.addCourse();
  ASSERT_TRUE(a.drained());
  ASSERT_TRUE(b.syncNow());
  const QString place = QStringLiteral("三楼会议室");
  const QString chapter = QStringLiteral("第三章读完，下周讨论");
  const ReplacedKindCase kinds[] = {
      {.type = SyncEntityType::event,
       .editOnA = [&](ConvergeDevice& d, const QString& id) { d.editEvent(id, [&](CalendarEvent& e) { e.location = place; }); },
       .editOnB = [](ConvergeDevice& d, const QString& id) { d.editEvent(id, QStringLiteral("周会（B）")); },
       .heldField = [](ConvergeDevice& d, const QString& id) {
         const EventPtr e = d.events().getEventByRemoteId(id);
         return e ? e->location.value_or(QString()) : QStringLiteral("(none)");
       },
       .serverField = [](const Json& data) { return json::getString(data, "location"); },
       .wireType = kConvergeEventType,
       .mine = place,
       .mineLine = QStringLiteral("地点：") + place,
       .before = QString(),
       .theirs = QStringLiteral("周会（B）")},
      {.type = SyncEntityType::todo,
       .editOnA = [](ConvergeDevice& d, const QString& id) { d.editTodo(id, QStringLiteral("买菜（A）")); },
       .editOnB = [](ConvergeDevice& d, const QString& id) {
         d.editTodo(id, [](TodoItem& t) { t.description = QStringLiteral("记得带袋子"); });
       },
       .heldField = [](ConvergeDevice& d, const QString& id) { return d.todoTitle(id); },
       // A to-do's wire record carries its title as "content".
       .serverField = [](const Json& data) { return json::getString(data, "content"); },
       .wireType = kConvergeTodoType,
       .mine = QStringLiteral("买菜（A）"),
       .mineLine = QStringLiteral("买菜（A）"),
       .before = QStringLiteral("买菜"),
       .theirs = QStringLiteral("买菜")},
      {.type = SyncEntityType::note,
       .editOnA = [&](ConvergeDevice& d, const QString& id) {
         d.editNote(id, [&](NoteItem& n) { n.content = QStringLiteral("<p>") + chapter + QStringLiteral("</p>"); });
       },
       .editOnB = [](ConvergeDevice& d, const QString& id) {
         d.editNote(id, [](NoteItem& n) { n.title = QStringLiteral("读书笔记（B）"); });
       },
       .heldField = [](ConvergeDevice& d, const QString& id) {
         const NotePtr n = d.notes().getNoteByRemoteId(id);
         return n ? n->getPlainText() : QStringLiteral("(none)");
       },
       .serverField = [](const Json& data) {
         return NoteItem::fromServerJson(data).getPlainText();
       },
       .wireType = kConvergeNoteType,
       .mine = chapter,
       .mineLine = chapter,
       .before = QStringLiteral("读书笔记"),
       .theirs = QStringLiteral("读书笔记（B）")},
      {.type = SyncEntityType::record,
       .editOnA = [](ConvergeDevice& d, const QString& id) { d.editRecord(id, [](RecordItem& r) { r.value = QStringLiteral("3"); }); },
       .editOnB = [](ConvergeDevice& d, const QString& id) {
         d.editRecord(id, [](RecordItem& r) { r.desc = QStringLiteral("早上"); });
       },
       .heldField = [](ConvergeDevice& d, const QString& id) {
         const RecordPtr r = d.recordByRemoteId(id);
         return r ? r->value : QStringLiteral("(none)");
       },
       .serverField = [](const Json& data) {
         const std::optional<RecordItem> r = RecordItem::fromServerJson(data);
         return r ? r->value : QStringLiteral("(none)");
       },
       .wireType = kConvergeRecordType,
       .mine = QStringLiteral("3"),
       .mineLine = QStringLiteral("3"),
       .before = QStringLiteral("1"),
       .theirs = QStringLiteral("喝水")},
      {.type = SyncEntityType::course,
       .editOnA = [](ConvergeDevice& d, const QString& id) {
         d.editCourse(id, [](CourseEntity& c) { c.teacher = QStringLiteral("王老师"); });
       },
       .editOnB = [](ConvergeDevice& d, const QString& id) {
         d.editCourse(id, [](CourseEntity& c) { c.defaultLocation = QStringLiteral("东区 201"); });
       },
       .heldField = [](ConvergeDevice& d, const QString& id) {
         const std::optional<CourseEntity> c = d.courseByRemoteId(id);
         return c ? c->teacher : QStringLiteral("(none)");
       },
       .serverField = [](const Json& data) {
         const CourseSyncEntity entity = CourseEntityCodec::fromProtocolJson(data, 0);
         const auto* c = std::get_if<CourseEntity>(&entity);
         return c ? c->teacher : QStringLiteral("(none)");
       },
       .wireType = kConvergeCourseType,
       .mine = QStringLiteral("王老师"),
       .mineLine = QStringLiteral("教师：王老师"),
       .before = QStringLiteral("李老师"),
       .theirs = QStringLiteral("高等数学")},
  };
  std::map<SyncEntityType, QString> remoteIds;
  for (const ReplacedKindCase& kind : kinds)
    remoteIds[kind.type] = kind.type == SyncEntityType::course ? convergeCourseRemoteId(server)
                                                               : convergeRemoteId(server, kind.wireType);

  a.offline();
  for (const ReplacedKindCase& kind : kinds) kind.editOnA(a, remoteIds[kind.type]);
  for (const ReplacedKindCase& kind : kinds) kind.editOnB(b, remoteIds[kind.type]);
  ASSERT_TRUE(b.drained());
  a.online();
  a.run(a.runner().syncAll(true));
  ASSERT_TRUE(a.replacedOnly(std::size(kinds))) << "A's changes wait in its queue, replaced";
  for (const ReplacedKindCase& kind : kinds) {
    SCOPED_TRACE(syncEntityTypeName(kind.type).toStdString());
    EXPECT_EQ(kind.heldField(a, remoteIds[kind.type]), kind.before) << "B's copy is shown";
  }

  SyncButtonWindow on;
  ASSERT_TRUE(on.exposed());
  for (const ReplacedKindCase& kind : kinds) {
    SCOPED_TRACE(syncEntityTypeName(kind.type).toStdString());
    VersionConflictView* view = openConflictFromThePopup(
        *a.engine, on.window, on.anchor, [&](const SyncPanelRow& row) { return row.entry->entityType == kind.type; });
    ASSERT_TRUE(view);
    const QStringList mine = view->localText()->text().split(u'\n');
    const QStringList theirs = view->serverText()->text().split(u'\n');
    EXPECT_TRUE(mine.contains(kind.mineLine)) << view->localText()->text().toStdString();
    EXPECT_FALSE(theirs.contains(kind.mineLine)) << view->serverText()->text().toStdString();
    EXPECT_EQ(theirs.value(0), kind.theirs);
    saveScreenshot(view->window(), QStringLiteral("sync/replaced_") + syncEntityTypeName(kind.type),
                   a.engine->get<ThemeProvider>().scheme().surface);
    QPointer<QWidget> dialog(view->window());
    QTest::mouseClick(view->keepLocalButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); })) << "the dialog closes once the choice is made";
  }
  ASSERT_TRUE(a.drained());
  ASSERT_TRUE(b.syncNow());
  for (const ReplacedKindCase& kind : kinds) {
    SCOPED_TRACE(syncEntityTypeName(kind.type).toStdString());
    Json data = Json::object();
    for (const SyncServiceEmulator::Row& r : convergeRows(server, kind.wireType))
      if (QString::number(r.id) == remoteIds[kind.type]) data = json::parse(r.data).value_or(Json::object());
    EXPECT_EQ(kind.serverField(data), kind.mine) << "the server holds A's change";
    for (ConvergeDevice* d : {&a, &b}) EXPECT_EQ(kind.heldField(*d, remoteIds[kind.type]), kind.mine) << d->deviceId.toStdString();
  }
  for (ConvergeDevice* d : {&a, &b}) EXPECT_TRUE(d->sync().queueItems().isEmpty()) << d->deviceId.toStdString();
}

// A changes the event's place and B its title, both offline. Whichever comes
// back second finds the other's copy through the running queue (its push is
// refused until it pulls, and the queue pulls): that copy is the later write
// in the server's order, and the second device's change, a field only it
// changed, is not sent over it but waits in its sync panel, listed with both
// versions. Kept there with 保留本机版本, it ends on both devices and the server.
TEST(SyncDevicesConverge, AFieldOnlyTheLosingDeviceChangedWaitsInItsPanelAndIsKeptEverywhere) {
  for (const bool placeFirst : {true, false}) {
    SCOPED_TRACE(placeFirst ? "the place reaches the server first" : "the title reaches the server first");
    SyncServiceEmulator server;
    ConvergeDevice a(server, QStringLiteral("device-a"));
    ConvergeDevice b(server, QStringLiteral("device-b"), std::make_shared<ShiftedClock>(std::chrono::minutes(-10)));
    a.addEvent(QStringLiteral("ev"), QStringLiteral("周会"));
    ASSERT_TRUE(a.drained());
    ASSERT_TRUE(b.syncNow());
    const QString id = convergeRemoteId(server, kConvergeEventType);
    const QString place = QStringLiteral("三楼会议室");
    const QString title = QStringLiteral("周会（B）");
    a.offline();
    b.offline();
    a.editEvent(id, [&](CalendarEvent& e) { e.location = place; });
    b.editEvent(id, title);
    ConvergeDevice& first = placeFirst ? a : b;
    ConvergeDevice& second = placeFirst ? b : a;
    first.online();
    first.run(first.sync().retryFailedTasks());
    ASSERT_TRUE(first.drained());
    second.online();
    second.run(second.sync().retryFailedTasks());
    ASSERT_TRUE(second.replacedOnly(1)) << "the second device's change waits, not sent";
    const Json onServer = json::parse(convergeRows(server, kConvergeEventType).value(0).data).value_or(Json::object());
    const auto heldBy = [&](ConvergeDevice& d) {
      const EventPtr e = d.events().getEventByRemoteId(id);
      return e ? std::pair(e->title, e->location.value_or(QString())) : std::pair(QStringLiteral("(none)"), QString());
    };
    const std::pair firstsCopy = placeFirst ? std::pair(QStringLiteral("周会"), place) : std::pair(title, QString());
    EXPECT_EQ(std::pair(json::getString(onServer, "title"), json::getString(onServer, "location")), firstsCopy);
    EXPECT_EQ(heldBy(second), firstsCopy) << "the second device shows what the server holds";

    SyncButtonWindow on;
    ASSERT_TRUE(on.exposed());
    VersionConflictView* view = openConflictFromThePopup(*second.engine, on.window, on.anchor, [](const SyncPanelRow& row) {
      return row.entry->entityType == SyncEntityType::event;
    });
    ASSERT_TRUE(view);
    const QString mineLine = placeFirst ? title : QStringLiteral("地点：") + place;
    EXPECT_TRUE(view->localText()->text().split(u'\n').contains(mineLine)) << view->localText()->text().toStdString();
    EXPECT_FALSE(view->serverText()->text().split(u'\n').contains(mineLine)) << view->serverText()->text().toStdString();
    EXPECT_EQ(view->keepLocalButton()->text(), QStringLiteral("保留本机版本"));
    QPointer<QWidget> dialog(view->window());
    QTest::mouseClick(view->keepLocalButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    ASSERT_TRUE(second.drained());
    ASSERT_TRUE(first.syncNow());
    const Json kept = json::parse(convergeRows(server, kConvergeEventType).value(0).data).value_or(Json::object());
    if (placeFirst) {
      EXPECT_EQ(json::getString(kept, "title"), title);
      for (ConvergeDevice* d : {&a, &b}) EXPECT_EQ(heldBy(*d).first, title) << d->deviceId.toStdString();
    } else {
      EXPECT_EQ(json::getString(kept, "location"), place);
      for (ConvergeDevice* d : {&a, &b}) EXPECT_EQ(heldBy(*d).second, place) << d->deviceId.toStdString();
    }
    EXPECT_EQ(heldBy(a), heldBy(b));
    for (ConvergeDevice* d : {&a, &b}) EXPECT_EQ(d->runner().globalSyncStatus(), SyncStatusGlobal::allSynced);
  }
}

// One kind in the test below: made on A and pulled by B, edited (the text
// goes into one field), deleted, and that field as a device holds it (none:
// the item is gone there).
struct DeletedKind {
  const char* name;
  SyncEntityType entity;
  int serverType;
  QString noun;
  std::function<void(ConvergeDevice&)> make;
  std::function<void(ConvergeDevice&, const QString& remoteId, const QString& text)> edit;
  std::function<void(ConvergeDevice&, const QString& remoteId)> remove;
  std::function<std::optional<QString>(ConvergeDevice&, const QString& remoteId)> held;
  std::function<QString(const QString& text)> line;  // the dialog's line of the edited field
  QString clientId = {};  // the item's server row, among the type's others (the built-in calendars')
};

// The server's rows of the kind's item.
QList<SyncServiceEmulator::Row> rowsOfKind(const SyncServiceEmulator& server, const DeletedKind& kind) {
  QList<SyncServiceEmulator::Row> out;
  for (const SyncServiceEmulator::Row& r : convergeRows(server, kind.serverType))
    if (kind.clientId.isEmpty() || r.clientId == kind.clientId) out << r;
  return out;
}

std::optional<ArrangeItem> planOfRemote(ConvergeDevice& d, const QString& remoteId) {
  for (const ArrangeItem& p : d.engine->get<ArrangeManager>().getAll())
    if (p.remoteId() == remoteId) return p;
  return std::nullopt;
}

std::optional<TodoListItem> listOfRemote(ConvergeDevice& d, const QString& remoteId) {
  for (const TodoListItem& l : d.engine->get<TodoAccountManager>().getAllLists())
    if (l.remoteId == remoteId) return l;
  return std::nullopt;
}

std::optional<TodoTag> tagOfRemote(ConvergeDevice& d, const QString& remoteId) {
  for (const TodoTag& t : d.engine->get<TodoTagManager>().getAllTags())
    if (t.remoteId == remoteId) return t;
  return std::nullopt;
}

std::optional<NoteGroupEntry> groupOfRemote(ConvergeDevice& d, const QString& remoteId) {
  for (const NoteGroupEntry& g : d.engine->get<NoteGroupManager>().groups())
    if (g.remoteId == remoteId && !g.isDeleted) return g;
  return std::nullopt;
}

std::optional<CalendarCategory> calendarOfRemote(ConvergeDevice& d, const QString& remoteId) {
  for (const CalendarCategory& c : d.engine->get<CalendarAccountManager>().getAllCategories())
    if (c.remoteId == remoteId) return c;
  return std::nullopt;
}

std::vector<DeletedKind> deletedKinds() {
  const auto same = [](const QString& text) { return text; };
  return {
      {"event", SyncEntityType::event, kConvergeEventType, QStringLiteral("日程"),
       [](ConvergeDevice& d) { d.addEvent(QStringLiteral("ev"), QStringLiteral("周会")); },
       [](ConvergeDevice& d, const QString& id, const QString& text) { d.editEvent(id, text); },
       [](ConvergeDevice& d, const QString& id) {
         const EventPtr held = d.events().getEventByRemoteId(id);
         ASSERT_TRUE(held);
         const CalendarEvent gone = *held;
         ConvergeDevice::written([&](auto done) {
           d.events().deleteEvent(gone.id, EventManager::DeleteOptions{.syncToServer = false}, done);
         });
         d.queued(d.sync().addEventSyncTask(gone, SyncOperationType::remove));
       },
       [](ConvergeDevice& d, const QString& id) -> std::optional<QString> {
         const EventPtr e = d.events().getEventByRemoteId(id);
         return e ? std::optional<QString>(e->title) : std::nullopt;
       },
       same},
      {"note", SyncEntityType::note, kConvergeNoteType, QStringLiteral("笔记"),
       [](ConvergeDevice& d) { d.addNote(QStringLiteral("读书笔记")); },
       [](ConvergeDevice& d, const QString& id, const QString& text) { d.editNote(id, text); },
       [](ConvergeDevice& d, const QString& id) {
         const NotePtr held = d.notes().getNoteByRemoteId(id);
         ASSERT_TRUE(held);
         const NoteItem gone = *held;
         ConvergeDevice::written([&](auto done) { d.notes().deleteNote(gone.id, false, done); });
         d.queued(d.sync().addNoteSyncTask(gone, SyncOperationType::remove));
       },
       [](ConvergeDevice& d, const QString& id) -> std::optional<QString> {
         const NotePtr n = d.notes().getNoteByRemoteId(id);
         return n ? std::optional<QString>(n->title) : std::nullopt;
       },
       same},
      {"record", SyncEntityType::record, kConvergeRecordType, QStringLiteral("记录"),
       [](ConvergeDevice& d) { d.addRecord(); },
       [](ConvergeDevice& d, const QString& id, const QString& text) {
         d.editRecord(id, [&](RecordItem& r) { r.desc = text; });
       },
       [](ConvergeDevice& d, const QString& id) {
         const RecordPtr held = d.recordByRemoteId(id);
         ASSERT_TRUE(held);
         ConvergeDevice::written([&](auto done) { d.records().remove(held->id, done); });
         d.queued(d.sync().addRecordSyncTask(*d.records().getRecord(held->id), SyncOperationType::remove));
       },
       [](ConvergeDevice& d, const QString& id) -> std::optional<QString> {
         const RecordPtr r = d.recordByRemoteId(id);
         return r && !r->isDeleted ? std::optional<QString>(r->desc) : std::nullopt;
       },
       [](const QString& text) { return QStringLiteral("备注：") + text; }},
      {"shift plan", SyncEntityType::arrange, wireNumber(ServerDataType::arrange), QStringLiteral("排班"),
       [](ConvergeDevice& d) {
         ArrangeItem plan;
         plan.name = QStringLiteral("三班倒");
         plan.workList = {WorkItem(1, QStringLiteral("早班"), 0xFF4CAF50, 8, 0, 16, 0)};
         plan.startYear = 2026, plan.startMonth = 5, plan.startDay = 1;
         plan.endYear = 2026, plan.endMonth = 12, plan.endDay = 31;
         std::optional<ArrangeItem> made;
         d.engine->get<ArrangeManager>().create(plan, [&](ArrangeItem created, const QString&) { made = created; }, false);
         ASSERT_TRUE(waitUntil([&] { return made.has_value(); }));
         d.queued(d.sync().addArrangeSyncTask(*made, SyncOperationType::create));
       },
       [](ConvergeDevice& d, const QString& id, const QString& text) {
         std::optional<ArrangeItem> plan = planOfRemote(d, id);
         ASSERT_TRUE(plan);
         plan->name = text;
         auto& plans = d.engine->get<ArrangeManager>();
         ConvergeDevice::written([&](auto done) { plans.update(*plan, done); });
         d.queued(d.sync().addArrangeSyncTask(*plans.getById(plan->id), SyncOperationType::update));
       },
       [](ConvergeDevice& d, const QString& id) {
         const std::optional<ArrangeItem> plan = planOfRemote(d, id);
         ASSERT_TRUE(plan);
         ConvergeDevice::written([&](auto done) { d.engine->get<ArrangeManager>().remove(plan->id, done); });
         d.queued(d.sync().addArrangeSyncTask(*plan, SyncOperationType::remove));
       },
       [](ConvergeDevice& d, const QString& id) -> std::optional<QString> {
         const std::optional<ArrangeItem> plan = planOfRemote(d, id);
         return plan ? std::optional<QString>(plan->name) : std::nullopt;
       },
       same},
      {"to-do list", SyncEntityType::todoList, wireNumber(ServerDataType::todoList), syncEntityNoun(SyncEntityType::todoList),
       [](ConvergeDevice& d) {
         TodoListItemFields f;
         f.accountId = QString::fromLatin1(TodoAccountManager::defaultAccountId);
         f.id = QStringLiteral("list-shared");
         f.name = QStringLiteral("家务");
         ConvergeDevice::written([&](auto done) { d.engine->get<TodoAccountManager>().addList(TodoListItem(f), false, done); });
         d.queued(d.sync().addTodoListSyncTask(TodoListItem(f), SyncOperationType::create));
       },
       [](ConvergeDevice& d, const QString& id, const QString& text) {
         std::optional<TodoListItem> list = listOfRemote(d, id);
         ASSERT_TRUE(list);
         list->name = text;
         ConvergeDevice::written([&](auto done) { d.engine->get<TodoAccountManager>().updateList(*list, false, done); });
         d.queued(d.sync().addTodoListSyncTask(*listOfRemote(d, id), SyncOperationType::update));
       },
       [](ConvergeDevice& d, const QString& id) {
         const std::optional<TodoListItem> list = listOfRemote(d, id);
         ASSERT_TRUE(list);
         bool done = false;
         d.engine->get<TodoAccountManager>().deleteList(list->accountId, list->id, false, [&](bool, const QString&) { done = true; });
         ASSERT_TRUE(waitUntil([&] { return done; }));
         d.queued(d.sync().addTodoListSyncTask(*list, SyncOperationType::remove));
       },
       [](ConvergeDevice& d, const QString& id) -> std::optional<QString> {
         const std::optional<TodoListItem> list = listOfRemote(d, id);
         return list ? std::optional<QString>(list->name) : std::nullopt;
       },
       same},
      {"to-do tag", SyncEntityType::todoTag, wireNumber(ServerDataType::todoTag), syncEntityNoun(SyncEntityType::todoTag),
       [](ConvergeDevice& d) {
         TodoTagFields f;
         f.id = QStringLiteral("tag-shared");
         f.name = QStringLiteral("采购");
         std::optional<TodoTag> made;
         d.engine->get<TodoTagManager>().addTag(TodoTag(f), true, [&](std::optional<TodoTag> stored, const QString&) { made = stored; });
         ASSERT_TRUE(waitUntil([&] { return made.has_value(); }));
         d.queued(d.sync().addTodoTagSyncTask(*made, SyncOperationType::create));
       },
       [](ConvergeDevice& d, const QString& id, const QString& text) {
         std::optional<TodoTag> tag = tagOfRemote(d, id);
         ASSERT_TRUE(tag);
         tag->name = text;
         auto& tags = d.engine->get<TodoTagManager>();
         ConvergeDevice::written([&](auto done) { tags.updateTag(*tag, true, done); });
         d.queued(d.sync().addTodoTagSyncTask(*tags.getTagById(tag->id), SyncOperationType::update));
       },
       [](ConvergeDevice& d, const QString& id) {
         const std::optional<TodoTag> tag = tagOfRemote(d, id);
         ASSERT_TRUE(tag);
         ConvergeDevice::written([&](auto done) { d.engine->get<TodoTagManager>().deleteTag(tag->id, false, done); });
         d.queued(d.sync().addTodoTagSyncTask(*tag, SyncOperationType::remove));
       },
       [](ConvergeDevice& d, const QString& id) -> std::optional<QString> {
         const std::optional<TodoTag> tag = tagOfRemote(d, id);
         return tag ? std::optional<QString>(tag->name) : std::nullopt;
       },
       same},
      {"calendar", SyncEntityType::category, wireNumber(ServerDataType::category), syncEntityNoun(SyncEntityType::category),
       [](ConvergeDevice& d) {
         auto& accounts = d.engine->get<CalendarAccountManager>();
         const CalendarCategory made(QStringLiteral("cal-shared"), CalendarAccountManager::defaultAccountId, QStringLiteral("学习"));
         ConvergeDevice::written([&](auto done) { ASSERT_TRUE(accounts.addCategory(made.accountId, made, done)); });
         d.queued(d.sync().addCategorySyncTask(*accounts.getCategory(made.id, made.accountId), SyncOperationType::create));
       },
       [](ConvergeDevice& d, const QString& id, const QString& text) {
         std::optional<CalendarCategory> calendar = calendarOfRemote(d, id);
         ASSERT_TRUE(calendar);
         calendar->name = text;
         auto& accounts = d.engine->get<CalendarAccountManager>();
         ConvergeDevice::written([&](auto done) { ASSERT_TRUE(accounts.updateCategory(*calendar, std::nullopt, done)); });
         d.queued(d.sync().addCategorySyncTask(*calendarOfRemote(d, id), SyncOperationType::update));
       },
       [](ConvergeDevice& d, const QString& id) {
         const std::optional<CalendarCategory> calendar = calendarOfRemote(d, id);
         ASSERT_TRUE(calendar);
         // As the calendar list deletes it: the registry queues its delete.
         bool done = false;
         d.engine->get<CalendarAccountManager>().deleteCategory(calendar->id, &d.events(), {}, [&](bool, const QString&) { done = true; });
         ASSERT_TRUE(waitUntil([&] { return done; }));
       },
       [](ConvergeDevice& d, const QString& id) -> std::optional<QString> {
         const std::optional<CalendarCategory> calendar = calendarOfRemote(d, id);
         return calendar ? std::optional<QString>(calendar->name) : std::nullopt;
       },
       same, QStringLiteral("cal-shared")},
      {"note group", SyncEntityType::noteGroup, wireNumber(ServerDataType::noteGroup), syncEntityNoun(SyncEntityType::noteGroup),
       [](ConvergeDevice& d) {
         ASSERT_TRUE(d.syncNow());  // (the server says it takes groups)
         auto& groups = d.engine->get<NoteGroupManager>();
         std::optional<QString> uuid;
         groups.createGroup(QStringLiteral("读书"), 0xFF4CAF50, [&](const QString& made, const QString&) { uuid = made; });
         ASSERT_TRUE(waitUntil([&] { return uuid.has_value(); }));
         d.queued(d.sync().addNoteGroupSyncTask(*groups.group(*uuid)));
       },
       [](ConvergeDevice& d, const QString& id, const QString& text) {
         const std::optional<NoteGroupEntry> group = groupOfRemote(d, id);
         ASSERT_TRUE(group);
         auto& groups = d.engine->get<NoteGroupManager>();
         ConvergeDevice::written([&](auto done) { groups.updateGroup(group->uuid(), text, group->colorValue(), done); });
         d.queued(d.sync().addNoteGroupSyncTask(*groups.entry(group->stableKey())));
       },
       [](ConvergeDevice& d, const QString& id) {
         const std::optional<NoteGroupEntry> group = groupOfRemote(d, id);
         ASSERT_TRUE(group);
         auto& groups = d.engine->get<NoteGroupManager>();
         ConvergeDevice::written([&](auto done) { groups.deleteGroup(group->uuid(), done); });
         d.queued(d.sync().addNoteGroupSyncTask(*groups.entry(group->stableKey())));
       },
       [](ConvergeDevice& d, const QString& id) -> std::optional<QString> {
         const std::optional<NoteGroupEntry> group = groupOfRemote(d, id);
         return group ? std::optional<QString>(group->name()) : std::nullopt;
       },
       same},
  };
}

// An event, a note, a record, a shift plan, a to-do list, a tag, a calendar or a note group deleted on one device while the other,
// offline, edits it (or the other way round): back through the running
// queue, the second device finds the first's write, which is the later one
// in the server's order, and its own change waits in its sync panel. The
// dialog says which device did what; kept there with 保留本机版本, the edit
// brings the item back on both devices, or the delete takes it from both.
TEST(SyncDevicesConverge, ADeleteMetByAnEditElsewhereIsOfferedBackAndKeptEverywhere) {
  for (const DeletedKind& kind : deletedKinds()) {
    for (const bool deletesHere : {false, true}) {  // the second device deletes (else it edits and the first deletes)
      SCOPED_TRACE(std::string(kind.name) + (deletesHere ? ": a delete here, an edit elsewhere" : ": an edit here, a delete elsewhere"));
      SyncServiceEmulator server;
      ConvergeDevice a(server, QStringLiteral("device-a"));
      ConvergeDevice b(server, QStringLiteral("device-b"));
      ASSERT_NO_FATAL_FAILURE(kind.make(a));
      ASSERT_TRUE(a.drained());
      ASSERT_TRUE(b.syncNow());
      const QList<SyncServiceEmulator::Row> made = rowsOfKind(server, kind);
      ASSERT_EQ(made.size(), 1);
      const QString id = QString::number(made[0].id);
      ASSERT_TRUE(kind.held(b, id));
      const QString mine = QStringLiteral("（A 的修改）");
      const QString theirs = QStringLiteral("（B 的修改）");
      a.offline();
      if (deletesHere) {
        ASSERT_NO_FATAL_FAILURE(kind.remove(a, id));
        ASSERT_NO_FATAL_FAILURE(kind.edit(b, id, theirs));
      } else {
        ASSERT_NO_FATAL_FAILURE(kind.edit(a, id, mine));
        ASSERT_NO_FATAL_FAILURE(kind.remove(b, id));
      }
      ASSERT_TRUE(b.drained());
      a.online();
      a.run(a.sync().retryFailedTasks());
      ASSERT_TRUE(a.replacedOnly(1)) << "A's change waits, not sent";
      EXPECT_EQ(kind.held(a, id).has_value(), deletesHere) << "A shows what the server holds";

      SyncButtonWindow on;
      ASSERT_TRUE(on.exposed());
      VersionConflictView* view = openConflictFromThePopup(*a.engine, on.window, on.anchor, [&](const SyncPanelRow& row) {
        return row.entry->entityType == kind.entity;
      });
      ASSERT_TRUE(view);
      const QStringList local = view->localText()->text().split(u'\n');
      const QStringList onServer = view->serverText()->text().split(u'\n');
      const QString intro =
          deletesHere ? QStringLiteral("你在本机删除了这个") + kind.noun +
                            QStringLiteral("，删除尚未上传时其他设备修改了它。请选择保留删除，还是保留其他设备修改后的版本。")
                      : QStringLiteral("这个") + kind.noun +
                            QStringLiteral("已在其他设备删除，本机尚未上传的修改仍保留着。请选择保留本机版本，还是确认删除。");
      if (deletesHere) {
        EXPECT_EQ(local.value(0), QStringLiteral("（已在本机删除）"));
        EXPECT_TRUE(onServer.contains(kind.line(theirs))) << onServer.join(u'|').toStdString();
      } else {
        EXPECT_TRUE(local.contains(kind.line(mine))) << local.join(u'|').toStdString();
        EXPECT_EQ(onServer.value(0), QStringLiteral("服务器上已没有这个") + kind.noun + QStringLiteral("（已在其他设备删除）。"));
      }
      const QList<QLabel*> labels = view->findChildren<QLabel*>();
      EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [&](const QLabel* l) { return l->text() == intro; }));
      if (kind.entity == SyncEntityType::event || kind.entity == SyncEntityType::todoTag || kind.entity == SyncEntityType::category)
        saveScreenshot(view->window(),
                       QStringLiteral("sync/deleted_") +
                           (kind.entity == SyncEntityType::event     ? QString()
                            : kind.entity == SyncEntityType::todoTag ? QStringLiteral("tag_")
                                                                     : QStringLiteral("calendar_")) +
                           (deletesHere ? QStringLiteral("here") : QStringLiteral("elsewhere")),
                       a.engine->get<ThemeProvider>().scheme().surface);
      QPointer<QWidget> dialog(view->window());
      QTest::mouseClick(view->keepLocalButton(), Qt::LeftButton);
      ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
      ASSERT_TRUE(a.drained());
      ASSERT_TRUE(b.syncNow());
      ASSERT_TRUE(a.syncNow());
      const bool keptExists = !deletesHere;
      EXPECT_EQ(rowsOfKind(server, kind).size(), keptExists ? 1 : 0) << "one server row, brought back or deleted";
      for (ConvergeDevice* d : {&a, &b}) {
        SCOPED_TRACE(d->deviceId.toStdString());
        const std::optional<QString> held = kind.held(*d, id);
        EXPECT_EQ(held.has_value(), keptExists);
        if (held) EXPECT_EQ(*held, mine);
        EXPECT_TRUE(d->sync().queueItems().isEmpty());
      }
    }
  }
}

// A's clock runs two days ahead: its stamps lie in the future for two days.
// B's later edits must still reach A. With the service's Date on its answers
// A is told its clock is off; without one A trusts no stamp of its own over
// the server's order of changes.
TEST(SyncDevicesConverge, AClockTwoDaysAheadDoesNotKeepItsEditsAgainstLaterOnes) {
  for (const bool serverSendsDate : {true, false}) {
    SCOPED_TRACE(serverSendsDate ? "with Date" : "without Date");
    SyncServiceEmulator server;
    if (!serverSendsDate) server.clock = nullptr;
    ConvergeDevice a(server, QStringLiteral("device-a"), std::make_shared<ShiftedClock>(std::chrono::hours(48)));
    ConvergeDevice b(server, QStringLiteral("device-b"));
    convergeShareThree(a, b);
    const QString eventId = convergeRemoteId(server, kConvergeEventType);
    const QString todoId = convergeRemoteId(server, kConvergeTodoType);
    // B edits what A made (and stamped two days ahead), later than A did.
    b.editEvent(eventId, QStringLiteral("周会（B）"));
    b.editTodo(todoId, QStringLiteral("买菜（B）"));
    b.editNote(convergeRemoteId(server, kConvergeNoteType), QStringLiteral("读书笔记（B）"));
    ASSERT_TRUE(b.drained());
    ASSERT_TRUE(a.syncNow());
    ASSERT_TRUE(b.syncNow());
    expectConverged(a, b, QStringLiteral("周会（B）"), QStringLiteral("买菜（B）"));
    EXPECT_EQ(convergeServerTitle(server, kConvergeNoteType), QStringLiteral("读书笔记（B）"));

    const std::optional<QString> notice = a.engine->get<net::ServerClock>().farOffNotice();
    if (serverSendsDate) {
      ASSERT_TRUE(notice);
      EXPECT_EQ(*notice, QStringLiteral("本机时间比云端快约 2 天，请校准系统时间"));
    } else {
      EXPECT_FALSE(notice) << "no server told its time";
    }
    EXPECT_FALSE(b.engine->get<net::ServerClock>().farOffNotice()) << "B's clock is right";
  }
}

// Every file of `from` but SQLite's shared-memory index, copied into `to`:
// what a kill -9 leaves on disk at this moment.
void convergeCopyFolder(const QString& from, const QString& to) {
  for (const QString& name : QDir(from).entryList(QDir::Files)) {
    if (name.endsWith(QLatin1String("-shm"))) continue;
    ASSERT_TRUE(QFile::copy(from + u'/' + name, to + u'/' + name)) << name.toStdString();
  }
}

// The app is killed after the server stored a new event and answered, while
// the event's server id is still on its way into events.db (another
// connection holds the file's write lock, so that write waits). Restarted from
// what is on disk, with a server that does not merge rows by client id, the
// event ends as one server row: the pull cursor was not stored ahead of it.
TEST(SyncDevicesConverge, AKillDuringAPushLeavesOneServerRow) {
  SyncServiceEmulator server;
  server.clientIdDedupe = false;
  QTemporaryDir afterCrash;
  {
    auto a = std::make_unique<ConvergeDevice>(server, QStringLiteral("device-a"));
    a->addEvent(QStringLiteral("other"), QStringLiteral("先前的日程"));
    ASSERT_TRUE(a->drained());
    // The next event is stored, then events.db is held by another writer.
    a->addEvent(QStringLiteral("ev"), QStringLiteral("牙医"), false);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2((a->folder + QStringLiteral("/events.db")).toUtf8().constData(), &holder,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(holder, 10000);
    // The lock is taken as the push arrives, before it is answered.
    bool locked = false;
    server.onRequest = [&](const EmuRequest& request) {
      if (locked || request.path != QLatin1String("/1.0/sync/push")) return;
      locked = sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    a->sync().addEventSyncTask(*a->events().getEvent(QStringLiteral("ev")), SyncOperationType::create).then([](QString) {});
    ASSERT_TRUE(waitUntil([&] { return locked && convergeRows(server, kConvergeEventType).size() == 2; }));
    QTest::qWait(500);  // the reply is in; the id's write waits for the lock
    convergeCopyFolder(a->folder, afterCrash.path());
    server.onRequest = nullptr;
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    a.reset();
  }
  ConvergeDevice restarted(server, QStringLiteral("device-a"), nullptr, afterCrash.path());
  restarted.sync().requestWake();
  ASSERT_TRUE(restarted.drained());
  const QList<SyncServiceEmulator::Row> rows = convergeRows(server, kConvergeEventType);
  EXPECT_EQ(rows.size(), 2) << "one row per event: the interrupted create was not sent twice";
  const EventPtr ev = restarted.events().getEvent(QStringLiteral("ev"));
  ASSERT_TRUE(ev);
  EXPECT_FALSE(ev->remoteId.isEmpty());
  int named = 0;
  for (const auto& r : rows) named += r.clientId == QLatin1String("ev") ? 1 : 0;
  EXPECT_EQ(named, 1);
}

// A server that answers every push with -21 (its pull succeeding each time):
// the entry waits 1, 5, 15 s between tries, and each try costs one push and
// one two-request pull, no more.
TEST(SyncDevicesConverge, AServerThatKeepsAskingForAPullIsAskedLessAndLessOften) {
  SyncServiceEmulator server;
  server.faultCode = -21;
  for (int i = 0; i < 20; ++i) server.pushFaults << SyncServiceEmulator::Fault::errorCode;
  auto clock = std::make_shared<ManualClock>(DateTime::local(2026, 5, 1, 10).microsecondsSinceEpoch());
  ConvergeDevice a(server, QStringLiteral("device-a"), clock);
  a.addNote(QStringLiteral("总是要先拉取"));
  const auto pushes = [&] { return server.requestsTo(QStringLiteral("/1.0/sync/push")).size(); };
  const auto pulls = [&] { return server.requestsTo(QStringLiteral("/1.0/sync/batch_pull")).size(); };
  const struct {
    int retryCount;
    int waitSeconds;
  } refusals[] = {{1, 1}, {2, 5}, {3, 15}, {4, 60}};
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.retryCount);
    ASSERT_TRUE(waitUntil([&] {
      const QList<SyncQueueEntryPtr> queue = a.sync().queueItems();
      return pushes() == refusal.retryCount && queue.size() == 1 && queue[0]->retryCount == refusal.retryCount &&
             !queue[0]->isProcessing && !a.runner().pulling() && queue[0]->nextRetryTime;
    }, 20000));
    const SyncQueueEntryPtr entry = a.sync().queueItems().value(0);
    EXPECT_EQ(*entry->nextRetryTime, DateTime::now(*clock).addSeconds(refusal.waitSeconds));
    EXPECT_EQ(pulls(), 2 * refusal.retryCount) << "one two-request pull per refusal";
    QTest::qWait(300);
    EXPECT_EQ(pushes(), refusal.retryCount) << "nothing more before the wait is over";
    clock->advanceMillis(refusal.waitSeconds * 1000);
    a.sync().wake();
  }
}

// A change that arrives while a sign-out runs, over the automation socket or
// from the popup window, is refused with a word to try again: it lands in no
// account's data, so the next account to sign in finds nothing of it and
// uploads nothing. Once the sign-out has ended both roads are served again.
TEST(SyncDevicesConverge, AChangeArrivingWhileASignOutRunsIsRefusedAndReachesNoOtherAccount) {
  SyncServiceEmulator server;
  ConvergeDevice a(server, QStringLiteral("device-a"));
  installSyncQueueFollower(*a.engine);
  installCalendar(*a.engine);
  installSyncLogout(*a.engine);
  a.addEvent(QStringLiteral("ev"), QStringLiteral("周会"));
  ASSERT_TRUE(a.drained());
  // The two roads, each adding an event of that title and answering whether it did.
  const auto viaSocket = [&](const QString& title, std::function<void(bool ok, QString error)> answer) {
    a.engine->get<CalendarServerDispatcher>().dispatch(
        Json("create_event"), Json{{"title", json::toStd(title)}, {"start", "2026-05-06T09:00:00"}, {"end", "2026-05-06T10:00:00"}},
        [answer](Json reply) {
          answer(reply.value("success", false), QString::fromStdString(reply.value("error", std::string())));
        });
  };
  const auto viaPopup = [&](const QString& title, std::function<void(bool ok, QString error)> answer) {
    CalendarEventFields f;
    f.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    f.title = title;
    f.categoryId = kConvergeCalendar;
    f.start = DateTime::local(2026, 5, 6, 9);
    f.end = DateTime::local(2026, 5, 6, 10);
    a.engine->get<MainWindowMessages>().handle(QStringLiteral("createEventFromPopup"), Json{{"event", CalendarEvent(f).toJson()}},
                                               Reply(&a.events(),
                                                     [answer](const CallResult& r) { answer(r.ok(), r.error); }));
  };
  const std::function<void(const QString&, std::function<void(bool, QString)>)> roads[] = {viaSocket, viaPopup};
  std::vector<std::optional<std::pair<bool, QString>>> during(std::size(roads));
  std::optional<bool> signingOut;
  // Once the sign-out's clean-up is under way.
  a.engine->get<SyncLogoutCleanup>().stepFault = [&](const QString&) {
    if (!signingOut) {
      signingOut = a.engine->get<UserManager>().isLoggingOut();
      for (std::size_t i = 0; i < std::size(roads); ++i)
        roads[i](QStringLiteral("退出时的日程"), [&during, i](bool ok, QString error) { during[i] = std::pair(ok, error); });
    }
    return QString();
  };
  bool out = false;
  a.engine->get<UserManager>().logout().then([&](bool) { out = true; });
  ASSERT_TRUE(waitUntil([&] {
    return out && std::all_of(during.cbegin(), during.cend(), [](const auto& d) { return d.has_value(); });
  }, 20000));
  ASSERT_EQ(signingOut, true);
  for (const auto& d : during) {
    EXPECT_FALSE(d->first);
    EXPECT_EQ(d->second, QStringLiteral("正在退出账号，请稍后重试"));
  }
  for (const EventPtr& e : a.events().getAllEvents()) EXPECT_NE(e->title, QStringLiteral("退出时的日程"));

  // Whatever the sign-out left, the next account takes none of it.
  UserManager& session = a.engine->get<UserManager>();
  session.currentUser.reset();
  session.token.reset();
  session.notifyAuthStateChanged();
  signInForSync(*a.engine, 8);
  ASSERT_TRUE(a.syncNow());
  for (const SyncServiceEmulator::Row& r : server.rowsOf(8))
    EXPECT_NE(r.dataType, kConvergeEventType) << r.data.toStdString();
  // Served again once it has ended.
  for (const auto& road : roads) {
    std::optional<bool> served;
    road(QStringLiteral("之后的日程"), [&](bool ok, QString) { served = ok; });
    ASSERT_TRUE(waitUntil([&] { return served.has_value(); }));
    EXPECT_TRUE(*served);
  }
}

// Signing out and in as another account: a birthday saved then goes up for
// the new account as one did for the first, through the app's own wiring of
// the store to the queue.
TEST(SyncDevicesConverge, ABirthdaySavedAfterSigningInAsAnotherAccountGoesUp) {
  SyncServiceEmulator server;
  ConvergeDevice a(server, QStringLiteral("device-a"));
  installCloudSync(*a.engine);
  installSyncQueueFollower(*a.engine);
  installSyncLogout(*a.engine);
  const auto saveBirthday = [&](const QString& id, const QString& title) {
    CalendarEventFields f;
    f.id = id;
    f.title = title;
    f.categoryId = QStringLiteral("default_category_birthday");
    f.allDay = true;
    f.start = DateTime::local(2026, 8, 9);
    f.end = DateTime::local(2026, 8, 10);
    ConvergeDevice::written([&](auto done) { a.events().addEvent(std::make_shared<CalendarEvent>(CalendarEvent(f)), done); });
  };
  const auto serverTitles = [&](qint64 user) {
    QStringList out;
    for (const auto& r : server.rowsOf(user))
      if (r.dataType == kConvergeEventType && !r.isDelete)
        out << json::getString(json::parse(r.data).value_or(Json::object()), "title");
    return out;
  };

  for (const auto& [user, id, title] : {std::tuple{7, "b7", "妈妈生日"}, std::tuple{8, "b8", "爸爸生日"}}) {
    SCOPED_TRACE(user);
    if (user != 7) {
      bool out = false;
      a.engine->get<SyncLogoutCleanup>().handleLogoutCleanup(false).then([&](const QString& e) {
        EXPECT_TRUE(e.isEmpty()) << e.toStdString();
        out = true;
      });
      ASSERT_TRUE(waitUntil([&] { return out; }, 20000));
      UserManager& session = a.engine->get<UserManager>();
      session.currentUser.reset();
      session.token.reset();
      session.notifyAuthStateChanged();
      signInForSync(*a.engine, user);
    }
    ASSERT_TRUE(a.syncNow());
    saveBirthday(QString::fromLatin1(id), QString::fromUtf8(title));
    // Queued for the new account, not kept local. The store's follower starts the queue at
    // once, so on a loaded machine its push may have begun (or ended) before this line, and
    // the event may read as synced a moment before its entry leaves the queue: the two are
    // read until they agree, either still queued or gone up.
    SyncStatus status = SyncStatus::localOnly;
    QStringList queued;
    const auto agree = [&] {
      status = a.events().getEvent(QString::fromLatin1(id))->syncStatus;
      queued.clear();
      for (const SyncQueueEntryPtr& e : a.sync().queueItems())
        if (e->entityType == SyncEntityType::event) queued << e->entityId;
      if (status == SyncStatus::synced) return queued.isEmpty();
      return (status == SyncStatus::pending || status == SyncStatus::syncing) && queued == QStringList{QString::fromLatin1(id)};
    };
    EXPECT_TRUE(waitUntil(agree, 5000)) << int(status) << " " << queued.join(QLatin1Char(',')).toStdString();
    ASSERT_TRUE(a.syncNow());
    EXPECT_EQ(serverTitles(user), QStringList{QString::fromUtf8(title)});
    EXPECT_FALSE(a.engine->get<CalendarAccountManager>().getCategory(QStringLiteral("default_category_birthday"))->remoteId.isEmpty())
        << "the calendar is bound for this account";
  }
}

}  // namespace
