#include "sync/engine/cloud_write_conflicts.h"

#include "accounts/calendar_account_manager.h"
#include "arrange/arrange_manager.h"
#include "calendar/event/event_manager.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "sync/engine/event_write_conflicts.h"
#include "sync/engine/sync_entry_waits.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/error_codes.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>
#include <type_traits>

namespace {

using WriteDone = std::function<void(const QString& error)>;

// What the replaced-change flow needs of one kind, for the entry class
// `Entry` whose snapshot is an `Item`: the version's stamp, the lines the
// dialog shows of it, the copy the store holds now, the kept version written
// over that copy, and its queueing as an update.
template <class Entry>
struct ReplacedKind;

template <>
struct ReplacedKind<EventSyncEntry> {
  using Item = CalendarEvent;
  static std::optional<DateTime> stamp(const Item& e) { return e.updatedAt; }
  static QStringList describe(const Item& e) { return EventWriteConflicts::describe(e); }
  static std::optional<Item> held(Engine& engine, const QString& id) {
    const EventPtr e = engine.get<EventManager>().getEvent(id);
    return e ? std::optional<Item>(*e) : std::nullopt;
  }
  static Item kept(Item mine, const Item& held, const DateTime& stamp) {
    mine.remoteId = held.remoteId;
    mine.syncStatus = SyncStatus::pending;
    mine.updatedAt = stamp;
    return mine;
  }
  static void write(Engine& engine, const Item& item, WriteDone done) {
    engine.get<EventManager>().updateEvent(std::make_shared<Item>(item),
                                           EventManager::UpdateOptions{.syncToServer = false, .touchTimestamps = false},
                                           std::move(done));
  }
  static QCoro::Task<QString> queue(SyncQueueManager& sync, const Item& stored, SyncOperationType op) {
    return sync.addEventSyncTask(stored, op);
  }
  // A deleted item meets an edit elsewhere: written again, or deleted again.
  static constexpr bool deletes = true;
  // A copy pulled back after the delete here may carry another device's id.
  static std::optional<Item> heldByRemote(Engine& engine, const QString& remoteId) {
    const EventPtr e = remoteId.isEmpty() ? nullptr : engine.get<EventManager>().getEventByRemoteId(remoteId);
    return e ? std::optional<Item>(*e) : std::nullopt;
  }
  static void add(Engine& engine, const Item& item, WriteDone done) {
    engine.get<EventManager>().addEvent(std::make_shared<Item>(item),
                                        EventManager::AddOptions{.syncToServer = false, .touchTimestamps = false},
                                        std::move(done));
  }
  static void remove(Engine& engine, const QString& id, WriteDone done) {
    engine.get<EventManager>().deleteEvent(id, EventManager::DeleteOptions{.syncToServer = false}, std::move(done));
  }
  static Item revived(Item mine, const QString& remoteId, const DateTime& stamp) {
    mine.remoteId = remoteId;
    mine.syncStatus = SyncStatus::pending;
    mine.updatedAt = stamp;
    return mine;
  }
  // It lies in its calendar.
  static std::pair<SyncEntityType, QString> containerOf(const Item& e) { return {SyncEntityType::category, e.categoryId}; }
};

template <>
struct ReplacedKind<TodoSyncEntry> {
  using Item = TodoItem;
  static std::optional<DateTime> stamp(const Item& t) { return t.updatedAt; }
  static QStringList describe(const Item& t) { return EventWriteConflicts::describe(t); }
  static std::optional<Item> held(Engine& engine, const QString& id) {
    const TodoPtr t = engine.get<TodoManager>().getTodoById(id);
    return t ? std::optional<Item>(*t) : std::nullopt;
  }
  static Item kept(Item mine, const Item& held, const DateTime& stamp) {
    mine.remoteId = held.remoteId;
    mine.needsCloudSync = true;
    mine.updatedAt = stamp;
    return mine;
  }
  static void write(Engine& engine, const Item& item, WriteDone done) {
    engine.get<TodoManager>().updateTodo(item, TodoManager::UpdateOptions{.syncToServer = false, .touchTimestamps = false},
                                         std::move(done));
  }
  static QCoro::Task<QString> queue(SyncQueueManager& sync, const Item& stored, SyncOperationType op) {
    return sync.addTodoSyncTask(stored, op);
  }
  static constexpr bool deletes = true;
  static std::optional<Item> heldByRemote(Engine& engine, const QString& remoteId) {
    const TodoPtr t = remoteId.isEmpty() ? nullptr : engine.get<TodoManager>().getTodoByRemoteId(remoteId);
    return t ? std::optional<Item>(*t) : std::nullopt;
  }
  static void add(Engine& engine, const Item& item, WriteDone done) {
    engine.get<TodoManager>().addTodo(item, TodoManager::AddOptions{.syncToServer = false, .touchTimestamps = false},
                                      std::move(done));
  }
  static void remove(Engine& engine, const QString& id, WriteDone done) {
    engine.get<TodoManager>().deleteTodo(id, TodoManager::DeleteOptions{.syncToServer = false}, std::move(done));
  }
  static Item revived(Item mine, const QString& remoteId, const DateTime& stamp) {
    mine.remoteId = remoteId;
    mine.needsCloudSync = true;
    mine.updatedAt = stamp;
    return mine;
  }
  // It lies in its list.
  static std::pair<SyncEntityType, QString> containerOf(const Item& t) {
    return {SyncEntityType::todoList, t.listId.isEmpty() ? QStringLiteral("inbox") : t.listId};
  }
};

template <>
struct ReplacedKind<NoteSyncEntry> {
  using Item = NoteItem;
  static std::optional<DateTime> stamp(const Item& n) { return n.updatedAt; }
  // The title, the text (its start, for a long note), then the tag when there is one.
  static QStringList describe(const Item& n) {
    constexpr qsizetype shown = 300;
    QStringList lines{n.title.isEmpty() ? QStringLiteral("（无标题）") : n.title};
    if (const QString text = n.getPlainText(); !text.isEmpty())
      lines << (text.size() > shown ? text.left(shown) + QStringLiteral("…") : text);
    if (const QString tag = n.tag.trimmed(); !tag.isEmpty()) lines << QStringLiteral("标签：") + tag;
    return lines;
  }
  static std::optional<Item> held(Engine& engine, const QString& id) {
    bool numeric = false;
    const qint64 number = id.toLongLong(&numeric);
    const NotePtr n = numeric ? engine.get<NoteManager>().getNoteById(number) : nullptr;
    return n ? std::optional<Item>(*n) : std::nullopt;
  }
  static Item kept(Item mine, const Item& held, const DateTime& stamp) {
    mine.id = held.id;
    mine.remoteId = held.remoteId;
    mine.updatedAt = stamp;  // (the store marks it unsent)
    return mine;
  }
  static void write(Engine& engine, const Item& item, WriteDone done) {
    engine.get<NoteManager>().update(item, NoteManager::UpdateOptions{.touchTimestamp = false},
                                     [done = std::move(done)](const std::optional<NoteItem>&, const QString& error) {
                                       done(error);
                                     });
  }
  static QCoro::Task<QString> queue(SyncQueueManager& sync, const Item& stored, SyncOperationType op) {
    return sync.addNoteSyncTask(stored, op);
  }
  static constexpr bool deletes = true;
  static std::optional<Item> heldByRemote(Engine& engine, const QString& remoteId) {
    const NotePtr n = remoteId.isEmpty() ? nullptr : engine.get<NoteManager>().getNoteByRemoteId(remoteId);
    return n ? std::optional<Item>(*n) : std::nullopt;
  }
  static void add(Engine& engine, const Item& item, WriteDone done) {
    engine.get<NoteManager>().create(item, [done = std::move(done)](const std::optional<NoteItem>&, const QString& error) {
      done(error);
    });
  }
  static void remove(Engine& engine, const QString& id, WriteDone done) {
    engine.get<NoteManager>().deleteNote(id.toLongLong(), false, std::move(done));
  }
  static Item revived(Item mine, const QString& remoteId, const DateTime& stamp) {
    mine.id = 0;
    mine.remoteId = remoteId;
    mine.syncStatus = 0;
    mine.updatedAt = stamp;
    return mine;
  }
};

template <>
struct ReplacedKind<RecordSyncEntry> {
  using Item = RecordItem;
  static std::optional<DateTime> stamp(const Item& r) { return DateTime::fromMillis(r.updatedAt); }
  // The tracker, the value with its unit, the moment, then the description.
  static QStringList describe(const Item& r) {
    QStringList lines{r.name};
    lines << (r.unit.isEmpty() ? r.value : r.value + u' ' + r.unit);
    if (r.hasDate())
      lines << QStringLiteral("%1-%2-%3 %4:%5")
                   .arg(r.year, 4, 10, QLatin1Char('0'))
                   .arg(r.month, 2, 10, QLatin1Char('0'))
                   .arg(r.day, 2, 10, QLatin1Char('0'))
                   .arg(r.hour, 2, 10, QLatin1Char('0'))
                   .arg(r.minute, 2, 10, QLatin1Char('0'));
    if (const QString desc = r.desc.trimmed(); !desc.isEmpty()) lines << QStringLiteral("备注：") + desc;
    return lines;
  }
  // A record deleted here stays stored, marked, until its delete goes up: it
  // is held no more.
  static std::optional<Item> held(Engine& engine, const QString& id) {
    bool numeric = false;
    const qint64 number = id.toLongLong(&numeric);
    const RecordPtr r = numeric ? engine.get<RecordManager>().getRecord(number) : nullptr;
    return r && !r->isDeleted ? std::optional<Item>(*r) : std::nullopt;
  }
  static Item kept(Item mine, const Item& held, const DateTime& stamp) {
    mine.id = held.id;
    mine.remoteId = held.remoteId;
    mine.updatedAt = stamp.millisecondsSinceEpoch();  // (the store stamps its write and marks it unsent)
    return mine;
  }
  static void write(Engine& engine, const Item& item, WriteDone done) {
    engine.get<RecordManager>().update(item, [done = std::move(done)](const std::optional<RecordItem>&,
                                                                       const QString& error) { done(error); });
  }
  static QCoro::Task<QString> queue(SyncQueueManager& sync, const Item& stored, SyncOperationType op) {
    return sync.addRecordSyncTask(stored, op);
  }
  static constexpr bool deletes = true;
  static std::optional<Item> heldByRemote(Engine& engine, const QString& remoteId) {
    const RecordPtr r = remoteId.isEmpty() ? nullptr : engine.get<RecordManager>().getRecordByRemoteId(remoteId);
    return r && !r->isDeleted ? std::optional<Item>(*r) : std::nullopt;
  }
  static void add(Engine& engine, const Item& item, WriteDone done) {
    engine.get<RecordManager>().create(item, [done = std::move(done)](const std::optional<RecordItem>&,
                                                                       const QString& error) { done(error); });
  }
  static void remove(Engine& engine, const QString& id, WriteDone done) {
    engine.get<RecordManager>().remove(id.toLongLong(), std::move(done));
  }
  static Item revived(Item mine, const QString& remoteId, const DateTime& stamp) {
    mine.id = 0;
    mine.remoteId = remoteId;
    mine.isDeleted = false;
    mine.serverRevision = 0;
    mine.updatedAt = stamp.millisecondsSinceEpoch();  // (the store stamps its write and marks it unsent)
    return mine;
  }
};

template <>
struct ReplacedKind<CourseSyncEntry> {
  using Item = CourseSyncEntity;
  static std::optional<DateTime> stamp(const Item& e) { return DateTime::fromMillis(courseSync(e).updatedAtMs); }
  // A term: its name and dates; a course: its name, teacher, place and
  // notes; an adjustment: the lesson's day, where it goes and why.
  static QStringList describe(const Item& entity) {
    QStringList lines;
    const auto add = [&lines](const QString& label, const QString& text) {
      if (!text.trimmed().isEmpty()) lines << label + text.trimmed();
    };
    const auto day = [](const QDate& d) { return d.toString(u"yyyy-MM-dd"); };
    if (const auto* t = std::get_if<TimetableEntity>(&entity)) {
      lines << t->name << day(t->termStart) + QStringLiteral(" – ") + day(t->termEnd);
    } else if (const auto* c = std::get_if<CourseEntity>(&entity)) {
      lines << c->name;
      add(QStringLiteral("教师："), c->teacher);
      add(QStringLiteral("地点："), c->defaultLocation);
      add(QStringLiteral("备注："), c->notes);
    } else if (const auto* x = std::get_if<CourseExceptionEntity>(&entity)) {
      lines << day(x->originalDate);
      if (x->targetDate) lines << QStringLiteral("调至 ") + day(*x->targetDate);
      add(QStringLiteral("地点："), x->targetLocation);
      add(QStringLiteral("原因："), x->reason);
    }
    return lines;
  }
  static std::optional<Item> held(Engine& engine, const QString& uuid) {
    return engine.get<CourseManager>().entityByUuid(uuid);
  }
  static Item kept(Item mine, const Item& held, const DateTime& stamp) {
    CourseSyncFields& sync = courseSync(mine);
    sync.remoteId = courseSync(held).remoteId;
    sync.isSynced = false;
    sync.updatedAtMs = stamp.millisecondsSinceEpoch();  // (the store stamps its write)
    return mine;
  }
  static void write(Engine& engine, const Item& item, WriteDone done) {
    auto& courses = engine.get<CourseManager>();
    const auto answer = [done = std::move(done)](const auto&, const QString& error) { done(error); };
    if (const auto* t = std::get_if<TimetableEntity>(&item))
      courses.saveTimetable(*t, CourseManager::SaveTimetableOptions{.syncToServer = false}, answer);
    else if (const auto* c = std::get_if<CourseEntity>(&item))
      courses.saveCourse(*c, answer);
    else if (const auto* x = std::get_if<CourseExceptionEntity>(&item))
      courses.saveException(*x, answer);
  }
  static QCoro::Task<QString> queue(SyncQueueManager& sync, const Item& stored, SyncOperationType op) {
    return sync.addCourseSyncTask(stored, op);
  }
  static constexpr bool deletes = false;
};

template <>
struct ReplacedKind<ArrangeSyncEntry> {
  using Item = ArrangeItem;
  // A plan carries no stamp of its edit: the pull tells its own change come
  // back by what it says.
  static std::optional<DateTime> stamp(const Item&) { return std::nullopt; }
  // The name, the dates, each shift with its hours, then each day set by hand.
  static QStringList describe(const Item& p) {
    const auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
    const auto day = [&two](int y, int m, int d) {
      return QString(QStringLiteral("%1-").arg(y, 4, 10, QLatin1Char('0')) + two(m) + u'-' + two(d));
    };
    QStringList lines{p.name};
    if (p.startYear > 0)
      lines << day(p.startYear, p.startMonth, p.startDay) + QStringLiteral(" – ") + day(p.endYear, p.endMonth, p.endDay);
    for (const WorkItem& w : p.workList)
      lines << (w.startHour < 0 ? w.name
                                : QString(w.name + u' ' + two(w.startHour) + u':' + two(w.startMin) + u'-' +
                                          two(w.endHour) + u':' + two(w.endMin)));
    for (auto it = p.dateWorkMap.cbegin(); it != p.dateWorkMap.cend(); ++it) {
      const auto work = std::find_if(p.workList.cbegin(), p.workList.cend(), [&it](const WorkItem& w) { return w.id == it.value(); });
      lines << it.key() + u' ' + (work != p.workList.cend() ? work->name : QString::number(it.value()));
    }
    return lines;
  }
  static std::optional<Item> held(Engine& engine, const QString& id) {
    return engine.get<ArrangeManager>().getById(id.toLongLong());
  }
  static Item kept(Item mine, const Item& held, const DateTime&) {
    mine.id = held.id;
    mine.syncId = held.syncId;
    mine.isSync = false;  // (the store marks it unsent)
    mine.isDelete = false;
    return mine;
  }
  static void write(Engine& engine, const Item& item, WriteDone done) {
    engine.get<ArrangeManager>().update(item, std::move(done));
  }
  static QCoro::Task<QString> queue(SyncQueueManager& sync, const Item& stored, SyncOperationType op) {
    return sync.addArrangeSyncTask(stored, op);
  }
  static constexpr bool deletes = true;
  static std::optional<Item> heldByRemote(Engine& engine, const QString& remoteId) {
    if (remoteId.isEmpty()) return std::nullopt;
    for (const ArrangeItem& p : engine.get<ArrangeManager>().getAll())
      if (p.remoteId() == remoteId) return p;
    return std::nullopt;
  }
  static void add(Engine& engine, const Item& item, WriteDone done) {
    engine.get<ArrangeManager>().create(item, [done = std::move(done)](const ArrangeItem&, const QString& error) { done(error); });
  }
  static void remove(Engine& engine, const QString& id, WriteDone done) {
    engine.get<ArrangeManager>().remove(id.toLongLong(), std::move(done));
  }
  static Item revived(Item mine, const QString& remoteId, const DateTime&) {
    mine.id = 0;
    mine.syncId = remoteId.toLongLong();
    mine.isSync = false;
    mine.isDelete = false;
    return mine;
  }
};

// A colour as the dialog shows it.
QString replacedColourText(quint32 argb) {
  return QStringLiteral("#") + QString::number(argb & 0xFFFFFFu, 16).rightJustified(6, u'0').toUpper();
}

template <>
struct ReplacedKind<TodoListSyncEntry> {
  using Item = TodoListItem;
  static std::optional<DateTime> stamp(const Item& l) { return l.updatedAt; }
  static QStringList describe(const Item& l) { return {l.name, replacedColourText(l.color)}; }
  static std::optional<Item> held(Engine& engine, const QString& id) {
    return findTodoListById(engine.get<TodoAccountManager>(), id);
  }
  static Item kept(Item mine, const Item& held, const DateTime& stamp) {
    mine.id = held.id;
    mine.remoteId = held.remoteId;
    mine.syncStatus = SyncStatus::pending;
    mine.updatedAt = stamp;
    return mine;
  }
  static void write(Engine& engine, const Item& item, WriteDone done) {
    engine.get<TodoAccountManager>().updateList(item, false, std::move(done));
  }
  static QCoro::Task<QString> queue(SyncQueueManager& sync, const Item& stored, SyncOperationType op) {
    return sync.addTodoListSyncTask(stored, op);
  }
  static constexpr bool deletes = true;
  static std::optional<Item> heldByRemote(Engine& engine, const QString& remoteId) {
    if (remoteId.isEmpty()) return std::nullopt;
    for (const TodoListItem& l : engine.get<TodoAccountManager>().getAllLists())
      if (l.remoteId == remoteId) return l;
    return std::nullopt;
  }
  static void add(Engine& engine, const Item& item, WriteDone done) {
    engine.get<TodoAccountManager>().addList(item, false, std::move(done));
  }
  static void remove(Engine& engine, const QString& id, WriteDone done) {
    auto& lists = engine.get<TodoAccountManager>();
    const std::optional<TodoListItem> list = findTodoListById(lists, id);
    if (!list) return done({});
    lists.deleteList(list->accountId, list->id, false, [done = std::move(done)](bool, const QString& error) { done(error); });
  }
  static Item revived(Item mine, const QString& remoteId, const DateTime& stamp) {
    mine.remoteId = remoteId;
    mine.syncStatus = SyncStatus::pending;
    mine.updatedAt = stamp;
    return mine;
  }
  // Its to-dos: each as it stood in the list waits offered with the list's delete.
  static constexpr SyncEntityType insideType = SyncEntityType::todo;
  static bool holds(const SyncQueueEntry& inner, const QString& listId) {
    const auto* todo = syncEntryAs<TodoSyncEntry>(inner);
    return todo && todo->snapshot && todo->snapshot->listId == listId;
  }
};

template <>
struct ReplacedKind<CategorySyncEntry> {
  using Item = CalendarCategory;
  static std::optional<DateTime> stamp(const Item& c) { return c.updatedAt; }
  // The name, the colour, and whether it is shown.
  static QStringList describe(const Item& c) {
    return {c.name, replacedColourText(c.color), c.isEnabled ? QStringLiteral("显示") : QStringLiteral("隐藏")};
  }
  static std::optional<Item> held(Engine& engine, const QString& id) {
    const std::shared_ptr<const CalendarCategory> c = engine.get<CalendarAccountManager>().getCategory(id);
    return c ? std::optional<Item>(*c) : std::nullopt;
  }
  static Item kept(Item mine, const Item& held, const DateTime& stamp) {
    mine.remoteId = held.remoteId;
    mine.syncStatus = SyncStatus::pending;
    mine.updatedAt = stamp;
    return mine;
  }
  static void write(Engine& engine, const Item& item, WriteDone done) {
    if (!engine.get<CalendarAccountManager>().updateCategory(item, std::nullopt, done)) done({});
  }
  static QCoro::Task<QString> queue(SyncQueueManager& sync, const Item stored, SyncOperationType op) {
    // A delete is queued by the store's own (with the server ids of its events).
    if (op == SyncOperationType::remove) co_return QString();
    QCoro::Task<QString> queueing = sync.addCategorySyncTask(stored, op);
    co_return co_await queueing;
  }
  static constexpr bool deletes = true;
  static std::optional<Item> heldByRemote(Engine& engine, const QString& remoteId) {
    if (remoteId.isEmpty()) return std::nullopt;
    for (const CalendarCategory& c : engine.get<CalendarAccountManager>().getAllCategories())
      if (c.remoteId == remoteId && CalendarAccountManager::isOvCloudCategory(&c)) return c;
    return std::nullopt;
  }
  static void add(Engine& engine, const Item& item, WriteDone done) {
    if (!engine.get<CalendarAccountManager>().addCategory(item.accountId, item, done))
      done(QStringLiteral("分类所属账号不存在"));
  }
  // Deleted again as the calendar list deletes it: with its events, the delete queued.
  static void remove(Engine& engine, const QString& id, WriteDone done) {
    engine.get<CalendarAccountManager>().deleteCategory(id, engine.find<EventManager>(), {},
                                                        [done = std::move(done)](bool, const QString& error) { done(error); });
  }
  static Item revived(Item mine, const QString& remoteId, const DateTime& stamp) {
    mine.remoteId = remoteId;
    mine.syncStatus = SyncStatus::pending;
    mine.updatedAt = stamp;
    return mine;
  }
  // Its events: a change of one waits offered with the calendar's delete.
  static constexpr SyncEntityType insideType = SyncEntityType::event;
  static bool holds(const SyncQueueEntry& inner, const QString& calendarId) {
    return inner.categoryId.value_or(inner.snapshotCategoryId().value_or(QString())) == calendarId;
  }
};

template <>
struct ReplacedKind<NoteGroupSyncEntry> {
  using Item = NoteGroupEntry;
  // Its copies carry no stamp: the server's order decides.
  static std::optional<DateTime> stamp(const Item&) { return std::nullopt; }
  static QStringList describe(const Item& g) { return {g.name(), replacedColourText(g.colorValue())}; }
  static std::optional<Item> held(Engine& engine, const QString& key) {
    std::optional<Item> g = engine.get<NoteGroupManager>().entry(key);
    return g && !g->isDeleted ? g : std::nullopt;
  }
  // The copy held now, with the fields this device's change set.
  static Item kept(const Item& mine, Item held, const DateTime&) {
    for (const QString& field : mine.dirtyFields) {
      if (field == QLatin1String("_delete")) continue;
      const std::string name = field.toStdString();
      if (const auto it = mine.data.find(name); it != mine.data.end()) held.data[name] = *it;
      else held.data.erase(name);
      held.addDirty(field);
    }
    return held;
  }
  static void write(Engine& engine, const Item& item, WriteDone done) {
    engine.get<NoteGroupManager>().keepVersion(item, std::move(done));
  }
  static QCoro::Task<QString> queue(SyncQueueManager& sync, const Item& stored, SyncOperationType) {
    return sync.addNoteGroupSyncTask(stored);
  }
  static constexpr bool deletes = true;
  static std::optional<Item> heldByRemote(Engine& engine, const QString& remoteId) {
    if (remoteId.isEmpty()) return std::nullopt;
    for (const NoteGroupEntry& g : engine.get<NoteGroupManager>().groups())
      if (g.remoteId == remoteId && !g.isDeleted) return g;
    return std::nullopt;
  }
  // Back where the delete left its entry, the kept fields unsent.
  static void add(Engine& engine, const Item& item, WriteDone done) {
    engine.get<NoteGroupManager>().keepVersion(item, std::move(done));
  }
  // Deleted again; the delete is queued here, as the store's entry holds it.
  static void remove(Engine& engine, const QString& key, WriteDone done) {
    auto& groups = engine.get<NoteGroupManager>();
    const std::optional<Item> held = groups.entry(key);
    if (!held) return done({});
    groups.deleteGroup(held->uuid(), [&engine, key, done = std::move(done)](const QString& error) {
      const std::optional<Item> deleted = error.isEmpty() ? engine.get<NoteGroupManager>().entry(key) : std::nullopt;
      if (!deleted || !deleted->isDirty()) return done(error);
      engine.get<SyncQueueManager>().addNoteGroupSyncTask(*deleted).then([done](const QString& e) { done(e); });
    });
  }
  static Item revived(Item mine, const QString& remoteId, const DateTime&) {
    mine.remoteId = remoteId;
    mine.isDeleted = false;
    mine.dirtyFields.removeAll(QStringLiteral("_delete"));
    for (const char* field : {"name", "color", "parent_uuid", "sort_order"}) mine.addDirty(QString::fromLatin1(field));
    return mine;
  }
};

template <>
struct ReplacedKind<TodoTagSyncEntry> {
  using Item = TodoTag;
  static std::optional<DateTime> stamp(const Item& t) { return t.updatedAt; }
  static QStringList describe(const Item& t) { return {t.name, replacedColourText(t.color)}; }
  static std::optional<Item> held(Engine& engine, const QString& id) { return engine.get<TodoTagManager>().getTagById(id); }
  static Item kept(Item mine, const Item& held, const DateTime& stamp) {
    mine.id = held.id;
    mine.cloudId = held.cloudId;
    mine.remoteId = held.remoteId;
    mine.lastUsedAt = TodoTag::latestUsage(mine.lastUsedAt, held.lastUsedAt);
    mine.syncStatus = SyncStatus::pending;
    mine.updatedAt = stamp;
    return mine;
  }
  static void write(Engine& engine, const Item& item, WriteDone done) {
    engine.get<TodoTagManager>().updateTag(item, false, std::move(done));
  }
  static QCoro::Task<QString> queue(SyncQueueManager& sync, const Item& stored, SyncOperationType op) {
    return sync.addTodoTagSyncTask(stored, op);
  }
  static constexpr bool deletes = true;
  static std::optional<Item> heldByRemote(Engine& engine, const QString& remoteId) {
    if (remoteId.isEmpty()) return std::nullopt;
    for (const TodoTag& t : engine.get<TodoTagManager>().getAllTags())
      if (t.remoteId == remoteId) return t;
    return std::nullopt;
  }
  static void add(Engine& engine, const Item& item, WriteDone done) {
    engine.get<TodoTagManager>().addTag(item, false, [done = std::move(done)](const std::optional<TodoTag>&, const QString& error) {
      done(error);
    });
  }
  static void remove(Engine& engine, const QString& id, WriteDone done) {
    engine.get<TodoTagManager>().deleteTag(id, false, std::move(done));
  }
  static Item revived(Item mine, const QString& remoteId, const DateTime& stamp) {
    mine.remoteId = remoteId;
    mine.syncStatus = SyncStatus::pending;
    mine.updatedAt = stamp;
    return mine;
  }
};

template <>
struct ReplacedKind<RecordCategorySyncEntry> {
  using Item = RecordCategory;
  static std::optional<DateTime> stamp(const Item& c) { return DateTime::fromMillis(c.updatedAt); }
  // The tracker, then each of its settings.
  static QStringList describe(const Item& c) {
    const auto yes = [](bool on) { return on ? QStringLiteral("是") : QStringLiteral("否"); };
    return {c.name,
            QStringLiteral("标签：") + c.tag,
            QStringLiteral("星标：") + yes(c.isStar),
            QStringLiteral("锁定：") + yes(c.isLock),
            QStringLiteral("图标：") + QString::number(c.iconCodePoint, 16).toUpper(),
            QStringLiteral("颜色：") + replacedColourText(quint32(c.colorValue)),
            QStringLiteral("打卡：") + yes(c.isCheckIn)};
  }
  // A tracker's settings are queued by its name; they are held while it is.
  static std::optional<Item> held(Engine& engine, const QString& name) {
    auto& records = engine.get<RecordManager>();
    for (const RecordCategory& c : records.getAllCategoryMetas())
      if (c.name == name) return c;
    return std::nullopt;
  }
  static Item kept(Item mine, const Item& held, const DateTime& stamp) {
    mine.id = held.id;
    mine.remoteId = held.remoteId;
    mine.updatedAt = stamp.millisecondsSinceEpoch();  // (the store stamps its write and marks it unsent)
    return mine;
  }
  static void write(Engine& engine, const Item& item, WriteDone done) {
    engine.get<RecordManager>().setCategorySettings(item, std::move(done));
  }
  static QCoro::Task<QString> queue(SyncQueueManager& sync, const Item stored, SyncOperationType op) {
    // A delete is queued by `remove` (with the server ids of its records).
    if (op == SyncOperationType::remove) co_return QString();
    QCoro::Task<QString> queueing = sync.addRecordCategorySyncTask(stored, op);
    co_return co_await queueing;
  }
  static constexpr bool deletes = true;
  static std::optional<Item> heldByRemote(Engine& engine, const QString& remoteId) {
    if (remoteId.isEmpty()) return std::nullopt;
    for (const RecordCategory& c : engine.get<RecordManager>().getAllCategoryMetas())
      if (c.remoteId == remoteId) return c;
    return std::nullopt;
  }
  // Back as the server row it was (the kept version goes up over it).
  static void add(Engine& engine, const Item& item, WriteDone done) {
    Json row = item.toServerJson();
    row["remote_id"] = json::toStd(item.remoteId);
    engine.get<RecordManager>().mergePulledRecordCategory(row, true, false, std::move(done));
  }
  // Deleted again as its page deletes it: with its records, the delete queued with theirs.
  static void remove(Engine& engine, const QString& name, WriteDone done) {
    auto& records = engine.get<RecordManager>();
    const RecordCategory gone = records.getCategoryMeta(name);
    records.removeCategoryByName(name, [&engine, gone, done = std::move(done)](QMap<qint64, QString> removed, const QString& error) {
      if (!error.isEmpty()) return done(error);
      QStringList ids;
      for (const QString& id : std::as_const(removed))
        if (!id.isEmpty()) ids << id;
      engine.get<SyncQueueManager>().addRecordCategorySyncTask(gone, SyncOperationType::remove, ids).then(
          [done](const QString& e) { done(e); });
    });
  }
  static Item revived(Item mine, const QString& remoteId, const DateTime& stamp) {
    mine.remoteId = remoteId;
    mine.updatedAt = stamp.millisecondsSinceEpoch();
    return mine;
  }
};

// Calls `f` with a null `Entry*` of the kind `type` when a change of that kind
// can be replaced; false for the other kinds.
template <class F>
bool withReplacedKind(SyncEntityType type, F&& f) {
  switch (type) {
    case SyncEntityType::event: f(static_cast<EventSyncEntry*>(nullptr)); return true;
    case SyncEntityType::todo: f(static_cast<TodoSyncEntry*>(nullptr)); return true;
    case SyncEntityType::note: f(static_cast<NoteSyncEntry*>(nullptr)); return true;
    case SyncEntityType::course: f(static_cast<CourseSyncEntry*>(nullptr)); return true;
    case SyncEntityType::record: f(static_cast<RecordSyncEntry*>(nullptr)); return true;
    case SyncEntityType::todoList: f(static_cast<TodoListSyncEntry*>(nullptr)); return true;
    case SyncEntityType::todoTag: f(static_cast<TodoTagSyncEntry*>(nullptr)); return true;
    case SyncEntityType::category: f(static_cast<CategorySyncEntry*>(nullptr)); return true;
    case SyncEntityType::noteGroup: f(static_cast<NoteGroupSyncEntry*>(nullptr)); return true;
    case SyncEntityType::arrange: f(static_cast<ArrangeSyncEntry*>(nullptr)); return true;
    case SyncEntityType::recordCategory: f(static_cast<RecordCategorySyncEntry*>(nullptr)); return true;
    default: return false;
  }
}

// An item's local id as the queue names it.
inline QString itemIdText(const QString& id) { return id; }
inline QString itemIdText(qint64 id) { return QString::number(id); }
// An item's local id as the queue names it (a note group by its key).
template <class Item>
QString itemIdOf(const Item& item) {
  if constexpr (std::is_same_v<Item, NoteGroupEntry>) return item.stableKey();
  else return itemIdText(item.id);
}

// The entry's version when it is of a kind that can be replaced.
template <class Entry>
const typename ReplacedKind<Entry>::Item* replacedVersion(const SyncQueueEntry& entry) {
  const auto* of = syncEntryAs<Entry>(entry);
  return of && of->snapshot ? &*of->snapshot : nullptr;
}

// `onto` with the days `from` leaves out of its series that `onto` still
// shows, or none when there are none: a day taken out of a series on one
// device (changed or deleted alone, its own entry now) stays out whichever
// version of the series is kept, and never shows twice.
template <class Item>
std::optional<Item> withLeftOutDaysOf(Item onto, const Item& from) {
  if constexpr (std::is_base_of_v<CalendarItem, Item>) {
    QList<DateTime> days = onto.exDates.value_or(QList<DateTime>{});
    bool added = false;
    for (const DateTime& day : from.exDates.value_or(QList<DateTime>{}))
      if (std::none_of(days.cbegin(), days.cend(), [&day](const DateTime& d) { return d.isSameDate(day); })) {
        days << day;
        added = true;
      }
    if (!added) return std::nullopt;
    onto.exDates = days;
    return onto;
  } else {
    return std::nullopt;
  }
}

// The changes queued of the items inside the container `containerId` of the
// kind `type` (a calendar's events): those offered, or those still to go.
// None for a kind that holds no items.
QList<SyncQueueEntryPtr> changesInside(const SyncQueueManager& sync, SyncEntityType type, const QString& containerId,
                                       bool offered) {
  QList<SyncQueueEntryPtr> out;
  if (containerId.isEmpty()) return out;
  withReplacedKind(type, [&]<class Entry>(Entry*) {
    using Kind = ReplacedKind<Entry>;
    if constexpr (requires { Kind::insideType; }) {
      for (const SyncQueueEntryPtr& e : sync.queueItems())
        if (e->entityType == Kind::insideType && e->operationType != SyncOperationType::remove && !e->isProcessing &&
            CloudWriteConflicts::isReplaced(*e) == offered && Kind::holds(*e, containerId))
          out << e;
    }
  });
  return out;
}

// The offered change of the container that `item` lies in, when a delete
// from elsewhere took the container from this device; else none.
template <class Kind>
SyncQueueEntryPtr offeredGoneContainer(Engine& engine, const SyncQueueManager& sync, const typename Kind::Item& item) {
  if constexpr (requires { Kind::containerOf(item); }) {
    const auto [type, id] = Kind::containerOf(item);
    for (const SyncQueueEntryPtr& e : sync.queueItems()) {
      if (e->entityType != type || e->entityId != id || e->operationType == SyncOperationType::remove ||
          !CloudWriteConflicts::isReplaced(*e))
        continue;
      bool gone = false;
      withReplacedKind(type, [&]<class Entry>(Entry*) { gone = !ReplacedKind<Entry>::held(engine, id); });
      if (gone) return e;
    }
  }
  return nullptr;
}

// `item` leaving out the days that its own exceptions held here take (a
// series whose days were changed alone, on this device or another), or none
// when there are none to add.
template <class Item>
std::optional<Item> withOwnDaysLeftOut(Engine& engine, const Item& item) {
  if constexpr (std::is_same_v<Item, CalendarEvent>) return engine.get<EventManager>().withOwnExceptionDaysLeftOut(item);
  else return std::nullopt;
}

template <class Entry>
class ReplacedChange final : public VersionConflict {
  using Kind = ReplacedKind<Entry>;
  using Item = typename Kind::Item;

 public:
  ReplacedChange(Engine& engine, SyncQueueEntryPtr entry) : _engine(engine), _entry(std::move(entry)) {}

  QString intro() const override {
    const QString noun = syncEntityNoun(_entry->entityType);
    if (const std::optional<QString> container = goneContainerNoun())
      return QStringLiteral("这个") + noun + QStringLiteral("所在的") + *container +
             QStringLiteral("已在其他设备删除，本机尚未上传的修改仍保留着。请选择保留本机版本（") + *container +
             QStringLiteral("随之恢复），还是确认删除。");
    if (deletedHere())
      return QStringLiteral("你在本机删除了这个") + noun +
             QStringLiteral("，删除尚未上传时其他设备修改了它。请选择保留删除，还是保留其他设备修改后的版本。");
    if (!current())
      return QStringLiteral("这个") + noun +
             QStringLiteral("已在其他设备删除，本机尚未上传的修改仍保留着。请选择保留本机版本，还是确认删除。");
    return QStringLiteral("这个") + noun +
           QStringLiteral("在其他设备上有较新的修改，已替换本机尚未上传的修改。请选择保留哪一个版本，另一个将被替换。");
  }
  QString localPreview() const override {
    const Item* mine = replacedVersion<Entry>(*_entry);
    return mine ? localText(*mine) : QString();
  }

  QCoro::Task<Reading> read() override {
    SyncQueueManager* sync = _engine.find<SyncQueueManager>();
    const Item* mine = replacedVersion<Entry>(*_entry);
    if (!sync || !sync->isQueued(*_entry) || !CloudWriteConflicts::isReplaced(*_entry) || !mine) co_return Reading{};
    Sides sides;
    sides.local = localText(*mine);
    if (const std::optional<QString> container = goneContainerNoun())
      sides.server = QStringLiteral("服务器上已没有它所在的") + *container + QStringLiteral("（已在其他设备删除）。");
    else if (const std::optional<Item> held = current())
      sides.server = Kind::describe(*held).join(u'\n');
    else
      sides.server = QStringLiteral("服务器上已没有这个") + syncEntityNoun(_entry->entityType) +
                     QStringLiteral("（已在其他设备删除）。");
    co_return Reading{.sides = std::move(sides)};
  }

  QCoro::Task<QString> keepLocal() override {
    QPointer<SyncQueueManager> sync(_engine.find<SyncQueueManager>());
    const Item* mine = replacedVersion<Entry>(*_entry);
    if (!sync || !sync->isQueued(*_entry) || !mine) co_return QString();
    if (const SyncQueueEntryPtr container = offeredGoneContainer<Kind>(_engine, *sync, *mine)) {
      // Kept inside a container deleted elsewhere: the container comes back
      // with every change kept inside it, this one among them.
      const std::shared_ptr<VersionConflict> outer = _engine.get<CloudWriteConflicts>().conflictOf(container);
      QCoro::Task<QString> keeping = outer->keepLocal();  // (`outer` lives while it runs)
      if (const QString error = co_await keeping; !error.isEmpty() || !sync || !sync->isQueued(*_entry)) co_return error;
    }
    logLine(QStringLiteral("[Queue] 云端较新版本替换的修改：保留本地版本 ") + _entry->entityId);
    const std::optional<Item> held = current();
    Engine& engine = _engine;
    if constexpr (Kind::deletes) {
      if (deletedHere()) {
        // Deleted again, over the other device's edit: the delete goes up.
        if (!held) {
          sync->dropQueueItem(_entry);
          co_return QString();
        }
        const QString id = itemIdOf(*held);
        net::Await<QString> removing([&engine, id](std::function<void(QString)> answer) {
          Kind::remove(engine, id, [answer](const QString& error) { answer(error); });
        });
        if (const QString error = co_await removing; !error.isEmpty()) co_return error;
        if (!sync) co_return QString();
        sync->dropQueueItem(_entry);
        QCoro::Task<QString> queueing = Kind::queue(*sync, *held, SyncOperationType::remove);
        co_return co_await queueing;
      }
      if (!held) {
        // Deleted elsewhere, the edit kept: the item comes back here, and its
        // server row with it (the edit goes up over the tombstone, so that
        // two devices that both keep theirs bring back one item).
        const QString row = _entry->remoteId.value_or(_entry->snapshotRemoteId().value_or(QString()));
        const Item revived = Kind::revived(*mine, row, keptStamp());
        const Item again = withOwnDaysLeftOut(engine, revived).value_or(revived);
        net::Await<QString> adding([&engine, again](std::function<void(QString)> answer) {
          Kind::add(engine, again, [answer](const QString& error) { answer(error); });
        });
        if (const QString error = co_await adding; !error.isEmpty()) co_return error;
        if (!sync) co_return QString();
        sync->dropQueueItem(_entry);
        // (A note or a record comes back under a new local id.)
        const std::optional<Item> stored = row.isEmpty() ? current() : Kind::heldByRemote(_engine, row);
        if (!stored) co_return gone();
        QCoro::Task<QString> queueing = Kind::queue(*sync, *stored, SyncOperationType::update);
        if (const QString error = co_await queueing; !error.isEmpty()) co_return error;
        // A container comes back with the changes kept inside it.
        QCoro::Task<QString> inside = settleInside(true);
        co_return co_await inside;
      }
    }
    if (!held) co_return gone();
    // Written here as a new edit of this device and queued as such: it
    // replaces the entry and goes up as the latest write.
    const Item version = withLeftOutDaysOf(*mine, *held).value_or(*mine);
    const Item keptVersion = Kind::kept(version, *held, keptStamp());
    const Item kept = withOwnDaysLeftOut(engine, keptVersion).value_or(keptVersion);
    net::Await<QString> writing([&engine, kept](std::function<void(QString)> answer) {
      Kind::write(engine, kept, [answer](const QString& error) { answer(error); });
    });
    const QString error = co_await writing;
    if (!error.isEmpty()) co_return error;
    if (!sync) co_return QString();
    sync->dropQueueItem(_entry);
    const std::optional<Item> stored = current();
    if (!stored) co_return gone();
    QCoro::Task<QString> queueing = Kind::queue(*sync, *stored, SyncOperationType::update);
    co_return co_await queueing;
  }

  QCoro::Task<QString> keepServer() override {
    // The store holds the server's copy already (or, deleted there, none):
    // only the replaced change goes, but for the days it left out of a
    // series, which go up with the server's copy.
    QPointer<SyncQueueManager> sync(_engine.find<SyncQueueManager>());
    if (!sync || !sync->isQueued(*_entry)) co_return QString();
    logLine(QStringLiteral("[Queue] 云端较新版本替换的修改：采用服务器版本 ") + _entry->entityId);
    const Item* mine = replacedVersion<Entry>(*_entry);
    const std::optional<Item> held = deletedHere() ? std::nullopt : current();
    std::optional<Item> withDays = mine && held ? withLeftOutDaysOf(*held, *mine) : std::nullopt;
    if (held)
      if (std::optional<Item> own = withOwnDaysLeftOut(_engine, withDays.value_or(*held))) withDays = std::move(own);
    sync->dropQueueItem(_entry);
    if (!held && !deletedHere()) {
      // The delete of a container stands: so it does for what it held.
      QCoro::Task<QString> inside = settleInside(false);
      co_return co_await inside;
    }
    if (!withDays) co_return QString();
    const Item kept = Kind::kept(*withDays, *held, keptStamp());
    Engine& engine = _engine;
    net::Await<QString> writing([&engine, kept](std::function<void(QString)> answer) {
      Kind::write(engine, kept, [answer](const QString& error) { answer(error); });
    });
    if (const QString error = co_await writing; !error.isEmpty()) co_return error;
    if (!sync) co_return QString();
    const std::optional<Item> stored = current();
    if (!stored) co_return QString();
    QCoro::Task<QString> queueing = Kind::queue(*sync, *stored, SyncOperationType::update);
    co_return co_await queueing;
  }

 private:
  [[nodiscard]] bool deletedHere() const { return _entry->operationType == SyncOperationType::remove; }
  // The noun of the container this change lies in when a delete from
  // elsewhere took the container from this device.
  [[nodiscard]] std::optional<QString> goneContainerNoun() const {
    SyncQueueManager* sync = _engine.find<SyncQueueManager>();
    const Item* mine = replacedVersion<Entry>(*_entry);
    const SyncQueueEntryPtr container = sync && mine ? offeredGoneContainer<Kind>(_engine, *sync, *mine) : nullptr;
    return container ? std::optional<QString>(syncEntityNoun(container->entityType)) : std::nullopt;
  }
  // The changes offered inside this container, kept (or let go) as it is.
  QCoro::Task<QString> settleInside(bool keep) {
    QPointer<SyncQueueManager> sync(_engine.find<SyncQueueManager>());
    while (sync) {
      const QList<SyncQueueEntryPtr> inside = changesInside(*sync, _entry->entityType, _entry->entityId, true);
      if (inside.isEmpty()) break;
      const SyncQueueEntryPtr next = inside.first();
      const std::shared_ptr<VersionConflict> conflict = _engine.get<CloudWriteConflicts>().conflictOf(next);
      if (!conflict) break;
      QCoro::Task<QString> settling = keep ? conflict->keepLocal() : conflict->keepServer();
      if (const QString error = co_await settling; !error.isEmpty()) co_return error;
      if (sync && sync->isQueued(*next) && CloudWriteConflicts::isReplaced(*next)) break;  // (it stays offered)
    }
    co_return QString();
  }
  // The copy the store holds now: of a delete, the one pulled back by its
  // server id; else the item the entry names.
  [[nodiscard]] std::optional<Item> current() const {
    if constexpr (Kind::deletes) {
      if (deletedHere())
        return Kind::heldByRemote(_engine, _entry->remoteId.value_or(_entry->snapshotRemoteId().value_or(QString())));
    }
    return Kind::held(_engine, _entry->entityId);
  }
  // This device's side: its version, or its delete of the version it held.
  [[nodiscard]] QString localText(const Item& mine) const {
    const QString lines = Kind::describe(mine).join(u'\n');
    return deletedHere() ? QStringLiteral("（已在本机删除）\n") + lines : lines;
  }
  // The kept version's stamp: this device's now. No stamp decides which copy
  // wins (the server's order does); it marks this write as a new one, never
  // the same as another device's choice.
  [[nodiscard]] DateTime keptStamp() const { return DateTime::now(_engine.clock()); }
  [[nodiscard]] QString gone() const {
    return QStringLiteral("这个") + syncEntityNoun(_entry->entityType) + QStringLiteral("已在其他设备删除，无法保留本机版本");
  }

  Engine& _engine;
  SyncQueueEntryPtr _entry;
};

// What the panel's row says of a change a copy from the cloud replaced.
QString replacedText(const SyncQueueEntry& entry) {
  const QString noun = syncEntityNoun(entry.entityType);
  if (entry.operationType == SyncOperationType::remove)
    return QStringLiteral("其他设备修改了本机已删除的这个") + noun + QStringLiteral("，可选择保留删除或保留修改");
  return QStringLiteral("其他设备的较新修改已替换本机尚未上传的修改，可选择保留哪一个版本");
}

}  // namespace

bool CloudWriteConflicts::isReplaced(const SyncQueueEntry& entry) { return entry.errorCode == errCodeReplacedByServer; }

SyncQueueEntry* CloudWriteConflicts::contestable(SyncQueueManager& sync, SyncEntityType type, const QString& entityId) {
  SyncQueueEntry* found = nullptr;
  withReplacedKind(type, [&]<class Entry>(Entry*) {
    for (SyncQueueEntry* e : sync.entriesOf(type, entityId)) {
      // A change of a row the cloud holds: an update, or a full re-queue's
      // create that names the row.
      const bool named = !e->remoteId.value_or(e->snapshotRemoteId().value_or(QString())).isEmpty();
      const bool ofARow = e->operationType == SyncOperationType::update ||
                          (e->operationType == SyncOperationType::create && named) ||
                          (e->operationType == SyncOperationType::remove && named && ReplacedKind<Entry>::deletes);
      if (ofARow && replacedVersion<Entry>(*e) && !e->isProcessing && !isReplaced(*e)) {
        found = e;
        return;
      }
    }
  });
  return found;
}

CloudWriteConflicts::Unsent CloudWriteConflicts::weigh(SyncQueueManager& sync, SyncEntityType type,
                                                       const QString& entityId,
                                                       const std::optional<DateTime>& pulledStamp) {
  if (entityId.isEmpty()) return Unsent::none;
  if (SyncQueueEntry* unsent = contestable(sync, type, entityId)) {
    std::optional<DateTime> mine;
    withReplacedKind(type, [&]<class Entry>(Entry*) { mine = ReplacedKind<Entry>::stamp(*replacedVersion<Entry>(*unsent)); });
    // A copy stamped as the change is the change itself (its push's answer
    // was lost): it replaces nothing. Any other copy was written on the
    // server after this device last heard from it (the server refuses a push
    // from a device that has not pulled its newest rows), so it is the later
    // write whatever the two devices' clocks say: it goes over the change
    // here, and the change waits for the user.
    const bool same = mine && pulledStamp && mine->millisecondsSinceEpoch() == pulledStamp->millisecondsSinceEpoch();
    if (same) return Unsent::waits;
    markReplaced(sync, *unsent);
    return Unsent::replaced;
  }
  const QList<SyncQueueEntry*> queued = sync.entriesOf(type, entityId);
  if (queued.isEmpty()) return Unsent::none;
  return std::any_of(queued.cbegin(), queued.cend(), [](const SyncQueueEntry* e) { return !isReplaced(*e); })
             ? Unsent::waits
             : Unsent::replaced;
}

bool CloudWriteConflicts::deletedOver(SyncQueueManager& sync, SyncEntityType type, const QString& entityId) {
  if (entityId.isEmpty()) return false;
  SyncQueueEntry* unsent = contestable(sync, type, entityId);
  if (!unsent || unsent->operationType == SyncOperationType::remove) {
    // Changes a copy replaced before wait for the user already: the delete
    // goes over them too.
    const QList<SyncQueueEntry*> queued = sync.entriesOf(type, entityId);
    const bool waits = !unsent && !queued.isEmpty() &&
                       std::all_of(queued.cbegin(), queued.cend(), [](const SyncQueueEntry* e) { return isReplaced(*e); });
    if (waits) markInsideReplaced(sync, type, entityId);
    return waits;
  }
  logLine(QStringLiteral("[Pull] 其他设备已删除，本机未上传的修改保留待选: ") + syncEntityTypeLogName(type) + u' ' + entityId);
  markReplaced(sync, *unsent, QStringLiteral("其他设备已删除这个") + syncEntityNoun(type) +
                                  QStringLiteral("，本机尚未上传的修改已保留，可选择保留修改或确认删除"));
  markInsideReplaced(sync, type, entityId);
  return true;
}

bool CloudWriteConflicts::hasUnsentInside(const SyncQueueManager& sync, SyncEntityType type, const QString& containerId) {
  return !changesInside(sync, type, containerId, false).isEmpty();
}

void CloudWriteConflicts::markInsideReplaced(SyncQueueManager& sync, SyncEntityType type, const QString& containerId) {
  for (const SyncQueueEntryPtr& e : changesInside(sync, type, containerId, false)) {
    logLine(QStringLiteral("[Pull] 其他设备已删除所在的") + syncEntityNoun(type) + QStringLiteral("，本机未上传的修改保留待选: ") +
            syncEntityTypeLogName(e->entityType) + u' ' + e->entityId);
    markReplaced(sync, *e, QStringLiteral("其他设备已删除这个") + syncEntityNoun(e->entityType) + QStringLiteral("所在的") +
                               syncEntityNoun(type) + QStringLiteral("，本机尚未上传的修改已保留，可选择保留修改或确认删除"));
  }
}

void CloudWriteConflicts::markReplaced(SyncQueueManager& sync, SyncQueueEntry& entry, const QString& why) {
  logLine(QStringLiteral("[Pull] 云端版本较新，本机未上传的修改保留待选: ") + syncEntityTypeLogName(entry.entityType) +
          u' ' + entry.entityId);
  entry.clearRetryState();
  entry.errorCode = errCodeReplacedByServer;
  entry.errorMessage = why.isEmpty() ? replacedText(entry) : why;
  sync.markQueueChanged();
  sync.persistDirtyQueueThen();
  sync.notifyChanged();
}

std::optional<CalendarEvent> CloudWriteConflicts::withOfferedLeftOutDays(SyncQueueManager& sync, const QString& eventId,
                                                                         const CalendarEvent& copy) {
  CalendarEvent out = copy;
  bool added = false;
  for (const SyncQueueEntry* e : sync.entriesOf(SyncEntityType::event, eventId))
    if (const CalendarEvent* offered = isReplaced(*e) ? replacedVersion<EventSyncEntry>(*e) : nullptr)
      if (std::optional<CalendarEvent> with = withLeftOutDaysOf(out, *offered)) {
        out = std::move(*with);
        added = true;
      }
  return added ? std::optional<CalendarEvent>(std::move(out)) : std::nullopt;
}

std::shared_ptr<VersionConflict> CloudWriteConflicts::conflictOf(SyncQueueEntryPtr entry) {
  std::shared_ptr<VersionConflict> out;
  withReplacedKind(entry->entityType,
                   [&]<class Entry>(Entry*) { out = std::make_shared<ReplacedChange<Entry>>(_engine, entry); });
  return out;
}
