#pragma once

#include "calendar/event/calendar_account.h"
#include "accounts/calendar_refresh_outcome.h"
#include "accounts/external_calendar_listing.h"
#include "accounts/calendar_write_outcome.h"
#include "net/http_client.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <chrono>
#include <optional>

class CalendarEvent;
class Engine;
class EventManager;

// The CalDAV client's settings of one engine: the provider hosts that switch
// behaviour (build settings ORUVELIA_CALDAV_WPS_HOST and
// ORUVELIA_CALDAV_DINGTALK_HOST, overridden by the environment variables of the
// same names; the account chooser's presets use the same hosts) and the time
// limits, which tests shorten.
struct CalDavSettings {
  explicit CalDavSettings(Engine& engine);

  QString wpsHost;       // its servers answer by Digest
  QString dingTalkHost;  // its hrefs may lose ".ics"; every calendar is pulled on each refresh
  int requestTimeoutMs = 30000;     // one exchange of discovery, listing or fetch
  int validationTimeoutMs = 30000;  // the whole validation of an account
  int writeTimeoutMs = 60000;       // one attempt of a write, its 503 repetitions inside
  int transferTimeoutMs = 60000;    // one request of a move
  int retryFirstWaitMs = 500;       // before the first repetition of a 503; ×1.5 each time
  std::function<QByteArray()> digestClientNonce;  // random when empty
};

// One listed calendar collection.
struct CalDavDisplayNameResult {
  QList<DisplayNameItem> calendars;
  int statusCode = 0;  // 0: no answer
  std::optional<QString> error;
  bool untrustedCertificate = false;  // no answer: the server's certificate is not trusted
  // Redirected to another origin (not followed): where the server says it is now.
  std::optional<QUrl> movedTo;
  bool operator==(const CalDavDisplayNameResult&) const = default;
};

enum class CalDavValidationErrorCode {
  none,
  authError,
  principalNotFound,
  homeSetNotFound,
  noCalendarsFound,
  networkError,
  unknownError
};
// "CalDavValidationErrorCode.none", … (logs only).
[[nodiscard]] QString calDavValidationErrorCodeText(CalDavValidationErrorCode code);

struct CalDavValidationResult {
  QString principal;
  QString homeSet;
  QList<DisplayNameItem> calendars;
  QString url;   // the server base
  QString path;  // what discovery found; empty after the root retry
  CalDavValidationErrorCode errorCode = CalDavValidationErrorCode::none;
  std::optional<QString> errorMessage;
  // Of fetchAccount: the calendars were listed, but every pull of their events
  // failed; what the user is told.
  std::optional<QString> eventListingFailure;
  [[nodiscard]] bool isSuccess() const { return errorCode == CalDavValidationErrorCode::none; }
};

// One event resource of a collection.
struct CalDavEventItem {
  QString href;
  QString etag;  // exactly as the server gave it, quotes included
  QString data;  // the iCalendar text; empty until fetched
  bool operator==(const CalDavEventItem&) const = default;
};

struct CalDavEventListResult {
  QList<CalDavEventItem> items;
  int statusCode = 0;
  std::optional<QString> error;
  bool untrustedCertificate = false;  // no answer: the server's certificate is not trusted
  std::optional<QString> syncToken;
  QStringList removedHrefs;
  [[nodiscard]] bool isSuccess() const { return !error.has_value(); }
};

// A create or update: the entity tag of the stored resource (empty when the
// server sent none), or why the server did not store it. `outcome` comes from
// the status alone; `error` is the text for the user and the log.
struct CalDavWriteResult {
  QString etag;
  std::optional<QString> error;
  int statusCode = 0;
  WriteOutcome outcome = WriteOutcome::retryLater;
  // A busy server's Retry-After that outlasted the write: no try before it.
  std::optional<std::chrono::milliseconds> retryAfter;
  [[nodiscard]] bool ok() const { return !error.has_value(); }
};
struct CalDavDeleteResult {
  bool deleted = false;  // also when the resource was gone already
  std::optional<QString> error;
  int statusCode = 0;
  WriteOutcome outcome = WriteOutcome::retryLater;  // `ok` also for a resource gone already
  std::optional<std::chrono::milliseconds> retryAfter;
};
// One resource read whole: status 200 with its tag and text, 404 when the
// server does not hold it, 0 when no complete answer came.
struct CalDavResource {
  int statusCode = 0;
  QString etag;
  QString data;
};

// The CalDAV client: free functions over the engine's HTTP client, no state of
// their own. Every request goes to server base + path (plain concatenation);
// redirects are followed only within the server's origin, so credentials never
// leave it; certificates are always checked (a private CA goes in through
// ORUVELIA_EXTRA_CA_FILE). Credentials go out as Basic with the first request,
// or by Digest for the WPS host; neither the password nor a body is logged.
namespace CalDavClient {

// What the user is told when the server's certificate is not trusted: a
// private CA is not a network outage, and retrying will not help.
inline const QString untrustedCertificateMessage = QStringLiteral(
    "日历服务器的证书不受信任，安全连接未建立。若服务器使用私有 CA 签发的证书，请将该 CA 证书加入系统证书库，"
    "或用环境变量 ORUVELIA_EXTRA_CA_FILE 指向该 CA 证书文件后重启应用。");
// What a failed listing of a calendar's events tells the user, by its status.
[[nodiscard]] QString eventListingFailureMessage(const CalDavEventListResult& listed);

// --- connection and discovery ---
// "https://" in front unless the text begins with "http://" or "https://".
[[nodiscard]] QUrl normalizeServerUrl(const QString& address);
// Scheme "://" authority of a URL, no path, no trailing slash.
[[nodiscard]] QString serverBaseOf(const QUrl& url);
// A flow's own deadline can shorten a request's (`remainingMs` > 0).
// localhost, 127.0.0.1 and the RFC 1918 ranges written as four numbers.
[[nodiscard]] bool _isPrivateNetworkUrl(const QUrl& url);
[[nodiscard]] bool _isDingTalkUrl(Engine& engine, const QString& url);
[[nodiscard]] bool _isWpsUrl(Engine& engine, const QString& url);

// Discovery's answer: the path, none when no candidate answered usefully, or
// `unreachable` when a probe got no answer at all (refused, TLS, time-out).
struct DiscoveredPath {
  std::optional<QString> path;
  bool unreachable = false;
  bool untrustedCertificate = false;  // unreachable because the server's certificate is not trusted
  QString problem;  // for the log
  // A probe redirected to another origin (not followed): where the server says it is now.
  std::optional<QUrl> movedTo;
};
// `deadlineMs` bounds all probes together.
[[nodiscard]] QCoro::Task<DiscoveredPath> discoverCalDavPath(Engine& engine, const QString& serverBase,
                                                             const QString& user, const QString& password,
                                                             int deadlineMs);
[[nodiscard]] QCoro::Task<QString> requestPrincipal(Engine& engine, const QString& serverBase, const QString& path,
                                                    const QString& user, const QString& password, int retryCount = 0,
                                                    int remainingMs = 0);
[[nodiscard]] QCoro::Task<QString> requestHomeSet(Engine& engine, const QString& serverBase, const QString& path,
                                                  const QString& user, const QString& password, int retryCount = 0,
                                                  int remainingMs = 0);
[[nodiscard]] QCoro::Task<QString> requestCtag(Engine& engine, const QString& serverBase, const QString& path,
                                               const QString& user, const QString& password, int retryCount = 0,
                                               int remainingMs = 0);

// The collection's sync token (RFC 6578); empty when the server offers none.
[[nodiscard]] QCoro::Task<QString> requestSyncToken(Engine& engine, const QString& serverBase, const QString& path,
                                                    const QString& user, const QString& password);

// --- calendars and validation ---
[[nodiscard]] QCoro::Task<CalDavDisplayNameResult> requestDisplayNameResult(Engine& engine, const QString& serverBase,
                                                                            const QString& homeSet, const QString& user,
                                                                            const QString& password, int retryCount = 0,
                                                                            int remainingMs = 0);
// "#RGB", "#RRGGBB", "#RRGGBBAA" (with or without "#") as ARGB; none for
// another length. A character that is no hexadecimal digit throws
// std::invalid_argument: a listing holding such a colour is unreadable.
[[nodiscard]] std::optional<quint32> _parseCalendarColor(const QString& text);
// Whether a privilege set lets the user change the calendar: "write" or "all".
[[nodiscard]] bool _privilegesAllowWrite(const QStringList& privileges);
// From the typed address (`url`) and credentials to a non-empty calendar list.
[[nodiscard]] QCoro::Task<CalDavValidationResult> validateConnection(Engine& engine, const CalendarAccount& account);
// Validates and, on success, sets principal, home set, url and path on `account`
// and merges the calendars found. `account` must outlive the task; for an
// unregistered account (the add-account form) its calendars are filled in place.
struct FetchOptions {
  bool forceRefresh = false;
  bool allowUnregisteredAccount = false;
  std::function<bool()> shouldAbort;
};
[[nodiscard]] QCoro::Task<CalDavValidationResult> fetchAccount(Engine& engine, CalendarAccount& account,
                                                               EventManager& events, FetchOptions options);
// Lists a known account's calendars again and merges a non-empty list. An
// account without its address, home set or credentials, or a refused listing,
// fails (nothing changes); an empty listing leaves the calendars as they are.
[[nodiscard]] QCoro::Task<CalendarRefreshOutcome> refreshCalendars(Engine& engine, const CalendarAccount& account,
                                                                   EventManager& events, bool forceRefresh,
                                                                   std::function<bool()> shouldAbort);
// The account refresh of a CalDAV account: the listing when url and home set are
// known, else the full validation (which shows its own failure). The password
// comes from the credential store.
[[nodiscard]] QCoro::Task<CalendarRefreshOutcome> listAccountCalendars(Engine& engine, EventManager& events,
                                                                       const CalendarAccount& account, bool forceRefresh,
                                                                       std::function<bool()> shouldAbort);

// --- event listing ---
// Every VEVENT resource of the collection with its entity tag (a calendar-query
// over the whole collection, sync-collection behind it). With a token: the
// sync-collection report alone, which must give a new token.
[[nodiscard]] QCoro::Task<CalDavEventListResult> requestEventListResult(
    Engine& engine, const QString& serverBase, const QString& path, const QString& user, const QString& password,
    int retryCount = 0, const std::optional<QString>& syncToken = std::nullopt);
[[nodiscard]] QCoro::Task<CalDavEventListResult> _requestEventListViaSyncCollectionResult(
    Engine& engine, const QString& serverBase, const QString& path, const QString& user, const QString& password,
    const QString& syncToken = {}, bool requireToken = false);
// None when the text is no well-formed XML.
[[nodiscard]] std::optional<QList<CalDavEventItem>> _parseEventListItems(const QByteArray& xml);
[[nodiscard]] bool _hasDavStatus(const QString& status, int code);
// Rewrites listed hrefs to the stored form of the same resource.
void matchEventListHrefs(Engine& engine, QList<CalDavEventItem>& items, const QStringList& knownHrefs,
                         const QString& serverBase, const QString& path);
[[nodiscard]] std::optional<QString> _resourceKey(const QUrl& collection, const QString& href);
[[nodiscard]] QString _hrefPath(const QString& href);
[[nodiscard]] bool _sameCollectionPath(const QString& href, const QString& path);
[[nodiscard]] QString _xmlText(const QString& text);

// --- event data and component ids ---
// The items with `etag` and `data` filled from one calendar-multiget; items the
// answer does not cover come back with empty data.
[[nodiscard]] QCoro::Task<QList<CalDavEventItem>> requestEventData(Engine& engine, const QList<CalDavEventItem>& items,
                                                                   const QString& serverBase, const QString& path,
                                                                   const QString& user, const QString& password,
                                                                   int retryCount = 0);
[[nodiscard]] QString _uidFromResourceHref(const QString& href);
[[nodiscard]] QString componentRemoteId(const QString& href, const CalendarEvent& event, int fallbackIndex = 0);
[[nodiscard]] QString componentRemoteId(const QString& href, const QString& uid, const QString& recurrenceId);
// The component a remote id names: its UID and RECURRENCE-ID (empty for the
// series itself); none for a remote id of a whole resource.
struct ComponentKey {
  QString uid;
  QString recurrenceId;
};
[[nodiscard]] std::optional<ComponentKey> componentKey(const QString& remoteId);
[[nodiscard]] bool isComponentRemoteId(const QString& remoteId);
[[nodiscard]] QString resourceHrefForRemoteId(const QString& remoteId);

// --- writes ---
// PUT of a new resource (If-None-Match "*", except on DingTalk).
[[nodiscard]] QCoro::Task<CalDavWriteResult> requestCreateEvent(Engine& engine, const QString& ics,
                                                                const QString& serverBase, const QString& href,
                                                                const QString& user, const QString& password);
// PUT over the resource of the remote id, If-Match the stored tag. Without a
// stored tag the resource's current tag is read first (If-None-Match "*" when
// the server holds none), so the write never overwrites blindly.
[[nodiscard]] QCoro::Task<CalDavWriteResult> requestUpdateEvent(Engine& engine, const QString& ics,
                                                                const QString& serverBase, const QString& remoteId,
                                                                const QString& user, const QString& password,
                                                                const QString& etag);
// GET of one resource (the remote id's resource, without a component suffix).
[[nodiscard]] QCoro::Task<CalDavResource> requestResource(Engine& engine, const QString& serverBase,
                                                          const QString& href, const QString& user,
                                                          const QString& password);
// DELETE, If-Match the stored tag when there is one; a resource already gone counts as deleted.
[[nodiscard]] QCoro::Task<CalDavDeleteResult> requestDeleteEvent(Engine& engine, const QString& serverBase,
                                                                 const QString& remoteId, const QString& user,
                                                                 const QString& password, const QString& etag);

}  // namespace CalDavClient

// The requests of one move of events for one CalDAV account: only https, only
// the account's own origin; a GET or PROPFIND whose connection failed is sent
// once more, a write never. The move closes it when it ends.
class CalDavTransferSession final {
 public:
  CalDavTransferSession(Engine& engine, const CalendarAccount& account);

  // An answer of any status (3xx included, redirects are not followed) has
  // `status` set; otherwise `failure` and `errorText` say why (the session's own
  // messages are "日程迁移需要同一账号的 HTTPS 日历服务", "账号已变化，移动进度已保留"
  // and "账号已变化，移动已停止").
  [[nodiscard]] QCoro::Task<net::HttpResponse> request(const QByteArray& method, const QUrl& url,
                                                       const std::optional<QByteArray>& body,
                                                       const QList<net::HttpHeader>& headers,
                                                       std::function<bool()> shouldAbort);
  void close() { _closed = true; }
  [[nodiscard]] bool isClosed() const { return _closed; }
  [[nodiscard]] const QUrl& baseUri() const { return _baseUri; }

 private:
  Engine& _engine;
  QUrl _baseUri;
  QString _username;
  QString _password;
  bool _closed = false;
};

namespace CalDavClient {
[[nodiscard]] QCoro::Task<net::HttpResponse> transferRequest(const QByteArray& method, const QUrl& url,
                                                             const std::optional<QByteArray>& body,
                                                             const QList<net::HttpHeader>& headers,
                                                             CalDavTransferSession& session,
                                                             std::function<bool()> shouldAbort);
}  // namespace CalDavClient
