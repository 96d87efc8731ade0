#pragma once

#include "calendar/event/calendar_event.h"
#include "calendar/event/calendar_item_source.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/event_time_index.h"
#include "calendar/event/items_change.h"
#include "calendar/event/ordered_map.h"
#include "calendar/event/range_cache.h"
#include "calendar/event/series_changes.h"
#include "platform/store_changes.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class EventDatabase;

using EventPtr = std::shared_ptr<CalendarEvent>;
using ItemPtr = std::shared_ptr<CalendarItem>;
using ItemList = QList<ItemPtr>;

enum class CalendarView { day = 0, days3 = 1, week = 2, month = 3, year = 4, list = 5 };
[[nodiscard]] QString calendarViewText(CalendarView view);

// The stored events of one window engine, in memory: loads events.db, applies
// every change (local, cloud, external calendars), answers the range queries
// of all views by merging the events with the items of other features, and
// tells whoever follows it (views, widgets) what changed, once the write
// behind a change has answered: `itemsChanged`. It knows no view.
//
// The main instance is the engine's service (`engine.get<EventManager>()`);
// previews make temporary instances with `EventManager(engine, {.isTemp = true})`,
// which never touch the file or the neighbours.
class EventManager final : public QObject {
  Q_OBJECT

 public:
  struct Options {
    bool isTemp = false;
  };
  using Done = std::function<void(const QString& error)>;  // empty: success

  explicit EventManager(Engine& engine);
  EventManager(Engine& engine, Options options);
  ~EventManager() override;

  const bool isTemp;
  [[nodiscard]] Engine& engine() const { return _engine; }
  // Set by the app shell while start-up loads the data managers: mutations and
  // loading then neither schedule nor cancel notifications.
  bool startupLoading = false;

  // Popup window: forwards writes to the main window instead of storing them.
  std::function<void(const CalendarEvent& event, bool isUpdate)> saveProxy;
  std::function<void(const QString& eventId)> deleteProxy;
  std::function<void(const Json& request, std::function<void(Json)> reply)> transferProxy;

  // --- loading and the index ---
  struct InitOptions {
    bool deferNotificationScheduling = false;
    bool skipNotification = false;
  };
  // Attaches the to-do source and, for a stored manager, loads events.db.
  void init(std::shared_ptr<CalendarItemSource> todoSource, InitOptions options, Done done = {});
  // A file locked by another program answers `done` with the error, tells
  // the user and is tried again every `loadRetryMs` until it can be read.
  void loadFromDatabase(bool deferNotificationScheduling, Done done = {});
  static constexpr int loadRetryMs = 2000;
  static constexpr const char* busyMessage = "日程数据库正被其他程序占用，暂时无法读取，正在重试";
  // Whether the index shows the file: `unavailable` means it could not be read
  // (not that there are no events).
  enum class LoadState { notLoaded, loaded, unavailable };
  [[nodiscard]] LoadState loadState() const { return _loadState; }
  void loadFromList(const QList<EventPtr>& events);
  // Replaces a temporary manager's content (previews); cached fields are kept.
  void setEventList(const QList<EventPtr>& events);
  // The lookup tables of a list of events, made apart from any manager (a large
  // preview's on the worker that read its file) and taken over at once.
  struct EventIndex {
    OrderedMap<EventPtr> byId;
    EventTimeIndex time;
    QHash<QString, QStringList> remoteIds;
    [[nodiscard]] static EventIndex of(const QList<EventPtr>& events);
  };
  void setEventList(EventIndex index);

  // Out of line, so that only the manager's own files instantiate the map's code.
  [[nodiscard]] EventPtr storedEvent(const QString& id) const;
  [[nodiscard]] int eventCount() const { return _eventsById.size(); }
  [[nodiscard]] QList<EventPtr> getAllEvents() const;
  [[nodiscard]] EventPtr getEventByRemoteId(const QString& remoteId) const;
  [[nodiscard]] EventPtr getEventByRemoteIdInCategory(const QString& remoteId, const QString& categoryId) const;
  [[nodiscard]] QList<EventPtr> getEventsByCategoryId(const QString& categoryId) const;

  // --- local mutations ---
  struct AddOptions {
    bool notifyChange = true;
    bool persistToDb = true;
    bool syncToServer = true;
    bool touchTimestamps = true;
    // The change came from a server: told like the user's own, never sent back.
    bool pulled = false;
  };
  // The event object itself is stored at once and the row written on the
  // database's worker. `done` answers when the row is on disk (empty text) or
  // the write failed: then the index goes back to what the file holds, the
  // views refresh and the user is told (DataAlerts).
  void addEvent(const EventPtr& event, AddOptions options, Done done = {});
  void addEvent(const EventPtr& event, Done done = {}) { addEvent(event, AddOptions{}, std::move(done)); }
  struct UpdateOptions {
    bool notifyChange = true;
    bool persistToDb = true;
    bool refreshNotifications = true;
    bool syncToServer = true;
    bool touchTimestamps = true;
    // The change came from a server: told like the user's own, never sent back.
    bool pulled = false;
    // Only what no view shows changed (the event's sync state, its server
    // identity): the store's followers are told, the views are not, so a
    // drain of the queue repaints nothing.
    bool syncStateOnly = false;
  };
  // As addEvent; an id that is not stored changes nothing and answers at once.
  void updateEvent(const EventPtr& event, UpdateOptions options, Done done = {});
  void updateEvent(const EventPtr& event, Done done = {}) { updateEvent(event, UpdateOptions{}, std::move(done)); }
  // Adds and changes events as one change: both kinds of row are written in
  // one transaction, so a new part of a series never goes without the
  // series' matching exclusion or cut (or the other way round). On failure
  // every row goes back to what the file holds.
  struct TogetherOptions {
    bool syncAdded = true;
    bool syncUpdated = true;
  };
  void saveEventsTogether(const QList<EventPtr>& added, const QList<EventPtr>& updated, TogetherOptions options,
                          Done done = {}) {
    saveTogether(added, updated, {}, options, std::move(done));
  }
  void saveEventsTogether(const QList<EventPtr>& added, const QList<EventPtr>& updated, Done done = {}) {
    saveTogether(added, updated, {}, TogetherOptions{}, std::move(done));
  }
  // Deletes stored events and saves changed ones (series that leave out an
  // occurrence) as one change, in one transaction: the deleted events leave
  // the index, the reminders and the sync queue hear of them only once their
  // rows are gone, and a failed write leaves every event as the file holds it.
  void deleteEventsTogether(const QStringList& removed, const QList<EventPtr>& updated, Done done = {}) {
    saveTogether({}, updated, removed, TogetherOptions{}, std::move(done));
  }
  struct DeleteOptions {
    bool notifyChange = true;
    bool syncToServer = true;
    // The change came from a server: told like the user's own, never sent back.
    bool pulled = false;
  };
  void deleteEvent(const QString& id, DeleteOptions options, Done done = {});
  void deleteEvent(const QString& id, Done done = {}) { deleteEvent(id, DeleteOptions{}, std::move(done)); }
  struct DeleteListOptions {
    bool cancelNotifications = true;
    bool cancelRemoteReminders = true;
    std::function<bool()> shouldAbort;
    bool syncToServer = true;
  };
  static constexpr const char* abortedError = "账号已变化，清理进度已保留";
  void deleteEventList(const QStringList& ids, DeleteListOptions options, Done done = {});
  void addEventList(const QList<EventPtr>& events, bool syncToDb = true);
  // Stores the events under `categoryId` in one transaction: every one or,
  // on a failed write, none; the index and the views take them after the
  // commit. An event whose id is stored replaces it.
  void addEventListAsync(const QList<EventPtr>& events, const QString& categoryId, Done done = {});
  // The same, each event under its own calendar.
  void addEventsTogether(const QList<EventPtr>& events, Done done = {});
  void clearAllLocalData(Done done = {});

  // --- changes from the app's cloud and external calendars ---
  void upsertFromServer(const EventPtr& event, const Json& rawRecord, std::function<void(bool applied, QString error)> done);
  void deleteByRemoteId(const QString& remoteId, Done done = {});
  // An external calendar's pulled changes: deletions, then additions, then
  // replacements, applied a few milliseconds' worth per turn of the loop (a
  // small change is in memory when this returns). Announced once, and `done`
  // answered, after every row is written; a pull marks itself current only then.
  void applyExternalCalendarChanges(const QStringList& deletedIds, const QList<EventPtr>& additions,
                                    const QList<EventPtr>& replacements, Done done = {});
  void deleteSyncedEvents(const QSet<QString>& idsToKeep, Done done = {});
  // Announces the stored events of `ids` (unchanged) for their reminders:
  // the server's set reports them and, with `local`, their local
  // notifications are scheduled anew. `done` runs once every follower that
  // holds the change let go of it.
  void announceReminders(const QStringList& ids, bool local, std::function<void()> done = {});
  void repairLegacyPulledSyncStatus(qint64 cutoffSeconds, const QSet<QString>& queuedIds,
                                    const QSet<QString>& queuedRemoteIds,
                                    std::function<void(int repaired, QString error)> done);
  [[nodiscard]] QList<EventPtr> getUnsyncedEvents() const;

  // --- range queries ---
  // The list is shared with the cache: copy it before changing it.
  [[nodiscard]] ItemList getEventsInRange(const DateTime& start, const DateTime& end,
                                          const std::optional<QString>& searchKeywordOverride = std::nullopt);
  [[nodiscard]] ItemList getDisplayEventsInRange(const DateTime& start, const DateTime& end);
  // The same items, not kept in the range cache: a reader that keeps its own
  // form of a month's items (the month grid) leaves no second copy of them there.
  [[nodiscard]] ItemList computeDisplayEventsInRange(const DateTime& start, const DateTime& end);
  [[nodiscard]] ItemList getEventsForDay(const DateTime& date);
  // The same query without the cache (checks and benchmarks).
  [[nodiscard]] ItemList computeEventsInRange(const DateTime& start, const DateTime& end,
                                              const std::optional<QString>& searchKeywordOverride = std::nullopt);
  // The range query without the views' filters (search text, calendar
  // visibility, spotlight), uncached: what readers outside the views ask.
  [[nodiscard]] ItemList getAllItemsInRange(const DateTime& start, const DateTime& end);
  [[nodiscard]] bool isCategoryVisible(const QString& categoryId) const;
  [[nodiscard]] const QString& searchKeyword() const { return _searchKeyword; }
  void setSearchKeyword(const QString& keyword);
  bool applySearchAndCategoryFilter = true;

  // Features whose items join the range queries.
  void addItemSource(std::shared_ptr<CalendarItemSource> source);
  void removeItemSource(const std::shared_ptr<CalendarItemSource>& source);
  [[nodiscard]] const std::shared_ptr<CalendarItemSource>& todoManager() const { return _todoSource; }

  // Hooks into the engine's other services, installed when the store is made
  // (tests may replace them).
  // Anniversary milestones of a stored event (they follow it in the
  // candidates); asked only for events whose special data is an anniversary.
  std::function<ItemList(const CalendarEvent&)> milestoneProvider;
  // The statutory work-day table the series' work-day filters read. A range
  // query's expansion threads may call the lookup it gives at once, so it
  // reads only what nothing changes meanwhile (its own copy of the table).
  std::function<WorkStateLookup()> workStateProvider;

  // Removes the milestone of `days` from an anniversary's settings; false when
  // nothing changed (the anniversary model answers it).
  std::function<bool(CalendarEvent& anniversary, int days)> milestoneRemover;
  // The reminders a pulled event keeps: local alarm settings the server record
  // does not carry stay (the sync layer answers it).
  std::function<std::optional<QList<EventReminder>>(const std::optional<QList<EventReminder>>& local,
                                                    const std::optional<QList<EventReminder>>& pulled,
                                                    const Json& rawRecord)>
      reminderPreserver;

  // Key of a cached range: instants, the completed-to-do setting, the suffix.
  [[nodiscard]] QString rangeCacheKey(const DateTime& start, const DateTime& end, const QString& suffix = {}) const;

  // The result order of every query.
  [[nodiscard]] static int compareCalendarItems(const CalendarItem& a, const CalendarItem& b);

  // --- caches ---
  void clearDayCache() { _rangeCache.clear(); }
  [[nodiscard]] const RangeCache& rangeCache() const { return _rangeCache; }

  // --- the change signal ---
  // Something every query depends on changed without a change of stored
  // events (visible calendars, the holiday list, settings that shape the
  // queries, a reload): the cache goes and `itemsChanged` names everything.
  void queryInputsChanged(bool resetListToToday = false);
  void refreshPrivateProjection();
  void refreshCourseProjection();
  // Called by the to-do source when its items changed (its hint says where).
  void todoEventsChanged();
  // Called by note and record sources when dated items changed.
  void virtualEventsChanged();

  [[nodiscard]] int changeCounter() const { return _changeCounter; }
  // Restarts the debounce of the change counter: the pages that reload on it
  // read the store again once (after writes made without a notice, as a pull's).
  void triggerChangeNotify() { notifyChange(); }

  // The desktop widget kinds that show events.
  [[nodiscard]] static const QStringList& eventWidgetKinds();

  // --- lookup by id and spotlight ---
  [[nodiscard]] EventPtr getEvent(const QString& id) const;
  struct SeriesInstance {
    QString masterId;
    std::optional<DateTime> date;
    bool isInstance = false;
    EventPtr master;
  };
  [[nodiscard]] SeriesInstance parseSeriesInstance(const CalendarItem& item) const;
  // A holiday ("holiday_<id>_<year>") or solar term ("solar_term_<year>_<name>")
  // with its built-in reminders, also when its calendar is hidden; none when
  // the id names neither.
  [[nodiscard]] EventPtr getBuiltInEventById(const QString& id);
  // The holidays, then the solar terms, of the range that carry built-in reminders.
  [[nodiscard]] QList<EventPtr> getBuiltInReminderEventsInRange(const DateTime& start, const DateTime& end);
  [[nodiscard]] const QSet<QString>& spotlightCategoryIds() const { return _spotlightCategoryIds; }
  void addSpotlightCategory(const QString& categoryId);
  void removeSpotlightCategory(const QString& categoryId);
  void showOnlyCategory(const QString& categoryId);
  void clearSpotlight();

  // --- moving repeating events ---
  // Asks the user whether a change applies to "single", "future" or "all"
  // occurrences; answers none when cancelled.
  using ScopeQuestion = SeriesChanges::ScopeQuestion;
  [[nodiscard]] static bool shouldHandleRecurrenceEventMove(const CalendarItem& item);
  // Moves a dragged occurrence (its new times given) per the chosen scope;
  // done(false) when refused or cancelled.
  void handleRecurrenceEventMove(const EventPtr& item, DateTime newStart, DateTime newEnd,
                                 const ScopeQuestion& askScope, std::function<void(bool)> done);
  // Gives a local series an iCalendar UID; false when not on a local calendar.
  // A series of the app's cloud takes the one its server row names, so that
  // the entries taken out of it point to it on every device.
  bool ensureLocalSeriesIdentity(CalendarEvent& event) const;
  // The marks before "_EXCLUDE_DATE_" that the entries taken out of `series`
  // carry: its UID, and, in the app's cloud, the one its server row names
  // (another device's copy of the series may have gone up without a UID).
  [[nodiscard]] static QStringList seriesExceptionKeys(const CalendarEvent& series);
  // The series mark and the day of an entry taken out of a local series.
  struct SeriesExceptionMark {
    QString key;
    DateTime day;  // its local midnight
  };
  [[nodiscard]] static std::optional<SeriesExceptionMark> seriesExceptionMark(const CalendarEvent& event);
  // The series held here that `exception` was taken out of (none for any other entry).
  [[nodiscard]] EventPtr seriesOfException(const CalendarEvent& exception) const;
  // `series` leaving out each day that one of its own exceptions held here
  // takes, or none when it leaves them all out already: a day changed alone
  // never shows beside the series' own occurrence, whichever device's
  // version of the series is kept.
  [[nodiscard]] std::optional<CalendarEvent> withOwnExceptionDaysLeftOut(const CalendarEvent& series) const;
  // The remote id under which the calendar's server keeps an exception of
  // `series` named `recurrenceId` (see CalendarDirectory); none when it keeps none.
  [[nodiscard]] std::optional<QString> seriesExceptionRemoteId(const CalendarEvent& series,
                                                               const QString& recurrenceId) const;
  void moveLocalSeriesExceptions(const CalendarEvent& event, const QString& newCategoryId);
  // The statutory work-day table the series' work-day filters read (empty:
  // ordinary weeks).
  [[nodiscard]] WorkStateLookup workStateLookup() const;

 Q_SIGNALS:
  // Items changed and their writes answered (or nothing was written: a
  // preview, a forwarded write); views query the named days again.
  void itemsChanged(const ItemsChange& change);
  void changeCounterChanged(int value);
  void searchKeywordChanged(const QString& keyword);
  void spotlightChanged();

 private:
  // An item that may join a query, with the source it came from (none: a
  // stored event). A stored event is read through the store's own pointer:
  // a query passes over thousands, and a share of each would be two atomic
  // steps on a count that other threads may be stepping too.
  struct Candidate {
    const CalendarItem* item = nullptr;
    CalendarItemSource* source = nullptr;
    const EventPtr* stored = nullptr;  // the store's pointer to a stored event
    ItemPtr owned;                     // any other item
    [[nodiscard]] ItemPtr shared() const { return stored ? ItemPtr(*stored) : owned; }
  };
  // `done` answers once the series' row is written.
  bool excludeOccurrence(const QString& occurrenceId, DeleteOptions options, Done done = {});
  [[nodiscard]] bool isMainManagerForSave() const { return !isTemp && !saveProxy; }
  [[nodiscard]] bool isMainManagerForDelete() const { return !isTemp && !deleteProxy; }
  [[nodiscard]] DateTime now() const;
  [[nodiscard]] bool showCompletedTodos() const;
  [[nodiscard]] EventDatabase* database();
  [[nodiscard]] EventStorePorts& ports() const;

  void installDefaultHooks();
  struct ExternalApply;
  // Applies the next slice of an external calendar's changes.
  void applyExternalSlice(const std::shared_ptr<ExternalApply>& apply);
  void storeEvent(const EventPtr& event, const EventPtr& previous);
  // The same, with the id's OrderedMap::hashOf computed before.
  void storeEvent(const EventPtr& event, const EventPtr& previous, size_t idHash);
  // Writes one event's row; on failure puts the index back to the file's row
  // (or `before` when the file cannot be read) and tells the user.
  // `committed` runs once the row is written, before `done`.
  void writeEventRow(const EventPtr& event, bool insert, EventPtr before, std::function<void()> committed, Done done);
  void restoreStoredRow(const QString& id, const EventPtr& before, std::function<void()> restoredDone);
  void unstoreEvent(const QString& id, const EventPtr& event);
  // Files every stored event in the time index again, by its place now.
  void refileTimeIndex();
  void indexRemoteId(const CalendarEvent& event, const QString& previousRemoteId);
  void removeRemoteIdIndex(const CalendarEvent* event, const QString& id);
  void unindexRemoteId(const QString& remoteId, const QString& id);
  [[nodiscard]] EventPtr getCloudEventByRemoteId(const QString& remoteId) const;
  // The first event in the store's order that carries the (trimmed) remote id and `matches`.
  [[nodiscard]] EventPtr firstWithRemoteId(const QString& remoteId,
                                           const std::function<bool(const CalendarEvent&)>& matches) const;
  [[nodiscard]] bool isCloudCategory(const QString& categoryId) const;
  [[nodiscard]] bool shouldQueue(const CalendarEvent& event) const;
  // Tells a load's events, for the reminders to start from.
  void announceLoaded(const QList<EventPtr>& loaded, bool scheduleNotifications);

  // Range query parts.
  [[nodiscard]] QString rangeSuffix() const;
  void checkSourceRevisions();
  // `out` with the items of the sources that only the views show (none while searching).
  [[nodiscard]] ItemList withDisplayOnlyItems(ItemList out, const DateTime& start, const DateTime& end);
  [[nodiscard]] ItemList eventExtras(const CalendarEvent& event) const;
  // The item, or a copy with the user's built-in reminders when it is a
  // holiday or solar term that has a built-in reminder setting. Holiday
  // events are shared with the holiday list, so they are never changed.
  [[nodiscard]] ItemPtr withBuiltInReminders(const ItemPtr& item) const;
  // Holidays, then solar terms (hidden calendars included), of a range.
  [[nodiscard]] QList<EventPtr> builtInEventsInRange(const DateTime& start, const DateTime& end);
  // Makes the threads that range queries expand their series on, ahead of
  // the first query.
  static void prepareRangeQueryThreads();
  // The items a query found, in the order found, ready to be sorted.
  struct RangeResult;
  // The days of a month's range that each item of its answer shows on.
  struct ItemDays;
  // computeEventsInRange, and with `days`, the days each item of the answer shows on.
  [[nodiscard]] ItemList computeRange(const DateTime& start, const DateTime& end,
                                      const std::optional<QString>& searchKeywordOverride, ItemDays* days);
  // `expanded`: whether the item is a series the query expands, where the caller knows.
  void filterCandidate(const Candidate& candidate, const DateTime& start, const DateTime& end,
                       const QStringList& searchTerms, RangeResult& out, std::optional<bool> expanded);
  void expandSeries(const Candidate& candidate, const DateTime& start, const DateTime& end, RangeResult& out);
  // Whether the item (an occurrence at `at`) shows: done to-dos hide unless
  // `showCompleted` (showCompletedTodos, read once per query).
  [[nodiscard]] static bool passesCompletedFilter(const Candidate& candidate, const CalendarItem& item,
                                                  const DateTime& at, bool showCompleted);
  [[nodiscard]] ItemList assembleFromDayCaches(const DateTime& start, const DateTime& end, bool* ok);
  void deriveDayCachesFromResult(const ItemList& result, const ItemDays& days, const DateTime& end);
  [[nodiscard]] QString dayKey(const DateTime& day) const;

  void notifyChange();
  // Tells the engine's followers (reminders, widgets, the sync queue) of a
  // committed change; a temporary store tells nobody.
  void announceStored(StoreChange change);
  [[nodiscard]] static StoreChange storeChangeOf(StoreChange::Kind kind, const ItemsChange& change);
  // The change signal, folding the changes of a short moment into one.
  void announce(ItemsChange change);
  void announceAll();
  void fireViewRefresh();
  // The days an event shows on; none when a series or undated (everything).
  [[nodiscard]] static std::optional<DateRange> shownSpan(const CalendarEvent* event);
  // The change of `ids` from `before` to `after` (either may be missing).
  [[nodiscard]] static ItemsChange changeOf(const QStringList& ids, const QList<const CalendarEvent*>& versions);
  void saveTogether(const QList<EventPtr>& added, const QList<EventPtr>& updated, const QStringList& removed,
                    TogetherOptions options, Done done);
  // Runs after a write answered: at once, or (inside saveEventsTogether) once
  // the shared transaction did.
  void afterCommit(std::function<void()> step);
  void setSpotlight(QSet<QString> ids);
  void ensureSpotlightCategoryVisible(const QString& id);
  void restoreSpotlightCategoryIfNeeded(const QString& id);
  void restoreTemporarilyEnabledSpotlightCategories();

  Engine& _engine;
  LoadState _loadState = LoadState::notLoaded;
  bool _loadRetryPending = false;
  OrderedMap<EventPtr> _eventsById;
  // Where the stored events lie in time: a query visits only those near it.
  EventTimeIndex _timeIndex;
  // Trimmed remote id to the events carrying it, the one indexed last at the
  // end: it answers lookups, and the others take over when it goes.
  QHash<QString, QStringList> _remoteIdIndex;
  RangeCache _rangeCache;
  qint64 _courseRevision = -1;
  int _changeCounter = 0;
  QTimer _notifyTimer;
  QTimer _refreshViewsTimer;
  QTimer _todoRefreshTimer;
  QTimer _virtualRefreshTimer;
  // Items changed within the fold (not only what the queries depend on):
  // the agenda list updates first.
  bool _pendingItemsChanged = false;
  CalendarItemSource::RefreshHint _todoHint;
  // Steps waiting for the transaction of saveEventsTogether (none outside it).
  QList<std::function<void()>>* _pendingCommitSteps = nullptr;
  // The changes folded into the next signal.
  ItemsChange _pendingChange;
  std::shared_ptr<CalendarItemSource> _todoSource;
  QList<std::shared_ptr<CalendarItemSource>> _sources;
  QString _searchKeyword;
  bool _ignoreViewFilters = false;
  QSet<QString> _spotlightCategoryIds;
  QList<QString> _spotlightEnabledCategoryIds;
};
