#pragma once

#include "home_widgets/widget_key_value.h"
#include "home_widgets/widget_kinds.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CalendarEvent;
class CalendarItem;
class Engine;
class TodoItem;

// The outcome of one asynchronous step that several callers may wait for.
// Waiters added after the end are called at once.
class WidgetCompletion final {
 public:
  using Done = std::function<void(const QString& error)>;
  void wait(Done done);
  void finish(const QString& error = {});
  [[nodiscard]] bool finished() const { return _finished; }
  [[nodiscard]] const QString& error() const { return _error; }

 private:
  bool _finished = false;
  QString _error;
  std::vector<Done> _waiters;
};

// A prepared build: it may run on a worker when it reads nothing but what it
// holds; throws on failure.
using WidgetBuild = std::function<WidgetKeyValues()>;

class WidgetDataStore;
class WidgetManager;

// The builders of a full pass, registered per group of keys.
struct WidgetSection {
  enum class Step {
    grid,   // beside "config" and "widgetTheme", waited for before the rest
    today,  // in registration order, their writes not waited for
    late,   // started together and waited for
  };
  QString name;  // in log lines: "WidgetManager <name> error: …"
  Step step = Step::today;
  // On the main loop: takes what the build needs, by value. An empty build
  // writes nothing (its data source is not there yet).
  std::function<WidgetBuild(WidgetManager&)> prepare;
  // Instead of `prepare`: takes what the build needs over several turns of the
  // loop (each short), then hands the build to `ready`. One such section runs
  // at a time, from its gathering to its written keys.
  std::function<void(WidgetManager&, std::function<void(WidgetBuild)> ready)> gather;
  // Runs the build on a worker (a slow, pure build).
  bool offLoop = false;
  // Optional: the section writes only when this changed since its last good write.
  std::function<QString(WidgetManager&)> signature;
  // The signed-in user's data: the sign-out clearing forgets its signature.
  bool userData = false;
};

// Keeps the desktop widgets' store current: debounced and merged requests, one
// update run at a time, key writes through the host's "home_widget" channel, a
// revision stamp after a cycle without failed writes, and the reload requests
// of the kinds that changed. Refreshes can be held back (cloud pull, batches,
// sign-out) and are replayed once. A service of the main window's engine.
class WidgetManager final : public QObject {
  Q_OBJECT

 public:
  using Done = WidgetCompletion::Done;
  using ItemPtr = std::shared_ptr<CalendarItem>;
  using EventPtr = std::shared_ptr<CalendarEvent>;
  using TodoPtr = std::shared_ptr<TodoItem>;

  static constexpr int debounceMs = 800;
  static constexpr int courseSettleMs = 350;
  static constexpr qint64 aggregateRefreshIntervalMs = 900'000;
  static inline const QString appGroupId = QStringLiteral("group.cn.morvane.tavurion");

  explicit WidgetManager(Engine& engine);
  ~WidgetManager() override;

  // ---- Data sources, registered by the home page before `init` ----------------
  std::function<QList<ItemPtr>(const DateTime& from, const DateTime& to)> eventsInRangeProvider;
  std::function<QList<EventPtr>()> allEventsProvider;
  // The open to-dos (not completed), in any order: the widgets order them.
  std::function<QList<TodoPtr>()> mainTodosProvider;
  // Whether a sign-out is running (set by the account service).
  std::function<bool()> isLoggingOut;
  // Waited for by `init` before the first update (shift-plan selection, timetables).
  std::vector<std::function<void(std::function<void()> done)>> initSteps;
  // Set when the timetable store has loaded; `updateCourseWidgetNow` waits for it.
  std::function<void(std::function<void()> done)> courseReady;

  // The builders, in the order a full pass runs them.
  void addSection(WidgetSection section);
  [[nodiscard]] const std::vector<WidgetSection>& sections() const { return _sections; }
  [[nodiscard]] bool hasSection(const QString& name) const;

  // ---- Requests ---------------------------------------------------------------------
  void init();
  void startObservingChanges();
  // Debounced: one full update 800 ms after the last call, for the union of the kinds.
  void updateWidget(WidgetKinds kinds = std::nullopt);
  void updateWidgetNow(WidgetKinds kinds = std::nullopt, bool triggerRefresh = true, Done done = {});
  // The update a change of data asks for (debounced or at once). Nothing before
  // `init`: the data sources are not set yet, and `init` ends in a full update.
  void updateForChange(WidgetKinds kinds, bool debounced = false);
  void updateWeatherWidgets(Done done = {});
  void updateCourseWidgetNow(Done done = {});
  void flushPendingWidgetUpdate(Done done = {});
  // Runs `action` with refreshes held back; replays once when the outermost batch ends.
  void runBatchedWidgetUpdates(std::function<void(Done finished)> action, Done done = {});
  void setWidgetRefreshDeferred(bool value);
  [[nodiscard]] bool isWidgetRefreshDeferred() const { return _widgetRefreshDeferred; }
  // Reload requests only, no data pass; ignores deferral.
  void triggerWidgetRefresh(WidgetKinds kinds = std::nullopt, Done done = {});

  // ---- Appearance and configuration ---------------------------------------------------
  [[nodiscard]] Json nativeConfigMap() const;
  void updateConfig(Done done = {});
  void _updateWidgetTheme(Done done = {});

  // ---- Life of the app --------------------------------------------------------------------
  void updateWidgetOnResume(Done done = {});
  void updateWidgetOnBackground(Done done = {});
  void discardPendingUpdatesForLogout();
  void clearUserEventData(Done done = {});

  // The host's store of the widget data when it lives in this process: a string
  // made in parts goes there as its parts, never whole through the channel.
  void setTextStore(WidgetDataStore* store);

  // ---- What the builders use --------------------------------------------------------------
  // Starts the write (none: remove the key); never fails, counts and logs failures.
  // `stampMember` as for a WidgetKeyValue.
  void _safeSaveWidgetData(const QString& key, std::optional<Json> value, Done done = {}, std::string stampMember = {});
  // The same for a string made in parts: to the text store, or made whole for the channel.
  void _safeSaveWidgetText(const QString& key, std::shared_ptr<const JsonTextParts> parts, Done done = {},
                           std::string stampMember = {});
  void _ensureAppGroup(Done done);
  void _flushWidgetWrites(Done done);
  // Counts a builder's failure like a failed write.
  void _noteBuildFailure(const QString& sectionName, const QString& error);
  [[nodiscard]] DateTime now() const;
  [[nodiscard]] Engine& engine() const { return _engine; }

  // ---- State (read by tests and the lifecycle) ----------------------------------------------
  [[nodiscard]] bool initialized() const { return _initialized; }
  [[nodiscard]] int writeFailureCount() const { return _writeFailureCount; }
  [[nodiscard]] const std::optional<QString>& lastSnapshotRevision() const { return _lastSnapshotRevision; }
  [[nodiscard]] bool updateRunning() const { return _updateInFlight != nullptr; }
  [[nodiscard]] bool debouncePending() const { return _debounceTimer.isActive(); }
  [[nodiscard]] const std::optional<DateTime>& lastFullUpdateDay() const { return _lastFullUpdateDay; }
  [[nodiscard]] qint64 userDataGeneration() const { return _userDataGeneration; }
  // Counts the full passes; builders that share work within one pass key it by this.
  [[nodiscard]] qint64 fullPassNumber() const { return _fullPassNumber; }
  // Forgets a section's last written signature, so the next pass writes it again.
  void forgetSectionSignature(const QString& name) { _sectionSignatures.remove(name); }

 private:
  struct Cycle;
  void runInitStep(size_t index);
  void startRun();
  // A "saveWidgetData" call with these arguments, tracked as a pending write.
  void saveThroughHost(const QString& key, Json args, Done done);
  void runCycle();
  void dataPass(const std::shared_ptr<Cycle>& cycle, bool first);
  void finishCycle(const std::shared_ptr<Cycle>& cycle);
  void endRun(const QString& error);
  void _queueWidgetUpdate(bool trigger, WidgetKinds kinds, bool courseOnly, bool weatherOnly, Done done);
  void _updateAllWidgetData(Done done);
  void partialPass(bool weather, bool course, Done done);
  void runSection(const WidgetSection& section, Done done);
  void runBuild(const WidgetSection& section, const QString& signature, qint64 generation, WidgetBuild build, Done done);
  void writeSection(const WidgetSection& section, const QString& signature, qint64 generation,
                    WidgetKeyValues writes, Done done);
  void pruneDayKeys(Done done);
  void _refreshAfterWidgetDataWrite(bool trigger, WidgetKinds kinds, Done done);
  void _setWidgetRefreshDeferred(bool value);
  void _recordDeferredUpdate(bool trigger, WidgetKinds kinds);
  void _onSettingsChanged();
  void _onWeatherChanged();
  void _refreshAggregatesOnResume(Done done);
  void callHost(const QString& method, Json args, std::function<void(bool ok, const Json& value, const QString& error)> done);
  [[nodiscard]] const WidgetSection* section(const QString& name) const;
  [[nodiscard]] QString utcNowText() const;
  // "weatherData" as the weather section builds it now; empty without one.
  [[nodiscard]] QString weatherPayload();
  [[nodiscard]] DateTime today() const;

  Engine& _engine;
  std::vector<WidgetSection> _sections;
  QHash<QString, QString> _sectionSignatures;
  // Sections that gather over several turns go one at a time, each until its
  // writes are done: their items are not held side by side.
  std::deque<std::function<void()>> _waitingGathers;
  bool _gatherRunning = false;
  void startNextGather();
  // The next one once what was freed before it (the start's month loads, the
  // gathering before) has gone back to the system, off the loop (a trim of a
  // large heap takes a while): the items it gathers do not come on top of it.
  void startNextGatherTrimmed();

  bool _initialized = false;
  bool _observing = false;
  std::shared_ptr<WidgetCompletion> _appGroupFuture;
  Json _observedConfig;
  QString _observedAppearanceJson;
  QString _observedWeatherData;

  QTimer _debounceTimer;
  bool _scheduledTriggerRefresh = false;
  bool _scheduledAllKinds = false;
  QSet<QString> _scheduledKinds;

  std::shared_ptr<WidgetCompletion> _updateInFlight;
  bool _updateRequested = false;
  bool _requestedTriggerRefresh = false;
  bool _requestedFullUpdate = false;
  bool _requestedWeatherUpdate = false;
  bool _requestedCourseUpdate = false;
  bool _requestedAllKinds = false;
  QSet<QString> _requestedKinds;

  bool _widgetRefreshDeferred = false;
  bool _explicitRefreshDeferred = false;
  int _batchDepth = 0;
  bool _deferredUpdatePending = false;
  bool _deferredTriggerRefresh = false;

  QHash<quint64, std::shared_ptr<WidgetCompletion>> _pendingWidgetWrites;
  QPointer<WidgetDataStore> _textStore;
  // A write's bookkeeping: pending until answered; a failure or a false answer counted and logged.
  std::shared_ptr<WidgetCompletion> startWrite(const QString& key, quint64 id, Done done);
  void endWrite(const QString& key, quint64 id, bool ok, const Json& answer, const QString& error);
  quint64 _nextWriteId = 0;
  int _writeFailureCount = 0;
  int _revisionCounter = 0;
  std::optional<QString> _lastSnapshotRevision;

  bool _backgroundRefreshAll = false;
  QSet<QString> _backgroundRefreshKinds;
  std::optional<DateTime> _lastFullUpdateDay;
  bool _fullUpdateRunning = false;
  std::optional<qint64> _lastAggregateRefreshAtMs;
  std::shared_ptr<WidgetCompletion> _aggregateRefreshFuture;
  std::shared_ptr<WidgetCompletion> _backgroundRefreshFuture;

  // Raised by the sign-out clearing: a build started before it never writes after it.
  qint64 _userDataGeneration = 0;
  qint64 _fullPassNumber = 0;
  // Day and month keys written by the running full pass (pruning keeps these).
  std::optional<QSet<QString>> _passDayKeys;
};

// The desktop widgets' updates held back for as long as a flow holds this
// (a refresh of many calendars), then made once, as runBatchedWidgetUpdates
// does. Without a widget manager in the engine it holds nothing.
class WidgetUpdateHold final {
 public:
  explicit WidgetUpdateHold(Engine& engine);
  ~WidgetUpdateHold();
  WidgetUpdateHold(const WidgetUpdateHold&) = delete;
  WidgetUpdateHold& operator=(const WidgetUpdateHold&) = delete;

 private:
  WidgetManager::Done _release;
};
