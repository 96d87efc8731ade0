// The detached note editor with two engines in one process: the notes tab
// moves its open note into the note-editor window and back, the window's
// saves reach the main store, a failed open leaves detached mode as it was,
// and a note coming back to a closed page stays in its window.

#include "note/note_editor_window.h"

#include "app/theme/theme_provider.h"
#include "engine/window_messenger.h"
#include "note/note_test_support.h"
#include "note/ui/note_editor_window_app.h"
#include "note/ui/note_list_page.h"
#include "note/ui/note_rich_editor.h"
#include "note/note_rich_editor_state.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_spinner.h"
#include "settings/settings_manager.h"
#include "wiring/note_install.h"

#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A main engine with the notes, and a host that opens note-editor windows as
// second engines in the same process.
struct TwoWindows : NoteStore {
  WindowMessenger messenger;
  std::unique_ptr<Engine> child;
  std::unique_ptr<QWidget> childWindow;
  NoteEditorWindowApp* childApp = nullptr;
  int windowsOpened = 0;
  bool hostOpensWindows = true;

  TwoWindows() {
    engine.reset();
    engine = std::make_unique<Engine>(
        Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock, .messenger = &messenger});
    auto& ports = engine->get<NoteStorePorts>();
    ports.syncQueue = sync;
    eventPorts.install(*engine);
    installNoteEditorReturn(*engine);
    EXPECT_EQ(load(), QString());
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    messenger.setHandler(engine->windowId(), [this](const QString&, const QString& method, const Json& args, Reply reply) {
      if (method == QLatin1String("noteEditor")) return engine->get<NoteEditorWindow>().handle(args, std::move(reply));
      reply(CallResult::notImplemented(method));
    });
    messenger.setWindowCreator([this](const QString& launchArgs, bool) {
      if (!hostOpensWindows) return;
      ++windowsOpened;
      child = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::noteEditor,
                                                       .dataDir = dir.path(),
                                                       .clock = clock,
                                                       .messenger = &messenger,
                                                       .launchArgs = json::parse(launchArgs).value_or(Json::object())});
      child->get<ThemeProvider>().setAnimationsEnabled(false);
      childWindow = std::make_unique<QWidget>();
      auto* layout = new QVBoxLayout(childWindow.get());
      layout->setContentsMargins(0, 0, 0, 0);
      childApp = new NoteEditorWindowApp(*child, childWindow.get());
      layout->addWidget(childApp);
      childApp->closeWindow = [this] {
        // As the host does: the window and its engine go on a later turn.
        QTimer::singleShot(0, [this] {
          childApp = nullptr;
          childWindow.reset();
          child.reset();
        });
        return QString();
      };
    });
  }
  ~TwoWindows() {
    childWindow.reset();
    child.reset();
    engine.reset();  // before the messenger it registered with
  }
  NoteEditorWindow& controller() { return engine->get<NoteEditorWindow>(); }
  bool detached() { return engine->get<SettingsManager>().get(Setting::noteEditorDetached); }
};

TEST(NoteEditorWindow, DetachEditInTheWindowAndTakeBack) {
  TwoWindows w;
  const NoteItem note = w.create(w.make(QStringLiteral("周报"), QStringLiteral("<p>第一行</p>")));
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  page.handleNoteTap(note);
  ASSERT_NE(page.editor(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return !page.editor()->state().isLoading(); }));
  // The caret sits after "第一"; it travels with the note.
  QTextCursor caret(page.editor()->textEdit()->document());
  caret.setPosition(2);
  page.editor()->textEdit()->setTextCursor(caret);

  page.detachEditor();
  ASSERT_TRUE(waitUntil([&] { return w.controller().token().has_value() && w.childApp && !w.childApp->isBusy(); }));
  EXPECT_TRUE(w.detached());
  EXPECT_EQ(w.windowsOpened, 1);
  // The window's title follows the editor, which loads the note on a later turn.
  EXPECT_TRUE(waitUntil([&] { return w.childApp && w.childApp->title() == QStringLiteral("第一行"); }))
      << (w.childApp ? w.childApp->title().toStdString() : std::string());
  ASSERT_NE(w.childApp->editor(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return w.childApp->editor()->textEdit()->textCursor().position() == 2; }));
  // A snapshot sent after the load (here for a new group) carries the stored title; the
  // window keeps the editor's.
  w.engine->get<NoteGroupManager>().createGroup(QStringLiteral("工作"), 0xFF112233, [](QString, QString) {});
  ASSERT_TRUE(waitUntil([&] { return w.childApp->data().value("groups", Json::array()).size() == 1; }));
  EXPECT_EQ(w.childApp->title(), QStringLiteral("第一行"));
  w.childWindow->resize(850, 700);
  saveScreenshot(page.grab(), QStringLiteral("note_list_detached_mode_light"));
  saveScreenshot(w.childWindow->grab(), QStringLiteral("note_editor_window_light"));

  // An edit in the window is saved by the main window's store.
  QTextCursor end(w.childApp->editor()->textEdit()->document());
  end.movePosition(QTextCursor::End);
  end.insertText(QStringLiteral("，补充"));
  std::optional<QString> saved;
  w.childApp->editor()->state().flushAutoSaveNow([&](const QString& e) { saved = e; });
  ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
  EXPECT_EQ(*saved, QString());
  EXPECT_TRUE(waitUntil([&] { return w.manager().getNoteById(note.id)->getPlainText().contains(QStringLiteral("补充")); }));

  // "收回主窗口": the embedded editor takes the note back, the window goes.
  page.reattachEditor();
  ASSERT_TRUE(waitUntil([&] { return !w.controller().token().has_value() && !page.state().windowTransferBusy; }));
  EXPECT_FALSE(w.detached());
  ASSERT_NE(page.editor(), nullptr);
  EXPECT_TRUE(waitUntil([&] { return page.editor()->state().currentPlainText().contains(QStringLiteral("补充")); }));
  EXPECT_TRUE(waitUntil([&] { return w.child == nullptr; }));
  EXPECT_EQ(page.state().selectedNoteId, note.id);
}

// Taking the note back needs the main window in front: when it cannot be shown
// the note stays in its window, in detached mode.
TEST(NoteEditorWindow, ATakeBackWhoseMainWindowCannotBeShownKeepsTheWindow) {
  TwoWindows w;
  const NoteItem note = w.create(w.make(QStringLiteral("周报"), QStringLiteral("<p>第一行</p>")));
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  page.openDetached(note);
  ASSERT_TRUE(waitUntil([&] { return w.controller().token().has_value() && w.childApp && !w.childApp->isBusy(); }, 15000));
  int reveals = 0;
  w.controller().showMainHandler = [&reveals](NoteEditorWindow::Done done) {
    ++reveals;
    done(QStringLiteral("主窗口暂时无法显示，请重试"));
  };
  page.reattachEditor();
  ASSERT_TRUE(waitUntil([&] { return reveals == 1 && !page.state().windowTransferBusy && !w.controller().isReattaching(); }, 15000));
  EXPECT_TRUE(w.detached());
  EXPECT_TRUE(w.controller().token().has_value());
  EXPECT_NE(w.child, nullptr);

  // Once the window comes forward, the note comes back.
  w.controller().showMainHandler = [&reveals](NoteEditorWindow::Done done) {
    ++reveals;
    done({});
  };
  page.reattachEditor();
  ASSERT_TRUE(waitUntil([&] { return !w.controller().token().has_value() && !page.state().windowTransferBusy; }, 15000));
  EXPECT_EQ(reveals, 2);
  EXPECT_FALSE(w.detached());
  EXPECT_EQ(page.state().selectedNoteId, note.id);
}

TEST(NoteEditorWindow, AFailedOpenLeavesDetachedModeAsItWas) {
  TwoWindows w;
  w.hostOpensWindows = false;  // the window never says "shown"
  const NoteItem note = w.create(w.make(QStringLiteral("n"), QStringLiteral("<p>x</p>")));
  NoteListPage page(*w.engine);
  page.openDetached(note);
  EXPECT_TRUE(w.detached());
  ASSERT_TRUE(waitUntil([&] { return !page.state().windowTransferBusy; }, 20000));
  EXPECT_FALSE(w.detached());
  EXPECT_FALSE(w.controller().token().has_value());
}

TEST(NoteEditorWindow, ARestoreForAClosedPageFails) {
  TwoWindows w;
  { NoteListPage page(*w.engine); }
  ASSERT_TRUE(bool(w.controller().restoreHandler()));
  std::optional<QString> error;
  w.controller().restoreHandler()(Json::object(), [&](const QString& e) { error = e; });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, QStringLiteral("主窗口便签页面已关闭"));
}

TEST(NoteEditorWindow, CallsAreCheckedAgainstTheSession) {
  TwoWindows w;
  const NoteItem note = w.create(w.make(QStringLiteral("n"), QStringLiteral("<p>x</p>")));
  std::optional<QString> opened;
  w.controller().open(note, Json::object(), [&](const QString& e) { opened = e; });
  ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }, 15000));
  ASSERT_EQ(*opened, QString());
  const QString token = *w.controller().token();
  const auto call = [&](Json args) {
    std::optional<CallResult> result;
    w.controller().handle(args, Reply(w.engine.get(), [&](const CallResult& r) { result = r; }));
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(CallResult::failure(QStringLiteral("<none>")));
  };
  const Json base{{"token", token.toStdString()}, {"noteId", note.id}};
  auto with = [&](Json extra) {
    Json args = base;
    for (auto it = extra.begin(); it != extra.end(); ++it) args[it.key()] = it.value();
    return args;
  };
  EXPECT_EQ(call(with({{"action", "save"}, {"changes", {{"group_uuid", "x"}}}})).error, QStringLiteral("无效便签字段"));
  EXPECT_EQ(call(with({{"action", "save"}, {"token", "other"}})).error, QStringLiteral("独立编辑会话已失效，草稿已保留"));
  EXPECT_EQ(call(with({{"action", "save"}, {"noteId", note.id + 1}})).error, QStringLiteral("便签已切换，请重试"));
  EXPECT_EQ(call(with({{"action", "bogus"}})).status, CallResult::Status::notImplemented);
  const CallResult saved = call(with({{"action", "save"}, {"changes", Json::object()}}));
  EXPECT_TRUE(saved.ok());
  EXPECT_TRUE(call(with({{"action", "shown"}})).ok());  // a repeat does nothing
  // A close that kept a draft ends the session and remembers nothing; a later close fails.
  EXPECT_TRUE(call(with({{"action", "close"}, {"draftRetained", true}, {"state", Json::object()}})).ok());
  EXPECT_FALSE(w.controller().token().has_value());
  EXPECT_EQ(call(with({{"action", "close"}})).error, QStringLiteral("独立编辑会话已失效，草稿已保留"));
}

}  // namespace

#include "note/note_group_manager.h"
#include "note/ui/note_editor_controls.h"

#include "support/screenshots.h"

#include <QAbstractButton>
#include <QTest>

TEST(NoteEditorWindow, TheWindowMovesItsNoteThroughTheMainWindow) {
  TwoWindows w;
  auto& groups = w.engine->get<NoteGroupManager>();
  std::optional<QString> created;
  groups.init([&](const QString&) {
    groups.createGroup(QStringLiteral("工作"), 0xFF4CAF50, [&](QString uuid, QString) { created = uuid; });
  });
  ASSERT_TRUE(waitUntil([&] { return created.has_value(); }));
  const NoteItem note = w.create(w.make(QStringLiteral("周报"), QStringLiteral("<p>移动</p>")));
  std::optional<QString> opened;
  w.controller().open(note, Json::object(), [&](const QString& e) { opened = e; });
  ASSERT_TRUE(waitUntil([&] { return opened.has_value() && w.childApp && !w.childApp->isBusy(); }, 15000));
  ASSERT_EQ(*opened, QString());
  ASSERT_TRUE(waitUntil([&] { return w.childApp->editor() && !w.childApp->editor()->state().isLoading(); }));
  auto* group = w.childApp->editor()->findChild<NoteStatusButton*>(QStringLiteral("note_editor_group"));
  ASSERT_TRUE(group);
  EXPECT_EQ(group->text(), QStringLiteral("默认"));
  // The editor's group button opens the window's own list of the main window's groups.
  QTest::mouseClick(group, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return w.childApp->groupDialog() != nullptr; }));
  auto* row = w.childApp->groupDialog()->findChild<QAbstractButton*>(QStringLiteral("note_window_group_") + *created);
  ASSERT_TRUE(row);
  QTest::qWait(300);
  saveScreenshot(w.childApp->groupDialog()->grab(), QStringLiteral("note_editor_window_group_dialog_light"));
  row->click();
  ASSERT_TRUE(waitUntil([&] { return groups.groupFor(*w.manager().getNoteById(note.id)) == *created; }));
  EXPECT_TRUE(waitUntil([&] { return group->text() == QStringLiteral("工作"); })) << group->text().toStdString();
  // The note-editor window itself wrote nothing: its store holds no groups.
  EXPECT_TRUE(w.child->get<NoteGroupManager>().groups().isEmpty());
}

#include "common/ui/ov_app_bar_action_button.h"
#include "support/stdout_capture.h"

#include <QPushButton>

TEST(NoteEditorWindow, AWindowThatDoesNotCloseSaysSoAndOffersToRetry) {
  TwoWindows w;
  const NoteItem note = w.create(w.make(QStringLiteral("周报"), QStringLiteral("<p>关闭</p>")));
  std::optional<QString> opened;
  w.controller().open(note, Json::object(), [&](const QString& e) { opened = e; });
  ASSERT_TRUE(waitUntil([&] { return opened.has_value() && w.childApp && !w.childApp->isBusy(); }, 15000));
  ASSERT_EQ(*opened, QString());
  ASSERT_TRUE(waitUntil([&] { return w.childApp->editor() && !w.childApp->editor()->state().isLoading(); }));
  auto hostClose = std::move(w.childApp->closeWindow);
  int attempts = 0;
  w.childApp->closeWindow = [&] {
    if (++attempts == 1) return QStringLiteral("refused");
    return hostClose();
  };
  StdoutCapture log;
  w.childApp->onWindowClose();
  ASSERT_TRUE(waitUntil([&] { return !w.childApp->message().isEmpty(); }, 15000));
  EXPECT_EQ(w.childApp->message(), QStringLiteral("窗口未能关闭，请重试"));
  EXPECT_EQ(log.count(QStringLiteral("关闭便签窗口失败：refused")), 1);
  auto* banner = w.childApp->findChild<QWidget*>(QStringLiteral("note_window_banner"));
  ASSERT_TRUE(banner);
  auto* retry = banner->findChild<QPushButton*>();
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->text(), QStringLiteral("重试关闭"));
  // The closing still runs: the title bar's pin and take-back rest meanwhile.
  drainEvents(20);
  auto* pin = w.childApp->findChild<QWidget*>(QStringLiteral("note_window_pin"));
  ASSERT_TRUE(pin);
  EXPECT_FALSE(static_cast<OvAppBarActionButton*>(pin)->isInteractive());
  auto* takeBack = w.childApp->findChild<QWidget*>(QStringLiteral("note_window_take_back"));
  ASSERT_TRUE(takeBack);
  EXPECT_FALSE(takeBack->isEnabled());
  w.childWindow->resize(850, 700);
  saveScreenshot(w.childWindow->grab(), QStringLiteral("note_editor_window_close_failed_light"));
  retry->click();
  EXPECT_TRUE(waitUntil([&] { return w.child == nullptr; }));
  EXPECT_EQ(attempts, 2);
}

#include "common/ui/ov_app_bar_action_button.h"

#include <QAccessible>

TEST(NoteEditorWindow, ThePinShowsWhetherTheWindowStaysOnTop) {
  TwoWindows w;
  const NoteItem note = w.create(w.make(QStringLiteral("周报"), QStringLiteral("<p>置顶</p>")));
  std::optional<QString> opened;
  w.controller().open(note, Json::object(), [&](const QString& e) { opened = e; });
  ASSERT_TRUE(waitUntil([&] { return opened.has_value() && w.childApp && !w.childApp->isBusy(); }, 15000));
  const auto pin = [&] {
    drainEvents(20);  // a replaced pin goes on a later turn
    return w.childApp->findChild<OvAppBarActionButton*>(QStringLiteral("note_window_pin"));
  };
  struct Look {
    bool pinned;
    const char* icon;
    const char* tooltip;
  };
  for (const Look& look : {Look{false, "push_pin_outlined", "置顶窗口"}, Look{true, "push_pin_filled", "取消窗口置顶"},
                           Look{false, "push_pin_outlined", "置顶窗口"}}) {
    if (look.pinned != w.childApp->isPinned()) w.childApp->togglePinned();
    ASSERT_EQ(w.childApp->isPinned(), look.pinned);
    OvAppBarActionButton* button = pin();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->iconSource().materialName(), QString::fromUtf8(look.icon));
    EXPECT_EQ(button->accessibleName(), QString::fromUtf8(look.tooltip));
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(a11y);
    EXPECT_TRUE(a11y->state().checkable) << look.icon;
    EXPECT_EQ(bool(a11y->state().checked), look.pinned) << look.icon;
    if (look.pinned) {
      w.childWindow->resize(850, 700);
      saveScreenshot(w.childWindow->grab(), QStringLiteral("note_editor_window_pinned_light"));
    }
  }
}

// The title bar's title is one line between its insets, cut with "…" at the
// window's width of the moment, and whole again when the window grows; the
// banner shows at most three lines of its message.
TEST(NoteEditorWindow, TheTitleIsCutToTheWindowsWidthAndTheBannerToThreeLines) {
  TwoWindows w;
  const QString line = QStringLiteral("第一季度产品路线评审会议纪要与后续行动项汇总及负责人确认");
  const NoteItem note = w.create(w.make(QStringLiteral("纪要"), QStringLiteral("<p>") + line + QStringLiteral("</p>")));
  std::optional<QString> opened;
  w.controller().open(note, Json::object(), [&](const QString& e) { opened = e; });
  ASSERT_TRUE(waitUntil([&] { return opened.has_value() && w.childApp && !w.childApp->isBusy(); }, 15000));
  ASSERT_TRUE(waitUntil([&] { return w.childApp->title() == line; }));
  auto* title = w.childApp->findChild<QLabel*>(QStringLiteral("note_window_title"));
  ASSERT_TRUE(title);
  const auto shown = [&](int width) {
    w.childWindow->resize(width, 700);
    drainEvents(20);
    return title->text();
  };
  EXPECT_EQ(shown(850), line);
  const QString narrow = shown(480);
  EXPECT_TRUE(narrow.endsWith(QStringLiteral("…"))) << narrow.toStdString();
  EXPECT_LE(title->fontMetrics().horizontalAdvance(narrow), title->width());
  EXPECT_GE(title->geometry().left(), 116);
  EXPECT_LE(title->geometry().right(), w.childApp->width() - 116);
  EXPECT_EQ(w.childWindow->width(), 480);  // the title never widens the window
  EXPECT_EQ(title->toolTip(), line);
  saveScreenshot(w.childWindow->grab(), QStringLiteral("note_editor_window_narrow_light"));
  EXPECT_EQ(shown(850), line);

  auto* banner = w.childApp->findChild<QWidget*>(QStringLiteral("note_window_banner"));
  ASSERT_TRUE(banner);
  auto* text = banner->findChild<OvElidedLabel*>();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->maxLines(), 3);
}

// A window whose main window does not answer "ready" stays locked under the
// start-up banner, its progress indicator turning where the editor would be.
TEST(NoteEditorWindow, AFailedStartLeavesALockedWindowWithItsBannerAndTheIndicator) {
  TwoWindows w;
  Engine child(Engine::Options{.kind = EngineKind::noteEditor,
                               .dataDir = w.dir.path(),
                               .clock = w.clock,
                               .messenger = &w.messenger,
                               .launchArgs = Json{{"type", "note_editor"}, {"parent", "gone"}, {"token", "t"}}});
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* app = new NoteEditorWindowApp(child, &window);
  layout->addWidget(app);
  app->closeWindow = [] { return QString(); };
  auto* loading = app->findChild<OvSpinner*>(QStringLiteral("note_window_loading"));
  ASSERT_TRUE(loading);
  ASSERT_TRUE(waitUntil([&] { return !app->message().isEmpty(); }));
  EXPECT_EQ(app->message(), QStringLiteral("独立窗口暂时无法打开，请在主窗口重试"));
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(app->isBusy());
  EXPECT_EQ(app->editor(), nullptr);
  EXPECT_TRUE(loading->isVisible());
  EXPECT_TRUE(loading->isTurning());
  EXPECT_NEAR(loading->geometry().center().x(), loading->parentWidget()->width() / 2, 1);
  EXPECT_NEAR(loading->geometry().center().y(), loading->parentWidget()->height() / 2, 1);
  saveScreenshot(window.grab(), QStringLiteral("note_editor_window_start_failed_light"));

  // Once a snapshot has come, the editor takes the indicator's place.
  const NoteItem note = w.create(w.make(QStringLiteral("周报"), QStringLiteral("<p>载入</p>")));
  std::optional<QString> opened;
  w.controller().open(note, Json::object(), [&](const QString& e) { opened = e; });
  ASSERT_TRUE(waitUntil([&] { return opened.has_value() && w.childApp && w.childApp->editor(); }, 15000));
  auto* shown = w.childApp->findChild<OvSpinner*>(QStringLiteral("note_window_loading"));
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->isVisible());
}
