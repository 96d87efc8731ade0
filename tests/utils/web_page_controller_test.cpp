#include "support/event_loop.h"
#include "utils/web_page_controller.h"

#include <gtest/gtest.h>

namespace {

// A scripted web view: the test plays the events; loads and snapshots are recorded.
class FakeWebView final : public WebViewBackend {
 public:
  QList<QUrl> loads;
  int reloads = 0;
  bool canReload = true;
  std::optional<QUrl> current;
  std::optional<Json> nextSnapshot;
  bool answerSnapshots = true;
  int snapshots = 0;

  void load(const QUrl& url) override {
    if (!allowNavigation(url)) return;
    loads.append(url);
    current = url;
  }
  bool reload() override {
    ++reloads;
    return canReload;
  }
  std::optional<QUrl> currentUrl() const override { return current; }
  void snapshot(std::function<void(std::optional<Json>)> done) override {
    ++snapshots;
    if (!answerSnapshots) return;
    QTimer::singleShot(0, this, [done, s = nextSnapshot] { done(s); });
  }
  bool navigate(const QUrl& url) { return allowNavigation(url); }

  // A whole page load as the engine reports it.
  void playLoad(const QUrl& url, const QString& title, const QString& text, bool hasArticle = false) {
    current = url;
    Json s = Json::object();
    s["url"] = url.toString();
    s["title"] = title;
    s["text"] = text;
    s["hasArticle"] = hasArticle;
    nextSnapshot = Json(json::dump(s));  // the script answers JSON text
    Q_EMIT loadStarted(url);
    Q_EMIT loadStopped(url);
  }
};

const QUrl kPageItem("https://baike.baidu.com/item/a");
const QUrl kFallback("https://www.baidu.com/s?wd=a");

struct Page {
  explicit Page(std::optional<QUrl> fallback = kFallback, std::function<bool(const QString&)> intercept = {}) {
    WebPageController::Options options;
    options.url = kPageItem;
    options.fallbackUrl = fallback;
    options.interceptNavigation = std::move(intercept);
    options.loadTimeoutMs = 60;
    options.scriptTimeoutMs = 60;
    controller = std::make_unique<WebPageController>(std::move(options), &view);
    controller->start();
  }
  FakeWebView view;
  std::unique_ptr<WebPageController> controller;
};

TEST(WebPageController, SlowPageStopsShowingProgressWithoutError) {
  Page page(std::nullopt);
  Q_EMIT page.view.loadStarted(kPageItem);
  EXPECT_TRUE(page.controller->loading());
  ASSERT_TRUE(waitUntil([&] { return !page.controller->loading(); }, 1000));
  EXPECT_FALSE(page.controller->errorShown());
}

TEST(WebPageController, ProgressNinetyEndsLoading) {
  Page page(std::nullopt);
  Q_EMIT page.view.loadStarted(kPageItem);
  Q_EMIT page.view.progressChanged(89);
  EXPECT_TRUE(page.controller->loading());
  Q_EMIT page.view.progressChanged(90);
  EXPECT_FALSE(page.controller->loading());
}

TEST(WebPageController, BenignErrorsAreIgnoredOthersShownAndRetried) {
  Page page(std::nullopt);
  Q_EMIT page.view.loadStarted(kPageItem);
  for (const char* benign : {"The Connection Was Stopped", "request WAS ABORTED", "Operation was canceled", "net::ERR_ABORTED"}) {
    Q_EMIT page.view.loadError(kPageItem, -3, benign);
    EXPECT_FALSE(page.controller->errorShown()) << benign;
  }
  Q_EMIT page.view.loadError(kPageItem, -105, "net::ERR_NAME_NOT_RESOLVED");
  EXPECT_TRUE(page.controller->errorShown());
  EXPECT_EQ(page.controller->errorText(), "net::ERR_NAME_NOT_RESOLVED");
  EXPECT_FALSE(page.controller->loading());
  page.controller->safeReload();
  EXPECT_EQ(page.view.reloads, 1);
  EXPECT_FALSE(page.controller->errorShown());
  EXPECT_TRUE(page.controller->loading());
  page.view.canReload = false;
  page.controller->safeReload();
  EXPECT_EQ(page.view.loads.last(), kPageItem);  // loads the address again
}

TEST(WebPageController, MissingItemSwitchesOnceToTheFallback) {
  Page page;
  page.view.playLoad(kPageItem, QStringLiteral("404 - 百度百科"), "");
  ASSERT_TRUE(waitUntil([&] { return page.controller->fallbackOpened(); }, 1000));
  EXPECT_EQ(page.view.loads.last(), kFallback);
  EXPECT_EQ(page.controller->addressToShow(), kFallback);
  EXPECT_TRUE(page.controller->loading());
  // The fallback page is itself checked no more, even on an encyclopedia address.
  const int before = page.view.snapshots;
  page.view.playLoad(kPageItem, "404", "");
  drainEvents(100);
  EXPECT_EQ(page.view.snapshots, before);
  EXPECT_EQ(page.view.loads.count(kFallback), 1);
}

TEST(WebPageController, PagesThatAreNotMissingStay) {
  const struct {
    QString title;
    QString text;
    bool switches;
  } cases[] = {
      {"4040", "", false},
      {QStringLiteral("百度安全验证"), "", false},
      {"x", QStringLiteral("词条不存在"), true},
      {"x", QStringLiteral("很长的正文").repeated(150) + QStringLiteral("词条不存在"), false},
  };
  for (const auto& c : cases) {
    Page page;
    page.view.playLoad(kPageItem, c.title, c.text);
    ASSERT_TRUE(waitUntil([&] { return page.view.snapshots == 1 && (c.switches ? page.controller->fallbackOpened() : !page.controller->loading()); }, 1000))
        << c.title.toStdString();
    EXPECT_EQ(page.controller->fallbackOpened(), c.switches) << c.title.toStdString();
  }
}

TEST(WebPageController, AnArticleStopsAllFurtherChecks) {
  Page page;
  page.view.playLoad(kPageItem, QStringLiteral("清明_百度百科"), "...", true);
  ASSERT_TRUE(waitUntil([&] { return page.controller->articleConfirmed(); }, 1000));
  page.view.playLoad(kPageItem, "404", "");
  drainEvents(100);
  EXPECT_EQ(page.view.snapshots, 1);
  EXPECT_FALSE(page.controller->fallbackOpened());
  Q_EMIT page.view.httpError(kPageItem, true, 404);
  EXPECT_FALSE(page.controller->fallbackOpened());
}

TEST(WebPageController, HttpGoneForTheMainFrameSwitches) {
  Page page;
  page.view.current = kPageItem;
  Q_EMIT page.view.loadStarted(kPageItem);
  Q_EMIT page.view.httpError(kPageItem, false, 404);  // an image inside the page
  EXPECT_FALSE(page.controller->fallbackOpened());
  Q_EMIT page.view.httpError(kPageItem, true, 410);
  EXPECT_TRUE(page.controller->fallbackOpened());
  EXPECT_EQ(page.view.loads.last(), kFallback);
}

TEST(WebPageController, SnapshotThatNeverAnswersChangesNothing) {
  Page page;
  page.view.answerSnapshots = false;
  page.view.playLoad(kPageItem, "404", "");
  drainEvents(200);
  EXPECT_FALSE(page.controller->fallbackOpened());
}

// Once closing, the page goes nowhere, but the callback still hears every
// navigation: each one it handles asks to close again (its owner may be waiting
// on an exchange that the first handled redirect started).
TEST(WebPageController, WhileClosingTheInterceptorIsStillAskedAndEachHandledAddressClosesAgain) {
  QList<QString> asked;
  Page page(std::nullopt, [&](const QString& url) {
    asked.append(url);
    return url.startsWith("https://app.example/callback");
  });
  int closes = 0;
  QObject::connect(page.controller.get(), &WebPageController::closeRequested, [&] { ++closes; });
  EXPECT_TRUE(page.view.navigate(QUrl("https://login.example/")));
  EXPECT_FALSE(page.view.navigate(QUrl("https://app.example/callback?code=1")));
  EXPECT_TRUE(page.controller->closing());
  EXPECT_EQ(closes, 0) << "on a later turn, out of the view's callback";
  ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
  EXPECT_FALSE(page.view.navigate(QUrl("https://login.example/other"))) << "not handled, still cancelled";
  drainEvents();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(page.view.navigate(QUrl("https://app.example/callback?code=2")));
  ASSERT_TRUE(waitUntil([&] { return closes == 2; }));
  EXPECT_EQ(asked.size(), 5);  // the first load, the login page, both callbacks and the page between
  drainEvents();
  EXPECT_EQ(closes, 2);
}

TEST(WebPageController, SameUrl) {
  EXPECT_TRUE(WebPageController::sameUrl(QUrl("https://a.b/x"), QUrl("https://a.b/x")));
  EXPECT_FALSE(WebPageController::sameUrl(QUrl("https://a.b/x"), QUrl("https://a.b/y")));
  EXPECT_FALSE(WebPageController::sameUrl(std::nullopt, QUrl("https://a.b/x")));
}

}  // namespace
