#pragma once

#include "accounts/calendar_write_outcome.h"
#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_event.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class Engine;

// The narrow clients through which the sync queue writes an event of an
// external calendar back to its account. Each is set where its calendar
// kind is installed; an unset one means the kind is not offered in this
// build, and its entries wait in the queue with a clear reason.

// A CalDAV server: PUT and DELETE of one resource under its entity tag, and
// a GET of one resource. Each write says what it came to (`outcome`, from
// the status alone) besides the text for the user.
class CalDavEventWriter {
 public:
  struct Written {
    QString etag;                  // empty when the server sent none
    std::optional<QString> error;  // none: stored
    WriteOutcome outcome = WriteOutcome::retryLater;  // read only with an error
    std::optional<std::chrono::milliseconds> retryAfter;  // a busy server's wait (Retry-After)
  };
  struct Deleted {
    std::optional<QString> error;  // none: gone (also when it was already)
    WriteOutcome outcome = WriteOutcome::retryLater;  // read only with an error
    std::optional<std::chrono::milliseconds> retryAfter;
  };
  struct Resource {
    int statusCode = 0;  // 200: read; 404: not on the server; 0: no complete answer
    QString etag;
    QString data;
  };
  virtual ~CalDavEventWriter() = default;
  // `serverUrl` + `href`: a new resource (If-None-Match "*").
  virtual QCoro::Task<Written> requestCreateEvent(QString ics, QString serverUrl, QString href, QString user,
                                                  QString password) = 0;
  // The resource of `remoteId` (If-Match the tag; without one, the server's current tag).
  virtual QCoro::Task<Written> requestUpdateEvent(QString ics, QString serverUrl, QString remoteId, QString user,
                                                  QString password, QString etag) = 0;
  virtual QCoro::Task<Deleted> requestDeleteEvent(QString serverUrl, QString remoteId, QString user, QString password,
                                                  QString etag) = 0;
  // The resource of `remoteId` as the server holds it now.
  virtual QCoro::Task<Resource> requestResource(QString serverUrl, QString remoteId, QString user, QString password) = 0;
  // A remote id that names one component of a resource (a series exception).
  [[nodiscard]] virtual bool isComponentRemoteId(const QString& remoteId) const = 0;
  // The resource path of a remote id, without a component suffix.
  [[nodiscard]] virtual QString resourceHrefForRemoteId(const QString& remoteId) const = 0;
  // The DingTalk provider, whose resources carry no ".ics" and whose events name an organizer.
  [[nodiscard]] virtual bool isDingTalkServer(const QString& url) const = 0;
};

// Google Calendar. Results carry the event resource ("id", "iCalUID", "etag").
class GoogleEventWriter {
 public:
  struct Written {
    std::optional<Json> resource;
    std::optional<QString> error;  // none: written
  };
  virtual ~GoogleEventWriter() = default;
  virtual QCoro::Task<Written> insertEvent(QString identity, QString categoryId, CalendarEvent event) = 0;
  virtual QCoro::Task<Written> updateEvent(QString identity, QString categoryId, CalendarEvent event) = 0;
  virtual QCoro::Task<std::optional<QString>> deleteEvent(QString identity, QString categoryId, CalendarEvent event) = 0;
  [[nodiscard]] virtual QString recurrenceFingerprint(const CalendarEvent& event) const = 0;
};

// Microsoft Graph. Results carry the event resource ("id", "changeKey").
class OutlookEventWriter {
 public:
  struct Written {
    std::optional<Json> resource;
    std::optional<QString> error;
  };
  virtual ~OutlookEventWriter() = default;
  virtual QCoro::Task<Written> createEvent(std::shared_ptr<const CalendarAccount> account, QString calendarId,
                                           Json body) = 0;
  virtual QCoro::Task<Written> updateEvent(std::shared_ptr<const CalendarAccount> account, QString calendarId,
                                           QString eventId, Json body) = 0;
  virtual QCoro::Task<std::optional<QString>> deleteEvent(std::shared_ptr<const CalendarAccount> account,
                                                          QString eventId) = 0;
};

// The desktop's calendar store. `event` is the device event (see
// deviceEventOf): zones resolved, the rule reduced, only the reminders a
// device calendar can hold.
class DeviceEventWriter {
 public:
  struct Written {
    bool ok = false;
    QString eventId;
    QStringList errors;  // "[code] message" each
  };
  virtual ~DeviceEventWriter() = default;
  virtual QCoro::Task<Written> createOrUpdate(QString calendarId, CalendarEvent event) = 0;
  virtual QCoro::Task<Written> remove(QString calendarId, QString eventId) = 0;
};

// The write-back port of one engine (engine.get<EventWriteBack>()).
struct EventWriteBack {
  explicit EventWriteBack(Engine&) {}

  std::shared_ptr<CalDavEventWriter> caldav;
  std::shared_ptr<GoogleEventWriter> google;
  std::shared_ptr<OutlookEventWriter> outlook;
  std::shared_ptr<DeviceEventWriter> device;
};

// ---- the rules of the write-back, as plain functions

// A field of a server's event resource as text (a string, or an integer's
// digits); empty when it is absent or of another type.
[[nodiscard]] QString writeBackResourceText(const Json& resource, const char* key);

// The device calendar's repeat rule of a recurrence ("FREQ=WEEKLY;BYDAY=MO,…",
// no "RRULE:" prefix): the work-day filters become weekday rules first. None
// without a recurrence.
[[nodiscard]] std::optional<QString> eventRecurrenceToDeviceRule(const std::optional<EventRecurrence>& recurrence);

// The reminders a device calendar can hold: whole minutes before the start;
// none when the item has no reminder list. Others are skipped (logged).
[[nodiscard]] std::optional<QList<qint64>> deviceReminders(const CalendarItem& item);

// The event as the device calendar receives it: calendar and remote id set,
// zones resolved to IANA ids (the engine's local zone when empty), the rule
// reduced to a standard one, only the expressible reminders, and an all-day
// event spanning its first day 00:00 to its last day's end.
[[nodiscard]] CalendarEvent deviceEventOf(Engine& engine, const QString& calendarId, const CalendarEvent& event);

// Where an event of a CalDAV calendar lives: its remote id when it has one,
// else the calendar's collection + "/" + the event id (+ ".ics", except on
// DingTalk). None when that path would leave the account's server: a path
// that is not absolute, or one that turns the server address into another
// host.
[[nodiscard]] std::optional<QString> caldavResourcePath(const QString& serverUrl, const QString& collectionPath,
                                                        const QString& remoteId, const QString& eventId,
                                                        bool dingTalk);
