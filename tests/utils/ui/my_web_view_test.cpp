#include "app/theme/theme_provider.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_progress_ring.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/local_http_server.h"
#include "support/screenshots.h"
#include "support/x11_screen.h"
#include "utils/ui/light_web_view.h"
#include "utils/ui/my_web_view.h"
#include "utils/ui/web_engine_module.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

LocalHttpServer::Response html(const QString& title, const QString& body, int status = 200) {
  return {status, (QStringLiteral("<html><head><title>%1</title></head><body>%2</body></html>").arg(title, body)).toUtf8(),
          "text/html; charset=utf-8"};
}

class MyWebViewTest : public ::testing::Test {
 protected:
  MyWebViewTest()
      : server([](const LocalHttpServer::Request& r) {
          if (r.path.startsWith("/item/missing")) return html(QStringLiteral("404 - 百度百科"), "nothing here");
          if (r.path.startsWith("/item/gone")) return html("gone", "gone", 410);
          if (r.path.startsWith("/item/real"))
            return html(QStringLiteral("清明_百度百科"), QStringLiteral("<div class=\"lemma-summary\">清明是节气</div>"));
          if (r.path.startsWith("/s?")) return html(QStringLiteral("搜索结果"), QStringLiteral("清明 的搜索结果"));
          if (r.path.startsWith("/colours"))
            return html("colours", "<div style=\"position:fixed;inset:0;background:#1e90ff\">"
                                   "<div style=\"width:50%;height:50%;background:#ff8c00\"></div></div>");
          return html("404", "not found", 404);
        }),
        engine(Engine::Options{}) {
    hosts.encyclopediaHost = "127.0.0.1";
    hosts.searchHost = QStringLiteral("127.0.0.1:%1").arg(QUrl(server.baseUrl()).port());
  }

  QUrl at(const QString& path) const { return QUrl(server.baseUrl() + path); }

  QString shownText(MyWebView& view) { return view.findChild<QTextBrowser*>("lightWebView")->toPlainText(); }

  LocalHttpServer server;
  Engine engine;
  WebLookupHosts hosts;
};

TEST_F(MyWebViewTest, OffscreenUsesTheLightViewAndFallsBackFromAMissingItem) {
  MyWebView view(engine, {at("/item/missing"), QStringLiteral("清明"), {}, at("/s?wd=qingming"), hosts});
  EXPECT_FALSE(view.usesWebEngine());
  view.resize(480, 360);
  view.show();
  ASSERT_TRUE(waitUntil([&] { return shownText(view).contains(QStringLiteral("搜索结果")); }, 5000));
  EXPECT_TRUE(view.controller().fallbackOpened());
  ASSERT_TRUE(waitUntil([&] { return !view.controller().loading(); }, 5000));
  EXPECT_EQ(view.findChild<QLabel*>("webTitle")->text(), QStringLiteral("清明"));
  const QPixmap shot = view.grab();
  EXPECT_FALSE(shot.isNull());
  saveScreenshot(shot, "my_web_view_fallback");
}

// The title bar's refresh and close are the app's small action buttons, and a
// turning progress ring stands over the page while it loads.
TEST_F(MyWebViewTest, TitleBarButtonsAndTheLoadingRing) {
  MyWebView view(engine, {at("/item/real"), QStringLiteral("清明"), {}, {}, hosts});
  view.resize(480, 360);
  view.show();
  auto* refresh = view.findChild<OvAppBarActionButton*>("refreshButton");
  auto* close = view.findChild<OvAppBarActionButton*>("closeButton");
  ASSERT_NE(refresh, nullptr);
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(refresh->isInteractive());
  EXPECT_EQ(refresh->accessibleName(), QStringLiteral("刷新"));
  EXPECT_EQ(close->accessibleName(), QStringLiteral("关闭"));
  auto* ring = view.findChild<OvProgressRing*>("loadingRing");
  ASSERT_NE(ring, nullptr);
  // The 2-px strip under the bar keeps its room when the load ends: the page does not move up.
  auto* strip = view.findChild<QProgressBar*>("loadingStrip");
  auto* body = view.findChild<QStackedWidget*>();
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(body, nullptr);
  view.layout()->activate();
  const int bodyTopWhileLoading = body->geometry().top();
  ASSERT_TRUE(waitUntil([&] { return shownText(view).contains(QStringLiteral("清明是节气")); }, 5000));
  EXPECT_FALSE(ring->isVisible());
  EXPECT_FALSE(strip->isVisible());
  view.layout()->activate();
  EXPECT_EQ(body->geometry().top(), bodyTopWhileLoading);
  EXPECT_EQ(body->geometry().top(), strip->geometry().bottom() + 1);
  bool closed = false;
  QObject::connect(&view, &MyWebView::closeRequested, [&] { closed = true; });
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  EXPECT_TRUE(closed);
  saveScreenshot(view.grab(), QStringLiteral("web_view_title_bar"));
}

TEST_F(MyWebViewTest, HostsComeFromTheSettings) {
  // Stored hosts make the local server the encyclopedia; a blank one keeps its default.
  Engine configured(Engine::Options{.preferences = std::make_shared<MemoryPreferencesStore>(
                                        Json{{"encyclopediaHost", " 127.0.0.1 "}, {"webSearchHost", "  "}})});
  auto& settings = configured.get<SettingsManager>();
  settings.loadFromPrefs();
  EXPECT_EQ(settings.webLookupHosts().encyclopediaHost, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(settings.webLookupHosts().searchHost, WebLookupHosts{}.searchHost);
  EXPECT_EQ(settings.webLookupHosts().encyclopediaMobileHost, WebLookupHosts{}.encyclopediaMobileHost);

  MyWebView view(configured, {at("/item/missing"), QStringLiteral("清明"), {}, at("/s?wd=qingming")});
  view.show();
  ASSERT_TRUE(waitUntil([&] { return shownText(view).contains(QStringLiteral("搜索结果")); }, 5000));
  EXPECT_TRUE(view.controller().fallbackOpened());

  // With the default hosts the local server is no encyclopedia: its missing page stays.
  MyWebView plain(engine, {at("/item/missing"), QStringLiteral("清明"), {}, at("/s?wd=qingming")});
  plain.show();
  ASSERT_TRUE(waitUntil([&] { return shownText(plain).contains(QStringLiteral("nothing here")); }, 5000));
  drainEvents(100);
  EXPECT_FALSE(plain.controller().fallbackOpened());
}

TEST_F(MyWebViewTest, GoneItemSwitchesAndRealItemStays) {
  MyWebView gone(engine, {at("/item/gone"), "t", {}, at("/s?wd=x"), hosts});
  gone.show();
  ASSERT_TRUE(waitUntil([&] { return shownText(gone).contains(QStringLiteral("搜索结果")); }, 5000));

  MyWebView real(engine, {at("/item/real"), "t", {}, at("/s?wd=x"), hosts});
  real.show();
  ASSERT_TRUE(waitUntil([&] { return real.controller().articleConfirmed(); }, 5000));
  EXPECT_FALSE(real.controller().fallbackOpened());
  EXPECT_TRUE(shownText(real).contains(QStringLiteral("清明是节气")));
}

TEST_F(MyWebViewTest, ClosedWhileLoadingEndsQuietly) {
  auto view = std::make_unique<MyWebView>(engine, MyWebView::Options{at("/item/real"), QStringLiteral("清明"), {}, {}, hosts});
  view->show();
  ASSERT_TRUE(view->controller().loading());
  int changes = 0;
  QObject::connect(&view->controller(), &WebPageController::stateChanged, [&] { ++changes; });
  // Closing mid-load aborts the request; its error must not reach the page being taken down.
  view.reset();
  drainEvents(10);
  EXPECT_EQ(changes, 0);
}

TEST_F(MyWebViewTest, UnreachableAddressShowsTheErrorViewAndRetry) {
  MyWebView view(engine, {QUrl("http://127.0.0.1:1/"), "t"});
  view.show();
  ASSERT_TRUE(waitUntil([&] { return view.controller().errorShown(); }, 5000));
  EXPECT_FALSE(view.findChild<QLabel*>("errorText")->text().isEmpty());
  EXPECT_TRUE(view.findChild<QWidget*>("errorView")->isVisible());
  // The app's controls in the theme's colours: the red icon and title, the app's button.
  const ColorScheme& scheme = engine.get<ThemeProvider>().scheme();
  auto* title = view.findChild<QLabel*>("errorTitle");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), QStringLiteral("加载失败"));
  EXPECT_EQ(title->palette().color(QPalette::WindowText), scheme.error);
  EXPECT_EQ(title->font().pixelSize(), 18);
  const QImage icon = view.findChild<QLabel*>("errorIcon")->pixmap().toImage();
  ASSERT_EQ(icon.size(), QSize(48, 48));
  EXPECT_EQ(icon.pixelColor(14, 24).rgb(), scheme.error.rgb()) << "the icon is drawn in the error colour";
  auto* retry = qobject_cast<OvButton*>(view.findChild<QPushButton*>("retryButton"));
  ASSERT_TRUE(retry) << "the app's button";
  EXPECT_EQ(retry->text(), QStringLiteral("重试"));
  const QPixmap shot = view.grab();
  EXPECT_FALSE(shot.isNull());
  saveScreenshot(shot, "my_web_view_error");
}

TEST_F(MyWebViewTest, InterceptedRedirectClosesThePage) {
  int closes = 0;
  QStringList asked;
  MyWebView view(engine, {at("/item/real"), "login", [&](const QString& url) {
                            asked.append(url);
                            return url.contains("/item/missing");
                          }});
  QObject::connect(&view, &MyWebView::closeRequested, [&] { ++closes; });
  view.show();
  ASSERT_TRUE(waitUntil([&] { return !view.controller().loading(); }, 5000));
  view.backend().load(at("/item/missing"));
  ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
  EXPECT_TRUE(view.controller().closing());
  const int requests = int(server.requests.size());
  view.backend().load(at("/item/real"));  // cancelled: the page is closing
  drainEvents(100);
  EXPECT_EQ(int(server.requests.size()), requests);
  EXPECT_EQ(closes, 1);
}

TEST(LightWebView, SnapshotOfAPage) {
  const Json s = LightWebView::snapshotOf(QUrl("https://baike.baidu.com/item/a"),
                                          "<html><head><title>A</title></head><body><p>Hello</p>"
                                          "<div class=\"x basicInfo-block\">i</div></body></html>");
  EXPECT_EQ(json::getString(s, "title"), "A");
  EXPECT_TRUE(json::getString(s, "text").contains("Hello"));
  EXPECT_TRUE(json::optBool(s, "hasArticle").value_or(false));
  EXPECT_FALSE(json::optBool(LightWebView::snapshotOf(QUrl("https://x"), "<p class=\"lemma\">x</p>"), "hasArticle").value_or(true));
}

// In a real X window (the xvfb run) the full engine's module loads when the
// first page opens, long after the application started, as in the app: the
// page is painted on the screen (the engine needs the GL context it shares
// with, made just before the load).
TEST_F(MyWebViewTest, XvfbAPageOpenedAfterTheEngineLoadsLateIsPainted) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs a real X display";
  MyWebView view(engine, {at("/colours"), QStringLiteral("颜色"), {}, {}, hosts});
  ASSERT_TRUE(view.usesWebEngine());
  view.setWindowFlag(Qt::FramelessWindowHint);
  view.setGeometry(0, 0, 640, 480);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_TRUE(waitUntil([&] { return !view.controller().loading(); }, 60000));
  // The page's two colours on the screen, each over a good part of the view.
  const auto count = [](const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < 480; y += 4)
      for (int x = 0; x < 640; x += 4) n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff) ? 1 : 0;
    return n;
  };
  QImage screen;
  const bool painted = waitUntil(
      [&] {
        screen = grabX11Screen(qEnvironmentVariable("DISPLAY"));
        return !screen.isNull() && count(screen, qRgb(0x1e, 0x90, 0xff)) > 2000 && count(screen, qRgb(0xff, 0x8c, 0x00)) > 2000;
      },
      30000);
  if (!screen.isNull()) saveScreenshot(screen, "my_web_view_engine_late_load_xvfb");
  EXPECT_TRUE(painted);
}

// The superuser with the engine's sandbox on would see the whole app end at
// the first page: the page says it cannot load instead and why, and the
// engine is not loaded. (The display's run switches the sandbox off for the
// other page tests; this one puts it back.)
TEST_F(MyWebViewTest, XvfbAsTheSuperuserWithTheSandboxOnThePageSaysItCannotLoad) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs a real X display";
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser";
  const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
  qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  MyWebView view(engine, {at("/colours"), QStringLiteral("颜色"), {}, {}, hosts});
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
  view.resize(640, 480);
  view.show();
  EXPECT_FALSE(view.usesWebEngine());
  auto* error = view.findChild<QWidget*>(QStringLiteral("errorView"));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isVisible());
  EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("errorText"))->text().contains(QStringLiteral("root")));
  saveScreenshot(view.grab(), "my_web_view_superuser");
}

TEST(WebEngineModule, TheSandboxRefusesOnlyTheSuperuserWhoLeftItOn) {
  const struct {
    unsigned uid;
    const char* disable;
    const char* flags;
    bool refused;
  } cases[] = {
      {1000, "", "", false},
      {0, "", "", true},
      {0, "0", "", true},
      {0, "1", "", false},
      {0, "", "--disable-gpu --no-sandbox", false},
      {0, "", "--disable-gpu", true},
      {0, "", "--no-sandboxes", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.uid << " [" << c.disable << "] [" << c.flags << "]");
    const QString why = WebEngineModule::startRefusal(c.uid, QString::fromLatin1(c.disable), QString::fromLatin1(c.flags));
    EXPECT_EQ(!why.isEmpty(), c.refused) << why.toStdString();
  }
}

// The full engine is a module of its own beside libApp.so: the build puts it
// where the app looks, and it answers with the app's entry point.
TEST(WebEngineModule, SitsBesideTheAppAndOffersItsView) {
  const QString path = WebEngineModule::modulePath();
  EXPECT_TRUE(path.endsWith(QStringLiteral("/libOruveliaWebEngine.so"))) << path.toStdString();
  ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  QString error;
  EXPECT_NE(WebEngineModule::resolve(path, &error), nullptr) << error.toStdString();
}

// Without the module a page gets no view and a reason, and the page uses the
// light view instead (MyWebView).
TEST(WebEngineModule, AMissingModuleGivesNoViewAndSaysWhy) {
  QWidget parent;
  const WebEngineModule::View view =
      WebEngineModule::create(&parent, QDir::temp().filePath(QStringLiteral("no-such-dir/libOruveliaWebEngine.so")));
  EXPECT_EQ(view.backend, nullptr);
  EXPECT_EQ(view.widget, nullptr);
  EXPECT_FALSE(view.error.isEmpty());
}

}  // namespace
