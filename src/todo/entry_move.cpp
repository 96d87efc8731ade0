#include "todo/entry_move.h"

#include "calendar/event/calendar_registry.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/series_changes.h"
#include "calendar/event/event_transfer_service.h"

#include <QPointer>
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "todo/account/todo_account_manager.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <utility>

namespace EntryMove {

namespace emv_detail {

using EventItemActions::Context;
using namespace SeriesChanges;

constexpr const char* kTodoCategory = "default_category_todo";

std::optional<CalendarCategoryInfo> directoryEntry(Engine& engine, const QString& categoryId) {
  if (const auto& calendars = engine.get<EventStorePorts>().calendars) return calendars->getCategory(categoryId);
  return std::nullopt;
}

// Whether the account is one of the app's own (the built-in account and
// device-only ones), where an event changes calendar in place.
bool isLocalAccount(Engine& engine, const CalendarCategory& category) {
  if (const auto info = directoryEntry(engine, category.id))
    return info->accountType == QLatin1String("local") || info->accountType == QLatin1String("ov");
  return category.accountId == QLatin1String("default_account");
}

// The moved event as a new event of the target calendar: same content, no
// link to the copy a server holds, waiting to be synced.
std::shared_ptr<CalendarEvent> asNewEventIn(const CalendarEvent& e, const QString& categoryId) {
  auto out = std::make_shared<CalendarEvent>(e);
  out->id = newItemId();
  out->categoryId = categoryId;
  out->remoteId.clear();
  out->setIcsUid({});
  out->setEtag({});
  out->setRecurrenceId({});
  out->setRecurrenceIdDate(std::nullopt);
  out->setGoogleSyncedRecurrenceFingerprint(std::nullopt);
  out->syncStatus = SyncStatus::pending;
  out->syncRetryCount = 0;
  out->setLastSyncAttempt(std::nullopt);
  out->setSyncError(std::nullopt);
  out->createdAt.reset();
  return out;
}

struct MoveRun : std::enable_shared_from_this<MoveRun> {
  Context ctx;
  std::function<void()> finished;
  CalendarCategory target;

  void end() {
    if (auto f = std::exchange(finished, {})) f();
  }
  void toast(const QString& m) {
    if (ctx.prompts.toast) ctx.prompts.toast(m);
  }
  void moved() {
    toast(QStringLiteral("已移动到「") + target.name + QStringLiteral("」"));
    if (ctx.onChanged) ctx.onChanged();
    end();
  }
  // The views follow the store's change signal; this only ends the move.
  EventManager::Done afterSave() {
    auto self = shared_from_this();
    return [self](const QString& error) {
      if (!error.isEmpty()) return self->end();  // the store told the user and put things back
      self->moved();
    };
  }

  void start(const QString& targetId);
  void applyScope(SeriesScope scope, const CalendarEvent& o, const QString& masterId, const DateTime& p);
  void moveWhole(const EventPtr& stored);
  void createVerifyDelete(const EventPtr& stored);
};

void MoveRun::start(const QString& targetId) {
  Engine& engine = *ctx.engine;
  EventManager& store = *ctx.events;
  const auto converted = EventConverter::toCalendarEvent(engine, store, ctx.event);
  if (targetId == converted->categoryId) return end();
  const auto found = calendarRegistry(engine).getCategory(targetId);
  if (!found) return end();
  target = *found;
  const EventManager::SeriesInstance series = store.parseSeriesInstance(*converted);
  if (!series.master) return end();
  if (!series.master->recurrence) return moveWhole(store.storedEvent(series.master->id));
  if (!ctx.prompts.askScope) return end();
  auto self = shared_from_this();
  const DateTime p = series.date.value_or(converted->start.value_or(ctx.event.start));
  const SeriesChanges::ScopeQuestion question = [self](SeriesChanges::ScopeAnswer answer) {
    self->ctx.prompts.askScope(QStringLiteral("日程"), QStringLiteral("移动"), std::move(answer));
  };
  SeriesChanges::askScope(question, series.isInstance, [self, converted, series, p](std::optional<SeriesScope> scope) {
    if (!scope || self->ctx.context.isNull()) return self->end();
    self->applyScope(*scope, *converted, series.masterId, p);
  });
}

void MoveRun::applyScope(SeriesScope scope, const CalendarEvent& o, const QString& masterId, const DateTime& p) {
  EventManager& store = *ctx.events;
  // The series as stored now: the dialog took time.
  const EventPtr stored = store.storedEvent(masterId);
  if (!stored) return end();
  if (changesWholeSeries(scope) || !stored->recurrence || !o.start) return moveWhole(stored);
  if (detachesOccurrence(scope)) {
    // The occurrence becomes an event of the target calendar; the series
    // leaves out its day. Both in one write.
    auto single = freshEventFrom(o, *o.start, o.end);
    single->categoryId = target.id;
    SeriesChanges::applySingle(store, *stored, p, single, {}, afterSave());
    return;
  }
  const DateTime occurrence = occurrenceOn(*stored, p);
  // A counted series cut past its end has nothing to follow: it moves whole.
  CalendarEvent probe = *stored;
  if (cutBefore(probe, occurrence, *o.start, stored->allDay, store.workStateLookup()).nothingFollows())
    return moveWhole(stored);
  auto next = asNewEventIn(*stored, target.id);
  next->start = o.start;
  next->end = o.end;
  next->recurrence = *stored->recurrence;
  SeriesChanges::applyFollowing(store, *stored, occurrence, next, {}, afterSave());
}

void MoveRun::moveWhole(const EventPtr& stored) {
  if (!stored) return end();
  Engine& engine = *ctx.engine;
  EventManager& store = *ctx.events;
  const auto source = calendarRegistry(engine).getCategory(stored->categoryId);
  const QString sourceAccount = source ? source->accountId : QStringLiteral("default_account");
  if (sourceAccount == target.accountId && isLocalAccount(engine, target)) {
    auto changed = std::make_shared<CalendarEvent>(*stored);
    changed->categoryId = target.id;
    store.moveLocalSeriesExceptions(*stored, target.id);
    store.updateEvent(changed, afterSave());
    return;
  }
  const auto transfer = engine.get<EventEditorPorts>().transfer;
  if (!transfer) return createVerifyDelete(stored);
  auto desired = std::make_shared<CalendarEvent>(*stored);
  desired->categoryId = target.id;
  auto self = shared_from_this();
  QPointer<EventManager> guard(&store);
  transfer->hasPending(stored->id, store, [self, transfer, stored, desired, guard](bool pending, std::optional<QString> error) {
    if (error || !guard) {
      self->toast(error.value_or(QStringLiteral("移动未完成，已保存的日程会保留，请稍后重试。")));
      return self->end();
    }
    transfer->move(*stored, *desired, *guard, pending, [self](EventTransferService::MoveResult r) {
      if (r.stateError) {
        self->toast(*r.stateError);
        return self->end();
      }
      if (r.failed) {
        self->toast(QStringLiteral("移动未完成，已保存的日程会保留，请稍后重试。"));
        return self->end();
      }
      self->moved();
    });
  });
}

// Without a transfer service: the new event first, then a look at the file,
// and only then the old one goes. A failure on the way leaves the old event.
void MoveRun::createVerifyDelete(const EventPtr& stored) {
  EventManager& store = *ctx.events;
  auto created = asNewEventIn(*stored, target.id);
  auto self = shared_from_this();
  const QString sourceId = stored->id;
  logLine(QStringLiteral("moveEventToCategory: ") + sourceId + QStringLiteral(" -> ") + created->id);
  store.addEvent(created, [self, created, sourceId](const QString& error) {
    if (!error.isEmpty()) return self->end();
    self->ctx.engine->get<EventDatabase>().selectById(
        created->id, [self, created, sourceId](QList<Json> rows, const QString& error) {
          const bool onDisk = error.isEmpty() && rows.size() == 1 &&
                              QString::fromStdString(rows.first().value("categoryId", std::string())) ==
                                  created->categoryId;
          if (!onDisk) {
            self->toast(QStringLiteral("移动未完成，已保存的日程会保留，请稍后重试。"));
            return self->end();
          }
          self->ctx.events->deleteEvent(sourceId, [self](const QString& error) {
            if (!error.isEmpty()) return self->end();
            self->moved();
          });
        });
  });
}

// --- to-dos ---

struct TodoChange {
  Context ctx;
  std::function<void()> finished;
  void end() {
    if (auto f = std::exchange(finished, {})) f();
  }
};

// Saves a change of the master (the views follow the stores' change
// signals), then tells the user and `onChanged`.
void saveOnMaster(const Context& ctx, std::function<void()> finished, const std::function<bool(TodoItem&)>& change,
                  std::function<QString(const TodoItem&)> message) {
  auto run = std::make_shared<TodoChange>(TodoChange{ctx, std::move(finished)});
  if (!ctx.todos) return run->end();
  const auto master = masterTodo(*ctx.todos, ctx.event.id);
  if (!master) return run->end();
  TodoItem updated = *master;
  if (!change(updated)) return run->end();
  ctx.todos->updateTodo(updated, [run, updated, message = std::move(message)](const QString& error) {
    if (!error.isEmpty()) return run->end();
    if (message && run->ctx.prompts.toast) {
      const QString text = message(updated);
      if (!text.isEmpty()) run->ctx.prompts.toast(text);
    }
    if (run->ctx.onChanged) run->ctx.onChanged();
    run->end();
  });
}

}  // namespace emv_detail

using namespace emv_detail;

QList<AccountCalendars> moveCandidates(Engine& engine) {
  QList<AccountCalendars> out;
  for (const CalendarAccount& account : calendarRegistry(engine).accounts()) {
    AccountCalendars group{account.id, account.displayName, {}};
    for (const CalendarCategory& c : account.calendars) {
      if (!c.isWritable || c.id == QLatin1String(kTodoCategory)) continue;
      const auto info = directoryEntry(engine, c.id);
      group.calendars << CalendarChoice{c.id, c.name, info && info->color ? *info->color : 0xFF2196F3u};
    }
    if (!group.calendars.isEmpty()) out << group;
  }
  return out;
}

void moveCalendarEventToCategory(const EventItemActions::Context& ctx, const QString& targetCategoryId,
                                 std::function<void()> finished) {
  auto run = std::make_shared<MoveRun>();
  run->ctx = ctx;
  run->finished = std::move(finished);
  run->start(targetCategoryId);
}

std::shared_ptr<TodoItem> masterTodo(TodoManager& todos, const QString& id) {
  const qsizetype cut = id.indexOf(QLatin1String("__"));
  if (cut > 0)
    if (auto master = todos.getTodoById(id.left(cut))) return std::make_shared<TodoItem>(*master);
  if (auto held = todos.getTodoById(id)) return std::make_shared<TodoItem>(*held);
  return nullptr;
}

void moveTodoToList(const EventItemActions::Context& ctx, const QString& listId, std::function<void()> finished) {
  Engine* engine = ctx.engine;
  saveOnMaster(
      ctx, std::move(finished),
      [listId](TodoItem& t) {
        if (t.listId == listId) return false;
        t.listId = listId;
        return true;
      },
      [engine, listId](const TodoItem&) -> QString {
        const QList<TodoListItem> lists = engine->get<TodoAccountManager>().getAllLists();
        QString name = lists.isEmpty() ? QString() : lists.first().name;
        for (const TodoListItem& l : lists)
          if (l.id == listId) name = l.name;
        return QStringLiteral("已移动到「") + name + QStringLiteral("」");
      });
}

void toggleTodoStar(const EventItemActions::Context& ctx, std::function<void()> finished) {
  saveOnMaster(
      ctx, std::move(finished),
      [](TodoItem& t) {
        t.star = !t.star;
        return true;
      },
      [](const TodoItem& t) -> QString { return t.star ? QStringLiteral("已添加星标") : QStringLiteral("已取消星标"); });
}

void setTodoPriority(const EventItemActions::Context& ctx, TodoPriority priority, std::function<void()> finished) {
  saveOnMaster(
      ctx, std::move(finished),
      [priority](TodoItem& t) {
        if (t.priority == priority) return false;
        t.priority = priority;
        return true;
      },
      [priority](const TodoItem&) -> QString {
        return QStringLiteral("优先级已设为「") + TodoPriorityExt::toDescription(priority) + QStringLiteral("」");
      });
}

void setTodoTags(const EventItemActions::Context& ctx, const QStringList& tagIds, std::function<void()> finished) {
  saveOnMaster(
      ctx, std::move(finished),
      [tagIds](TodoItem& t) {
        t.tagIds = tagIds;
        return true;
      },
      {});
}

}  // namespace EntryMove
