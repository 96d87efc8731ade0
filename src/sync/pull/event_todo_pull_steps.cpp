#include "sync/pull/event_todo_pull_steps.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "sync/legacy/legacy_event_reader.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "sync/engine/queued_item_changes.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/legacy/legacy_todo_reader.h"
#include "sync/pull/category_pull_step.h"
#include "sync/pull/pull_step_support.h"
#include "sync/transport/server_sync_client.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// The readable name of an error's type: the event step tallies failures by it.
QString itemPullErrorTypeName(const std::exception& error) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(typeid(error).name());
}

// A store's pulled delete by remote id (the event or to-do store).
template <class Store>
QCoro::Task<> itemPullDelete(Store& store, QString remoteId) {
  QCoro::Task<QString> deleting = pullStoreCall(
      [&store, remoteId](std::function<void(const QString&)> done) { store.deleteByRemoteId(remoteId, done); });
  const QString error = co_await deleting;
  if (!error.isEmpty()) throw PullError(error);
}

// A store's pulled upsert; false when the store refused it for a newer or
// unsent local state (the row then stays staged, unreported). The store reads
// `item` and `record` during the call, from this frame: no copies.
template <class Store, class Item, class... Extra>
QCoro::Task<bool> itemPullUpsert(PullRun& run, Store& store, Item item, Json record, Extra... extra) {
  net::Await<std::pair<bool, QString>> storing([&store, &item, &record, extra...](std::function<void(std::pair<bool, QString>)> answer) {
    store.upsertFromServer(item, record, [answer](bool applied, const QString& error) { answer({applied, error}); },
                           extra...);
  });
  const auto [applied, error] = co_await storing;
  if (!error.isEmpty()) throw PullError(error);
  if (applied) run.emitPullItem();
  co_return applied;
}

// A record whose calendar resolves to nothing here.
class ItemPullMissingCategory final : public PullError {
 public:
  explicit ItemPullMissingCategory(const QString& text) : PullError(text) {}
};

// A pulled delete meeting this device's unsent edit of the item (found by its
// local copy, else by the queued change that names the row): the edit is
// kept aside for the user, never sent on its own, and the item goes.
void itemPullDeleteOverUnsent(PullRun& run, SyncEntityType type, const QString& localId, const QString& remoteId) {
  (void)pullDeletedOverUnsent(run, type, localId.isEmpty() ? pullQueuedIdFor(run, type, remoteId) : localId);
}

// The local id of the event whose offered change (one a copy or a delete
// from the cloud replaced) names the server row `remoteId`, or empty. Only
// the app's cloud replaces changes: a CalDAV event's row number is never
// taken for the cloud's.
QString eventPullOfferedIdFor(PullRun& run, const QString& remoteId) {
  SyncQueueManager* sync = run.sync();
  if (!sync || remoteId.isEmpty()) return {};
  for (const SyncQueueEntryPtr& e : sync->queueItems())
    if (e->entityType == SyncEntityType::event && CloudWriteConflicts::isReplaced(*e) &&
        (e->remoteId == remoteId || e->snapshotRemoteId() == remoteId))
      return e->entityId;
  return {};
}

// A series copy that replaced this device's change of it, stored now: a day
// that change took out of the series (an entry of its own now) stays out, here
// and, sent as this device's change beside the one that waits, everywhere,
// so that it never shows twice while the user chooses.
QCoro::Task<> eventPullKeepLeftOutDays(PullRun& run, QString offeredId, QString remoteId) {
  auto& events = run.engine().get<EventManager>();
  const EventPtr stored = events.getEventByRemoteId(remoteId);
  SyncQueueManager* sync = run.sync();
  if (!stored || !sync) co_return;
  const QString eventId = stored->id;
  const std::optional<CalendarEvent> withDays = CloudWriteConflicts::withOfferedLeftOutDays(*sync, offeredId, *stored);
  if (!withDays) co_return;
  auto changed = std::make_shared<CalendarEvent>(*withDays);
  changed->syncStatus = SyncStatus::pending;
  changed->updatedAt = DateTime::now(run.engine().clock());
  QCoro::Task<QString> writing = pullStoreCall([&events, changed](std::function<void(const QString&)> done) {
    events.updateEvent(changed, EventManager::UpdateOptions{.syncToServer = false, .touchTimestamps = false}, done);
  });
  if (const QString error = co_await writing; !error.isEmpty()) throw PullError(error);
  run.leaveIfAborted();
  logLine(QStringLiteral("[Pull] 本机从重复日程中单独修改的日子保留在云端版本中: ") + eventId);
  const EventPtr written = events.getEvent(eventId);
  if (!written || !run.sync()) co_return;
  QCoro::Task<QString> queueing = run.sync()->addEventSyncTask(*written, SyncOperationType::update);
  if (const QString error = co_await queueing; !error.isEmpty()) throw PullError(error);
}

// The marks of the series whose days some entry held here was taken out of,
// gathered once per event step, at its first series row.
using EventPullExceptionKeys = std::optional<QSet<QString>>;

// A pulled series, or an entry taken out of one, stored now: whichever comes
// first, the series leaves out the days its own exceptions held here take.
// Quietly, and not sent: the series' row may be another device's whole
// series that never heard of the day, and every device that holds the day's
// entry leaves it out the same way, so none shows the day twice.
QCoro::Task<> eventPullLeaveOutOwnDays(PullRun& run, QString remoteId, EventPullExceptionKeys& keys) {
  auto& events = run.engine().get<EventManager>();
  const EventPtr stored = events.getEventByRemoteId(remoteId);
  if (!stored) co_return;
  EventPtr series = stored;
  if (const std::optional<EventManager::SeriesExceptionMark> mark = EventManager::seriesExceptionMark(*stored)) {
    if (keys) keys->insert(mark->key);
    series = events.seriesOfException(*stored);
  } else if (stored->recurrence) {
    if (!keys) {
      keys.emplace();
      for (const EventPtr& e : events.getAllEvents())
        if (const auto m = EventManager::seriesExceptionMark(*e)) keys->insert(m->key);
    }
    const QStringList own = EventManager::seriesExceptionKeys(*stored);
    if (std::none_of(own.cbegin(), own.cend(), [&keys](const QString& k) { return keys->contains(k); })) co_return;
  } else {
    co_return;
  }
  if (!series) co_return;
  const std::optional<CalendarEvent> withDays = events.withOwnExceptionDaysLeftOut(*series);
  if (!withDays) co_return;
  auto changed = std::make_shared<CalendarEvent>(*withDays);
  QCoro::Task<QString> writing = pullStoreCall([&events, changed](std::function<void(const QString&)> done) {
    events.updateEvent(changed,
                       EventManager::UpdateOptions{.notifyChange = false, .syncToServer = false, .touchTimestamps = false,
                                                   .pulled = true},
                       done);
  });
  if (const QString error = co_await writing; !error.isEmpty()) throw PullError(error);
  logLine(QStringLiteral("[Pull] 重复日程略去其单独修改的日子: ") + changed->id);
}

// A row's `data` decoded (none when absent or empty), or why it does not decode.
struct ItemPullPayload {
  std::optional<Json> object;
  std::optional<QString> error;
};

// The payloads of `rows`, index for index, decoded on a worker: a first
// pull's ten thousand would hold the loop. The rows come back with them.
QCoro::Task<std::pair<QList<Json>, QList<ItemPullPayload>>> itemPullDecodePayloads(QObject* context, QList<Json> rows) {
  using Decoded = std::pair<QList<Json>, QList<ItemPullPayload>>;
  net::Await<Decoded> decoding([context, rows = std::move(rows)](std::function<void(Decoded)> answer) mutable {
    runInBackground(
        context,
        [rows = std::move(rows)]() mutable {
          QList<ItemPullPayload> payloads;
          payloads.reserve(rows.size());
          for (const Json& row : std::as_const(rows)) {
            ItemPullPayload payload;
            // Rows that are no objects never reach their payload.
            if (row.is_object()) {
              try {
                payload.object = pulledDataObject(row.value("data", Json()));
              } catch (const PullError& error) {
                payload.error = error.text();
              }
            }
            payloads.append(std::move(payload));
          }
          return Decoded{std::move(rows), std::move(payloads)};
        },
        [answer](Decoded decoded) { answer(std::move(decoded)); });
  });
  co_return co_await decoding;
}

// A payload decoded ahead, taken where the row's loop reads it.
std::optional<Json> itemPullTakePayload(ItemPullPayload& payload) {
  if (payload.error) throw PullError(*payload.error);
  return std::move(payload.object);
}

[[noreturn]] void itemPullWrongKind(const char* key) {
  throw PullError(QStringLiteral("待办扩展字段类型无效：") + QString::fromLatin1(key));
}

}  // namespace

// ---- events

QSet<QString> EventPullStep::unsentRemoteIds(PullRun& run) {
  QSet<QString> out;
  for (const EventPtr& event : run.engine().get<EventManager>().getAllEvents())
    if (!event->remoteId.isEmpty() && event->syncStatus != SyncStatus::synced) out.insert(event->remoteId);
  return out;
}

// The pull's writes were quiet: the views query again and the pages that
// follow the change counter reload, once.
void EventPullStep::refresh(PullRun& run) {
  auto& events = run.engine().get<EventManager>();
  events.queryInputsChanged();
  events.triggerChangeNotify();
}

QCoro::Task<> EventPullStep::apply(PullRun& run, const Json& data) {
  const ServerDataType kind = type();
  // A pull of every event (a first one, or one that brings back a calendar's
  // events) reads rows this device has met before: they offer nothing
  // against a delete made here.
  QCoro::Task<std::optional<qint64>> reading = run.engine().get<ServerSyncClient>().getLastServerTime(kind);
  const std::optional<qint64> cursor = co_await reading;
  const bool rereading = !cursor || *cursor < 1;
  QCoro::Task<QList<Json>> recovering = run.recoverRows(kind, PullRun::listOf(data, kind));
  auto& events = run.engine().get<EventManager>();
  QCoro::Task<std::pair<QList<Json>, QList<ItemPullPayload>>> decoding =
      itemPullDecodePayloads(&events, dedupePulledRows(co_await recovering));
  auto [rows, payloads] = co_await decoding;
  run.state.eventFailureCounts.clear();
  const int year = DateTime::now(run.engine().clock()).year();
  EventPullExceptionKeys exceptionKeys;
  int counted = 0;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const Json& row = std::as_const(rows)[i];  // (const: the acknowledgement slice shares the list)
    run.leaveIfAborted();
    bool acknowledge = false;
    bool count = true;
    try {
      const PulledRow pulled = PulledRow::read(row);
      const QString clientId = pulledClientId(row);
      const EventPtr own = pulled.isDelete || clientId.isEmpty() ? nullptr : events.getEvent(clientId);
      if (own && pullIsOwnUnsentRow(run, SyncEntityType::event, clientId, pulled.remoteId, own->remoteId,
                                        own->syncStatus != SyncStatus::synced)) {
        // The event learns its row's server id now: its pushes answered by a
        // later reply book it against that row.
        auto bound = std::make_shared<CalendarEvent>(*own);
        bound->remoteId = pulled.remoteId;
        QCoro::Task<QString> binding = pullStoreCall([&events, bound](std::function<void(const QString&)> done) {
          events.updateEvent(bound,
                             EventManager::UpdateOptions{.notifyChange = false, .refreshNotifications = false,
                                                         .syncToServer = false, .touchTimestamps = false, .pulled = true},
                             done);
        });
        if (const QString error = co_await binding; !error.isEmpty()) throw PullError(error);
        count = false;
      } else if (!pulled.isDelete && run.pendingEventDeleteRemoteIds.contains(pulled.remoteId) &&
                 !(run.sync() && pullWeighUnsent(run, SyncEntityType::event,
                                                 pullQueuedIdFor(run, SyncEntityType::event, pulled.remoteId),
                                                 std::nullopt) == CloudWriteConflicts::Unsent::replaced)) {
        // Deleted on this device, the deletion not yet sent (or on its way):
        // not brought back.
        acknowledge = true;
        count = false;
      } else if (pulled.isDelete) {
        const EventPtr mine = events.getEventByRemoteId(pulled.remoteId);
        itemPullDeleteOverUnsent(run, SyncEntityType::event, mine ? mine->id : QString(), pulled.remoteId);
        QCoro::Task<> deleting = itemPullDelete(events, pulled.remoteId);
        co_await deleting;
        run.emitPullItem();
        acknowledge = true;
        count = false;
      } else if (std::optional<Json> decoded = itemPullTakePayload(payloads[i]); !decoded) {
        run.recordEventFailure(QStringLiteral("missing_payload"));
      } else {
        Json& record = *decoded;
        // A change elsewhere inside a calendar deleted here, the delete unsent:
        // the calendar comes back, the delete waits offered.
        if (!rereading && legacy::shouldSkipLegacyEventForDeletedCategory(record, run.deletedCategoryRemoteIds)) {
          QCoro::Task<bool> meeting = CategoryPullStep::deletedHereMeetsAnEditInside(
              run, QString::number(pullIntOf(record.value("rss_id", Json())).value_or(0)));
          co_await meeting;
        }
        if (legacy::shouldSkipLegacyEventForDeletedCategory(record, run.deletedCategoryRemoteIds)) {
          // Its calendar is gone: so is any copy of the event here.
          QCoro::Task<> deleting = itemPullDelete(events, pulled.remoteId);
          co_await deleting;
          acknowledge = true;
          count = false;
        } else {
          const legacy::LegacyEventReading reading =
              legacy::convertLegacyEvent(record, pulled.remoteId, run.categoryIdAliases, year);
          if (!reading.event)
            throw ItemPullMissingCategory(reading.missingCategory ? reading.missingCategory->toString() : QString());
          auto event = std::make_shared<CalendarEvent>(*reading.event);
          if (const QString why = legacy::restorePulledEventFields(*event, record, year); !why.isEmpty())
            throw PullError(why);
          if (event->specialData)
            if (const auto category = CalendarAccountManager::getSystemCategoryIdForSpecialType(event->specialData->type))
              event->categoryId = *category;
          const std::optional<DateTime> pulledStamp = event->updatedAt;
          const EventPtr mine = events.getEventByRemoteId(pulled.remoteId);
          // This device's change of it: an edit of its copy, or one a delete
          // from elsewhere took its copy from (it waits offered).
          const QString queueId = mine ? mine->id : eventPullOfferedIdFor(run, pulled.remoteId);
          const CloudWriteConflicts::Unsent unsent = queueId.isEmpty()
                                                         ? CloudWriteConflicts::Unsent::none
                                                         : pullWeighUnsent(run, SyncEntityType::event, queueId, pulledStamp);
          if (unsent == CloudWriteConflicts::Unsent::waits) {
            count = false;
          } else {
            QCoro::Task<bool> storing = itemPullUpsert(run, events, std::move(event), std::move(record));
            acknowledge = co_await storing;
            if (unsent == CloudWriteConflicts::Unsent::replaced) {
              QCoro::Task<> carrying = eventPullKeepLeftOutDays(run, queueId, pulled.remoteId);
              co_await carrying;
            }
            if (acknowledge) {
              QCoro::Task<> leaving = eventPullLeaveOutOwnDays(run, pulled.remoteId, exceptionKeys);
              co_await leaving;
            }
          }
        }
      }
    } catch (const ItemPullMissingCategory&) {
      // A calendar still missing counts only while a calendar row waits too;
      // either way the row waits staged for its calendar.
      if (run.categoryRetained) run.recordEventFailure(QStringLiteral("missing_category"));
    } catch (const std::exception& error) {
      run.recordEventFailure(itemPullErrorTypeName(error));
    }
    QCoro::Task<> ending = run.endRow(kind, rows, i, acknowledge, count ? &counted : nullptr);
    co_await ending;
  }
  run.eventRetained = !run.state.eventFailureCounts.isEmpty();
  QCoro::Task<> ending = run.endType(kind, QStringLiteral("日程"), run.eventRetained, std::nullopt, data);
  co_await ending;
}

// ---- to-dos

QSet<QString> TodoPullStep::unsentRemoteIds(PullRun& run) {
  QSet<QString> out;
  for (const TodoPtr& todo : run.engine().get<TodoManager>().getAllTodos())
    if (todo->needsCloudSync && !todo->remoteId.isEmpty()) out.insert(todo->remoteId);
  return out;
}

void TodoPullStep::refresh(PullRun& run) { run.engine().get<TodoManager>().refresh(); }

void TodoPullStep::applyOverlay(TodoItem& todo, const Json& ext) {
  auto present = [&ext](const char* key) { return ext.contains(key) && !ext.at(key).is_null(); };
  auto text = [&ext](const char* key) {
    if (!ext.at(key).is_string()) itemPullWrongKind(key);
    return json::toQ(ext.at(key).get<std::string>());
  };
  if (present("order")) {
    if (!ext.at("order").is_number_integer()) itemPullWrongKind("order");
    todo.order = int(ext.at("order").get<qint64>());
  }
  if (present("star")) {
    if (!ext.at("star").is_boolean()) itemPullWrongKind("star");
    todo.star = ext.at("star").get<bool>();
  }
  if (present("priority")) {
    if (!ext.at("priority").is_number_integer()) itemPullWrongKind("priority");
    const qint64 p = ext.at("priority").get<qint64>();
    if (p < 0 || p > 3) throw PullError(QStringLiteral("待办优先级超出范围：") + QString::number(p));
    todo.priority = TodoPriority(p);
  }
  if (present("location")) todo.location = text("location");
  if (present("startTimezoneDefinition")) todo.startTimezoneDefinition = pullTextOf(ext.at("startTimezoneDefinition"));
  if (present("endTimezoneDefinition")) todo.endTimezoneDefinition = pullTextOf(ext.at("endTimezoneDefinition"));
  if (present("startTimezone")) todo.startTimezone = text("startTimezone");
  if (present("endTimezone")) todo.endTimezone = text("endTimezone");
  // A time text that does not parse writes no time.
  if (present("createdAt"))
    if (const auto at = DateTime::parseIso8601(text("createdAt"))) todo.createdAt = *at;
  if (present("updatedAt"))
    if (const auto at = DateTime::parseIso8601(text("updatedAt"))) todo.updatedAt = *at;
  if (present("specialData")) {
    if (!ext.at("specialData").is_object()) itemPullWrongKind("specialData");
    todo.specialData = SpecialEventData::fromJson(ext.at("specialData"));
  }
  if (present("reminders") && ext.at("reminders").is_array()) {
    QList<EventReminder> reminders;
    for (const Json& r : ext.at("reminders")) {
      if (!r.is_object()) itemPullWrongKind("reminders");
      reminders.append(EventReminder::fromJson(r));
    }
    todo.reminders = reminders;
  }
}

QCoro::Task<> TodoPullStep::apply(PullRun& run, const Json& data) {
  const ServerDataType kind = type();
  QCoro::Task<QList<Json>> recovering = run.recoverRows(kind, PullRun::listOf(data, kind));
  QList<Json> rows = dedupePulledRows(co_await recovering);
  auto& engine = run.engine();
  auto& todos = engine.get<TodoManager>();
  bool retained = false;
  std::optional<QString> reason;
  int counted = 0;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const Json& row = std::as_const(rows)[i];  // (const: the acknowledgement slice shares the list)
    run.leaveIfAborted();
    bool acknowledge = false;
    bool count = true;
    QString remoteId;
    try {
      const PulledRow pulled = PulledRow::read(row);
      remoteId = pulled.remoteId;
      const QString clientId = pulledClientId(row);
      const TodoPtr own = pulled.isDelete || clientId.isEmpty() ? nullptr : todos.getTodoById(clientId);
      if (own && pullIsOwnUnsentRow(run, SyncEntityType::todo, clientId, remoteId, own->remoteId, own->needsCloudSync)) {
        count = false;
      } else if (pulled.isDelete) {
        const TodoPtr mine = todos.getTodoByRemoteId(remoteId);
        itemPullDeleteOverUnsent(run, SyncEntityType::todo, mine ? mine->id : QString(), remoteId);
        QCoro::Task<> deleting = itemPullDelete(todos, remoteId);
        co_await deleting;
        run.emitPullItem();
        count = false;
        // Acknowledged also when the store passed over it for an edit made
        // meanwhile: the edit stays and goes up; the row is not offered again.
        acknowledge = true;
      } else if (const std::optional<Json> decoded = pulledDataObject(pulled.data); !decoded) {
        retained = true;
        if (!reason) reason = QStringLiteral("待办 remoteId=") + remoteId + QStringLiteral(" 的数据为空或格式无效");
      } else {
        const Json& payload = *decoded;
        net::Await<std::pair<std::optional<TodoItem>, QString>> reading(
            [&engine, payload, remoteId](std::function<void(std::pair<std::optional<TodoItem>, QString>)> answer) {
              legacy::convertLegacyTodo(engine, payload, remoteId, true, &engine.get<TodoTagManager>(),
                                        [answer](std::optional<TodoItem> todo, const QString& error) {
                                          answer({std::move(todo), error});
                                        });
            });
        auto [converted, readError] = co_await reading;
        // A list or tag that has not arrived yet fails the row like any other
        // reason: it stays staged, and the run is reported and retried.
        if (!converted) throw PullError(readError);
        TodoItem todo = std::move(*converted);
        if (payload.contains("ext_data") && payload.at("ext_data").is_object()) applyOverlay(todo, payload.at("ext_data"));
        // This device's unsent change of it: an edit of its copy, or the
        // delete of a copy it no longer holds.
        const TodoPtr mine = todos.getTodoByRemoteId(remoteId);
        const QString queueId = mine ? mine->id : pullQueuedIdFor(run, SyncEntityType::todo, remoteId);
        const CloudWriteConflicts::Unsent unsent = queueId.isEmpty()
                                                       ? CloudWriteConflicts::Unsent::none
                                                       : pullWeighUnsent(run, SyncEntityType::todo, queueId, todo.updatedAt);
        if (unsent == CloudWriteConflicts::Unsent::waits) {
          count = false;
        } else {
          QCoro::Task<bool> storing = itemPullUpsert(run, todos, todo, payload, unsent == CloudWriteConflicts::Unsent::replaced);
          acknowledge = co_await storing;
        }
      }
    } catch (const std::exception& error) {
      // Every row that does not apply, an id that is no server id included,
      // is a failed row: kept staged, logged, and the run reports it.
      const QString text = QString::fromStdString(error.what());
      if (!reason) reason = text;
      logLine(QStringLiteral("解析/处理远端待办失败: ") + text + QStringLiteral("\nstep=todo remoteId=") +
              (remoteId.isEmpty() ? pulledIdText(row) : remoteId));
      retained = true;
    }
    QCoro::Task<> ending = run.endRow(kind, rows, i, acknowledge, count ? &counted : nullptr);
    co_await ending;
  }
  QCoro::Task<> ending = run.endType(kind, QStringLiteral("待办"), retained, reason, data);
  co_await ending;
}
