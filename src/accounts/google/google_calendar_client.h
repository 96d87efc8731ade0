#pragma once

#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_event.h"
#include "accounts/external_calendar_listing.h"
#include "accounts/google/google_calendar_errors.h"
#include "net/http_client.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <random>

class Engine;

// One event listing of a calendar: every page's items, the token of the next
// incremental listing, whether the items are the whole calendar, and the
// calendar's default reminders.
struct GoogleEventsPage {
  QList<Json> items;
  QString nextSyncToken;
  bool isFullListing = false;
  QList<EventReminder> defaultReminders;
};

// The client of the Google Calendar API (v3) of an engine. Every call names the
// account by its e-mail (which selects its token) and a calendar by its
// category id ("google:<id>" or the older "/caldav/v2/<id>/events"). Each
// request gets a fresh token before each attempt, is bounded per attempt and as
// a whole, and retries network failures and rate limits with back-off.
class GoogleCalendarClient final {
 public:
  static constexpr int overallDeadlineMs = 120'000;
  static constexpr int attemptTimeoutMs = 30'000;
  static constexpr int maxAttempts = 4;

  explicit GoogleCalendarClient(Engine& engine);

  // The bound of one request with its retries (the two minutes above; tests shorten it).
  int requestDeadlineMs = overallDeadlineMs;

  // --- request layer ---
  struct SendOptions {
    std::optional<Json> body;
    QList<net::HttpHeader> extraHeaders;
    bool followRedirects = true;
    std::function<bool()> shouldAbort;
  };
  [[nodiscard]] QCoro::Task<GoogleResult<net::HttpResponse>> _send(QString email, QByteArray method, QUrl uri,
                                                                  SendOptions options);
  // The body as an object (the decoded one taken over), or the refused answer as an error.
  [[nodiscard]] static GoogleResult<Json> _object(net::HttpResponse response, const QString& operation,
                                                  const QList<int>& accepted = {200});
  [[nodiscard]] static std::optional<QString> _errorReason(const net::HttpResponse& response);
  // The wait before attempt `attempt + 1`; `now` reads an HTTP-date Retry-After.
  [[nodiscard]] std::chrono::milliseconds _retryDelay(const net::HttpResponse& response, int attempt,
                                                      const DateTime& now);
  [[nodiscard]] static QUrl _eventsUri(const QString& calendarId, const std::optional<QString>& eventId = std::nullopt);
  // The Google calendar id of a category id (its server part); a format error otherwise.
  [[nodiscard]] static GoogleResult<QString> calendarIdForCategory(const QString& categoryId);
  // The current category id form of a calendar id.
  [[nodiscard]] static QString categoryIdForCalendar(const QString& calendarId);
  // "c" and the 32 hex digits of the UUID v5 of "<category id>/<event id>".
  [[nodiscard]] static QString clientEventId(const QString& categoryId, const QString& eventId);

  // --- calendars and events ---
  [[nodiscard]] QCoro::Task<GoogleResult<QList<DisplayNameItem>>> listCalendars(
      QString email, std::optional<CalendarAccount> account = std::nullopt);
  [[nodiscard]] QCoro::Task<GoogleResult<GoogleEventsPage>> listEvents(QString email, QString categoryId,
                                                                       std::optional<QString> syncToken);
  [[nodiscard]] QCoro::Task<GoogleResult<Json>> insertEvent(QString email, QString categoryId, CalendarEvent event);
  [[nodiscard]] QCoro::Task<GoogleResult<Json>> updateEvent(QString email, QString categoryId, CalendarEvent event);
  [[nodiscard]] QCoro::Task<GoogleResult<bool>> deleteEvent(QString email, QString categoryId, CalendarEvent event);
  [[nodiscard]] QCoro::Task<GoogleResult<net::HttpResponse>> transferRequest(QString email, QByteArray method, QUrl uri,
                                                                            std::optional<Json> body,
                                                                            std::optional<QString> etag,
                                                                            std::function<bool()> shouldAbort);

  // The random part of the back-off, seedable for tests.
  void seedRandom(std::uint64_t seed) { _random.seed(seed); }

 private:
  [[nodiscard]] QCoro::Task<GoogleResult<Json>> getObject(QString email, QUrl uri, QString operation);
  [[nodiscard]] static QUrl apiUrl(const QString& path);

  Engine& _engine;
  std::mt19937_64 _random{std::random_device{}()};
};
