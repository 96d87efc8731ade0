#include "calendar/event/ui/ics_import_widget_screen.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_loading_overlay.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "ics/format/ics_text.h"
#include "ics/ics_file_import_service.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "utils/ics_import_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kOpenDir = QStringLiteral(TEST_DATA_DIR "/ics/open/");

Engine::Options engineOptions() { return Engine::Options{.kind = EngineKind::main}; }

// Records what the import flow asks of its screen, in order.
class RecordingScreen final : public IcsImportScreen {
 public:
  QObject* context() override { return owner.get(); }
  void showLoading(const QString& text) override { steps << QStringLiteral("loading:") + text; }
  void hideLoading() override { steps << QStringLiteral("hide"); }
  void showToast(Toast kind, const QString& text) override {
    steps << (kind == Toast::error ? QStringLiteral("error:") : QStringLiteral("info:")) + text;
  }
  void openEventImport(const QList<CalendarEvent>& list, std::function<void()> closed) override {
    steps << QStringLiteral("dialog:%1").arg(list.size());
    events = list;
    closeDialog = std::move(closed);
  }

  std::unique_ptr<QObject> owner = std::make_unique<QObject>();
  QStringList steps;
  QList<CalendarEvent> events;
  std::function<void()> closeDialog;
};

struct Flow {
  std::shared_ptr<RecordingScreen> screen = std::make_shared<RecordingScreen>();
  bool done = false;
};

Flow runImport(Engine& engine, const QString& path) {
  Flow flow;
  auto* doneFlag = &flow.done;
  engine.get<IcsFileImportService>().showImportDialog(flow.screen, IcsFileImportRequest{path, {}, {}},
                                                      [doneFlag] { *doneFlag = true; });
  return flow;
}

}  // namespace

TEST(IcsFileImportRequest, ReadsChannelValues) {
  struct Case {
    const char* name;
    Json value;
    std::optional<IcsFileImportRequest> expected;
  };
  const std::vector<Case> cases = {
      {"not a map", Json::array({"/tmp/a.ics"}), std::nullopt},
      {"no path", Json{{"name", "a.ics"}}, std::nullopt},
      {"blank path", Json{{"path", "  \t"}}, std::nullopt},
      {"null path", Json{{"path", nullptr}}, std::nullopt},
      {"path only", Json{{"path", "/c/a.ics"}}, IcsFileImportRequest{"/c/a.ics", {}, {}}},
      {"path kept as given", Json{{"path", " /c/a.ics "}, {"name", "  "}, {"sourceUri", ""}},
       IcsFileImportRequest{" /c/a.ics ", {}, {}}},
      {"all fields", Json{{"path", "/c/a.ics"}, {"name", "a.ics"}, {"sourceUri", "file:///home/a.ics"}},
       IcsFileImportRequest{"/c/a.ics", QStringLiteral("a.ics"), QStringLiteral("file:///home/a.ics")}},
      {"numbers as text", Json{{"path", 42}, {"name", 7}}, IcsFileImportRequest{"42", QStringLiteral("7"), {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(IcsFileImportRequest::fromChannelValue(c.value), c.expected) << c.name;
}

TEST(IcsFileImportRequest, DedupeKeyPrefersTheSource) {
  EXPECT_EQ((IcsFileImportRequest{"/c/a.ics", {}, QStringLiteral("file:///a.ics")}.dedupeKey()), "file:///a.ics");
  EXPECT_EQ((IcsFileImportRequest{"/c/a.ics", QStringLiteral("a"), {}}.dedupeKey()), "/c/a.ics");
  const auto blankSource = IcsFileImportRequest::fromChannelValue(Json{{"path", "/c/b.ics"}, {"sourceUri", " "}});
  ASSERT_TRUE(blankSource);
  EXPECT_EQ(blankSource->dedupeKey(), "/c/b.ics");
  EXPECT_EQ(IcsFileImportRequest::fromChannelValue(blankSource->toChannelValue()), blankSource);
}

TEST(IcsFileImportService, OpenIsAnsweredAfterTheHandlerFinished) {
  Engine engine(engineOptions());
  MethodChannel host(IcsFileImportService::channelName);
  MethodChannel::link(host, engine.channel(IcsFileImportService::channelName));
  QList<IcsFileImportRequest> received;
  std::function<void()> finish;
  engine.get<IcsFileImportService>().setOpenHandler([&](const IcsFileImportRequest& r, std::function<void()> done) {
    received << r;
    finish = std::move(done);
  });

  std::optional<CallResult> answer;
  host.invokeMethod(QStringLiteral("openIcsFile"), Json{{"path", "/cache/x.ics"}, {"name", "x.ics"}},
                    [&](const CallResult& r) { answer = r; });
  ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0].path, "/cache/x.ics");
  EXPECT_EQ(received[0].name, "x.ics");
  drainEvents();
  EXPECT_FALSE(answer) << "the answer waits for the handler";
  finish();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->value, true);

  // Without a usable path: true, and the handler is not called.
  answer.reset();
  host.invokeMethod(QStringLiteral("openIcsFile"), Json{{"path", "   "}}, [&](const CallResult& r) { answer = r; });
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->value, true);
  EXPECT_EQ(received.size(), 1);

  // Any other method: null.
  answer.reset();
  host.invokeMethod(QStringLiteral("somethingElse"), nullptr, [&](const CallResult& r) { answer = r; });
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->ok());
  EXPECT_TRUE(answer->value.is_null());
}

TEST(IcsFileImportService, PendingFilesWithAndWithoutAHost) {
  Engine engine(engineOptions());
  auto& service = engine.get<IcsFileImportService>();

  // No host side: none, and clearing is a no-op without an error.
  bool taken = false;
  service.takePendingImport([&](std::optional<IcsFileImportRequest> r, std::optional<QString> error) {
    EXPECT_FALSE(r);
    EXPECT_FALSE(error);
    taken = true;
  });
  ASSERT_TRUE(waitUntil([&] { return taken; }));
  bool cleared = false;
  service.clearNativePending(IcsFileImportRequest{"/c/a.ics", {}, {}}, [&](std::optional<QString> error) {
    EXPECT_FALSE(error);
    cleared = true;
  });
  ASSERT_TRUE(waitUntil([&] { return cleared; }));

  // A host with a queue of two files.
  MethodChannel host(IcsFileImportService::channelName);
  MethodChannel::link(host, engine.channel(IcsFileImportService::channelName));
  QList<Json> queue = {Json{{"path", "/c/1.ics"}}, Json{{"path", "/c/2.ics"}, {"sourceUri", "https://x/2.ics"}}};
  QStringList clearedPaths;
  host.setMethodCallHandler([&](const QString& method, const Json& args, Reply reply) {
    if (method == QLatin1String("takePendingIcsFile")) {
      reply(CallResult::success(queue.isEmpty() ? Json(nullptr) : queue.takeFirst()));
    } else if (method == QLatin1String("clearPendingIcsFile")) {
      clearedPaths << QString::fromStdString(args["path"].get<std::string>());
      reply(CallResult::success());
    } else {
      reply(CallResult::failure(QStringLiteral("host broke")));
    }
  });
  QList<std::optional<IcsFileImportRequest>> got;
  for (int i = 0; i < 3; ++i)
    service.takePendingImport([&](std::optional<IcsFileImportRequest> r, std::optional<QString>) { got << r; });
  ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }));
  EXPECT_EQ(got[0]->path, "/c/1.ics");
  EXPECT_EQ(got[1]->sourceUri, "https://x/2.ics");
  EXPECT_FALSE(got[2]);
  cleared = false;
  service.clearNativePending(*got[1], [&](std::optional<QString>) { cleared = true; });
  ASSERT_TRUE(waitUntil([&] { return cleared; }));
  EXPECT_EQ(clearedPaths, QStringList{"/c/2.ics"});

  // Other failures reach the caller.
  host.setMethodCallHandler([](const QString&, const Json&, Reply reply) { reply(CallResult::failure("disk full")); });
  std::optional<QString> takeError;
  service.takePendingImport([&](std::optional<IcsFileImportRequest>, std::optional<QString> e) { takeError = e; });
  ASSERT_TRUE(waitUntil([&] { return takeError.has_value(); }));
  EXPECT_EQ(*takeError, "disk full");
}

TEST(IcsFileImportService, OutcomeOfEachKindOfFile) {
  Engine engine(engineOptions());
  struct Case {
    QString file;
    QStringList steps;
  };
  const QString loading = QStringLiteral("loading:正在解析ICS...");
  const std::vector<Case> cases = {
      {QStringLiteral("missing.ics"), {QStringLiteral("error:ICS文件不存在或已失效。")}},
      {QStringLiteral("no_events.ics"), {loading, QStringLiteral("hide"), QStringLiteral("info:未从文件中找到有效的日程。")}},
      {QStringLiteral("garbage.ics"),
       {loading, QStringLiteral("hide"),
        QStringLiteral("error:日程解析失败：日历内容解析失败，可能是格式错误或文件已损坏。")}},
  };
  for (const Case& c : cases) {
    Flow flow = runImport(engine, kOpenDir + c.file);
    ASSERT_TRUE(waitUntil([&] { return flow.done; })) << c.file.toStdString();
    EXPECT_EQ(flow.screen->steps, c.steps) << c.file.toStdString();
  }
}

TEST(IcsFileImportService, ParsedEventsOpenTheImportDialogAndTheFlowEndsWhenItCloses) {
  Engine engine(engineOptions());
  Flow flow = runImport(engine, kOpenDir + QStringLiteral("two_events.ics"));
  // The loading indicator is up before any parsing result arrives.
  EXPECT_EQ(flow.screen->steps, QStringList{QStringLiteral("loading:正在解析ICS...")});
  ASSERT_TRUE(waitUntil([&] { return flow.screen->closeDialog != nullptr; }));
  EXPECT_EQ(flow.screen->steps, (QStringList{"loading:正在解析ICS...", "hide", "dialog:2"}));
  ASSERT_EQ(flow.screen->events.size(), 2);
  EXPECT_EQ(flow.screen->events[0].title, "项目评审");
  EXPECT_EQ(flow.screen->events[1].title, "出差");
  EXPECT_FALSE(flow.done);
  flow.screen->closeDialog();
  EXPECT_TRUE(flow.done);
}

TEST(IcsFileImportService, AFileRemovedWhileQueuedOrUnreadableIsReported) {
  Engine engine(engineOptions());
  QTemporaryDir dir;
  // A directory in place of the file counts as missing.
  Flow asDir = runImport(engine, dir.path());
  ASSERT_TRUE(waitUntil([&] { return asDir.done; }));
  EXPECT_EQ(asDir.screen->steps, QStringList{QStringLiteral("error:ICS文件不存在或已失效。")});

  // A file removed before the worker reads it: a read failure, not a crash.
  const QString path = dir.filePath(QStringLiteral("gone.ics"));
  QFile::copy(kOpenDir + QStringLiteral("two_events.ics"), path);
  Flow gone = runImport(engine, path);
  QFile::remove(path);
  ASSERT_TRUE(waitUntil([&] { return gone.done || gone.screen->closeDialog != nullptr; }));
  // The worker may have read the file before it went; either outcome is sound.
  const QString last = gone.screen->steps.last();
  EXPECT_TRUE(last == QLatin1String("dialog:2") || last.startsWith(QStringLiteral("error:文件读取失败：")))
      << last.toStdString();
}

// The host's copy of a file opened from outside goes once it has been read;
// a file of the user's own stays where it is.
TEST(IcsFileImportService, TheHostsCopyIsRemovedOnceReadAndTheUsersFileStays) {
  Engine engine(engineOptions());
  ASSERT_TRUE(QDir().mkpath(ics_import_folder::path()));
  const QString copy = ics_import_folder::path() + QStringLiteral("/1700000000000_two_events.ics");
  QFile::remove(copy);
  ASSERT_TRUE(QFile::copy(kOpenDir + QStringLiteral("two_events.ics"), copy));
  Flow fromOutside = runImport(engine, copy);
  ASSERT_TRUE(waitUntil([&] { return fromOutside.screen->closeDialog != nullptr; }));
  EXPECT_EQ(fromOutside.screen->events.size(), 2);
  EXPECT_FALSE(QFile::exists(copy));

  QTemporaryDir dir;
  const QString own = dir.filePath(QStringLiteral("two_events.ics"));
  ASSERT_TRUE(QFile::copy(kOpenDir + QStringLiteral("two_events.ics"), own));
  Flow picked = runImport(engine, own);
  ASSERT_TRUE(waitUntil([&] { return picked.screen->closeDialog != nullptr; }));
  EXPECT_TRUE(QFile::exists(own));
}

// A file over the limit is refused before it is read, naming the limit.
TEST(IcsFileImportService, AFileOverTheLimitIsRefusedNamingIt) {
  Engine engine(engineOptions());
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("huge.ics"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_TRUE(f.resize(ics::maxCalendarBytes + 1));  // sparse: nothing is written
  f.close();
  Flow flow = runImport(engine, path);
  ASSERT_TRUE(waitUntil([&] { return flow.done; }));
  EXPECT_EQ(flow.screen->steps.last(), QStringLiteral("error:文件读取失败：") + ics::calendarTooLargeMessage());
}

TEST(IcsFileImportService, NothingRunsOnceTheScreenHasClosed) {
  Engine engine(engineOptions());
  Flow flow = runImport(engine, kOpenDir + QStringLiteral("two_events.ics"));
  flow.screen->owner.reset();  // the screen closes while the worker parses
  drainEvents(300);
  EXPECT_EQ(flow.screen->steps, QStringList{QStringLiteral("loading:正在解析ICS...")});
  EXPECT_FALSE(flow.done);
  // A screen that is already gone starts nothing.
  Flow none;
  none.screen->owner.reset();
  engine.get<IcsFileImportService>().showImportDialog(none.screen, IcsFileImportRequest{kOpenDir + "two_events.ics", {}, {}});
  EXPECT_TRUE(none.screen->steps.isEmpty());
}

TEST(IcsImportWidgetScreen, ShowsLoadingAndToastsOverTheWindowAndHandsEventsToTheDialog) {
  Engine engine(engineOptions());
  QWidget window;
  window.resize(720, 520);
  window.show();
  QList<CalendarEvent> opened;
  std::function<void()> closeDialog;
  auto screen = std::make_shared<IcsImportWidgetScreen>(
      engine, &window, [&](QWidget* context, const QList<CalendarEvent>& events, std::function<void()> closed) {
        EXPECT_EQ(context, &window);
        opened = events;
        closeDialog = std::move(closed);
      });

  screen->showLoading(IcsFileImportService::parsingMessage);
  ASSERT_TRUE(screen->loadingOverlay());
  EXPECT_EQ(screen->loadingOverlay()->parentWidget(), &window);
  EXPECT_EQ(screen->loadingOverlay()->geometry(), window.rect());
  EXPECT_TRUE(screen->loadingOverlay()->isVisible());
  saveScreenshot(window.grab(), QStringLiteral("ics_import_loading"));
  screen->hideLoading();
  EXPECT_FALSE(screen->loadingOverlay());

  bool done = false;
  engine.get<IcsFileImportService>().showImportDialog(
      screen, IcsFileImportRequest{kOpenDir + QStringLiteral("garbage.ics"), {}, {}}, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  auto& feedback = engine.get<AdaptiveOperationFeedback>();
  EXPECT_EQ(feedback.currentMessage(), "日程解析失败：日历内容解析失败，可能是格式错误或文件已损坏。");
  ASSERT_TRUE(feedback.currentCard());
  EXPECT_EQ(feedback.currentCard()->window(), &window);
  drainEvents(50);  // the overlay is deleted later
  EXPECT_TRUE(window.findChildren<OvLoadingOverlay*>().isEmpty());
  saveScreenshot(window.grab(), QStringLiteral("ics_import_parse_error"));

  done = false;
  engine.get<IcsFileImportService>().showImportDialog(
      screen, IcsFileImportRequest{kOpenDir + QStringLiteral("two_events.ics"), {}, {}}, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return closeDialog != nullptr; }));
  EXPECT_EQ(opened.size(), 2);
  closeDialog();
  EXPECT_TRUE(done);
}

TEST(IcsImportWidgetScreen, AFileWithoutEventsIsToldForTwoSeconds) {
  Engine engine(engineOptions());
  QWidget window;
  window.resize(400, 300);
  window.show();
  IcsImportWidgetScreen screen(engine, &window, {});
  screen.showToast(IcsImportScreen::Toast::info, IcsFileImportService::noEventsMessage);
  auto& feedback = engine.get<AdaptiveOperationFeedback>();
  EXPECT_EQ(feedback.currentMessage(), IcsFileImportService::noEventsMessage);
  EXPECT_EQ(feedback.currentDurationMs(), 2000);
  screen.showToast(IcsImportScreen::Toast::error, IcsFileImportService::unknownFailureMessage);
  EXPECT_EQ(feedback.currentDurationMs(), AdaptiveOperationFeedback::durationMs(AdaptiveOperationFeedbackType::error));
}

TEST(IcsImportWidgetScreen, WithoutAnImportDialogTheUserIsTold) {
  Engine engine(engineOptions());
  QWidget window;
  window.resize(400, 300);
  IcsImportWidgetScreen screen(engine, &window, {});
  bool closed = false;
  screen.openEventImport({CalendarEvent()}, [&] { closed = true; });
  EXPECT_TRUE(closed);
  EXPECT_EQ(engine.get<AdaptiveOperationFeedback>().currentMessage(), IcsFileImportService::unknownFailureMessage);
}
