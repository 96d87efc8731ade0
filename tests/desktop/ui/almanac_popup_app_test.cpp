// The popup window's screen: the bar, its buttons and tooltips, and what a
// hidden popup draws (nothing). Screenshots light and dark, bar shown, pinned.
#include "app/theme/theme_provider.h"
#include "calendar/almanac/almanac_card_manager.h"
#include "calendar/almanac_page/ui/almanac_page.h"
#include "common/ui/ov_navigator.h"
#include "desktop/ui/almanac_popup_app.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/window_messenger.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A popup window as the host makes it, with the host's end of its channel.
struct PopupWindow {
  WindowMessenger messenger;
  std::unique_ptr<Engine> engine;
  MethodChannel host{QStringLiteral("tavuri/popup_window_control")};
  QWidget window;
  AlmanacPopupApp* app = nullptr;

  explicit PopupWindow(bool dark = false) {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = "popup",
                                                      .dataDir = {}, .preferences = nullptr, .clock = nullptr,
                                                      .messenger = &messenger, .launchArgs = Json::object()});
    auto& theme = engine->get<ThemeProvider>();
    theme.setAnimationsEnabled(false);
    theme.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    app = new AlmanacPopupApp(*engine);
    layout->addWidget(app);
    window.resize(360, 640);
    MethodChannel::link(engine->channel(host.name()), host);
    host.setMethodCallHandler([this](const QString& method, const Json&, Reply reply) {
      if (method == QLatin1String("showWithoutActivation")) window.show();
      if (method == QLatin1String("hidePopup")) window.hide();
      if (method == QLatin1String("isPopupVisible")) return reply(CallResult::success(window.isVisible()));
      if (method == QLatin1String("getScreenVisibleFrame"))
        return reply(CallResult::success(Json{{"height", 900.0}, {"screenX", 0.0}, {"screenWidth", 1440.0}, {"screenY", 0.0}}));
      reply(CallResult::success());
    });
    waitUntil([&] { return app->state().initialized(); });
  }
  void show() {
    bool shown = false;
    app->state().showPopupWindow(QPointF(500, 24), [&] { shown = true; });
    waitUntil([&] { return shown; });
  }
  QString grab(const QString& name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    const QString path = QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    window.grab().save(path);
    return path;
  }
};

void hover(QWidget* w) {
  QEnterEvent enter(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(w, &enter);
}

void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(w, &e);
}

TEST(AlmanacPopupApp, WithDayCardsTheBarStaysInView) {
  PopupWindow p;
  p.show();
  ASSERT_NE(p.app->almanacPage(), nullptr);
  EXPECT_FALSE(p.app->almanacPage()->isPureCalendarMode());
  EXPECT_GT(p.window.height(), 460);
  EXPECT_TRUE(p.app->statusBarRevealed());
  p.grab(QStringLiteral("almanac_popup_cards"));
}

// The bar shows the content behind it blurred: a quarter-size copy of the strip
// under it and the 28 pixels above, softened, painted under the bar's tint.
TEST(AlmanacPopupApp, TheBarBlursTheContentBehindIt) {
  for (bool dark : {false, true}) {
    PopupWindow p(dark);
    p.show();
    ASSERT_TRUE(p.app->statusBarRevealed());
    p.window.grab();  // paints the bar
    const QImage backdrop = p.app->statusBarBackdrop();
    ASSERT_FALSE(backdrop.isNull());
    EXPECT_EQ(backdrop.size(), QSize(90, 18));
    p.grab(dark ? QStringLiteral("almanac_popup_bar_blur_dark") : QStringLiteral("almanac_popup_bar_blur_light"));
  }
}

TEST(AlmanacPopupApp, PureCalendarModeIs460HighWithTheBarOnlyWhileHovered) {
  PopupWindow p;
  // No day card: the almanac screen is the calendar alone.
  auto& cards = p.engine->get<AlmanacCardManager>();
  for (const AlmanacCardConfig& card : cards.getEnabledCards()) {
    bool done = false;
    cards.toggleCard(card.type, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  p.show();
  ASSERT_TRUE(p.window.isVisible());
  ASSERT_NE(p.app->almanacPage(), nullptr);
  EXPECT_EQ(p.window.height(), 460);
  EXPECT_FALSE(p.app->statusBarRevealed());
  p.grab(QStringLiteral("almanac_popup_light"));
  hover(p.app);
  ASSERT_TRUE(waitUntil([&] { return p.app->statusBarRevealed(); }, 3000));
  EXPECT_EQ(p.app->statusBar()->geometry().bottom(), p.app->height() - 1);
  p.grab(QStringLiteral("almanac_popup_bar_revealed"));
  leave(p.app);
  ASSERT_TRUE(waitUntil([&] { return !p.app->statusBar()->isVisible(); }, 3000));
  // Tabs: the popup's own overview first, then the saved ones with notes.
  QStringList ids;
  for (PopupBarButton* b : p.app->tabButtons()) ids << b->objectName();
  EXPECT_EQ(ids, (QStringList{"overview", "calendar", "todo", "note", "record"}));
}

TEST(AlmanacPopupApp, PinnedPinIsFilledAndSaysUnpin) {
  PopupWindow p(true);
  p.show();
  hover(p.app);
  ASSERT_TRUE(waitUntil([&] { return p.app->statusBarRevealed(); }, 3000));
  EXPECT_EQ(p.app->pinButton()->tooltipText(), QStringLiteral("固定窗口"));
  p.app->pinButton()->click();
  EXPECT_TRUE(p.app->state().pinned());
  EXPECT_TRUE(p.app->pinButton()->filled());
  EXPECT_EQ(p.app->pinButton()->tooltipText(), QStringLiteral("取消固定"));
  p.grab(QStringLiteral("almanac_popup_dark_pinned"));
  p.app->pinButton()->click();
  EXPECT_FALSE(p.app->pinButton()->filled());
  EXPECT_EQ(p.app->pinButton()->tooltipText(), QStringLiteral("固定窗口"));
}

TEST(AlmanacPopupApp, TooltipComesAfter600MsOfHoverAndGoesOnTap) {
  PopupWindow p;
  p.show();
  hover(p.app);
  ASSERT_TRUE(waitUntil([&] { return p.app->statusBarRevealed(); }, 3000));
  PopupBarButton* settings = p.app->settingsButton();
  hover(settings);
  QTest::qWait(450);
  leave(settings);  // left before its time: none
  QTest::qWait(400);
  EXPECT_EQ(settings->shownTooltip(), nullptr);
  hover(settings);
  ASSERT_TRUE(waitUntil([&] { return settings->shownTooltip() != nullptr; }, 3000));
  EXPECT_EQ(settings->shownTooltip()->text(), QStringLiteral("设置"));
  // Above the button.
  EXPECT_LT(settings->shownTooltip()->geometry().bottom(), settings->mapTo(p.app->window(), QPoint(0, 0)).y());
  QTest::mousePress(settings, Qt::LeftButton);
  EXPECT_EQ(settings->shownTooltip(), nullptr);
  QTest::mouseRelease(settings, Qt::LeftButton);
}

TEST(AlmanacPopupApp, AHiddenPopupDrawsNothing) {
  PopupWindow p;
  p.show();
  EXPECT_TRUE(p.app->updatesEnabled());
  p.app->state().hidePopupWindow();
  ASSERT_TRUE(waitUntil([&] { return !p.window.isVisible(); }));
  EXPECT_FALSE(p.app->state().popupVisible());
  EXPECT_FALSE(p.app->updatesEnabled());
  p.show();
  EXPECT_TRUE(p.app->updatesEnabled());
}

}  // namespace

TEST(AlmanacPopupApp, TheCardButtonCoversTheScreenWithTheCardEditorOnce) {
  PopupWindow p;
  p.show();
  ASSERT_NE(p.app->cardsButton(), nullptr);
  EXPECT_EQ(p.app->cardsButton()->tooltipText(), QStringLiteral("卡片管理"));
  p.app->cardsButton()->click();
  ASSERT_TRUE(p.app->cardEditOpen());
  auto* navigator = OvNavigator::of(p.app->almanacPage());
  ASSERT_NE(navigator, nullptr);
  ASSERT_EQ(navigator->depth(), 2);
  QWidget* editor = navigator->top();
  p.app->cardsButton()->click();  // a second tap while open does nothing
  EXPECT_EQ(navigator->depth(), 2);
  EXPECT_EQ(navigator->top(), editor);
  navigator->pop();
  ASSERT_TRUE(waitUntil([&] { return !p.app->cardEditOpen(); }));
  EXPECT_EQ(navigator->depth(), 1);
}
