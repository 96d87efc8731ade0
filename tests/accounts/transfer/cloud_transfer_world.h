#pragma once

// A main engine beside the loopback stand-ins of the Google Calendar API and
// Microsoft Graph (one emulator for both), with a Google and an Outlook
// account signed in, and what the tests of moves to and from them look at.

#include "transfer_fixture.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/google/google_calendar_auth.h"
#include "accounts/google/google_sign_in.h"
#include "engine/clock.h"
#include "net/http_client.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "wiring/external_calendars_install.h"

#include "calendar/event/event_store_fakes.h"
#include "support/await_task.h"
#include "support/environment_scope.h"
#include "support/google_consent.h"
#include "support/google_calendar_peer.h"
#include "support/graph_peer.h"

#include <QTemporaryDir>

namespace cloud_transfer_world {

using namespace transfer_fixture;

inline const QString kGoogleAccount = QStringLiteral("g1");
inline const QString kGoogleCalendar = QStringLiteral("ada@example.com");
inline const QString kGoogleCategory = QStringLiteral("g1|google:ada%40example.com");
inline const QString kOutlookAccount = QStringLiteral("o1");
inline const QString kGraphCalendar = QStringLiteral("AQMkCal=");
inline const QString kOutlookCategory = QStringLiteral("o1|AQMkCal=");

enum class Service { google, graph };

// An event of a service's calendar as the calendar sync left it locally: an
// hour from `start` in Shanghai, with the rule when one is given.
inline CalendarEvent storeSynced(Engine& engine, const QString& id, const QString& categoryId, const QString& remoteId,
                                 const QString& title, const QString& rule = {},
                                 const DateTime& start = DateTime::local(2026, 3, 2, 10, 0)) {
  CalendarEvent local;
  local.id = id;
  local.categoryId = categoryId;
  local.remoteId = remoteId;
  local.title = title;
  local.start = start;
  local.end = start.addMicros(3'600'000'000LL);
  local.startTimezone = QStringLiteral("Asia/Shanghai");
  if (!rule.isEmpty()) local.recurrence = EventRecurrence::fromIcsString(rule);
  store(engine, local);
  return local;
}

struct CloudWorld {
  QTemporaryDir dir;
  MakerServices services;
  GoogleCalendarPeer google{&services};
  GraphPeer graph{&services};
  EnvironmentScope env;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 18, 9).microsecondsSinceEpoch());
  RecordingPorts fakes;
  std::unique_ptr<Engine> engine;

  CloudWorld() {
    env.set("ORUVELIA_GOOGLE_API_BASE_URL", services.origin().toUtf8());
    env.set("ORUVELIA_GOOGLE_OAUTH_BASE_URL", services.origin().toUtf8());
    env.set("ORUVELIA_GOOGLE_CLIENT_ID", google.clientId.toUtf8());
    env.unset("ORUVELIA_GOOGLE_CLIENT_SECRET");
    env.set("ORUVELIA_MICROSOFT_LOGIN_BASE_URL", services.origin().toUtf8());
    env.set("ORUVELIA_GRAPH_API_BASE_URL", services.origin().toUtf8());
    env.set("ORUVELIA_OUTLOOK_CLIENT_ID", graph.clientId.toUtf8());
    google.addCalendar({.id = kGoogleCalendar, .summary = QStringLiteral("Ada"), .primary = true,
                        .defaultReminders = {Json{{"method", "popup"}, {"minutes", 10}}}});
    graph.addCalendar({.id = kGraphCalendar, .name = QStringLiteral("日历")});
    open();
    addAccounts();
    signInToGoogle();
  }
  Engine& e() { return *engine; }
  EventManager& events() { return engine->get<EventManager>(); }
  EventTransferManager& transfers() { return engine->get<EventTransferManager>(); }

  // What a test wires besides the external calendars before the stores load (a restart applies it).
  std::function<void(Engine&)> alsoInstall;

  void open() {
    engine = openCalendarAccountsEngine(dir.path(), prefs, clock, fakes, [this](Engine& e) {
      installExternalCalendars(e);
      if (alsoInstall) alsoInstall(e);
    });
    engine->get<GoogleSignIn>().openBrowser = [this](const QUrl& consent) {
      followGoogleConsent(engine->get<net::HttpClient>(), consent);
      return true;
    };
  }
  // Starts a move that stops at `point` as if the process had died there; returns once it has.
  void moveUntil(const CalendarEvent& source, const CalendarEvent& desired, const QString& point) {
    auto stopped = std::make_shared<bool>(false);
    transfers().stopHere = [stopped, point](const QString& p) { return *stopped = *stopped || p == point; };
    transfers().move(source, desired, events(), false, [](auto) {});
    ASSERT_TRUE(waitUntil([stopped] { return *stopped; }, 60000));
  }
  // A new engine on the same folder, as after a restart.
  void restart() {
    engine.reset();
    open();
  }
  void addAccounts() {
    CalendarAccount g;
    g.id = kGoogleAccount;
    g.type = CalendarAccountType::google;
    g.displayName = kGoogleCalendar;
    g.email = kGoogleCalendar;
    g.username = kGoogleCalendar;
    g.calendars = {CalendarCategory(kGoogleCategory, kGoogleAccount, QStringLiteral("Ada"))};
    const auto [access, refresh] = graph.issueTokens();
    CalendarAccount o;
    o.id = kOutlookAccount;
    o.type = CalendarAccountType::outlook;
    o.displayName = graph.mailbox;
    o.email = graph.mailbox;
    o.accessToken = access;
    o.refreshToken = refresh;
    o.calendars = {CalendarCategory(kOutlookCategory, kOutlookAccount, QStringLiteral("日历"))};
    for (const CalendarAccount& a : {g, o}) {
      bool done = false;
      engine->get<CalendarAccountManager>().addAccount(a, [&](const QString&) { done = true; });
      ASSERT_TRUE(waitUntil([&] { return done; }));
    }
  }
  void signInToGoogle() {
    const GoogleResult<QString> email = awaitTask(engine->get<GoogleCalendarAuth>().connect());
    ASSERT_TRUE(email.ok()) << GoogleCalendarAuth::errorMessage(*email.error).toStdString();
  }

  // The app event "talk", its move into the Google calendar stopped once the
  // copy exists there, and a new engine on the same folder whose editor moves
  // through the manager.
  void stopAMoveWithItsCopyMade() {
    store(*engine, appEvent(QStringLiteral("talk"), QStringLiteral("讲座")));
    CalendarEvent desired = *events().getEvent("talk");
    desired.categoryId = kGoogleCategory;
    bool stopped = false;
    transfers().stopHere = [&stopped](const QString& point) {
      return stopped = stopped || point == QLatin1String("stage:install_target");
    };
    transfers().move(*events().getEvent("talk"), desired, events(), false, [](auto) {});
    ASSERT_TRUE(waitUntil([&] { return stopped; }, 60000));
    ASSERT_EQ(masters(Service::google).size(), 1);
    restart();
    engine->get<EventEditorPorts>().transfer = std::shared_ptr<EventTransferService>(&transfers(), [](EventTransferService*) {});
  }

  static QString categoryOf(Service s) { return s == Service::google ? kGoogleCategory : kOutlookCategory; }
  // The app series stored, and the same series as the editor wants it: in the service's calendar.
  std::pair<CalendarEvent, CalendarEvent> storeSeriesToMove(Service s) {
    for (const CalendarEvent& ev : appSeries()) store(*engine, ev);
    const CalendarEvent source = *events().getEvent("series");
    CalendarEvent desired = source;
    desired.categoryId = categoryOf(s);
    return {source, desired};
  }
  // The series masters (or single events) on the service.
  QList<Json> masters(Service s) const {
    QList<Json> out;
    if (s == Service::google) {
      for (const Json& ev : google.events(kGoogleCalendar))
        if (!ev.contains("recurringEventId") && ev.value("status", std::string()) != "cancelled") out << ev;
    } else {
      for (const Json& ev : graph.events(kGraphCalendar))
        if (ev.value("type", std::string()) != "exception") out << ev;
    }
    return out;
  }
  int requests(const QByteArray& method, const QString& pathPart) const {
    int n = 0;
    for (const EmuRequest& r : services.requests())
      if (r.method == method && r.path.contains(pathPart)) ++n;
    return n;
  }
};

// A single Google event ("single") stored locally as the calendar sync left it ("g-single").
inline CalendarEvent storeGoogleSingle(CloudWorld& w) {
  const Json start{{"dateTime", "2026-04-02T02:00:00Z"}, {"timeZone", "Asia/Shanghai"}};
  const Json end{{"dateTime", "2026-04-02T03:00:00Z"}, {"timeZone", "Asia/Shanghai"}};
  w.google.putEvent(kGoogleCalendar, Json{{"id", "single"}, {"summary", "体检"}, {"start", start}, {"end", end},
                                          {"reminders", {{"useDefault", false}, {"overrides", Json::array()}}}});
  return storeSynced(w.e(), QStringLiteral("g-single"), kGoogleCategory, QStringLiteral("single"), QStringLiteral("体检"), {},
                     DateTime::local(2026, 4, 2, 10, 0));
}

}  // namespace cloud_transfer_world
