// The popup window's screen: the bar, its buttons and tooltips, and what a
// hidden popup draws (nothing). Screenshots light and dark, bar shown, pinned.
#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_background.h"
#include "app/theme/ui/image_theme_material.h"
#include "settings/settings_manager.h"
#include "almanac/almanac_card_manager.h"
#include "almanac/ui/almanac_page.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_navigator.h"
#include "desktop/ui/almanac_popup_app.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/window_messenger.h"
#include "time/date_time.h"

#include "support/event_loop.h"
#include "support/screenshots.h"
#include "support/x11_screen.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace {

// A popup window as the host makes it, with the host's end of its channel.
struct PopupWindow {
  WindowMessenger messenger;
  std::unique_ptr<Engine> engine;
  MethodChannel host{QStringLiteral("tavuri/popup_window_control")};
  QWidget window;
  AlmanacPopupApp* app = nullptr;

  explicit PopupWindow(bool dark = false, std::shared_ptr<Clock> clock = nullptr) {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = "popup",
                                                      .dataDir = {}, .preferences = nullptr, .clock = std::move(clock),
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
  // Pure calendar mode: no day card.
  void disableEveryCard() {
    auto& cards = engine->get<AlmanacCardManager>();
    for (const AlmanacCardConfig& card : cards.getEnabledCards()) {
      bool done = false;
      cards.toggleCard(card.type, [&] { done = true; });
      ASSERT_TRUE(waitUntil([&] { return done; }));
    }
  }
  void show() {
    bool shown = false;
    app->state().showPopupWindow(QPointF(500, 24), [&] { shown = true; });
    waitUntil([&] { return shown; });
  }
  QString grab(const QString& name) {
    return saveScreenshot(window.grab(), name);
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

// An image theme's picture fills the popup, stretched to the window's shape,
// and the almanac screen above it takes the translucent look.
TEST(AlmanacPopupApp, AnImageThemeFillsThePopupWithItsPicture) {
  PopupWindow p;
  p.show();
  ASSERT_NE(p.app->almanacPage(), nullptr);
  EXPECT_FALSE(ImageThemeBackground::scopeOf(p.app->almanacPage()));
  const AppImageThemePreset& preset = *findImageTheme(QStringLiteral("deep_ocean_blue"));
  p.engine->get<SettingsManager>().selectImageTheme(preset);
  ASSERT_TRUE(waitUntil([&] { return ImageThemeBackground::scopeOf(p.app->almanacPage()) != nullptr; }));
  const ImageThemeBackground* background = ImageThemeBackground::scopeOf(p.app->almanacPage());
  EXPECT_EQ(background->preset(), &preset);
  EXPECT_EQ(background->geometry(), p.app->rect());
  // The popup is narrow and tall: the portrait picture, stretched.
  EXPECT_EQ(background->shownAsset(), preset.portraitAsset);
  EXPECT_EQ(background->shownFit(), ImageThemeFit::fill);
  EXPECT_TRUE(ImageThemeMaterial::isActive(p.app->almanacPage()));
  p.grab(QStringLiteral("almanac_popup_image_theme"));
}

TEST(AlmanacPopupApp, PureCalendarModeIs460HighWithTheBarOnlyWhileHovered) {
  PopupWindow p;
  // No day card: the almanac screen is the calendar alone.
  p.disableEveryCard();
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

// In pure calendar mode the bar slides up (easing out) and fades in (linearly)
// over 200 ms, and goes the same way: half-way it is half drawn, though nearly
// all in view; once in view it draws without the fade.
TEST(AlmanacPopupApp, TheHoveredBarSlidesAndFadesIn) {
  PopupWindow p;
  p.disableEveryCard();
  p.show();
  EXPECT_EQ(p.app->statusBarOpacity(), 0.0);
  hover(p.app);
  bool halfDrawn = false;
  bool fadeTrailsSlide = false;
  QElapsedTimer clock;
  clock.start();
  while (!p.app->statusBarRevealed() && clock.elapsed() < 3000) {
    const double opacity = p.app->statusBarOpacity();
    const double inView = double(p.app->height() - p.app->statusBar()->y()) / p.app->statusBar()->height();
    if (opacity > 0.2 && opacity < 0.8) {
      halfDrawn = true;
      fadeTrailsSlide = fadeTrailsSlide || inView > opacity + 0.05;
      EXPECT_NE(p.app->statusBar()->graphicsEffect(), nullptr);
    }
    QTest::qWait(5);
  }
  ASSERT_TRUE(waitUntil([&] { return p.app->statusBarOpacity() == 1.0; }, 1000));
  EXPECT_TRUE(halfDrawn) << "it fades in";
  EXPECT_TRUE(fadeTrailsSlide) << "the slide eases out ahead of the linear fade";
  EXPECT_EQ(p.app->statusBar()->graphicsEffect(), nullptr) << "in view it draws as it is";
  leave(p.app);
  ASSERT_TRUE(waitUntil([&] { return !p.app->statusBar()->isVisible() && p.app->statusBarOpacity() == 0.0; }, 3000));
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
  EXPECT_EQ(p.app->pinButton()->icon(), QStringLiteral("push_pin_filled")) << "a solid pin";
  EXPECT_EQ(p.app->pinButton()->tooltipText(), QStringLiteral("取消固定"));
  drainEvents(PopupBarButton::changeMs + 100);
  p.grab(QStringLiteral("almanac_popup_dark_pinned"));
  p.app->pinButton()->click();
  EXPECT_FALSE(p.app->pinButton()->filled());
  EXPECT_EQ(p.app->pinButton()->icon(), QStringLiteral("push_pin_outlined"));
  EXPECT_EQ(p.app->pinButton()->tooltipText(), QStringLiteral("固定窗口"));
}

// The desktop or the user turns the theme dark while the popup shows: it follows at
// once, leaving no light band between its parts. (A Wednesday: on a day in the
// grid's first column, today's mark would lie under the column looked at.)
TEST(AlmanacPopupApp, FollowsAThemeChangeAtOnce) {
  PopupWindow p(false, std::make_shared<ManualClock>(DateTime::local(2026, 8, 26, 12).microsecondsSinceEpoch()));
  p.show();
  drainEvents(50);
  p.grab(QStringLiteral("almanac_popup_follow_before_light"));
  p.engine->get<ThemeProvider>().setChoice(2, QStringLiteral("default"));
  drainEvents(80);
  const QImage dark = p.window.grab().toImage();
  saveScreenshot(dark, QStringLiteral("almanac_popup_follow_after_dark"));
  // A column down the popup's left edge, between the cells' texts: ground only.
  int light = 0;
  for (int y = 0; y < dark.height(); y += 4) light += QColor(dark.pixel(4, y)).lightnessF() > 0.5;
  EXPECT_EQ(light, 0) << "light rows down the popup's edge";
  // The month arrows take the dark theme's ink: light on the dark bar.
  for (const char* name : {"almanac_prev_month", "almanac_next_month"}) {
    QWidget* arrow = p.app->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_TRUE(arrow) << name;
    // Cut from the whole popup, as it shows, the arrow's own square.
    const QImage image = dark.copy(QRect(arrow->mapTo(&p.window, QPoint(0, 0)), arrow->size()));
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ink += QColor(image.pixel(x, y)).lightnessF() > 0.6;
    EXPECT_GT(ink, 4) << name << " is hard to see";
  }
}

// The hover tint and the selected fill come in over 120 ms; they do not snap.
TEST(AlmanacPopupApp, TheBarButtonsTintAndFillOver120Ms) {
  PopupWindow p;
  p.show();
  hover(p.app);
  ASSERT_TRUE(waitUntil([&] { return p.app->statusBarRevealed(); }, 3000));
  PopupBarButton* settings = p.app->settingsButton();
  // The disc's alpha beside the glyph, on a clear ground.
  const auto discAlpha = [](PopupBarButton* b) {
    QImage image(b->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    b->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return QColor::fromRgba(image.pixel(b->width(), 8)).alphaF();
  };
  EXPECT_LT(discAlpha(settings), 0.01);
  hover(settings);
  EXPECT_LT(discAlpha(settings), 0.03) << "the tint snapped in";
  drainEvents(PopupBarButton::changeMs + 100);
  EXPECT_NEAR(discAlpha(settings), 0.09, 0.02);
  leave(settings);
  EXPECT_GT(discAlpha(settings), 0.06) << "the tint snapped out";
  drainEvents(PopupBarButton::changeMs + 100);
  EXPECT_LT(discAlpha(settings), 0.01);

  PopupBarButton* pin = p.app->pinButton();
  pin->click();
  EXPECT_LT(discAlpha(pin), 0.03) << "the fill snapped in";
  drainEvents(PopupBarButton::changeMs + 100);
  EXPECT_NEAR(discAlpha(pin), 0.12, 0.02);
  pin->click();
  drainEvents(PopupBarButton::changeMs + 100);
  EXPECT_LT(discAlpha(pin), 0.01);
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
  EXPECT_EQ(p.engine->get<AdaptiveOperationFeedback>().currentMessage(), "") << "cards still on: nothing to say";
}

TEST(AlmanacPopupApp, ClosingTheCardEditorWithEveryCardOffEntersPureCalendarMode) {
  PopupWindow p;
  p.show();
  const double withCards = p.window.height();
  ASSERT_GT(withCards, 460);
  p.app->cardsButton()->click();
  ASSERT_TRUE(p.app->cardEditOpen());
  p.disableEveryCard();
  OvNavigator::of(p.app->almanacPage())->pop();
  ASSERT_TRUE(waitUntil([&] { return !p.app->cardEditOpen(); }));
  auto& feedback = p.engine->get<AdaptiveOperationFeedback>();
  EXPECT_EQ(feedback.currentMessage(), "已进入纯日历模式");
  EXPECT_EQ(feedback.currentDurationMs(), 2000);
  EXPECT_TRUE(waitUntil([&] { return p.window.height() == 460; }));
}

namespace {

constexpr auto kBarOnX11Variable = "ORUVELIA_POPUP_BAR_ON_X11";

// A Gaussian blur of `sigma` done the plain way, at full size, as the oracle for
// the bar's cheaper one: each pixel the weighted mean of its neighbours (edges
// clamped), separable, in floating point.
std::vector<double> gaussianBlurred(const QImage& source, double sigma) {
  const QImage img = source.convertToFormat(QImage::Format_RGB32);
  const int w = img.width(), h = img.height();
  const int radius = int(std::ceil(3 * sigma));
  std::vector<double> kernel(size_t(2 * radius + 1));
  double total = 0;
  for (int i = -radius; i <= radius; ++i) total += kernel[size_t(i + radius)] = std::exp(-i * i / (2 * sigma * sigma));
  for (double& k : kernel) k /= total;
  std::vector<double> rows(size_t(w * h * 3)), out(size_t(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int i = -radius; i <= radius; ++i) {
        const QRgb c = img.pixel(std::clamp(x + i, 0, w - 1), y);
        const double k = kernel[size_t(i + radius)];
        double* at = &rows[size_t((y * w + x) * 3)];
        at[0] += k * qRed(c);
        at[1] += k * qGreen(c);
        at[2] += k * qBlue(c);
      }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int i = -radius; i <= radius; ++i) {
        const double* from = &rows[size_t((std::clamp(y + i, 0, h - 1) * w + x) * 3)];
        const double k = kernel[size_t(i + radius)];
        double* at = &out[size_t((y * w + x) * 3)];
        for (int c = 0; c < 3; ++c) at[c] += k * from[c];
      }
  return out;
}

// The X server part runs in a child of this program on the xcb platform.
TEST(AlmanacPopupApp, OnAnXServerTheBarShowsTheContentBehindItBlurred) {
  if (qEnvironmentVariableIsSet(kBarOnX11Variable)) GTEST_SKIP() << "the child's own run";
  Xvfb x;
  if (!x.start(QStringLiteral("1200x1000x24"))) GTEST_SKIP() << "Xvfb is not available";
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("DISPLAY"), x.display);
  env.insert(QString::fromLatin1(kBarOnX11Variable), QStringLiteral("1"));
  for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"}) env.remove(QString::fromLatin1(name));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AlmanacPopupBarOnX11.*")});
  ASSERT_TRUE(child.waitForStarted(5000));
  ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000));
  const QString out = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("SKIPPED"))) << out.toStdString();
}

// The bar as the X server shows it, compared pixel by pixel with the theme's
// surface laid over the content behind it blurred by 14 (computed here at full
// size), and with the same surface over that content unblurred: the screen
// matches the first and not the second. In pure calendar mode, revealed by the
// pointer, over the last week of August 2026 with today's blue mark in it.
TEST(AlmanacPopupBarOnX11, TheRevealedBarShowsTheContentBehindItBlurred) {
  if (!qEnvironmentVariableIsSet(kBarOnX11Variable) || QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "runs on a private X server, started by the test above";
  const QString display = qEnvironmentVariable("DISPLAY");
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    PopupWindow p(dark, std::make_shared<ManualClock>(DateTime::local(2026, 8, 31, 12).microsecondsSinceEpoch()));
    p.disableEveryCard();
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.window));
    // The pointer into the window, away from the bar, brings the bar in.
    QCursor::setPos(p.window.mapToGlobal(QPoint(p.window.width() / 2, 60)));
    ASSERT_TRUE(waitUntil([&] { return p.app->statusBarRevealed(); }, 5000));
    drainEvents(600);  // the slide has ended and the screen has the last frame
    QWidget* bar = p.app->statusBar();
    auto* navigator = OvNavigator::of(p.app->almanacPage());
    ASSERT_NE(navigator, nullptr);
    const QRect barOnScreen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    const QImage screen = grabX11Screen(display);
    ASSERT_FALSE(screen.isNull());
    // The content behind the bar and far enough above it for the blur's reach.
    const int reach = 42;
    const QRect barInNavigator(navigator->mapFromGlobal(barOnScreen.topLeft()), bar->size());
    const QRect behind = barInNavigator.adjusted(0, -reach, 0, 0).intersected(navigator->rect());
    // Drawn as the window draws it: the screen's surface, the navigator's pages over it.
    const QColor surface = p.engine->get<ThemeProvider>().scheme().surface;
    QImage content(behind.size(), QImage::Format_RGB32);
    content.fill(surface);
    {
      QPainter painter(&content);
      navigator->render(&painter, QPoint(), QRegion(behind), QWidget::DrawChildren);
    }
    const int top = barInNavigator.top() - behind.top();  // the bar's first row in `content`
    // Where the bar covers nothing, that scene is what the screen shows.
    const QPoint contentOnScreen = barOnScreen.topLeft() - QPoint(0, top);
    int differing = 0;
    for (int y = 0; y < top; ++y)
      for (int x = 0; x < content.width(); ++x) differing += content.pixel(x, y) != screen.pixel(contentOnScreen + QPoint(x, y));
    ASSERT_EQ(differing, 0);
    const std::vector<double> blurred = gaussianBlurred(content, 14);

    // The bar's pixels between its buttons and the tab pill, below its hairline.
    QList<QRect> covered;
    for (QWidget* w : bar->findChildren<QWidget*>())
      if (qobject_cast<PopupBarButton*>(w) || w->objectName() == QLatin1String("popupTabPill"))
        covered << QRect(w->mapTo(bar, QPoint(0, 0)), w->size()).adjusted(-2, -2, 2, 2);
    const double alpha = dark ? 0.72 : 0.78;
    // Judged where blurring changes what shows (the content's edges and
    // strokes): off the blurred composition there, and off the sharp one.
    double offBlurred = 0, offSharp = 0;
    int samples = 0, detailed = 0;
    const int edge = 12;
    for (int y = 2; y < bar->height(); ++y)
      for (int x = 0; x < bar->width(); ++x) {
        if (std::any_of(covered.cbegin(), covered.cend(), [&](const QRect& r) { return r.contains(x, y); })) continue;
        // What a blur pulls in past the window's sides is its own choice.
        if (x < edge || x >= bar->width() - edge) continue;
        ++samples;
        const QRgb shown = screen.pixel(barOnScreen.topLeft() + QPoint(x, y));
        const QRgb sharp = content.pixel(x, top + y);
        const double* soft = &blurred[size_t(((top + y) * content.width() + x) * 3)];
        const int shownC[3] = {qRed(shown), qGreen(shown), qBlue(shown)};
        const int sharpC[3] = {qRed(sharp), qGreen(sharp), qBlue(sharp)};
        const int surfaceC[3] = {surface.red(), surface.green(), surface.blue()};
        double toBlurred = 0, toSharp = 0, apart = 0;
        for (int c = 0; c < 3; ++c) {
          const double overBlurred = alpha * surfaceC[c] + (1 - alpha) * soft[c];
          const double overSharp = alpha * surfaceC[c] + (1 - alpha) * sharpC[c];
          toBlurred += std::abs(shownC[c] - overBlurred) / 3;
          toSharp += std::abs(shownC[c] - overSharp) / 3;
          apart += std::abs(overSharp - overBlurred) / 3;
        }
        if (apart < 4) continue;
        ++detailed;
        offBlurred += toBlurred;
        offSharp += toSharp;
      }
    ASSERT_GT(samples, 2000);
    // Enough behind the bar that a blur changes, or the comparison would say nothing.
    ASSERT_GT(detailed, 100) << "of " << samples;
    offBlurred /= detailed;
    offSharp /= detailed;
    std::cout << (dark ? "dark" : "light") << ": " << detailed << " of " << samples
              << " pixels where a blur shows; off the blurred composition " << offBlurred << ", off the sharp one "
              << offSharp << "\n";
    saveScreenshot(screen.copy(QRect(p.window.mapToGlobal(QPoint(0, 0)), p.window.size())),
                   QStringLiteral("almanac_popup_x11_bar_%1").arg(dark ? "dark" : "light"));
    EXPECT_LT(offBlurred, 1.2);
    EXPECT_GT(offSharp, 4.0);
    EXPECT_GT(offSharp, 5 * offBlurred);
  }
}

}  // namespace

// The bar's buttons take the keys as a row: Tab reaches them, the arrows and Home
// and End move along them with the focus, and Space presses one as a click does
// (they were for the pointer only).
TEST(AlmanacPopupApp, TheBarsButtonsAreARowForTheKeys) {
  PopupWindow p;
  p.show();
  p.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
  PopupBarButton* pin = p.app->pinButton();
  for (int i = 0; i < 60 && QApplication::focusWidget() != pin; ++i)
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &p.window, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), pin) << "Tab reaches the pin";
  EXPECT_EQ(QAccessible::queryAccessibleInterface(pin)->role(), QAccessible::Button);
  const QList<PopupBarButton*> tabs = p.app->tabButtons();
  ASSERT_FALSE(tabs.isEmpty());
  const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
  press(Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), pin) << "the row ends at the pin";
  press(Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), tabs.first());
  press(Qt::Key_End);
  EXPECT_EQ(QApplication::focusWidget(), p.app->settingsButton());
  press(Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), p.app->cardsButton());
  press(Qt::Key_Home);
  ASSERT_EQ(QApplication::focusWidget(), pin);
  const bool pinned = p.app->state().pinned();
  press(Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return p.app->state().pinned() != pinned; }, 3000)) << "Space pins as a click does";
}
