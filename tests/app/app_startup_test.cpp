#include "app/app_startup.h"
#include "app/main_process_tray.h"
#include "calendar/calendar_view_notifiers.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "todo/todo_manager.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

namespace {

// Plugs a recording fake into every named step; `failing` ones report an error,
// `silent` ones never report.
struct Recorder {
  QStringList started;
  QStringList finished;
  QSet<QString> failing;
  QSet<QString> silent;
  std::function<void(const QString&)> onStart;

  void plug(AppStartup& startup, const QString& name, int delayMs = 0) {
    startup.setStep(name, [this, name, delayMs](StartupDone done) {
      started << name;
      if (onStart) onStart(name);
      if (silent.contains(name)) return;
      QTimer::singleShot(delayMs, [this, name, done] {
        finished << name;
        done(failing.contains(name) ? QStringLiteral("boom") : QString());
      });
    });
  }
  void plugAll(AppStartup& startup) {
    plug(startup, AppStartup::calendarAccounts);
    plug(startup, AppStartup::todoTags);
    plug(startup, AppStartup::legacyImport);
    int delay = 30;
    for (const QString& name : AppStartup::parallelStepNames()) plug(startup, name, delay -= 2);
    plug(startup, AppStartup::eventStore);
    plug(startup, AppStartup::syncQueue);
    plug(startup, AppStartup::user);
  }
};

QString runToEnd(AppStartup& startup) {
  std::optional<QString> outcome;
  startup.appInit([&](const QString& error) { outcome = error; });
  EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 10000));
  return outcome.value_or(QStringLiteral("not finished"));
}

TEST(AppStartup, RunsTheStepsInOrderWithTheElevenLoadsSideBySide) {
  ShellFixture f;
  auto& startup = f.engine.get<AppStartup>();
  Recorder rec;
  rec.plugAll(startup);
  QList<bool> startupModeAtStart;
  rec.onStart = [&](const QString&) { startupModeAtStart << f.engine.get<EventManager>().startupLoading; };
  testing::internal::CaptureStdout();
  EXPECT_EQ(runToEnd(startup), QString());
  const std::string log = testing::internal::GetCapturedStdout();

  QStringList expectedStart = {AppStartup::calendarAccounts, AppStartup::todoTags, AppStartup::legacyImport};
  expectedStart << AppStartup::parallelStepNames();
  expectedStart << AppStartup::eventStore << AppStartup::syncQueue << AppStartup::user;
  EXPECT_EQ(rec.started, expectedStart);
  // All eleven start before any of them finishes; the event store waits for all.
  const int firstParallelEnd = rec.finished.indexOf(AppStartup::parallelStepNames().last());
  EXPECT_LT(firstParallelEnd, rec.finished.indexOf(AppStartup::parallelStepNames().first()));
  EXPECT_GT(rec.finished.indexOf(AppStartup::eventStore), rec.finished.indexOf(AppStartup::parallelStepNames().first()));
  // The start-up mode is on from the tag store through the event store, off afterwards.
  EXPECT_FALSE(startupModeAtStart.first());  // the calendar accounts load before it
  EXPECT_TRUE(startupModeAtStart[1]);
  EXPECT_TRUE(startupModeAtStart[rec.started.indexOf(AppStartup::eventStore)]);
  EXPECT_FALSE(startupModeAtStart.last());
  EXPECT_FALSE(f.engine.get<EventManager>().startupLoading);
  for (const char* line : {"[_appInit] 初始化迁移前置依赖...", "[_appInit] 开始并行加载数据管理器...",
                           "[_safeInit] TodoManager 初始化成功，耗时: ", "[_appInit] 并行加载完成，耗时: ",
                           "[_appInit] SyncQueueManager 核心初始化成功", "[_appInit] 管理器状态刷新完成",
                           "[_appInit] 用户服务初始化完成", "[_appInit] 数据加载总耗时: "})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST(AppStartup, AFailingStepIsLoggedAndTheStartUpGoesOn) {
  struct Case {
    const char* failing;
    const char* logLine;
    bool legacyRuns;
  };
  const Case cases[] = {
      {"TodoTagManager", "[_appInit] 跳过旧数据迁移：TodoTagManager 初始化失败，将在下次启动重试", false},
      {"TodoManager", "[_appInit] 警告: TodoManager 初始化失败，部分功能可能不可用", true},
      {"EventManager", "[_safeInit] EventManager 初始化失败: boom", true},
      {"SyncQueueManager", "[_appInit] SyncQueueManager 初始化失败: boom", true},
      {"UserManager", "[_appInit] 用户服务初始化失败: boom", true},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    auto& startup = f.engine.get<AppStartup>();
    Recorder rec;
    rec.plugAll(startup);
    rec.failing.insert(QString::fromLatin1(c.failing));
    testing::internal::CaptureStdout();
    EXPECT_EQ(runToEnd(startup), QString()) << c.failing;
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find(c.logLine), std::string::npos) << c.failing;
    EXPECT_EQ(rec.started.contains(AppStartup::legacyImport), c.legacyRuns) << c.failing;
    EXPECT_TRUE(rec.started.contains(AppStartup::user)) << c.failing;
  }
}

TEST(AppStartup, AStepThatNeverAnswersFailsAtItsLimitInsteadOfHangingTheStartUp) {
  ShellFixture f;
  auto& startup = f.engine.get<AppStartup>();
  startup.stepTimeoutMs = 200;
  Recorder rec;
  rec.plugAll(startup);
  rec.silent.insert(QStringLiteral("NoteManager"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(runToEnd(startup), QString());
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("[_safeInit] NoteManager 初始化失败: 超时未完成"), std::string::npos);
  EXPECT_TRUE(rec.finished.contains(AppStartup::user));
}

TEST(AppStartup, FailingCalendarAccountsEndTheSequence) {
  ShellFixture f;
  auto& startup = f.engine.get<AppStartup>();
  Recorder rec;
  rec.plugAll(startup);
  rec.failing.insert(AppStartup::calendarAccounts);
  EXPECT_FALSE(runToEnd(startup).isEmpty());
  EXPECT_EQ(rec.started, QStringList{AppStartup::calendarAccounts});
}

TEST(AppStartup, SizesTheWindowAndShowsItUnlessLaunchedByTheLoginEntry) {
  struct Case {
    bool launchAtStartup, tray, flag, hidden;
  };
  // Only the login entry's own flag makes a login launch: a manual start right
  // after boot (no flag) shows its window.
  const Case cases[] = {{true, true, true, true},
                        {true, true, false, false},
                        {false, true, true, false},
                        {true, false, true, false}};
  for (const Case& c : cases) {
    ShellFixture f(Json{{"launchAtStartup", c.launchAtStartup}, {"enableTrayIcon", c.tray}});
    f.autostart = c.flag;
    RecordingWindow window;
    auto& startup = f.engine.get<AppStartup>();
    startup.setWindowControl(&window);
    EXPECT_EQ(runToEnd(startup), QString());
    drainEvents();
    EXPECT_EQ(startup.launchedAsLoginItem(), c.hidden);
    EXPECT_TRUE(window.calls.contains(QStringLiteral("options 1024x768 min 900x620")));
    EXPECT_TRUE(window.calls.contains(QStringLiteral("background #fff7fbff")));
    EXPECT_EQ(window.visible, !c.hidden);
    EXPECT_EQ(window.calls.contains(QStringLiteral("focus")), !c.hidden);
  }
}

TEST(AppStartup, LoadsTheRealEventStoreFromItsDatabase) {
  ShellFixture f;
  EXPECT_EQ(runToEnd(f.engine.get<AppStartup>()), QString());
  EXPECT_EQ(f.engine.get<EventManager>().eventCount(), 0);
  EXPECT_FALSE(f.engine.get<EventManager>().startupLoading);
}

// The real start-up fills the calendar registry and hands it to the event store:
// an event of "工作" shows until the calendar is switched off.
TEST(AppStartup, FillsTheCalendarsAndTheEventStoreShowsTheirEvents) {
  ShellFixture f;
  auto meeting = std::make_shared<CalendarEvent>();
  meeting->id = QStringLiteral("standup");
  meeting->title = QStringLiteral("站会");
  meeting->categoryId = QStringLiteral("default_category_work");
  meeting->start = DateTime::local(2026, 3, 10, 9);
  meeting->end = DateTime::local(2026, 3, 10, 10);
  bool written = false;
  f.engine.get<EventDatabase>().insertRows({meeting->toJsonFull()}, [&](const QString&) { written = true; });
  ASSERT_TRUE(waitUntil([&] { return written; }));
  testing::internal::CaptureStdout();
  ASSERT_EQ(runToEnd(f.engine.get<AppStartup>()), QString());
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("[_safeInit] CalendarAccountManager 初始化成功"), std::string::npos);

  auto& accounts = f.engine.get<CalendarAccountManager>();
  QStringList names;
  for (const CalendarCategory& c : accounts.getCategoriesForAccount(CalendarAccountManager::defaultAccountId))
    names << c.name;
  EXPECT_EQ(names, (QStringList{"默认", "工作", "个人", "家庭"}));
  auto& events = f.engine.get<EventManager>();
  auto titles = [&] {
    QStringList out;
    for (const auto& item : events.getEventsInRange(DateTime::local(2026, 3, 10), DateTime::local(2026, 3, 11)))
      if (item->id == QLatin1String("standup")) out << item->title;
    return out;
  };
  EXPECT_EQ(titles(), QStringList{"站会"});
  ASSERT_TRUE(accounts.setCategoryEnabled(QStringLiteral("default_category_work"), false));
  events.clearDayCache();
  EXPECT_TRUE(titles().isEmpty());
}

// A to-do written after start-up redraws the month it falls in, as on the calendar page.
TEST(AppStartup, ADatedToDoAddedAfterStartUpRedrawsItsMonth) {
  ShellFixture f;
  ASSERT_EQ(runToEnd(f.engine.get<AppStartup>()), QString());
  auto& events = f.engine.get<EventManager>();
  const DateTime nine = DateTime::local(2026, 3, 10, 9);
  auto month = CalendarViewNotifiers::of(events).addMonthNotifier(DateTime::local(2026, 3, 1));
  int notices = 0;
  month->addListener([&] { ++notices; });
  QTest::qWait(400);  // the load's own notice
  notices = 0;
  TodoItemFields fields;
  fields.id = QStringLiteral("rent");
  fields.title = QStringLiteral("交房租");
  fields.start = nine;
  std::optional<QString> added;
  f.engine.get<TodoManager>().addTodo(TodoItem(fields), [&](const QString& error) { added = error; });
  ASSERT_TRUE(waitUntil([&] { return added.has_value() && notices > 0; }, 5000)) << notices;
  EXPECT_EQ(*added, QString());
}

TEST(AppExit, SavesTheSettingsOnceAndEndsWithCodeZeroEvenWithoutAHost) {
  ShellFixture f;
  auto& settings = f.engine.get<SettingsManager>();
  settings.loadFromPrefs();
  settings.set(Setting::homeTabCache, 4);
  auto& startup = f.engine.get<AppStartup>();
  int trayRemoved = 0;
  startup.destroyTray = [&] { ++trayRemoved; };
  testing::internal::CaptureStdout();
  startup.exitApp();
  startup.exitApp();  // a second request (menu and SIGTERM together) does nothing more
  EXPECT_TRUE(waitUntil([&] { return !f.exitCodes.isEmpty(); }, 5000));
  drainEvents(50);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(f.exitCodes, QList<int>{0});
  EXPECT_EQ(trayRemoved, 1);
  EXPECT_EQ(f.store->getInt(QStringLiteral("home_tab_cache")), 4);
  // No host answers "syncPrefs": it fails and the exit still ends with 0.
  EXPECT_NE(log.find("[exitApp] UserDefaults syncPrefs 失败"), std::string::npos);
  EXPECT_NE(log.find("[exitApp] 调用 exit(0)"), std::string::npos);
}

TEST(AppExit, AFailingCleanUpEndsWithCodeOne) {
  ShellFixture f;
  auto& startup = f.engine.get<AppStartup>();
  startup.clearAiSessionFiles = [](StartupDone done) { done(QStringLiteral("disk full")); };
  startup.exitApp();
  EXPECT_TRUE(waitUntil([&] { return !f.exitCodes.isEmpty(); }, 5000));
  EXPECT_EQ(f.exitCodes, QList<int>{1});
}

// A status item whose menu click can be sent as the desktop sends it: from
// inside the item, which must still exist when the click returns.
class ClickableTrayItem final : public TrayItem {
 public:
  explicit ClickableTrayItem(std::shared_ptr<bool> gone) : _gone(std::move(gone)) {}
  ~ClickableTrayItem() override { *_gone = true; }
  void setIcon(const QImage&) override {}
  void setToolTip(const QString&) override {}
  void setTitle(const QString&) override {}
  void setContextMenu(const TrayMenu& menu) override { _menu = menu; }
  std::optional<QRect> bounds() const override { return std::nullopt; }
  void destroy() override {}
  QString kindName() const override { return QStringLiteral("test"); }
  // True when the item outlived its own click.
  bool click(const QString& key) {
    const std::shared_ptr<bool> gone = _gone;  // readable after the item is deleted
    for (const TrayMenuItem& item : _menu.items)
      if (item.key == key) Q_EMIT menuItemClicked(item.id);
    return !*gone;
  }

 private:
  std::shared_ptr<bool> _gone;
  TrayMenu _menu;
};

// "退出" from the tray menu removes the tray item while the item is still
// delivering that click: deleting it there corrupted the heap at exit.
TEST(AppExit, QuittingFromTheTrayMenuKeepsTheItemUntilItsClickHasReturned) {
  ShellFixture f;
  auto gone = std::make_shared<bool>(false);
  auto& tray = f.engine.get<MainProcessTray>();
  ClickableTrayItem* item = nullptr;
  f.engine.get<TrayManager>().setItemFactory([&] {
    auto made = std::make_unique<ClickableTrayItem>(gone);
    item = made.get();
    return made;
  });
  tray.setup();
  ASSERT_TRUE(item);
  f.engine.get<AppStartup>().destroyTray = [&tray] { tray.teardown(); };
  EXPECT_TRUE(item->click(QStringLiteral("exit")));
  EXPECT_FALSE(tray.isUp());
  EXPECT_TRUE(waitUntil([&] { return !f.exitCodes.isEmpty(); }, 5000));
  EXPECT_TRUE(waitUntil([&] { return *gone; }, 5000));  // deleted on a later turn
}

}  // namespace
