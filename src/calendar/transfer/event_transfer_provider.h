#pragma once

#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_category.h"
#include "calendar/transfer/transfer_series.h"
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
  // Deletes the copy a move made under `key`, in the version just read; a
  // resource of that name with another identity is left alone.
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
  // The VTIMEZONE components of a text by TZID, in order of first appearance.
  [[nodiscard]] static QList<std::pair<QString, QString>> timezoneDefinitions(const QString& ics);
  // The day key of one EXDATE or RECURRENCE-ID value of a resource.
  [[nodiscard]] static QString icsExceptionDay(const QString& line, const QString& property, const QString& value,
                                               const CalendarEvent& master,
                                               const QList<std::pair<QString, QString>>& definitions);

 private:
  [[nodiscard]] QCoro::Task<net::HttpResponse> _request(const QByteArray& method, const QUrl& url,
                                                        const std::optional<QByteArray>& body, const QString& etag,
                                                        const QList<net::HttpHeader>& headers);
  [[nodiscard]] QUrl _dav(const QString& reference) const;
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
