#include "host_test_helpers.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "home_widgets/widget_manager.h"
#include "home_widgets/widget_sources.h"
#include "todo/todo_manager.h"
#include "wiring/home_widgets_install.h"
#include "wiring/calendar_accounts_install.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <sys/stat.h>

namespace {

// The main window's engine over a real data folder, its widget pipeline writing
// through the host's "home_widget" channel into the host's store.
// A start of the app: over a folder of its own, or over `folder` (a later
// start of an earlier profile) with `clock`.
struct WidgetHostFixture {
  QTemporaryDir dir;
  const QString root;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  Engine engine;
  RecordingActivation activation;
  RecordingLoginItem loginItem;
  MimeAppsListRegistry mimeApps{root + "/config/mimeapps.list"};
  WidgetDataStore store{root + "/widgets"};
  std::unique_ptr<AppDelegate> delegate;
  std::unique_ptr<MainWindow> window;
  WidgetManager& widgets = engine.get<WidgetManager>();
  const QString path = store.filePath(WidgetManager::appGroupId);
  mutable Json fileRead;
  mutable int fileReadAtWrites = -1;

  explicit WidgetHostFixture(const QString& folder = {}, std::shared_ptr<Clock> clock = nullptr)
      : root(folder.isEmpty() ? dir.path() : folder),
        engine(Engine::Options{.kind = EngineKind::main,
                               .windowId = QStringLiteral("main"),
                               .dataDir = root,
                               .preferences = prefs,
                               .clock = std::move(clock)}) {
    QApplication::setQuitOnLastWindowClosed(false);
    delegate = std::make_unique<AppDelegate>(AppDelegate::Options{.icsCacheDirectory = root + "/cache", .nowMs = {}});
    delegate->applicationWillFinishLaunching({});
    window = std::make_unique<MainWindow>(engine, *delegate,
                                          MainWindow::Services{.activation = &activation,
                                                               .defaultHandlers = &mimeApps,
                                                               .loginItem = &loginItem,
                                                               .widgetData = &store,
                                                               .registerDesktopEntry = [] { return QString(); }});
    window->awakeFromNib(nullptr);
    // As the app wires it: the stores' ports and every builder; then, as the
    // home page does, the data sources and the start.
    installHomeWidgets(engine);
    // The calendars, as the start-up loads them: items of enabled calendars show.
    auto& accounts = engine.get<CalendarAccountManager>();
    installCalendarAccountPorts(engine);
    bool accountsLoaded = false;
    accounts.init([&](const QString&) { accountsLoaded = true; });
    waitUntil([&] { return accountsLoaded; }, 20000);
    bool loaded = false;
    engine.get<EventManager>().loadFromDatabase(false, [&](const QString&) { loaded = true; });
    waitUntil([&] { return loaded; }, 20000);
    widgets.eventsInRangeProvider = widgetEventsInRange(engine);
    widgets.allEventsProvider = [this] { return engine.get<EventManager>().getAllEvents(); };
    widgets.mainTodosProvider = [this] { return engine.get<TodoManager>().getAllMainTodos(); };
  }
  // The group's file as the store last wrote it, read again only after the
  // store's next write (of any of its files): a wait that polls it looks at a
  // counter, not at a parse of the whole file every few milliseconds. The
  // count is taken before the read, so a write ending meanwhile reads again.
  [[nodiscard]] const Json& file() const {
    if (const int writes = store.fileWriteCount(); writes != fileReadAtWrites) {
      QFile f(path);
      fileRead = f.open(QIODevice::ReadOnly) ? json::parse(f.readAll()).value_or(Json::object()) : Json::object();
      fileReadAtWrites = writes;
    }
    return fileRead;
  }
  [[nodiscard]] QString revision() const {
    const Json& data = file();
    return data.contains("widgetSnapshotRevision") ? json::toQ(data.at("widgetSnapshotRevision").get<std::string>()) : QString();
  }
  bool settle() {
    bool flushed = false;
    const bool idle = waitUntil([&] { return !widgets.updateRunning() && !widgets.debouncePending(); }, 20000);
    widgets._flushWidgetWrites([&](const QString&) { flushed = true; });
    return idle && waitUntil([&] { return flushed; }, 20000);
  }
};

}  // namespace

TEST(WidgetDataEndToEnd, AfterStartTheFileHoldsTheKeysAndTheFirstRevisionPrivately) {
  WidgetHostFixture f;
  f.widgets.init();
  ASSERT_TRUE(waitUntil([&] { return f.revision().endsWith("#1"); }, 20000)) << f.revision().toStdString();
  ASSERT_TRUE(f.settle());
  const Json data = f.file();
  const DateTime today = f.widgets.now().startOfDay();
  const QString todayKey = today.toIso8601().left(10).remove('-');
  const QString monthKey = todayKey.left(6);
  QStringList catalogue = {"config", "widgetTheme", "widgetSnapshotRevision", "weatherData", "courseWidgetData", "userInfo",
                           "scheduleWidgetData", "almanacWidgetData", "arrangeWidgetData", "weekInfo", "rowCount", monthKey, todayKey, todayKey + "-eventInfo",
                           "infoSummaryEvents", "infoSummaryText", "todayEventsText", "todoQuadrants", "termInfo",
                           "holidayInfo", "nextHolidayText", "countdownInfo", "nearestCountdownInfo",
                           "nearestCountdownText", "rememberInfo", "birthdayInfo"};
  for (const QString& key : catalogue) EXPECT_TRUE(data.contains(json::toStd(key))) << key.toStdString();
  EXPECT_TRUE(data.at("rowCount").is_number_integer());
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?Z#1$").match(f.revision()).hasMatch());
  EXPECT_TRUE(json::parse(json::toQ(data.at("config").get<std::string>())).has_value());
  EXPECT_EQ(QFileInfo(f.path).permissions() & 0x0077, QFileDevice::Permissions());
  EXPECT_EQ(QFileInfo(f.root + "/widgets").permissions() & 0x0077, QFileDevice::Permissions());
  EXPECT_TRUE(QFileInfo(f.path).permissions() & QFileDevice::WriteOwner);
}

// On a holiday today's day key is both a cell of the month grid and today's own
// record; the two once differed (the grid names the holiday), so every update
// of a holiday wrote the file once more, though nothing had changed.
TEST(WidgetDataEndToEnd, AQuickBurstOfChangesEndsInAtMostTwoRevisions) {
  const struct {
    const char* day;
    std::optional<DateTime> at;
  } days[] = {
      {"today", std::nullopt},
      {"an ordinary day", DateTime::local(2027, 3, 10, 10)},
      {"New Year's Day", DateTime::local(2027, 1, 1, 0, 30)},
      {"New Year's Day, later", DateTime::local(2027, 1, 1, 10)},
      {"the lunar new year", DateTime::local(2027, 2, 6, 9)},
  };
  for (const auto& d : days) {
    SCOPED_TRACE(d.day);
    WidgetHostFixture f({}, d.at ? std::make_shared<RunningClock>(d.at->microsecondsSinceEpoch()) : nullptr);
    f.widgets.init();
    // The first cycle's revision, then the file holding it once its writes are flushed
    // (the file is read once, not after each of the start's many writes).
    ASSERT_TRUE(waitUntil([&] { return f.widgets.lastSnapshotRevision().value_or(QString()).endsWith("#1"); }, 20000));
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.revision(), f.widgets.lastSnapshotRevision().value_or(QString()));
    const int writesBefore = f.store.fileWriteCount();
    for (int i = 0; i < 500; ++i) {
      f.widgets.updateWidgetNow(widgetKindSet({"TodayWidget"}));
      if (i % 50 == 0) drainEvents(1);  // changes arrive over several turns of the loop
    }
    ASSERT_TRUE(f.settle());
    // The cycles' revisions (the file keeps its own while what it holds is unchanged).
    const QString last = f.widgets.lastSnapshotRevision().value_or(QString());
    EXPECT_TRUE(last.endsWith("#2") || last.endsWith("#3")) << last.toStdString();
    EXPECT_LE(f.store.fileWriteCount() - writesBefore, 2 * 3);
  }
}

TEST(WidgetDataEndToEnd, AfterSignOutNoOldTitleIsLeft) {
  WidgetHostFixture f;
  bool loggingOut = false;
  f.widgets.isLoggingOut = [&] { return loggingOut; };
  f.widgets.init();
  ASSERT_TRUE(waitUntil([&] { return f.revision().endsWith("#1"); }, 20000));
  ASSERT_TRUE(f.settle());
  // The old user's lists, as an earlier update wrote them.
  bool written = false;
  const DateTime today = f.widgets.now().startOfDay();
  const QString todayKey = today.toIso8601().left(10).remove('-') + "-eventInfo";
  f.widgets._safeSaveWidgetData(todayKey, Json("[{\"title\":\"见客户\"}]"));
  f.widgets._safeSaveWidgetData("20200101-eventInfo", Json("[{\"title\":\"见客户\"}]"));
  f.widgets._safeSaveWidgetData("infoSummaryText", Json("见客户"), [&](const QString&) { written = true; });
  ASSERT_TRUE(waitUntil([&] { return written; }));
  ASSERT_TRUE(json::dump(f.file()).contains("见客户"));

  f.widgets.setWidgetRefreshDeferred(true);
  loggingOut = true;
  bool cleared = false;
  f.widgets.clearUserEventData([&](const QString&) { cleared = true; });
  ASSERT_TRUE(waitUntil([&] { return cleared; }, 20000));
  f.widgets.discardPendingUpdatesForLogout();
  loggingOut = false;
  f.widgets.setWidgetRefreshDeferred(false);
  ASSERT_TRUE(f.settle());
  const QString text = json::dump(f.file());
  EXPECT_FALSE(text.contains("见客户")) << text.toStdString();
  EXPECT_EQ(json::toQ(f.file().at("userInfo").get<std::string>()), QStringLiteral("{\"userId\":-1}"));
}

TEST(WidgetDataEndToEnd, AnAddedEventReachesTheScheduleAndItsDaysListQuickly) {
  WidgetHostFixture f;
  f.widgets.init();
  ASSERT_TRUE(waitUntil([&] { return f.revision().endsWith("#1"); }, 20000));
  ASSERT_TRUE(f.settle());
  const DateTime tomorrow = f.widgets.now().startOfDay().addDays(1);
  const std::string dayList = json::toStd(tomorrow.toIso8601().left(10).remove('-') + "-eventInfo");
  CalendarEventFields fields;
  fields.id = QStringLiteral("e2e-1");
  fields.title = QStringLiteral("部门周会");
  fields.categoryId = QStringLiteral("default_category_work");
  fields.start = tomorrow.withTime(10, 0);
  fields.end = tomorrow.withTime(10, 30);
  QElapsedTimer sinceAdd;
  sinceAdd.start();
  f.engine.get<EventManager>().addEvent(std::make_shared<CalendarEvent>(std::move(fields)));
  ASSERT_TRUE(waitUntil(
      [&] {
        const Json& data = f.file();
        return data.contains("scheduleWidgetData") && data.contains(dayList) &&
               json::toQ(data.at("scheduleWidgetData").get<std::string>()).contains("部门周会") &&
               json::toQ(data.at(dayList).get<std::string>()).contains("部门周会");
      },
      20000));
  // The goal is 1.5 s; a loaded test machine gets more room, the benchmark measures it.
  EXPECT_LT(sinceAdd.elapsed(), 15000);
  RecordProperty("eventToFileMs", int(sinceAdd.elapsed()));
}

namespace {

// Each widget file under `folder` as it stands: an atomic write puts another
// file in a path's place.
QMap<QString, std::pair<ino_t, qint64>> widgetFiles(const QString& folder) {
  QMap<QString, std::pair<ino_t, qint64>> files;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
      files.insert(path, {st.st_ino, qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec});
  }
  return files;
}

}  // namespace

// A later start of an unchanged profile, the same day, writes every key again:
// only its revision and the members that say when a value was made are new.
// It writes no widget file, the schedule document's included.
TEST(WidgetDataEndToEnd, ALaterStartOfAnUnchangedProfileWritesNoWidgetFile) {
  QTemporaryDir profile;
  const DateTime morning = DateTime::local(2025, 5, 6, 9);
  const auto start = [](WidgetHostFixture& f) {
    // As the app has it: the schedule document goes to the store as its parts.
    f.widgets.setTextStore(&f.store);
    f.widgets.init();
    EXPECT_TRUE(waitUntil([&] { return f.widgets.lastSnapshotRevision().value_or(QString()).endsWith("#1"); }, 20000));
    EXPECT_TRUE(f.settle());
    f.store.waitForWrites();
    f.widgets.setTextStore(nullptr);
  };
  {
    WidgetHostFixture first(profile.path(), std::make_shared<RunningClock>(morning.microsecondsSinceEpoch()));
    CalendarEventFields fields;
    fields.id = QStringLiteral("standup");
    fields.title = QStringLiteral("站会");
    fields.categoryId = QStringLiteral("default_category_work");
    fields.start = morning.addDays(1).withTime(10, 0);
    fields.end = morning.addDays(1).withTime(10, 15);
    fields.recurrence = EventRecurrence(FrequencyType::daily);
    bool added = false;
    first.engine.get<EventManager>().addEvent(std::make_shared<CalendarEvent>(std::move(fields)),
                                              [&](const QString&) { added = true; });
    ASSERT_TRUE(waitUntil([&] { return added; }, 20000));
    start(first);
    ASSERT_TRUE(first.file().contains("courseWidgetData"));
    ASSERT_TRUE(QFileInfo::exists(first.store.textFilePath(WidgetManager::appGroupId, "scheduleWidgetData")));
  }
  const auto before = widgetFiles(profile.path() + "/widgets");
  ASSERT_FALSE(before.isEmpty());

  WidgetHostFixture later(profile.path(),
                          std::make_shared<RunningClock>(morning.addMinutes(40).microsecondsSinceEpoch()));
  start(later);
  EXPECT_EQ(later.store.fileWriteCount(), 0);
  EXPECT_EQ(widgetFiles(profile.path() + "/widgets"), before);
}
