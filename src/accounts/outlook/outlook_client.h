#pragma once

#include "calendar/event/calendar_account.h"
#include "net/http_client.h"
#include "utils/json.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Engine;

// An access token and its refresh token, both non-empty.
struct OutlookTokenPair {
  QString accessToken;
  QString refreshToken;
  bool operator==(const OutlookTokenPair&) const = default;
};

// One calendar of an Outlook account as Graph lists it.
struct OutlookCalendarItem {
  QString name;
  QString id;
  QString changeKey;
  quint32 color = 0xFF2196F3u;
  bool canEdit = true;
};

// A value or the text of what stopped it.
template <class T>
struct OutlookResult {
  std::optional<T> value;
  std::optional<QString> error;
  [[nodiscard]] bool ok() const { return !error.has_value(); }
};

// How signing an existing account in again ended: the account as stored, or
// why not (the page closed, the token answer lacked a token, the tokens are of
// another mailbox, the account could not be stored) with its text.
struct OutlookReauthorization {
  enum class Outcome { done, cancelled, noTokens, otherMailbox, notStored };
  Outcome outcome = Outcome::done;
  std::optional<CalendarAccount> value;
  std::optional<QString> error;
  [[nodiscard]] bool ok() const { return outcome == Outcome::done; }
};

// A create or update: the event as Graph returned it, or the error.
struct OutlookWriteResult {
  std::optional<Json> event;
  std::optional<QString> error;
};
struct OutlookDeleteResult {
  bool deleted = false;
  std::optional<QString> error;
};

// One reading of a calendar's events.
struct DeltaResult {
  bool success = false;
  QList<Json> events;      // one per Graph id; no occurrences
  QStringList deletedIds;
  std::optional<QString> deltaLink;
  std::optional<DateTime> windowStart;  // snapshots only
  std::optional<DateTime> windowEnd;
  std::optional<QString> windowKey;
};

// The client of Microsoft Graph calendars for Outlook accounts, one per engine:
// the authorisation-code sign-in of a public client (PKCE S256, a checked state)
// in an in-app page, shared token refreshes, the calendar list, event writes,
// the requests of a transfer, and the calendar-view delta reading with its
// series refresh and all-day reminders. Tokens live on the account (as
// credential references of the registry); a refresh is saved there.
class OutlookClient final : public QObject {
  Q_OBJECT

 public:
  static constexpr int tokenTimeoutMs = 30'000;
  static constexpr int writeTimeoutMs = 60'000;
  static constexpr int readingDeadlineMs = 120'000;
  static constexpr int maxPages = 200;

  explicit OutlookClient(Engine& engine);
  ~OutlookClient() override;

  // --- configuration ---
  [[nodiscard]] bool configured() const;
  [[nodiscard]] static QString scope();
  [[nodiscard]] QString redirectUri() const;  // the native-client redirect of the identity host

  // --- sign-in (the page is a port of the install: the client layer has no widget) ---
  // Shows `url` in a page; calls `navigation` for every navigation (true: the
  // page is done with it) and `closed` once when the page goes.
  using AuthPage = std::function<void(const QUrl& url, std::function<bool(const QUrl&)> navigation,
                                      std::function<void()> closed)>;
  AuthPage authPage;
  struct AuthAttempt {
    QUrl url;
    QString state;
    QString verifier;
  };
  [[nodiscard]] AuthAttempt newAuthAttempt() const;
  // What a navigation of the sign-in page means: none for a page to load; the
  // code (empty when the redirect carried none or a wrong state) when the
  // navigation is the redirect.
  [[nodiscard]] std::optional<QString> authCodeFromNavigation(const QUrl& target, const QString& state) const;
  // The code (empty: the redirect carried none), or none when the page was closed.
  [[nodiscard]] QCoro::Task<std::optional<std::pair<QString, QString>>> openAuth();  // (code, verifier)
  [[nodiscard]] QCoro::Task<std::optional<OutlookTokenPair>> requestToken(QString code, QString verifier);
  [[nodiscard]] QCoro::Task<std::optional<OutlookTokenPair>> refreshToken(QString accessToken, QString refreshToken);
  [[nodiscard]] QCoro::Task<std::optional<OutlookTokenPair>> _refreshTokenOnce(QString refreshToken);
  // The mailbox of an access token (`mail`, else `userPrincipalName` of /me).
  [[nodiscard]] QCoro::Task<std::optional<QString>> mailboxOf(QString accessToken);
  // Signs an existing account in again, the one road for it: the sign-in
  // page, then reauthorizeWithCode.
  [[nodiscard]] QCoro::Task<OutlookReauthorization> reauthorize(std::shared_ptr<const CalendarAccount> account);
  // The code of the sign-in page exchanged for tokens that are stored on the
  // account only when they are of its mailbox: another mailbox's are refused
  // with the account's tokens unchanged (its calendars would change owner).
  [[nodiscard]] QCoro::Task<OutlookReauthorization> reauthorizeWithCode(std::shared_ptr<const CalendarAccount> account,
                                                                        QString code, QString verifier);
  // True: repeat the request with the account's current access token.
  [[nodiscard]] QCoro::Task<bool> _refreshAccountAfterUnauthorized(std::shared_ptr<const CalendarAccount> account,
                                                                   QString refusedToken);

  // --- the account's tokens (the latest refresh wins over a stale copy) ---
  [[nodiscard]] QString accessToken(const CalendarAccount& account) const;
  [[nodiscard]] QString refreshTokenOf(const CalendarAccount& account) const;
  [[nodiscard]] int tokenRequestsSent() const { return _tokenRequests; }

  // --- URLs and logs ---
  [[nodiscard]] static QUrl _graphUri(const QStringList& segments, const QList<std::pair<QString, QString>>& query = {});
  [[nodiscard]] static QUrl _calendarEventsUri(const QString& calendarId, const QString& eventId = {},
                                               const QList<std::pair<QString, QString>>& query = {});
  [[nodiscard]] static QUrl _meEventUri(const QString& eventId);
  [[nodiscard]] static QMap<QString, QString> _sanitizeMapForLog(const QMap<QString, QString>& fields);
  [[nodiscard]] static QString _maskSecretForLog(const QString& value);
  [[nodiscard]] static QString _summarizeUriForLog(const QString& url);

  // --- requests (24.111) ---
  [[nodiscard]] static std::chrono::milliseconds _graphRetryDelay(const QList<net::HttpHeader>& headers, int retries);
  // A request whose 503 answers are sent again 3 times (500, 750, 1125 ms apart).
  [[nodiscard]] QCoro::Task<net::HttpResponse> _retrySend(net::HttpRequest request);
  [[nodiscard]] QCoro::Task<net::HttpResponse> _getGraphWithBackoff(QUrl url, QList<net::HttpHeader> headers,
                                                                    QDeadlineTimer deadline, bool* deadlinePassed);
  [[nodiscard]] QCoro::Task<std::optional<Json>> fetchEventDetail(std::shared_ptr<const CalendarAccount> account,
                                                                  QString calendarId, QString eventId,
                                                                  QDeadlineTimer deadline);
  struct DetailBatch {
    QHash<QString, Json> details;
    QSet<QString> missing;
  };
  [[nodiscard]] QCoro::Task<std::optional<DetailBatch>> _fetchGraphDetailBatches(QString calendarId, QStringList ids,
                                                                                 QList<net::HttpHeader> headers,
                                                                                 QDeadlineTimer deadline, bool masters);
  static void _normalizeEventPayload(Json& event);
  [[nodiscard]] static std::optional<QString> _normalizeBodyContent(const Json& body);
  [[nodiscard]] static QString seriesFieldList();

  // --- calendars, writes, transfer (24.112) ---
  [[nodiscard]] QCoro::Task<OutlookResult<QList<OutlookCalendarItem>>> fetchCalendars(
      std::shared_ptr<const CalendarAccount> account, bool isRetry = false);
  [[nodiscard]] QCoro::Task<OutlookWriteResult> createEvent(std::shared_ptr<const CalendarAccount> account,
                                                            QString calendarId, Json event, bool isRetry = false);
  [[nodiscard]] QCoro::Task<OutlookWriteResult> updateEvent(std::shared_ptr<const CalendarAccount> account,
                                                            QString calendarId, QString eventId, Json event,
                                                            bool isRetry = false);
  [[nodiscard]] QCoro::Task<OutlookDeleteResult> deleteEvent(std::shared_ptr<const CalendarAccount> account,
                                                             QString eventId, bool isRetry = false);
  [[nodiscard]] QCoro::Task<OutlookResult<net::HttpResponse>> transferRequest(
      std::shared_ptr<const CalendarAccount> account, QByteArray method, QUrl url, std::optional<Json> body,
      std::optional<QString> ifMatch, std::function<bool()> shouldStop);

  // --- reading (24.113–24.115) ---
  [[nodiscard]] QString calendarViewWindowKey() const;
  [[nodiscard]] std::pair<DateTime, DateTime> _calendarViewWindow() const;
  [[nodiscard]] static QString windowKeyOf(const DateTime& now);
  [[nodiscard]] static std::pair<DateTime, DateTime> windowOf(const DateTime& now);
  [[nodiscard]] static QUrl _calendarViewDeltaUri(const QString& calendarId, const DateTime& start, const DateTime& end);
  [[nodiscard]] static bool _isCalendarViewDeltaLink(const std::optional<QString>& link, const QString& calendarId);
  struct FetchOptions {
    QStringList seriesIdsToRefresh;
    bool isRetry = false;
  };
  [[nodiscard]] QCoro::Task<DeltaResult> fetchEvents(std::shared_ptr<const CalendarAccount> account, QString calendarId,
                                                     std::optional<QString> deltaLink, QHash<QString, DateTime> knownStarts,
                                                     QHash<QString, QStringList> knownExceptions, FetchOptions options);
  // False when the reminder view could not be read (no answer, a body that is not JSON).
  [[nodiscard]] QCoro::Task<bool> _hydrateAllDayReminderSemantics(std::shared_ptr<const CalendarAccount> account,
                                                                  QList<Json>* events);
  [[nodiscard]] static bool _needsAllDayReminderDerivation(const Json& event);
  [[nodiscard]] static std::optional<std::pair<DateTime, DateTime>> _allDayReminderWindow(const QList<Json>& candidates);
  [[nodiscard]] static QUrl _reminderViewUri(const DateTime& start, const DateTime& end);
  // The reminders of the window; none (a failure) for an exchange without an
  // answer or a page that is not JSON. A refusing status ends the paging with
  // what was gathered.
  [[nodiscard]] QCoro::Task<std::optional<QList<Json>>> _fetchReminderFireTimes(
      std::shared_ptr<const CalendarAccount> account, DateTime start, DateTime end);
  struct ReminderMatch {
    Json reminder;
    QString strategy;
  };
  [[nodiscard]] static std::optional<ReminderMatch> _matchReminderForEvent(const Json& event, const QList<Json>& reminders);
  [[nodiscard]] static bool _sameReminderStart(const Json& event, const Json& reminder);
  static bool _applyReminderFireTime(Json& event, const Json& reminder);
  static bool _applyDerivedReminder(Json& event, qint64 offsetMinutes, const QString& source, const QString& type,
                                    const Json* reminder = nullptr);
  [[nodiscard]] static std::optional<DateTime> _parseGraphDateTimeMap(const Json& value, bool toLocal,
                                                                      const std::optional<QString>& fallbackTimeZone = {});
  [[nodiscard]] static std::optional<DateTime> _parseGraphDateTime(const QString& text, const QString& zone, bool toLocal);
  [[nodiscard]] static QString _normalizeGraphDateTimeString(const QString& text);
  [[nodiscard]] static QString _debugEventTag(const Json& event);
  [[nodiscard]] static QString _debugReminderTag(const Json& reminder);
  [[nodiscard]] static QString _debugGraphDateTimeValue(const Json& value);
  [[nodiscard]] static QString _debugSubject(const Json& value);
  [[nodiscard]] static QString _debugSuffix(const Json& value);

 private:
  struct WriteCall {
    QByteArray method;
    QUrl url;
    std::optional<Json> body;
    const char* name;  // "createEvent" …: its log lines
  };
  [[nodiscard]] QCoro::Task<std::pair<std::optional<net::HttpResponse>, std::optional<QString>>> writeRequest(
      std::shared_ptr<const CalendarAccount> account, WriteCall call, bool isRetry);
  [[nodiscard]] QList<net::HttpHeader> readingHeaders(const QString& token) const;
  struct SeriesContext;
  [[nodiscard]] QCoro::Task<bool> refreshSeries(SeriesContext& context);
  void storeTokens(const QString& accountId, const OutlookTokenPair& pair);
  // One POST to the token endpoint with its log lines: the answer's access and
  // refresh tokens (each empty when absent), or none for a refusal or no answer.
  [[nodiscard]] QCoro::Task<std::optional<std::pair<QString, QString>>> tokenPost(QList<std::pair<QString, QString>> fields,
                                                                                QString name, QString statusLabel);

  Engine& _engine;
  // The refreshes running, by refresh token: their callers wait for one answer.
  struct Refresh {
    std::vector<std::function<void(std::optional<OutlookTokenPair>)>> waiting;
  };
  QHash<QString, std::shared_ptr<Refresh>> _inFlightTokenRefreshes;
  QHash<QString, OutlookTokenPair> _latestTokens;  // by account id
  int _tokenRequests = 0;
};
