#include "app/app_startup.h"

#include "automation/local_automation_server.h"

#include "app/main_window_control.h"
#include "app/main_window_messages.h"
#include "calendar/calendar_manager.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/work_state_manager.h"
#include "engine/engine.h"
#include "engine/host_call.h"
#include "remote_config/remote_config_manager.h"
#include "settings/global_hotkeys.h"
#include "settings/settings_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_calendar_source.h"
#include "todo/todo_manager.h"
#include "utils/log.h"
#include "time/time_zone_helper.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

namespace {

// The data loads every main window has, plugged in under their names.
void wireDefaultSteps(Engine& engine, AppStartup& startup) {
  // The calendar registry, and the event store's view of it.
  startup.setStep(AppStartup::calendarAccounts, [&engine](StartupDone done) {
    auto& accounts = engine.get<CalendarAccountManager>();
    auto& ports = engine.get<EventStorePorts>();
    if (!ports.calendars) ports.calendars = std::make_shared<AccountCalendarDirectory>(accounts);
    // The popup window's data carries the calendars.
    auto& messages = engine.get<MainWindowMessages>().sources;
    if (!messages.categories) messages.categories = [&accounts] { return accounts.exportPopupSnapshot(); };
    accounts.init(done);
  });
  startup.setStep(QStringLiteral("HolidayManager"), [&engine](StartupDone done) {
    const bool ok = engine.get<HolidayManager>().init();
    done(ok ? QString() : QStringLiteral("holiday.db init failed"));
  });
  startup.setStep(AppStartup::todoTags, [&engine](StartupDone done) { engine.get<TodoTagManager>().init(done); });
  startup.setStep(QStringLiteral("TodoAccountManager"),
                  [&engine](StartupDone done) { engine.get<TodoAccountManager>().init(done); });
  // Dated to-dos join the calendar's range queries, and the event store (loaded after the
  // to-dos) takes the same source so that to-do changes redraw the calendar.
  auto todoSource = std::make_shared<std::shared_ptr<TodoCalendarSource>>();
  startup.setStep(QStringLiteral("TodoManager"), [&engine, todoSource](StartupDone done) {
    auto& todos = engine.get<TodoManager>();
    auto& events = engine.get<EventManager>();
    auto source = std::make_shared<TodoCalendarSource>(todos);
    source->connectTo(events);
    events.addItemSource(source);
    *todoSource = source;
    todos.init(done);
  });
  startup.setTodoStartupMode = [&engine](bool on) { engine.get<TodoManager>().setBulkLoading(on); };
  startup.setStep(QStringLiteral("RemoteConfigCache"), [&engine](StartupDone done) {
    engine.get<RemoteConfigManager>().restoreFromCache();
    done({});
  });
  startup.setStep(AppStartup::eventStore, [&engine, todoSource](StartupDone done) {
    engine.get<EventManager>().init(*todoSource, {.deferNotificationScheduling = true, .skipNotification = true},
                                    [done](const QString& error) { done(error); });
  });
}

}  // namespace

AppStartup::AppStartup(Engine& engine) : _engine(engine) {
  autostartFlag = [] { return QCoreApplication::arguments().contains(QStringLiteral("--autostart")); };
  quitProcess = [](int code) { QCoreApplication::exit(code); };
  wireDefaultSteps(engine, *this);
}

AppStartup::~AppStartup() = default;

const QStringList& AppStartup::parallelStepNames() {
  static const QStringList names = {
      QStringLiteral("TodoAccountManager"),  QStringLiteral("TodoManager"),      QStringLiteral("RecordManager"),
      QStringLiteral("NoteManager"),         QStringLiteral("ArrangeManager"),   QStringLiteral("CourseManager"),
      QStringLiteral("CycleManager"),        QStringLiteral("HolidayManager"),   QStringLiteral("BuiltInEventReminderManager"),
      QStringLiteral("AlmanacCardManager"),  QStringLiteral("RemoteConfigCache")};
  return names;
}

QColor AppStartup::windowBackground(bool dark) { return dark ? QColor(0xFF131A29u) : QColor(0xFFF7FBFFu); }

qint64 AppStartup::nowMicros() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
qint64 AppStartup::elapsedMs(qint64 sinceMicros) const { return (nowMicros() - sinceMicros) / 1000; }

void AppStartup::safeInit(const QString& name, const StartupStep& step, std::function<void(const QString& error)> done) {
  const qint64 start = nowMicros();
  auto once = std::make_shared<std::function<void(const QString&)>>(std::move(done));
  QPointer<AppStartup> self(this);
  auto finish = [self, name, start, once](const QString& error) {
    if (!*once || !self) return;
    auto callback = std::move(*once);
    *once = nullptr;
    if (error.isEmpty()) {
      logLine(QStringLiteral("[_safeInit] ") + name + QStringLiteral(" 初始化成功，耗时: ") +
              QString::number(self->elapsedMs(start)) + QStringLiteral("ms"));
    } else {
      logLine(QStringLiteral("[_safeInit] ") + name + QStringLiteral(" 初始化失败: ") + error);
    }
    callback(error);
  };
  // A step that never reports must not hold the start-up: it fails at its limit.
  QTimer::singleShot(_stepTimeouts.value(name, stepTimeoutMs), this, [finish] { finish(QStringLiteral("超时未完成")); });
  if (!step) {
    finish({});
    return;
  }
  step(finish);
}

void AppStartup::runNamed(const QString& name, std::function<void(bool ok)> next) {
  auto it = _steps.constFind(name);
  if (it == _steps.constEnd()) {
    next(true);  // nobody loads this yet
    return;
  }
  safeInit(name, *it, [next = std::move(next)](const QString& error) { next(error.isEmpty()); });
}

void AppStartup::appInit(StartupDone done) {
  if (_finished) {
    if (done) QTimer::singleShot(0, this, [done, error = _error] { done(error); });
    return;
  }
  if (done) _waiters.push_back(std::move(done));
  if (_started) return;
  _started = true;
  QTimer::singleShot(0, this, [this] { runSequence(); });
}

void AppStartup::finish(const QString& error) {
  _finished = true;
  _error = error;
  auto waiters = std::move(_waiters);
  _waiters.clear();
  for (auto& w : waiters) w(error);
  Q_EMIT initFinished(error);
}

void AppStartup::runSequence() {
  logLine(QStringLiteral("appName: Oruvelia packageName: cn.morvane.tavurion"));
  QPointer<AppStartup> self(this);
  auto& zones = _engine.get<TimeZoneHelper>();
  zones.init([self, this, &zones] {
    if (!self) return;
    const QString zone = zones.getLocalTimezone();
    logLine(QStringLiteral("当前时区为: ") + zone);
    logLine(QStringLiteral("初始化桌面版窗口..."));
    _engine.get<LocalAutomationServer>().holdForStartup();
    // The app's hotkeys of an earlier run go before the stored ones are registered.
    _engine.get<GlobalHotkeys>().unregisterAll();
    _engine.get<SettingsManager>().init([self, this] {
      if (!self) return;
      _engine.get<GlobalHotkeys>().registerAll();
      if (_window) _window->setBackgroundColor(windowBackground(themeIsDark && themeIsDark()));
      auto& settings = _engine.get<SettingsManager>();
      // Only the login entry's own flag marks a login launch: a manual start
      // shortly after boot shows its window.
      _launchedAsLoginItem = settings.launchAtStartup() && settings.enableTrayIcon() && autostartFlag && autostartFlag();
      logLine(QStringLiteral("[_isLaunchedAsLoginItem] nativeResult = ") +
              (_launchedAsLoginItem ? QStringLiteral("true") : QStringLiteral("false")));
      if (_window) _window->applyOptions(windowSize, windowMinimumSize);
      QTimer::singleShot(0, this, [this] { applyWindowVisibility(); });

      _engine.get<CalendarManager>().init();
      _engine.get<WorkStateManager>().init();
      runNamed(calendarAccounts, [self, this](bool ok) {
        if (!self) return;
        if (!ok) {
          finish(QStringLiteral("CalendarAccountManager 初始化失败"));
          return;
        }
        const QString zone = _engine.get<TimeZoneHelper>().getLocalTimezone();
        logLine(QStringLiteral("初始化完成，当前时区: ") + zone);
        logLine(QStringLiteral("tz.local: ") + zone);
        loadData();
      });
    });
  });
}

void AppStartup::applyWindowVisibility() {
  if (!_window) return;
  if (_launchedAsLoginItem) {
    _window->hide();
    logLine(QStringLiteral("开机自启（托盘模式）：主窗口已隐藏"));
    return;
  }
  _window->show();
  _window->focus();
  logLine(QStringLiteral("窗口显示完成"));
}

void AppStartup::loadData() {
  QPointer<AppStartup> self(this);
  auto& events = _engine.get<EventManager>();
  events.startupLoading = true;
  if (setTodoStartupMode) setTodoStartupMode(true);

  logLine(QStringLiteral("[_appInit] 初始化迁移前置依赖..."));
  runNamed(todoTags, [self, this](bool tagsOk) {
    if (!self) return;
    auto parallel = [self, this] {
      if (!self) return;
      logLine(QStringLiteral("[_appInit] 开始并行加载数据管理器..."));
      _dataLoadStart = nowMicros();
      auto pending = std::make_shared<int>(static_cast<int>(parallelStepNames().size()));
      auto todoOk = std::make_shared<bool>(true);
      auto afterParallel = [self, this, todoOk] {
        if (!self) return;
        logLine(QStringLiteral("[_appInit] 并行加载完成，耗时: ") + QString::number(elapsedMs(_dataLoadStart)) +
                QStringLiteral("ms"));
        if (!*todoOk) logLine(QStringLiteral("[_appInit] 警告: TodoManager 初始化失败，部分功能可能不可用"));
        runNamed(eventStore, [self, this](bool) {
          if (!self) return;
          _engine.get<EventManager>().startupLoading = false;
          _engine.get<LocalAutomationServer>().releaseStartupHold();
          if (setTodoStartupMode) setTodoStartupMode(false);
          auto afterSync = [self, this] {
            if (!self) return;
            // Loading is over: what every query shows may have changed.
            _engine.get<EventManager>().queryInputsChanged();
            if (auto it = _steps.constFind(todoFilterRefresh); it != _steps.constEnd()) (*it)([](const QString&) {});
            logLine(QStringLiteral("[_appInit] 管理器状态刷新完成"));
            auto afterUser = [self, this] {
              if (!self) return;
              logLine(QStringLiteral("[_appInit] 数据加载总耗时: ") + QString::number(elapsedMs(_dataLoadStart)) +
                      QStringLiteral("ms"));
              if (_launchedAsLoginItem) {
                if (auto it = _steps.constFind(loginItemTray); it != _steps.constEnd()) {
                  (*it)([](const QString& error) {
                    logLine(error.isEmpty() ? QStringLiteral("[_appInit] 开机自启托盘初始化完成")
                                            : QStringLiteral("[_appInit] 开机自启托盘初始化失败: ") + error);
                  });
                }
              }
              finish({});
            };
            auto userStep = _steps.constFind(user);
            if (userStep == _steps.constEnd()) {
              afterUser();
              return;
            }
            safeInit(user, *userStep, [afterUser](const QString& error) {
              logLine(error.isEmpty() ? QStringLiteral("[_appInit] 用户服务初始化完成")
                                      : QStringLiteral("[_appInit] 用户服务初始化失败: ") + error);
              afterUser();
            });
          };
          auto syncStep = _steps.constFind(syncQueue);
          if (syncStep == _steps.constEnd()) {
            afterSync();
            return;
          }
          safeInit(syncQueue, *syncStep, [afterSync](const QString& error) {
            logLine(error.isEmpty() ? QStringLiteral("[_appInit] SyncQueueManager 核心初始化成功")
                                    : QStringLiteral("[_appInit] SyncQueueManager 初始化失败: ") + error);
            afterSync();
          });
        });
      };
      for (const QString& name : parallelStepNames()) {
        runNamed(name, [pending, todoOk, name, afterParallel](bool ok) {
          if (name == QLatin1String("TodoManager") && !ok) *todoOk = false;
          if (--*pending == 0) afterParallel();
        });
      }
    };
    if (!tagsOk) {
      logLine(QStringLiteral("[_appInit] 跳过旧数据迁移：TodoTagManager 初始化失败，将在下次启动重试"));
      parallel();
      return;
    }
    runNamed(legacyImport, [parallel](bool) { parallel(); });
  });
}

void AppStartup::exitApp() {
  if (_exiting) return;
  _exiting = true;
  logLine(QStringLiteral("[exitApp] 开始退出流程"));
  logLine(QStringLiteral("[exitApp] 销毁托盘图标..."));
  if (destroyTray) destroyTray();
  logLine(QStringLiteral("[exitApp] 托盘图标销毁完成"));
  logLine(QStringLiteral("[exitApp] SettingsManager.uninit..."));
  QPointer<AppStartup> self(this);
  _engine.get<SettingsManager>().uninit([self, this] {
    if (!self) return;
    _engine.get<GlobalHotkeys>().unregisterAll();
    logLine(QStringLiteral("[exitApp] SettingsManager.uninit 完成"));
    logLine(QStringLiteral("[exitApp] 清理AI会话文件..."));
    auto afterAi = [self, this](const QString& error) {
      if (!self) return;
      if (!error.isEmpty()) {
        logLine(QStringLiteral("[exitApp] 退出流程异常: ") + error + u'\n');
        quitProcess(1);
        return;
      }
      logLine(QStringLiteral("[exitApp] AI会话文件清理完成"));
      invokeHost(_engine, QStringLiteral("tavuri/popup_lifecycle"), QStringLiteral("syncPrefs"), nullptr,
                 [self, this](const CallResult& result) {
                   if (!self) return;
                   logLine(result.ok() ? QStringLiteral("[exitApp] UserDefaults syncPrefs 完成")
                                       : QStringLiteral("[exitApp] UserDefaults syncPrefs 失败: ") + result.error);
                   logLine(QStringLiteral("[exitApp] 调用 exit(0)"));
                   quitProcess(0);
                 });
    };
    if (clearAiSessionFiles)
      clearAiSessionFiles(afterAi);
    else
      afterAi({});
  });
}
