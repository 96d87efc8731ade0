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
// exact versions that were read. Each kind that moves events over its server
// derives one in its folder and hands it out from its provider
// (`CalendarProvider::transferCalendar`); the move only calls it. Every
// request goes through `_request`, which logs it, stops it once the move went
// stale and keeps it on the account's own road (the provider's
// `sendTransferRequest`). Failures are thrown as TransferError to the manager.
class EventTransferProvider {
 public:
  using StopTest = std::function<bool()>;
  using Save = std::function<QCoro::Task<>()>;

  EventTransferProvider(Engine& engine, const CalendarAccount& account, const CalendarCategory& category,
                        StopTest shouldAbort);
  virtual ~EventTransferProvider() = default;
  EventTransferProvider(const EventTransferProvider&) = delete;
  EventTransferProvider& operator=(const EventTransferProvider&) = delete;

  const CalendarAccount account;
  const CalendarCategory category;
  // Tests: told just before and just after the copy's write.
  std::function<void(const QString& point)> checkpoint;

  [[nodiscard]] virtual QCoro::Task<> requireAccess(bool create, bool remove) = 0;
  // None only with `allowMissing`, when the server answers 404 or 410.
  [[nodiscard]] virtual QCoro::Task<std::optional<TransferSeries>> read(const CalendarEvent& event,
                                                                        bool allowMissing = false) = 0;
  // The copy as read back and verified; `state` is the move's progress record.
  [[nodiscard]] QCoro::Task<TransferSeries> create(const TransferSeries& series, Json& state, const Save& save);
  // Deletes the copy a move made under `key`, in the version just read; an
  // event or resource of that name with another identity is left alone.
  [[nodiscard]] virtual QCoro::Task<> discardCopy(const QString& key, const Json& state) = 0;
  // Deletes the source series when its versions are still those of `snapshot`.
  [[nodiscard]] QCoro::Task<> remove(const TransferSeries& snapshot);
  // The move is over: nothing more of it goes out.
  virtual void close() {}
  // Whether an older version read the kind's disabled alarms as display alarms,
  // so that an entry it prepared is repaired before the move goes on.
  [[nodiscard]] virtual bool preparedDisabledAlarmsAsDisplay() const { return false; }

  // The occurrence of `day` as the series places it: its instant, and its wall clock.
  [[nodiscard]] static DateTime originalStart(const CalendarEvent& master, const QString& day);
  [[nodiscard]] static DateTime originalWall(const CalendarEvent& master, const QString& day);
  // "20240305T093000Z".
  [[nodiscard]] static QString compactUtc(const DateTime& time);
  // The VTIMEZONE components of a text by TZID, in order of first appearance.
  [[nodiscard]] static QList<std::pair<QString, QString>> timezoneDefinitions(const QString& ics);
  // The value of an iCalendar property line (after the first ":" outside quotes).
  [[nodiscard]] static std::optional<QString> propertyValue(const QString& line);
  // The day key of one EXDATE or RECURRENCE-ID value of a resource.
  [[nodiscard]] static QString icsExceptionDay(const QString& line, const QString& property, const QString& value,
                                               const CalendarEvent& master,
                                               const QList<std::pair<QString, QString>>& definitions);

 protected:
  // Makes (or finds) the copy and reads it back verified; the target's rights
  // to create are confirmed before.
  [[nodiscard]] virtual QCoro::Task<TransferSeries> _createCopy(const TransferSeries& series, Json& state,
                                                                const Save& save) = 0;
  // The source's address to delete it at.
  [[nodiscard]] virtual QUrl _sourceAddress(const CalendarEvent& master) const = 0;
  // The version to delete the source with: the fresh master's, unless the kind re-reads it.
  [[nodiscard]] virtual QCoro::Task<QString> _sourceVersion(const TransferSeries& fresh);
  // The session the kind's requests ride on, when it keeps one (CalDAV).
  [[nodiscard]] virtual CalDavTransferSession* _session() { return nullptr; }

  // A body is text on CalDAV (`body`), JSON on Google and Graph (`json`).
  [[nodiscard]] QCoro::Task<net::HttpResponse> _request(const QByteArray& method, const QUrl& url,
                                                        const std::optional<QByteArray>& body, const QString& etag,
                                                        const QList<net::HttpHeader>& headers,
                                                        const std::optional<Json>& json = std::nullopt);
  [[nodiscard]] QCoro::Task<net::HttpResponse> _requestJson(const QByteArray& method, const QUrl& url,
                                                            const std::optional<Json>& body = std::nullopt,
                                                            const QString& etag = {});
  // Deletes a copy in `version` at `address`: gone already is done too.
  [[nodiscard]] QCoro::Task<> _deleteCopy(const QUrl& address, const QString& version);
  // The reply's JSON object when its status is accepted; throws TransferError.
  [[nodiscard]] static Json _object(const net::HttpResponse& response);
  [[nodiscard]] static Json _object(const net::HttpResponse& response, const QList<int>& ok);
  // True: an earlier attempt already changed the occurrence as wanted.
  [[nodiscard]] QCoro::Task<bool> _guardOccurrence(Json& state, const QString& day, const QString& version,
                                                   const CalendarEvent* desired, const CalendarEvent& current,
                                                   const Save& save);
  // The copy as an event of this calendar whose remote id names it (the reader's address).
  [[nodiscard]] CalendarEvent _copyAddress(const QString& copyId) const;
  // Reads the copy back, verifies it against the series and records it under "stored".
  [[nodiscard]] QCoro::Task<TransferSeries> _storeVerified(const TransferSeries& series, const QString& copyId, Json& state,
                                                           const Save& save);
  // Throws when the copy as the target would read it back differs from the series.
  static void refuseUnverifiable(const TransferSeries& series, const TransferSeries& readBack);

  Engine& _engine;
  // Set by a kind whose rights check covers the create that follows it.
  bool _createAccessChecked = false;

 private:
  [[nodiscard]] QCoro::Task<net::HttpResponse> _send(const QByteArray& method, const QUrl& url,
                                                     const std::optional<QByteArray>& body, const QString& etag,
                                                     const QList<net::HttpHeader>& headers, const std::optional<Json>& json);

  StopTest _shouldAbort;
};
