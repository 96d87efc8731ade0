#include "sync/transport/reminder_warmup_collector.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "cycle/cycle_reminder_reporter.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "reminders/notifications/reminder_operation_queue.h"
#include "settings/settings_manager.h"
#include "sync/transport/reminder_batches.h"
#include "sync/transport/server_sync_client.h"
#include "time/date_time.h"
#include "user/user_manager.h"
#include "utils/log.h"

#include <QScopeGuard>

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

constexpr int kWarmupEventType = 1;
constexpr int kWarmupTodoType = 2;
constexpr int kWarmupCourseType = 12;

QString warmupClientId(const Json& row) {
  const auto it = row.find("client_id");
  if (it == row.end() || !it->is_string()) return {};
  return json::toQ(it->get<std::string>()).trimmed();
}

QStringList warmupDistinctIds(const QStringList& ids) {
  QStringList out;
  QSet<QString> seen;
  for (const QString& raw : ids) {
    const QString id = raw.trimmed();
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    out << id;
  }
  return out;
}

QString warmupCode(const ServerSyncClient::ReminderResult& r) {
  return r.code ? QString::number(*r.code) : QStringLiteral("null");
}

QString warmupOk(bool ok) { return ok ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

ReminderWarmupCollector::ReminderWarmupCollector(Engine& engine) : _engine(engine), _store(engine.preferences()) {
  connect(&_renewalTimer, &QTimer::timeout, this, [this] { checkRenewal(); });
}
ReminderWarmupCollector::~ReminderWarmupCollector() = default;

// ---- session and settings

QString ReminderWarmupCollector::_accountId() const {
  const auto& user = _engine.get<UserManager>().currentUser;
  return user ? QString::number(user->id) : QString();
}

std::optional<QString> ReminderWarmupCollector::_token() const { return _engine.get<UserManager>().token; }

bool ReminderWarmupCollector::_canUploadRemoteReminders() const {
  const auto& user = _engine.get<UserManager>();
  return user.isCloudSyncEnabled() && user.currentUser && user.currentUser->id >= 1;
}

bool ReminderWarmupCollector::_sessionIs(const QString& account) const {
  return _canUploadRemoteReminders() && _accountId() == account;
}

qint64 ReminderWarmupCollector::_now() const { return _engine.clock().nowMillis(); }

qint64 ReminderWarmupCollector::_syncSettingsRevision() const {
  return _engine.get<SettingsManager>().cloudSyncRevision();
}

bool ReminderWarmupCollector::_configured() {
  if (_engine.get<ServerSyncClient>().isConfigured()) return true;
  if (!std::exchange(_saidNotConfigured, true))
    logLine(QStringLiteral("[ReminderWarmup] ") + ServerSyncClient::notConfiguredText);
  return false;
}

void ReminderWarmupCollector::_runConfigured(QCoro::Task<> (ReminderWarmupCollector::*flow)(),
                                             std::function<void()> done) {
  if (!_configured()) {
    if (done) done();
    return;
  }
  (this->*flow)().then([done = std::move(done)] {
    if (done) done();
  });
}

void ReminderWarmupCollector::_queue(Work work, std::function<void()> done) {
  _engine.get<ReminderOperationQueue>().run(
      QStringLiteral("remote"),
      [work = std::move(work)](ReminderOperationQueue::Finished finished) { work().then(std::move(finished)); },
      std::move(done));
}

// ---- rows of one item

void ReminderWarmupCollector::_removePending(const QString& clientId) {
  const QString id = clientId.trimmed();
  // The scan hands over thousands of items, nearly all new: no walk for them.
  if (!_pendingIds.remove(id)) return;
  _pendingRows.removeIf([&id](const Json& row) { return warmupClientId(row) == id; });
}

void ReminderWarmupCollector::_appendPending(const QList<Json>& rows) {
  for (const Json& row : rows) _pendingIds.insert(warmupClientId(row));
  _pendingRows << rows;
}

void ReminderWarmupCollector::_setPending(QList<Json> rows) {
  _pendingRows = std::move(rows);
  _pendingIds.clear();
  for (const Json& row : std::as_const(_pendingRows)) _pendingIds.insert(warmupClientId(row));
}

QList<Json> ReminderWarmupCollector::_eventRows(const CalendarEvent& event, qint64 nowMs) const {
  if (!_rows || !_canUploadRemoteReminders()) return {};
  return _rows->eventRows(event, nowMs);
}

QList<Json> ReminderWarmupCollector::_todoRows(const TodoItem& todo, qint64 nowMs) const {
  if (!_rows || todo.isCompleted || !todo.reminders || todo.reminders->isEmpty() || !_canUploadRemoteReminders())
    return {};
  const QList<qint64> times = _rows->todoFireTimes(todo, nowMs);
  if (times.isEmpty()) return {};
  const QString zone = _rows->todoZone(todo);
  const Json source = _engine.get<ServerSyncClient>().reminderSourceFields(todo.remoteId, ServerDataType::todo);
  QList<Json> out;
  for (const qint64 at : times) {
    Json row{{"client_id", json::toStd(todo.id)}, {"item_type", "todo"}};
    for (auto it = source.begin(); it != source.end(); ++it) row[it.key()] = it.value();
    row["title"] = json::toStd(todo.getDynamicTitle(DateTime::fromMillis(at).year()));
    row["desc"] = json::toStd(todo.description.value_or(QString()));
    row["location"] = json::toStd(todo.location ? *todo.location : QString());
    row["timezone"] = json::toStd(zone);
    row["trigger_time"] = at;
    out << row;
  }
  return out;
}

QList<Json> ReminderWarmupCollector::courseRows(const CourseReminderWarmupItem& item) const {
  const CourseEntity& course = item.course;
  if (!course.enabled || course.isDeleted) return {};
  const QString clientId = course.stableKey().trimmed();
  if (course.uuid.trimmed().isEmpty()) return {};
  QList<Json> out;
  for (const qint64 at : item.reminderTimesUtcMs)
    out << Json{{"client_id", json::toStd(clientId)},      {"item_type", "course"},
                {"title", json::toStd(course.name)},       {"desc", json::toStd(course.notes)},
                {"location", json::toStd(course.defaultLocation)}, {"timezone", json::toStd(item.timezone)},
                {"trigger_time", at}};
  return out;
}

// ---- the start-up scan

void ReminderWarmupCollector::addEvent(const CalendarEvent& event) {
  if (!_engine.get<SettingsManager>().cloudSyncAllows(kWarmupEventType) || _windowAccepted) return;
  _removePending(event.id);
  _appendPending(_eventRows(event, _now()));
}

void ReminderWarmupCollector::addTodo(const TodoItem& todo) {
  if (!_engine.get<SettingsManager>().cloudSyncAllows(kWarmupTodoType) || _windowAccepted) return;
  _removePending(todo.id);
  _appendPending(_todoRows(todo, _now()));
}

void ReminderWarmupCollector::addCourse(const CourseReminderWarmupItem& item) {
  if (!_engine.get<SettingsManager>().cloudSyncAllows(kWarmupCourseType) || _windowAccepted) return;
  _removePending(item.course.stableKey());
  _appendPending(courseRows(item));
}

void ReminderWarmupCollector::markEventsDone() {
  _eventsDone = true;
  _tryReport();
}
void ReminderWarmupCollector::markTodosDone() {
  _todosDone = true;
  _tryReport();
}
void ReminderWarmupCollector::markCoursesDone() {
  _coursesDone = true;
  _tryReport();
}

void ReminderWarmupCollector::_tryReport() {
  if (!_configured()) return;
  QPointer<ReminderWarmupCollector> self(this);
  _queue([self] {
    return [](QPointer<ReminderWarmupCollector> self) -> QCoro::Task<> {
      if (!self) co_return;
      QCoro::Task<QString> report = self->_tryReportImpl();
      co_await report;
    }(self);
  });
}

// The cold start: the collected rows become the account's whole set. When a
// kind does not sync the service keeps its rows, so the stale ids of the kinds
// reported are withdrawn and the rows reported instead of replacing the set.
QCoro::Task<QString> ReminderWarmupCollector::_tryReportImpl() {
  QPointer<ReminderWarmupCollector> self(this);
  auto& settings = _engine.get<SettingsManager>();
  auto& client = _engine.get<ServerSyncClient>();
  const qint64 now = _now();
  const qint64 generation = _generation;
  const qint64 revision = _syncSettingsRevision();
  const bool partial = !settings.cloudSyncAllows(kWarmupEventType) || !settings.cloudSyncAllows(kWarmupTodoType) ||
                       !settings.cloudSyncAllows(kWarmupCourseType);
  if (_windowAccepted || !settings.enableCloudSync() || !_canUploadRemoteReminders() || !_eventsDone ||
      !_todosDone || !_coursesDone)
    co_return QString();
  QList<Json> rows;
  if (_eventsProvider && _todosProvider) {
    // The rows from scratch, with the cursors their source fields name.
    const QString noted = _accountId();
    auto eventCursor = client.getLastServerTime(ServerDataType::event);
    co_await eventCursor;
    if (!self) co_return QString();
    auto todoCursor = client.getLastServerTime(ServerDataType::todo);
    co_await todoCursor;
    if (!self || _accountId() != noted || _generation != generation || _syncSettingsRevision() != revision) co_return QString();
    const QList<Json> fresh =
        _collectRows(_eventsProvider(), _todosProvider(),
                     _coursesProvider ? _coursesProvider() : QList<CourseReminderWarmupItem>{}, now);
    for (const Json& row : fresh)
      if (client.reminderAllowed(row)) rows << row;
  } else {
    for (const Json& row : std::as_const(_pendingRows))
      if (client.reminderAllowed(row)) rows << row;
  }
  logLine(QStringLiteral("[ReminderWarmup] 冷启动全量替换: %1 条 reminders 窗口:%2d").arg(rows.size()).arg(windowDays));
  const QString account = _accountId();
  const std::optional<QString> token = _token();
  auto marking = _store.markDirty(account);
  auto mark = co_await marking;
  if (!self) co_return QString();
  if (!mark.first) co_return mark.second;

  bool ok = true;
  if (partial) {
    QSet<QString> present;
    for (const Json& row : std::as_const(rows)) present.insert(warmupClientId(row));
    QStringList stale;
    for (const auto& [id, accepted] : _store.accepted(account)) {
      if (present.contains(id) || accepted.isEmpty()) continue;
      if (std::all_of(accepted.begin(), accepted.end(), [&client](const Json& r) { return client.reminderAllowed(r); }))
        stale << id;
    }
    for (qsizetype at = 0; ok && at < stale.size(); at += cancelSlice) {
      if (_syncSettingsRevision() != revision || _accountId() != account) co_return QString();
      const QStringList slice = stale.mid(at, cancelSlice);
      auto cancelling = client.cancelBatchReminders(token, slice);
      const auto result = co_await cancelling;
      if (!self) co_return QString();
      if (!result.ok || _syncSettingsRevision() != revision) co_return QString();
      auto remembering = _store.remember(account, {}, slice);
      if (QString error = co_await remembering; !error.isEmpty() || !self) co_return error;
    }
  }
  if (rows.isEmpty()) {
    auto replacing = client.replaceAllReminders({}, token);
    const auto result = co_await replacing;
    if (!self) co_return QString();
    logLine(QStringLiteral("[ReminderWarmup] replace_all (empty) ok=") + warmupOk(result.ok) +
            QStringLiteral(" err=") + warmupCode(result));
    ok = result.ok;
  } else {
    auto sending = _sendBatches(rows, account, token, true, false);
    ok = co_await sending;
    if (!self) co_return QString();
  }
  const bool accepted = ok && _canUploadRemoteReminders() && _accountId() == account && _generation == generation &&
                        _syncSettingsRevision() == revision;
  _windowAccepted = accepted;
  if (accepted) {
    auto remembering = _store.remember(account, rows, {}, !partial);
    if (QString error = co_await remembering; !error.isEmpty() || !self) co_return error;
    auto acknowledging = _store.acknowledge(account, *mark.first);
    if (QString error = co_await acknowledging; !error.isEmpty() || !self) co_return error;
  }
  if (_accountId() != account) co_return QString();
  QCoro::Task<QString> recording = _recordAttempt(account, accepted, now);
  co_return co_await recording;
}

QCoro::Task<bool> ReminderWarmupCollector::_sendBatches(QList<Json> rows, QString account, std::optional<QString> token,
                                                        bool replaceFirst, bool rememberEach,
                                                        std::optional<qint64> generation) {
  QPointer<ReminderWarmupCollector> self(this);
  auto& client = _engine.get<ServerSyncClient>();
  const QList<QList<Json>> batches = buildReminderBatches(rows);
  for (qsizetype i = 0; i < batches.size(); ++i) {
    if (!_sessionIs(account) || (generation && _generation != *generation)) co_return false;
    const bool replace = replaceFirst && i == 0;
    auto writing = replace ? client.replaceAllReminders(batches[i], token) : client.reportReminders(batches[i], token);
    const auto result = co_await writing;
    if (!self) co_return false;
    logLine((replace ? QStringLiteral("[ReminderWarmup] replace_all batch=0 size=%1")
                     : QStringLiteral("[ReminderWarmup] report batch=%1 size=%2").arg(i))
                .arg(batches[i].size()) +
            QStringLiteral(" ok=") + warmupOk(result.ok) + QStringLiteral(" err=") + warmupCode(result));
    if (!result.ok) co_return false;
    if (rememberEach) {
      auto remembering = _store.remember(account, batches[i]);
      if (!(co_await remembering).isEmpty()) co_return false;
    }
    if (!self) co_return false;
  }
  co_return true;
}

// ---- changes after the scan

namespace {

// The current copy of each given item among `current`, in the given order;
// an item the store no longer holds is dropped.
template <typename Item>
QList<Item> currentCopies(const QList<Item>& given, const QList<Item>& current) {
  QHash<QString, const Item*> byId;
  for (const Item& item : current) byId.insert(item.id, &item);
  QList<Item> out;
  for (const Item& item : given)
    if (const Item* now = byId.value(item.id, nullptr)) out << *now;
  return out;
}

}  // namespace

struct ReminderWarmupCollector::IncrementalBatch {
  QString account;
  std::optional<QString> token;
  QList<CalendarEvent> events;
  QList<TodoItem> todos;
  QMap<int, QStringList> withdraw;  // data type → client ids of removed items
  QList<std::function<void()>> reported;
  QList<std::pair<int, std::function<void(bool)>>> withdrawn;
  QMap<int, bool> confirmed;  // data type → whether its withdrawal went through

  // The items' ids: a later save of a removed item reports it, a later
  // removal of a saved one withdraws it, whichever came first.
  void dropReports(const QSet<QString>& ids) {
    events.removeIf([&ids](const CalendarEvent& e) { return ids.contains(e.id.trimmed()); });
    todos.removeIf([&ids](const TodoItem& t) { return ids.contains(t.id.trimmed()); });
  }
  void dropWithdrawals(const QSet<QString>& ids) {
    for (QStringList& list : withdraw) list.removeIf([&ids](const QString& id) { return ids.contains(id.trimmed()); });
  }
};

std::shared_ptr<ReminderWarmupCollector::IncrementalBatch> ReminderWarmupCollector::_incrementalBatch(bool& fresh) {
  const QString account = _accountId();
  const std::optional<QString> token = _token();
  fresh = !_incremental || _incremental->account != account || _incremental->token != token;
  if (fresh) {
    _incremental = std::make_shared<IncrementalBatch>();
    _incremental->account = account;
    _incremental->token = token;
  }
  return _incremental;
}

void ReminderWarmupCollector::_queueIncremental(std::shared_ptr<IncrementalBatch> batch) {
  QPointer<ReminderWarmupCollector> self(this);
  _queue([self, batch] { return self ? self->_runIncremental(batch) : []() -> QCoro::Task<> { co_return; }(); },
         [batch] {
           for (const auto& done : std::as_const(batch->reported))
             if (done) done();
           for (const auto& [type, done] : std::as_const(batch->withdrawn))
             if (done) done(batch->confirmed.value(type, false));
         });
}

void ReminderWarmupCollector::reportIncremental(const QList<CalendarEvent>& events, const QList<TodoItem>& todos,
                                                std::function<void()> done) {
  if (!_engine.get<SettingsManager>().enableCloudSync() || (events.isEmpty() && todos.isEmpty()) || !_configured()) {
    if (done) done();
    return;
  }
  ++_generation;
  bool fresh = false;
  const std::shared_ptr<IncrementalBatch> batch = _incrementalBatch(fresh);
  QSet<QString> ids;
  for (const CalendarEvent& e : events) ids.insert(e.id.trimmed());
  for (const TodoItem& t : todos) ids.insert(t.id.trimmed());
  batch->dropReports(ids);
  batch->dropWithdrawals(ids);
  batch->events << events;
  batch->todos << todos;
  batch->reported << std::move(done);
  if (fresh) _queueIncremental(batch);
}

// One batch's turn: the saved items reported, then each kind's removed items withdrawn.
QCoro::Task<> ReminderWarmupCollector::_runIncremental(std::shared_ptr<IncrementalBatch> batch) {
  QPointer<ReminderWarmupCollector> self(this);
  if (_incremental == batch) _incremental.reset();
  const QString account = batch->account;
  if (!batch->events.isEmpty() || !batch->todos.isEmpty()) {
    QCoro::Task<> work = _accountId() != account ? _markReminderStateDirty(account)
                                                 : _reportIncremental(batch->events, batch->todos, account);
    co_await work;
    if (!self) co_return;
  }
  for (auto it = batch->withdraw.cbegin(); it != batch->withdraw.cend(); ++it) {
    QCoro::Task<bool> cancelling = _cancelClientIds(batch->token, it.value(), account, it.key(), true);
    const bool confirmed = co_await cancelling;
    if (!self) co_return;
    batch->confirmed.insert(it.key(), confirmed);
  }
}

QCoro::Task<> ReminderWarmupCollector::_reportIncremental(QList<CalendarEvent> events, QList<TodoItem> todos,
                                                          QString account) {
  QPointer<ReminderWarmupCollector> self(this);
  auto& settings = _engine.get<SettingsManager>();
  const std::optional<QString> token = _token();
  const bool hadMark = _store.pending(account).has_value();
  QCoro::Task<> marking = _markReminderStateDirty(account);
  co_await marking;
  if (!self) co_return;
  const std::optional<qint64> mark = _store.pending(account);
  // The cursors the rows' source fields name: read before the rows are built,
  // so an item already pulled is not sent as one of cursor 0 and held back.
  auto& client = _engine.get<ServerSyncClient>();
  auto eventCursor = client.getLastServerTime(ServerDataType::event);
  co_await eventCursor;
  if (!self) co_return;
  auto todoCursor = client.getLastServerTime(ServerDataType::todo);
  co_await todoCursor;
  if (!self || _accountId() != account) co_return;
  // The items as the stores hold them now, not as they were queued.
  if (_eventsProvider) events = currentCopies(events, _eventsProvider());
  if (_todosProvider) todos = currentCopies(todos, _todosProvider());
  const qint64 now = _now();
  QList<Json> rows;
  QStringList affected;
  // A large apply hands over thousands of items: their rows are built a few
  // hundred per turn of the loop.
  int built = 0;
  if (settings.cloudSyncAllows(kWarmupEventType)) {
    for (const CalendarEvent& event : std::as_const(events)) {
      affected << event.id.trimmed();
      if (!_windowAccepted) addEvent(event);
      rows << _eventRows(event, now);
      if (++built % reportItemsPerTurn == 0) {
        net::Delay turn = net::yieldTurn(nullptr);
        co_await turn;
        if (!self) co_return;
      }
    }
  }
  if (settings.cloudSyncAllows(kWarmupTodoType)) {
    for (const TodoItem& todo : std::as_const(todos)) {
      affected << todo.id.trimmed();
      if (!_windowAccepted) addTodo(todo);
      rows << _todoRows(todo, now);
      if (++built % reportItemsPerTurn == 0) {
        net::Delay turn = net::yieldTurn(nullptr);
        co_await turn;
        if (!self) co_return;
      }
    }
  }
  QCoro::Task<> reporting = _reportRows(rows, affected, account, token, !hadMark ? mark : std::nullopt);
  co_await reporting;
}

// The end of an incremental report: the affected ids left without rows
// withdrawn, the rows sent, and `mark` (a mark this report made) acknowledged
// when all of it went through.
QCoro::Task<> ReminderWarmupCollector::_reportRows(QList<Json> rows, QStringList affected, QString account,
                                                   std::optional<QString> token, std::optional<qint64> mark) {
  QPointer<ReminderWarmupCollector> self(this);
  QSet<QString> withRows;
  for (const Json& row : std::as_const(rows)) withRows.insert(warmupClientId(row));
  QStringList withdraw;
  for (const QString& id : warmupDistinctIds(affected))
    if (!withRows.contains(id)) withdraw << id;
  bool cancelled = true;
  if (!withdraw.isEmpty()) {
    QCoro::Task<bool> cancelling = _cancelClientIds(token, withdraw, account, 0, false);
    cancelled = co_await cancelling;
  }
  if (!self) co_return;
  QCoro::Task<bool> sending = _sendBatches(rows, account, token, false, true);
  const bool sent = co_await sending;
  if (!self) co_return;
  if (sent && cancelled && mark) {
    auto acknowledging = _store.acknowledge(account, *mark);
    co_await acknowledging;
  }
}

void ReminderWarmupCollector::reportCoursesIncremental(const QList<CourseReminderWarmupItem>& items,
                                                       std::function<void()> done) {
  if (!_configured()) {
    if (done) done();
    return;
  }
  ++_generation;
  const QString account = _accountId();
  QPointer<ReminderWarmupCollector> self(this);
  _queue(
      [self, items, account] {
        return [](QPointer<ReminderWarmupCollector> self, QList<CourseReminderWarmupItem> items,
                  QString account) -> QCoro::Task<> {
          if (!self) co_return;
          if (self->_accountId() != account) {
            QCoro::Task<> marking = self->_markReminderStateDirty(account);
            co_await marking;
            co_return;
          }
          // The timetable as it is when the work runs.
          QCoro::Task<> report = self->_reportCoursesIncremental(
              self->_coursesProvider ? self->_coursesProvider() : items, account);
          co_await report;
        }(self, items, account);
      },
      std::move(done));
}

QCoro::Task<> ReminderWarmupCollector::_reportCoursesIncremental(QList<CourseReminderWarmupItem> items,
                                                                 QString account) {
  QPointer<ReminderWarmupCollector> self(this);
  if (!_engine.get<SettingsManager>().cloudSyncAllows(kWarmupCourseType)) co_return;
  const auto accepted = _store.accepted(account);
  if (_accountId() != account) co_return;
  QStringList affected;
  for (const auto& [id, rows] : accepted)
    if (id.startsWith(QLatin1String("course:"))) affected << id;
  if (items.isEmpty() && affected.isEmpty()) co_return;
  const std::optional<QString> token = _token();
  const bool hadMark = _store.pending(account).has_value();
  QCoro::Task<> marking = _markReminderStateDirty(account);
  co_await marking;
  if (!self) co_return;
  const std::optional<qint64> mark = _store.pending(account);
  const bool canUpload = _canUploadRemoteReminders();
  QList<Json> rows;
  for (const CourseReminderWarmupItem& item : std::as_const(items)) {
    if (!_windowAccepted) addCourse(item);
    affected << item.course.stableKey().trimmed();
    if (canUpload) rows << courseRows(item);
  }
  QCoro::Task<> reporting = _reportRows(rows, affected, account, token, !hadMark ? mark : std::nullopt);
  co_await reporting;
}

void ReminderWarmupCollector::cancelClientIds(const QStringList& ids, int dataType, std::function<void(bool)> done) {
  ++_generation;
  for (const QString& id : ids) _removePending(id);
  if (!_configured()) {
    if (done) done(false);
    return;
  }
  bool fresh = false;
  const std::shared_ptr<IncrementalBatch> batch = _incrementalBatch(fresh);
  QSet<QString> removed;
  for (const QString& id : ids) removed.insert(id.trimmed());
  batch->dropReports(removed);
  batch->withdraw[dataType] << ids;
  batch->withdrawn.append({dataType, std::move(done)});
  if (fresh) _queueIncremental(batch);
}

QCoro::Task<bool> ReminderWarmupCollector::_cancelClientIds(std::optional<QString> token, QStringList ids,
                                                            QString account, int dataType, bool markDirty) {
  QPointer<ReminderWarmupCollector> self(this);
  const qint64 revision = _syncSettingsRevision();
  for (const QString& id : ids) _removePending(id);
  QStringList send = warmupDistinctIds(ids);
  // Once this session's window is in place the service holds rows only of
  // ids it confirmed: an item that never had a reminder costs no request.
  if (_windowAccepted && !send.isEmpty()) {
    QSet<QString> held;
    for (const auto& [id, rows] : _store.accepted(account)) held.insert(id);
    send.removeIf([&held](const QString& id) { return !held.contains(id); });
  }
  if (send.isEmpty()) co_return true;
  const bool hadMark = _store.pending(account).has_value();
  if (markDirty) {
    QCoro::Task<> marking = _markReminderStateDirty(account);
    co_await marking;
  }
  if (!self) co_return false;
  const std::optional<qint64> mark = _store.pending(account);
  if (!_engine.get<SettingsManager>().cloudSyncAllows(dataType)) co_return false;
  if (!token && _accountId() != account) co_return false;
  logLine(QStringLiteral("[ReminderWarmup] cancelBatch: %1 条").arg(send.size()));
  auto& client = _engine.get<ServerSyncClient>();
  for (qsizetype at = 0, index = 0; at < send.size(); at += cancelSlice, ++index) {
    if (_syncSettingsRevision() != revision) co_return false;
    const QStringList slice = send.mid(at, cancelSlice);
    auto cancelling = client.cancelBatchReminders(token, slice);
    const auto result = co_await cancelling;
    if (!self) co_return false;
    logLine(QStringLiteral("[ReminderWarmup] cancelBatch batch=%1 size=%2 ok=").arg(index).arg(slice.size()) +
            warmupOk(result.ok) + QStringLiteral(" err=") + warmupCode(result));
    if (_syncSettingsRevision() != revision || !result.ok) co_return false;
    auto remembering = _store.remember(account, {}, slice);
    if (!(co_await remembering).isEmpty() || !self) co_return false;
  }
  if (markDirty && !hadMark && mark) {
    auto acknowledging = _store.acknowledge(account, *mark);
    co_await acknowledging;
  }
  co_return true;
}

// ---- the session

void ReminderWarmupCollector::cancelAllReminders(const std::optional<QString>& accountId,
                                                 const std::optional<QString>& authToken,
                                                 std::function<void(QString)> done) {
  ++_generation;
  _setPending({});
  if (!_configured()) {
    if (done) done(ServerSyncClient::notConfiguredText);
    return;
  }
  const QString account = accountId.value_or(_accountId());
  const std::optional<QString> token = authToken ? authToken : _token();
  auto error = std::make_shared<QString>();
  QPointer<ReminderWarmupCollector> self(this);
  _queue(
      [self, account, token, error] {
        return [](QPointer<ReminderWarmupCollector> self, QString account, std::optional<QString> token,
                  std::shared_ptr<QString> error) -> QCoro::Task<> {
          if (!self) co_return;
          QCoro::Task<QString> cancelling = self->_cancelAll(account, token);
          *error = co_await cancelling;
        }(self, account, token, error);
      },
      [done = std::move(done), error] {
        if (done) done(*error);
      });
}

QCoro::Task<QString> ReminderWarmupCollector::_cancelAll(QString account, std::optional<QString> token) {
  QPointer<ReminderWarmupCollector> self(this);
  const bool known = !account.isEmpty() && account != QLatin1String("0");
  std::optional<qint64> mark;
  if (known) {
    auto marking = _store.markDirty(account);
    auto marked = co_await marking;
    if (!self) co_return QString();
    if (!marked.first) co_return marked.second;
    mark = marked.first;
  }
  _setPending({});
  if (!token || token->isEmpty()) co_return QString();
  if (known) {
    auto& cycle = _engine.get<CycleReminderReporter>();
    net::Answer<bool> withdrawn([&cycle, account, token](std::function<void(bool)> answer) {
      cycle.withdraw(account, *token, [answer] { answer(true); });
    });
    co_await withdrawn;
    if (!self) co_return QString();
  }
  auto cancelling = _engine.get<ServerSyncClient>().cancelAllReminders(token);
  const auto result = co_await cancelling;
  if (!self) co_return QString();
  if (!result.ok)
    co_return QStringLiteral("cancel_all ok=false err=") + warmupCode(result);
  if (mark) {
    auto remembering = _store.remember(account, {}, {}, true);
    if (QString e = co_await remembering; !e.isEmpty()) co_return e;
    if (!self) co_return QString();
    auto acknowledging = _store.acknowledge(account, *mark);
    if (QString e = co_await acknowledging; !e.isEmpty()) co_return e;
    if (!self) co_return QString();
    // The withdrawal of a sign-out: the account's memory goes with its session.
    if (account != _accountId()) {
      auto forgetting = _store.forget(account);
      if (QString e = co_await forgetting; !e.isEmpty()) co_return e;
    }
  }
  co_return QString();
}

void ReminderWarmupCollector::reset() {
  ++_generation;
  _eventsDone = _todosDone = _coursesDone = false;
  _windowAccepted = false;
  _setPending({});
}

void ReminderWarmupCollector::invalidateSyncPolicy() {
  ++_generation;
  _windowAccepted = false;
  const auto& client = _engine.get<ServerSyncClient>();
  _pendingRows.removeIf([&client](const Json& row) { return !client.reminderAllowed(row); });
}

void ReminderWarmupCollector::refreshSyncPolicy(std::function<void()> done) {
  if (!_engine.get<SettingsManager>().enableCloudSync() || !_canUploadRemoteReminders() || !_eventsProvider ||
      !_todosProvider) {
    if (done) done();
    return;
  }
  forceRefresh(_coursesProvider ? _coursesProvider() : QList<CourseReminderWarmupItem>{}, _eventsProvider(),
               _todosProvider(), std::move(done));
}

void ReminderWarmupCollector::forceRefresh(const QList<CourseReminderWarmupItem>& courses,
                                           const QList<CalendarEvent>& events, const QList<TodoItem>& todos,
                                           std::function<void()> done) {
  reset();
  for (const CalendarEvent& event : events) addEvent(event);
  _eventsDone = true;
  for (const TodoItem& todo : todos) addTodo(todo);
  _todosDone = true;
  for (const CourseReminderWarmupItem& item : courses) addCourse(item);
  _coursesDone = true;
  _runConfigured(&ReminderWarmupCollector::_forceRefresh, std::move(done));
}

QCoro::Task<> ReminderWarmupCollector::_forceRefresh() {
  QPointer<ReminderWarmupCollector> self(this);
  const auto report = [self] {
    return [](QPointer<ReminderWarmupCollector> self) -> QCoro::Task<> {
      if (!self) co_return;
      QCoro::Task<QString> work = self->_tryReportImpl();
      co_await work;
    }(self);
  };
  QCoro::Task<> first = _inQueue(report);
  co_await first;
  for (qsizetype i = 0; self && i < forceRefreshRetryDelaysMs.size(); ++i) {
    if (self->_windowAccepted || !self->_canUploadRemoteReminders()) co_return;
    // A null context always resumes; the collector's end is checked after.
    co_await net::sleepFor(nullptr, std::chrono::milliseconds(self->forceRefreshRetryDelaysMs[i]));
    if (!self || self->_windowAccepted || !self->_canUploadRemoteReminders()) co_return;
    QCoro::Task<> again = self->_inQueue(report);
    co_await again;
  }
}

// ---- the account's state

QCoro::Task<> ReminderWarmupCollector::_markReminderStateDirty(QString account) {
  if (account.isEmpty() || account == QLatin1String("0")) co_return;
  ++_generation;
  _nextRetryAt.reset();
  _failures = 0;
  QPointer<ReminderWarmupCollector> self(this);
  auto clearing = _store.clearRetry(account);
  co_await clearing;
  if (!self) co_return;
  auto marking = _store.markDirty(account);
  co_await marking;
}

QCoro::Task<QString> ReminderWarmupCollector::_recordAttempt(QString account, bool success, qint64 nowMs,
                                                             bool coverWindow) {
  QPointer<ReminderWarmupCollector> self(this);
  if (success) {
    if (coverWindow) {
      auto covering = _store.cover(account, nowMs);
      if (QString error = co_await covering; !error.isEmpty()) co_return error;
    }
    if (!self) co_return QString();
    auto clearing = _store.clearRetry(account);
    const QString error = co_await clearing;
    if (!self) co_return QString();
    _failures = 0;
    _nextRetryAt.reset();
    co_return error;
  }
  _failures = std::clamp(_failures + 1, 1, ReminderReconciliationStore::maxFailures);
  const qint64 minutes = std::clamp<qint64>(qint64(1) << (_failures - 1), 1, 15);
  _nextRetryAt = _now() + minutes * 60'000;
  auto saving = _store.saveRetry(account, _failures, *_nextRetryAt);
  co_return co_await saving;
}

// ---- upkeep of the window

QCoro::Task<> ReminderWarmupCollector::_inQueue(Work work) {
  QPointer<ReminderWarmupCollector> self(this);
  net::Answer<bool> ran([self, work = std::move(work)](std::function<void(bool)> answer) {
    if (!self) return answer(false);
    self->_queue(work, [answer] { answer(true); });
  });
  co_await ran;
}

bool ReminderWarmupCollector::_eventWaits(const CalendarEvent& event) const {
  return event.syncStatus != SyncStatus::synced && _rows && _rows->isOwnCloudEvent(event);
}

bool ReminderWarmupCollector::_todoWaits(const TodoItem& todo) {
  return todo.syncStatus != SyncStatus::synced && !todo.id.startsWith(QLatin1String("tip_"));
}

QList<Json> ReminderWarmupCollector::_collectRows(const QList<CalendarEvent>& events, const QList<TodoItem>& todos,
                                                  const QList<CourseReminderWarmupItem>& courses, qint64 nowMs) const {
  const auto& settings = _engine.get<SettingsManager>();
  QList<Json> rows;
  if (settings.cloudSyncAllows(kWarmupEventType))
    for (const CalendarEvent& event : events) rows << _eventRows(event, nowMs);
  if (settings.cloudSyncAllows(kWarmupTodoType))
    for (const TodoItem& todo : todos) rows << _todoRows(todo, nowMs);
  if (settings.cloudSyncAllows(kWarmupCourseType))
    for (const CourseReminderWarmupItem& item : courses) rows << courseRows(item);
  return rows;
}

void ReminderWarmupCollector::configureReconciliation(CoursesProvider courses, EventsProvider events,
                                                      TodosProvider todos) {
  _coursesProvider = std::move(courses);
  _eventsProvider = std::move(events);
  _todosProvider = std::move(todos);
  if (!_renewalTimer.isActive()) {
    _renewalTimer.start(renewalCheckMs);
  }
  checkRenewal();
}

void ReminderWarmupCollector::checkRenewal(std::function<void()> done) {
  _runConfigured(&ReminderWarmupCollector::_checkRenewal, std::move(done));
}

QCoro::Task<> ReminderWarmupCollector::_checkRenewal() {
  QPointer<ReminderWarmupCollector> self(this);
  if (!_engine.get<SettingsManager>().enableCloudSync() || _checkingRenewal || !_token()) co_return;
  _checkingRenewal = true;
  const auto clear = qScopeGuard([self] {
    if (self) self->_checkingRenewal = false;
  });
  const QString account = _accountId();
  if (account.isEmpty() || !_eventsDone || !_todosDone || !_coursesDone) co_return;
  if (_retryStateAccount != account) {
    // The back-off of an account survives restarts.
    const auto state = _store.retryState(account, _now());
    _retryStateAccount = account;
    _failures = state.failures;
    _nextRetryAt = state.nextMs;
  }
  if (_nextRetryAt && _now() < *_nextRetryAt) co_return;
  if (!_store.pending(account)) {
    if (!_canUploadRemoteReminders() || !_store.renewalDue(account, _now()) || !_eventsProvider || !_todosProvider)
      co_return;
    QCoro::Task<> queued = _inQueue([self, account] {
      return [](QPointer<ReminderWarmupCollector> self, QString account) -> QCoro::Task<> {
        if (!self || self->_accountId() != account || self->_store.pending(account) ||
            !self->_store.renewalDue(account, self->_now()))
          co_return;
        QCoro::Task<Renewal> renewing = self->_renewWindow(account);
        const Renewal renewal = co_await renewing;
        if (!renewal.error.isEmpty()) logLine(QStringLiteral("Reminder renewal deferred: ") + renewal.error + u'\n');
      }(self, account);
    });
    co_await queued;
    co_return;
  }
  QCoro::Task<> retrying = _retryPendingReconciliation();
  co_await retrying;
}

QCoro::Task<> ReminderWarmupCollector::_retryPendingReconciliation() {
  QPointer<ReminderWarmupCollector> self(this);
  if (!_engine.get<SettingsManager>().enableCloudSync() || _retryingPending || !_token()) co_return;
  _retryingPending = true;
  const auto clear = qScopeGuard([self] {
    if (self) self->_retryingPending = false;
  });
  QCoro::Task<> queued = _inQueue([self] {
    return [](QPointer<ReminderWarmupCollector> self) -> QCoro::Task<> {
      if (!self) co_return;
      const QString account = self->_accountId();
      const std::optional<QString> token = self->_token();
      const std::optional<qint64> mark = self->_store.pending(account);
      if (!mark || !token) co_return;
      if (self->_canUploadRemoteReminders()) {
        if (!self->_eventsProvider || !self->_todosProvider || !self->_eventsDone || !self->_todosDone ||
            !self->_coursesDone)
          co_return;
        // The whole set again; its acceptance clears the mark.
        self->_windowAccepted = false;
        self->_setPending(self->_collectRows(self->_eventsProvider(), self->_todosProvider(),
                                             self->_coursesProvider ? self->_coursesProvider()
                                                                    : QList<CourseReminderWarmupItem>{},
                                             self->_now()));
        QCoro::Task<QString> report = self->_tryReportImpl();
        if (QString error = co_await report; !error.isEmpty())
          logLine(QStringLiteral("Reminder reconciliation deferred: ") + error + u'\n');
        co_return;
      }
      // The account can no longer upload: everything is withdrawn with the token it still has.
      const qint64 now = self->_now();
      const qint64 generation = self->_generation;
      auto cancelling = self->_engine.get<ServerSyncClient>().cancelAllReminders(token);
      const auto result = co_await cancelling;
      if (!self) co_return;
      const auto deferred = [](const QString& error) {
        logLine(QStringLiteral("Reminder reconciliation deferred: ") + error + u'\n');
      };
      if (result.ok) {
        auto remembering = self->_store.remember(account, {}, {}, true);
        if (QString error = co_await remembering; !error.isEmpty()) co_return deferred(error);
        if (!self) co_return;
        auto invalidating = self->_store.invalidateCoverage(account);
        if (QString error = co_await invalidating; !error.isEmpty()) co_return deferred(error);
        if (!self) co_return;
        auto acknowledging = self->_store.acknowledge(account, *mark);
        if (QString error = co_await acknowledging; !error.isEmpty()) co_return deferred(error);
        if (!self) co_return;
      }
      if (self->_accountId() == account && self->_generation == generation) {
        QCoro::Task<QString> recording = self->_recordAttempt(account, result.ok, now, false);
        if (QString error = co_await recording; !error.isEmpty()) deferred(error);
      }
    }(self);
  });
  co_await queued;
}

// Sends only the difference between what the device would report now and what
// the service confirmed. Complete only when nothing waits for upload and every
// request went through.
QCoro::Task<ReminderWarmupCollector::Renewal> ReminderWarmupCollector::_renewWindow(QString account) {
  QPointer<ReminderWarmupCollector> self(this);
  auto& client = _engine.get<ServerSyncClient>();
  const qint64 now = _now();
  const qint64 generation = _generation;
  const std::optional<QString> token = _token();
  auto eventCursor = client.getLastServerTime(ServerDataType::event);
  co_await eventCursor;
  if (!self) co_return Renewal{};
  auto todoCursor = client.getLastServerTime(ServerDataType::todo);
  co_await todoCursor;
  if (!self || _accountId() != account || _generation != generation) co_return Renewal{};
  const QList<CalendarEvent> events = _eventsProvider ? _eventsProvider() : QList<CalendarEvent>{};
  const QList<TodoItem> todos = _todosProvider ? _todosProvider() : QList<TodoItem>{};
  const QList<CourseReminderWarmupItem> courses =
      _coursesProvider ? _coursesProvider() : QList<CourseReminderWarmupItem>{};
  QSet<QString> waiting;
  QList<CalendarEvent> syncedEvents;
  QList<TodoItem> syncedTodos;
  QList<CourseReminderWarmupItem> syncedCourses;
  for (const CalendarEvent& e : events) {
    if (_eventWaits(e)) waiting.insert(e.id.trimmed());
    else if (e.syncStatus == SyncStatus::synced) syncedEvents << e;
  }
  for (const TodoItem& t : todos) {
    if (_todoWaits(t)) waiting.insert(t.id.trimmed());
    else if (t.syncStatus == SyncStatus::synced) syncedTodos << t;
  }
  for (const CourseReminderWarmupItem& c : courses) {
    if (!c.course.isSynced) waiting.insert(c.course.stableKey().trimmed());
    else syncedCourses << c;
  }
  bool complete = waiting.isEmpty();
  const auto desired = ReminderReconciliationStore::group(_collectRows(syncedEvents, syncedTodos, syncedCourses, now));
  const auto accepted = _store.accepted(account);
  QMap<QString, QList<Json>> desiredById, acceptedById;
  QStringList order;
  for (const auto& [id, rows] : accepted) {
    acceptedById.insert(id, rows);
    order << id;
  }
  for (const auto& [id, rows] : desired) {
    desiredById.insert(id, rows);
    if (!acceptedById.contains(id)) order << id;
  }
  QStringList cancel;
  QList<Json> report;
  for (const QString& id : std::as_const(order)) {
    if (waiting.contains(id)) continue;
    const QList<Json> was = acceptedById.value(id);
    if (!std::all_of(was.begin(), was.end(), [&client](const Json& r) { return client.reminderAllowed(r); })) continue;
    const QList<Json> want = desiredById.value(id);
    if (ReminderReconciliationStore::sameFutureSet(want, was, now)) continue;
    if (want.isEmpty()) cancel << id;
    else report << want;
  }
  if (_accountId() != account || !_canUploadRemoteReminders() || _generation != generation) co_return Renewal{};
  for (qsizetype at = 0; at < cancel.size(); at += cancelSlice) {
    if (_accountId() != account || _generation != generation) {
      complete = false;
      break;
    }
    const QStringList slice = cancel.mid(at, cancelSlice);
    auto cancelling = client.cancelBatchReminders(token, slice);
    const auto result = co_await cancelling;
    if (!self) co_return Renewal{};
    if (!result.ok) {
      complete = false;
      break;
    }
    auto remembering = _store.remember(account, {}, slice);
    if (QString error = co_await remembering; !error.isEmpty()) co_return Renewal{false, error};
    if (!self) co_return Renewal{};
  }
  QCoro::Task<bool> sending = _sendBatches(report, account, token, false, true, generation);
  if (!(co_await sending)) complete = false;
  if (!self) co_return Renewal{};
  const bool unchanged = _accountId() == account && _generation == generation;
  if (_accountId() == account) {
    QCoro::Task<QString> recording = _recordAttempt(account, complete && unchanged, now);
    if (QString error = co_await recording; !error.isEmpty()) co_return Renewal{false, error};
  }
  if (!self) co_return Renewal{};
  co_return Renewal{complete && _accountId() == account && _generation == generation, QString()};
}

void ReminderWarmupCollector::reconcileAfterSync() {
  ++_generation;  // a running report or renewal does not record its result
  _reconcileRequested = true;
  if (_reconciling || !_configured()) return;
  _reconciling = true;
  QPointer<ReminderWarmupCollector> self(this);
  _queue([self] {
    return [](QPointer<ReminderWarmupCollector> self) -> QCoro::Task<> {
      if (!self) co_return;
      QCoro::Task<> loop = self->_reconcileLoop();
      co_await loop;
    }(self);
  });
}

QCoro::Task<> ReminderWarmupCollector::_reconcileLoop() {
  QPointer<ReminderWarmupCollector> self(this);
  while (_reconcileRequested) {
    _reconcileRequested = false;
    const QString account = _accountId();
    if (account.isEmpty() || !_canUploadRemoteReminders() || !_eventsDone || !_todosDone || !_coursesDone ||
        !_eventsProvider || !_todosProvider)
      continue;
    auto marking = _store.markDirty(account);
    const auto mark = co_await marking;
    if (!self) co_return;
    if (!mark.first) {
      logLine(QStringLiteral("Reminder sync reconciliation deferred: ") + mark.second + u'\n');
      break;
    }
    if (_accountId() != account) continue;
    QCoro::Task<Renewal> renewing = _renewWindow(account);
    const Renewal renewal = co_await renewing;
    if (!self) co_return;
    if (!renewal.error.isEmpty()) {
      logLine(QStringLiteral("Reminder sync reconciliation deferred: ") + renewal.error + u'\n');
      break;
    }
    if (renewal.complete) {
      auto acknowledging = _store.acknowledge(account, *mark.first);
      co_await acknowledging;
    }
    if (!self) co_return;
  }
  _reconciling = false;
  if (_reconcileRequested) reconcileAfterSync();
}
