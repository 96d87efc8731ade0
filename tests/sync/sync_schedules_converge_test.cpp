// Three devices of one account, each with its own folder, device id and
// clock, do things offline to the same items and come back in some order;
// the schedules are drawn from a seed, so any one of them replays. Whatever
// they did (edit one field or another of an event, a to-do, a note, a
// record, a shift plan, a to-do list or tag, or delete it; edit a tracker's
// settings, a calendar or a note group; edit or delete a repeating event, or edit one of its
// days; make their first notes and records), every
// device ends with the same content, and no edit disappears without the
// device that made it offering it back in its sync panel. The devices come
// back through the running queue (its push first, the server asking for a
// pull, the queue's own follow-up pull), then sync as the user does; the
// offered changes are then settled as the conflict dialog settles them, and
// all of them agree again.
//
// ORUVELIA_SYNC_SCHEDULES sets how many schedules run (four of each kind by default),
// ORUVELIA_SYNC_SEED the first seed, ORUVELIA_SYNC_KIND (a kind's name) gives
// every schedule that kind instead of the seed's own; a failure names its seed.
// A second test draws schedules of one repeating event only: each device
// edits the series, edits or deletes one of its days, or deletes the series.

#include "sync/sync_converge_devices.h"

#include "arrange/arrange_manager.h"
#include "calendar/event/series_changes.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "sync/sync_wire.h"

#include <gtest/gtest.h>

#include <QDate>

#include <array>
#include <iostream>
#include <random>

namespace {

enum class Kind { event, todo, note, record, series, firstItems, shiftPlan, todoList, trackerSettings, todoTag, calendar, noteGroup, seriesDays };
enum class Move { none, editTitle, editOther, remove, editDay, removeDay, create, editInside, addInside };

const char* kindName(Kind k) {
  switch (k) {
    case Kind::event: return "event";
    case Kind::todo: return "todo";
    case Kind::note: return "note";
    case Kind::record: return "record";
    case Kind::shiftPlan: return "shift plan";
    case Kind::todoList: return "to-do list";
    case Kind::trackerSettings: return "tracker settings";
    case Kind::todoTag: return "to-do tag";
    case Kind::calendar: return "calendar";
    case Kind::noteGroup: return "note group";
    case Kind::series: return "series";
    case Kind::seriesDays: return "series and its days";
    case Kind::firstItems: return "first notes and records";
  }
  return "?";
}
const char* opName(Move o) {
  switch (o) {
    case Move::none: return "nothing";
    case Move::editTitle: return "edit title";
    case Move::editOther: return "edit another field";
    case Move::remove: return "delete";
    case Move::editDay: return "edit one day";
    case Move::removeDay: return "delete one day";
    case Move::create: return "create";
    case Move::editInside: return "edit an item inside";
    case Move::addInside: return "add an item inside";
  }
  return "?";
}

[[nodiscard]] bool ofASeries(Kind k) { return k == Kind::series || k == Kind::seriesDays; }

// One schedule: the kind, what each device does offline, the order they come
// back in, each one's clock, and what each keeps when offered both versions.
struct Schedule {
  quint32 seed = 0;
  Kind kind = Kind::event;
  std::array<Move, 3> ops{};
  std::array<int, 3> order{0, 1, 2};
  std::array<std::chrono::milliseconds, 3> clocks{};
  std::array<bool, 3> keepLocal{};

  [[nodiscard]] std::string describe() const {
    std::string out = "seed " + std::to_string(seed) + ": " + kindName(kind);
    for (int d = 0; d < 3; ++d)
      out += std::string("; ") + char('A' + d) + " " + opName(ops[d]) + " (clock " +
             std::to_string(clocks[d].count() / 1000) + " s, keeps " + (keepLocal[d] ? "its own" : "the server's") + ")";
    out += "; back in the order ";
    for (int d : order) out += char('A' + d);
    return out;
  }
};

// The kinds in the order the seeds take them.
// (Series and their days have a test of their own.)
constexpr Kind kScheduleKinds[] = {Kind::event,  Kind::todo,      Kind::note,    Kind::series,
                                   Kind::firstItems, Kind::record, Kind::shiftPlan, Kind::todoList,
                                   Kind::trackerSettings, Kind::todoTag, Kind::calendar, Kind::noteGroup};

// The schedule of a seed, of the seed's own kind unless one is given (the
// kind takes nothing from the seed's random numbers).
Schedule drawSchedule(quint32 seed, std::optional<Kind> kind = std::nullopt) {
  std::mt19937 random(seed);
  Schedule s;
  s.seed = seed;
  s.kind = kind.value_or(kScheduleKinds[seed % std::size(kScheduleKinds)]);
  const auto pick = [&random](std::initializer_list<Move> from) {
    return *(from.begin() + std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random));
  };
  for (Move& op : s.ops) {
    switch (s.kind) {
      case Kind::todoList:
      case Kind::noteGroup: op = pick({Move::none, Move::editTitle, Move::editOther, Move::remove, Move::editInside}); break;
      case Kind::event:
      case Kind::todo:
      case Kind::note:
      case Kind::record:
      case Kind::shiftPlan:
      case Kind::todoTag: op = pick({Move::none, Move::editTitle, Move::editOther, Move::remove}); break;
      case Kind::trackerSettings: op = pick({Move::none, Move::editTitle, Move::editOther, Move::remove, Move::editInside}); break;
      case Kind::calendar:
        op = pick({Move::none, Move::editTitle, Move::editOther, Move::remove, Move::editInside, Move::addInside});
        break;
      case Kind::series:
        op = pick({Move::none, Move::editTitle, Move::editOther, Move::remove, Move::editDay, Move::removeDay});
        break;
      // Every device changes the series as a whole or one of its days.
      case Kind::seriesDays: op = pick({Move::editTitle, Move::remove, Move::editDay, Move::removeDay}); break;
      case Kind::firstItems: op = pick({Move::none, Move::create}); break;
    }
  }
  // Two devices at least act, so that something meets.
  if (std::count(s.ops.cbegin(), s.ops.cend(), Move::none) > 1) s.ops[seed % 3] = s.kind == Kind::firstItems ? Move::create : Move::editTitle;
  if (std::count(s.ops.cbegin(), s.ops.cend(), Move::none) > 1)
    s.ops[(seed + 1) % 3] = s.kind == Kind::firstItems ? Move::create : Move::editOther;
  std::shuffle(s.order.begin(), s.order.end(), random);
  using namespace std::chrono_literals;
  constexpr std::chrono::milliseconds clocks[] = {0ms, 3h, -10min, 30s};
  for (auto& c : s.clocks) c = clocks[std::uniform_int_distribution<int>(0, 3)(random)];
  for (bool& k : s.keepLocal) k = std::uniform_int_distribution<int>(0, 1)(random) == 1;
  return s;
}

// The value a device writes into the field its operation names.
QString valueOf(int device, Move op) {
  return QStringLiteral("%1 的%2").arg(QChar(u'A' + device)).arg(op == Move::editTitle    ? QStringLiteral("标题")
                                                                 : op == Move::editDay    ? QStringLiteral("当天")
                                                                 : op == Move::editInside ? QStringLiteral("里面的一项")
                                                                 : op == Move::addInside  ? QStringLiteral("新的一项")
                                                                                          : QStringLiteral("内容"));
}

// The series' second day, which a device edits or deletes alone.
DateTime seriesDay() { return DateTime::local(2026, 5, 11, 9); }
// An entry of the series' day that a device edited alone (not the series' own occurrence).
bool editedAlone(const QString& title) { return title.endsWith(valueOf(0, Move::editDay).mid(1)); }

// The item of a kind as a device shows it: one line per field, "(none)" when
// it is gone; for the first items, the titles of every note and record.
struct Shown {
  QString title;
  QString other;
  bool exists = false;
  QStringList items;  // first notes and records; what a container holds
  QStringList day;    // what the series' second day shows
  bool operator==(const Shown&) const = default;
  // An item of the container shows `title`: in it, or where its delete left
  // it (a note a level up) when the container's delete took nothing with it.
  [[nodiscard]] bool holds(const QString& title) const {
    return (exists && items.contains(title)) || items.contains(QStringLiteral("elsewhere: ") + title);
  }
  friend void PrintTo(const Shown& s, std::ostream* os) { *os << s.text(); }
  [[nodiscard]] std::string text() const {
    return (exists ? QString(title + u'|' + other).toStdString() : std::string("(none)")) + " " +
           items.join(u',').toStdString() + " [" + day.join(u',').toStdString() + "]";
  }
};

struct ScheduleWorld {
  const Schedule& schedule;
  SyncServiceEmulator server;
  std::vector<std::unique_ptr<ConvergeDevice>> devices;
  QString remoteId;  // the shared item's server id

  explicit ScheduleWorld(const Schedule& s) : schedule(s) {
    for (int d = 0; d < 3; ++d)
      devices.push_back(std::make_unique<ConvergeDevice>(server, QStringLiteral("device-%1").arg(QChar(u'a' + d)),
                                                         std::make_shared<ShiftedClock>(s.clocks[d])));
  }
  ConvergeDevice& at(int d) { return *devices[std::size_t(d)]; }

  // The shared item, made on A and pulled by the others.
  void share() {
    ConvergeDevice& a = at(0);
    switch (schedule.kind) {
      case Kind::event: a.addEvent(QStringLiteral("ev"), QStringLiteral("周会")); break;
      case Kind::todo: a.addTodo(QStringLiteral("td"), QStringLiteral("买菜")); break;
      case Kind::note: a.addNote(QStringLiteral("读书笔记")); break;
      case Kind::record: a.addRecord(); break;
      case Kind::series:
      case Kind::seriesDays: addSeries(a); break;
      case Kind::shiftPlan: addPlan(a); break;
      case Kind::todoList: addList(a); break;
      case Kind::trackerSettings: addTracker(a); break;
      case Kind::todoTag: addTag(a); break;
      case Kind::calendar: addCalendar(a); break;
      case Kind::noteGroup: addGroup(a); break;
      case Kind::firstItems: return;
    }
    ASSERT_TRUE(a.drained());
    remoteId = convergeRemoteId(server, serverType());
    ASSERT_FALSE(remoteId.isEmpty());
    for (int d = 1; d < 3; ++d) ASSERT_TRUE(at(d).syncNow());
    for (int d = 0; d < 3; ++d) ASSERT_TRUE(shown(d).exists) << "device " << d;
  }
  [[nodiscard]] int serverType() const {
    switch (schedule.kind) {
      case Kind::todo: return kConvergeTodoType;
      case Kind::note: return kConvergeNoteType;
      case Kind::record: return kConvergeRecordType;
      case Kind::shiftPlan: return wireNumber(ServerDataType::arrange);
      case Kind::todoList: return wireNumber(ServerDataType::todoList);
      case Kind::trackerSettings: return wireNumber(ServerDataType::recordCategory);
      case Kind::todoTag: return wireNumber(ServerDataType::todoTag);
      case Kind::calendar: return wireNumber(ServerDataType::category);
      case Kind::noteGroup: return wireNumber(ServerDataType::noteGroup);
      default: return kConvergeEventType;
    }
  }
  static void addPlan(ConvergeDevice& a) {
    ArrangeItem plan;
    plan.name = QStringLiteral("三班倒");
    plan.workList = {WorkItem(1, QStringLiteral("早班"), 0xFF4CAF50, 8, 0, 16, 0),
                     WorkItem(2, QStringLiteral("晚班"), 0xFF2196F3, 16, 0, 23, 0)};
    plan.startYear = 2026, plan.startMonth = 5, plan.startDay = 1;
    plan.endYear = 2026, plan.endMonth = 12, plan.endDay = 31;
    std::optional<ArrangeItem> made;
    a.engine->get<ArrangeManager>().create(plan, [&](ArrangeItem created, const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      made = created;
    }, false);
    ASSERT_TRUE(waitUntil([&] { return made.has_value(); }));
    a.queued(a.sync().addArrangeSyncTask(*made, SyncOperationType::create));
  }
  static void addList(ConvergeDevice& a) {
    TodoListItemFields f;
    f.accountId = QStringLiteral("default_todo_account");
    f.id = QStringLiteral("list-shared");
    f.name = QStringLiteral("家务");
    ConvergeDevice::written([&](auto done) { a.engine->get<TodoAccountManager>().addList(TodoListItem(f), false, done); });
    a.queued(a.sync().addTodoListSyncTask(TodoListItem(f), SyncOperationType::create));
    TodoItemFields t;
    t.id = QStringLiteral("list-todo");
    t.title = QStringLiteral("扫地");
    t.listId = f.id;
    ConvergeDevice::written([&](auto done) { a.todos().addTodo(TodoItem(std::move(t)), TodoManager::AddOptions{.syncToServer = false}, done); });
    a.queued(a.sync().addTodoSyncTask(*a.todos().getTodoById(QStringLiteral("list-todo")), SyncOperationType::create));
  }
  // The titles of the to-dos the list holds.
  static QStringList todosIn(ConvergeDevice& d, const QString& listId) {
    QStringList out;
    for (const TodoPtr& t : d.todos().getAllTodos())
      if (t->listId == listId) out << t->title;
    out.sort();
    return out;
  }
  static void addTag(ConvergeDevice& a) {
    TodoTagFields f;
    f.id = QStringLiteral("tag-shared");
    f.name = QStringLiteral("采购");
    std::optional<TodoTag> made;
    a.engine->get<TodoTagManager>().addTag(TodoTag(f), true, [&](std::optional<TodoTag> stored, const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      made = stored;
    });
    ASSERT_TRUE(waitUntil([&] { return made.has_value(); }));
    a.queued(a.sync().addTodoTagSyncTask(*made, SyncOperationType::create));
  }
  static std::optional<TodoTag> tagOf(ConvergeDevice& d, const QString& remoteId) {
    for (const TodoTag& t : d.engine->get<TodoTagManager>().getAllTags())
      if (t.remoteId == remoteId) return t;
    return std::nullopt;
  }
  static void addCalendar(ConvergeDevice& a) {
    auto& accounts = a.engine->get<CalendarAccountManager>();
    const CalendarCategory made(QStringLiteral("cal-shared"), CalendarAccountManager::defaultAccountId, QStringLiteral("学习"));
    ConvergeDevice::written([&](auto done) { ASSERT_TRUE(accounts.addCategory(made.accountId, made, done)); });
    a.queued(a.sync().addCategorySyncTask(*accounts.getCategory(made.id, made.accountId), SyncOperationType::create));
    addEventIn(a, made.id, QStringLiteral("cal-event"), QStringLiteral("讲座"));
  }
  // An event of the calendar `calendarId`, stored and queued as the editor does.
  static void addEventIn(ConvergeDevice& d, const QString& calendarId, const QString& id, const QString& title) {
    CalendarEventFields f;
    f.id = id;
    f.title = title;
    f.categoryId = calendarId;
    f.start = DateTime::local(2026, 5, 6, 14);
    f.end = DateTime::local(2026, 5, 6, 15);
    ConvergeDevice::written([&](auto done) {
      d.events().addEvent(std::make_shared<CalendarEvent>(CalendarEvent(f)), EventManager::AddOptions{.syncToServer = false}, done);
    });
    d.queued(d.sync().addEventSyncTask(*d.events().getEvent(id), SyncOperationType::create));
  }
  // The titles of the events the calendar holds.
  static QStringList eventsIn(ConvergeDevice& d, const QString& calendarId) {
    QStringList out;
    for (const EventPtr& e : d.events().getEventsByCategoryId(calendarId)) out << e->title;
    out.sort();
    return out;
  }
  static std::optional<CalendarCategory> calendarOf(ConvergeDevice& d, const QString& remoteId) {
    for (const CalendarCategory& c : d.engine->get<CalendarAccountManager>().getAllCategories())
      if (c.remoteId == remoteId) return c;
    return std::nullopt;
  }
  // A note group, made once the server has said it takes them.
  static void addGroup(ConvergeDevice& a) {
    ASSERT_TRUE(a.syncNow());
    auto& groups = a.engine->get<NoteGroupManager>();
    std::optional<QString> uuid;
    groups.createGroup(QStringLiteral("读书"), 0xFF4CAF50, [&](const QString& made, const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      uuid = made;
    });
    ASSERT_TRUE(waitUntil([&] { return uuid.has_value(); }));
    a.queued(a.sync().addNoteGroupSyncTask(*groups.group(*uuid)));
    // A note in it.
    NoteItem note(QStringLiteral("<p>书单</p>"), QStringLiteral("书单"), DateTime::now(a.engine->clock()));
    note.groupUuid = *uuid;
    a.queued(a.sync().addNoteSyncTask(a.writeNote(note, true), SyncOperationType::create));
  }
  // The titles of the notes that count in the group.
  static QStringList notesIn(ConvergeDevice& d, const QString& groupUuid) {
    QStringList out;
    for (const NotePtr& n : d.notes().notes())
      if (groupOfNote(d, *n) == groupUuid) out << n->title;
    out.sort();
    return out;
  }
  static QString groupOfNote(ConvergeDevice& d, const NoteItem& n) {
    return d.notes().effectiveGroupFor ? d.notes().effectiveGroupFor(n) : n.groupUuid;
  }
  static std::optional<NoteGroupEntry> groupOf(ConvergeDevice& d, const QString& remoteId) {
    for (const NoteGroupEntry& g : d.engine->get<NoteGroupManager>().groups())
      if (g.remoteId == remoteId && !g.isDeleted) return g;
    return std::nullopt;
  }
  static QString trackerName() { return QStringLiteral("跑步"); }
  // The tracker's settings, changed as its settings screen changes them and queued.
  static void setTracker(ConvergeDevice& a, const std::function<void(RecordManager&, RecordManager::Done)>& change) {
    ConvergeDevice::written([&](auto done) { change(a.records(), done); });
    a.queued(a.sync().addRecordCategorySyncTask(a.records().getCategoryMeta(trackerName()), SyncOperationType::update));
  }
  static void addTracker(ConvergeDevice& a) {
    setTracker(a, [](RecordManager& r, RecordManager::Done done) { r.setCategoryTag(trackerName(), QStringLiteral("运动"), done); });
    // A record of it.
    for (const RecordItem& r : storeOfflineRecords(a.records(), trackerName(), 1))
      a.queued(a.sync().addRecordSyncTask(r, SyncOperationType::create));
  }
  // The descriptions of the tracker's records.
  static QStringList recordsOf(ConvergeDevice& d) {
    QStringList out;
    for (const RecordPtr& r : d.records().allRecords())
      if (r->name == trackerName() && !r->isDeleted) out << QStringLiteral("record: ") + r->desc;
    out.sort();
    return out;
  }
  static std::optional<RecordCategory> trackerOf(ConvergeDevice& d) {
    for (const RecordCategory& c : d.records().getAllCategoryMetas())
      if (c.name == trackerName()) return c;
    return std::nullopt;
  }
  static std::optional<ArrangeItem> planOf(ConvergeDevice& d, const QString& remoteId) {
    for (const ArrangeItem& p : d.engine->get<ArrangeManager>().getAll())
      if (QString::number(p.syncId) == remoteId) return p;
    return std::nullopt;
  }
  static std::optional<TodoListItem> listOf(ConvergeDevice& d, const QString& remoteId) {
    for (const TodoListItem& l : d.engine->get<TodoAccountManager>().getAllLists())
      if (l.remoteId == remoteId) return l;
    return std::nullopt;
  }
  // A colour of its own for each device's edit.
  static quint32 colourOf(int device) { return 0xFF000000u + quint32(device + 1) * 0x111111u; }
  // How device `d`'s edit of the other field shows.
  [[nodiscard]] QString otherMark(int d) const {
    switch (schedule.kind) {
      case Kind::shiftPlan: return QStringLiteral("2026-05-1%1").arg(d);
      case Kind::todoList:
      case Kind::todoTag:
      case Kind::calendar:
      case Kind::noteGroup:
      case Kind::trackerSettings: return QString::number(colourOf(d), 16);
      default: return valueOf(d, Move::editOther);
    }
  }
  static void addSeries(ConvergeDevice& a) {
    CalendarEventFields f;
    f.id = QStringLiteral("series");
    f.title = QStringLiteral("晨会");
    f.categoryId = kConvergeCalendar;
    f.start = DateTime::local(2026, 5, 4, 9);
    f.end = DateTime::local(2026, 5, 4, 10);
    f.recurrence = EventRecurrence(FrequencyType::weekly);
    ConvergeDevice::written([&](auto done) {
      a.events().addEvent(std::make_shared<CalendarEvent>(CalendarEvent(f)), EventManager::AddOptions{.syncToServer = false}, done);
    });
    a.queued(a.sync().addEventSyncTask(*a.events().getEvent(f.id), SyncOperationType::create));
  }

  // What device `d` does while it is offline.
  void act(int d) {
    ConvergeDevice& device = at(d);
    const Move op = schedule.ops[std::size_t(d)];
    if (op == Move::none) return;
    const QString value = valueOf(d, op);
    switch (schedule.kind) {
      case Kind::event:
      case Kind::series:
      case Kind::seriesDays:
        if (op == Move::remove) {
          const EventPtr held = device.events().getEventByRemoteId(remoteId);
          ASSERT_TRUE(held);
          const CalendarEvent gone = *held;
          ConvergeDevice::written([&](auto done) {
            device.events().deleteEvent(held->id, EventManager::DeleteOptions{.syncToServer = false}, done);
          });
          device.queued(device.sync().addEventSyncTask(gone, SyncOperationType::remove));
        } else if (op == Move::editDay) {
          // The day alone: it leaves the series as an entry of its own.
          const EventPtr master = device.events().getEventByRemoteId(remoteId);
          ASSERT_TRUE(master);
          auto replacement = SeriesChanges::freshEventFrom(*master, seriesDay(), seriesDay().addSeconds(3600));
          replacement->title = value;
          // (As the editor writes it: the day's entry linked to its series.)
          ConvergeDevice::written([&](auto done) {
            SeriesChanges::applySingle(device.events(), *master, seriesDay(), replacement,
                                       SeriesChanges::WriteOptions{.syncSeries = false, .syncNewPart = false,
                                                                   .link = SeriesChanges::ExceptionLink{.isoRecurrenceId = true}},
                                       done);
          });
          device.queued(device.sync().addEventSyncTask(*device.events().getEvent(master->id), SyncOperationType::update));
          device.queued(device.sync().addEventSyncTask(*device.events().getEvent(replacement->id), SyncOperationType::create));
        } else if (op == Move::removeDay) {
          // The day alone deleted: the series leaves it out.
          const EventPtr master = device.events().getEventByRemoteId(remoteId);
          ASSERT_TRUE(master);
          ConvergeDevice::written([&](auto done) {
            SeriesChanges::deleteOccurrences(device.events(), master->id, SeriesScope::single, seriesDay(), done);
          });
          device.queued(device.sync().addEventSyncTask(*device.events().getEvent(master->id), SyncOperationType::update));
        } else {
          device.editEvent(remoteId, [&](CalendarEvent& e) {
            if (op == Move::editTitle) e.title = value;
            else e.location = value;
          });
        }
        break;
      case Kind::todo:
        if (op == Move::remove) {
          const TodoPtr held = device.todos().getTodoByRemoteId(remoteId);
          ASSERT_TRUE(held);
          const TodoItem gone = *held;
          ConvergeDevice::written([&](auto done) {
            device.todos().deleteTodo(held->id, TodoManager::DeleteOptions{.syncToServer = false}, done);
          });
          device.queued(device.sync().addTodoSyncTask(gone, SyncOperationType::remove));
        } else {
          device.editTodo(remoteId, [&](TodoItem& t) {
            if (op == Move::editTitle) t.title = value;
            else t.description = value;
          });
        }
        break;
      case Kind::note:
        if (op == Move::remove) {
          const NotePtr held = device.notes().getNoteByRemoteId(remoteId);
          ASSERT_TRUE(held);
          const NoteItem gone = *held;
          ConvergeDevice::written([&](auto done) { device.notes().deleteNote(held->id, false, done); });
          device.queued(device.sync().addNoteSyncTask(gone, SyncOperationType::remove));
        } else {
          device.editNote(remoteId, [&](NoteItem& n) {
            if (op == Move::editTitle) n.title = value;
            else n.content = QStringLiteral("<p>") + value + QStringLiteral("</p>");
          });
        }
        break;
      case Kind::record:
        if (op == Move::remove) {
          const RecordPtr held = device.recordByRemoteId(remoteId);
          ASSERT_TRUE(held);
          ConvergeDevice::written([&](auto done) { device.records().remove(held->id, done); });
          device.queued(device.sync().addRecordSyncTask(*device.records().getRecord(held->id), SyncOperationType::remove));
        } else {
          device.editRecord(remoteId, [&](RecordItem& r) {
            if (op == Move::editTitle) r.desc = value;
            else r.unit = value;
          });
        }
        break;
      case Kind::shiftPlan: {
        auto& plans = device.engine->get<ArrangeManager>();
        const std::optional<ArrangeItem> held = planOf(device, remoteId);
        ASSERT_TRUE(held);
        if (op == Move::remove) {
          ConvergeDevice::written([&](auto done) { plans.remove(held->id, done); });
          device.queued(device.sync().addArrangeSyncTask(*held, SyncOperationType::remove));
          break;
        }
        ArrangeItem plan = *held;
        // Its name, or the shift of one day (a day of its own per device).
        if (op == Move::editTitle) plan.name = value;
        else plan.dateWorkMap.insert(QStringLiteral("2026-05-1%1").arg(d), 2);
        ConvergeDevice::written([&](auto done) { plans.update(plan, done); });
        device.queued(device.sync().addArrangeSyncTask(*plans.getById(plan.id), SyncOperationType::update));
        break;
      }
      case Kind::todoList: {
        auto& lists = device.engine->get<TodoAccountManager>();
        const std::optional<TodoListItem> held = listOf(device, remoteId);
        ASSERT_TRUE(held);
        if (op == Move::editInside) {
          const QList<TodoPtr> inside = device.todos().getTodosByListId(held->id);
          ASSERT_EQ(inside.size(), 1);
          device.editTodo(inside[0]->remoteId, value);
          break;
        }
        if (op == Move::remove) {
          // As the list's delete does: its to-dos move to the inbox first.
          for (const TodoPtr& t : device.todos().getTodosByListId(held->id))
            device.editTodo(t->remoteId, [](TodoItem& moved) { moved.listId = QStringLiteral("inbox"); });
          bool done = false;
          lists.deleteList(held->accountId, held->id, false, [&](bool, const QString& e) {
            EXPECT_TRUE(e.isEmpty()) << e.toStdString();
            done = true;
          });
          ASSERT_TRUE(waitUntil([&] { return done; }));
          device.queued(device.sync().addTodoListSyncTask(*held, SyncOperationType::remove));
          break;
        }
        TodoListItem list = *held;
        if (op == Move::editTitle) list.name = value;
        else list.color = colourOf(d);
        ConvergeDevice::written([&](auto done) { lists.updateList(list, false, done); });
        device.queued(device.sync().addTodoListSyncTask(*listOf(device, remoteId), SyncOperationType::update));
        break;
      }
      case Kind::todoTag: {
        auto& tags = device.engine->get<TodoTagManager>();
        const std::optional<TodoTag> held = tagOf(device, remoteId);
        ASSERT_TRUE(held);
        if (op == Move::remove) {
          ConvergeDevice::written([&](auto done) { tags.deleteTag(held->id, false, done); });
          device.queued(device.sync().addTodoTagSyncTask(*held, SyncOperationType::remove));
          break;
        }
        // As the tag editor writes it: stamped now.
        TodoTag tag = *held;
        if (op == Move::editTitle) tag.name = value;
        else tag.color = colourOf(d);
        ConvergeDevice::written([&](auto done) { tags.updateTag(tag, true, done); });
        device.queued(device.sync().addTodoTagSyncTask(*tags.getTagById(tag.id), SyncOperationType::update));
        break;
      }
      case Kind::calendar: {
        auto& accounts = device.engine->get<CalendarAccountManager>();
        const std::optional<CalendarCategory> held = calendarOf(device, remoteId);
        ASSERT_TRUE(held);
        if (op == Move::remove) {
          // As the calendar list deletes it: its events with it, the delete queued.
          bool done = false;
          accounts.deleteCategory(held->id, &device.events(), {}, [&](bool deleted, const QString& e) {
            EXPECT_TRUE(deleted && e.isEmpty()) << e.toStdString();
            done = true;
          });
          ASSERT_TRUE(waitUntil([&] { return done && !device.sync().queueItems().isEmpty(); }));
          break;
        }
        if (op == Move::addInside) {
          addEventIn(device, held->id, QStringLiteral("new-event-%1").arg(d), value);
          break;
        }
        if (op == Move::editInside) {
          const QList<EventPtr> inside = device.events().getEventsByCategoryId(held->id);
          ASSERT_EQ(inside.size(), 1);
          device.editEvent(inside[0]->remoteId, value);
          break;
        }
        CalendarCategory calendar = *held;
        if (op == Move::editTitle) calendar.name = value;
        else calendar.color = colourOf(d);
        ConvergeDevice::written([&](auto done) { ASSERT_TRUE(accounts.updateCategory(calendar, std::nullopt, done)); });
        device.queued(device.sync().addCategorySyncTask(*calendarOf(device, remoteId), SyncOperationType::update));
        break;
      }
      case Kind::noteGroup: {
        auto& groups = device.engine->get<NoteGroupManager>();
        const std::optional<NoteGroupEntry> held = groupOf(device, remoteId);
        ASSERT_TRUE(held);
        if (op == Move::editInside) {
          std::optional<QString> inside;
          for (const NotePtr& n : device.notes().notes())
            if (groupOfNote(device, *n) == held->uuid() && n->remoteId) inside = *n->remoteId;
          ASSERT_TRUE(inside);
          device.editNote(*inside, value);
          break;
        }
        ConvergeDevice::written([&](auto done) {
          if (op == Move::remove) groups.deleteGroup(held->uuid(), done);
          else if (op == Move::editTitle) groups.updateGroup(held->uuid(), value, held->colorValue(), done);
          else groups.updateGroup(held->uuid(), held->name(), colourOf(d), done);
        });
        device.queued(device.sync().addNoteGroupSyncTask(*groups.entry(held->stableKey())));
        break;
      }
      case Kind::trackerSettings:
        if (op == Move::remove) {
          // As the tracker's page deletes it: its records with it, the delete queued with theirs.
          const RecordCategory gone = device.records().getCategoryMeta(trackerName());
          std::optional<QStringList> removed;
          device.records().removeCategoryByName(trackerName(), [&](QMap<qint64, QString> ids, const QString& e) {
            EXPECT_TRUE(e.isEmpty()) << e.toStdString();
            removed = ids.values();
          });
          ASSERT_TRUE(waitUntil([&] { return removed.has_value(); }));
          device.queued(device.sync().addRecordCategorySyncTask(gone, SyncOperationType::remove, *removed));
          break;
        }
        if (op == Move::editInside) {
          std::optional<QString> inside;
          for (const RecordPtr& r : device.records().allRecords())
            if (r->name == trackerName() && !r->remoteId.isEmpty()) inside = r->remoteId;
          ASSERT_TRUE(inside);
          device.editRecord(*inside, [&](RecordItem& r) { r.desc = value; });
          break;
        }
        setTracker(device, [&](RecordManager& r, RecordManager::Done done) {
          if (op == Move::editTitle) r.setCategoryTag(trackerName(), value, done);
          else r.setCategoryAppearance(trackerName(), 0xE001, colourOf(d), done);
        });
        break;
      case Kind::firstItems:
        device.addNote(QStringLiteral("%1 的笔记").arg(QChar(u'A' + d)));
        for (const RecordItem& r : storeOfflineRecords(device.records(), QStringLiteral("%1 的记录").arg(QChar(u'A' + d)), 1))
          device.queued(device.sync().addRecordSyncTask(r, SyncOperationType::create));
        break;
    }
  }

  Shown shown(int d) {
    ConvergeDevice& device = at(d);
    Shown s;
    switch (schedule.kind) {
      case Kind::event:
      case Kind::series:
      case Kind::seriesDays:
        if (const EventPtr e = device.events().getEventByRemoteId(remoteId)) {
          s.exists = true;
          s.title = e->title;
          s.other = e->location.value_or(QString());
        }
        if (ofASeries(schedule.kind)) {
          for (const auto& item : device.events().getEventsForDay(seriesDay())) s.day << item->title;
          s.day.sort();
        }
        break;
      case Kind::todo:
        if (const TodoPtr t = device.todos().getTodoByRemoteId(remoteId)) {
          s.exists = true;
          s.title = t->title;
          s.other = t->description.value_or(QString());
        }
        break;
      case Kind::note:
        if (const NotePtr n = device.notes().getNoteByRemoteId(remoteId)) {
          s.exists = true;
          s.title = n->title;
          s.other = n->getPlainText();
        }
        break;
      case Kind::record:
        if (const RecordPtr r = device.recordByRemoteId(remoteId); r && !r->isDeleted) {
          s.exists = true;
          s.title = r->desc;
          s.other = r->unit;
        }
        break;
      case Kind::shiftPlan:
        if (const std::optional<ArrangeItem> p = planOf(device, remoteId)) {
          s.exists = true;
          s.title = p->name;
          QStringList days;
          for (auto it = p->dateWorkMap.cbegin(); it != p->dateWorkMap.cend(); ++it) days << it.key();
          s.other = days.join(u',');
        }
        break;
      case Kind::todoList:
        if (const std::optional<TodoListItem> l = listOf(device, remoteId)) {
          s.exists = true;
          s.title = l->name;
          s.other = QString::number(l->color, 16);
          s.items = todosIn(device, l->id);
        }
        // Its to-dos elsewhere (the inbox, once it is gone).
        for (const TodoPtr& t : device.todos().getAllTodos())
          if (!s.exists || t->listId != listOf(device, remoteId)->id) s.items << QStringLiteral("elsewhere: ") + t->title;
        break;
      case Kind::todoTag:
        if (const std::optional<TodoTag> t = tagOf(device, remoteId)) {
          s.exists = true;
          s.title = t->name;
          s.other = QString::number(t->color, 16);
        }
        break;
      case Kind::calendar:
        if (const std::optional<CalendarCategory> c = calendarOf(device, remoteId)) {
          s.exists = true;
          s.title = c->name;
          s.other = QString::number(c->color, 16);
          s.items = eventsIn(device, c->id);
        }
        // An event of the calendar is never left behind in another one.
        for (const EventPtr& e : device.events().getAllEvents())
          if (e->title.contains(valueOf(0, Move::editInside).mid(1)) || e->title.contains(valueOf(0, Move::addInside).mid(1)) ||
              e->title == QStringLiteral("讲座"))
            if (!s.exists || e->categoryId != calendarOf(device, remoteId)->id) s.items << QStringLiteral("elsewhere: ") + e->title;
        break;
      case Kind::noteGroup:
        if (const std::optional<NoteGroupEntry> g = groupOf(device, remoteId)) {
          s.exists = true;
          s.title = g->name();
          s.other = QString::number(g->colorValue(), 16);
          s.items = notesIn(device, g->uuid());
        }
        // Its notes elsewhere (a level up, once it is gone).
        for (const NotePtr& n : device.notes().notes())
          if (!s.exists || groupOfNote(device, *n) != groupOf(device, remoteId)->uuid())
            s.items << QStringLiteral("elsewhere: ") + n->title;
        break;
      case Kind::trackerSettings:
        if (const std::optional<RecordCategory> c = trackerOf(device)) {
          s.exists = true;
          s.title = c->tag;
          s.other = QString::number(quint32(c->colorValue), 16);
        }
        // Its records show wherever they are (a record keeps its tracker's name).
        for (const QString& r : recordsOf(device)) s.items << QStringLiteral("elsewhere: ") + r.mid(8);
        break;
      case Kind::firstItems:
        for (const NotePtr& n : device.notes().notes()) s.items << n->title;
        for (const RecordPtr& r : device.records().allRecords()) s.items << r->name;
        s.items.sort();
        break;
    }
    return s;
  }

  // The series' day edited alone shows once on every device, at any moment:
  // never beside the series' own occurrence, never one entry twice.
  void expectNoDayTwice(const char* when) {
    if (!ofASeries(schedule.kind)) return;
    for (int d = 0; d < 3; ++d) {
      const QStringList day = shown(d).day;
      if (std::any_of(day.cbegin(), day.cend(), editedAlone))
        EXPECT_TRUE(std::all_of(day.cbegin(), day.cend(), editedAlone)) << when << ", device " << d << ": " << shown(d).text();
      EXPECT_EQ(QSet<QString>(day.cbegin(), day.cend()).size(), day.size()) << when << ", device " << d << ": " << shown(d).text();
    }
  }

  // The changes of device `d` that a copy from the cloud replaced, waiting
  // in its panel.
  QList<SyncQueueEntryPtr> offered(int d) {
    QList<SyncQueueEntryPtr> out;
    for (const SyncQueueEntryPtr& e : at(d).sync().queueItems())
      if (CloudWriteConflicts::isReplaced(*e)) out << e;
    return out;
  }
  // The device's queue holds only offered changes, its loop and pull at rest.
  bool atRest(int d) {
    ConvergeDevice& device = at(d);
    return waitUntil([&] {
      if (device.sync().loopRunning() || device.runner().pulling()) return false;
      const QList<SyncQueueEntryPtr> queue = device.sync().queueItems();
      return std::all_of(queue.cbegin(), queue.cend(), [](const SyncQueueEntryPtr& e) { return CloudWriteConflicts::isReplaced(*e); });
    }, 30000);
  }
  // Back online: the running queue pushes first (the server asks for a pull
  // and the queue pulls), then the device syncs as the user does. The
  // changes that failed offline go at once, as the panel's 全部重试 sends them.
  void comeBack(int d) {
    ConvergeDevice& device = at(d);
    device.online();
    device.run(device.sync().retryFailedTasks());
    ASSERT_TRUE(atRest(d)) << "device " << d << " after its queue ran";
    expectNoDayTwice("a device's queue ran");
    device.run(device.runner().syncAll(true));
    ASSERT_TRUE(atRest(d)) << "device " << d << " after its sync";
    expectNoDayTwice("a device came back");
  }
  void syncEveryone() {
    for (int round = 0; round < 2; ++round)
      for (int d : schedule.order) {
        ConvergeDevice& device = at(d);
        device.run(device.runner().syncAll(true));
        ASSERT_TRUE(atRest(d)) << "device " << d;
        expectNoDayTwice("a device synced");
      }
  }

  // Every device shows the same, and each edit is there or waits offered on
  // the device that made it.
  void expectAgreedAndNothingLost(const char* when) {
    SCOPED_TRACE(when);
    const Shown first = shown(0);
    for (int d = 1; d < 3; ++d) EXPECT_EQ(shown(d), first) << "device " << d << " and A";
    for (int d = 0; d < 3; ++d) {
      const Move op = schedule.ops[std::size_t(d)];
      const bool waits = !offered(d).isEmpty();
      const Shown mine = shown(d);
      switch (op) {
        case Move::none: EXPECT_FALSE(waits) << "device " << d << " changed nothing"; break;
        case Move::editTitle: EXPECT_TRUE(waits || (mine.exists && mine.title == valueOf(d, op))) << "device " << d << ": " << mine.text(); break;
        case Move::editOther: EXPECT_TRUE(waits || (mine.exists && mine.other.contains(otherMark(d)))) << "device " << d << ": " << mine.text(); break;
        case Move::remove: EXPECT_TRUE(waits || !mine.exists) << "device " << d << ": " << mine.text(); break;
        case Move::editDay: EXPECT_TRUE(waits || mine.day.contains(valueOf(d, op))) << "device " << d << ": " << mine.text(); break;
        case Move::editInside:
        case Move::addInside:
          EXPECT_TRUE(waits || mine.holds(valueOf(d, op))) << "device " << d << ": " << mine.text();
          break;
        case Move::removeDay:
          EXPECT_TRUE(waits || std::all_of(mine.day.cbegin(), mine.day.cend(), editedAlone)) << "device " << d << ": " << mine.text();
          break;
        case Move::create:
          EXPECT_TRUE(mine.items.contains(QStringLiteral("%1 的笔记").arg(QChar(u'A' + d)))) << mine.text();
          EXPECT_TRUE(mine.items.contains(QStringLiteral("%1 的记录").arg(QChar(u'A' + d)))) << mine.text();
          break;
      }
    }
    if (schedule.kind == Kind::firstItems) {
      int created = 0;
      for (Move op : schedule.ops) created += op == Move::create ? 1 : 0;
      EXPECT_EQ(convergeRows(server, kConvergeNoteType).size(), created) << "one server note per device's note";
      EXPECT_EQ(convergeRows(server, kConvergeRecordType).size(), created) << "one server record per device's record";
    }
  }

  // Each offered change settled as the dialog settles it: the device's own
  // version kept, or the server's taken; again while a kept version meets
  // another device's kept one. Answers the last device that kept its own, if any.
  std::optional<int> settle() {
    std::optional<int> lastKept;
    for (int round = 0; round < 4; ++round) {
      bool any = false;
      for (int d : schedule.order) {
        // As the panel lists them after each choice (one choice may settle
        // others with it: a calendar's, the changes of its events).
        for (int choices = 0; !offered(d).isEmpty(); ++choices) {
          if (choices >= 20) {
            ADD_FAILURE() << "device " << d << " is offered the same again and again";
            return lastKept;
          }
          const SyncQueueEntryPtr e = offered(d).first();
          any = true;
          const std::shared_ptr<VersionConflict> conflict = at(d).engine->get<CloudWriteConflicts>().conflictOf(e);
          EXPECT_TRUE(conflict);
          if (!conflict) return lastKept;
          std::optional<VersionConflict::Reading> reading;
          conflict->read().then([&](VersionConflict::Reading r) { reading = std::move(r); });
          EXPECT_TRUE(waitUntil([&] { return reading.has_value(); }));
          EXPECT_TRUE(reading && reading->sides) << (reading ? reading->error.toStdString() : std::string());
          const bool keep = schedule.keepLocal[std::size_t(d)];
          std::optional<QString> error;
          (keep ? conflict->keepLocal() : conflict->keepServer()).then([&](QString why) { error = why; });
          EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
          EXPECT_TRUE(error && error->isEmpty()) << (error ? error->toStdString() : std::string());
          if (keep) lastKept = d;
          EXPECT_TRUE(atRest(d));
          expectNoDayTwice(keep ? "a device kept its version" : "a device took the server's");
        }
        EXPECT_TRUE(atRest(d));
        ConvergeDevice& device = at(d);
        device.run(device.runner().syncAll(true));
        EXPECT_TRUE(atRest(d));
        expectNoDayTwice("a device synced after settling");
      }
      if (!any) break;
    }
    return lastKept;
  }

  // After the choices: the last version a device kept is everywhere.
  void expectKept(std::optional<int> device) {
    if (!device) return;
    const Move op = schedule.ops[std::size_t(*device)];
    const Shown shownThere = shown(*device);
    switch (op) {
      case Move::editTitle: EXPECT_EQ(shownThere.title, valueOf(*device, op)) << shownThere.text(); break;
      case Move::editOther: EXPECT_TRUE(shownThere.other.contains(otherMark(*device))) << shownThere.text(); break;
      case Move::remove: EXPECT_FALSE(shownThere.exists) << shownThere.text(); break;
      case Move::editInside:
      case Move::addInside: EXPECT_TRUE(shownThere.holds(valueOf(*device, op))) << shownThere.text(); break;
      default: break;
    }
  }
};

void runSchedule(const Schedule& s) {
  SCOPED_TRACE(s.describe());
  ScheduleWorld world(s);
  ASSERT_NO_FATAL_FAILURE(world.share());
  for (int d = 0; d < 3; ++d) world.at(d).offline();
  for (int d = 0; d < 3; ++d) ASSERT_NO_FATAL_FAILURE(world.act(d));
  for (int d : s.order) ASSERT_NO_FATAL_FAILURE(world.comeBack(d));
  ASSERT_NO_FATAL_FAILURE(world.syncEveryone());
  world.expectAgreedAndNothingLost("once every device is back");
  const std::optional<int> lastKept = world.settle();
  ASSERT_NO_FATAL_FAILURE(world.syncEveryone());
  const Shown first = world.shown(0);
  for (int d = 1; d < 3; ++d) EXPECT_EQ(world.shown(d), first) << "settled, device " << d << " and A";
  world.expectKept(lastKept);
  // A day edited alone shows as edited, whichever version of its series was kept.
  world.expectNoDayTwice("settled");
  for (int d = 0; d < 3; ++d) {
    EXPECT_TRUE(world.offered(d).isEmpty()) << "device " << d;
    EXPECT_TRUE(world.at(d).sync().queueItems().isEmpty()) << "device " << d;
  }
}

quint32 envNumber(const char* name, quint32 fallback) {
  bool ok = false;
  const quint32 n = qEnvironmentVariable(name).toUInt(&ok);
  return ok ? n : fallback;
}

// The kind ORUVELIA_SYNC_KIND names, else `fallback`.
std::optional<Kind> envKind(std::optional<Kind> fallback) {
  const QString name = qEnvironmentVariable("ORUVELIA_SYNC_KIND");
  for (Kind k : kScheduleKinds)
    if (name == QLatin1String(kindName(k))) return k;
  if (name == QLatin1String(kindName(Kind::seriesDays))) return Kind::seriesDays;
  return fallback;
}

// Runs the schedules of `count` seeds from ORUVELIA_SYNC_SEED (else from 1),
// then, on a default run, `found`: seeds that once found a fault.
void runSchedules(quint32 count, std::optional<Kind> kind, std::initializer_list<quint32> found = {}) {
  const quint32 first = envNumber("ORUVELIA_SYNC_SEED", 1);
  QList<quint32> seeds;
  for (quint32 seed = first; seed < first + envNumber("ORUVELIA_SYNC_SCHEDULES", count); ++seed) seeds << seed;
  if (qEnvironmentVariableIsEmpty("ORUVELIA_SYNC_SEED"))
    for (quint32 seed : found)
      if (!seeds.contains(seed)) seeds << seed;
  kind = envKind(kind);
  for (quint32 seed : seeds) {
    const Schedule s = drawSchedule(seed, kind);
    std::cout << s.describe() << std::endl;
    runSchedule(s);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "replay with ORUVELIA_SYNC_SEED=" << seed << " ORUVELIA_SYNC_SCHEDULES=1"
                    << (kind ? std::string(" ORUVELIA_SYNC_KIND=\"") + kindName(*kind) + "\"" : std::string()) << ": "
                    << s.describe();
      return;
    }
  }
}

TEST(SyncSchedules, ThreeDevicesEndAlikeAndOfferBackEveryEditTheyLose) {
  // Four schedules of each kind by default.
  runSchedules(4 * std::size(kScheduleKinds), std::nullopt);
}

// A repeating event and its days: every device edits the series, edits or
// deletes one of its days, or deletes the series, and they come back in every
// order. Seed 324 showed the day edited alone twice: A edited the series, B
// deleted it, C edited one day, back in the order B, A, C.
TEST(SyncSchedules, ASeriesAndItsDaysEndAlikeWhateverEachDeviceChanged) {
  runSchedules(12, Kind::seriesDays, {324});
}

}  // namespace
