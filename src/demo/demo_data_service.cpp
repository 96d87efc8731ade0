#include "demo/demo_data_service.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "reminders/notifications/notification_manager.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_manager.h"
#include "engine/preferences_store.h"
#include "record/record_manager.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/transport/server_sync_client.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "utils/log.h"

#include <algorithm>
#include <QSet>

namespace {

// Awaits a store call that answers with an error text (empty: success).
QCoro::Task<QString> demoStep(const std::function<void(std::function<void(const QString&)>)>& start_) {
  const auto start = start_;
  net::Await<QString> answer([start](std::function<void(QString)> done) {
    start([done](const QString& error) { done(error); });
  });
  co_return co_await answer;
}

QString demoLatin(const char* text) { return QString::fromLatin1(text); }

}  // namespace

DateTime DemoDataService::_now() const { return DateTime::now(_engine.clock()); }

// ---- helpers shared by the seeding steps

EventReminder DemoDataService::_minutesBefore(int minutes) {
  return EventReminder(ReminderTrigger::relative(std::chrono::minutes(minutes), ReminderTriggerType::beforeStart),
                       ReminderAction::notification);
}

EventReminder DemoDataService::_daysBeforeAtMorning(int days, int hour) {
  return EventReminder(ReminderTrigger::relative(std::chrono::hours(days * 24 + hour), ReminderTriggerType::beforeStart),
                       ReminderAction::notification);
}

std::optional<DateTime> DemoDataService::_latestOccurrenceOnOrBefore(const TodoItem& todo, const DateTime& at) {
  if (!todo.recurrence || !todo.start || todo.start->isAfter(at)) return std::nullopt;
  const DateTime start = *todo.start;
  DateTime limit = at;
  if (const auto& until = todo.recurrence->until(); until && until->isBefore(at)) limit = *until;
  QList<DateTime> candidates{start};
  candidates << todo.generateOccurrencesSafely(limit, start);
  std::optional<DateTime> taken;
  for (const DateTime& candidate : candidates) {
    if (candidate.isAfter(limit)) continue;
    bool excluded = false;
    if (todo.exDates)
      for (const DateTime& ex : *todo.exDates) excluded = excluded || ex.isSameDate(candidate);
    if (excluded) continue;
    if (!taken || candidate.isAfter(*taken)) taken = candidate;
  }
  return taken;
}

TodoItem DemoDataService::_withRecurringOffset(const TodoItem& todo, const DateTime& at) {
  const std::optional<DateTime> latest = _latestOccurrenceOnOrBefore(todo, at);
  if (!latest) return todo;
  TodoItem::Changes changes;
  changes.repeatOffsetDate = *latest;
  return todo.copyWith(changes, TodoSeriesContext{.now = at, .workState = {}});
}

// ---- the guard: the demo replaces only defaults and an earlier demo set

QCoro::Task<QString> DemoDataService::checkStoresReplaceable() {
  const QString refused = QString::fromUtf8(refusedText);
  auto& notes = _engine.get<NoteManager>();
  auto& records = _engine.get<RecordManager>();
  auto& courses = _engine.get<CourseManager>();
  // Stores not read yet cannot tell what they hold.
  QCoro::Task<QString> notesLoaded = demoStep([&notes](auto done) { notes.init(done); });
  if (!(co_await notesLoaded).isEmpty()) co_return refused;
  QCoro::Task<QString> recordsLoaded = demoStep([&records](auto done) { records.init(done); });
  if (!(co_await recordsLoaded).isEmpty()) co_return refused;
  QCoro::Task<QString> coursesLoaded = demoStep([&courses](auto done) { courses.init(done); });
  if (!(co_await coursesLoaded).isEmpty()) co_return refused;
  auto& events = _engine.get<EventManager>();
  auto& todos = _engine.get<TodoManager>();
  if (events.loadState() != EventManager::LoadState::loaded || !todos.hasLoaded()) co_return refused;
  QSet<QString> calendars;
  for (const CalendarAccount& account : CalendarAccountManager::builtInAccounts())
    for (const CalendarCategory& category : account.calendars) calendars << account.id + QLatin1Char('/') + category.id;
  // Unsent uploads are the user's work whatever the stores hold. Two send none of
  // it: the delete of a row the cloud never had, and the first upload of a
  // built-in calendar (queued along with an event put in it), which every store has.
  const QList<SyncQueueEntryPtr> queued = _engine.get<SyncQueueManager>().queueItems();
  if (std::any_of(queued.cbegin(), queued.cend(), [&calendars](const SyncQueueEntryPtr& e) {
        if (!e->remoteId.value_or(QString()).isEmpty() || !e->snapshotRemoteId().value_or(QString()).isEmpty())
          return true;
        if (e->operationType == SyncOperationType::remove) return false;
        const auto* calendar = syncEntryAs<CategorySyncEntry>(*e);
        return e->operationType != SyncOperationType::create || !calendar || !calendar->snapshot ||
               !calendars.contains(calendar->snapshot->accountId + QLatin1Char('/') + calendar->snapshot->id);
      }))
    co_return refused;
  // The sample set of the demo session still stored may be replaced; a marker
  // that outlived its session (a sign-out whose last step failed) stands for
  // nothing, and the stores are looked at as ever.
  if (_engine.preferences().getBool(demoLatin(seededMarkerKey)).value_or(false) &&
      _engine.get<UserManager>().storedSessionIsDemo())
    co_return QString();

  if (events.eventCount() > 0 || todos.todoCount() > 0 || !notes.notes().isEmpty() ||
      !records.allRecords().isEmpty() || !records.getAllCategoryMetas().isEmpty() || !courses.timetables().isEmpty())
    co_return refused;
  QSet<QString> lists{demoLatin(TodoAccountManager::inboxId), QStringLiteral("work"), QStringLiteral("personal")};
  for (const TodoListItem& list : _demoTodoLists()) lists << list.id;
  for (const TodoListItem& list : _engine.get<TodoAccountManager>().getAllLists())
    if (list.accountId != demoLatin(TodoAccountManager::defaultAccountId) || !lists.contains(list.id)) co_return refused;
  QSet<QString> tags;
  for (const TodoTag& tag : _defaultTags()) tags << tag.id;
  for (const TodoTag& tag : _demoTodoTags()) tags << tag.id;
  for (const TodoTag& tag : _engine.get<TodoTagManager>().getAllTags())
    if (!tags.contains(tag.id)) co_return refused;
  for (const char* id : demoCalendarIds)
    calendars << CalendarAccountManager::defaultAccountId + QLatin1Char('/') + demoLatin(id);
  for (const CalendarAccount& account : _engine.get<CalendarAccountManager>().accounts())
    for (const CalendarCategory& category : account.calendars)
      if (!calendars.contains(account.id + QLatin1Char('/') + category.id)) co_return refused;
  co_return QString();
}

// ---- activation and wipe

QCoro::Task<QString> DemoDataService::activateDemoAccount() {
  QCoro::Task<QString> check = checkStoresReplaceable();
  const QString refused = co_await check;
  if (!refused.isEmpty()) co_return refused;
  QCoro::Task<QString> seeding = _seedAll();
  const QString error = co_await seeding;
  if (!error.isEmpty()) {
    logLine(QStringLiteral("[DemoDataService] 演示数据初始化失败: ") + error);
    // No half set stays behind: back to the defaults before the sign-in reports.
    QCoro::Task<QString> wipe = clearDemoLocalData();
    const QString wipeError = co_await wipe;
    if (!wipeError.isEmpty()) logLine(QStringLiteral("[DemoDataService] 清理未完成的演示数据失败: ") + wipeError);
    co_return error;
  }
  auto& prefs = _engine.preferences();
  net::Await<bool> marked([&prefs](std::function<void(bool)> done) { prefs.setBool(demoLatin(seededMarkerKey), true, done); });
  co_await marked;
  _engine.get<EventManager>().queryInputsChanged();
  _engine.get<TodoManager>().refresh();
  // The bulk inserts scheduled no reminders: one rebuild schedules them all.
  _engine.get<NotificationManager>().scheduleStartupRebuild(5000);
  co_return QString();
}

QCoro::Task<QString> DemoDataService::_seedAll() {
  using Step = QCoro::Task<QString> (DemoDataService::*)();
  for (const Step step : {&DemoDataService::clearDemoLocalData, &DemoDataService::_seedCalendarCategories,
                          &DemoDataService::_seedTodoListsAndTags, &DemoDataService::_seedCalendarEvents,
                          &DemoDataService::_seedCourseTable, &DemoDataService::_seedTodoItems,
                          &DemoDataService::_seedRecords, &DemoDataService::_seedNotes}) {
    QCoro::Task<QString> running = (this->*step)();
    const QString error = co_await running;
    if (!error.isEmpty()) co_return error;
  }
  co_return QString();
}

QCoro::Task<QString> DemoDataService::clearDemoLocalData() {
  QCoro::Task<bool> cursors = _engine.get<ServerSyncClient>().clearLastServerTimes();
  if (!co_await cursors) co_return QStringLiteral("同步游标清除失败");
  QCoro::Task<QString> queue = _engine.get<SyncQueueManager>().clearQueue();
  if (const QString error = co_await queue; !error.isEmpty()) co_return error;
  Engine& engine = _engine;
  const QList<std::function<void(std::function<void(const QString&)>)>> steps = {
      [&engine](auto done) { engine.get<EventManager>().clearAllLocalData(done); },
      [&engine](auto done) { engine.get<TodoManager>().clearAllLocalData(done); },
      [&engine](auto done) { engine.get<CourseManager>().clearAll(done); },
      [&engine](auto done) { engine.get<NoteManager>().clearAll(done); },
      [&engine](auto done) { engine.get<RecordManager>().clearAllData(done); },
      [&engine](auto done) { engine.get<TodoTagManager>().resetToDefaults(done); },
      [&engine](auto done) { engine.get<TodoAccountManager>().resetToDefaults(done); },
      [&engine](auto done) { engine.get<CalendarAccountManager>().resetToDefaults(done); },
  };
  for (const auto& step : steps) {
    QCoro::Task<QString> running = demoStep(step);
    if (const QString error = co_await running; !error.isEmpty()) co_return error;
  }
  auto& prefs = _engine.preferences();
  net::Await<bool> unmarked([&prefs](std::function<void(bool)> done) { prefs.remove(demoLatin(seededMarkerKey), done); });
  co_await unmarked;
  co_return QString();
}
