// "移动" and the to-do actions of the entry menu against a real events.db and
// todos.db: what moves is exactly what the user chose, and a move to another
// account never loses the event.

#include "calendar/entry_store_fixture.h"
#include "calendar/event/event_transfer_service.h"
#include "todo/entry_move.h"
#include "utils/sqlite_database.h"

#include <gtest/gtest.h>

using namespace entry_store_test;

namespace {

void moveEvent(DateChangeWorld& w, const Event& e, const QString& target) {
  bool finished = false;
  EntryMove::moveCalendarEventToCategory(w.context(e), target, [&] { finished = true; });
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  w.flush();
}

TEST(EntryMove, CandidatesAreWritableCalendarsByAccount) {
  DateChangeWorld w;
  const auto candidates = EntryMove::moveCandidates(*w.engine);
  QStringList seen;
  for (const auto& account : candidates)
    for (const auto& c : account.calendars) seen << account.displayName + "/" + c.name;
  // Neither the to-do calendar nor the read-only subscription is offered.
  EXPECT_EQ(seen, (QStringList{"我的日历/工作", "我的日历/个人", "公司 CalDAV/项目"}));
  EXPECT_EQ(candidates.first().calendars.first().color, 0xFF2196F3u);
}

TEST(EntryMove, WithinTheOwnAccountTheEventKeepsItsIdentity) {
  DateChangeWorld w;
  w.addEvent("talk", dcAt(2026, 3, 4, 14), dcAt(2026, 3, 4, 15));
  moveEvent(w, w.eventEntry("talk"), "default_category_personal");
  const auto rows = w.eventRows();
  ASSERT_EQ(rows.keys(), QStringList{"talk"});
  EXPECT_EQ(rows["talk"].categoryId, "default_category_personal");
  EXPECT_EQ(w.toasts, QStringList{"已移动到「个人」"});
  EXPECT_EQ(w.changedCount, 1);
}

TEST(EntryMove, ToAnotherAccountTheCopyIsOnDiskBeforeTheSourceGoes) {
  DateChangeWorld w;
  auto e = w.addEvent("talk", dcAt(2026, 3, 4, 14), dcAt(2026, 3, 4, 15));
  e->remoteId = "r-1";
  e->setIcsUid("uid-1");
  e->setEtag("e-1");
  e->color = 0xFF123456u;
  w.events().updateEvent(std::make_shared<CalendarEvent>(*e));
  w.flush();
  moveEvent(w, w.eventEntry("talk"), "caldav_cal");
  const auto rows = w.eventRows();
  ASSERT_EQ(rows.size(), 1);
  const CalendarEvent moved = rows.values().first();
  EXPECT_NE(moved.id, "talk");
  EXPECT_EQ(moved.categoryId, "caldav_cal");
  EXPECT_TRUE(moved.remoteId.isEmpty());
  EXPECT_TRUE(moved.icsUid().isEmpty());
  EXPECT_TRUE(moved.etag().isEmpty());
  EXPECT_EQ(moved.syncStatus, SyncStatus::pending);
  EXPECT_EQ(moved.color, 0xFF123456u);
  EXPECT_EQ(moved.start, dcAt(2026, 3, 4, 14));
  EXPECT_EQ(w.toasts, QStringList{"已移动到「项目」"});
}

TEST(EntryMove, AFailedCreateAtTheTargetLeavesTheSourceEvent) {
  DateChangeWorld w;
  w.addEvent("talk", dcAt(2026, 3, 4, 14), dcAt(2026, 3, 4, 15));
  {
    QString error;
    auto db = SqliteDatabase::open(w.engine->get<EventDatabase>().path(), &error);
    ASSERT_TRUE(db) << error.toStdString();
    ASSERT_TRUE(db->exec("CREATE TRIGGER refuse_new BEFORE INSERT ON events BEGIN SELECT RAISE(ABORT, 'full'); END;"));
  }
  moveEvent(w, w.eventEntry("talk"), "caldav_cal");
  ASSERT_TRUE(waitUntil([&] { return w.events().eventCount() == 1; }));
  const auto rows = w.eventRows();
  ASSERT_EQ(rows.keys(), QStringList{"talk"});
  EXPECT_EQ(rows["talk"].categoryId, "default_category_work");
  EXPECT_TRUE(w.events().storedEvent("talk"));
  EXPECT_TRUE(w.toasts.isEmpty());
  EXPECT_EQ(w.changedCount, 0);
}

TEST(EntryMove, OneOccurrenceMovesAloneAndTheSeriesStays) {
  DateChangeWorld w;
  w.addEvent("standup", dcAt(2026, 3, 2, 9), dcAt(2026, 3, 2, 9, 15), false, dcDaily());
  w.scopeAnswer = "single";
  moveEvent(w, w.eventEntry("standup", dcAt(2026, 3, 5)), "default_category_personal");
  EXPECT_EQ(w.asked, QStringList{"移动日程"});
  const auto rows = w.eventRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows["standup"].categoryId, "default_category_work");
  EXPECT_TRUE(rows["standup"].recurrence.has_value());
  ASSERT_EQ(rows["standup"].exDates.value_or(QList<DateTime>{}).size(), 1);
  const CalendarEvent single = othersThan(rows, "standup").first();
  EXPECT_EQ(single.categoryId, "default_category_personal");
  EXPECT_FALSE(single.recurrence.has_value());
  EXPECT_EQ(single.start, dcAt(2026, 3, 5, 9));
  EXPECT_EQ(w.toasts, QStringList{"已移动到「个人」"});
}

TEST(EntryMove, SeriesToAnotherAccountMovesWholeAfterTheScope) {
  for (const char* scope : {"all", "future"}) {
    SCOPED_TRACE(scope);
    DateChangeWorld w;
    w.addEvent("standup", dcAt(2026, 3, 2, 9), dcAt(2026, 3, 2, 9, 15), false, dcDaily());
    w.scopeAnswer = QString::fromLatin1(scope);
    moveEvent(w, w.eventEntry("standup", dcAt(2026, 3, 5)), "caldav_cal");
    const auto rows = w.eventRows();
    if (QLatin1String(scope) == QLatin1String("all")) {
      ASSERT_EQ(rows.size(), 1);
      const CalendarEvent moved = rows.values().first();
      EXPECT_EQ(moved.categoryId, "caldav_cal");
      EXPECT_EQ(moved.start, dcAt(2026, 3, 2, 9));
      EXPECT_TRUE(moved.recurrence.has_value());
    } else {
      ASSERT_EQ(rows.size(), 2);
      EXPECT_TRUE(rows["standup"].recurrence->until()->isSameDate(dcAt(2026, 3, 4)));
      const CalendarEvent next = othersThan(rows, "standup").first();
      EXPECT_EQ(next.categoryId, "caldav_cal");
      EXPECT_EQ(next.start, dcAt(2026, 3, 5, 9));
      EXPECT_FALSE(next.recurrence->until().has_value());
    }
  }
}

// A transfer service, when the engine has one, does the cross-account move.
struct ScriptedTransfer final : EventTransferService {
  QStringList moves;
  MoveResult result{.moved = true};
  QString owner() const override { return "local"; }
  bool required(const CalendarEvent&, const QString&) const override { return true; }
  void hasPending(const QString&, EventManager&, std::function<void(bool, std::optional<QString>)> done) override {
    done(false, std::nullopt);
  }
  void discard(const QString&, EventManager&, std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
  void move(const CalendarEvent& source, const CalendarEvent& desired, EventManager&, bool,
            std::function<void(MoveResult)> done) override {
    moves << source.id + "->" + desired.categoryId;
    done(result);
  }
};

TEST(EntryMove, TransferServiceDoesTheCrossAccountMove) {
  DateChangeWorld w;
  auto transfer = std::make_shared<ScriptedTransfer>();
  w.engine->get<EventEditorPorts>().transfer = transfer;
  w.addEvent("talk", dcAt(2026, 3, 4, 14), dcAt(2026, 3, 4, 15));
  moveEvent(w, w.eventEntry("talk"), "caldav_cal");
  EXPECT_EQ(transfer->moves, QStringList{"talk->caldav_cal"});
  EXPECT_EQ(w.toasts, QStringList{"已移动到「项目」"});
  transfer->result = {.stateError = QStringLiteral("目标日历暂不可用")};
  moveEvent(w, w.eventEntry("talk"), "caldav_cal");
  EXPECT_EQ(w.toasts.last(), "目标日历暂不可用");
  EXPECT_EQ(w.changedCount, 1);
}

TEST(EntryMove, SameCalendarOrUnknownTargetChangesNothing) {
  DateChangeWorld w;
  w.addEvent("talk", dcAt(2026, 3, 4, 14), dcAt(2026, 3, 4, 15));
  const auto before = w.eventRows();
  moveEvent(w, w.eventEntry("talk"), "default_category_work");
  moveEvent(w, w.eventEntry("talk"), "no_such_calendar");
  EXPECT_EQ(w.eventRows(), before);
  EXPECT_TRUE(w.toasts.isEmpty());
  EXPECT_EQ(w.changedCount, 0);
}

// ---- to-do actions on the series master ----

TEST(EntryTodoActions, ChangesOfAnOccurrenceLandOnTheMaster) {
  DateChangeWorld w;
  w.addTodo("water", dcAt(2026, 3, 2, 18), dcDaily());
  const Event occurrence = w.todoEntry("water__2026-03-05");
  const struct {
    const char* name;
    std::function<void(const EventItemActions::Context&, std::function<void()>)> act;
    QString toast;
    std::function<bool(const TodoItem&)> check;
  } cases[] = {
      {"star", [](const auto& c, auto f) { EntryMove::toggleTodoStar(c, f); }, "已添加星标",
       [](const TodoItem& t) { return t.star; }},
      {"unstar", [](const auto& c, auto f) { EntryMove::toggleTodoStar(c, f); }, "已取消星标",
       [](const TodoItem& t) { return !t.star; }},
      {"priority", [](const auto& c, auto f) { EntryMove::setTodoPriority(c, TodoPriority::low, f); }, "优先级已设为「低优先级」",
       [](const TodoItem& t) { return t.priority == TodoPriority::low; }},
      {"same priority", [](const auto& c, auto f) { EntryMove::setTodoPriority(c, TodoPriority::low, f); }, "",
       [](const TodoItem& t) { return t.priority == TodoPriority::low; }},
      {"tags", [](const auto& c, auto f) { EntryMove::setTodoTags(c, {"garden", "home"}, f); }, "",
       [](const TodoItem& t) { return t.tagIds == QStringList{"garden", "home"}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w.toasts.clear();
    bool finished = false;
    c.act(w.context(occurrence), [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(w.toasts, c.toast.isEmpty() ? QStringList{} : QStringList{c.toast});
    const auto rows = w.todoRows();
    ASSERT_EQ(rows.keys(), QStringList{"water"});
    EXPECT_TRUE(c.check(rows["water"]));
    // Every occurrence shows it.
    EXPECT_TRUE(c.check(*w.todos().getTodoById("water__2026-03-09")));
  }
}

TEST(EntryTodoActions, MoveToAnotherListNamesTheList) {
  DateChangeWorld w;
  const QList<TodoListItem> lists = w.engine->get<TodoAccountManager>().getAllLists();
  ASSERT_FALSE(lists.isEmpty());
  w.addTodo("water", dcAt(2026, 3, 2, 18), dcDaily());
  QString other;
  for (const auto& l : lists)
    if (l.id != "inbox") other = l.id;
  if (other.isEmpty()) GTEST_SKIP() << "one list only";
  bool finished = false;
  EntryMove::moveTodoToList(w.context(w.todoEntry("water__2026-03-05")), other, [&] { finished = true; });
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_EQ(w.todoRows()["water"].listId, other);
  ASSERT_EQ(w.toasts.size(), 1);
  EXPECT_TRUE(w.toasts.first().startsWith("已移动到「"));
}

}  // namespace
