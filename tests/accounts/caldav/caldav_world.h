#pragma once

// A main engine with accounts, events and the CalDAV client installed, beside a
// real CalDAV server (Radicale over TLS, or Xandikos), and the raw requests a
// test seeds and inspects that server with.

#include "accounts/caldav/caldav_client.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_refresh.h"
#include "calendar/event/event_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "net/http_auth.h"
#include "net/http_client.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "wiring/external_calendars_install.h"

#include "calendar/event/event_store_fakes.h"
#include "support/caldav_peer.h"
#include "support/event_loop.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace caldav_world {

// Runs a task to its end on the event loop; none when it did not end in time.
template <class T>
std::optional<T> finish(QCoro::Task<T>&& task, int timeoutMs = 90000) {
  std::optional<T> out;
  auto run = [&out](QCoro::Task<T>& t) -> QCoro::Task<> { out = co_await t; };
  QCoro::Task<> running = run(task);
  waitUntil([&] { return out.has_value(); }, timeoutMs);
  return out;
}
inline bool finish(QCoro::Task<>&& task, int timeoutMs = 90000) {
  bool done = false;
  auto run = [&done](QCoro::Task<>& t) -> QCoro::Task<> {
    co_await t;
    done = true;
  };
  QCoro::Task<> running = run(task);
  return waitUntil([&] { return done; }, timeoutMs);
}

// One VCALENDAR with the given VEVENT bodies (each without BEGIN/END).
inline QByteArray vcalendar(const QList<QByteArray>& events) {
  QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//caldav//EN\r\n";
  for (const QByteArray& e : events) out += "BEGIN:VEVENT\r\n" + e + "END:VEVENT\r\n";
  return out + "END:VCALENDAR\r\n";
}
inline QByteArray vevent(const QString& uid, const QString& summary, const QString& start, const QString& end,
                         const QByteArray& extra = {}) {
  return ("UID:" + uid + "\r\nDTSTAMP:20260301T000000Z\r\nSUMMARY:" + summary + "\r\nDTSTART:" + start +
          "\r\nDTEND:" + end + "\r\n")
             .toUtf8() +
         extra;
}

struct CalDavWorld {
  QTemporaryDir dir;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::utc(2026, 3, 18, 9).microsecondsSinceEpoch());
  RecordingPorts fakes;
  std::optional<CalDavPeer> peer;
  std::unique_ptr<Engine> engine;

  explicit CalDavWorld(std::optional<CalDavPeer::Kind> kind = CalDavPeer::Kind::radicale) {
    qputenv("ORUVELIA_EXTRA_CA_FILE", CalDavPeer::caFile().toUtf8());
    if (kind) peer.emplace(*kind);
    engine = openCalendarAccountsEngine(dir.path(), prefs, clock, fakes, [](Engine& e) { installExternalCalendars(e); });
  }
  [[nodiscard]] bool ok() const { return !peer || peer->ok(); }

  CalendarAccountManager& accounts() { return engine->get<CalendarAccountManager>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  QString root() const { return peer->root().toString().chopped(1); }  // no trailing slash
  QString home() const { return peer->user().isEmpty() ? QStringLiteral("/user/calendars/") : u'/' + peer->user() + u'/'; }

  // A raw request with the peer's credentials.
  net::HttpResponse raw(const QByteArray& method, const QString& path, const QByteArray& body = {},
                        QList<net::HttpHeader> headers = {}) {
    net::HttpRequest request;
    request.method = method;
    request.url = QUrl(root() + path);
    request.headers = headers;
    request.body = body;
    request.maxBodyBytes = qint64(64) << 20;
    if (!peer->user().isEmpty())
      request.setHeader("Authorization", net::basicAuthorization(peer->user(), peer->password()));
    std::optional<net::HttpResponse> answer;
    engine->get<net::HttpClient>().send(request, nullptr, [&](net::HttpResponse r) { answer = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 60000));
    return answer.value_or(net::HttpResponse{});
  }
  // The resource paths of a collection (without the collection itself).
  QStringList resourcesOf(const QString& collection) {
    const net::HttpResponse r =
        raw("PROPFIND", collection, "<?xml version=\"1.0\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:getetag/></d:prop></d:propfind>",
            {{"Depth", "1"}, {"Content-Type", "application/xml"}});
    QStringList out;
    static const QRegularExpression href(QStringLiteral("<[A-Za-z0-9]*:?href>([^<]*\\.ics)</"));
    for (auto it = href.globalMatch(r.bodyText()); it.hasNext();) out << it.next().captured(1);
    return out;
  }
  // A calendar collection with a display name and (Apple's) colour.
  int makeCalendar(const QString& path, const QString& name, const QString& color = {}) {
    const QString colorProp =
        color.isEmpty() ? QString() : QStringLiteral("<ic:calendar-color>%1</ic:calendar-color>").arg(color);
    const QByteArray body =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><d:mkcol xmlns:d=\"DAV:\" "
                       "xmlns:c=\"urn:ietf:params:xml:ns:caldav\" xmlns:ic=\"http://apple.com/ns/ical/\"><d:set><d:prop>"
                       "<d:resourcetype><d:collection/><c:calendar/></d:resourcetype><d:displayname>%1</d:displayname>"
                       "%2<c:supported-calendar-component-set><c:comp name=\"VEVENT\"/></c:supported-calendar-component-set>"
                       "</d:prop></d:set></d:mkcol>")
            .arg(name, colorProp)
            .toUtf8();
    return raw("MKCOL", path, body, {{"Content-Type", "application/xml; charset=utf-8"}}).status;
  }
  int put(const QString& path, const QByteArray& ics) {
    return raw("PUT", path, ics, {{"Content-Type", "text/calendar; charset=utf-8"}}).status;
  }

  // A CalDAV account of the peer, as the add-account form makes it.
  CalendarAccount account(const QString& id = QStringLiteral("caldav-1"), const QString& password = {}) const {
    CalendarAccount a;
    a.id = id;
    a.displayName = QStringLiteral("CalDAV");
    a.type = CalendarAccountType::caldav;
    a.username = peer->user().isEmpty() ? QStringLiteral("user") : peer->user();
    a.password = password.isEmpty() ? (peer->password().isEmpty() ? QStringLiteral("x") : peer->password()) : password;
    a.serverUrl = root();
    a.url = root();
    return a;
  }
  // Registers the account and runs its first refresh (validation, listing, pulls).
  void addAndRefresh(const CalendarAccount& a) {
    bool added = false;
    accounts().addAccount(a, [&](const QString& error) {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
      added = true;
    });
    ASSERT_TRUE(waitUntil([&] { return added; }));
    refresh(a.id);
  }
  void refresh(const QString& accountId, bool force = false) {
    ASSERT_TRUE(finish(engine->get<CalendarAccountRefresh>().listCalendars(accountId, force)));
  }
  QList<CalendarCategory> calendarsOf(const QString& accountId) {
    const auto a = accounts().getAccount(accountId);
    return a ? a->calendars.toList() : QList<CalendarCategory>{};
  }
  std::optional<CalendarCategory> calendarNamed(const QString& accountId, const QString& name) {
    for (const CalendarCategory& c : calendarsOf(accountId))
      if (c.name == name) return c;
    return std::nullopt;
  }
};

}  // namespace caldav_world
