// Three devices of one account, each with its own folder, device id and
// clock, do things offline to the same items and come back in some order;
// the schedules are drawn from a seed, so any one of them replays. Whatever
// they did (edit one field or another of an event, a to-do, a note or a
// record, or delete it; edit or delete a repeating event, or edit one of its
// days; make their first notes and records), every
// device ends with the same content, and no edit disappears without the
// device that made it offering it back in its sync panel. The devices come
// back through the running queue (its push first, the server asking for a
// pull, the queue's own follow-up pull), then sync as the user does; the
// offered changes are then settled as the conflict dialog settles them, and
// all of them agree again.
//
// ORUVELIA_SYNC_SCHEDULES sets how many schedules run (five of each kind by default),
// ORUVELIA_SYNC_SEED the first seed; a failure names its seed.

#include "sync/sync_converge_devices.h"

#include "calendar/event/series_changes.h"
#include "sync/engine/cloud_write_conflicts.h"

#include <gtest/gtest.h>

#include <QDate>

#include <array>
#include <random>

namespace {

enum class Kind { event, todo, note, record, series, firstItems };
enum class Move { none, editTitle, editOther, remove, editDay, create };

const char* kindName(Kind k) {
  switch (k) {
    case Kind::event: return "event";
    case Kind::todo: return "todo";
    case Kind::note: return "note";
    case Kind::record: return "record";
    case Kind::series: return "series";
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
    case Move::create: return "create";
  }
  return "?";
}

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
constexpr Kind kScheduleKinds[] = {Kind::event, Kind::todo, Kind::note, Kind::series, Kind::firstItems, Kind::record};

Schedule drawSchedule(quint32 seed) {
  std::mt19937 random(seed);
  Schedule s;
  s.seed = seed;
  s.kind = kScheduleKinds[seed % std::size(kScheduleKinds)];
  const auto pick = [&random](std::initializer_list<Move> from) {
    return *(from.begin() + std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random));
  };
  for (Move& op : s.ops) {
    switch (s.kind) {
      case Kind::event:
      case Kind::todo:
      case Kind::note:
      case Kind::record: op = pick({Move::none, Move::editTitle, Move::editOther, Move::remove}); break;
      case Kind::series: op = pick({Move::none, Move::editTitle, Move::editOther, Move::remove, Move::editDay}); break;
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
  return QStringLiteral("%1 的%2").arg(QChar(u'A' + device)).arg(op == Move::editTitle ? QStringLiteral("标题")
                                                                 : op == Move::editDay ? QStringLiteral("当天")
                                                                                        : QStringLiteral("内容"));
}

// The series' second day, which a device edits alone.
DateTime seriesDay() { return DateTime::local(2026, 5, 11, 9); }

// The item of a kind as a device shows it: one line per field, "(none)" when
// it is gone; for the first items, the titles of every note and record.
struct Shown {
  QString title;
  QString other;
  bool exists = false;
  QStringList items;  // first notes and records
  QStringList day;    // what the series' second day shows
  bool operator==(const Shown&) const = default;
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
      case Kind::series: addSeries(a); break;
      case Kind::firstItems: return;
    }
    ASSERT_TRUE(a.drained());
    const int type = schedule.kind == Kind::todo     ? kConvergeTodoType
                     : schedule.kind == Kind::note   ? kConvergeNoteType
                     : schedule.kind == Kind::record ? kConvergeRecordType
                                                     : kConvergeEventType;
    remoteId = convergeRemoteId(server, type);
    ASSERT_FALSE(remoteId.isEmpty());
    for (int d = 1; d < 3; ++d) ASSERT_TRUE(at(d).syncNow());
    for (int d = 0; d < 3; ++d) ASSERT_TRUE(shown(d).exists) << "device " << d;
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
          ConvergeDevice::written([&](auto done) {
            SeriesChanges::applySingle(device.events(), *master, seriesDay(), replacement,
                                       SeriesChanges::WriteOptions{.syncSeries = false, .syncNewPart = false}, done);
          });
          device.queued(device.sync().addEventSyncTask(*device.events().getEvent(master->id), SyncOperationType::update));
          device.queued(device.sync().addEventSyncTask(*device.events().getEvent(replacement->id), SyncOperationType::create));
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
        if (const EventPtr e = device.events().getEventByRemoteId(remoteId)) {
          s.exists = true;
          s.title = e->title;
          s.other = e->location.value_or(QString());
        }
        if (schedule.kind == Kind::series) {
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
      case Kind::firstItems:
        for (const NotePtr& n : device.notes().notes()) s.items << n->title;
        for (const RecordPtr& r : device.records().allRecords()) s.items << r->name;
        s.items.sort();
        break;
    }
    return s;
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
    device.run(device.runner().syncAll(true));
    ASSERT_TRUE(atRest(d)) << "device " << d << " after its sync";
  }
  void syncEveryone() {
    for (int round = 0; round < 2; ++round)
      for (int d : schedule.order) {
        ConvergeDevice& device = at(d);
        device.run(device.runner().syncAll(true));
        ASSERT_TRUE(atRest(d)) << "device " << d;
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
        case Move::editOther: EXPECT_TRUE(waits || (mine.exists && mine.other.contains(valueOf(d, op)))) << "device " << d << ": " << mine.text(); break;
        case Move::remove: EXPECT_TRUE(waits || !mine.exists) << "device " << d << ": " << mine.text(); break;
        case Move::editDay: EXPECT_TRUE(waits || mine.day.contains(valueOf(d, op))) << "device " << d << ": " << mine.text(); break;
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
        for (const SyncQueueEntryPtr& e : offered(d)) {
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
        }
        EXPECT_TRUE(atRest(d));
        ConvergeDevice& device = at(d);
        device.run(device.runner().syncAll(true));
        EXPECT_TRUE(atRest(d));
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
      case Move::editOther: EXPECT_TRUE(shownThere.other.contains(valueOf(*device, op))) << shownThere.text(); break;
      case Move::remove: EXPECT_FALSE(shownThere.exists) << shownThere.text(); break;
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
  // A day edited alone shows as edited, whichever version of its series was
  // kept: never the series' own occurrence beside it, never one entry twice.
  // (A series deleted on one device and brought back by another's kept edit
  // comes back as that device had it: a day another device took out of it
  // then shows beside that day's own entry.)
  const bool deleted = std::count(s.ops.cbegin(), s.ops.cend(), Move::remove) > 0;
  for (int d = 0; d < 3 && !deleted; ++d) {
    const QStringList day = world.shown(d).day;
    const auto alone = [&](const QString& title) { return title.endsWith(valueOf(0, Move::editDay).mid(1)); };
    if (std::any_of(day.cbegin(), day.cend(), alone))
      EXPECT_TRUE(std::all_of(day.cbegin(), day.cend(), alone)) << "device " << d << ": " << world.shown(d).text();
    EXPECT_EQ(QSet<QString>(day.cbegin(), day.cend()).size(), day.size()) << "device " << d << ": " << world.shown(d).text();
  }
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

TEST(SyncSchedules, ThreeDevicesEndAlikeAndOfferBackEveryEditTheyLose) {
  const quint32 first = envNumber("ORUVELIA_SYNC_SEED", 1);
  // Five schedules of each kind by default.
  const quint32 count = envNumber("ORUVELIA_SYNC_SCHEDULES", 5 * std::size(kScheduleKinds));
  for (quint32 seed = first; seed < first + count; ++seed) {
    const Schedule s = drawSchedule(seed);
    runSchedule(s);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "replay with ORUVELIA_SYNC_SEED=" << seed << " ORUVELIA_SYNC_SCHEDULES=1: " << s.describe();
      return;
    }
  }
}

}  // namespace
