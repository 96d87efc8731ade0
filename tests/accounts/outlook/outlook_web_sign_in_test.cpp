// The app's own Outlook sign-in page, in the full web engine in a real X
// window (the xvfb run), against the loopback stand-in of Microsoft's identity
// platform: the authorize page's redirect is caught with its code, the code is
// exchanged with this sign-in's verifier, and the account gets the new tokens.

#include "accounts/calendar_account_manager.h"
#include "accounts/outlook/outlook_client.h"
#include "engine/memory_preferences_store.h"
#include "utils/ui/my_web_view.h"
#include "wiring/external_calendars_install.h"

#include "calendar/event/event_store_fakes.h"
#include "support/environment_scope.h"
#include "support/graph_peer.h"
#include "support/screenshots.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

namespace outlook_web_sign_in_test {

// The sign-in page, wherever the dialog put it.
MyWebView* outlookSignInPage() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* page = qobject_cast<MyWebView*>(w)) return page;
  return nullptr;
}

TEST(OutlookWebSignInXvfb, TheSignInPageHandsTheRedirectsCodeToTheTokenExchange) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs a real X display";
  QTemporaryDir dir;
  GraphPeer graph;
  EnvironmentScope env;
  env.set("ORUVELIA_MICROSOFT_LOGIN_BASE_URL", graph.baseUrl().toUtf8());
  env.set("ORUVELIA_GRAPH_API_BASE_URL", graph.baseUrl().toUtf8());
  env.set("ORUVELIA_OUTLOOK_CLIENT_ID", graph.clientId.toUtf8());
  RecordingPorts fakes;
  std::unique_ptr<Engine> engine = openCalendarAccountsEngine(
      dir.path(), std::make_shared<MemoryPreferencesStore>(),
      std::make_shared<ManualClock>(DateTime::utc(2025, 3, 15, 9).microsecondsSinceEpoch()), fakes,
      [](Engine& e) { installExternalCalendars(e); });
  const auto [access, refresh] = graph.issueTokens();
  CalendarAccount a;
  a.id = QStringLiteral("o1");
  a.type = CalendarAccountType::outlook;
  a.displayName = graph.mailbox;
  a.email = graph.mailbox;
  a.accessToken = access;
  a.refreshToken = refresh;
  bool added = false;
  engine->get<CalendarAccountManager>().addAccount(a, [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));

  // The page opens over the active window, as the account menu's re-authorisation does.
  QWidget window;
  window.setGeometry(0, 0, 900, 760);
  window.show();
  window.activateWindow();
  // Without a window manager the server may never hand the focus over.
  if (!QTest::qWaitForWindowActive(&window, 3000)) QApplication::setActiveWindow(&window);
  ASSERT_EQ(QApplication::activeWindow(), &window);
  std::optional<OutlookReauthorization> result;
  auto run = [&result](QCoro::Task<OutlookReauthorization> t) -> QCoro::Task<> { result = co_await t; };
  (void)run(engine->get<OutlookClient>().reauthorize(engine->get<CalendarAccountManager>().getAccount(a.id)));
  MyWebView* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return result || (page = outlookSignInPage()) != nullptr; }, 30000));
  ASSERT_TRUE(page) << "no sign-in page opened";
  EXPECT_TRUE(page->usesWebEngine());
  saveScreenshot(page->window()->grab(), "outlook_sign_in_page_xvfb");
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 90000));
  ASSERT_TRUE(result->ok()) << result->error->toStdString();
  EXPECT_EQ(graph.tokenRequests(QStringLiteral("authorization_code")), 1);
  const auto stored = engine->get<CalendarAccountManager>().getAccount(a.id);
  ASSERT_TRUE(stored && stored->accessToken);
  EXPECT_NE(*stored->accessToken, access);
  EXPECT_EQ(*stored->accessToken, *result->value->accessToken);
  EXPECT_TRUE(waitUntil([&] { return outlookSignInPage() == nullptr; }, 10000)) << "the page stays open";
}

}  // namespace outlook_web_sign_in_test
