// The account screens in the real program on a private X display, reached by
// the pointer and the keyboard as a user reaches them, in one launch: the
// subscription form with its custom-colour dialog (saved on a feed of the
// emulator), the add-account chooser, the CalDAV form filled in for a Radicale
// server of the test's own (its events then show in the month view, beside the
// other accounts of the sidebar), the export of that calendar, and the
// calendar picker of the event editor. Each step waits for the screen to change
// and hold still, or for the program's own log line.

#include "host_process_helpers.h"
#include "host_screen.h"
#include "net/http_auth.h"
#include "net/http_client.h"
#include "support/caldav_peer.h"
#include "support/keyring_stand_in.h"
#include "support/maker_services/feeds.h"
#include "support/screenshots.h"
#include "support/x11_screen.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>


#include <climits>
#include <cstring>

namespace account_screens_xvfb {

// One request to the Radicale server as its user; the status (0 without an answer).
int radicaleRequest(net::HttpClient& client, const CalDavPeer& peer, const QByteArray& method, const QString& path,
                    const QByteArray& body, const QByteArray& type) {
  net::HttpRequest request;
  request.method = method;
  request.url = peer.url(path);
  request.body = body;
  request.setHeader("Content-Type", type);
  request.setHeader("Authorization", net::basicAuthorization(peer.user(), peer.password()));
  std::optional<net::HttpResponse> answer;
  client.send(request, nullptr, [&](net::HttpResponse r) { answer = std::move(r); });
  if (!waitUntil([&] { return answer.has_value(); }, 30000)) return 0;
  return answer->status;
}

// The Radicale calendar's colour, drawn on its events in the month grid.
const QColor kTeamColour(0x00, 0x96, 0x88);

// A calendar "团队" with three events of `month` on the Radicale server; whether it took.
bool seedRadicale(net::HttpClient& client, const CalDavPeer& peer, QDate month) {
  const QString home = u'/' + peer.user() + u'/';
  const QByteArray collection =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:mkcol xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\" "
      "xmlns:ic=\"http://apple.com/ns/ical/\"><d:set><d:prop><d:resourcetype><d:collection/><c:calendar/>"
      "</d:resourcetype><d:displayname>团队</d:displayname><ic:calendar-color>#009688FF</ic:calendar-color>"
      "<c:supported-calendar-component-set><c:comp name=\"VEVENT\"/></c:supported-calendar-component-set>"
      "</d:prop></d:set></d:mkcol>";
  if (radicaleRequest(client, peer, "MKCOL", home + "team/", collection, "application/xml; charset=utf-8") != 201)
    return false;
  const struct {
    const char* uid;
    const char* title;
    int day;
  } events[] = {{"xvfb-1", "产品评审", 9}, {"xvfb-2", "需求对齐", 16}, {"xvfb-3", "版本发布", 23}};
  for (const auto& e : events) {
    const QString day = QDate(month.year(), month.month(), e.day).toString(QStringLiteral("yyyyMMdd"));
    const QByteArray ics = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//xvfb//EN\r\nBEGIN:VEVENT\r\nUID:" +
                            QString::fromLatin1(e.uid) + "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:" +
                            QString::fromUtf8(e.title) + "\r\nDTSTART:" + day + "T020000Z\r\nDTEND:" + day +
                            "T030000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                               .toUtf8();
    if (radicaleRequest(client, peer, "PUT", home + "team/" + QString::fromLatin1(e.uid) + ".ics", ics,
                        "text/calendar; charset=utf-8") != 201)
      return false;
  }
  return true;
}

TEST(AccountScreensXvfb, TheAccountScreensAndARadicaleAccountAddedThroughItsForm) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is not installed";
  Xvfb x;
  if (!x.start(QStringLiteral("1280x800x24"))) GTEST_SKIP() << "Xvfb is not available";
  qputenv("ORUVELIA_EXTRA_CA_FILE", CalDavPeer::caFile().toUtf8());
  CalDavPeer peer(CalDavPeer::Kind::radicale);
  ASSERT_TRUE(peer.ok()) << peer.problem().toStdString();
  net::HttpClient client;
  FeedsEmulator feeds;

  HostProcess host;
  const QString config = host.home.path() + "/config/cn.morvane.tavurion";
  QDir().mkpath(config);
  QFile prefs(config + "/preferences.json");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(R"({"policiesAccepted": true, "macMenuBarTipShown": true, "macIcsDefaultAppPromptDisabled": true,)"
              R"( "lastDesktopTabId": "calendar", "calendar_view_cache": "month"})");
  prefs.close();
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"},
                               {"DISPLAY", x.display},
                               {"ORUVELIA_EXTRA_CA_FILE", CalDavPeer::caFile()},
                               // No session bus: no desktop calendar, passwords in the data folder's file,
                               // which the user chose to keep secrets in (below).
                               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + host.home.path() + "/runtime/no-bus"}};
  ASSERT_TRUE(chooseCredentialFile(host.home.path() + "/data/cn.morvane.tavurion"));
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState", 60000)) << host.readOutput().toStdString();
  // The month view laid out and the start-up's widget data made.
  ASSERT_TRUE(host.waitForOutput("View width:", 30000)) << host.readOutput().toStdString();
  // The events go in the month the app shows, which is not the test's own when
  // the month turns between the two looks at the clock.
  const auto shown = QRegularExpression(QStringLiteral("MonthView year:(\\d+) month:(\\d+)")).match(host.readOutput());
  ASSERT_TRUE(shown.hasMatch());
  const QDate month(shown.captured(1).toInt(), shown.captured(2).toInt(), 1);
  ASSERT_TRUE(seedRadicale(client, peer, month)) << peer.output().toStdString();
  feeds.setFeed("holidays",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//xvfb//EN\r\nBEGIN:VEVENT\r\nUID:feed-1\r\n"
                "DTSTAMP:20260101T000000Z\r\nSUMMARY:团建\r\nDTSTART;VALUE=DATE:" +
                    month.toString(QStringLiteral("yyyyMM")).toUtf8() + "12\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  ASSERT_TRUE(host.waitForOutput("WidgetRefresh snapshot ready", 30000)) << host.readOutput().toStdString();
  HostScreen screen{x, {}, host.process.processId()};
  ASSERT_TRUE(screen.settle(30000));
  // The 1024 × 768 window stands in the middle of the 1280 × 800 screen: the
  // calendar sidebar on its left with "添加日历" at its foot.
  const QPoint addCalendar(295, 751);

  // The subscription form, its custom colour picked in the colour dialog, saved on the feed.
  ASSERT_TRUE(screen.click(addCalendar));
  ASSERT_TRUE(screen.click({299, 617}));  // "通过网址订阅"
  ASSERT_TRUE(screen.type(QStringLiteral("Team feed")));
  ASSERT_TRUE(screen.click({620, 354}));  // "订阅链接"
  ASSERT_TRUE(screen.type(feeds.feedUrl("holidays")));
  screen.shoot(QStringLiteral("calendar_form"));
  ASSERT_TRUE(screen.click({616, 534}));  // the custom-colour button after the swatches
  ASSERT_TRUE(screen.click({700, 538}));  // a hue
  ASSERT_TRUE(screen.click({720, 280}));  // saturation and value
  screen.shoot(QStringLiteral("colour_dialog"));
  ASSERT_TRUE(screen.click({768, 606}));  // "确定": the colour joins the swatches, checked
  ASSERT_TRUE(screen.click({768, 583}));  // "保存"
  ASSERT_TRUE(host.waitForOutput("addCategory accountId:subscription_account category:Team feed", 30000))
      << host.readOutput().toStdString();
  EXPECT_EQ(feeds.requestCount("holidays"), 1);

  // The chooser, then the CalDAV form filled in for the Radicale server.
  ASSERT_TRUE(screen.click(addCalendar));
  ASSERT_TRUE(screen.click({299, 569}));  // "添加其他账号"
  screen.shoot(QStringLiteral("account_chooser"));
  ASSERT_TRUE(screen.click({722, 398}));  // "CalDav 账户"
  // The name field: the form's window may take the keyboard only a moment after it
  // shows, so the pointer puts the focus there first (no settle: it may show no change).
  ASSERT_TRUE(clickX11Screen(x.display, {638, 310}));
  ASSERT_TRUE(screen.type(QStringLiteral("Radicale")));
  ASSERT_TRUE(screen.click({638, 376}));
  ASSERT_TRUE(screen.type(peer.root().toString()));
  ASSERT_TRUE(screen.click({638, 442}));
  ASSERT_TRUE(screen.type(peer.user()));
  ASSERT_TRUE(screen.click({638, 508}));
  ASSERT_TRUE(screen.type(peer.password()));
  screen.shoot(QStringLiteral("caldav_form"));
  ASSERT_TRUE(clickX11Screen(x.display, {638, 556}));  // "保存": validated on the server, then stored
  ASSERT_TRUE(host.waitForOutput("新建日历账号:Radicale", 60000)) << host.readOutput().toStdString();
  ASSERT_TRUE(waitUntil([&] { return storedEventTitles(host.home.path() + "/data/cn.morvane.tavurion/events.db").size() >= 4; },
                        30000));
  EXPECT_EQ(storedEventTitles(host.home.path() + "/data/cn.morvane.tavurion/events.db"),
            (QStringList{"产品评审", "团建", "版本发布", "需求对齐"}));
  ASSERT_TRUE(screen.settle());  // the form's dialog closed over the chooser
  ASSERT_TRUE(screen.key(QStringLiteral("Escape")));  // the chooser closed
  // The built-in calendars folded away: every account fits the sidebar.
  ASSERT_TRUE(screen.click({277, 435}));  // "专题日历"
  // The new account came folded, as one added while the sidebar shows does.
  ASSERT_TRUE(screen.click({277, 553}));  // "Radicale"
  screen.shoot(QStringLiteral("sidebar_month_view"));
  // The Radicale events in the month grid, in their calendar's colour (a bar of
  // some 40 pixels before each title).
  EXPECT_GT(screen.pixelsNear(QRect(392, 167, 755, 615), kTeamColour), 90);

  // The export of the Radicale calendar, from its row's menu.
  ASSERT_TRUE(screen.hover({290, 588}));
  ASSERT_TRUE(screen.click({356, 588}));  // "⋮"
  ASSERT_TRUE(screen.click({375, 442}));  // "导出"
  ASSERT_TRUE(host.waitForOutput("PopupMenu selected: export")) << host.readOutput().toStdString();
  screen.shoot(QStringLiteral("export_dialog"));
  ASSERT_TRUE(screen.click({728, 534}));  // "取消"

  // The calendar picker of a new event: the Radicale calendar beside the local ones.
  ASSERT_TRUE(screen.click({1106, 739}));  // the new-event button
  ASSERT_TRUE(screen.click({519, 529}));   // the picker, pressed
  screen.shoot(QStringLiteral("calendar_picker"));
  ASSERT_TRUE(screen.key(QStringLiteral("Escape")));
  EXPECT_EQ(host.process.state(), QProcess::Running);
  host.terminateAndExpectCleanExit();
}

}  // namespace account_screens_xvfb
