#pragma once

#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_category.h"
#include "accounts/transfer/transfer_series.h"
#include "net/http_client.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class CalDavTransferSession;
class Engine;

// The remote side of one calendar in one move between accounts: checks the
// calendar's rights, reads the source series, makes (or finds and verifies)
// the copy under the move's transfer key, and deletes the source only in the
// exact versions that were read. Every request goes through `_request`, which
// logs it, stops it once the move went stale and keeps it on the account's
// own service. Failures are thrown as TransferError to the manager.
class EventTransferProvider final {
 public:
  using StopTest = std::function<bool()>;
  using Save = std::function<QCoro::Task<>()>;

  EventTransferProvider(Engine& engine, const CalendarAccount& account, const CalendarCategory& category,
                        StopTest shouldAbort, CalDavTransferSession* davSession);

  const CalendarAccount account;
  const CalendarCategory category;
  // Tests: told just before and just after the copy's write.
  std::function<void(const QString& point)> checkpoint;

  [[nodiscard]] QCoro::Task<> requireAccess(bool create, bool remove);
  // None only with `allowMissing`, when the server answers 404 or 410.
  [[nodiscard]] QCoro::Task<std::optional<TransferSeries>> read(const CalendarEvent& event, bool allowMissing = false);
  // The copy as read back and verified; `state` is the move's progress record.
  [[nodiscard]] QCoro::Task<TransferSeries> create(const TransferSeries& series, Json& state, const Save& save);
  // Deletes the copy a move made under `key`, in the version just read; an
  // event or resource of that name with another identity is left alone.
  [[nodiscard]] QCoro::Task<> discardCopy(const QString& key, const Json& state);
  // Deletes the source series when its versions are still those of `snapshot`.
  [[nodiscard]] QCoro::Task<> remove(const TransferSeries& snapshot);

  // The resource reference of the copy on a CalDAV calendar.
  [[nodiscard]] static QString davCopyReference(const QString& calendarReference, const QString& key);
  // The series as one iCalendar resource (the master, then its exceptions).
  [[nodiscard]] static QString seriesIcs(const TransferSeries& series);
  // The occurrence of `day` as the series places it: its instant, and its wall clock.
  [[nodiscard]] static DateTime originalStart(const CalendarEvent& master, const QString& day);
  [[nodiscard]] static DateTime originalWall(const CalendarEvent& master, const QString& day);
  // "20240305T093000Z".
  [[nodiscard]] static QString compactUtc(const DateTime& time);
  // The Google event id of the copy a move makes under `key`.
  [[nodiscard]] static QString googleCopyId(const QString& key);
  // The id of an occurrence of a Google series: the copy id, "_", and the
  // original start (the day's digits for an all-day series, else compact UTC).
  [[nodiscard]] static QString googleInstanceId(const QString& seriesId, const CalendarEvent& master, const QString& day);
  // A Graph event object as an event of the calendar; throws TransferError.
  [[nodiscard]] static CalendarEvent graphEvent(const Json& object, const QString& categoryId);
  // The day key of the occurrence a Graph instance stands for; throws TransferError (format).
  [[nodiscard]] static QString dateOfGraph(const Json& instance, const CalendarEvent& master);
  // The Graph body the transfer writes for an event (without the create additions).
  [[nodiscard]] Json graphBody(const CalendarEvent& event) const;
  // The VTIMEZONE components of a text by TZID, in order of first appearance.
  [[nodiscard]] static QList<std::pair<QString, QString>> timezoneDefinitions(const QString& ics);
  // The value of an iCalendar property line (after the first ":" outside quotes).
  [[nodiscard]] static std::optional<QString> propertyValue(const QString& line);
  // The day key of one EXDATE or RECURRENCE-ID value of a resource.
  [[nodiscard]] static QString icsExceptionDay(const QString& line, const QString& property, const QString& value,
                                               const CalendarEvent& master,
                                               const QList<std::pair<QString, QString>>& definitions);

 private:
  // A body is text on CalDAV (`body`), JSON on Google and Graph (`json`).
  [[nodiscard]] QCoro::Task<net::HttpResponse> _request(const QByteArray& method, const QUrl& url,
                                                        const std::optional<QByteArray>& body, const QString& etag,
                                                        const QList<net::HttpHeader>& headers,
                                                        const std::optional<Json>& json = std::nullopt);
  [[nodiscard]] QCoro::Task<net::HttpResponse> _requestJson(const QByteArray& method, const QUrl& url,
                                                            const std::optional<Json>& body = std::nullopt,
                                                            const QString& etag = {});
  [[nodiscard]] QCoro::Task<net::HttpResponse> _send(const QByteArray& method, const QUrl& url,
                                                     const std::optional<QByteArray>& body, const QString& etag,
                                                     const QList<net::HttpHeader>& headers, const std::optional<Json>& json);
  // The reply's JSON object when its status is accepted; throws TransferError.
  [[nodiscard]] static Json _object(const net::HttpResponse& response);
  [[nodiscard]] static Json _object(const net::HttpResponse& response, const QList<int>& ok);
  // Refuses what a move cannot carry over of a Google or Graph event.
  void _personal(const Json& object) const;
  // True: an earlier attempt already changed the occurrence as wanted.
  [[nodiscard]] QCoro::Task<bool> _guardOccurrence(Json& state, const QString& day, const QString& version,
                                                   const CalendarEvent* desired, const CalendarEvent& current,
                                                   const Save& save);
  [[nodiscard]] QUrl _dav(const QString& reference) const;
  // Google and Graph addresses: the calendar's event collection, one event,
  // the Google calendar-list entry, the Graph calendar.
  [[nodiscard]] QUrl _events(const QList<std::pair<QString, QString>>& query = {}) const;
  [[nodiscard]] QUrl _event(const QString& id, const QStringList& more = {},
                            const QList<std::pair<QString, QString>>& query = {}) const;
  [[nodiscard]] QUrl _calendarEntry() const;
  [[nodiscard]] QString _googleCalendarId() const;
  [[nodiscard]] QCoro::Task<> _requireCloudAccess();
  [[nodiscard]] QCoro::Task<std::optional<TransferSeries>> _readCloud(const CalendarEvent& event, bool allowMissing);
  [[nodiscard]] QCoro::Task<TransferSeries> _readGoogle(const Json& object);
  [[nodiscard]] QCoro::Task<TransferSeries> _readGraph(const Json& object);
  [[nodiscard]] QCoro::Task<QList<Json>> _googleDefaults();
  // The Google master body of a series: its cancelled days as EXDATE values, the marker.
  [[nodiscard]] static Json _googleMasterBody(const TransferSeries& series, const QString& key);
  // The series as the target's reader would give it back after the first write.
  [[nodiscard]] TransferSeries _cloudRoundTrip(const TransferSeries& series) const;
  // The copy as an event of this calendar whose remote id names it (the reader's address).
  [[nodiscard]] CalendarEvent _copyAddress(const QString& copyId) const;
  // Reads the copy back, verifies it against the series and records it under "stored".
  [[nodiscard]] QCoro::Task<TransferSeries> _storeVerified(const TransferSeries& series, const QString& copyId, Json& state,
                                                           const Save& save);
  [[nodiscard]] QCoro::Task<TransferSeries> _createGoogle(const TransferSeries& series, Json& state, const Save& save);
  [[nodiscard]] QCoro::Task<TransferSeries> _createGraph(const TransferSeries& series, Json& state, const Save& save);
  // The Graph copy of a key: its id, or empty when there is none; throws when several.
  [[nodiscard]] QCoro::Task<QString> _findGraphCopy(const QString& key);
  [[nodiscard]] QCoro::Task<> _discardCloudCopy(const QString& key, const Json& state);
  // The version to delete the source with (Graph: re-read; else the fresh master's).
  [[nodiscard]] QCoro::Task<QString> _sourceVersion(const TransferSeries& fresh);
  [[nodiscard]] QUrl _sourceAddress(const CalendarEvent& master) const;
  [[nodiscard]] QCoro::Task<std::optional<TransferSeries>> _readDav(const CalendarEvent& event, bool allowMissing);
  // The series one CalDAV resource holds, as the reader takes it.
  [[nodiscard]] QCoro::Task<TransferSeries> _seriesOfResource(const QString& raw, const QString& etag,
                                                              const QString& reference);
  // Throws when the copy as the target would read it back differs from the series.
  static void refuseUnverifiable(const TransferSeries& series, const TransferSeries& readBack);
  [[nodiscard]] QCoro::Task<TransferSeries> _createDav(const TransferSeries& series, Json& state, const Save& save);

  Engine& _engine;
  StopTest _shouldAbort;
  CalDavTransferSession* _davSession;
  bool _createAccessChecked = false;
};
