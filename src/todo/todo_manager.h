#pragma once

#include "calendar/event/calendar_todo_store.h"
#include "calendar/event/event_time_index.h"
#include "calendar/event/event_ui_notifier.h"
#include "calendar/event/ordered_map.h"
#include "calendar/event/todo_item.h"
#include "engine/change_counter.h"
#include "platform/store_changes.h"
#include "todo/todo_filter_notifier.h"
#include "todo/todo_group.h"
#include "todo/todo_store_ports.h"
#include "utils/operation_chain.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

class Engine;
class TodoDatabase;
class TodoTagManager;

// The engine's to-do state that every manager of the engine reads: set by the
// start-up sequence while the managers load, so that adds, updates and the
// load schedule no notifications.
struct TodoLoadState {
  explicit TodoLoadState(Engine&) {}
  bool isBulkLoading = false;
};

// All to-dos of one window engine in memory: every master by id, an index by
// remote id, a lazily sorted list for the views, their queries and counts, the
// change signals the views and the calendar listen to, and every change with
// its consequences (the row, notifications, server-side reminders, the cloud
// queue, tag use, usage reports, desktop widgets).
//
// The main instance is the engine's service (`engine.get<TodoManager>()`): in
// the main window it owns todos.db; in the popup window it holds copies
// (`loadFromList`) and sends every save and delete to the main window through
// `saveProxy` and `deleteProxy`. Previews make temporary instances
// (`TodoManager(engine, {.isTemp = true})`) that keep everything in memory.
//
// Every change answers through `done` (empty text: success) once the row is
// stored; a failed write leaves memory as it was. Adds, updates, deletes and
// reorders of one to-do run one after another.
// The to-dos a change touched, for the followers that need them.
using TodoVersion = StoreVersion<TodoItem>;
using TodoVersions = StoreVersions<TodoItem>;
using TodoStep = TodoVersion::Step;

class TodoManager final : public QObject, public CalendarTodoStore {
  Q_OBJECT

 public:
  using Done = std::function<void(const QString& error)>;  // empty: success

  struct Options {
    bool isTemp = false;
    TodoTagManager* todoTagManager = nullptr;
  };
  // The engine's instance: the main window's writes todos.db and records tag use.
  explicit TodoManager(Engine& engine);
  TodoManager(Engine& engine, Options options);
  ~TodoManager() override;

  const bool isTemp;
  TodoTagManager* todoTagManager;
  // Popup window: replace the database write and delete.
  std::function<void(const TodoItem& todo, bool isUpdate, Done done)> saveProxy;
  std::function<void(const QString& id, Done done)> deleteProxy;

  // Incremented once per burst of changes (50 ms).
  ChangeCounter changeCounter;
  TodoFilterNotifier filterNotifier;

  // The engine's bulk-loading flag (see TodoLoadState).
  [[nodiscard]] bool isBulkLoading() const;
  void setBulkLoading(bool loading);

  // --- loading ---
  void init(Done done = {});
  void loadFromDatabase(bool deferNotificationScheduling = false, Done done = {});
  // The popup window's copies from the main window; nothing is written.
  void loadFromList(const QList<TodoItem>& todos);

  // --- queries (all but getAllTodos and getTodoById in display order) ---
  [[nodiscard]] QList<TodoPtr> getAllTodos() const override;
  [[nodiscard]] QList<TodoPtr> getAllMainTodos();
  [[nodiscard]] QList<TodoPtr> getCompletedMainTodos();
  [[nodiscard]] QList<TodoPtr> getStarTodos();
  [[nodiscard]] QList<TodoPtr> getPlanTodos();
  [[nodiscard]] QList<TodoPtr> getTodayTodos();
  [[nodiscard]] QList<TodoPtr> getTodosByListId(const QString& listId);
  // The sizes of those lists, and the open to-dos of each list and each tag,
  // counted in one pass over the to-dos (in no order, so nothing is sorted):
  // what the to-do sidebar shows.
  struct Counts {
    int today = 0, plan = 0, star = 0, allMain = 0, completedMain = 0;
    QHash<QString, int> openByList;  // a list id ("inbox" for none) → its open to-dos
    QHash<QString, int> openByTag;
  };
  [[nodiscard]] Counts counts() const;
  [[nodiscard]] int getAllMainCount() const { return counts().allMain; }
  [[nodiscard]] int getCompletedMainCount() const { return counts().completedMain; }
  [[nodiscard]] int getStarCount() const { return counts().star; }
  [[nodiscard]] int getPlanCount() const { return counts().plan; }
  [[nodiscard]] int getTodayCount() const { return counts().today; }
  [[nodiscard]] int getCountByListId(const QString& listId) const { return counts().openByList.value(listId); }
  // What getPlanTodos and getTodayTodos hold (today: the start of the engine's day).
  [[nodiscard]] static bool isPlanTodo(const TodoItem& todo);
  [[nodiscard]] bool isTodayTodo(const TodoItem& todo, const DateTime& today) const;
  [[nodiscard]] int getCountByTagId(const QString& tagId) const { return counts().openByTag.value(tagId); }
  // A held to-do, or an occurrence copy for "<master id>__YYYY-MM-DD", or null.
  [[nodiscard]] TodoPtr getTodoById(const QString& id) const override;
  [[nodiscard]] TodoPtr getTodoByRemoteId(const QString& remoteId) const;
  // The held to-do of that id (never an occurrence copy), or null.
  [[nodiscard]] TodoPtr heldTodo(const QString& id) const { return _todos.value(id); }
  [[nodiscard]] int todoCount() const { return _todos.size(); }
  // The held to-dos that may touch [start, end] (wall clocks): the dated ones
  // near it and every series, in the order of getAllTodos; found through an
  // index of their days, so callers still test each one exactly.
  [[nodiscard]] QList<TodoPtr> todosNear(const DateTime& start, const DateTime& end) const;
  // Whether the held to-dos were loaded (an empty store before that knows nothing).
  [[nodiscard]] bool hasLoaded() const { return _loaded; }

  struct SeriesInstance {
    QString masterId;
    std::optional<DateTime> date;
    bool isInstance = false;
    TodoPtr master;
  };
  [[nodiscard]] static SeriesInstance parseSeriesInstance(const TodoManager& manager, const TodoItem& item);

  // The current time and work-day table of the series queries.
  [[nodiscard]] TodoSeriesContext seriesContext() const override;
  // The statutory work-day table the series' work-day filters read.
  std::function<WorkStateLookup()> workStateProvider;

  // --- signals ---
  void refreshForWorkStateChange();
  void refresh();

  // --- changes ---
  struct AddOptions {
    QStringList inheritedTagIds;
    bool notifyChange = true;
    bool scheduleReminders = true;
    bool syncToServer = true;
    bool touchTimestamps = true;
    // The change came from a server: told like the user's own, never sent back.
    bool pulled = false;
  };
  void addTodo(const TodoItem& todo, AddOptions options, Done done = {});
  void addTodo(const TodoItem& todo, Done done = {}) { addTodo(todo, AddOptions{}, std::move(done)); }
  struct UpdateOptions {
    bool notifyChange = true;
    bool refreshReminders = true;
    bool syncToServer = true;
    bool touchTimestamps = true;
    // The change came from a server: told like the user's own, never sent back.
    bool pulled = false;
  };
  void updateTodo(const TodoItem& todo, UpdateOptions options, Done done = {});
  void updateTodo(const TodoItem& todo, Done done = {}) override { updateTodo(todo, UpdateOptions{}, std::move(done)); }
  struct DeleteOptions {
    bool cancelReminders = true;
    bool notifyChange = true;
    bool syncToServer = true;
    // The change came from a server: told like the user's own, never sent back.
    bool pulled = false;
  };
  void deleteTodo(const QString& id, DeleteOptions options, Done done = {});
  void deleteTodo(const QString& id, Done done = {}) { deleteTodo(id, DeleteOptions{}, std::move(done)); }
  struct DeleteManyOptions {
    bool cancelReminders = true;
    bool cancelRemoteReminders = true;
    bool syncToServer = true;
  };
  void deleteTodos(const QStringList& ids, DeleteManyOptions options, Done done = {});
  void deleteTodos(const QStringList& ids, Done done = {}) { deleteTodos(ids, DeleteManyOptions{}, std::move(done)); }
  // Adds, changes and deletes to-dos as one change, in one transaction: the
  // store, the reminders and the sync queue hear of them only once every row
  // is written, and a failed write changes none of them. Each to-do is taken
  // as addTodo, updateTodo and deleteTodo take it with their default options
  // (a changed to-do that is no longer held is left out).
  void saveTodosTogether(const QList<TodoItem>& added, const QList<TodoItem>& updated, const QStringList& removed,
                         Done done = {});
  // Gives each open to-do of the list its position as `order`.
  void reorderTodos(const QList<TodoPtr>& todos, Done done = {});
  // Completes a finished finite series; answers whether the to-do is completed.
  void evaluateAndAutoCompleteSeries(const TodoItem& todo, std::function<void(bool completed, QString error)> done);
  void clearAllLocalData(Done done = {});
  // Saves a changed series master (ended the day before an occurrence, or
  // with an occurrence excluded) and the to-do split off it (the rest as a
  // new series, or the one occurrence), both rows in one transaction. The
  // split-off part is a new to-do (no remote id) queued as a creation.
  void splitTodoSeries(const TodoItem& shortenedMaster, const TodoItem& newSeries, const QStringList& inheritedTagIds,
                       Done done = {}) override;

  // --- cloud sync ---
  [[nodiscard]] QList<TodoPtr> getUnsyncedTodos() const;
  [[nodiscard]] bool hasUnconfirmedCloudEdits() const;
  // `overUnsent`: the pulled copy replaces this device's unsent change (the
  // later write wins), which the sync queue keeps for the user.
  void upsertFromServer(const TodoItem& todo, const Json& row, std::function<void(bool applied, QString error)> done,
                        bool overUnsent = false);
  void deleteByRemoteId(const QString& remoteId, Done done = {});
  void acknowledgeCloudSave(const QString& id, std::function<bool(const TodoItem& held)> stillMatches,
                            const QString& remoteId, std::function<bool()> shouldAbort,
                            std::function<void(TodoPtr stored, QString error)> done);
  void deleteSyncedTodos(const QSet<QString>& keepIds, Done done = {});
  void clearWelcomeTipsIfRealTodosExist(std::function<void(bool removed, QString error)> done = {});

  [[nodiscard]] static bool isWelcomeTipId(const QString& id) { return id.startsWith(QLatin1String("tip_")); }
  [[nodiscard]] static bool isWelcomeTip(const TodoItem& todo) { return isWelcomeTipId(todo.id); }

  // Sorted-list rebuilds so far (checks and benchmarks).
  [[nodiscard]] int sortCount() const { return _sortCount; }

  // --- what changed ---
  // Counts the changes of the held to-dos: a view worked out at one revision
  // asks what changed since, and follows those to-dos alone.
  [[nodiscard]] quint64 revision() const { return _revision; }
  // The to-dos changed since `revision`, each with the version held then
  // (null: none was); none when the store changed as a whole since (a load, a
  // clear) or more changed than it keeps.
  [[nodiscard]] std::optional<QHash<QString, TodoPtr>> changedSince(quint64 revision) const;

 private:
  struct UpdateRun {
    bool refreshReminders = true;
    bool syncToServer = true;
    bool touchTimestamps = true;
    bool notifyChange = true;
    std::function<bool()> shouldAbort;
    // The change came from a server: told like the user's own, never sent back.
    bool pulled = false;
    // Only what no view shows changed (the to-do's sync state, its server
    // identity): the store's followers are told, the views are not.
    bool syncStateOnly = false;
  };
  [[nodiscard]] bool cloudBound(bool syncToServer) const { return syncToServer && !saveProxy && !isTemp; }
  [[nodiscard]] DateTime now() const;
  [[nodiscard]] TodoDatabase* database();
  [[nodiscard]] TodoStorePorts& ports() const;
  void _serializeTodoMutation(const QString& id, std::function<void(Done finished)> action, Done done);
  // In the chains of all `ids` at once (OperationChain::runAll: two such runs never wait on each other).
  void _serializeTodoMutations(const QStringList& ids, std::function<void(Done finished)> action, Done done);
  // A batch on its way: its rows made ready, stored, then taken into memory
  // and told to the followers, each a slice per turn of the loop.
  struct SavedTogether;
  void _prepareSavedTogether(const std::shared_ptr<SavedTogether>& saving);
  void _writeSavedTogether(const std::shared_ptr<SavedTogether>& saving);
  void _applySavedTogether(const std::shared_ptr<SavedTogether>& saved);
  void _addTodo(TodoItem todo, const AddOptions& options, Done finished);
  void _updateTodo(TodoItem todo, const UpdateRun& run, Done finished);
  void _deleteTodo(const QString& id, const DeleteOptions& options, Done finished);
  void writeTodo(const TodoItem& todo, bool isUpdate, Done done);
  void _recordTagUsageAfterSave(const TodoItem& todo, const QSet<QString>& previousTags, bool syncToServer);
  // Tells the engine's followers of a committed change; `versions` are the
  // to-dos before and after it (none: the change reaches every day).
  // Tells the change; `shown` are the versions whose days it reaches (none: all days).
  void announceStored(StoreChange change, QList<const TodoItem*> shown);
  void _indexRemoteId(const TodoItem& todo, const QString& previousRemoteId = {});
  void removeRemoteIdEntries(const TodoItem* old, const QString& id);
  void store(const TodoPtr& todo);
  // The held to-dos and the index of their days change together here.
  void hold(const TodoPtr& todo);
  void release(const QString& id);
  void releaseAll();
  // Files every held to-do in the index again, from scratch.
  void refileTimeIndex();
  void _ensureSorted();
  // Held to-dos changed (`before` or `after` null for an add or a delete): the
  // sorted list moves them alone, and the change log keeps them.
  void _changed(const QList<std::pair<TodoPtr, TodoPtr>>& changes);
  // New to-dos (no version before) put into the display order in one pass.
  void _mergeIntoSorted(const QList<std::pair<TodoPtr, TodoPtr>>& added);
  void _changedOne(const TodoPtr& before, const TodoPtr& after) { _changed({{before, after}}); }
  // Every to-do may have changed: sorted afresh when next read.
  void _changedAll();
  void _notifyDataChanged();
  [[nodiscard]] bool customSortSetting() const;

  Engine& _engine;
  OrderedMap<TodoPtr> _todos;
  EventTimeIndex _timeIndex;  // by the to-dos' places in _todos
  QHash<QString, QString> _remoteIdIndex;  // trimmed remote id -> id
  OperationChain _mutations;
  QList<TodoPtr> _sorted;
  bool _sortDirty = true;
  bool _lastSortSetting = false;
  int _sortCount = 0;
  struct LoggedChange {
    quint64 revision = 0;
    QString id;
    TodoPtr before;
  };
  QList<LoggedChange> _changeLog;
  quint64 _revision = 0;
  quint64 _logFloor = 0;  // changedSince answers for revisions from here
  QTimer _notifyTimer;
  QTimer _refreshTimer;
  bool _loaded = false;
};
