#pragma once

#include "support/maker_services/maker_services.h"
#include "utils/json.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// A loopback stand-in for the Microsoft identity platform and Microsoft Graph
// v1.0 calendars, written from Microsoft's public documentation of the wire
// format, on the emulator's HTTPS core:
//   GET  /common/oauth2/v2.0/authorize  302 to the native-client redirect with `code` and `state`
//   POST /common/oauth2/v2.0/token      authorization_code (PKCE S256 checked) and
//                                       refresh_token (rotating the refresh token)
//   GET  /v1.0/me, /v1.0/me/calendars (paged, $select)
//   POST …/calendars/{id}/events, PATCH …/events/{id}, DELETE /v1.0/me/events/{id}
//   GET  …/calendars/{id}/calendarView/delta (window, pages, deltaLink, @removed,
//        occurrences, id-only items, 410 for a stale link)
//   GET  …/events/{id} with $expand=exceptionOccurrences and paged exceptions
//   GET  /v1.0/me/calendars/{id} ($select=canEdit), …/events?$filter= on a
//        single-value extended property's id and value
//   GET  …/events/{id}/instances?startDateTime&endDateTime (daily, weekly and
//        absolute monthly series, paged), and each occurrence by its id
//   PATCH an occurrence (it becomes an exception), DELETE one (it is cancelled)
// Every write gives the event a new changeKey and "@odata.etag" (W/"<changeKey>"),
// checked by If-Match (412); a create repeating a transactionId answers the
// event made first. Answers can be scripted by method and path: a status, a cut,
// or the request handled and its answer then cut or held.
//   POST /v1.0/$batch with per-item status and headers (429 scriptable)
//   GET  /v1.0/me/reminderView(startDateTime='…',endDateTime='…')
// Access tokens expire on request (401 then).
// The control side, for a program (the standalone emulator) run from outside;
// each answers 200 with what it did, 400 for a body it cannot use:
//   POST /_emu/graph/calendars  a Calendar {"id", "name", "hexColor", "canEdit"} → {"calendars": n}
//   POST /_emu/graph/events     {"calendarId", "event": a Graph event} → the event as stored
//   POST /_emu/graph/tokens/expire   every access token answers 401 from now on
//   POST /_emu/graph/tokens/issue    a pair as a sign-in gives it → {"access_token", "refresh_token"}
//   POST /_emu/graph/grants/revoke   every refresh token answers invalid_grant
//   POST /_emu/graph/sign-in    {"mailbox"}: the account the user signs in with
class GraphPeer final : public QObject, public emu::ServiceFamily {
 public:
  explicit GraphPeer(MakerServices* shared = nullptr);

  // --- identity ---
  QString clientId = QStringLiteral("00000000-0000-0000-0000-00000000c1d0");
  QString mailbox = QStringLiteral("ada@outlook.example");  // the account the user signs in with
  void expireAccessTokens() { _accessTokens.clear(); }
  // Forgets every refresh token: a refresh answers invalid_grant.
  void revokeGrants() { _refreshTokens.clear(); }
  bool refuseEveryToken = false;  // every Graph request answers 401
  // Issues a pair as a sign-in would (for tests that start signed in).
  std::pair<QString, QString> issueTokens();
  [[nodiscard]] int tokenRequests(const QString& grant) const { return _tokenRequests.value(grant); }
  [[nodiscard]] QString lastRefreshTokenIssued() const { return _lastRefresh; }

  // --- calendars and events ---
  struct Calendar {
    QString id;
    QString name;
    QString hexColor = QStringLiteral("#FF8000");
    std::optional<bool> canEdit;
  };
  void addCalendar(const Calendar& calendar);
  // Stores an event (a new changeKey, a new change): "singleInstance", "seriesMaster" or "exception".
  Json putEvent(const QString& calendarId, Json event);
  void removeEvent(const QString& calendarId, const QString& eventId);
  [[nodiscard]] std::optional<Json> event(const QString& calendarId, const QString& eventId) const;
  [[nodiscard]] int eventCount(const QString& calendarId) const;
  // The live events of a calendar (occurrences only as the exceptions they became).
  [[nodiscard]] QList<Json> events(const QString& calendarId) const;
  // Delta links issued before now answer 410.
  void expireDeltaLinks() { _deltaValidFrom = ++_sequence; }
  int calendarPageSize = 100;
  int deltaPageSize = 100;
  int exceptionPageSize = 10;
  bool idOnlySingles = false;       // singles come in the delta as their id alone
  bool occurrencesInDelta = true;   // each series shows as one occurrence item too
  QSet<QString> throttleInBatchOnce;  // ids a batch answers 429 once
  QList<Json> reminders;              // what the reminder view lists

  struct Scripted {
    QByteArray method;  // empty: any
    QString pathPart;   // a part of the path
    int status = 503;
    Json body;
    bool apply = false;  // handle the request first, then cut or hold its answer
    bool cut = false;
    bool stall = false;
    int count = 1;
    QByteArray retryAfter;  // a Retry-After header on the answer (empty: none)
  };
  void script(Scripted answer) { _scripted.append(std::move(answer)); }
  int instancePageSize = 10;

  [[nodiscard]] QList<EmuRequest> graphRequests() const { return requestsUnder({QStringLiteral("/v1.0")}); }
  [[nodiscard]] int requestCount(const QString& pathPart) const;

 private:
  // An event as stored, with the series it is an exception of read once as it is
  // stored (an event is stored anew whole, never edited in place): a paged read of
  // a series' exceptions asks it of every stored event for each page.
  struct Stored {
    Stored() = default;
    Stored(Json e, qint64 s);
    Json event;
    qint64 sequence = 0;
    bool removed = false;
    std::string seriesMasterId;
  };
  struct CalendarState {
    Calendar calendar;
    QMap<QString, Stored> events;
  };
  struct Answer {
    int status = 200;
    Json body;
    emu::Headers headers;
  };

  void control(const EmuRequest& request, EmuReply& reply);
  void authorize(const EmuRequest& request, EmuReply& reply);
  void token(const EmuRequest& request, EmuReply& reply);
  void graph(const EmuRequest& request, EmuReply& reply);
  Answer get(const QString& path, const QMap<QString, QString>& query);
  Answer delta(CalendarState& state, const QMap<QString, QString>& query);
  Answer eventDetail(CalendarState& state, const QString& eventId, const QMap<QString, QString>& query);
  Answer batch(const Json& body);
  Answer instances(CalendarState& state, const QString& masterId, const QMap<QString, QString>& query);
  Answer write(const EmuRequest& request);
  // The occurrences of a series (exceptions in place of theirs), in order.
  QList<Json> occurrences(const CalendarState& state, const QString& masterId) const;
  std::optional<Json> occurrence(const CalendarState& state, const QString& occurrenceId) const;
  bool answerScripted(const EmuRequest& request, EmuReply& reply);
  Json stamp(Json event);
  QString newAccess();
  [[nodiscard]] static QMap<QString, QString> queryOf(const QByteArray& target);
  [[nodiscard]] QString link(const QString& pathAndQuery) const;
  CalendarState* stateOf(const QString& calendarId);

  QHash<QString, CalendarState> _calendars;
  QStringList _order;
  QHash<QString, QString> _codes;  // code → challenge
  QSet<QString> _accessTokens;
  QSet<QString> _refreshTokens;
  QHash<QString, int> _tokenRequests;
  QString _lastRefresh;
  qint64 _sequence = 0;
  qint64 _deltaValidFrom = 0;
  int _serial = 0;
  QList<Scripted> _scripted;
};
