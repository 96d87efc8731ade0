#include "host/popup_window.h"
#include "host_test_helpers.h"
#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>

namespace {

using Policy = AppActivation::Policy;
using Status = CallResult::Status;

Json idList(int count) {
  Json ids = Json::array();
  for (int i = 0; i < count; ++i) ids.push_back("n" + std::to_string(i));
  return ids;
}

// ---- every channel: unknown methods and exact names ----------------------

TEST(HostChannels, UnknownOrMiscasedMethodsAreNotImplementedOnEveryChannel) {
  HostFixture host;
  const QStringList channels = {"tavuri/window_control",   "tavuri/popup_lifecycle", "tavuri/file_association",
                                "tavuri/ics_file",         "tavuri/widget_open",     "tavuri/notification_batch",
                                "launch_at_startup",       "home_widget"};
  for (const QString& channel : channels) {
    EXPECT_EQ(call(host.engine, channel, "noSuchMethod").status, Status::notImplemented) << channel.toStdString();
  }
  // Names compare exactly.
  EXPECT_EQ(call(host.engine, "tavuri/notification_batch", "Cancel", Json{{"ids", idList(1)}}).status, Status::notImplemented);
  EXPECT_EQ(call(host.engine, "tavuri/popup_lifecycle", "ispopupvisible").status, Status::notImplemented);
  EXPECT_TRUE(host.removedNotifications.isEmpty());
}

// ---- notification batch ----------------------------------------------------

TEST(HostChannels, BatchCancelTakesAtMost200StringIdsAndRefusesTheRestUnchanged) {
  struct Case {
    const char* name;
    Json args;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"exactly 200", Json{{"ids", idList(200)}}, true},
      {"empty list", Json{{"ids", Json::array()}}, true},
      {"201", Json{{"ids", idList(201)}}, false},
      {"no arguments", nullptr, false},
      {"no ids", Json::object(), false},
      {"not a list", Json{{"ids", "n1"}}, false},
      {"a number inside", Json{{"ids", Json::array({"n1", 2})}}, false},
  };
  for (const Case& c : cases) {
    HostFixture host;
    const CallResult result = call(host.engine, "tavuri/notification_batch", "cancel", c.args);
    if (c.accepted) {
      EXPECT_TRUE(result.ok()) << c.name;
      EXPECT_TRUE(result.value.is_null()) << c.name;
      const int expected = int(c.args.at("ids").size());
      EXPECT_EQ(host.removedNotifications.isEmpty() ? 0 : int(host.removedNotifications.first().size()), expected) << c.name;
    } else {
      EXPECT_EQ(result.status, Status::error) << c.name;
      EXPECT_EQ(result.code, "invalid_arguments") << c.name;
      EXPECT_EQ(result.error, "Expected at most 200 notification IDs") << c.name;
      EXPECT_TRUE(host.removedNotifications.isEmpty()) << c.name;
    }
  }
}

// ---- window control -----------------------------------------------------------

TEST(HostChannels, DockIconSwitchFollowsTheArgumentAndShowsOnUnreadableArguments) {
  HostFixture host;
  host.window->makeKeyAndOrderFront();
  const int activations = host.activation.activations;
  ASSERT_TRUE(call(host.engine, "tavuri/window_control", "setDockIconVisible", Json{{"visible", false}}).ok());
  EXPECT_FALSE(host.window->showDockIcon);
  EXPECT_EQ(host.activation.policy, Policy::accessory);
  EXPECT_EQ(host.activation.activations, activations + 1);  // the window was open

  host.window->orderOut();
  const int afterHide = host.activation.activations;
  ASSERT_TRUE(call(host.engine, "tavuri/window_control", "setDockIconVisible", Json{{"visible", false}}).ok());
  EXPECT_EQ(host.activation.activations, afterHide);  // closed: policy only

  for (const Json& args : {Json(nullptr), Json{{"visible", "no"}}}) {
    host.window->showDockIcon = false;
    const CallResult r = call(host.engine, "tavuri/window_control", "setDockIconVisible", args);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.value.is_null());
    EXPECT_TRUE(host.window->showDockIcon);
    EXPECT_EQ(host.activation.policy, Policy::regular);
  }
}

TEST(HostChannels, DockIconAtStartFollowsTheStoredPreferenceAndTheLoginLaunch) {
  {
    HostFixture host;  // nothing stored, launched normally
    EXPECT_TRUE(host.window->showDockIcon);
    EXPECT_EQ(host.activation.policyChanges, QList<Policy>{Policy::regular});
  }
  {
    HostFixture host(120'000, {"--autostart"});  // wanted, launched with the login: untouched
    EXPECT_TRUE(host.activation.policyChanges.isEmpty());
    EXPECT_EQ(call(host.engine, "launch_at_startup", "isLaunchedAsLoginItem").value, Json(true));
  }
}

// ---- popup lifecycle ---------------------------------------------------------

TEST(HostChannels, PopupLifecycleAnswersWithoutAPopupAndSyncsThePreferences) {
  HostFixture host;
  EXPECT_EQ(call(host.engine, "tavuri/popup_lifecycle", "isPopupVisible").value, Json(false));
  const CallResult destroyed = call(host.engine, "tavuri/popup_lifecycle", "destroyPopup");
  EXPECT_TRUE(destroyed.ok());
  EXPECT_TRUE(destroyed.value.is_null());
  EXPECT_TRUE(call(host.engine, "tavuri/popup_lifecycle", "syncPrefs").ok());
  EXPECT_EQ(host.syncs, 1);
}

// ---- launch at startup ---------------------------------------------------------

TEST(HostChannels, LaunchAtStartupRegistersOnlyOnABooleanInAMap) {
  HostFixture host;
  EXPECT_EQ(call(host.engine, "launch_at_startup", "launchAtStartupIsEnabled").value, Json(false));
  EXPECT_TRUE(call(host.engine, "launch_at_startup", "launchAtStartupSetEnabled", Json{{"setEnabledValue", true}}).ok());
  EXPECT_EQ(call(host.engine, "launch_at_startup", "launchAtStartupIsEnabled").value, Json(true));
  for (const Json& args : {Json(nullptr), Json::object(), Json{{"setEnabledValue", "false"}}}) {
    const CallResult r = call(host.engine, "launch_at_startup", "launchAtStartupSetEnabled", args);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.value.is_null());
  }
  EXPECT_EQ(host.loginItem.changes, 1);
  EXPECT_EQ(call(host.engine, "launch_at_startup", "isLaunchedAsLoginItem").value, Json(false));
}

// ---- file association ------------------------------------------------------------

TEST(HostChannels, DefaultIcsHandlerSwitchWritesMimeappsListAndReadsItBack) {
  HostFixture host;
  const QString path = host.dir.path() + "/config/mimeapps.list";
  // Another calendar owns the type; other lines must stay.
  QDir().mkpath(host.dir.path() + "/config");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Default Applications]\ntext/html=firefox.desktop\ntext/calendar=other-calendar.desktop;\n\n"
             "[Added Associations]\ntext/calendar=other-calendar.desktop;\n");
  file.close();
  EXPECT_EQ(call(host.engine, "tavuri/file_association", "isDefaultIcsHandler").value, Json(false));
  EXPECT_EQ(call(host.engine, "tavuri/file_association", "setDefaultIcsHandler").value, Json(true));
  EXPECT_EQ(call(host.engine, "tavuri/file_association", "isDefaultIcsHandler").value, Json(true));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_EQ(text,
            "[Default Applications]\ntext/html=firefox.desktop\n"
            "text/calendar=cn.morvane.tavurion.desktop;other-calendar.desktop;\n"
            "application/ics=cn.morvane.tavurion.desktop;\n\n"
            "[Added Associations]\ntext/calendar=other-calendar.desktop;\n");
}

TEST(HostChannels, DefaultIcsHandlerSwitchThatCannotWriteAnswersFalse) {
  HostFixture host;
  // The list's place is a folder: nothing can be written there.
  QDir().mkpath(host.dir.path() + "/config/mimeapps.list");
  testing::internal::CaptureStdout();
  const Json answer = call(host.engine, "tavuri/file_association", "setDefaultIcsHandler").value;
  const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());
  EXPECT_EQ(answer, Json(false));
  EXPECT_EQ(call(host.engine, "tavuri/file_association", "isDefaultIcsHandler").value, Json(false));
  // One line for each type refused, naming it alone.
  for (const char* type : {"text/calendar", "application/ics"})
    EXPECT_EQ(log.count(QStringLiteral("Set default ICS handler failed for %1: ").arg(QLatin1String(type))), 1) << log.toStdString();
}

TEST(HostChannels, AnotherAppOnTheAliasMeansNotTheDefault) {
  HostFixture host;
  QDir().mkpath(host.dir.path() + "/config");
  QFile file(host.dir.path() + "/config/mimeapps.list");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Default Applications]\ntext/calendar=cn.morvane.tavurion.desktop;\napplication/ics=other.desktop;\n");
  file.close();
  EXPECT_EQ(call(host.engine, "tavuri/file_association", "isDefaultIcsHandler").value, Json(false));
}

// ---- ICS queue ------------------------------------------------------------------

struct IcsFiles {
  QTemporaryDir dir;
  QUrl write(const QString& relative, const QByteArray& content) {
    const QString path = dir.path() + "/" + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return QUrl::fromLocalFile(path);
  }
};

const QByteArray kCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nEND:VCALENDAR\r\n";

TEST(HostChannels, IcsQueueHandsRequestsOutOldestFirstThenNull) {
  HostFixture host;
  IcsFiles files;
  QList<Json> pushed;
  host.engine.channel("tavuri/ics_file").setMethodCallHandler([&](const QString& method, const Json& args, Reply reply) {
    if (method == "openIcsFile") pushed << args;
    reply(CallResult::success(true));
  });
  std::optional<bool> handled;
  host.delegate->handleExternalOpenUrls({files.write("a/Meeting.ICS", kCalendar), files.write("notes.txt", "x")},
                                        [&](bool h) { handled = h; });
  std::optional<bool> second;
  host.delegate->handleExternalOpenUrls({files.write("b/Meeting.ics", kCalendar + "2")}, [&](bool h) { second = h; });
  ASSERT_TRUE(waitUntil([&] { return handled && second && pushed.size() == 2; }));
  EXPECT_TRUE(*handled);

  const CallResult first = call(host.engine, "tavuri/ics_file", "takePendingIcsFile");
  const CallResult next = call(host.engine, "tavuri/ics_file", "takePendingIcsFile");
  EXPECT_TRUE(call(host.engine, "tavuri/ics_file", "takePendingIcsFile").value.is_null());
  ASSERT_TRUE(first.value.is_object());
  EXPECT_EQ(first.value, pushed[0]);
  EXPECT_EQ(next.value, pushed[1]);
  EXPECT_EQ(first.value.at("name"), "Meeting.ICS");
  EXPECT_EQ(first.value.at("sourceUri"), json::toStd(files.dir.path() + "/a/Meeting.ICS").insert(0, "file://"));
  EXPECT_NE(first.value.at("path"), next.value.at("path"));
  QFile a(json::toQ(first.value.at("path")));
  QFile b(json::toQ(next.value.at("path")));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), kCalendar);
  EXPECT_EQ(b.readAll(), kCalendar + "2");
}

// A path removes the requests of that path alone; no path (absent, empty or
// unreadable) empties the whole queue.
TEST(HostChannels, ClearPendingRemovesByPathAndWithoutAPathEmptiesTheQueue) {
  HostFixture host;
  IcsFiles files;
  const auto queueTwo = [&] {
    host.delegate->pendingIcsFileImports.clear();
    bool done = false;
    host.delegate->handleExternalOpenUrls({files.write("one.ics", kCalendar), files.write("two.ics", kCalendar)},
                                          [&](bool) { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(host.delegate->pendingIcsFileImports.size(), 2);
  };
  const struct {
    Json args;
    int left;
  } cases[] = {{Json(nullptr), 0},          {Json::object(), 0}, {Json{{"path", ""}}, 0},
               {Json{{"path", 7}}, 0},      {Json{{"path", "/no/such.ics"}}, 2}};
  for (const auto& c : cases) {
    queueTwo();
    const CallResult r = call(host.engine, "tavuri/ics_file", "clearPendingIcsFile", c.args);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.value.is_null());
    EXPECT_EQ(host.delegate->pendingIcsFileImports.size(), c.left) << c.args.dump();
  }
  queueTwo();
  const QString firstPath = json::toQ(host.delegate->pendingIcsFileImports[0].at("path"));
  EXPECT_TRUE(call(host.engine, "tavuri/ics_file", "clearPendingIcsFile", Json{{"path", json::toStd(firstPath)}}).ok());
  ASSERT_EQ(host.delegate->pendingIcsFileImports.size(), 1);
  EXPECT_NE(json::toQ(host.delegate->pendingIcsFileImports[0].at("path")), firstPath);
}

TEST(HostChannels, OpeningOnlyAnUnreadableOrForeignFileHandlesNothingAndLeavesTheWindow) {
  HostFixture host;
  IcsFiles files;
  std::optional<bool> handled;
  const bool taken = host.delegate->handleExternalOpenUrls({files.write("notes.txt", "x")}, [&](bool h) { handled = h; });
  EXPECT_FALSE(taken);
  ASSERT_TRUE(waitUntil([&] { return handled.has_value(); }));
  EXPECT_FALSE(*handled);
  std::optional<bool> gone;
  host.delegate->handleExternalOpenUrls({QUrl::fromLocalFile(files.dir.path() + "/gone.ics")}, [&](bool h) { gone = h; });
  ASSERT_TRUE(waitUntil([&] { return gone.has_value(); }));
  EXPECT_FALSE(*gone);
  EXPECT_FALSE(host.window->isVisible());
  EXPECT_TRUE(host.delegate->pendingIcsFileImports.isEmpty());
}

// ---- widget open -------------------------------------------------------------------

TEST(HostChannels, LinksWaitForReadinessThenGoInOrderAndLaterOnesAtOnce) {
  HostFixture host;
  QStringList received;
  host.engine.channel("tavuri/widget_open").setMethodCallHandler([&](const QString& method, const Json& args, Reply reply) {
    if (method == "openWidgetUrl" && args.is_string()) received << json::toQ(args);
    reply(CallResult::success(true));
  });
  bool done = false;
  host.delegate->handleExternalOpenUrls({QUrl("TAVURION://open?x=a"), QUrl("tavurion://open?x=b"), QUrl("https://example.org")},
                                        [&](bool) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  drainEvents();
  EXPECT_TRUE(received.isEmpty());
  EXPECT_EQ(host.delegate->pendingWidgetOpenUrls.size(), 2);
  EXPECT_TRUE(host.window->isVisible());  // an accepted open brings the window forward

  EXPECT_TRUE(call(host.engine, "tavuri/widget_open", "widgetOpenChannelReady").ok());
  ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(received, (QStringList{"tavurion://open?x=a", "tavurion://open?x=b"}));
  EXPECT_TRUE(call(host.engine, "tavuri/widget_open", "widgetOpenChannelReady").ok());  // nothing left
  host.window->queueOrDispatchWidgetOpenUrl("tavurion://open?x=c");
  host.window->queueOrDispatchWidgetOpenUrl("");
  ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
  drainEvents();
  EXPECT_EQ(received.last(), "tavurion://open?x=c");
  EXPECT_EQ(received.size(), 3);
}

// ---- home widget ---------------------------------------------------------------------

TEST(HostChannels, WidgetDataIsSavedOnlyWithAGroupAndAnsweredAfterTheWrite) {
  HostFixture host;
  const QString file = host.dir.path() + "/widgets/group.cn.morvane.tavurion.json";
  // No group yet: nothing is written, and the answer says so.
  EXPECT_EQ(call(host.engine, "home_widget", "saveWidgetData", Json{{"id", "config"}, {"data", "x"}}).value, Json(false));
  EXPECT_FALSE(QFile::exists(file));

  const CallResult missing = call(host.engine, "home_widget", "setAppGroupId", Json::object());
  EXPECT_EQ(missing.code, "INVALID_ARGS");
  EXPECT_EQ(missing.error, "groupId missing");
  EXPECT_EQ(call(host.engine, "home_widget", "setAppGroupId", Json{{"groupId", "group.cn.morvane.tavurion"}}).value, Json(true));

  const CallResult noId = call(host.engine, "home_widget", "saveWidgetData", Json{{"data", "x"}});
  EXPECT_EQ(noId.code, "INVALID_ARGS");
  EXPECT_EQ(noId.error, "id missing");

  // Two saves in one turn: one write, both answered after it.
  std::optional<CallResult> a, b;
  host.engine.channel("home_widget").invokeMethod("saveWidgetData", Json{{"id", "config"}, {"data", "{\"v\":1}"}}, [&](const CallResult& r) {
    a = r;
    EXPECT_TRUE(QFile::exists(file));  // on disk before "saved"
  });
  host.engine.channel("home_widget").invokeMethod("saveWidgetData", Json{{"id", "agenda"}, {"data", Json{{"items", Json::array({1, 2})}}}},
                                                  [&](const CallResult& r) { b = r; });
  ASSERT_TRUE(waitUntil([&] { return a && b; }));
  EXPECT_EQ(a->value, Json(true));
  EXPECT_EQ(b->value, Json(true));

  // Null is no value: refused, the file stays; a save without data removes the key.
  EXPECT_EQ(call(host.engine, "home_widget", "saveWidgetData", Json{{"id", "config"}, {"data", nullptr}}).value, Json(false));
  EXPECT_EQ(call(host.engine, "home_widget", "saveWidgetData", Json{{"id", "agenda"}}).value, Json(true));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(json::parse(f.readAll()).value_or(Json()), (Json{{"config", "{\"v\":1}"}}));
}

TEST(HostChannels, WidgetStoreThatCannotBeMadeIsRetriedNotReportedSaved) {
  HostFixture host;
  // A file where the folder should be: the store cannot be set up.
  QFile blocker(host.dir.path() + "/widgets");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ASSERT_TRUE(call(host.engine, "home_widget", "setAppGroupId", Json{{"groupId", "group.cn.morvane.tavurion"}}).ok());
  EXPECT_EQ(call(host.engine, "home_widget", "saveWidgetData", Json{{"id", "k"}, {"data", 1}}).value, Json(false));
  ASSERT_TRUE(QFile::remove(blocker.fileName()));
  EXPECT_EQ(call(host.engine, "home_widget", "saveWidgetData", Json{{"id", "k"}, {"data", 1}}).value, Json(true));
}

TEST(HostChannels, GroupIdThatIsNoFileNameIsRefused) {
  HostFixture host;
  ASSERT_TRUE(call(host.engine, "home_widget", "setAppGroupId", Json{{"groupId", "../../escape"}}).ok());
  EXPECT_EQ(call(host.engine, "home_widget", "saveWidgetData", Json{{"id", "k"}, {"data", 1}}).value, Json(false));
  EXPECT_FALSE(QFile::exists(host.dir.path() + "/escape.json"));
}

TEST(HostChannels, UpdateWidgetNamesTheKindByIosThenName) {
  HostFixture host;
  QStringList kinds;
  QObject::connect(host.window.get(), &MainWindow::widgetReloadRequested, [&](const QString& k) { kinds << k; });
  const std::vector<Json> args = {
      Json{{"name", "OverviewWidget"}, {"android", nullptr}},
      Json{{"ios", ""}, {"name", "OverviewWidget"}},
      Json::object(),
      Json{{"ios", "AgendaWidget"}, {"name", "OverviewWidget"}},
  };
  for (const Json& a : args) EXPECT_EQ(call(host.engine, "home_widget", "updateWidget", a).value, Json(true));
  EXPECT_EQ(kinds, (QStringList{"OverviewWidget", "", "", "AgendaWidget"}));
}

}  // namespace

namespace {

// ---- drops ------------------------------------------------------------------------------

QMimeData* uriList(const QList<QUrl>& urls) {
  auto* data = new QMimeData;
  data->setUrls(urls);  // text/uri-list
  return data;
}

TEST(HostDrops, OnlyIcsFilesAreTakenAndAMixedDropQueuesJustThem) {
  HostFixture host;
  IcsFiles files;
  QWidget* view = host.window->centralWidget();
  ASSERT_TRUE(view);
  const QUrl text = files.write("notes.txt", "x");
  const QUrl ics = files.write("Plan.ics", kCalendar);

  std::unique_ptr<QMimeData> onlyText(uriList({text}));
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, onlyText.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &enter);
  EXPECT_FALSE(enter.isAccepted());  // no copy cursor
  QDropEvent refused(QPointF(10, 10), Qt::CopyAction, onlyText.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &refused);
  EXPECT_FALSE(refused.isAccepted());

  std::unique_ptr<QMimeData> mixed(uriList({text, ics, QUrl("https://example.org/x.ics")}));
  QDragEnterEvent mixedEnter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, mixed.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &mixedEnter);
  EXPECT_TRUE(mixedEnter.isAccepted());
  EXPECT_EQ(mixedEnter.dropAction(), Qt::CopyAction);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mixed.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_TRUE(waitUntil([&] { return host.delegate->pendingIcsFileImports.size() == 1; }));
  EXPECT_EQ(host.delegate->pendingIcsFileImports[0].at("name"), "Plan.ics");
  EXPECT_TRUE(waitUntil([&] { return host.window->isVisible(); }));  // the accepted drop brings the window forward
}

}  // namespace
