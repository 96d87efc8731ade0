#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Engine;
class MainWindowControl;

// A start-up or exit step: runs, then reports an error text (empty: success).
using StartupDone = std::function<void(const QString& error)>;
using StartupStep = std::function<void(StartupDone done)>;

// The main window's ordered start-up (`appInit`) and its orderly exit (`exitApp`).
// The data stores load through named steps: each subsystem plugs its load in under
// its name (`setStep`), and a name nobody filled is skipped. Every guarded step
// is timed and logged; one that fails, or does not finish within its time limit,
// is logged and the start-up goes on.
class AppStartup final : public QObject {
  Q_OBJECT

 public:
  explicit AppStartup(Engine& engine);
  ~AppStartup() override;

  // Names of the steps, in the order they run.
  static inline const QString calendarAccounts = QStringLiteral("CalendarAccountManager");
  static inline const QString todoTags = QStringLiteral("TodoTagManager");
  static inline const QString legacyImport = QStringLiteral("LegacyLocalDataImporter");
  static inline const QString eventStore = QStringLiteral("EventManager");
  static inline const QString syncQueue = QStringLiteral("SyncQueueManager");
  static inline const QString todoFilterRefresh = QStringLiteral("TodoFilterRefresh");
  static inline const QString user = QStringLiteral("UserManager");
  static inline const QString loginItemTray = QStringLiteral("LoginItemTray");
  // The eleven loads that run side by side.
  [[nodiscard]] static const QStringList& parallelStepNames();

  void setStep(const QString& name, StartupStep step) { _steps.insert(name, std::move(step)); }
  [[nodiscard]] bool hasStep(const QString& name) const { return _steps.contains(name); }
  // The to-do store's start-up mode (the event store's is set directly).
  std::function<void(bool on)> setTodoStartupMode;

  // The longest one guarded step may take before it counts as failed.
  int stepTimeoutMs = 15000;
  // A step that may wait on a person (the keyring's unlock prompt) has a limit of its own.
  void setStepTimeout(const QString& name, int timeoutMs) { _stepTimeouts.insert(name, timeoutMs); }

  // The window the start-up sizes and shows; without one those steps are skipped.
  void setWindowControl(MainWindowControl* window) { _window = window; }
  [[nodiscard]] MainWindowControl* windowControl() const { return _window; }
  static inline const QSize windowSize{1024, 768};
  static inline const QSize windowMinimumSize{900, 620};
  [[nodiscard]] static QColor windowBackground(bool dark);
  // Whether the theme counts as dark for the window's background.
  std::function<bool()> themeIsDark;

  // Whether the process was started by the login-item entry: the "--autostart"
  // flag of the command line (replaceable in tests).
  std::function<bool()> autostartFlag;

  // Runs the start-up once; later calls get the first run's outcome.
  void appInit(StartupDone done);
  [[nodiscard]] bool started() const { return _started; }
  [[nodiscard]] bool finished() const { return _finished; }
  [[nodiscard]] bool launchedAsLoginItem() const { return _launchedAsLoginItem; }

  // Runs one step with timing, logging and the time limit; `done(true)` on success.
  // `done` gets the step's failure (empty: it succeeded).
  void safeInit(const QString& name, const StartupStep& step, std::function<void(const QString& error)> done);

  // The exit: removes the status item, saves the settings, clears the assistant's
  // session files, asks the host to write the preferences, then ends with
  // `quitProcess(0)` (1 after a failure). Runs once; later calls do nothing.
  void exitApp();
  [[nodiscard]] bool exiting() const { return _exiting; }
  std::function<void()> destroyTray;
  StartupStep clearAiSessionFiles;
  std::function<void(int code)> quitProcess;

 Q_SIGNALS:
  void initFinished(const QString& error);

 private:
  void runSequence();
  void applyWindowVisibility();
  void loadData();
  void finish(const QString& error);
  void runNamed(const QString& name, std::function<void(bool ok)> next);
  [[nodiscard]] qint64 elapsedMs(qint64 sinceMicros) const;
  [[nodiscard]] qint64 nowMicros() const;

  Engine& _engine;
  QHash<QString, StartupStep> _steps;
  QHash<QString, int> _stepTimeouts;
  MainWindowControl* _window = nullptr;
  bool _started = false;
  bool _finished = false;
  bool _exiting = false;
  QString _error;
  bool _launchedAsLoginItem = false;
  qint64 _dataLoadStart = 0;
  std::vector<StartupDone> _waiters;
};
