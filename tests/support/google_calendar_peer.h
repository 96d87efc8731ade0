#pragma once

#include "support/maker_services/maker_services.h"
#include "utils/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// A loopback stand-in for Google's OAuth endpoints and the Google Calendar API
// (v3), written from Google's public documentation of the wire format, on the
// emulator's HTTPS core:
//   GET  /o/oauth2/v2/auth   302 to the redirect with `code` and `state` (or `error`)
//   POST /token              authorization_code (PKCE S256 verifier checked) and
//                            refresh_token grants; `invalid_grant` for an unknown grant
//   GET  /calendar/v3/users/me/calendarList[/primary]
//   GET  /calendar/v3/users/me/calendarList/{id}  (accessRole, defaultReminders)
//   GET/POST /calendar/v3/calendars/{id}/events (iCalUID, showDeleted), GET/PUT/PATCH/DELETE …/events/{eventId}
// Sync tokens, page tokens, etags, If-Match (412), client-made ids (409 when
// taken), private extended properties, 404/410, bearer tokens (401 when unknown
// or expired) and Google's error bodies with `reason`. A deleted event still
// answers a GET by id: 200, "status": "cancelled". The occurrences of a series
// answer under "<series id>_<original start>" (the day's eight digits for an
// all-day series, else yyyyMMddTHHmmssZ) for any original start at or after
// the series' start that no EXDATE removes; a PATCH or PUT there stores the
// changed occurrence, listed with the series. Answers can be scripted per
// path: a status with a Retry-After, a delay or a cut, or the request handled
// and its answer then cut or held.
// The control side, for a program (the standalone emulator) run from outside;
// each answers 200 with what it did, 400 for a body it cannot use:
//   POST /_emu/google/calendars  a Calendar {"id", "summary", "accessRole",
//                                "backgroundColor", "primary", "defaultReminders"} → {"calendars": n}
//   POST /_emu/google/events     {"calendarId", "event": an events resource} → the event as stored
//   POST /_emu/google/tokens/issue    {"email"}: a pair as a sign-in gives it → {"access_token", "refresh_token"}
//   POST /_emu/google/tokens/expire   every access token answers 401 from now on
//   POST /_emu/google/grants/revoke   every refresh token answers invalid_grant
//   POST /_emu/google/sign-in    {"email"}: the account the user picks (empty: refuses)
class GoogleCalendarPeer final : public QObject, public emu::ServiceFamily {
 public:
  struct Calendar {
    QString id;
    QString summary;
    QString summaryOverride;
    QString accessRole = QStringLiteral("owner");
    QString backgroundColor = QStringLiteral("#9fc6e7");
    bool deleted = false;
    bool primary = false;
    QList<Json> defaultReminders;  // {"method", "minutes"}
  };
  struct Scripted {
    QString pathPrefix;
    QByteArray method;  // empty: any
    int status = 503;
    QByteArray retryAfter;  // the Retry-After header, when set
    QByteArray body;        // Google's error body when empty
    int delayMs = 0;
    bool cut = false;
    bool stall = false;  // no answer, the connection left open
    bool apply = false;  // the request is handled first, then cut or held
    bool exact = false;  // the path must equal `pathPrefix`
    int count = 1;
  };

  explicit GoogleCalendarPeer(MakerServices* shared = nullptr);

  // --- sign-in ---
  QString clientId = QStringLiteral("test-client.apps.googleusercontent.com");
  QString clientSecret;  // checked when set
  // The account the user picks in the browser; empty: the user refuses consent.
  QString signInEmail = QStringLiteral("ada@example.com");
  int accessTokenLifetimeS = 3600;
  // Issues a pair as a sign-in of `email` would (for tests that start signed in).
  std::pair<QString, QString> issueTokens(const QString& email);
  // Ends every access token's life: the next request with one answers 401.
  void expireAccessTokens();
  // Forgets every refresh token: a refresh answers invalid_grant.
  void revokeGrants();
  [[nodiscard]] int tokenRequests(const QString& grantType) const;
  // The last code challenge and state received at the consent page.
  QString lastCodeChallenge;
  QString lastState;

  // --- calendars and events ---
  void addCalendar(const Calendar& calendar);
  [[nodiscard]] Calendar* calendar(const QString& id);
  // Stores (or replaces) an event as the server made it: a new etag and a new change.
  Json putEvent(const QString& calendarId, Json resource);
  // Marks an event cancelled (a deletion the sync listing reports).
  void cancelEvent(const QString& calendarId, const QString& eventId);
  // Drops an event without a trace (only a full listing shows it gone).
  void eraseEvent(const QString& calendarId, const QString& eventId) { _calendars[calendarId].events.remove(eventId); }
  [[nodiscard]] std::optional<Json> event(const QString& calendarId, const QString& eventId) const;
  [[nodiscard]] QList<Json> events(const QString& calendarId) const;
  // Sync tokens issued before now answer 410.
  void invalidateSyncTokens();
  int eventPageSize = 2500;
  int calendarPageSize = 250;

  // --- scripting ---
  void script(Scripted answer) { _scripted.append(std::move(answer)); }
  [[nodiscard]] QList<EmuRequest> apiRequests() const;

 private:
  // A resource as stored, with what a listing picks it by read once as it is
  // stored (a resource is stored anew whole, never edited in place): a paged
  // listing asks them of every stored event for each page.
  struct Stored {
    Stored() = default;
    Stored(Json r, qint64 s);
    Json resource;
    qint64 sequence = 0;
    std::string iCalUid;
    bool cancelled = false;
  };
  struct CalendarState {
    Calendar calendar;
    QMap<QString, Stored> events;  // by id
  };
  struct Grant {
    QString email;
    QString challenge;
    QString redirectUri;
  };

  void control(const EmuRequest& request, EmuReply& reply);
  void authorize(const EmuRequest& request, EmuReply& reply);
  void token(const EmuRequest& request, EmuReply& reply);
  void api(const EmuRequest& request, EmuReply& reply);
  void eventsCollection(CalendarState& state, const EmuRequest& request, EmuReply& reply);
  void oneEvent(CalendarState& state, const QString& eventId, const EmuRequest& request, EmuReply& reply);
  // The occurrence an instance id names, as the server makes it; none when the id names none.
  std::optional<Json> occurrence(const CalendarState& state, const QString& instanceId) const;
  bool answerScripted(const EmuRequest& request, EmuReply& reply);
  void error(EmuReply& reply, int status, const QString& reason, const QString& message, const emu::Headers& extra = {});
  QString newAccessToken(const QString& email);
  Json stamp(Json resource);

  QHash<QString, CalendarState> _calendars;
  QStringList _calendarOrder;
  QHash<QString, Grant> _codes;             // authorization code → grant
  QHash<QString, QString> _refreshTokens;   // refresh token → e-mail
  QHash<QString, QString> _accessTokens;    // access token → e-mail
  QHash<QString, qint64> _tokenIssuedSeq;   // sync token validity
  QHash<QString, int> _tokenRequests;       // by grant type
  QList<Scripted> _scripted;
  qint64 _sequence = 0;
  qint64 _syncTokensValidFrom = 0;
  int _serial = 0;
};
