#include "host/popup_window.h"
#include "host_test_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace {

using Status = CallResult::Status;

// A further window as the host makes it: an engine and the window showing it.
struct FurtherWindow {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QStringList hiddenNotices;

  FurtherWindow(HostFixture& host, EngineKind kind) {
    engine = std::make_unique<Engine>(Engine::Options{.kind = kind, .preferences = host.prefs});
    window->resize(360, 640);
    host.window->equipFurtherWindow(*engine, window.get());
    engine->channel("tavuri/popup_window_control").setMethodCallHandler([this](const QString& method, const Json&, Reply reply) {
      hiddenNotices << method;
      reply(CallResult::success());
    });
  }
  CallResult popupCall(const QString& method, Json args = nullptr) { return call(*engine, "tavuri/popup_window_control", method, std::move(args)); }
  // The pointer somewhere else on the screen, as after a click in another application.
  void pointerAway() {
    window->move(300, 100);
    QCursor::setPos(20, 20);
    ASSERT_FALSE(window->frameGeometry().contains(QCursor::pos()));
  }
  void deactivate() {
    QEvent event(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(window.get(), &event);
  }
};

TEST(PopupWindow, ShowsAsAFloatingPanelAndHidesWhenAnotherWindowTakesTheKeyboard) {
  HostFixture host;
  FurtherWindow popup(host, EngineKind::almanacPopup);
  ASSERT_TRUE(popup.popupCall("showWithoutActivation").ok());
  EXPECT_TRUE(popup.window->isVisible());
  EXPECT_TRUE(host.window->popup().popupIsShowing());
  EXPECT_TRUE(popup.window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(popup.window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(call(host.engine, "tavuri/popup_lifecycle", "isPopupVisible").value, Json(true));

  // Unpinned: the popup app says so after every show.
  ASSERT_TRUE(popup.popupCall("setPinned", Json{{"pinned", false}}).ok());
  popup.pointerAway();
  popup.deactivate();
  ASSERT_TRUE(waitUntil([&] { return !popup.window->isVisible(); }));
  ASSERT_TRUE(waitUntil([&] { return popup.hiddenNotices.contains("popupHidden"); }));
  EXPECT_FALSE(host.window->popup().popupIsShowing());
  EXPECT_TRUE(host.window->popup().releasePending());
  EXPECT_EQ(host.window->popup().releaseDelayMs(), 120'000);
}

// The popup's panel look (its thin edge) leaves the palette to the window: the
// controls inside take the theme's palette the window is given, dark included,
// and the edge still shows over content that covers the whole window.
TEST(PopupWindow, ThePanelEdgeLeavesTheWindowsPaletteToItsControls) {
  HostFixture host;
  FurtherWindow popup(host, EngineKind::almanacPopup);
  auto* content = new QWidget(popup.window.get());
  content->setAutoFillBackground(true);
  content->setGeometry(popup.window->rect());
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0xFF23272Fu));
  popup.window->setPalette(dark);
  ASSERT_TRUE(popup.popupCall("showWithoutActivation").ok());
  drainEvents(30);
  EXPECT_EQ(content->palette().color(QPalette::Window), QColor(0xFF23272Fu));
  const QImage shown = popup.window->grab().toImage();
  const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
  const QColor edge = shown.pixelColor(0, shown.height() / 2);
  EXPECT_EQ(middle, QColor(0xFF23272Fu));
  EXPECT_LT(edge.lightness(), middle.lightness()) << "no edge over the content";
}

TEST(PopupWindow, APinnedPopupStaysWhenDeactivated) {
  HostFixture host;
  FurtherWindow popup(host, EngineKind::almanacPopup);
  ASSERT_TRUE(popup.popupCall("showWithoutActivation").ok());
  ASSERT_TRUE(popup.popupCall("setPinned", Json{{"pinned", true}}).ok());
  popup.pointerAway();
  popup.deactivate();
  drainEvents(50);
  EXPECT_TRUE(popup.window->isVisible());
  EXPECT_FALSE(host.window->popup().popupIsShowing());  // resigned key, still on screen
  // Unpinned (a non-Boolean counts as not pinned): the next deactivation hides it.
  ASSERT_TRUE(popup.popupCall("setPinned", Json{{"pinned", "yes"}}).ok());
  popup.deactivate();
  EXPECT_TRUE(waitUntil([&] { return !popup.window->isVisible(); }));
}

// Only a turn to another application hides it, as a click there would: another
// window of the app taking the keyboard leaves it on screen, and so does a
// pointer still over it.
TEST(PopupWindow, TheAppsOwnWindowsAndAPointerOverItLeaveItShown) {
  HostFixture host;
  FurtherWindow popup(host, EngineKind::almanacPopup);
  ASSERT_TRUE(popup.popupCall("showWithoutActivation").ok());
  ASSERT_TRUE(popup.popupCall("setPinned", Json{{"pinned", false}}).ok());
  popup.pointerAway();
  QWidget other;
  other.setGeometry(20, 400, 200, 120);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &other; }));
  popup.deactivate();
  drainEvents(50);
  EXPECT_TRUE(popup.window->isVisible());
  EXPECT_FALSE(popup.hiddenNotices.contains("popupHidden"));
  other.close();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == nullptr; }));

  // Nothing of the app active, the pointer over the popup: it stays too.
  QCursor::setPos(popup.window->frameGeometry().center());
  popup.deactivate();
  drainEvents(50);
  EXPECT_TRUE(popup.window->isVisible());
  // The pointer elsewhere: now it goes.
  QCursor::setPos(20, 20);
  popup.deactivate();
  EXPECT_TRUE(waitUntil([&] { return !popup.window->isVisible(); }));
  EXPECT_TRUE(waitUntil([&] { return popup.hiddenNotices.contains("popupHidden"); }));
}

TEST(PopupWindow, HiddenPopupIsReleasedAfterTheDelayUnlessShownOrAskedAgain) {
  HostFixture host(300);  // the release delay, shortened
  FurtherWindow popup(host, EngineKind::almanacPopup);
  ASSERT_TRUE(popup.popupCall("showWithoutActivation").ok());
  ASSERT_TRUE(popup.popupCall("hidePopup").ok());
  EXPECT_FALSE(popup.window->isVisible());

  // The popup app asking whether it shows cancels the release.
  EXPECT_EQ(popup.popupCall("isPopupVisible").value, Json(false));
  drainEvents(500);
  EXPECT_TRUE(host.releasedWindows.isEmpty());

  // Shown again within the delay: the same window and engine.
  ASSERT_TRUE(popup.popupCall("hidePopup").ok());
  drainEvents(100);
  ASSERT_TRUE(popup.popupCall("showWithoutActivation").ok());
  drainEvents(400);
  EXPECT_TRUE(host.releasedWindows.isEmpty());
  EXPECT_EQ(host.window->popup().popupWindow(), popup.window.get());

  ASSERT_TRUE(popup.popupCall("hidePopup").ok());
  ASSERT_TRUE(waitUntil([&] { return !host.releasedWindows.isEmpty(); }, 3000));
  EXPECT_EQ(host.releasedWindows, QStringList{popup.engine->windowId()});
  EXPECT_EQ(host.window->popup().popupWindow(), nullptr);
  EXPECT_EQ(call(host.engine, "tavuri/popup_lifecycle", "isPopupVisible").value, Json(false));
}

TEST(PopupWindow, DestroyingThePopupKeepsTheNoteEditorsWidgetChannel) {
  HostFixture host;
  FurtherWindow popup(host, EngineKind::almanacPopup);
  FurtherWindow editor(host, EngineKind::noteEditor);
  ASSERT_EQ(host.window->popupHomeWidgetChannels.size(), 2u);
  ASSERT_EQ(host.window->homeWidgetChannels.size(), 3u);
  ASSERT_TRUE(popup.popupCall("showWithoutActivation").ok());
  ASSERT_TRUE(call(host.engine, "tavuri/popup_lifecycle", "destroyPopup").ok());
  EXPECT_EQ(host.releasedWindows, QStringList{popup.engine->windowId()});

  EXPECT_EQ(host.window->homeWidgetChannels.size(), 2u);
  EXPECT_EQ(host.window->popupHomeWidgetChannels.size(), 1u);
  EXPECT_EQ(call(*editor.engine, "home_widget", "setAppGroupId", Json{{"groupId", "g"}}).value, Json(true));
  EXPECT_EQ(call(*popup.engine, "home_widget", "setAppGroupId", Json{{"groupId", "g"}}).status, Status::notImplemented);
  EXPECT_EQ(popup.popupCall("hidePopup").status, Status::notImplemented);
}

TEST(PopupWindow, CallsFromAWindowThatIsGoneAnswerNoWindow) {
  HostFixture host;
  FurtherWindow popup(host, EngineKind::almanacPopup);
  popup.window.reset();
  const CallResult r = popup.popupCall("showWithoutActivation");
  EXPECT_EQ(r.status, Status::error);
  EXPECT_EQ(r.code, "NO_WINDOW");
  EXPECT_EQ(r.error, "window not found");
}

TEST(PopupWindow, ScreenFrameIsTheUsableAreaOfTheWindowsScreen) {
  HostFixture host;
  FurtherWindow popup(host, EngineKind::almanacPopup);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const Json frame = popup.popupCall("getScreenVisibleFrame").value;
  EXPECT_EQ(frame, (Json{{"height", double(area.height())}, {"screenX", double(area.x())},
                         {"screenWidth", double(area.width())}, {"screenY", double(area.y())}}));
  EXPECT_EQ(popup.popupCall("getScreenVisibleHeight").value, Json(double(area.height())));
  EXPECT_EQ(popup.popupCall("noSuchMethod").status, Status::notImplemented);
}

TEST(PopupWindow, EachFurtherWindowGetsItsOwnChannelsInOrder) {
  HostFixture host;
  FurtherWindow second(host, EngineKind::noteEditor);
  FurtherWindow third(host, EngineKind::noteEditor);
  ASSERT_EQ(host.window->popupHomeWidgetChannels.size(), 2u);
  EXPECT_EQ(host.window->popupHomeWidgetChannels[0]->parent(), second.engine.get());
  EXPECT_EQ(host.window->popupHomeWidgetChannels[1]->parent(), third.engine.get());
  // Only the main engine serves the main window's channels.
  EXPECT_EQ(call(*second.engine, "tavuri/ics_file", "takePendingIcsFile").status, Status::notImplemented);
}

// ---- ordering ----------------------------------------------------------------------

TEST(MainWindowOrdering, PlainShowIsIgnoredWhileThePopupShowsButAnExplicitShowIsNot) {
  HostFixture host;
  FurtherWindow popup(host, EngineKind::almanacPopup);
  ASSERT_TRUE(popup.popupCall("showWithoutActivation").ok());
  host.window->orderFront();
  EXPECT_FALSE(host.window->isVisible());
  EXPECT_FALSE(host.window->mainWindowIsOpen);
  host.window->makeKeyAndOrderFront();
  EXPECT_TRUE(host.window->isVisible());
  EXPECT_TRUE(host.window->mainWindowIsOpen);
  EXPECT_TRUE(host.window->hasPresentedMainWindow);
}

TEST(MainWindowOrdering, HiddenDockIconKeepsTheAppAnAccessoryActivatedTwice) {
  HostFixture host;
  host.window->showDockIcon = false;
  const int before = host.activation.activations;
  host.window->makeKeyAndOrderFront();
  EXPECT_EQ(host.activation.policy, AppActivation::Policy::accessory);
  EXPECT_EQ(host.activation.activations, before + 2);
  host.window->orderOut();
  EXPECT_EQ(host.activation.policy, AppActivation::Policy::accessory);
  EXPECT_FALSE(host.window->mainWindowIsOpen);
}

TEST(MainWindowOrdering, ShownDockIconStaysRegularThroughHideAndClose) {
  HostFixture host;
  host.window->makeKeyAndOrderFront();
  host.window->orderOut();
  EXPECT_EQ(host.activation.policy, AppActivation::Policy::regular);
  host.window->makeKeyAndOrderFront();
  host.window->close();
  EXPECT_FALSE(host.window->isVisible());
  EXPECT_FALSE(host.window->mainWindowIsOpen);
  EXPECT_EQ(host.activation.policy, AppActivation::Policy::regular);
}

TEST(MainWindowOrdering, HideAndCloseAreRefusedWhileAReminderRings) {
  HostFixture host;
  bool ringing = true;
  int presented = 0;
  host.window->reminderIsRinging = [&] { return ringing; };
  host.window->presentDesktopReminder = [&] { ++presented; };
  host.window->makeKeyAndOrderFront();
  host.window->orderOut();
  EXPECT_TRUE(host.window->close() == false);
  EXPECT_TRUE(host.window->isVisible());
  EXPECT_TRUE(host.window->mainWindowIsOpen);
  EXPECT_EQ(presented, 2);
  ringing = false;
  host.window->orderOut();
  EXPECT_FALSE(host.window->isVisible());
}

TEST(MainWindowOrdering, HideInFullScreenLeavesFullScreenFirstAndHidesOnce) {
  HostFixture host;
  host.window->makeKeyAndOrderFront();
  host.window->showFullScreen();
  ASSERT_TRUE(waitUntil([&] { return host.window->isFullScreen(); }));
  host.window->orderOut();
  EXPECT_FALSE(host.window->mainWindowIsOpen);  // at once
  host.window->orderOut();                      // only waits
  ASSERT_TRUE(waitUntil([&] { return !host.window->isVisible(); }));
  EXPECT_FALSE(host.window->isFullScreen());
}

TEST(MainWindowOrdering, ReopenShowsAHiddenWindowAndActivatesOnce) {
  HostFixture host;
  const int before = host.activation.activations;
  EXPECT_TRUE(host.delegate->applicationShouldHandleReopen());
  EXPECT_TRUE(host.window->isVisible());
  EXPECT_EQ(host.activation.activations, before + 2);  // the show, and the extra activation of a hidden window
  const int visible = host.activation.activations;
  host.delegate->applicationShouldHandleReopen();
  EXPECT_EQ(host.activation.activations, visible + 1);
}

}  // namespace
